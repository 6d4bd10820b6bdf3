/*
 * Checks a view that shows a filtered capture of its superview as layer contents, the shared
 * scheduler that refreshes such views, and a blur view that swaps a borrowed toolbar layer for a
 * static capture. Each test first opens a TestEnvironment, because refresh intervals, display
 * requests and display link frames depend on its clock and loop. advanceClock gets a view past its
 * interval, runUntilIdle delivers pending display requests, and fastForwardBy lets frames fire.
 * Outcomes are read from the layer's pixels, from the last refresh date or from a filter block
 * that counts its calls.
 */
#include <gtest/gtest.h>

#include "interface/ZJBlurView.h"
#include "interface/ZJFilterView.h"
#include "interface/ZJFilterViewScheduler.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::colouredView;
using interfacetest::describe;
using interfacetest::near;
using interfacetest::pixelAtPoint;

namespace {

// A 200 × 100 target, black on its left half and white on its right, with a red filter view
// over all of it.
struct HalfBlackHalfWhite {
  std::shared_ptr<UIView> target = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
  std::shared_ptr<ZJFilterView> filter = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 200, 100));
  HalfBlackHalfWhite() {
    target->addSubview(colouredView(CGRectMake(0, 0, 100, 100), UIColor::blackColor()));
    target->addSubview(colouredView(CGRectMake(100, 0, 100, 100), UIColor::whiteColor()));
    filter->setBackgroundColor(UIColor::redColor());
    // The filter goes in last, so it lies above both halves and its superview is already complete
    // when a capture is made.
    target->addSubview(filter);
  }
  // Null while the layer has no image yet, so the tests assert on the result before they read
  // pixels.
  std::shared_ptr<UIImage> contents() const { return cast<UIImage>(filter->layer()->contents()); }
};

// Compares pointers, so views with equal frames stay distinct.
bool subscribed(const std::shared_ptr<ZJFilterView>& view) {
  for (const auto& v : ZJFilterViewScheduler::sharedInstance()->subscribedViews())
    if (v == view) return true;
  return false;
}

}  // namespace

TEST(FilterView, ShowsItsTargetBlurredAndTintedWithoutItself) {
  platform::testkit::TestEnvironment env;
  HalfBlackHalfWhite scene;
  // The capture happens inside the call: the contents are read straight after it, with no run of
  // the loop. A call that comes too early returns -1 instead.
  ASSERT_EQ(scene.filter->refresh(), 0);
  auto image = scene.contents();
  ASSERT_TRUE(image && image->CGImage());
  EXPECT_EQ(image->scale(), UIScreen::mainScreen()->scale());
  EXPECT_EQ(image->size().width, 200);
  EXPECT_EQ(image->size().height, 100);
  // The default filter tints with white 0.97 at alpha 0.82: over black 0.97 × 0.82 × 255 ≈ 203.
  auto farLeft = pixelAtPoint(*image, 2, 50), farRight = pixelAtPoint(*image, 198, 50);
  EXPECT_TRUE(near(farLeft, 203, 203, 203, 2)) << describe(farLeft);
  // White gets the same tint plus the 0.18 of itself that shows through: 202.8 + 0.18 × 255 =
  // 248.7, so 249. Both samples lie 2 points from an outer edge, too far from the middle for the
  // blur to mix in the other half.
  EXPECT_TRUE(near(farRight, 249, 249, 249, 2)) << describe(farRight);
  // Across the edge the two sides blend; nowhere is there red, since the view hid while it rendered.
  auto leftOfEdge = pixelAtPoint(*image, 95, 50), rightOfEdge = pixelAtPoint(*image, 105, 50);
  EXPECT_GT(leftOfEdge.r, farLeft.r + 5) << describe(leftOfEdge);
  EXPECT_LT(rightOfEdge.r, farRight.r - 5) << describe(rightOfEdge);
  // Each pixel is compared with its own green value, so any grey passes and a colour cast fails.
  for (auto p : {farLeft, farRight, leftOfEdge, rightOfEdge}) EXPECT_TRUE(near(p, p.g, p.g, p.g, 1)) << describe(p);
  EXPECT_FALSE(scene.filter->isHidden()) << "the filter view shows again after the capture";
}

TEST(FilterView, TintBlurKeepsItsOwnAlphaOfSevenTenths) {
  platform::testkit::TestEnvironment env;
  auto target = colouredView(CGRectMake(0, 0, 40, 40), UIColor::whiteColor());
  auto filter = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 40, 40));
  target->addSubview(filter);
  struct Row {
    std::shared_ptr<UIColor> colour;
    int r, g, b;
  } rows[] = {
      {UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 0.2), 255, 77, 77},  // red at 0.7 over white
      {UIColor::colorWithWhiteAlpha(0, 1), 77, 77, 77},                   // a grey keeps its white level
  };
  for (const auto& row : rows) {
    filter->setFilterProc(ZJFilterView::tintBlurWithColor(row.colour));
    // Takes the view past its refresh interval, so that the second row's refresh is not turned
    // away with -1.
    env.advanceClock(1);
    ASSERT_EQ(filter->refresh(), 0);
    ASSERT_TRUE(cast<UIImage>(filter->layer()->contents()));
    auto p = pixelAtPoint(*cast<UIImage>(filter->layer()->contents()), 20, 20);
    EXPECT_TRUE(near(p, row.r, row.g, row.b, 2)) << row.colour->description() << " gives " << describe(p);
  }
}

TEST(FilterView, RefreshesAtMostOncePerIntervalAndNotWithoutAFilter) {
  platform::testkit::TestEnvironment env;
  HalfBlackHalfWhite scene;
  EXPECT_EQ(scene.filter->refresh(), 0);
  env.advanceClock(0.05);
  EXPECT_EQ(scene.filter->refresh(), -1) << "0.05 s after the last refresh";
  // A rejected call does not restart the interval: 0.05 + 0.035 = 0.085 s counts from the accepted
  // refresh and passes the default 0.08 s. Counted from the rejected call it would be 0.035 s, and
  // this refresh would fail too.
  env.advanceClock(0.035);
  EXPECT_EQ(scene.filter->refresh(), 0) << "0.085 s after it";

  // Zero and negative intervals fall back to the default instead of lifting the limit.
  for (double given : {-1.0, 0.0}) {
    scene.filter->setRefreshInterval(given);
    EXPECT_EQ(scene.filter->refreshInterval(), 0.08) << given;
  }
  scene.filter->setRefreshInterval(0.5);
  EXPECT_EQ(scene.filter->refreshInterval(), 0.5);

  scene.filter->setFilterProc(nullptr);
  // The old image is cleared so that a new one would be noticed, and the clock passes the 0.5 s
  // interval so that the interval cannot be what stops the refresh. The result is 0 even so, which
  // means that 0 alone does not prove an image was made.
  scene.filter->layer()->setContents(nullptr);
  env.advanceClock(1);
  EXPECT_EQ(scene.filter->refresh(), 0);
  EXPECT_EQ(scene.filter->layer()->contents(), nullptr) << "without a filter block nothing happens";
}

TEST(FilterView, DisplayRequestsRefreshOnlyAFilterThatCanShow) {
  platform::testkit::TestEnvironment env;
  HalfBlackHalfWhite scene;
  env.runUntilIdle();
  ASSERT_TRUE(scene.contents()) << "moving into a superview asks for display";

  struct Row {
    const char* what;
    std::function<void(HalfBlackHalfWhite&)> change;
    bool refreshes;
  } rows[] = {
      {"a display request", [](HalfBlackHalfWhite&) {}, true},
      {"the filter off", [](HalfBlackHalfWhite& s) { s.filter->setIsFilterEnabled(false); }, false},
      {"empty bounds", [](HalfBlackHalfWhite& s) { s.filter->setFrame(CGRectMake(0, 0, 0, 100)); }, false},
      {"an empty superview", [](HalfBlackHalfWhite& s) { s.target->setFrame(CGRectMake(0, 0, 200, 0)); }, false},
  };
  // The first row changes nothing and proves that the sequence does refresh; the other rows differ
  // from it by one condition each.
  for (auto& row : rows) {
    HalfBlackHalfWhite s;
    // The request made by adding the filter has to be used up before the date is noted, and the
    // clock must then pass the interval. Otherwise a leftover request could change the date, or
    // the interval could hide a refresh.
    env.runUntilIdle();
    env.advanceClock(1);
    auto before = s.filter->lastDate();
    row.change(s);
    s.filter->setNeedsDisplay();
    env.runUntilIdle();
    EXPECT_EQ(s.filter->lastDate() != before, row.refreshes) << row.what;
  }
  // Enabling the filter again asks for display by itself.
  HalfBlackHalfWhite s;
  s.filter->setIsFilterEnabled(false);
  // Uses up pending requests while the filter is off. No setNeedsDisplay follows, so a new date
  // can come from the enabling alone.
  env.runUntilIdle();
  env.advanceClock(1);
  auto before = s.filter->lastDate();
  s.filter->setIsFilterEnabled(true);
  env.runUntilIdle();
  EXPECT_NE(s.filter->lastDate(), before);
}

TEST(FilterView, SubscribedExactlyWhileInAWindowWithBothSwitchesOn) {
  platform::testkit::TestEnvironment env;
  auto window = std::make_shared<UIWindow>();
  // Never placed in a window, so its subviews have a superview but no window.
  auto outside = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  struct Row {
    bool inWindow, dynamic, enabled, expected;
  } rows[] = {
      {true, true, true, true},    {true, false, true, false}, {true, true, false, false},
      {false, true, true, false},  {false, false, false, false},
  };
  // Both switches are set before the view is added, so these rows test the state found on entry.
  // The steps after the loop test changes made to a view that is already placed.
  for (const auto& row : rows) {
    auto view = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 50, 50));
    view->setIsDynamic(row.dynamic);
    view->setIsFilterEnabled(row.enabled);
    (row.inWindow ? static_cast<UIView&>(*window) : *outside).addSubview(view);
    EXPECT_EQ(subscribed(view), row.expected)
        << "window " << row.inWindow << ", dynamic " << row.dynamic << ", enabled " << row.enabled;
  }

  auto view = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 50, 50));
  view->setIsDynamic(true);
  window->addSubview(view);
  ASSERT_TRUE(subscribed(view));
  view->setIsFilterEnabled(false);
  EXPECT_FALSE(subscribed(view)) << "switching the filter off leaves the set";
  view->setIsFilterEnabled(true);
  EXPECT_TRUE(subscribed(view));
  view->removeFromSuperview();
  EXPECT_FALSE(subscribed(view)) << "out of the window";
  window->addSubview(view);
  EXPECT_TRUE(subscribed(view)) << "back in the window";

  // The set does not keep its views: a subscribed view goes with its window.
  std::weak_ptr<ZJFilterView> gone;
  {
    auto otherWindow = std::make_shared<UIWindow>();
    auto v = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 50, 50));
    v->setIsDynamic(true);
    otherWindow->addSubview(v);
    ASSERT_TRUE(subscribed(v));
    gone = v;
  }
  EXPECT_TRUE(gone.expired());
}

TEST(FilterView, TheDisplayLinkDrivesDynamicViewsAtTheirOwnRate) {
  platform::testkit::TestEnvironment env;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
  auto view = std::make_shared<ZJFilterView>(CGRectMake(0, 0, 50, 50));
  int filtered = 0;
  view->setFilterProc([&](const std::shared_ptr<UIImage>& image) {
    ++filtered;
    return image;
  });
  view->setIsDynamic(true);
  window->addSubview(view);
  env.runUntilIdle();
  // Drops the refresh caused by the first display, leaving the count to the display link.
  filtered = 0;
  env.advanceClock(1);
  // Frames come every 1/60 s; with the 0.08 s interval every fifth frame refreshes.
  env.fastForwardBy(0.49);
  EXPECT_EQ(filtered, 6);

  // The switch is static and so outlasts this test; it has to be on again before the end, or
  // dynamic views in later tests would not refresh.
  ZJFilterView::setDynamicEnabled(false);
  filtered = 0;
  env.fastForwardBy(0.5);
  EXPECT_EQ(filtered, 0) << "dynamic refreshing switched off for every view";
  EXPECT_TRUE(ZJFilterViewScheduler::sharedInstance()->displayLink()->isValid()) << "the link keeps running";
  ZJFilterView::setDynamicEnabled(true);
  env.fastForwardBy(0.1);
  EXPECT_GT(filtered, 0);
}

TEST(BlurView, BorrowsAToolbarLayerUnderAColourLayer) {
  platform::testkit::TestEnvironment env;
  auto blur = std::make_shared<ZJBlurView>(CGRectMake(0, 0, 120, 40));
  const auto& sublayers = blur->layer()->sublayers();
  ASSERT_EQ(sublayers.size(), 2u);
  // Sublayers run from back to front, so the colour lies over the toolbar's blur.
  EXPECT_EQ(sublayers[0], blur->toolbar()->layer());
  EXPECT_EQ(sublayers[1], blur->extraColorLayer());
  EXPECT_TRUE(blur->subviews().empty()) << "the toolbar's layer is borrowed, not its view";
  EXPECT_TRUE(blur->clipsToBounds());

  // From system 7 on a phone the colour layer carries the tint, at the blur view's bounds.
  blur->setFrame(CGRectMake(0, 0, 160, 44));
  auto tint = UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 0.5);
  blur->setBlurTintColor(tint);
  EXPECT_EQ(blur->blurTintColor(), tint);
  EXPECT_EQ(blur->extraColorLayer()->backgroundColor(), tint);
  // This holds before any layout pass, whereas the toolbar's frame is checked after
  // layoutIfNeeded.
  EXPECT_EQ(blur->extraColorLayer()->frame(), CGRectMake(0, 0, 160, 44));
  EXPECT_EQ(blur->toolbar()->backgroundColor(), nullptr);
  blur->layoutIfNeeded();
  EXPECT_EQ(blur->toolbar()->frame(), blur->bounds());
}

TEST(BlurView, StaticBlurSwapsTheToolbarForASnapshotOfTheSuperview) {
  platform::testkit::TestEnvironment env;
  auto back = colouredView(CGRectMake(0, 0, 200, 200), UIColor::blackColor());
  auto blur = std::make_shared<ZJBlurView>(CGRectMake(10, 20, 100, 50));
  back->addSubview(blur);

  blur->setIsStaticBlur(true);
  auto filter = blur->staticFilterView();
  ASSERT_TRUE(filter);
  EXPECT_EQ(blur->toolbar()->layer()->superlayer(), nullptr);
  ASSERT_FALSE(blur->subviews().empty());
  EXPECT_EQ(blur->subviews().front(), filter);
  EXPECT_EQ(filter->frame(), CGRectMake(0, 0, 100, 50));
  EXPECT_EQ(filter->viewToCapture(), back);
  // The filter view sits inside the blur view, so the whole blur view is hidden during a capture,
  // not just the filter. The captured rectangle is the blur view's frame in its superview.
  EXPECT_EQ(filter->viewToHideWhenCapturing(), blur);
  EXPECT_EQ(filter->rectToCapture(), CGRectMake(10, 20, 100, 50));
  EXPECT_FALSE(filter->isDynamic());
  env.runUntilIdle();
  auto image = cast<UIImage>(filter->layer()->contents());
  ASSERT_TRUE(image) << "the snapshot refreshes when displayed";
  EXPECT_TRUE(near(pixelAtPoint(*image, 50, 25), 203, 203, 203, 2)) << describe(pixelAtPoint(*image, 50, 25));
  blur->setIsStaticBlur(true);
  EXPECT_EQ(blur->staticFilterView(), filter) << "made once";

  // Moved into another superview, it captures that one at once.
  auto other = colouredView(CGRectMake(0, 0, 300, 300), UIColor::whiteColor());
  blur->setFrame(CGRectMake(30, 40, 100, 50));
  // Without this step the move could fall within the interval of the last refresh and leave the
  // black snapshot in place.
  env.advanceClock(1);
  other->addSubview(blur);
  EXPECT_EQ(filter->viewToCapture(), other);
  EXPECT_EQ(filter->rectToCapture(), CGRectMake(30, 40, 100, 50));
  // The loop has not run since the move, so this image was captured during addSubview itself.
  ASSERT_TRUE(cast<UIImage>(filter->layer()->contents()));
  EXPECT_TRUE(near(pixelAtPoint(*cast<UIImage>(filter->layer()->contents()), 50, 25), 249, 249, 249, 2));

  blur->setIsStaticBlur(false);
  EXPECT_EQ(blur->staticFilterView(), nullptr);
  // The local pointer keeps the filter alive after the blur view lets go of it, so its removal can
  // be checked.
  EXPECT_EQ(filter->superview(), nullptr);
  ASSERT_FALSE(blur->layer()->sublayers().empty());
  EXPECT_EQ(blur->layer()->sublayers().front(), blur->toolbar()->layer());
}
