// Custom navigation transitions, the percent-driven interactive transition, screen-edge pans,
// key-value observation and the views' layer actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
using Log = std::vector<std::string>;

// Writes its appearance calls into a log it does not own, so the log must outlive it. Slide and
// Delegate write to the same vector, which lets a test compare the order of calls across the
// three. The title is set to the name because Delegate logs titles: "detail.viewWillAppear" and
// "willShow detail" then speak of the same screen. Loading the view leaves no entry.
class Screen : public UIViewController {
  VELNORIA_OBJECT(Screen, UIViewController)
 public:
  // The title is taken from the member `name_`, since the parameter `name` has already been moved
  // from when the body runs.
  Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".viewWillAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".viewDidAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".viewWillDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".viewDidDisappear"); }

 private:
  std::string name_;
  Log* log_;
};

// Slides the new screen in from the right over `duration` and completes as told.
class Slide : public NSObject, public UIViewControllerAnimatedTransitioning {
  VELNORIA_OBJECT(Slide, NSObject)
 public:
  explicit Slide(Log* log) : log_(log) {}
  // Kept from the latest animateTransition, so a test can inspect the transition or complete it by
  // hand, even after it has ended. The next transition overwrites it.
  std::shared_ptr<UIViewControllerContextTransitioning> context;
  // Read when the animation ends, not when it starts. With false the animation still logs its end,
  // but the transition stays open until the test calls completeTransition itself.
  bool completeOnEnd = true;
  // One second makes elapsed time equal to the fraction done, which the tests' numbers rely on: a
  // linear slide over 320 points stands at 160 after 0.5 s.
  double duration = 1;

  double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>&) override { return duration; }
  void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) override {
    context = ctx;
    log_->push_back("animateTransition");
    auto to = ctx->viewControllerForKey(UITransitionContextToViewControllerKey);
    auto container = ctx->containerView();
    const CGRect final = ctx->finalFrameForViewController(to);
    // The start lies one width to the right: a final frame at x = 0 with width 320 starts at x =
    // 320.
    to->view()->setFrame(CGRectOffset(final, final.size.width, 0));
    // Index 1 is just above the view at index 0, the screen being left, and below what stood above
    // that one, such as the navigation bar.
    container->insertSubviewAtIndex(to->view(), 1);
    // The animations block runs before this call returns, so it may capture the locals by
    // reference. The completion runs later and therefore copies `ctx`. It holds `this` as a bare
    // pointer, so whoever drops the delegate's slide while its animation runs must keep another
    // reference.
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        duration, 0, UIViewAnimationOptionCurveLinear, [&] { to->view()->setFrame(final); },
        [this, ctx](bool) {
          log_->push_back("animation ended");
          // Reports success unless the context was cancelled meanwhile. A percent-driven
          // transition that ran backwards thus ends with completeTransition(false) through this
          // same path.
          if (completeOnEnd) ctx->completeTransition(!ctx->transitionWasCancelled());
        });
  }

 private:
  Log* log_;
};

class Delegate : public NSObject, public UINavigationControllerDelegate {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  explicit Delegate(Log* log) : log_(log) {}
  // Null leaves the transition to the platform's own animation. Tests swap it between steps to mix
  // custom and plain transitions.
  std::shared_ptr<Slide> slide;
  // Null, as it starts out, gives a transition that runs by the clock; setting it before a push
  // makes that push interactive.
  std::shared_ptr<UIViewControllerInteractiveTransitioning> interactive;
  std::vector<UINavigationControllerOperation> asked;

  void navigationControllerWillShowViewControllerAnimated(UINavigationController&, const std::shared_ptr<UIViewController>& vc,
                                                          bool) override {
    log_->push_back("willShow " + vc->title());
  }
  void navigationControllerDidShowViewControllerAnimated(UINavigationController&, const std::shared_ptr<UIViewController>& vc,
                                                         bool) override {
    log_->push_back("didShow " + vc->title());
  }
  std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
      UINavigationController&, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>&,
      const std::shared_ptr<UIViewController>&) override {
    // Recorded before the answer is given, so a question answered with a null `slide` counts as
    // asked too.
    asked.push_back(op);
    return slide;
  }
  std::shared_ptr<UIViewControllerInteractiveTransitioning> navigationControllerInteractionControllerForAnimationController(
      UINavigationController&, const std::shared_ptr<UIViewControllerAnimatedTransitioning>&) override {
    return interactive;
  }

 private:
  Log* log_;
};

// The order of the members matters: `env` comes first, so it is there before any window or
// controller is made and goes after them, and `log` precedes the screens that point to it.
struct CustomTransitionFixture : ::testing::Test {
  TestEnvironment env;
  Log log;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Screen> root = std::make_shared<Screen>("root", &log);
  std::shared_ptr<UINavigationController> nav = UINavigationController::initWithRootViewController(root);
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>(&log);

  void SetUp() override {
    // A 320 by 480 screen fixes the numbers the tests use for frames and positions.
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    delegate->slide = std::make_shared<Slide>(&log);
    // Set after the root has appeared, and followed by clearing the log, so a test starts with an
    // empty log and sees just the calls its own steps cause.
    nav->setDelegate(delegate);
    log.clear();
  }
  // Members are destroyed after this. Five seconds outlast the one-second slide, so a completion
  // still pending runs while the log and the slide it points to exist.
  void TearDown() override { env.fastForwardBy(5); }
  Log take() {
    // A moved-from vector has no promised content, hence the clear before the next entries are
    // written.
    Log out = std::move(log);
    log.clear();
    return out;
  }
  // The left edge as drawn at this moment. The frame would not do, because it holds the final
  // value as soon as the animations block has run. The layer's position is the view's centre, so
  // half the width is taken off: halfway through the slide the centre is at 320, and 320 - 160
  // gives 160.
  double shownX(const UIView& v) { return v.layer()->presentationDoubleForKeyPath("position.x") - v.bounds().size.width / 2; }
};

class Gate : public NSObject, public UIGestureRecognizerDelegate {
  VELNORIA_OBJECT(Gate, NSObject)
 public:
  bool receive = true;
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const Id&) override { return receive; }
  // Answers yes for whatever pair it is asked about, so a test can tell this answer from the no
  // that applies without a delegate.
  bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer&, UIGestureRecognizer&) override {
    return true;
  }
};

// Turns each notification into one line of text, so that a test can compare values, options and
// context at once, as in "title new=third old=second ctx of third".
class Watcher : public NSObject {
  VELNORIA_OBJECT(Watcher, NSObject)
 public:
  std::vector<std::string> seen;
  void observeValueForKeyPathOfObjectChangeContext(const std::string& keyPath, const Id& object,
                                                   const std::shared_ptr<NSDictionary>& change, void* context) override {
    std::string s = keyPath + " new=" + platform::stringValue(change->objectForKey(NSKeyValueChangeNewKey));
    // The old value is present when the observer registered for it; an observer with the New
    // option alone gets a line without "old=".
    if (auto old = change->objectForKey(NSKeyValueChangeOldKey)) s += " old=" + platform::stringValue(old);
    if (context) s += " ctx";
    // The title is read from the object during the call, so "new=second of second" also shows that
    // the item already holds the new value when observers are told.
    if (auto item = cast<UINavigationItem>(object)) s += " of " + item->title();
    else if (object) s += " of an object that is no navigation item";
    seen.push_back(s);
  }
};

// A view that answers its own action for "opacity": two seconds, linear; none for "bounds".
class Custom : public UIView {
  VELNORIA_OBJECT(Custom, UIView)
 public:
  using UIView::UIView;
  Id action(std::shared_ptr<CALayer> layer, std::string key) {
    // NSNull means "no action, stop looking", so the change takes effect without animation. A null
    // pointer would mean that this view has no answer.
    if (key == "bounds") return NSNull::null();
    // Null outside an animation block. It is then passed on as it is, since the condition below
    // also asks for a non-null action.
    Id platformAction = actionForLayerForKey(layer, key);
    if (key == "opacity" && platformAction) {
      auto a = cast<CABasicAnimation>(platformAction);
      if (!a) {
        ADD_FAILURE() << "the platform's opacity action is no basic animation";
        return platformAction;
      }
      // Changes the platform's animation in place, so the object returned below carries the two
      // seconds. Its from and to values are left for the layer to fill in.
      a->setDuration(2);
      a->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    }
    return platformAction;
  }
  // `action` overrides nothing in C++. It is this registration under the selector's name that lets
  // the platform find it when a layer asks its view for an action.
  static void registerMethods(platform::MethodTable<Custom>& t) { t.method("actionForLayer:forKey:", &Custom::action); }
};
}  // namespace

TEST_F(CustomTransitionFixture, TheDelegatesAnimatorRunsAPushAndTheDidCallsWaitForItsCompletion) {
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  EXPECT_EQ(take(), (Log{"willShow detail", "root.viewWillDisappear", "detail.viewWillAppear", "animateTransition"}));
  ASSERT_EQ(delegate->asked, (std::vector<UINavigationControllerOperation>{UINavigationControllerOperationPush}));
  auto ctx = delegate->slide->context;
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->containerView(), nav->view());
  EXPECT_EQ(ctx->viewControllerForKey(UITransitionContextFromViewControllerKey), root);
  EXPECT_EQ(ctx->viewControllerForKey(UITransitionContextToViewControllerKey), detail);
  EXPECT_EQ(ctx->initialFrameForViewController(root), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(ctx->finalFrameForViewController(detail), CGRectMake(0, 0, 320, 480));
  // The screen being covered has no final place in the container, which the context tells with an
  // empty rectangle.
  EXPECT_EQ(ctx->finalFrameForViewController(root), CGRectZero);
  EXPECT_FALSE(ctx->transitionWasCancelled());
  EXPECT_FALSE(ctx->isInteractive());
  EXPECT_EQ(nav->topViewController(), detail);
  env.fastForwardBy(0.5);
  EXPECT_NEAR(shownX(*detail->view()), 160, 1e-3) << "the animator's own timing, not the platform's 0.35 s";
  EXPECT_TRUE(take().empty());
  env.fastForwardBy(0.5);
  EXPECT_EQ(take(), (Log{"animation ended", "root.viewDidDisappear", "detail.viewDidAppear", "didShow detail"}));
  // Slide never removes the old view, so its absence here is the work of the completed transition.
  EXPECT_FALSE(root->view()->superview());
  ctx->completeTransition(false);  // a second completion counts for nothing
  EXPECT_EQ(nav->topViewController(), detail);
}

TEST_F(CustomTransitionFixture, CompletingWithNoPutsTheOldTopBack) {
  // The slide runs to its end but leaves the transition open, so the test can refuse it by hand.
  delegate->slide->completeOnEnd = false;
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  env.fastForwardBy(1);
  take();
  delegate->slide->context->completeTransition(false);
  EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{root}));
  EXPECT_FALSE(detail->parentViewController());
  EXPECT_FALSE(detail->view()->superview());
  EXPECT_EQ(root->view()->superview(), nav->view());
  EXPECT_EQ(nav->navigationBar()->topItem(), root->navigationItem());
  // detail never got its viewDidAppear: its open "will" is answered by the opposite one, and the
  // pair then ends with the dids in the usual order.
  EXPECT_EQ(take(), (Log{"detail.viewWillDisappear", "root.viewWillAppear", "detail.viewDidDisappear", "root.viewDidAppear"}))
      << "no didShow";
  // A cancelled pop puts the popped screen back on top.
  delegate->slide->completeOnEnd = true;
  nav->pushViewControllerAnimated(detail, true);
  env.fastForwardBy(2);
  // Changed once the push has completed; any earlier and the push itself would have stayed open.
  delegate->slide->completeOnEnd = false;
  nav->popViewControllerAnimated(true);
  ASSERT_FALSE(delegate->asked.empty());
  EXPECT_EQ(delegate->asked.back(), UINavigationControllerOperationPop);
  env.fastForwardBy(2);
  delegate->slide->context->completeTransition(false);
  EXPECT_EQ(nav->topViewController(), detail);
  EXPECT_EQ(detail->parentViewController(), nav);
  EXPECT_EQ(detail->view()->superview(), nav->view());
  EXPECT_FALSE(root->view()->superview());
}

TEST_F(CustomTransitionFixture, OffScreenOrWithoutAnimationTheDelegateIsNotAsked) {
  nav->pushViewControllerAnimated(std::make_shared<Screen>("a", &log), false);
  env.runUntilIdle();
  // Takes the navigation controller off the screen. The push of "a" went without animation on the
  // screen, the push of "b" asks for animation off it, so the two reasons for not asking are tried
  // separately.
  window->setRootViewController(nullptr);
  nav->pushViewControllerAnimated(std::make_shared<Screen>("b", &log), true);
  env.fastForwardBy(1);
  EXPECT_TRUE(delegate->asked.empty());
  Log shows;
  // Keeps the delegate's entries: "Show" with a capital occurs in willShow and didShow but in none
  // of the lifecycle names.
  for (const auto& line : take())
    if (line.find("Show") != std::string::npos) shows.push_back(line);
  EXPECT_EQ(shows, (Log{"willShow a", "didShow a", "willShow b", "didShow b"}));
}

TEST_F(CustomTransitionFixture, APercentDrivenTransitionHoldsTheAnimationsAtItsFraction) {
  auto interactive = std::make_shared<UIPercentDrivenInteractiveTransition>();
  delegate->interactive = interactive;
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  ASSERT_TRUE(delegate->slide->context);
  EXPECT_TRUE(delegate->slide->context->isInteractive());
  EXPECT_DOUBLE_EQ(interactive->duration(), 1);
  // At fraction 0 the screen stands at its start, one width to the right. A fraction f puts it at
  // 320 * (1 - f), so 0.25 gives 240.
  EXPECT_DOUBLE_EQ(shownX(*detail->view()), 320);
  interactive->updateInteractiveTransition(0.25);
  env.fastForwardBy(10);
  EXPECT_DOUBLE_EQ(shownX(*detail->view()), 240) << "held at a quarter, whatever the clock does";
  EXPECT_EQ(take(), (Log{"willShow detail", "root.viewWillDisappear", "detail.viewWillAppear", "animateTransition"}));
  interactive->updateInteractiveTransition(0.5);
  EXPECT_DOUBLE_EQ(shownX(*detail->view()), 160);
  // Finishing runs the rest (0.5 s) out.
  interactive->finishInteractiveTransition();
  // The animation goes on from 0.5 at its normal pace, so 0.25 s later it is at 0.75 and the
  // screen at 320 * 0.25 = 80.
  env.fastForwardBy(0.25);
  EXPECT_DOUBLE_EQ(shownX(*detail->view()), 80);
  EXPECT_TRUE(take().empty());
  env.fastForwardBy(0.25);
  EXPECT_EQ(take(), (Log{"animation ended", "root.viewDidDisappear", "detail.viewDidAppear", "didShow detail"}));
  EXPECT_EQ(nav->topViewController(), detail);
}

TEST_F(CustomTransitionFixture, CancellingRunsTheAnimationsBackAndTheContextReportsIt) {
  auto interactive = std::make_shared<UIPercentDrivenInteractiveTransition>();
  delegate->interactive = interactive;
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  interactive->updateInteractiveTransition(0.4);
  take();
  interactive->cancelInteractiveTransition();
  // Already set when cancelling returns, before the animation has run back, so Slide's completion
  // can read it and complete with false.
  EXPECT_TRUE(delegate->slide->context->transitionWasCancelled());
  env.fastForwardBy(0.1);
  EXPECT_NEAR(shownX(*detail->view()), 320 * 0.7, 1e-3) << "back from 0.4 towards 0";
  // After the first 0.1 s the fraction is 0.3, which leaves 0.3 s to run; the extra 0.01 s carries
  // the clock past the end.
  env.fastForwardBy(0.31);
  EXPECT_EQ(take(), (Log{"animation ended", "detail.viewWillDisappear", "root.viewWillAppear", "detail.viewDidDisappear",
                         "root.viewDidAppear"}));
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_DOUBLE_EQ(shownX(*detail->view()), 0) << "the model value is what it was set to";
  // Further steps of an ended transition do nothing.
  interactive->updateInteractiveTransition(0.9);
  interactive->finishInteractiveTransition();
  EXPECT_TRUE(take().empty());
}

// A pop the delegate leaves to the platform, within a custom push that has not completed: the
// screen below comes in front at once; the push's late completion changes nothing.
TEST_F(CustomTransitionFixture, APlainPopWithinACustomPushShowsTheNewTopAtOnce) {
  auto slide = delegate->slide;  // its animation outlives the push it ran
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  env.fastForwardBy(0.5);
  // With no animator to give, the delegate leaves the coming pop to the platform, while the push's
  // slide still has half a second to run.
  delegate->slide = nullptr;
  nav->popViewControllerAnimated(true);
  auto bar = nav->navigationBar();
  const auto& views = nav->view()->subviews();
  ASSERT_GE(views.size(), 3u);
  EXPECT_EQ(views.back(), bar);
  EXPECT_EQ(views[views.size() - 2], root->view()) << "in front of the pushed screen, below the bar";
  EXPECT_EQ(detail->view()->superview(), nav->view());
  EXPECT_FALSE(detail->view()->canReceiveTouches());
  // About 0.86 s after the push began: the platform's pop is over, but the one-second slide is
  // not, so its completion is still to come.
  env.fastForwardBy(UIViewController::kTransitionDuration + 0.01);
  EXPECT_FALSE(detail->view()->superview());
  take();
  env.fastForwardBy(1);  // the push's animation ends and completes its context
  EXPECT_EQ(take(), Log{"animation ended"});
  EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{root}));
  EXPECT_EQ(views[views.size() - 2], root->view());
  EXPECT_TRUE(detail->view()->isUserInteractionEnabled());
}

// A custom pop within a plain push, cancelled: the pushed screen is back on top and takes taps.
TEST_F(CustomTransitionFixture, ACancelledPopWithinAPushPutsThePushedScreenBackWhole) {
  auto slide = delegate->slide;
  // Makes the push a plain one. The animator is handed back below, before the pop.
  delegate->slide = nullptr;
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  // Well within the platform's transition, so the pop starts while the push is still running.
  env.fastForwardBy(0.1);
  slide->completeOnEnd = false;
  delegate->slide = slide;
  nav->popViewControllerAnimated(true);
  ASSERT_TRUE(slide->context);
  EXPECT_FALSE(detail->view()->canReceiveTouches()) << "popped, while the pop runs";
  env.fastForwardBy(2);
  slide->context->completeTransition(false);
  EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{root, detail}));
  const auto& views = nav->view()->subviews();
  ASSERT_GE(views.size(), 2u);
  // The navigation bar is the last subview, so the place before it is the topmost screen.
  EXPECT_EQ(views[views.size() - 2], detail->view());
  EXPECT_FALSE(root->view()->superview());
  EXPECT_TRUE(detail->view()->canReceiveTouches());
}

TEST(UIScreenEdgePan, BeginsOnlyAtItsEdgeAndAsksItsDelegate) {
  TestEnvironment env;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  int actions = 0;
  auto edge = std::make_shared<UIScreenEdgePanGestureRecognizer>();
  edge->addActionBlock([&](UIGestureRecognizer&) { ++actions; });
  edge->setEdges(UIRectEdgeLeft);
  view->addGestureRecognizer(edge);
  // The strip along the edge is 20 points wide with its inner limit left out: 19.5 begins, 20 does
  // not. 310 lies in the strip of the opposite edge, which does not count while the left one is
  // set.
  struct Row {
    CGPoint start;
    bool begins;
  } rows[] = {{{0, 100}, true}, {{19.5, 100}, true}, {{20, 100}, false}, {{310, 100}, false}};
  for (const auto& row : rows)
    EXPECT_EQ(edge->simulatePan({row.start, CGPointMake(row.start.x + 50, 100)}), row.begins) << row.start.x;
  // Two of the four rows begin, and such a two-point pan calls the action three times; the refused
  // ones add nothing.
  EXPECT_EQ(actions, 2 * 3);
  edge->setEdges(UIRectEdgeRight);
  EXPECT_TRUE(edge->simulatePan({CGPointMake(310, 100), CGPointMake(200, 100)}));
  // The translation can still be read after the pan has ended: from 310 to 200 is -110.
  EXPECT_FLOAT_EQ(static_cast<float>(edge->translationInView(view.get()).x), -110);

  auto gate = std::make_shared<Gate>();
  edge->setDelegate(gate);
  gate->receive = false;
  // The start at 315 lies within the right edge's strip, so the refusal comes from the gate alone.
  EXPECT_FALSE(edge->simulatePan({CGPointMake(315, 100), CGPointMake(200, 100)})) << "the delegate keeps the touch from it";
  auto other = std::make_shared<UITapGestureRecognizer>();
  EXPECT_TRUE(edge->shouldRequireFailureOfGestureRecognizer(*other));
  // Gate does not implement this question, so the default answer, no, stands.
  EXPECT_FALSE(edge->shouldBeRequiredToFailByGestureRecognizer(*other));
  EXPECT_FALSE(other->shouldRequireFailureOfGestureRecognizer(*edge)) << "no delegate: NO";
}

TEST(KeyValueObserving, ObserversGetTheNewValueUntilTheyGo) {
  TestEnvironment env;
  auto vc = std::make_shared<UIViewController>();
  auto item = vc->navigationItem();
  auto watcher = std::make_shared<Watcher>();
  // Its address is what counts: Watcher notes whether the context is null, never what it points
  // to.
  int context = 0;
  item->addObserverForKeyPathOptionsContext(watcher, "title", NSKeyValueObservingOptionNew, nullptr);
  // Setting the controller's title reaches its navigation item, so the observer of the item hears
  // it.
  vc->setTitle("first");
  item->setTitle("second");
  EXPECT_EQ(watcher->seen, (std::vector<std::string>{"title new=first of first", "title new=second of second"}));
  watcher->seen.clear();
  auto both = std::make_shared<Watcher>();
  item->addObserverForKeyPathOptionsContext(both, "title", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
                                            &context);
  item->removeObserverForKeyPath(watcher.get(), "title");
  item->removeObserverForKeyPath(watcher.get(), "title");  // no longer observing: nothing happens
  // Another key path than the one registered, so `both` goes on observing "title", as the next
  // change shows.
  item->removeObserverForKeyPath(both.get(), "subtitle");
  item->setTitle("third");
  EXPECT_TRUE(watcher->seen.empty());
  EXPECT_EQ(both->seen, (std::vector<std::string>{"title new=third old=second ctx of third"}));
  // Drops the last reference. The change after it has no expectation of its own: it has to return
  // without reaching the observer that is gone.
  both.reset();  // observers are not kept: one that has gone is not told
  item->setTitle("fourth");
}

TEST(ViewLayerActions, InsideABlockEachChangeAnimatesAsTheViewAnswers) {
  TestEnvironment env;
  auto view = std::make_shared<Custom>(CGRectMake(0, 0, 10, 10));
  UIView::animateWithDurationAnimations(0.5, [&] {
    view->setAlpha(0);
    // Changes the centre from (5, 5) to (20, 20) and the size from 10 to 20, so the layer asks for
    // actions for both "position" and "bounds".
    view->setFrame(CGRectMake(10, 10, 20, 20));
  });
  auto fade = cast<CABasicAnimation>(view->layer()->animationForKey("opacity"));
  ASSERT_TRUE(fade);
  // Two seconds instead of the block's 0.5: the view's answer wins over the block's settings.
  EXPECT_DOUBLE_EQ(fade->duration(), 2);
  EXPECT_DOUBLE_EQ(platform::doubleValue(fade->fromValue()), 1) << "the layer fills in the old and new values";
  EXPECT_DOUBLE_EQ(platform::doubleValue(fade->toValue()), 0);
  auto move = cast<CABasicAnimation>(view->layer()->animationForKey("position"));
  ASSERT_TRUE(move);
  EXPECT_DOUBLE_EQ(move->duration(), 0.5) << "the platform's answer: the block's duration";
  EXPECT_EQ(move->timingFunction()->name(), kCAMediaTimingFunctionEaseInEaseOut);
  EXPECT_FALSE(view->layer()->animationForKey("bounds")) << "no action, no animation";
  // Outside a block the platform answers nil.
  EXPECT_FALSE(view->actionForLayerForKey(view->layer(), "opacity"));
  // Longer than the two-second fade, so the animations end before the environment goes.
  env.fastForwardBy(3);
}

TEST(NavigationBarByName, TitleTextAttributesAreSetByMessage) {
  TestEnvironment env;
  auto bar = std::make_shared<UINavigationBar>();
  ASSERT_TRUE(bar->respondsToSelector("setTitleTextAttributes:"));
  auto font = UIFont::systemFontOfSize(20);
  // Goes through the selector's name with an NSDictionary, and the typed getter below must show
  // the same key and font.
  bar->performSelector("setTitleTextAttributes:", {NSDictionary::make({{UITextAttributeFont, font}})});
  ASSERT_EQ(bar->titleTextAttributes().size(), 1u);
  EXPECT_EQ(bar->titleTextAttributes().at(UITextAttributeFont), font);
}
