/*
 * Checks the view classes through their public calls: the subview tree and its layers, geometry,
 * touches, windows, the screen and the text that descriptions print. Views carry integer tags, so
 * an order of subviews can be compared as a plain list of numbers. Tests that reach the shared
 * application, the screen or the main queue hold a TestEnvironment while they run, and queued
 * layout waits until the test calls runUntilIdle. Ownership is tested by dropping the test's own
 * shared pointer and looking at what the other objects still report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ThreadChecks.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
std::shared_ptr<UIView> viewTagged(std::int64_t tag, CGRect frame = CGRectMake(0, 0, 10, 10)) {
  auto v = std::make_shared<UIView>(frame);
  v->setTag(tag);
  return v;
}

// Lists the tags from back to front: index 0 is the rearmost subview, and bringSubviewToFront
// moves a view to the end of the list.
std::vector<std::int64_t> tags(const UIView& v) {
  std::vector<std::int64_t> out;
  for (const auto& s : v.subviews()) out.push_back(s->tag());
  return out;
}

// The layers of the subviews, in the layer tree's order, must follow the subviews' order.
std::vector<std::int64_t> layerOrder(const UIView& v) {
  // The outer loop runs over the layers, so the result takes its order from them and not from the
  // subviews. A sublayer that matches no subview adds nothing.
  std::vector<std::int64_t> out;
  for (const auto& l : v.layer()->sublayers())
    for (const auto& s : v.subviews())
      if (s->layer() == l) out.push_back(s->tag());
  return out;
}
}  // namespace

TEST(UIViewTree, AddInsertReorderAndRemoveKeepSubviewsAndLayersInStep) {
  TestEnvironment env;
  auto root = viewTagged(100);
  auto a = viewTagged(1), b = viewTagged(2), c = viewTagged(3), d = viewTagged(4);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubviewAtIndex(c, 1);            // 1 3 2
  // Inserting below a puts d at a's index, 0, and shifts the rest up by one.
  root->insertSubviewBelowSubview(d, a);       // 4 1 3 2
  EXPECT_EQ(tags(*root), (std::vector<std::int64_t>{4, 1, 3, 2}));
  root->bringSubviewToFront(d);                // 1 3 2 4
  root->sendSubviewToBack(b);                  // 2 1 3 4
  // a is already a subview, so this is a move: taking 1 out of 2 1 3 4 leaves 2 3 4, and it goes
  // back in just after 3.
  root->insertSubviewAboveSubview(a, c);       // 2 3 1 4
  EXPECT_EQ(tags(*root), (std::vector<std::int64_t>{2, 3, 1, 4}));
  EXPECT_EQ(layerOrder(*root), tags(*root));
  root->addSubview(c);  // again: to the front
  EXPECT_EQ(tags(*root), (std::vector<std::int64_t>{2, 1, 4, 3}));
  EXPECT_EQ(layerOrder(*root), tags(*root));
  EXPECT_EQ(c->superview(), root);
  EXPECT_EQ(c->layer()->superlayer(), root->layer());

  // Moving a view to another superview takes it from the first.
  auto other = viewTagged(200);
  other->addSubview(c);
  EXPECT_EQ(tags(*root), (std::vector<std::int64_t>{2, 1, 4}));
  EXPECT_EQ(c->superview(), other);
  c->removeFromSuperview();
  EXPECT_EQ(c->superview(), nullptr);
  EXPECT_TRUE(other->subviews().empty());
  EXPECT_TRUE(other->layer()->sublayers().empty());

  // A view cannot become its own subview or its ancestor's.
  a->addSubview(d);
  // root holds a and a now holds d, so adding root to d would close a loop. The refused call must
  // leave both ends unchanged: root without a superview and d without subviews.
  d->addSubview(root);
  d->addSubview(d);
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(d->subviews().empty());
}

TEST(UIViewTree, ViewWithTagSearchesTheViewThenDepthFirst) {
  auto root = viewTagged(0);
  // Two views share tag 7. The grandchild lies deeper, but the search finishes the branch under
  // first before it reaches second, so the grandchild is found; a search level by level would
  // return second.
  auto first = viewTagged(1), grandchild = viewTagged(7), second = viewTagged(7);
  root->addSubview(first);
  first->addSubview(grandchild);
  root->addSubview(second);
  EXPECT_EQ(root->viewWithTag(7), grandchild);
  // The search begins with the receiver itself, so root finds its own tag.
  EXPECT_EQ(root->viewWithTag(0), root);
  EXPECT_EQ(root->viewWithTag(99), nullptr);
}

namespace {
// A view that builds its subviews in its constructor and records its hooks.
class Panel : public UIView {
  VELNORIA_OBJECT(Panel, UIView)
 public:
  // No shared_ptr owns the panel while its constructor runs, so a shared pointer to it cannot be
  // handed to the label or the recogniser yet. The tests check that both links are there once
  // make_shared has returned.
  explicit Panel(std::vector<std::string>* log) : UIView(CGRectMake(0, 0, 100, 50)), log_(log) {
    label_ = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
    addSubview(label_);
    tap_ = std::make_shared<UITapGestureRecognizer>();
    addGestureRecognizer(tap_);
  }
  // Both hooks log the state they see when called, so the same hook tells arrival from departure.
  void didMoveToSuperview() override { log_->push_back(superview() ? "superview" : "no superview"); }
  void didMoveToWindow() override { log_->push_back(window() ? "window" : "no window"); }
  void layoutSubviews() override {
    // The label takes its width from the current bounds, so a test can tell from the label which
    // size a layout pass saw; the counter tells how many passes ran.
    ++layouts;
    label_->setFrame(CGRectMake(0, 0, bounds().size.width, 20));
  }
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UITapGestureRecognizer> tap_;
  int layouts = 0;

 private:
  // Not owned. The hooks write through it, so the vector must outlive the panel; the tests declare
  // it first.
  std::vector<std::string>* log_;
};
}  // namespace

TEST(UIViewTree, ARecogniserKnowsTheViewItIsAddedToWhileThatViewLives) {
  TestEnvironment env;
  std::vector<std::string> log;
  auto panel = std::make_shared<Panel>(&log);
  auto tap = panel->tap_;
  EXPECT_EQ(tap->view(), panel) << "added in the constructor, known once a pointer holds the view";
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  // A recogniser belongs to one view at a time: adding it here also takes it out of the panel's
  // list.
  other->addGestureRecognizer(tap);
  EXPECT_EQ(tap->view(), other);
  EXPECT_TRUE(panel->gestureRecognizers().empty()) << "it left the first view";
  // This is the test's one pointer to the view. If the recogniser held its view strongly, the two
  // would keep each other alive and view() would not become null.
  other.reset();
  EXPECT_EQ(tap->view(), nullptr) << "its view has gone; the recogniser outlives it";
  panel->addGestureRecognizer(tap);
  panel->removeGestureRecognizer(tap);
  EXPECT_EQ(tap->view(), nullptr);
}

TEST(UIViewTree, TreesBuiltInConstructorsAreLinkedAndHooksAndLayoutRun) {
  TestEnvironment env;
  std::vector<std::string> log;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto panel = std::make_shared<Panel>(&log);
  EXPECT_EQ(panel->label_->superview(), panel);
  window->addSubview(panel);
  EXPECT_EQ(panel->tap_->view(), panel) << "a recogniser added in the constructor learns its view";
  EXPECT_EQ(panel->label_->window(), window);
  // The comparison covers order and count: the window hook runs before the superview hook, once
  // each. Removal below keeps the same order.
  EXPECT_EQ(log, (std::vector<std::string>{"window", "superview"}));

  // Layout runs once on the next turn of the main queue, however many changes asked for it.
  panel->setFrame(CGRectMake(0, 0, 200, 50));
  panel->setFrame(CGRectMake(0, 0, 300, 50));
  EXPECT_EQ(panel->layouts, 0);
  env.runUntilIdle();
  EXPECT_EQ(panel->layouts, 1);
  // The single pass sees the last of the two widths, 300, and not the 200 set before it.
  EXPECT_EQ(panel->label_->frame().size.width, 300);
  panel->setCenter({10, 10});  // a move does not need a layout
  env.runUntilIdle();
  EXPECT_EQ(panel->layouts, 1);
  panel->setFrame(CGRectMake(0, 0, 100, 50));
  // Runs the pending layout at once, without a turn of the main queue, so the count rises before
  // any runUntilIdle.
  panel->layoutIfNeeded();
  EXPECT_EQ(panel->layouts, 2);

  panel->removeFromSuperview();
  EXPECT_EQ(log, (std::vector<std::string>{"window", "superview", "no window", "no superview"}));
}

TEST(UIViewGeometry, FrameFollowsBoundsCentreAndTransform) {
  auto v = std::make_shared<UIView>(CGRectMake(10, 20, 100, 40));
  // The centre is the origin plus half the size: 10 + 100 / 2 = 60 and 20 + 40 / 2 = 40.
  EXPECT_EQ(v->center(), CGPointMake(60, 40));
  EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 40));
  v->setCenter({100, 100});
  EXPECT_EQ(v->frame(), CGRectMake(50, 80, 100, 40));
  v->setTransform(CGAffineTransformMakeScale(2, 2));
  // Scaling by 2 about the centre (100, 100) gives 200 by 80, so the origin is 100 - 100 = 0 and
  // 100 - 40 = 60. The bounds keep the unscaled size.
  EXPECT_EQ(v->frame(), CGRectMake(0, 60, 200, 80)) << "the frame is the transformed box around the centre";
  EXPECT_EQ(v->bounds().size, CGSizeMake(100, 40));
  v->setTransform(CGAffineTransformIdentity);
  v->setAlpha(0.6);
  EXPECT_FLOAT_EQ(v->alpha(), 0.6f) << "alpha is kept as a 32-bit float";
  v->setAlpha(3);
  EXPECT_EQ(v->alpha(), 1) << "alpha stays within 0 and 1";

  // Points convert through the superviews' frames and bounds origins.
  auto parent = std::make_shared<UIView>(CGRectMake(5, 5, 300, 300));
  auto child = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
  parent->addSubview(child);
  // With a null target the point climbs through the topmost superview's frame too: 1 + 10 for the
  // child's origin + 5 for the parent's = 16. The next check runs the same sum backwards.
  EXPECT_EQ(child->convertPointToView({1, 1}, nullptr), CGPointMake(16, 16));
  EXPECT_EQ(child->convertPointFromView({16, 16}, nullptr), CGPointMake(1, 1));
  // The far edge is outside: in a view 50 wide, x = 49 is in and x = 50 is out.
  EXPECT_TRUE(child->pointInsideWithEvent({49, 49}, nullptr));
  EXPECT_FALSE(child->pointInsideWithEvent({50, 10}, nullptr));
}

TEST(UIViewTouches, HiddenFadedOrNonInteractiveAncestorsStopTouches) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, 100, 100));
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
  root->addSubview(image);
  image->addSubview(button);
  EXPECT_FALSE(button->canReceiveTouches()) << "image views take no touches unless told to";
  image->setUserInteractionEnabled(true);
  EXPECT_TRUE(button->canReceiveTouches());
  // Not fully transparent, yet faint enough to stop touches for the whole branch below.
  root->setAlpha(0.005);
  EXPECT_FALSE(button->canReceiveTouches());
  // Alpha goes back to 1 first, so that hiding is the sole reason for the next refusal.
  root->setAlpha(1);
  root->setHidden(true);
  EXPECT_FALSE(button->canReceiveTouches());
}

TEST(UIViewDescription, DescribesKindsAndTheVisibleTree) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto label = std::make_shared<UILabel>(CGRectMake(10, 20, 100, 12.5));
  label->setText("网络测速");
  label->setTag(1001);
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(54, 485, 212, 48));
  button->setTitleForState("立即提速", UIControlStateNormal);
  button->setEnabled(false);
  auto hidden = std::make_shared<UIView>(CGRectMake(0, 0, 1, 1));
  hidden->setHidden(true);
  // The label is not hidden itself; it is missing from the expected tree because its parent's
  // whole branch is left out.
  hidden->addSubview(std::make_shared<UILabel>());
  root->addSubview(label);
  root->addSubview(button);
  root->addSubview(hidden);
  EXPECT_EQ(label->description(), "<UILabel: frame = (10 20; 100 12.5); text = '网络测速'; tag = 1001>");
  EXPECT_EQ(root->visibleTreeDescription(),
            "<UIView: frame = (0 0; 320 480)>\n"
            "  <UILabel: frame = (10 20; 100 12.5); text = '网络测速'; tag = 1001>\n"
            "  <UIButton: frame = (54 485; 212 48); title = '立即提速'; state = disabled>\n");
}

TEST(UIApplicationWindows, KeyWindowWindowListAndScreenText) {
  TestEnvironment env;
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->keyWindow(), nullptr);
  auto first = std::make_shared<UIWindow>();
  EXPECT_TRUE(first->isHidden()) << "a window is hidden until it is shown";
  EXPECT_EQ(first->frame(), UIScreen::mainScreen()->bounds());
  // Showing a window this way lists it but does not make it key; makeKeyAndVisible on the second
  // does both.
  first->setHidden(false);
  auto second = std::make_shared<UIWindow>();
  second->makeKeyAndVisible();
  EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<UIWindow>>{first, second}));
  EXPECT_EQ(app->keyWindow(), second);
  EXPECT_TRUE(second->isKeyWindow());
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 10));
  label->setText("hi");
  second->addSubview(label);
  EXPECT_NE(app->visibleTreeDescription().find("text = 'hi'"), std::string::npos);
  // The test holds the last strong pointer to this window, so the reset destroys it. The
  // application must therefore not own its windows, and its list shrinks to the first.
  second.reset();
  EXPECT_EQ(app->keyWindow(), nullptr) << "a window that is gone is no key window";
  EXPECT_EQ(app->windows().size(), 1u);
}

TEST(UIScreenSize, TheScreenTakesTheHandsetSizes) {
  {
    // The braces end this environment before the next one starts, which shows that the 414 by 736
    // size and the scale of 3 do not carry over.
    TestEnvironment env;
    auto screen = UIScreen::mainScreen();
    for (CGSize s : {CGSizeMake(320, 480), CGSizeMake(320, 568), CGSizeMake(375, 667), CGSizeMake(414, 736)}) {
      screen->setSize(s);
      EXPECT_EQ(screen->bounds(), (CGRect{CGPointZero, s}));
      EXPECT_EQ(std::make_shared<UIWindow>()->frame().size, s) << "new windows take the screen's size";
    }
    // One bad dimension refuses the whole size, so the last one set in the loop stays.
    screen->setSize(CGSizeMake(-1, 10));  // refused
    EXPECT_EQ(screen->bounds().size, CGSizeMake(414, 736));
    screen->setScale(3);
    EXPECT_EQ(screen->scale(), 3);
  }
  // The next test's screen has the size and scale the device state names.
  TestEnvironment next;
  EXPECT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(375, 667));
  EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
}

TEST(UIGeometryFunctions, RectanglesAndTransforms) {
  // The edges move outwards to whole numbers: x from 0.5..10.6 to 0..11, y from 1.2..4.5 to 1..5,
  // which makes the height 4 and not 3.3 rounded up from the old origin.
  EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 1.2, 10.1, 3.3)), CGRectMake(0, 1, 11, 4));
  EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -5, -5)), CGRectMake(5, 5, 5, 5));
  EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {0, 9.99}));
  EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {10, 5}));
  EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(5, 10, 5, 10)), CGRectMake(10, 5, 80, 40));
  // Rotation turns clockwise on the screen: +x goes to +y.
  CGPoint p = CGPointApplyAffineTransform({1, 0}, CGAffineTransformMakeRotation(M_PI / 2));
  // M_PI / 2 is not exactly a right angle in floating point, so the cosine is only close to 0 and
  // needs a tolerance.
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  EXPECT_NEAR(CGAffineTransformGetRotation(CGAffineTransformMakeRotation(2 * M_PI / 3)), 2 * M_PI / 3, 1e-12);
  // Translate applies in the transform's own space.
  CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 2), 5, 0);
  // The shift of 5 happens before the scaling, so it is doubled to 10; in the outer space it would
  // stay 5.
  EXPECT_EQ(CGPointApplyAffineTransform({0, 0}, t), CGPointMake(10, 0));
  EXPECT_EQ(CGAffineTransformConcat(t, CGAffineTransformInvert(t)), CGAffineTransformIdentity);
  EXPECT_EQ(NSStringFromCGRect(CGRectMake(0, 0.5, 320, 480)), "{{0, 0.5}, {320, 480}}");
  // Numbers print as the shortest fixed-point text that reads back the same, while that needs at
  // most 17 decimals and the number is below 10^15; otherwise with 17 significant digits.
  const struct {
    // 0.1 + 0.2 needs exactly 17 decimals and still prints in the shortest form.
    // 0.0049860258104672539 needs 19, so it takes the branch with 17 significant digits. Negative
    // zero loses its sign.
    CGFloat value;
    const char* text;
  } numbers[] = {{0.1 + 0.2, "0.30000000000000004"},
                 {1.0 / 3, "0.3333333333333333"},
                 {-0.0, "0"},
                 {-7.25, "-7.25"},
                 {2.5e-7, "0.00000025"},
                 {999999999999999.9, "999999999999999.9"},
                 {1e15, "1000000000000000"},
                 {0.0049860258104672539, "0.0049860258104672539"},
                 {1e-300, "1e-300"},
                 {std::numeric_limits<CGFloat>::infinity(), "inf"},
                 {std::nan(""), "nan"}};
  for (const auto& n : numbers) EXPECT_EQ(CGFloatDescription(n.value), n.text) << n.text;
}

// Descriptions round geometry to 1/1000 of a point: what single-precision factors and divisions
// leave behind (0.65f * 320 is 208 - 2^-17) prints as it was meant, not as 207.99999237060547.
TEST(UIGeometryFunctions, DescriptionsRoundToAThousandthOfAPoint) {
  const struct {
    // The factors are widened to double before the product. In single precision 0.65f * 320 would
    // itself round to 208, and there would be no remainder left for the function to round away.
    CGFloat value;
    const char* shown;
  } cases[] = {
      {static_cast<double>(0.65f) * 320, "208"},
      {static_cast<double>(1.0f / 6.0f) * 320, "53.333"},
      {static_cast<double>(0.8f), "0.8"},
      {7.0 / 24 * 320, "93.333"},
      {12.5, "12.5"},
      {-1.25, "-1.25"},
      {-0.0004, "0"},
      {0.0004, "0"},
      {1e15, "1000000000000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(CGFloatRoundedDescription(c.value), c.shown) << c.value;

  TestEnvironment env;
  auto view = std::make_shared<UIView>(CGRectMake(static_cast<double>(0.65f) * 320, 96.00000381469727, 50, 12.5));
  view->setAlpha(static_cast<double>(0.8f));
  EXPECT_EQ(view->description(), "<UIView: frame = (208 96; 50 12.5); alpha = 0.8>");
  auto turned = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  turned->setTransform(CGAffineTransformMakeScale(static_cast<double>(0.3f), 1));
  EXPECT_NE(turned->description().find("; transform = [0.3, 0, 0, 1, 0, 0]>"), std::string::npos) << turned->description();
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 100));
  scroll->setContentSize(CGSizeMake(1000.0 / 3, 100));
  // 0.1f * 10 in double is slightly above 1 and must print as 1.
  scroll->setContentOffset(CGPointMake(static_cast<double>(0.1f) * 10, 0));
  EXPECT_NE(scroll->description().find("contentSize = {333.333, 100}; contentOffset = {1, 0}"), std::string::npos)
      << scroll->description();
  // The platform's own texts keep every digit.
  EXPECT_EQ(NSStringFromCGPoint(CGPointMake(static_cast<double>(0.65f) * 320, 0)), "{207.99999237060547, 0}");
}

TEST(UIViewTreeDeathTest, ChangingTheTreeFromAnotherThreadStopsAtTheMutator) {
  if (!platform::kThreadChecks) GTEST_SKIP() << "built without VELNORIA_THREAD_CHECKS";
  // This style starts the test program afresh for the child process instead of continuing from a
  // plain fork, which matters because the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The worker calls addSubview, but the expected message names insertSubviewAt: the check fires
  // in the function that changes the tree, which addSubview goes through. Joining the worker keeps
  // the child alive until the check has run.
  EXPECT_DEATH(
      {
        TestEnvironment env;
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
        std::thread worker([root] { root->addSubview(std::make_shared<UIView>()); });
        worker.join();
      },
      "thread check failed: main thread only .*UIView\\.cpp:[0-9]+ in .*UIView::insertSubviewAt");
}
