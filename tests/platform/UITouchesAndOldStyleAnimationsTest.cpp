// Touches reaching views (hit testing, a finger on a window, the responder chain), old-style
// animations with their names, delegates and stop selectors, the platform's segmented control,
// and snapshots clipped to shape masks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// A view that logs the touches it is sent, with the touch's place in its own coordinates.
class TouchLog : public UIView {
  VELNORIA_OBJECT(TouchLog, UIView)
 public:
  using UIView::UIView;
  // Borrowed, not owned: `note` writes through it with no null check, so it must be set before a
  // touch is handled. `Screen::add` points it at the screen's own log.
  std::vector<std::string>* log = nullptr;
  // When false, `note` logs nothing and passes the touch to UIView's own implementation, which is
  // how the chain test gets it to the parent.
  bool handles = true;
  void touchesBeganWithEvent(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { note("began", t, e); }
  void touchesMovedWithEvent(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { note("moved", t, e); }
  void touchesEndedWithEvent(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { note("ended", t, e); }

 private:
  // All three overrides end here, so an entry has one form: tag, phase, then the point in this
  // view's coordinates. The cast to int cuts off fractions.
  void note(const char* what, const UITouchSet& touches, const std::shared_ptr<UIEvent>& e) {
    if (!handles) {
      const std::string w = what;
      // The qualified `UIView::` calls bypass virtual dispatch. A plain call would re-enter this
      // class's override, come back here and recurse without end.
      if (w == "began") UIView::touchesBeganWithEvent(touches, e);
      if (w == "moved") UIView::touchesMovedWithEvent(touches, e);
      if (w == "ended") UIView::touchesEndedWithEvent(touches, e);
      return;
    }
    // On failure ASSERT returns from this void function, so `front()` is not reached with an empty
    // set.
    ASSERT_FALSE(touches.empty());
    CGPoint p = touches.front()->locationInView(this);
    log->push_back(std::to_string(tag()) + " " + what + " " + std::to_string(static_cast<int>(p.x)) + "," +
                   std::to_string(static_cast<int>(p.y)));
  }
};

// The views keep the address of `log`, so a Screen must stay where it was built and not be copied.
// `log` is declared before `window` and members are destroyed in reverse order, so the log
// outlives the window's hold on the views.
struct Screen {
  std::vector<std::string> log;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  Screen() { window->setHidden(false); }
  // `frame` is in the parent's coordinates, and a view added later lies in front of its earlier
  // siblings. The tag is what identifies the view in log entries and hit results.
  std::shared_ptr<TouchLog> add(const std::shared_ptr<UIView>& parent, CGRect frame, int tag) {
    auto v = std::make_shared<TouchLog>(frame);
    v->log = &log;
    v->setTag(tag);
    parent->addSubview(v);
    return v;
  }
};

// Records the stop selectors it is sent.
class StopTarget : public NSObject {
  VELNORIA_OBJECT(StopTarget, NSObject)
 public:
  // One entry per stop message, in order of arrival; the tests check both the texts and the count.
  std::vector<std::string> stops;
  // The arguments arrive boxed. A null name is written as "nil", and a null context as "no
  // context", so a slide that ran to its end reads "slide finished context".
  void didStop(const Id& name, const Id& finished, const Id& context) {
    auto n = cast<NSString>(name);
    stops.push_back((n ? n->str() : std::string("nil")) + " " + (platform::boolValue(finished) ? "finished" : "cut") +
                    " " + (context ? "context" : "no context"));
  }
  // The "two" prefix shows which selector was sent; the finished flag is ignored.
  void twoArguments(const Id& name, const Id&) { stops.push_back("two " + (cast<NSString>(name) ? cast<NSString>(name)->str() : std::string("nil"))); }
  // These strings are what `setAnimationDidStopSelector` is given in the tests. A selector absent
  // from the table, such as "unknown:finished:context:", is one this delegate does not answer.
  static void registerMethods(platform::MethodTable<StopTarget>& t) {
    t.method("animationDidStop:finished:context:", &StopTarget::didStop);
    t.method("animationDidStop:finished:", &StopTarget::twoArguments);
  }
};
}  // namespace

TEST(UITouches, TheDeepestShownViewThatTakesTouchesIsHit) {
  TestEnvironment env;
  Screen s;
  auto parent = s.add(s.window, CGRectMake(10, 10, 200, 200), 1);
  auto child = s.add(parent, CGRectMake(20, 20, 50, 50), 2);
  // In window coordinates the child covers 30 to 80 on both axes and this view 50 to 100. So
  // (55,55) lies in both, while (35,35) lies in the child alone.
  auto front = s.add(parent, CGRectMake(40, 40, 50, 50), 3);  // overlaps the child, added later
  struct Case {
    const char* what;
    std::function<void()> change;
    CGPoint point;  // in the window
    // 0 stands for the window itself, whose tag is not set here; the views under it carry 1 to 3.
    std::int64_t hitTag;  // -1: nothing
  };
  // The cases share one view tree and their changes add up, so their order matters. By the sixth
  // case the front view is still hidden and the child still nearly transparent. A new case must
  // allow for what earlier ones left behind.
  const Case cases[] = {
      {"the front sibling where siblings overlap", [] {}, {55, 55}, 3},
      {"the child where only it lies", [] {}, {35, 35}, 2},
      {"the parent beside its children", [] {}, {150, 150}, 1},
      {"a hidden front view lets the one behind take it", [&] { front->setHidden(true); }, {55, 55}, 2},
      {"a nearly transparent view is passed over", [&] { child->setAlpha(0.005f); }, {35, 35}, 1},
      {"a view that takes no touches hides its tree", [&] { parent->setUserInteractionEnabled(false); }, {35, 35}, 0},
      {"outside the window nothing is hit", [] {}, {400, 400}, -1},
  };
  for (const auto& c : cases) {
    c.change();
    auto hit = s.window->hitTestWithEvent(c.point, nullptr);
    EXPECT_EQ(hit ? hit->tag() : -1, c.hitTag) << c.what;
  }
}

TEST(UITouches, AFingerGoesToTheViewHitAtItsFirstPointAndOnUpTheChain) {
  TestEnvironment env;
  Screen s;
  auto parent = s.add(s.window, CGRectMake(10, 10, 200, 200), 1);
  auto child = s.add(parent, CGRectMake(20, 20, 50, 50), 2);

  // The child's origin in the window is (30,30), so (35,35) becomes 5,5 and (135,45) becomes
  // 105,15. The end point is outside the child's 50 by 50 bounds but within the parent, which
  // still gets no entry.
  EXPECT_TRUE(s.window->simulateTouchFromTo({35, 35}, {135, 45}));
  EXPECT_EQ(s.log, (std::vector<std::string>{"2 began 5,5", "2 moved 105,15", "2 ended 105,15"}))
      << "the touch stays with the view it began in, in that view's coordinates";

  s.log.clear();
  // The child is still the view hit. The parent logs the touch in its own coordinates: its origin
  // is (10,10), so 35 becomes 25.
  child->handles = false;  // a view that does not take the touch hands it to its next responder
  EXPECT_TRUE(s.window->simulateTouchFromTo({35, 35}, {36, 36}));
  EXPECT_EQ(s.log, (std::vector<std::string>{"1 began 25,25", "1 moved 26,26", "1 ended 26,26"}));

  s.log.clear();
  parent->setUserInteractionEnabled(false);
  // Disabling the parent alone would leave the window to be hit, as the hit-test cases show with
  // tag 0, so both are switched off.
  s.window->setUserInteractionEnabled(false);
  EXPECT_FALSE(s.window->simulateTouchFromTo({35, 35}, {36, 36})) << "nothing takes touches there";
  EXPECT_TRUE(s.log.empty());
}

TEST(UIOldStyleAnimations, ChangesAnimateAndTheDelegateHearsTheStopSelectorWithTheName) {
  TestEnvironment env;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto target = std::make_shared<StopTarget>();
  auto context = NSString::make("ctx");

  // Settings and changes between begin and commit belong to this animation. The context object is
  // handed back to the stop selector, which is why the entry ends in "context".
  UIView::beginAnimationsContext(NSString::make("slide"), context);
  UIView::setAnimationDuration(0.4);
  UIView::setAnimationCurve(UIViewAnimationCurveLinear);
  UIView::setAnimationBeginsFromCurrentState(true);
  view->setFrame(CGRectMake(100, 0, 100, 100));
  // Set after the frame change on purpose or not, the delegate still counts: it is needed when the
  // animation stops, not when the change is made.
  UIView::setAnimationDelegate(target);
  UIView::setAnimationDidStopSelector("animationDidStop:finished:context:");
  UIView::commitAnimations();

  EXPECT_EQ(view->frame().origin.x, 100) << "the model takes the new value at once";
  env.fastForwardBy(0.1);
  // `position` is the layer's centre, so x runs from 50 to 150. After 0.1 s of 0.4 s the linear
  // curve is at 50 + 100 / 4 = 75.
  EXPECT_NEAR(view->layer()->presentationDoubleForKeyPath("position.x"), 75, 1e-3) << "a quarter of the way, linear";
  EXPECT_TRUE(target->stops.empty());
  // The clock now stands at 0.41 s, just past the 0.4 s duration, so the stop message is due.
  env.fastForwardBy(0.31);
  EXPECT_EQ(target->stops, (std::vector<std::string>{"slide finished context"}));

  // No tag, no change: the stop still comes, on the next turn; a two-argument selector is sent too.
  UIView::beginAnimationsContext(nullptr, nullptr);
  UIView::setAnimationDelegate(target);
  UIView::setAnimationDidStopSelector("animationDidStop:finished:");
  UIView::commitAnimations();
  // The stop is not sent from within the commit, so the loop must run before the log is read.
  env.runUntilIdle();
  ASSERT_FALSE(target->stops.empty());
  EXPECT_EQ(target->stops.back(), "two nil");

  // A selector the delegate does not answer is not sent, and a delegate that has gone is not told.
  UIView::beginAnimationsContext(NSString::make("x"), nullptr);
  UIView::setAnimationDelegate(target);
  UIView::setAnimationDidStopSelector("unknown:finished:context:");
  view->setAlpha(0.5f);
  UIView::commitAnimations();
  UIView::beginAnimationsContext(NSString::make("y"), nullptr);
  {
    auto gone = std::make_shared<StopTarget>();
    // `gone` is the test's one strong reference, and it ends with this block, before the commit.
    // When animation "y" stops there is no delegate left to tell.
    UIView::setAnimationDelegate(gone);
  }
  UIView::setAnimationDidStopSelector("animationDidStop:finished:context:");
  view->setAlpha(1);
  UIView::commitAnimations();
  env.fastForwardBy(1);
  // Still the two entries from before, "slide" and the nameless one: neither "x" nor "y" added
  // any.
  EXPECT_EQ(target->stops.size(), 2u);
}

TEST(UIOldStyleAnimations, DefaultsDelayNestingAndTransitions) {
  TestEnvironment env;
  const double t0 = env.now();
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto target = std::make_shared<StopTarget>();

  // Outer: 0.2 s by default, with a delay of 0.1 s; inner: its own 0.5 s, a transition of `other`.
  UIView::beginAnimationsContext(NSString::make("outer"), nullptr);
  UIView::setAnimationDelay(0.1);
  UIView::setAnimationDelegate(target);
  UIView::setAnimationDidStopSelector("animationDidStop:finished:context:");
  view->setAlpha(0);
  // Animations nest, and each commit closes the innermost one still open. The inner one does not
  // take over the outer delay: with it, its stop would come at 0.6 s, after the last check at 0.51
  // s.
  UIView::beginAnimationsContext(NSString::make("inner"), nullptr);
  UIView::setAnimationDuration(0.5);
  UIView::setAnimationTransitionForViewCache(UIViewAnimationTransitionFlipFromLeft, other, true);
  UIView::setAnimationDelegate(target);
  UIView::setAnimationDidStopSelector("animationDidStop:finished:context:");
  UIView::commitAnimations();
  UIView::commitAnimations();

  // The transition sits on the layer of `other` under the key "transition" and takes its duration
  // from the inner animation.
  auto transition = cast<CATransition>(other->layer()->animationForKey("transition"));
  ASSERT_TRUE(transition);
  EXPECT_EQ(transition->duration(), 0.5);
  env.fastForwardBy(0.15);
  // At 0.15 s the fade is 0.05 s into its 0.2 s. A linear fade would already be at 0.75, outside
  // the tolerance; an eased start keeps the value above 0.8.
  EXPECT_NEAR(view->layer()->presentationDoubleForKeyPath("opacity"), 1, 0.2) << "the delay has barely passed";
  env.fastForwardBy(0.16);
  // At 0.31 s the outer animation, due at 0.3 s, has stopped, while the inner one runs until 0.5
  // s. An exact comparison therefore also proves that the inner stop has not come early.
  EXPECT_EQ(target->stops, (std::vector<std::string>{"outer finished no context"})) << "0.1 s delay + 0.2 s";
  env.fastForwardBy(0.2);
  ASSERT_FALSE(target->stops.empty());
  EXPECT_EQ(target->stops.back(), "inner finished no context");
  EXPECT_NEAR(env.now() - t0, 0.51, 1e-5);

  // Setters outside an open animation change nothing, and a commit without a begin does nothing.
  UIView::setAnimationDuration(3);
  UIView::commitAnimations();
  view->setAlpha(1);
  // Empty keys show two things: this change added no animation, and the finished fade has been
  // removed from the layer.
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(UISegmentedControl, TapsSelectEnabledSegmentsAndAMomentaryControlForgets) {
  TestEnvironment env;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->setHidden(false);
  auto control = std::make_shared<UISegmentedControl>(std::vector<std::string>{"a", "b", "c"});
  window->addSubview(control);
  // The control is given titles but no frame and sizes itself: 180 points for three segments, 60
  // each.
  EXPECT_EQ(control->frame(), CGRectMake(0, 0, 180, 30));
  EXPECT_EQ(control->numberOfSegments(), 3);
  EXPECT_EQ(control->titleForSegmentAtIndex(1), "b");
  EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);

  std::vector<std::int64_t> seen;
  // The selection is read while the event is being sent. That matters in momentary mode, where it
  // is cleared afterwards.
  control->addBlockForControlEvents([&](UIControl& c) { seen.push_back(static_cast<UISegmentedControl&>(c).selectedSegmentIndex()); },
                                    UIControlEventValueChanged);
  EXPECT_TRUE(control->simulateTapOnSegment(2));
  EXPECT_EQ(control->selectedSegmentIndex(), 2);

  control->setEnabledForSegmentAtIndex(false, 0);
  EXPECT_FALSE(control->simulateTapOnSegment(0)) << "a disabled segment";
  EXPECT_FALSE(control->simulateTapOnSegment(5)) << "no such segment";
  EXPECT_EQ(control->selectedSegmentIndex(), 2);

  control->setMomentary(true);
  // x = 70 falls in the second segment, which spans 60 to 120, so index 1 is recorded.
  EXPECT_TRUE(window->simulateTouchFromTo({70, 10}, {75, 12})) << "a finger on the middle segment";
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 1})) << "the action reads the tapped segment";
  EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment) << "then it is forgotten";

  control->setSelectedSegmentIndex(1);
  EXPECT_EQ(seen.size(), 2u) << "setting the selection in code sends nothing";
  // Segment 1 was not disabled itself; switching off the whole control is enough to refuse the
  // tap.
  control->setEnabled(false);
  EXPECT_FALSE(control->simulateTapOnSegment(1));
}

TEST(UILayerMasks, ASnapshotShowsOnlyWhatAShapeMaskFills) {
  TestEnvironment env;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
  view->setBackgroundColor(UIColor::redColor());
  // Covers the lower half, so y = 5 samples the red background and y = 30 this view. Red has no
  // blue component, so a blue value of 255 there must come from the subview.
  auto sub = std::make_shared<UIView>(CGRectMake(0, 20, 40, 20));
  sub->setBackgroundColor(UIColor::blueColor());
  view->addSubview(sub);
  auto mask = CAShapeLayer::layer();
  mask->setFrame(CGRectMake(10, 0, 20, 40));  // the mask's own place in the layer
  // The path is in the mask's own coordinates. Shifted by the frame's x of 10, it fills x from 10
  // to 20 of the layer, though the frame reaches to 30.
  mask->setPath(UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 40)));
  view->layer()->setMask(mask);

  // Not opaque, so masked-out pixels keep alpha 0, and scale 1 makes one point one pixel for
  // `pixelAt`. The image must be taken before the context is ended.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), false, 1);
  view->layer()->renderInContext(*UIGraphicsGetCurrentContext());
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto alphaAt = [&](int x, int y) { return image->CGImage()->pixelAt(x, y).a; };
  EXPECT_EQ(alphaAt(15, 5), 255) << "inside the path: the background";
  EXPECT_EQ(image->CGImage()->pixelAt(15, 30).b, 255) << "and the subviews";
  EXPECT_EQ(alphaAt(5, 5), 0) << "left of the mask";
  EXPECT_EQ(alphaAt(25, 30), 0) << "in the mask's frame but outside its path";
}

namespace {
// A delegate that records the view of each touch it is asked about and lets every touch through.
class TouchViewRecorder : public UIGestureRecognizerDelegate {
 public:
  // One entry per question asked, so the size also counts the touches; null stands for an argument
  // that is not a UITouch.
  std::vector<std::shared_ptr<UIView>> views;
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const Id& touch) override {
    auto t = cast<UITouch>(touch);
    views.push_back(t ? t->view() : nullptr);
    return true;
  }
};
}  // namespace

TEST(UIPanFingers, APanOutsideItsFingerRangeIsNotSeenAndTheDelegateSeesTheViewUnderTheFirstPoint) {
  TestEnvironment env;
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  auto inner = std::make_shared<UIView>(CGRectMake(100, 0, 100, 100));
  root->addSubview(inner);
  struct Case {
    // `min` and `max` are both inclusive, and SIZE_MAX means no upper limit in practice.
    std::size_t min, max, fingers;
    bool begins;
  };
  const Case cases[] = {
      {1, SIZE_MAX, 1, true}, {1, 1, 2, false}, {2, 2, 1, false}, {2, 2, 2, true}, {2, 2, 3, false}, {1, 3, 3, true},
  };
  for (const auto& c : cases) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    pan->setMinimumNumberOfTouches(c.min);
    pan->setMaximumNumberOfTouches(c.max);
    std::vector<std::size_t> touches;
    pan->addActionBlock([&](UIGestureRecognizer& r) { touches.push_back(r.numberOfTouches()); });
    root->addGestureRecognizer(pan);
    EXPECT_EQ(pan->simulatePan({CGPointMake(10, 10), CGPointMake(40, 10)}, c.fingers), c.begins)
        << c.min << "-" << c.max << " with " << c.fingers;
    if (c.begins) {
      // The two-point path gives three actions, and each reports the full finger count, so two
      // fingers yield 2, 2, 2.
      EXPECT_EQ(touches, (std::vector<std::size_t>{c.fingers, c.fingers, c.fingers}));
    } else {
      EXPECT_TRUE(touches.empty());
      // A refused pan stays in the possible state rather than moving to a failed one.
      EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);
    }
  }
  auto pan = std::make_shared<UIPanGestureRecognizer>();
  auto recorder = std::make_shared<TouchViewRecorder>();
  pan->setDelegate(recorder);
  root->addGestureRecognizer(pan);
  // The two pans cross the edge of `inner` in opposite directions. Recording the last point's view
  // would swap the results, and recording the recognizer's own view would give `root` twice.
  ASSERT_TRUE(pan->simulatePan({CGPointMake(150, 50), CGPointMake(20, 50)}));
  ASSERT_TRUE(pan->simulatePan({CGPointMake(20, 250), CGPointMake(150, 50)}));
  ASSERT_EQ(recorder->views.size(), 2u);
  EXPECT_EQ(recorder->views[0], inner);
  EXPECT_EQ(recorder->views[1], root);
}

namespace {
// A controller that logs the rotation messages it hears, by name as the platform sends them.
class RotationLog : public UIViewController {
  VELNORIA_OBJECT(RotationLog, UIViewController)
 public:
  std::string name;
  std::vector<std::string>* log = nullptr;
  // The answers to the two `should` questions, kept as fields so the test can change them between
  // rotations.
  bool turns = true;
  bool forwards = false;
  bool shouldAutorotate() const { return turns; }
  bool shouldAutomaticallyForwardRotationMethods() const { return forwards; }
  // The orientation is logged as its number, here 1 for portrait and 4 for landscape left.
  // `to_string(0.3)` gives "0.300000", cut to "0.3".
  void willAnimate(std::int64_t o, double d) {
    log->push_back(name + " will " + std::to_string(o) + " " + std::to_string(d).substr(0, 3) + " in animation " +
                   (platform::ui::currentViewAnimation() ? "yes" : "no"));
  }
  void didRotate(std::int64_t from) { log->push_back(name + " did from " + std::to_string(from)); }
  // The four methods override nothing; they are reached through these selector names, so a
  // misspelt one would go unheard.
  static void registerMethods(platform::MethodTable<RotationLog>& t) {
    t.method("shouldAutorotate", &RotationLog::shouldAutorotate);
    t.method("shouldAutomaticallyForwardRotationMethods", &RotationLog::shouldAutomaticallyForwardRotationMethods);
    t.method("willAnimateRotationToInterfaceOrientation:duration:", &RotationLog::willAnimate);
    t.method("didRotateFromInterfaceOrientation:", &RotationLog::didRotate);
  }
};
}  // namespace

TEST(UIRotation, TheRootTurnsInsideAnAnimationAndAForwardingContainerTellsItsChildren) {
  TestEnvironment env;
  UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
  auto app = UIApplication::sharedApplication();
  std::vector<std::string> log;
  auto root = std::make_shared<RotationLog>();
  root->name = "root";
  root->log = &log;
  auto child = std::make_shared<RotationLog>();
  child->name = "child";
  child->log = &log;
  root->addChildViewController(child);
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  // A refusal must leave orientation, frame and log untouched. The one-second wait also rules out
  // a message that arrives late.
  root->turns = false;
  EXPECT_FALSE(app->simulateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3));
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 480));
  env.fastForwardBy(1);
  EXPECT_TRUE(log.empty());

  root->turns = true;
  ASSERT_TRUE(app->simulateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3));
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 480, 320));
  // The `will` message has been logged by the time the call returns, and the frame is already
  // swapped; `did` follows once the 0.3 s have passed. The child stays silent because `forwards`
  // is still false.
  EXPECT_EQ(log, (std::vector<std::string>{"root will 4 0.3 in animation yes"}));
  env.fastForwardBy(0.3);
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"root will 4 0.3 in animation yes", "root did from 1"}));

  log.clear();
  root->forwards = true;
  ASSERT_TRUE(app->simulateRotationToInterfaceOrientationDuration(UIInterfaceOrientationPortrait, 0.3));
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 480));
  env.fastForwardBy(0.3);
  env.runUntilIdle();
  // Each message reaches the root before the child, and both `will` entries precede both `did`
  // entries. The turn starts from landscape left, hence "from 4".
  EXPECT_EQ(log, (std::vector<std::string>{"root will 1 0.3 in animation yes", "child will 1 0.3 in animation yes",
                                           "root did from 4", "child did from 4"}));
}
