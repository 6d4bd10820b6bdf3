/*
 * Follows the controller's own push and pop transitions through their geometry, dimming, titles,
 * timing and clean-up. Right after a push or pop the clock has not moved, so a view's frame and
 * alpha already give the end state while the layer's presentation values still give the start; the
 * cases read both before driving the clock. settle() then runs the transition out, and the checks
 * after it cover what must be removed or restored. The last two cases look at the hook that keeps
 * a tab bar in step with the screens and at ending a transition by hand.
 */
#include <gtest/gtest.h>

#include "interface/UITabBar+ZJNavigationCustomAnimation.h"
#include "tests/interface/NavigationTestSupport.h"

using navtest::NavigationFixture;
using navtest::shownX;

namespace {
// The animation running on the layer for the key (the first one a block added).
std::shared_ptr<CABasicAnimation> animationOf(const UIView& view, const std::string& key) {
  // Gives null when nothing runs under the key, so callers assert before using it. A further
  // animation of the same property gets a numbered key, such as "position-2", while the first is
  // still running.
  return cast<CABasicAnimation>(view.layer()->animationForKey(key));
}
}  // namespace

TEST_F(NavigationFixture, APushSlidesTheNewScreenInOverTheDimmedOldOne) {
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  auto container = nav->view();
  const auto& subs = container->subviews();
  // Bottom to top: the old screen, the dim view, the shadow view, the new screen (the bar above).
  auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
  const auto fromAt = at(root->view());
  // Guards the three subscripts below, which reach up to fromAt + 3.
  ASSERT_LT(fromAt + 3, static_cast<std::ptrdiff_t>(subs.size()));
  // Held by shared pointers, so both helper views can still be asked for their superview after the
  // transition has dropped them.
  auto dim = subs[fromAt + 1];
  auto shadow = subs[fromAt + 2];
  EXPECT_EQ(subs[fromAt + 3], b->view());
  EXPECT_TRUE(NSObjectEqual(dim->backgroundColor(), UIColor::blackColor()));
  EXPECT_EQ(dim->frame(), container->bounds());
  EXPECT_FLOAT_EQ(shadow->layer()->shadowOpacity(), 0.2f);
  EXPECT_EQ(shadow->layer()->shadowOffset(), CGSizeMake(-4, 0));
  EXPECT_TRUE(shadow->layer()->shouldRasterize());
  EXPECT_LT(at(b->view()), at(nav->navigationBar()));

  // At the start: the new screen at 320, the old at 0, no dimming.
  EXPECT_DOUBLE_EQ(shownX(*b->view()), 320);
  EXPECT_DOUBLE_EQ(shownX(*root->view()), 0);
  EXPECT_DOUBLE_EQ(dim->layer()->presentationDoubleForKeyPath("opacity"), 0);
  // The end: the new screen at 0, the old a third of the width to the left, dimmed at 0.15.
  EXPECT_DOUBLE_EQ(b->view()->frame().origin.x, 0);
  // A third of 320 is 106.667, so the rounded -106.67 is off by about 0.003 and needs the 0.005
  // tolerance.
  EXPECT_NEAR(root->view()->frame().origin.x, -106.67, 0.005);
  EXPECT_FLOAT_EQ(static_cast<float>(dim->alpha()), 0.15f);
  EXPECT_DOUBLE_EQ(shadow->frame().origin.x, 0) << "the shadow goes with the moving screen";
  EXPECT_DOUBLE_EQ(shadow->frame().size.height, 480);
  // 0.3 s on a phone, ease-out.
  auto slide = animationOf(*b->view(), "position");
  ASSERT_TRUE(slide);
  // The duration is a float widened to double, about 0.300000012. Comparing with a plain 0.3 would
  // fail, hence the cast; the other duration checks do the same.
  EXPECT_DOUBLE_EQ(slide->duration(), static_cast<double>(0.3f));
  EXPECT_EQ(slide->timingFunction()->name(), kCAMediaTimingFunctionEaseOut);
  EXPECT_DOUBLE_EQ(ZJNavigationAnimatedTransitioning::sharedDuration(), static_cast<double>(0.3f));

  env.fastForwardBy(0.15);
  // Only bounds are checked halfway, because with ease-out the screen is not at the midpoint of
  // 160 at half the time.
  EXPECT_GT(shownX(*b->view()), 0);
  EXPECT_LT(shownX(*b->view()), 320);
  settle();
  EXPECT_FALSE(dim->superview()) << "the extra views leave at the end";
  EXPECT_FALSE(shadow->superview());
  EXPECT_FALSE(root->view()->superview());
  EXPECT_DOUBLE_EQ(shownX(*b->view()), 0);
}

// The push mirrored: the leaving screen stays above the dim and shadow views, and the one beneath
// moves from a third of the width on the left back to 0.
TEST_F(NavigationFixture, APopSlidesTheOldScreenOutToTheRight) {
  auto b = pushed("B");
  nav->popViewControllerAnimated(true);
  auto container = nav->view();
  const auto& subs = container->subviews();
  auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
  const auto toAt = at(root->view());
  ASSERT_LT(toAt + 3, static_cast<std::ptrdiff_t>(subs.size()));
  EXPECT_EQ(subs[toAt + 3], b->view()) << "the screen under, dim, shadow, the leaving screen";
  auto dim = subs[toAt + 1];
  EXPECT_NEAR(shownX(*root->view()), -106.67, 0.005);
  EXPECT_DOUBLE_EQ(shownX(*b->view()), 0);
  // Not quite the reverse of a push: the dimming starts at 0.1 here, whereas a push ends at 0.15.
  EXPECT_NEAR(dim->layer()->presentationDoubleForKeyPath("opacity"), 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(b->view()->frame().origin.x, 320);
  EXPECT_DOUBLE_EQ(dim->alpha(), 0);
  settle();
  EXPECT_FALSE(b->view()->superview());
  EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 480));
}

TEST_F(NavigationFixture, TheTitlesSlideByAThirdAndCrossFade) {
  auto b = screen("B");
  auto rootTitle = root->navigationItem()->titleView();
  ASSERT_TRUE(rootTitle);
  // Copied before the push, which moves the title at once; the copy is needed to check that the
  // frame is restored.
  const CGRect rootTitleFrame = rootTitle->frame();
  nav->pushViewControllerAnimated(b, true);
  auto bTitle = b->navigationItem()->titleView();
  ASSERT_TRUE(bTitle);
  EXPECT_TRUE(bTitle->isHidden()) << "the new title waits for the next turn";
  EXPECT_NEAR(rootTitle->frame().origin.x, rootTitleFrame.origin.x - 320.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(rootTitle->alpha(), 0);
  // Runs the work queued for the next turn, which reveals the new title and starts its slide.
  // Before that there is no animation on it to look at.
  env.runUntilIdle();
  EXPECT_FALSE(bTitle->isHidden());
  const CGRect landing = bTitle->frame();
  // position.x is the centre of the layer, so half the width is taken off to get the left edge.
  // The title starts 320 / 3, about 106.67, to the right of where it lands.
  EXPECT_NEAR(bTitle->layer()->presentationDoubleForKeyPath("position.x") - landing.size.width / 2,
              landing.origin.x + 320.0 / 3, 1e-6);
  EXPECT_DOUBLE_EQ(bTitle->layer()->presentationDoubleForKeyPath("opacity"), 0);
  settle();
  // During the push the old title's own frame and alpha were changed, so without this restoring it
  // would be shifted and invisible when its screen returns.
  EXPECT_EQ(rootTitle->frame(), rootTitleFrame) << "the old title gets its frame and alpha back";
  EXPECT_DOUBLE_EQ(rootTitle->alpha(), 1);
  EXPECT_DOUBLE_EQ(bTitle->alpha(), 1);
}

TEST_F(NavigationFixture, ATabBarMovingWithTheScreensKeepsTheirPace) {
  // Needed for its side effect: the transition installs the tab bar hook that the rest of the case
  // relies on.
  pushed("B");
  ASSERT_TRUE(UITabBarZJNavigationCustomAnimation::isHookApplied()) << "a transition installs the hook";
  auto tabBar = std::make_shared<UITabBar>(CGRectMake(0, 431, 320, 49));
  auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  // The block asks for 1 s, linear. Only the tab bar's position is expected to ignore that and
  // take 0.3 s with ease-out.
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1, 0, UIViewAnimationOptionCurveLinear,
      [&] {
        tabBar->setFrame(CGRectMake(0, 480, 320, 49));
        tabBar->setAlpha(0.5);
        plain->setFrame(CGRectMake(0, 50, 10, 10));
      },
      nullptr);
  auto position = animationOf(*tabBar, "position");
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->duration(), static_cast<double>(0.3f));
  EXPECT_EQ(position->timingFunction()->name(), kCAMediaTimingFunctionEaseOut);
  auto opacity = animationOf(*tabBar, "opacity");
  ASSERT_TRUE(opacity);
  EXPECT_DOUBLE_EQ(opacity->duration(), 1) << "other keys keep the block's animation";
  EXPECT_EQ(opacity->timingFunction()->name(), kCAMediaTimingFunctionLinear);
  auto other = animationOf(*plain, "position");
  ASSERT_TRUE(other);
  EXPECT_DOUBLE_EQ(other->duration(), 1) << "other views keep theirs";
  // A second install changes nothing: the exchange is not undone.
  UITabBarZJNavigationCustomAnimation::applyZJNaviHookForCustomAnimation();
  UIView::animateWithDurationAnimations(2, [&] { tabBar->setFrame(CGRectMake(0, 400, 320, 49)); });
  // The clock has not moved, so the first "position" animation is still running and this one gets
  // the next key. It lasts 0.3 s, not the block's 2 s.
  EXPECT_DOUBLE_EQ(animationOf(*tabBar, "position-2")->duration(), static_cast<double>(0.3f));
  // Outside a block nothing animates.
  tabBar->setFrame(CGRectMake(0, 300, 320, 49));
  EXPECT_FALSE(tabBar->layer()->animationForKey("position-3"));
}

TEST_F(NavigationFixture, ALateForcedEndDoesNothing) {
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  // Keeps the object of B's push beyond its transition, so that it can be called while C's is
  // running.
  auto transitioning = nav->animatedTransitioning();
  ASSERT_TRUE(transitioning);
  EXPECT_EQ(transitioning->operationType(), 1);
  EXPECT_EQ(transitioning->navigationController(), nav);
  settle();
  EXPECT_FALSE(transitioning->completion()) << "the end handling has run and let go";
  auto c = screen("C");
  nav->pushViewControllerAnimated(c, true);
  // Empties the log, so that anything found in it afterwards comes from the two late calls.
  take();
  transitioning->forceAnimationEndHandlingWithActionCancelled(true);
  transitioning->forceAnimationEndHandlingWithActionCancelled(false);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(nav->topViewController(), c);
  EXPECT_TRUE(nav->isAnimating()) << "C's transition goes on";
  // A forced end of the running transition ends it at once; the animation's own end then does nothing.
  nav->animatedTransitioning()->forceAnimationEndHandlingWithActionCancelled(false);
  // Runs the queued work without waiting out the 0.3 s, which shows that the forced call ended the
  // transition. The settle() below passes the animation's own end, which must not handle it a
  // second time.
  env.runUntilIdle();
  EXPECT_FALSE(nav->isAnimating());
  EXPECT_FALSE(b->view()->superview());
  settle();
  EXPECT_EQ(nav->topViewController(), c);
  EXPECT_EQ(c->view()->superview(), nav->view());
}
