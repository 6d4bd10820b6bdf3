/*
 * Hands an animator its transition context and moves the animations it begins to any fraction of
 * their duration. startInteractiveTransition captures what animateTransition begins in a hold,
 * later updates seek that hold, and finishing or cancelling lets it run to one end. The animator
 * then reports through completeTransition, which passes the result to the container's completion.
 */
#include "platform/ui/UIViewControllerTransitioning.h"

#include <algorithm>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/UIViewController.h"

// ---- context

std::shared_ptr<UIViewController> UIViewControllerContextTransitioning::viewControllerForKey(const std::string& key) const {
  if (key == UITransitionContextFromViewControllerKey) return setup_.from;
  if (key == UITransitionContextToViewControllerKey) return setup_.to;
  return nullptr;
}

CGRect UIViewControllerContextTransitioning::initialFrameForViewController(
    const std::shared_ptr<UIViewController>& vc) const {
  // Without the null test, a null argument would match an empty from-controller and get its frame.
  return vc && vc == setup_.from ? setup_.fromInitialFrame : CGRectZero;
}

CGRect UIViewControllerContextTransitioning::finalFrameForViewController(const std::shared_ptr<UIViewController>& vc) const {
  return vc && vc == setup_.to ? setup_.toFinalFrame : CGRectZero;
}

void UIViewControllerContextTransitioning::completeTransition(bool didComplete) {
  platform::assertMainThread();
  if (completed_) return;
  // Set before the callback, so a nested call from inside it returns at once.
  completed_ = true;
  // The completion may drop the last outside reference to this context.
  auto keep = self();
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(*this, didComplete);
}

// ---- percent-driven interactive transition

UIPercentDrivenInteractiveTransition::UIPercentDrivenInteractiveTransition() = default;
UIPercentDrivenInteractiveTransition::~UIPercentDrivenInteractiveTransition() = default;

void UIPercentDrivenInteractiveTransition::startInteractiveTransition(
    const std::shared_ptr<UIViewControllerContextTransitioning>& context) {
  platform::assertMainThread();
  // context_ is never cleared, so one object drives one transition and a second start is ignored.
  if (!context || context_) return;
  context_ = context;
  auto animator = context->animator();
  if (!animator) return;
  duration_ = animator->transitionDuration(context);
  hold_ = platform::ui::AnimationHold::beginCapture();
  animator->animateTransition(context);
  hold_->endCapture();
  // Applies a fraction set before the start: 0.25 with a duration of 0.4 seeks to 0.1.
  hold_->seekTo(percentComplete_ * duration_);
  context->updateInteractiveTransition(percentComplete_);
}

void UIPercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
  if (ended_) return;
  percentComplete_ = std::clamp(percentComplete, 0.0, 1.0);
  if (!context_) return;
  if (hold_) hold_->seekTo(percentComplete_ * duration_);
  context_->updateInteractiveTransition(percentComplete_);
}

void UIPercentDrivenInteractiveTransition::finishInteractiveTransition() {
  if (!context_ || ended_) return;
  ended_ = true;
  // The context learns the outcome before the hold runs, so a completion fired by the run already
  // reads the right transitionWasCancelled.
  context_->finishInteractiveTransition();
  if (hold_) hold_->runForward();
}

void UIPercentDrivenInteractiveTransition::cancelInteractiveTransition() {
  if (!context_ || ended_) return;
  ended_ = true;
  context_->cancelInteractiveTransition();
  if (hold_) hold_->runBackward();
}
