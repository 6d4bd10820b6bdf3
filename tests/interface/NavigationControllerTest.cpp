/*
 * Drives pushes, pops and edge swipes on a ZJNavigationController and checks the stack, the touch
 * state and the order of messages to screens and delegate. The test screens and delegates write to
 * one shared log, and take() hands over what has come in since the last call, so each comparison
 * covers one step. Where timing matters, the clock is moved to just short of an expected report
 * and then just past it, which tells a transition's end at 0.3 s from the controller's own delay
 * of 0.5 s.
 */
#include <gtest/gtest.h>

#include "interface/UINavigationController+X.h"
#include "interface/UINavigationController+ZJNavigationController.h"
#include "tests/interface/NavigationTestSupport.h"

using navtest::Log;
using navtest::NavigationFixture;

namespace {
// Copies the pointers into the base type, so that a list of test screens can be compared with
// viewControllers(); the order is bottom to top.
std::vector<std::shared_ptr<UIViewController>> stackOf(const std::vector<std::shared_ptr<navtest::Screen>>& screens) {
  return {screens.begin(), screens.end()};
}
}  // namespace

TEST_F(NavigationFixture, TheNibGivesAControllerWithTheLibrarysBarAndItsRootPushed) {
  EXPECT_TRUE(UINavigationControllerZJNavigationController::zjNavigationBar(*nav));
  EXPECT_EQ(UIViewControllerZJNavigationController::zjNavigationController(*root), nav);
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  EXPECT_EQ(nav->frame(), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(nav->delegate(), nav) << "its own platform delegate";
  EXPECT_FALSE(ZJNavigationControllerCreateParam::current()) << "the creation slot is emptied";
  EXPECT_TRUE(cast<ZJNaviCustomTitleLabel>(root->navigationItem()->titleView())) << "the root's title label";
  EXPECT_FALSE(nav->disablesAutomaticKeyboardDismissal());
  // A zero frame is ignored.
  nav->setFrame(CGRectZero);
  EXPECT_EQ(nav->frame(), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 0, 320, 480));
  // A plain navigation controller has no such bar or controller.
  auto plain = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
  EXPECT_FALSE(UINavigationControllerZJNavigationController::zjNavigationBar(*plain));
  EXPECT_FALSE(UIViewControllerZJNavigationController::zjNavigationController(*plain->topViewController()));
  EXPECT_FALSE(UIViewControllerZJNavigationController::extraNavigationItem(*plain->topViewController()));
  EXPECT_FALSE(ZJNavigationController::createInstanceWithNibName("NoSuchNib"));
}

TEST_F(NavigationFixture, AnAnimatedPushInAWindowReportsItsEndHalfASecondLater) {
  auto delegate = std::make_shared<navtest::Delegate>(&log);
  nav->setDelegate(delegate);
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  EXPECT_EQ(take(), (Log{"B.willPush", "delegate.willPush", "B.willShow animated", "delegate.willShow B"}));
  EXPECT_TRUE(nav->isAnimating());
  EXPECT_FALSE(nav->view()->isUserInteractionEnabled()) << "no touches while the transition runs";
  // 0.49 s lies between the transition's end at 0.3 s and the push report at 0.5 s, which shows
  // that the two are separate and that touches return with the first.
  env.fastForwardBy(0.49);
  EXPECT_EQ(take(), (Log{"delegate.didShow B"})) << "the transition (0.3 s) has ended, the push is not reported yet";
  EXPECT_FALSE(nav->isAnimating());
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled()) << "touches come back with the end of the transition";
  env.fastForwardBy(0.02);
  EXPECT_EQ(take(), (Log{"B.didPush", "delegate.didPush"}));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  EXPECT_EQ(nav->viewControllers(), stackOf({root, b}));
}

TEST_F(NavigationFixture, APushWithoutAnimationOrOffScreenIsReportedBeforeItReturns) {
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, false);
  EXPECT_EQ(take(), (Log{"B.willPush", "B.willShow", "B.didPush"}));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  settle();
  // Out of the window an animated push is reported at once too.
  window->setRootViewController(nullptr);
  nav->pushViewControllerAnimated(screen("C"), true);
  // The animated flag still reaches willShow, but with no window there is no transition to wait
  // for, so didPush comes inside the call.
  EXPECT_EQ(take(), (Log{"C.willPush", "C.willShow animated", "C.didPush"}));
}

TEST_F(NavigationFixture, PushesAndPopsDuringATransitionChangeNothing) {
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  // A third of the way through the 0.3 s transition, so the controller is busy for each of the
  // calls below.
  env.fastForwardBy(0.1);
  take();
  auto c = screen("C");
  nav->pushViewControllerAnimated(c, true);
  // A refused pop gives back null or an empty list, just like one that finds nothing to pop, so a
  // caller cannot tell the cases apart by the result.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
  EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
  EXPECT_TRUE(nav->popToViewControllerAnimated(root, false).empty());
  EXPECT_EQ(nav->viewControllers(), stackOf({root, b}));
  EXPECT_TRUE(take().empty()) << "no messages";
  EXPECT_FALSE(nav->view()->isUserInteractionEnabled()) << "the touch state stays as it was";
  EXPECT_FALSE(c->navigationController());
}

// The last screen cannot be popped. In place of willPop the root gets tryToPopRoot, and touches
// and the busy flag are left alone.
TEST_F(NavigationFixture, PoppingTheRootIsRefusedAndTheRootIsAsked) {
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
  EXPECT_EQ(take(), (Log{"root.tryToPopRoot"}));
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  EXPECT_FALSE(nav->isAnimating());
}

TEST_F(NavigationFixture, APopTellsThePoppedScreenTheUncoveredOneAndTheDelegate) {
  auto b = pushed("B");
  auto delegate = std::make_shared<navtest::Delegate>(&log);
  nav->setDelegate(delegate);
  take();
  EXPECT_EQ(nav->popViewControllerAnimated(true), b);
  // The names in brackets are the screens being popped. The popped screen hears first, and the
  // uncovered one is told only after the delegate has heard willPop.
  EXPECT_EQ(take(), (Log{"B.willPop [B]", "delegate.willPop [B]", "root.willShow animated", "delegate.willShow root"}));
  EXPECT_FALSE(nav->view()->isUserInteractionEnabled());
  // A pop waits for the transition and not for the longer delay of a push, so the edge to test is
  // 0.3 s: nothing at 0.29, all of it at 0.31.
  env.fastForwardBy(0.29);
  EXPECT_TRUE(take().empty());
  env.fastForwardBy(0.02);
  EXPECT_EQ(take(), (Log{"delegate.didShow root", "B.didPop [B]", "delegate.didPop [B]"}))
      << "the transition's end (0.3 s) reports the pop";
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  // Without animation the pop is reported before it returns.
  auto c = pushed("C");
  take();
  EXPECT_EQ(nav->popViewControllerAnimated(false), c);
  // The order is the same as when animated, but didShow has not come by the time the call returns.
  EXPECT_EQ(take(), (Log{"C.willPop [C]", "delegate.willPop [C]", "root.willShow", "delegate.willShow root",
                         "C.didPop [C]", "delegate.didPop [C]"}));
}

TEST_F(NavigationFixture, AnAnimatedPopToRootReportsTheFormerTopAloneAtTheEnd) {
  auto b = pushed("B");
  auto c = pushed("C");
  take();
  auto popped = nav->popToRootViewControllerAnimated(true);
  EXPECT_EQ(popped, stackOf({b, c}));
  EXPECT_TRUE(take().empty()) << "no before-message for a pop to a screen";
  settle();
  // B was popped as well but gets no message here, whereas D and E below, popped without
  // animation, are each told of both.
  EXPECT_EQ(take(), (Log{"C.didPop [C]"}));
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  // Without animation every popped screen hears it at once; a screen not on the stack pops nothing.
  auto d = pushed("D", false);
  auto e = pushed("E", false);
  take();
  EXPECT_EQ(nav->popToViewControllerAnimated(root, false), stackOf({d, e}));
  EXPECT_EQ(take(), (Log{"D.didPop [D,E]", "E.didPop [D,E]"}));
  EXPECT_TRUE(nav->popToViewControllerAnimated(screen("X"), true).empty());
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
}

TEST_F(NavigationFixture, AScreenOfAnotherControllerIsPoppedThereFirst) {
  auto other = UINavigationController::initWithRootViewController(screen("x"));
  auto y = screen("y");
  other->pushViewControllerAnimated(y, false);
  env.runUntilIdle();
  // A screen has one navigation controller at a time, so y first leaves other, whose stack falls
  // from two screens to one.
  nav->pushViewControllerAnimated(y, false);
  EXPECT_EQ(other->viewControllers().size(), 1u);
  EXPECT_EQ(nav->topViewController(), y);
  EXPECT_EQ(y->navigationController(), nav);
}

TEST_F(NavigationFixture, WithoutADelegateTheControllersOwnTransitionIsNotAsked) {
  auto delegate = std::make_shared<navtest::Delegate>(&log);
  nav->setDelegate(delegate);
  EXPECT_EQ(nav->delegate(), delegate);
  // Clearing the delegate also clears the platform delegate, through which the controller supplies
  // its transition and learns of its end.
  nav->setDelegate(nullptr);
  EXPECT_EQ(nav->delegate(), nullptr);
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  EXPECT_FALSE(nav->animatedTransitioning());
  EXPECT_FALSE(nav->isAnimating()) << "the busy flag pauses with the platform delegate";
  settle();
  take();
  // A pop that no transition reports is reported after the controller's delay.
  EXPECT_EQ(nav->popViewControllerAnimated(true), b);
  // With no transition reporting its end, the pop falls back on the 0.5 s delay: silent at 0.49,
  // reported at 0.51.
  env.fastForwardBy(0.49);
  EXPECT_EQ(take(), (Log{"B.willPop [B]", "root.willShow animated"}));
  env.fastForwardBy(0.02);
  EXPECT_EQ(take(), (Log{"B.didPop [B]"}));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
}

TEST_F(NavigationFixture, TheEdgeSwipeFinishesPastItsTurningPointAndCancelsBeforeIt) {
  auto b = pushed("B");
  std::vector<std::string> applied;
  nav->setExtraItemSettingsAppliedProc([&](const std::shared_ptr<UIViewController>& vc, const std::shared_ptr<UINavigationBar>&) {
    applied.push_back(std::static_pointer_cast<navtest::Screen>(vc)->name());
  });
  take();
  // 45 %: progress 0.45^1.35 ≈ 0.340, under 0.35.
  ASSERT_TRUE(swipe(0.45));
  // The swipe starts a real pop, so these two messages are sent before it is known whether the pop
  // will stand. A screen must not treat willPop as final; didPop follows only when the swipe
  // finishes.
  EXPECT_EQ(take(), (Log{"B.willPop [B]", "root.willShow animated"}));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root, b})) << "cancelled: B is back on top";
  EXPECT_EQ(b->view()->frame(), CGRectMake(0, 0, 320, 480)) << "at its initial frame";
  EXPECT_EQ(b->view()->superview(), nav->view());
  EXPECT_FALSE(root->view()->superview()) << "the view under it is gone";
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.back(), "B") << "B's settings are applied again";
  EXPECT_TRUE(take().empty()) << "no pop is reported";
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  EXPECT_FALSE(nav->isAnimating());
  EXPECT_FALSE(nav->animatedTransitioning());
  // 55 %: progress ≈ 0.446, past it.
  ASSERT_TRUE(swipe(0.55));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  EXPECT_EQ(take(), (Log{"B.willPop [B]", "root.willShow animated", "B.didPop [B]"}));
  EXPECT_FALSE(b->view()->superview());
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 480));
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
}

TEST_F(NavigationFixture, TheEdgeSwipeHoldsTheScreensWhereTheFingerIs) {
  auto b = pushed("B");
  auto edge = edgePan();
  ASSERT_TRUE(edge);
  ASSERT_TRUE(edge->simulatePanState(UIGestureRecognizerStateBegan, CGPointMake(5, 240)));
  // The finger has moved 160 of 320 points, a fraction of 0.5; the 5 points it started from do not
  // count.
  edge->simulatePanState(UIGestureRecognizerStateChanged, CGPointMake(5 + 0.5 * 320, 240));
  // A full second is far more than the transition takes, so animations that ran by the clock would
  // be over by now.
  env.fastForwardBy(1);
  // Progress 0.5^1.35: the held animations show that fraction of the transition, on the clock or not.
  const double p = std::pow(0.5f, 1.35f);
  auto easeOut = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
  // p is about 0.392. B's view slides from 0 to 320 and root's from about -106.7 to 0, both along
  // the same ease-out curve, so each is compared at that point of its path.
  EXPECT_NEAR(navtest::shownX(*b->view()), 320 * easeOut->valueAt(p), 0.01);
  EXPECT_NEAR(navtest::shownX(*root->view()), -320.0 / 3 * (1 - easeOut->valueAt(p)), 0.01);
  EXPECT_EQ(nav->viewControllers(), stackOf({root})) << "the pop has begun";
  // 0.392 is past the turning point of 0.35, so letting go finishes the pop.
  edge->simulatePanState(UIGestureRecognizerStateEnded, CGPointMake(5 + 0.5 * 320, 240));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
  // A pan that does not start at the left edge is no edge swipe.
  auto c = pushed("C");
  EXPECT_FALSE(edge->simulatePanState(UIGestureRecognizerStateBegan, CGPointMake(30, 240)));
  EXPECT_EQ(nav->topViewController(), c);
}

TEST_F(NavigationFixture, TheEdgeSwipeIsRefusedByTheScreensSettingsOrTheDelegate) {
  auto b = pushed("B");
  UIViewControllerZJNavigationController::extraNavigationItem(*b)->setBDisableScreenEdgeGesture(true);
  take();
  // At 0.9 the swipe is far past the turning point (0.9 to the power 1.35 is about 0.87), so only
  // the refusal can keep B on the stack.
  ASSERT_TRUE(swipe(0.9));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root, b}));
  EXPECT_TRUE(take().empty());
  UIViewControllerZJNavigationController::extraNavigationItem(*b)->setBDisableScreenEdgeGesture(false);
  auto delegate = std::make_shared<navtest::AnsweringDelegate>(&log);
  delegate->continuePop = false;
  nav->setDelegate(delegate);
  ASSERT_TRUE(swipe(0.9));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root, b}));
  EXPECT_TRUE(take().empty());
  delegate->continuePop = true;
  ASSERT_TRUE(swipe(0.9));
  settle();
  EXPECT_EQ(nav->viewControllers(), stackOf({root}));
}

namespace {
// Answers both questions with the opposite of what the controller assumes when nobody answers, so
// the test can tell a given answer from a default. The methods are found by the registered message
// names.
class Asked : public navtest::Screen {
  VELNORIA_OBJECT(Asked, navtest::Screen)
 public:
  using Screen::Screen;
  bool requireFailure(Id, Id, Id) { return true; }
  bool requiredToFail(Id, Id, Id) { return false; }
  static void registerMethods(platform::MethodTable<Asked>& t) {
    t.method(ZJNavigationControllerMessages::kRequireFailure, &Asked::requireFailure);
    t.method(ZJNavigationControllerMessages::kRequiredToFail, &Asked::requiredToFail);
  }
};
}  // namespace

TEST_F(NavigationFixture, TheEdgeSwipesFailureQuestionsGoToTheDelegateThenTheTopScreen) {
  auto edge = edgePan();
  ASSERT_TRUE(edge);
  auto other = std::make_shared<UIPanGestureRecognizer>();
  EXPECT_FALSE(edge->shouldRequireFailureOfGestureRecognizer(*other)) << "no one answers: NO";
  EXPECT_TRUE(edge->shouldBeRequiredToFailByGestureRecognizer(*other)) << "no one answers: YES";
  auto asked = std::make_shared<Asked>("A", &log);
  // No delegate is set, so the questions fall to the screen on top, which is now asked.
  nav->pushViewControllerAnimated(asked, false);
  settle();
  EXPECT_TRUE(edge->shouldRequireFailureOfGestureRecognizer(*other));
  EXPECT_FALSE(edge->shouldBeRequiredToFailByGestureRecognizer(*other));
}

TEST_F(NavigationFixture, TheTransitionSubtypeCategoriesAnimateTheViewsLayer) {
  auto b = screen("B");
  UINavigationControllerX::pushViewControllerTransitionSubTypeDuration(*nav, b, kCATransitionFromRight, 0.4);
  EXPECT_EQ(nav->topViewController(), b);
  auto keys = nav->view()->layer()->animationKeys();
  ASSERT_EQ(keys.size(), 1u);
  auto push = cast<CATransition>(nav->view()->layer()->animationForKey(keys[0]));
  ASSERT_TRUE(push);
  EXPECT_EQ(push->type(), kCATransitionMoveIn);
  EXPECT_EQ(push->subtype(), kCATransitionFromRight);
  EXPECT_DOUBLE_EQ(push->duration(), 0.4);
  EXPECT_EQ(push->timingFunction()->name(), kCAMediaTimingFunctionEaseInEaseOut);
  // The 0.4 s animation has to end and leave the layer, or it could still be counted along with
  // the pop's animation below.
  settle();
  EXPECT_EQ(UINavigationControllerX::popViewControllertransitionSubTypeDuration(*nav, kCATransitionFromLeft, 0.2), b);
  keys = nav->view()->layer()->animationKeys();
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_TRUE(cast<CATransition>(nav->view()->layer()->animationForKey(keys[0])));
  EXPECT_EQ(cast<CATransition>(nav->view()->layer()->animationForKey(keys[0]))->type(), kCATransitionReveal);
}

TEST_F(NavigationFixture, ControllerTitleLabelsLeaveTheirScreensWithTheController) {
  auto b = pushed("B");
  auto own = std::make_shared<UILabel>();
  auto c = screen("C");
  // Set before the push, so the controller finds a title view already there and leaves it alone.
  c->navigationItem()->setTitleView(own);
  nav->pushViewControllerAnimated(c, false);
  settle();
  EXPECT_TRUE(cast<ZJNaviCustomTitleLabel>(b->navigationItem()->titleView()));
  window->setRootViewController(nullptr);
  settle();  // work still queued for the window lets go of the controller
  // Watches the controller without keeping it alive; if something still held it, the cleanup
  // checked below would not have run yet.
  std::weak_ptr<ZJNavigationController> gone = nav;
  nav.reset();
  ASSERT_TRUE(gone.expired());
  // b and root outlive the controller here, so a label left behind would still sit in their
  // navigation items.
  EXPECT_FALSE(b->navigationItem()->titleView());
  EXPECT_FALSE(root->navigationItem()->titleView());
  EXPECT_EQ(c->navigationItem()->titleView(), own) << "a title view of the screen's own stays";
}
