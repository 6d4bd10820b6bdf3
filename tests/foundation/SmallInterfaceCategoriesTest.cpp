/*
 * Checks small helper functions that extend buttons, labels, scroll views, tables, cells, images,
 * the application and alert boxes. A test builds the plain object, calls the helper and reads the
 * outcome back through the object's own interface, so the helper's effect is seen where the
 * interface would use it. The application tests work on shared objects: they set the orientation
 * and visibility of the status bar, the screen size and the bundle entries, and the expected
 * frames follow from those settings. Rows feeds the table test and records which cells the table
 * requests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/UIAlertView+X.h"
#include "foundation/UIApplication+X.h"
#include "foundation/UIBarButtonItem+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIImageView+UIImageViewx.h"
#include "foundation/UILabel+X.h"
#include "foundation/UIScrollView+X.h"
#include "foundation/UITableView+X.h"
#include "foundation/UITableViewCell+X.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;
using RGBA = CGImage::RGBA8;

namespace {
// The inner scroll view that cells have on system version 7, found by its class name.
class UITableViewCellScrollView : public UIScrollView {
  VELNORIA_OBJECT(UITableViewCellScrollView, UIScrollView)
};

// Data source with five rows that ignores the section number. It builds a new cell from titles on
// each request, so a changed title shows up only after the table has asked again, and asked tells
// exactly which rows were reloaded.
class Rows : public NSObject, public UITableViewDataSource {
  VELNORIA_OBJECT(Rows, NSObject)
 public:
  std::vector<std::string> titles{"a", "b", "c", "d", "e"};
  std::vector<std::int64_t> asked;  // rows whose cells were asked for
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override {
    return static_cast<std::int64_t>(titles.size());
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    asked.push_back(ip->row());
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    cell->textLabel()->setText(titles[static_cast<std::size_t>(ip->row())]);
    return cell;
  }
};
}  // namespace

TEST(UIButtonX, EachStateGetsABackgroundOfTheButtonsSizeInItsColour) {
  TestEnvironment env;
  // The button needs its frame before the colours are set, because the image takes the size the
  // button has at the time of the call.
  auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 100, 40));
  UIButtonX::setBackgroundColorForState(*button, UIColor::redColor(), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*button, UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 0.5), UIControlStateHighlighted);
  // The half-transparent blue becomes 128 because 0.5 * 255 = 127.5 is rounded up. The blue
  // channel itself stays 255: the pixels are compared without alpha multiplied into the colour.
  struct Case {
    UIControlState state;
    RGBA colour;
  } cases[] = {{UIControlStateNormal, {255, 0, 0, 255}},
               {UIControlStateHighlighted, {0, 0, 255, 128}},
               {UIControlStateSelected, {255, 0, 0, 255}}};  // a state without its own shows the normal one
  for (const auto& c : cases) {
    auto image = button->backgroundImageForState(c.state);
    ASSERT_TRUE(image && image->CGImage()) << c.state;
    EXPECT_EQ(image->size(), CGSizeMake(100, 40));
    EXPECT_EQ(image->CGImage()->pixelAt(0, 0), c.colour) << c.state;
    // Together with the pixel at (0, 0) this checks opposite corners of the 100 by 40 image, so a
    // fill that stops short on the right or at the bottom is noticed.
    EXPECT_EQ(image->CGImage()->pixelAt(99, 39), c.colour) << c.state;
  }
  button->setHighlighted(true);
  EXPECT_EQ(button->currentBackgroundImage(), button->backgroundImageForState(UIControlStateHighlighted));

  // Before it has a frame: a zero-sized image.
  auto early = std::make_shared<UIButton>();
  UIButtonX::setBackgroundColorForState(*early, UIColor::redColor(), UIControlStateNormal);
  // The image must exist even when it has no area. Its pixels are not read here, since there are
  // none.
  ASSERT_TRUE(early->backgroundImageForState(UIControlStateNormal));
  EXPECT_EQ(early->backgroundImageForState(UIControlStateNormal)->size(), CGSizeZero);
}

TEST(UIButtonX, OneTitleForEveryState) {
  TestEnvironment env;
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 30));
  UIButtonX::setTitle(*button, "立即提速");
  EXPECT_EQ(UIButtonX::title(*button), "立即提速");
  for (UIControlState s : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled}) {
    // Reading the title alone would prove little, since a state without its own title can show the
    // normal one. This asks whether the state was given a title itself.
    EXPECT_TRUE(button->hasTitleForState(s)) << s;
    EXPECT_EQ(button->titleForState(s), "立即提速");
  }
}

TEST(UILabelX, FramesFitTheMeasuredText) {
  TestEnvironment env;
  auto label = std::make_shared<UILabel>(CGRectMake(5, 6, 10, 10));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setText("Velnoria speeds up your broadband line");
  // The largest float serves as "no limit" for a width or height passed to the measurement.
  const double big = std::numeric_limits<float>::max();
  // Measures with the label's present text and font, as the helpers are expected to do, so the
  // expected sizes do not depend on the metrics of a particular font.
  auto measured = [&](double width) {
    return NSStringDrawing::sizeWithFontConstrainedToSizeLineBreakMode(label->text(), label->font(), CGSizeMake(width, big),
                                                                       NSLineBreakByWordWrapping);
  };
  UILabelX::adjustsWidthToFitText(*label);
  // The width is cut to a whole number and then raised by 1, which leaves room for the lost
  // fraction: a measured 250.6 would give 251. The height of 10 stays as it was.
  EXPECT_EQ(label->frame().size, CGSizeMake(std::trunc(measured(big).width) + 1, 10));
  EXPECT_NEAR(label->frame().origin.x, 5, 1e-9);
  UILabelX::adjustsWidthToFitText(*label, 60);
  EXPECT_EQ(label->frame().size.width, std::trunc(measured(60).width) + 1);
  UILabelX::adjustsSizeToFitText(*label, 60);
  // Here 1 is added to both measured values without cutting the fraction first, unlike the width
  // helper: a measured 57.3 gives 58.3 here and 58 there.
  EXPECT_EQ(label->frame().size, CGSizeMake(measured(60).width + 1, measured(60).height + 1));
  EXPECT_NEAR(label->frame().origin.x, 5, 1e-9);
  EXPECT_NEAR(label->frame().origin.y, 6, 1e-9);
  EXPECT_GT(label->frame().size.height, 30) << "wrapped onto several lines";
  UILabelX::adjustsHeightToFitText(*label);
  // The expected height is measured with no width limit, although the label is still narrow from
  // the call before. The result is therefore that of the unwrapped text plus 1.
  EXPECT_EQ(label->frame().size.height, measured(big).height + 1);
}

TEST(UIScrollViewX, ScrollToTopShowsTheFirstPoint) {
  TestEnvironment env;
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 100));
  scroll->setContentSize(CGSizeMake(100, 500));
  scroll->setContentOffset(CGPointMake(0, 300));
  UIScrollViewX::scrollToTopAnimated(*scroll, true);
  // The offset is read directly after the animated call, without running the event loop, so the
  // final value has to be in place at once.
  EXPECT_EQ(scroll->contentOffset(), CGPointZero);
}

TEST(UITableViewX, ReloadsWithoutAnimationAndCellsOfVisibleRows) {
  TestEnvironment env;
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 100, 100));
  table->setDataSource(rows);
  // Loads the cells first, because the helper finds a cell only for a row that is on screen.
  table->reloadData();
  EXPECT_EQ(UITableViewX::cellForRowAtIndex(*table, 1)->textLabel()->text(), "b");
  // Row 4 exists in the data but lies below the 100 points of the table, while row 9 in the next
  // check does not exist at all. Both give null, so a caller cannot tell the two cases apart.
  EXPECT_EQ(UITableViewX::cellForRowAtIndex(*table, 4), nullptr) << "scrolled off screen";
  EXPECT_EQ(UITableViewX::cellForRowAtIndex(*table, 9), nullptr);

  // The first load has already filled the list. Without clearing it, the check below could not
  // show that exactly one row was requested again.
  rows->asked.clear();
  // Changing the data does not touch the cell on screen; the new text appears through the reload.
  rows->titles[1] = std::string("B");
  UITableViewX::reloadRowAtIndex(*table, 1);
  EXPECT_EQ(rows->asked, std::vector<std::int64_t>{1});
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationNone);
  EXPECT_EQ(UITableViewX::cellForRowAtIndex(*table, 1)->textLabel()->text(), "B");

  rows->asked.clear();
  UITableViewX::reloadRowAtIndexPathWithRowAnimation(*table, NSIndexPath::indexPathForRowInSection(2, 0),
                                                      UITableViewRowAnimationFade);
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationFade);
  // Called after a fade on purpose: the recorded animation has to change back to none, which a
  // value left over from an earlier call could not prove.
  UITableViewX::reloadRowAtIndexPath(*table, NSIndexPath::indexPathForRowInSection(0, 0));
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationNone);
  // Both reloads are in the list, in the order of the calls: row 2 with the fade, then row 0
  // without animation.
  EXPECT_EQ(rows->asked, (std::vector<std::int64_t>{2, 0}));

  rows->asked.clear();
  UITableViewX::reloadRowAtSection(*table, 0);
  EXPECT_EQ(rows->asked, (std::vector<std::int64_t>{0, 1, 2})) << "the section's rows on screen";
}

TEST(UITableViewCellX, TheInnerScrollViewsFlag) {
  TestEnvironment env;
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
  EXPECT_FALSE(UITableViewCellX::delaysContentTouches(*cell)) << "no inner scroll view";
  UITableViewCellX::setDelaysContentTouches(*cell, true);  // nothing to set
  cell->addSubview(std::make_shared<UIScrollView>());       // a scroll view of another class does not count
  auto inner = std::make_shared<UITableViewCellScrollView>();
  cell->addSubview(inner);
  // This true is the inner view's own starting value, because the earlier call that set true had
  // no inner view to write to.
  EXPECT_TRUE(UITableViewCellX::delaysContentTouches(*cell));
  UITableViewCellX::setDelaysContentTouches(*cell, false);
  // Read from the inner view itself, which shows that the helper passes the flag on and does not
  // keep a copy with the cell.
  EXPECT_FALSE(inner->delaysContentTouches());
  EXPECT_FALSE(UITableViewCellX::delaysContentTouches(*cell));
}

TEST(UIBarButtonItemX, OnlyAButtonCustomViewIsGiven) {
  auto button = std::make_shared<UIButton>();
  EXPECT_EQ(UIBarButtonItemX::customViewButton(*UIBarButtonItem::initWithCustomView(button)), button);
  // A custom view of another kind gives null, just like an item with no custom view at all, so the
  // result can be used as a button after a single null test.
  EXPECT_EQ(UIBarButtonItemX::customViewButton(*UIBarButtonItem::initWithCustomView(std::make_shared<UILabel>())), nullptr);
  EXPECT_EQ(UIBarButtonItemX::customViewButton(UIBarButtonItem()), nullptr);
}

TEST(UIImageViewx, ACopyShowsTheSameImageAndNothingElse) {
  TestEnvironment env;
  auto view = std::make_shared<UIImageView>(CGRectMake(5, 5, 50, 50));
  auto image = UIImage::imageWithSize({20, 10}, 2);
  view->setImage(image);
  view->setTag(7);
  // Tag, highlighted image and the 50 by 50 frame are set to values a new view would not have, so
  // anything carried over by the copy would show below.
  view->setHighlightedImage(UIImage::imageWithSize({1, 1}));
  auto copy = UIImageViewx::copyWithZone(*view);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, view);
  // Compares pointers: the copy shares the image object and does not duplicate its pixels.
  EXPECT_EQ(copy->image(), image);
  EXPECT_EQ(copy->frame(), CGRectMake(0, 0, 20, 10)) << "made with the image: its size";
  EXPECT_EQ(copy->tag(), 0);
  EXPECT_EQ(copy->highlightedImage(), nullptr);
}

// Fixes the screen at 320 by 480 before each test, since the expected frames are worked out from
// that size and a status bar of 20 points.
struct UIApplicationXFixture : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
  void SetUp() override { UIScreen::mainScreen()->setSize(CGSizeMake(320, 480)); }
};

TEST_F(UIApplicationXFixture, ContentFrameBesideTheStatusBarByOrientation) {
  // The frames are in the screen's fixed upright coordinates, so in landscape the bar takes its 20
  // points from the width: 320 - 20 = 300. It sits at the top in portrait, at the bottom upside
  // down, on the right for LandscapeRight and on the left for LandscapeLeft, and only a bar at the
  // top or left moves the origin. An unknown orientation leaves the whole screen and does not
  // count as portrait.
  struct Case {
    UIInterfaceOrientation orientation;
    bool portrait;
    CGRect frame;
  } cases[] = {
      {UIInterfaceOrientationPortrait, true, CGRectMake(0, 20, 320, 460)},
      {UIInterfaceOrientationPortraitUpsideDown, true, CGRectMake(0, 0, 320, 460)},
      {UIInterfaceOrientationLandscapeRight, false, CGRectMake(0, 0, 300, 480)},
      {UIInterfaceOrientationLandscapeLeft, false, CGRectMake(20, 0, 300, 480)},
      {UIInterfaceOrientationUnknown, false, CGRectMake(0, 0, 320, 480)},
  };
  for (const auto& c : cases) {
    app->setStatusBarOrientation(c.orientation);
    EXPECT_EQ(UIApplicationX::isStatusBarPortrait(), c.portrait) << c.orientation;
    EXPECT_EQ(UIApplicationX::mainScreenContentFrame(), c.frame) << c.orientation;
  }
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  // Portrait is set again first, because the loop ends with the unknown orientation, which gives
  // the full screen even with a visible bar and would hide the effect tested here.
  app->setStatusBarHidden(true);
  EXPECT_EQ(UIApplicationX::mainScreenContentFrame(), CGRectMake(0, 0, 320, 480)) << "hidden: the screen's bounds";
}

TEST_F(UIApplicationXFixture, TheRootViewTakesTheContentFrameOnlyInAWindow) {
  auto window = std::make_shared<UIWindow>();
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // Lets pending work finish so that the root view is in the window before its frame is adjusted.
  env.runUntilIdle();
  UIApplicationX::adjustRootViewFrameForStatusBarChanged();
  // This frame holds only with a visible bar in portrait, a state this test relies on without
  // setting it.
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 20, 320, 460));
  root->view()->removeFromSuperview();
  // An unlikely frame, so that any adjustment would be noticed.
  root->view()->setFrame(CGRectMake(1, 2, 3, 4));
  UIApplicationX::adjustRootViewFrameForStatusBarChanged();
  EXPECT_EQ(root->view()->frame(), CGRectMake(1, 2, 3, 4)) << "not in a window: left alone";
}

TEST_F(UIApplicationXFixture, TheStatusBarHeightIsMeasuredOnceEvenWhileHidden) {
  app->setStatusBarHidden(true);
  // In landscape the bar stands along a side of the upright screen, so its height is the shorter
  // side of its frame. Starting hidden and sideways is the hardest case for the first reading.
  app->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(UIApplicationX::statusBarHeight(), 20);
  EXPECT_TRUE(app->isStatusBarHidden()) << "hidden again after the measurement";
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  app->setStatusBarHidden(false);
  // The same value is expected once the bar is visible and upright, so callers may ask for it in
  // any state.
  EXPECT_EQ(UIApplicationX::statusBarHeight(), 20);
}

TEST_F(UIApplicationXFixture, BundleEntries) {
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleName", NSString::make("Velnoria"));
  // The two version entries differ on purpose: a helper that reads the wrong key would give the
  // other text and fail.
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleVersion", NSString::make("3.2.0.7"));
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleShortVersionString", NSString::make("3.2.1"));
  EXPECT_EQ(UIApplicationX::bundleName(), "Velnoria");
  EXPECT_EQ(UIApplicationX::bundleVersion(), "3.2.0.7");
  EXPECT_EQ(UIApplicationX::bundleShortVersion(), "3.2.1");
  // Taking the value away must give an empty string, so callers get text even when the entry is
  // missing.
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleVersion", nullptr);
  EXPECT_EQ(UIApplicationX::bundleVersion(), "");
}

TEST(UIAlertViewX, MessageBoxesAreShownWithTheirButtons) {
  TestEnvironment env;
  auto box = UIAlertViewX::messageBoxButtonTitle("网络不给力", "确定");
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->title(), "");
  EXPECT_EQ(box->message(), "网络不给力");
  EXPECT_EQ(box->buttonTitles(), std::vector<std::string>{"确定"});
  EXPECT_EQ(box->cancelButtonIndex(), 0);
  // Tapping the button closes this box before the next one is shown.
  EXPECT_TRUE(box->tapButtonWithTitle("确定"));

  struct Delegate : UIAlertViewDelegate {
    // Starts at -1, which is no button index, so a click that never arrives cannot pass for button
    // 0.
    std::int64_t clicked = -1;
    void alertViewClickedButtonAtIndex(UIAlertView&, std::int64_t i) override { clicked = i; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto titles = std::static_pointer_cast<NSArray>(platform::arr({platform::str("取消"), platform::str("重试"), platform::str("设置")}));
  auto many = UIAlertViewX::messageBoxButtonTitlesDelegate("m", titles, delegate);
  EXPECT_EQ(many->buttonTitles(), (std::vector<std::string>{"取消", "重试", "设置"}));
  // The first title in the list becomes the cancel button, so the order of the titles matters to
  // callers.
  EXPECT_EQ(many->cancelButtonIndex(), 0);
  EXPECT_TRUE(many->tapButtonWithTitle("设置"));
  // Indexes follow the list, cancel button included: 取消 is 0, 重试 is 1 and 设置 is 2.
  EXPECT_EQ(delegate->clicked, 2);

  auto none = UIAlertViewX::messageBoxButtonTitlesDelegate("m", std::static_pointer_cast<NSArray>(platform::arr()), nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->numberOfButtons(), 0) << "an empty list: no buttons";
  // With no button to tap, the box has to be closed by code, and -1 names no button.
  none->dismissWithClickedButtonIndexAnimated(-1, false);
}
