#pragma once
// Custom transitions between a container's controllers: the context a container hands to the
// object that animates a transition, the animated and interactive transitioning interfaces, and
// the percent-driven interactive transition.
//
// A container (the navigation controller) asks its delegate for an animated transitioning object;
// when it gets one it does not animate by itself: it calls animateTransition (or, with an
// interactive transitioning object, startInteractiveTransition) with a context, and the
// transition's end waits for the context's completeTransition. completeTransition(NO) puts the
// container back as it was before the transition.
//
// The percent-driven transition holds the view animations begun inside animateTransition: they
// stand at a fraction of the transition's duration (the screen shows their values at fraction ×
// duration) until finishInteractiveTransition runs them out to their end or
// cancelInteractiveTransition runs them back to their start (the context then reports the
// transition cancelled). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIView;
class UIViewController;
class UIViewControllerAnimatedTransitioning;
namespace platform::ui {
class AnimationHold;
}

inline constexpr const char* UITransitionContextFromViewControllerKey = "UITransitionContextFromViewControllerKey";
inline constexpr const char* UITransitionContextToViewControllerKey = "UITransitionContextToViewControllerKey";

class UIViewControllerContextTransitioning : public NSObject {
  VELNORIA_OBJECT(UIViewControllerContextTransitioning, NSObject)
 public:
  using Completion = std::function<void(UIViewControllerContextTransitioning&, bool didComplete)>;
  struct Setup {
    std::shared_ptr<UIView> containerView;
    std::shared_ptr<UIViewController> from, to;
    CGRect fromInitialFrame, toFinalFrame;
    bool animated = true;
    bool interactive = false;
    std::weak_ptr<UIViewControllerAnimatedTransitioning> animator;  // not kept
  };
  // `completion` is told once, by the first completeTransition.
  UIViewControllerContextTransitioning(Setup setup, Completion completion)
      : setup_(std::move(setup)), completion_(std::move(completion)) {}

  // The view the transition's views go into (the container's own view).
  std::shared_ptr<UIView> containerView() const { return setup_.containerView; }
  // UITransitionContextFromViewControllerKey or UITransitionContextToViewControllerKey; null else.
  std::shared_ptr<UIViewController> viewControllerForKey(const std::string& key) const;
  // The from-controller's frame at the start, the to-controller's at the end; the zero rectangle
  // for the others.
  CGRect initialFrameForViewController(const std::shared_ptr<UIViewController>& vc) const;
  CGRect finalFrameForViewController(const std::shared_ptr<UIViewController>& vc) const;
  bool isAnimated() const { return setup_.animated; }
  bool isInteractive() const { return setup_.interactive; }
  bool transitionWasCancelled() const { return cancelled_; }
  // The animated transitioning object of the transition, while it lives.
  std::shared_ptr<UIViewControllerAnimatedTransitioning> animator() const { return setup_.animator.lock(); }

  // By the interactive transition: its progress, and its end (cancel marks the transition cancelled).
  void updateInteractiveTransition(double percentComplete) { percentComplete_ = percentComplete; }
  void finishInteractiveTransition() { cancelled_ = false; }
  void cancelInteractiveTransition() { cancelled_ = true; }
  double percentComplete() const { return percentComplete_; }

  // Ends the transition: YES keeps the new state, NO puts the old one back. Only the first call
  // counts.
  void completeTransition(bool didComplete);
  bool isCompleted() const { return completed_; }
  // By the container, when it ends the transition by itself: later calls do nothing.
  void markCompleted() { completed_ = true; }

 private:
  Setup setup_;
  Completion completion_;
  bool cancelled_ = false;
  bool completed_ = false;
  double percentComplete_ = 0;
};

// The object that animates a custom transition.
class UIViewControllerAnimatedTransitioning {
 public:
  virtual ~UIViewControllerAnimatedTransitioning() = default;
  // transitionDuration:.
  virtual double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
  // animateTransition:: sets up and animates the views; calls completeTransition at the end.
  virtual void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
};

// The object that drives a custom transition interactively.
class UIViewControllerInteractiveTransitioning {
 public:
  virtual ~UIViewControllerInteractiveTransitioning() = default;
  virtual void startInteractiveTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
};

class UIPercentDrivenInteractiveTransition : public NSObject, public UIViewControllerInteractiveTransitioning {
  VELNORIA_OBJECT(UIPercentDrivenInteractiveTransition, NSObject)
 public:
  UIPercentDrivenInteractiveTransition();
  ~UIPercentDrivenInteractiveTransition() override;

  // Runs the animator's animateTransition with its view animations held at the current fraction.
  void startInteractiveTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
  // The animator's duration (0 before the start) and the fraction shown.
  double duration() const { return duration_; }
  double percentComplete() const { return percentComplete_; }
  // The fraction (clamped to 0 … 1) at which the held animations stand; before the start it is
  // kept for the start. Finishing or cancelling before the start does nothing.
  void updateInteractiveTransition(double percentComplete);
  void finishInteractiveTransition();
  void cancelInteractiveTransition();

 private:
  std::shared_ptr<UIViewControllerContextTransitioning> context_;
  std::shared_ptr<platform::ui::AnimationHold> hold_;
  double duration_ = 0;
  double percentComplete_ = 0;
  bool ended_ = false;
};
