#pragma once
// The push and pop animation of ZJNavigationController, for its ordinary and its edge-swipe
// (interactive) transitions: the incoming screen slides in from the right over the old one,
// which moves a third of the width to the left under a dimming view; a pop does the reverse. A
// shadow runs along the moving screen's left edge, the title views slide by a third of the width
// and cross-fade, and a tab bar that moves with the screens follows the same duration and curve
// (UITabBar+ZJNavigationCustomAnimation). The duration is 0.3 s, 0.35 s on a pad, ease-out.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJNavigationController;

class ZJNavigationAnimatedTransitioning : public NSObject, public UIViewControllerAnimatedTransitioning {
  VELNORIA_OBJECT(ZJNavigationAnimatedTransitioning, NSObject)
 public:
  using Completion = std::function<void(bool finished)>;

  ZJNavigationAnimatedTransitioning() = default;

  // The process-wide duration: 0.35 on a pad, else 0.3 (single-precision constants), computed at
  // the first use.
  static double sharedDuration();

  double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
  void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
  // Runs the end handling now, when it is still owed: finished = NOT `cancelled`.
  void forceAnimationEndHandlingWithActionCancelled(bool cancelled);

  // 1 push, 2 pop; every value other than 2 is animated as a push.
  std::int64_t operationType() const { return operationType_; }
  void setOperationType(std::int64_t t) { operationType_ = t; }
  std::shared_ptr<ZJNavigationController> navigationController() const { return navigationController_.lock(); }
  void setNavigationController(const std::shared_ptr<ZJNavigationController>& nav) { navigationController_ = nav; }
  // The end handling of the running transition; null between transitions.
  const Completion& completion() const { return completion_; }
  void setCompletion(Completion c) { completion_ = std::move(c); }

 private:
  struct Run;
  void endHandling(const std::shared_ptr<Run>& run);

  std::int64_t operationType_ = 0;
  std::weak_ptr<ZJNavigationController> navigationController_;
  Completion completion_;
};
