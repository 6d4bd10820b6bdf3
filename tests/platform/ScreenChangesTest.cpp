// What the platform tells of the screen as it happens (ScreenChanges.h), the alpha a view is
// drawn with at the clock's time (UIView::drawnAlpha) and the one by which it counts as shown
// (UIView::shownAlpha).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;
using platform::ui::ScreenChange;
using platform::ui::ScreenChangeKind;

namespace {

std::string kindName(ScreenChangeKind kind) {
  switch (kind) {
    case ScreenChangeKind::ToastShown: return "toast shown";
    case ScreenChangeKind::ToastGone: return "toast gone";
    case ScreenChangeKind::AlertShown: return "alert shown";
    case ScreenChangeKind::AlertGone: return "alert gone";
    case ScreenChangeKind::Navigation: return "navigation";
    case ScreenChangeKind::Presentation: return "presentation";
    case ScreenChangeKind::ScreenState: return "state";
    case ScreenChangeKind::Refused: return "refused";
  }
  return "?";
}

struct ScreenChangesFixture : ::testing::Test {
  TestEnvironment env;
  std::vector<std::string> heard;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<UINavigationController> nav = UINavigationController::initWithRootViewController(root);
  std::uint64_t token = 0;

  void SetUp() override {
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    token = platform::ui::observeScreenChanges([this](const ScreenChange& c) { heard.push_back(kindName(c.kind)); });
  }
  void TearDown() override {
    platform::ui::stopObservingScreenChanges(token);
    env.fastForwardBy(5);
  }
  std::vector<std::string> take() { return std::exchange(heard, {}); }
  // Whether the window's visible tree lists a view of that class.
  bool listed(const std::string& className) const {
    return window->visibleTreeDescription().find("<" + className + ":") != std::string::npos;
  }
};

}  // namespace

// A toast is drawn while it fades in, stays and fades out: its fade-out sets its alpha to 0 at
// once, yet the screen shows it whole until the fade begins after its stay. It counts as shown
// from its put-up, its fade-in only begun, until its fade-out ends. Whoever watches hears it put
// up at once and gone when the fade-out ends, not when its alpha was set.
TEST_F(ScreenChangesFixture, AToastIsDrawnUntilItsFadeOutEndsAndIsHeardGoneThen) {
  auto toast = std::make_shared<ToastView>(nullptr, "已复制");
  window->addSubview(toast);
  bool completed = false;
  toast->presentWithDurationSpeedInViewCompletion(1.0, 0.5, window, [&] { completed = true; });
  EXPECT_EQ(take(), std::vector<std::string>{"toast shown"});
  EXPECT_EQ(toast->drawnAlpha(), 0) << "the fade-in starts from nothing";
  EXPECT_EQ(toast->shownAlpha(), 1) << "on its way in";
  EXPECT_TRUE(listed("ToastView")) << window->visibleTreeDescription();
  EXPECT_EQ(window->visibleTreeDescription().find("alpha"), std::string::npos) << window->visibleTreeDescription();

  env.fastForwardBy(0.6);  // faded in; the fade-out is set and waits for its delay
  EXPECT_EQ(toast->alpha(), 0) << "the value given by the fade-out";
  EXPECT_EQ(toast->drawnAlpha(), 1) << "what the screen draws";
  EXPECT_EQ(toast->shownAlpha(), 1);
  EXPECT_TRUE(listed("ToastView")) << window->visibleTreeDescription();
  EXPECT_TRUE(take().empty());

  env.fastForwardBy(1.15);  // half way through the fade-out
  EXPECT_GT(toast->drawnAlpha(), 0.2);
  EXPECT_LT(toast->drawnAlpha(), 0.8);
  EXPECT_EQ(toast->shownAlpha(), toast->drawnAlpha()) << "a fade-out counts as it is drawn";
  EXPECT_TRUE(listed("ToastView"));
  EXPECT_TRUE(take().empty());

  env.fastForwardBy(0.3);
  EXPECT_TRUE(completed);
  EXPECT_EQ(toast->drawnAlpha(), 0);
  EXPECT_EQ(toast->shownAlpha(), 0);
  EXPECT_FALSE(listed("ToastView"));
  EXPECT_EQ(take(), std::vector<std::string>{"toast gone"});
  toast->removeFromSuperview();
  EXPECT_TRUE(take().empty()) << "gone once";
}

// A view counts as shown by the larger of its drawn and its given alpha only while an animation
// of its opacity runs: a fade kept after its end (filling forwards, its given alpha still 1)
// leaves it drawn gone and counted gone, and a fade-in that waits for its begin counts at once.
TEST_F(ScreenChangesFixture, AViewCountsByItsGivenAlphaOnlyWhileItsOpacityAnimates) {
  auto panel = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  panel->setTag(31);
  window->addSubview(panel);
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(NSNumber::make(1.0));
  fade->setToValue(NSNumber::make(0.0));
  fade->setDuration(1.0);
  fade->setFillMode(kCAFillModeForwards);
  fade->setRemovedOnCompletion(false);
  panel->layer()->addAnimationForKey(fade, "fade");
  env.fastForwardBy(0.5);
  EXPECT_NEAR(panel->drawnAlpha(), 0.5, 0.01);
  EXPECT_EQ(panel->shownAlpha(), 1) << "under way, it counts by its given alpha";
  env.fastForwardBy(1);
  EXPECT_EQ(panel->alpha(), 1);
  EXPECT_EQ(panel->drawnAlpha(), 0) << "kept at its end";
  EXPECT_EQ(panel->shownAlpha(), 0) << "no fade runs: it counts as it is drawn";
  EXPECT_EQ(window->visibleTreeDescription().find("tag = 31"), std::string::npos) << window->visibleTreeDescription();

  panel->layer()->removeAllAnimations();
  panel->setAlpha(0);
  auto in = CABasicAnimation::animationWithKeyPath("opacity");
  in->setFromValue(NSNumber::make(0.0));
  in->setToValue(NSNumber::make(1.0));
  in->setDuration(0.3);
  in->setBeginTime(CACurrentMediaTime() + 1);
  in->setFillMode(kCAFillModeBackwards);
  panel->layer()->addAnimationForKey(in, "in");
  panel->setAlpha(1);
  EXPECT_EQ(panel->drawnAlpha(), 0) << "waiting for its begin";
  EXPECT_EQ(panel->shownAlpha(), 1);
  EXPECT_NE(window->visibleTreeDescription().find("tag = 31>"), std::string::npos) << window->visibleTreeDescription();
}

// A toast taken off the window before its fade ends (another toast replaces it) is gone then.
TEST_F(ScreenChangesFixture, AToastTakenOffTheWindowEarlyIsHeardGoneAtOnce) {
  auto first = std::make_shared<ToastView>(nullptr, "购买成功");
  auto second = std::make_shared<ToastView>(nullptr, "登录成功");
  first->presentWithDurationSpeedInViewCompletion(1.0, 0.5, window, nullptr);
  first->removeFromSuperview();
  second->presentWithDurationSpeedInViewCompletion(1.0, 0.5, window, nullptr);
  EXPECT_EQ(take(), (std::vector<std::string>{"toast shown", "toast gone", "toast shown"}));
}

// A pulse that repeats without end is no fade: the view counts at its own alpha all along.
TEST_F(ScreenChangesFixture, AnEndlessPulseCountsAtTheViewsOwnAlpha) {
  auto light = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  window->addSubview(light);
  auto pulse = CAKeyframeAnimation::animationWithKeyPath("opacity");
  pulse->setValues(NSArray::make({NSNumber::make(0.0), NSNumber::make(1.0), NSNumber::make(0.0)}));
  pulse->setDuration(2.0);
  pulse->setRepeatCount(kCARepeatForever);
  light->layer()->addAnimationForKey(pulse, "breath");
  for (double step : {0.0, 0.5, 1.5, 2.0}) {
    env.fastForwardBy(step);
    EXPECT_EQ(light->drawnAlpha(), 1) << "after " << step << " s more";
  }
}

// Alerts, pushes and pops, presentations and dismissals are heard when they are made and when
// their transitions end.
TEST_F(ScreenChangesFixture, AlertsNavigationAndPresentationsAreHeard) {
  auto alert = std::make_shared<UIAlertView>("标题", "内容", nullptr, "确定", std::vector<std::string>{});
  alert->show();
  alert->dismissWithClickedButtonIndexAnimated(0, true);
  EXPECT_EQ(take(), (std::vector<std::string>{"alert shown", "alert gone"}));

  nav->pushViewControllerAnimated(std::make_shared<UIViewController>(), true);
  EXPECT_EQ(take(), std::vector<std::string>{"navigation"});
  env.fastForwardBy(1);
  EXPECT_EQ(take(), std::vector<std::string>{"navigation"}) << "the push's transition ended";
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  EXPECT_FALSE(take().empty());

  nav->presentViewControllerAnimatedCompletion(std::make_shared<UIViewController>(), true, nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{"presentation"});
  env.fastForwardBy(1);
  EXPECT_EQ(take(), std::vector<std::string>{"presentation"});
  nav->dismissViewControllerAnimatedCompletion(true, nullptr);
  env.fastForwardBy(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"presentation", "presentation"}));
}

// What the platform refuses, it tells with the reason, and nothing else changes; a dismissal
// with nothing to dismiss is no refusal.
TEST_F(ScreenChangesFixture, ARefusedPushPresentationOrDismissalIsToldWithItsReason) {
  std::vector<std::string> refusals;
  const auto own = platform::ui::observeScreenChanges([&](const ScreenChange& c) {
    if (c.kind == ScreenChangeKind::Refused) refusals.push_back(c.refusal);
  });
  auto modal = std::make_shared<UIViewController>();
  EXPECT_FALSE(root->dismissViewControllerAnimatedCompletion(true, nullptr));
  nav->pushViewControllerAnimated(root, true);
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(modal, true, nullptr));
  EXPECT_FALSE(modal->dismissViewControllerAnimatedCompletion(true, nullptr));
  env.fastForwardBy(1);
  ASSERT_TRUE(modal->dismissViewControllerAnimatedCompletion(true, nullptr));
  EXPECT_FALSE(root->presentViewControllerAnimatedCompletion(std::make_shared<UIViewController>(), true, nullptr));
  env.fastForwardBy(1);
  platform::ui::stopObservingScreenChanges(own);
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "push UIViewController on UINavigationController (it is in the stack already)",
                          "dismiss UIViewController (its presentation is under way)",
                          "present UIViewController on UINavigationController (a dismissal is under way)",
                      }));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}
