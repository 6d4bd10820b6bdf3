/*
 * Runs one push or pop by hand: animateTransition places both screens, a dimming view and a shadow
 * in the container, then starts one animation over them. What has to be undone afterwards travels
 * in a Run, reached both from the animation's completion and from completion_, so the end can come
 * from the animation or be forced, whichever is first. endHandling then cleans up at once, reports
 * to the context, and leaves removing a screen's view and informing the navigation controller to
 * the next turn.
 */
#include "interface/ZJNavigationAnimatedTransitioning.h"

#include <optional>

#include "foundation/NSObject+X.h"
#include "foundation/UIDevice+X.h"
#include "foundation/UIView+X.h"
#include "interface/UITabBar+ZJNavigationCustomAnimation.h"
#include "interface/ZJNavigationController.h"
#include "platform/home/SharedObject.h"

namespace {
constexpr double kPushDimAlpha = 0.15;
constexpr double kPopDimAlpha = 0.1;

// The shadow view's frame for the moving view's frame: (x, 0, width, y + height).
CGRect shadowFrameFor(const CGRect& moving) {
  // The shadow starts at the container's top and reaches down to the moving view's bottom: (375,
  // 64, 375, 603) gives (375, 0, 375, 667).
  return CGRectMake(moving.origin.x, 0, moving.size.width, moving.origin.y + moving.size.height);
}
}  // namespace

// What the end handling of one transition needs.
struct ZJNavigationAnimatedTransitioning::Run {
  // Set from the start of the transition until the end of its deferred step: the end handling
  // runs only while it is set, and only once.
  bool holding = true;
  bool handled = false;
  std::shared_ptr<UIViewControllerContextTransitioning> context;
  std::shared_ptr<UIViewController> from, to;
  CGRect fromInitialFrame;
  std::shared_ptr<UIView> dimView, shadowView;
  std::shared_ptr<UIView> fromTitle;
  CGRect fromTitleFrame;
  double fromTitleAlpha = 1;
};

double ZJNavigationAnimatedTransitioning::sharedDuration() {
  static auto& slot = platform::SharedValue<std::optional<double>>::make();
  return slot.with([](std::optional<double>& d) {
    // The float constants widen to double, so 0.3f comes back as about 0.300000012 rather than
    // exactly 0.3.
    if (!d) d = static_cast<double>(UIDeviceX::isIPad() ? 0.35f : 0.3f);
    return *d;
  });
}

double ZJNavigationAnimatedTransitioning::transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>&) {
  return sharedDuration();
}

void ZJNavigationAnimatedTransitioning::animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) {
  if (!context) return;
  auto nav = navigationController_.lock();
  auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
  auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
  auto container = context->containerView();
  if (!from || !to || !container) {
    // Without both screens and a container nothing can be animated, but the context must still be
    // told, or the platform would go on waiting for the transition to end.
    context->completeTransition(!context->transitionWasCancelled());
    return;
  }
  const bool pop = operationType_ == 2;
  const double w = nav ? nav->view()->bounds().size.width : container->bounds().size.width;
  const double duration = transitionDuration(context);
  const CGRect finalTo = context->finalFrameForViewController(to);
  const CGRect initialFrom = context->initialFrameForViewController(from);
  auto fromView = from->view();
  auto toView = to->view();

  // 1. The extra views.
  auto dim = std::make_shared<UIView>(container->bounds());
  dim->setBackgroundColor(UIColor::blackColor());
  auto shadow = std::make_shared<UIView>();
  shadow->setBackgroundColor(nav ? nav->transitioningBKColor() : nullptr);
  UIViewX::applyBarShadowWithOffsetOpacityColorShadowRadiusShouldRasterize(*shadow, CGSizeMake(-4, 0), 0.2,
                                                                           UIColor::blackColor(), 4, true);

  // 2. Start frames and order, bottom to top.
  if (fromView->superview() != container) container->insertSubviewAtIndex(fromView, 0);
  CGRect toStart, fromEnd;
  std::shared_ptr<UIView> moving;
  double dimStart, dimEnd;
  if (pop) {
    // With a width of 375 the incoming view starts at -125 and the outgoing one ends at 375. Each
    // insertion goes directly below fromView, so a later one lies higher: toView, dim, shadow,
    // fromView.
    toStart = CGRectOffset(finalTo, -finalTo.size.width / 3, 0);
    fromEnd = CGRectOffset(initialFrom, initialFrom.size.width, 0);
    moving = fromView;
    container->insertSubviewBelowSubview(toView, fromView);
    container->insertSubviewBelowSubview(dim, fromView);
    container->insertSubviewBelowSubview(shadow, fromView);
    dimStart = kPopDimAlpha;
    dimEnd = 0;
  } else {
    // The mirror case: toView starts at 375 and fromView ends at -125, stacked as fromView, dim,
    // shadow, toView.
    toStart = CGRectOffset(finalTo, finalTo.size.width, 0);
    fromEnd = CGRectOffset(initialFrom, -initialFrom.size.width / 3, 0);
    moving = toView;
    container->insertSubviewAboveSubview(toView, fromView);
    container->insertSubviewBelowSubview(dim, toView);
    container->insertSubviewBelowSubview(shadow, toView);
    dimStart = 0;
    dimEnd = kPushDimAlpha;
  }
  toView->setFrame(toStart);
  fromView->setFrame(initialFrom);

  // 3. Titles.
  auto run = std::make_shared<Run>();
  run->context = context;
  run->from = from;
  run->to = to;
  run->fromInitialFrame = initialFrom;
  run->dimView = dim;
  run->shadowView = shadow;
  auto fromTitle = from->navigationItem()->titleView();
  auto toTitle = to->navigationItem()->titleView();
  CGRect fromTitleEnd;
  if (fromTitle) {
    run->fromTitle = fromTitle;
    run->fromTitleFrame = fromTitle->frame();
    run->fromTitleAlpha = fromTitle->alpha();
    fromTitleEnd = CGRectOffset(run->fromTitleFrame, pop ? w / 3 : -w / 3, 0);
  }
  const double toTitleAlpha = toTitle ? toTitle->alpha() : 1;
  CGRect toTitleFrame;
  if (toTitle && pop) {
    toTitleFrame = toTitle->frame();
    toTitle->setFrame(CGRectOffset(toTitleFrame, -w / 3, 0));
    toTitle->setAlpha(0);
  } else if (toTitle) {
    toTitle->setHidden(true);
    // The landing frame is read a turn later, and the title stays hidden until then so that it
    // does not show in its final place before sliding in. Values are captured by copy because this
    // call has returned by that time.
    NSObjectX::syncTask(this, [toTitle, toTitleAlpha, w, duration] {
      const CGRect landing = toTitle->frame();
      toTitle->setHidden(false);
      toTitle->setFrame(CGRectOffset(landing, w / 3, 0));
      toTitle->setAlpha(0);
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          duration, 0, UIViewAnimationOptionCurveEaseOut,
          [&] {
            toTitle->setFrame(landing);
            toTitle->setAlpha(toTitleAlpha);
          },
          nullptr);
    });
  }

  // 4. The tab bar follows; the dim and shadow views take their start.
  UITabBarZJNavigationCustomAnimation::applyZJNaviHookForCustomAnimation();
  dim->setAlpha(dimStart);
  shadow->setFrame(shadowFrameFor(moving->frame()));

  // 5. One animation; its completion is the end handling, which holds this object.
  std::weak_ptr<ZJNavigationAnimatedTransitioning> weak =
      weakSelfAs<ZJNavigationAnimatedTransitioning>();
  // Held weakly, since completion_ is a member and a strong capture would make the object own
  // itself; the animation's own completion carries the strong hold.
  completion_ = [weak, run](bool) {
    if (auto me = weak.lock()) me->endHandling(run);
  };
  auto hold = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      duration, 0, UIViewAnimationOptionCurveEaseOut,
      [&] {
        toView->setFrame(finalTo);
        fromView->setFrame(fromEnd);
        shadow->setFrame(shadowFrameFor(moving->frame()));
        dim->setAlpha(dimEnd);
        if (fromTitle) {
          fromTitle->setFrame(fromTitleEnd);
          fromTitle->setAlpha(0);
        }
        if (toTitle && pop) {
          toTitle->setFrame(toTitleFrame);
          toTitle->setAlpha(toTitleAlpha);
        }
      },
      [hold, completion = completion_](bool finished) { completion(finished); });
}

void ZJNavigationAnimatedTransitioning::forceAnimationEndHandlingWithActionCancelled(bool cancelled) {
  if (completion_) {
    // Called through a copy, because endHandling clears completion_ while this function object is
    // still running.
    auto completion = completion_;
    completion(!cancelled);
  }
}

void ZJNavigationAnimatedTransitioning::endHandling(const std::shared_ptr<Run>& run) {
  // After a forced end the animation's own completion still arrives with the same run; it stops
  // here, so the context is completed once.
  if (!run->holding || run->handled) return;
  run->handled = true;
  auto keep = self();
  run->dimView->removeFromSuperview();
  run->shadowView->removeFromSuperview();
  // The title view belongs to the navigation item and outlives the transition, so its offset and
  // zero alpha are undone for its next showing.
  if (run->fromTitle) {
    run->fromTitle->setFrame(run->fromTitleFrame);
    run->fromTitle->setAlpha(run->fromTitleAlpha);
  }
  const bool cancelled = run->context->transitionWasCancelled();
  auto me = std::static_pointer_cast<ZJNavigationAnimatedTransitioning>(keep);
  // Runs after completeTransition below, hence the outcome read beforehand. A cancelled transition
  // takes the incoming view out and puts the old one back at its starting frame; a finished one
  // takes the old view out.
  NSObjectX::syncTask(this, [me, run, cancelled] {
    auto nav = me->navigationController_.lock();
    if (cancelled) {
      run->to->view()->removeFromSuperview();
      run->from->view()->setFrame(run->fromInitialFrame);
      if (nav) nav->applyExtraItemSettings();
    } else {
      run->from->view()->removeFromSuperview();
    }
    if (nav)
      nav->onFinishedOfAnimationTransitioningFromViewControllerToViewControllerIsCancelled(me, run->from, run->to,
                                                                                         cancelled);
    run->holding = false;
  });
  run->context->completeTransition(!cancelled);
  completion_ = nullptr;
}
