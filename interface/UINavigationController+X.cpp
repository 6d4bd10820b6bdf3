/*
 * Swaps the platform's push and pop animation for a Core Animation transition. Both entry points
 * first put a CATransition on the layer of the navigation controller's view, then change the stack
 * with the platform's animation off, so that the two do not run together.
 */
#include "interface/UINavigationController+X.h"

namespace UINavigationControllerX {

namespace {
void addTransition(UINavigationController& nav, const char* type, const std::string& subType, double duration) {
  auto transition = CATransition::animation();
  transition->setType(type);
  transition->setSubtype(subType);
  transition->setDuration(duration);
  transition->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
  // The layer belongs to the controller's whole view, so the transition takes in the bar as well
  // as the screens.
  nav.view()->layer()->addAnimationForKey(transition, "");
}
}  // namespace

void pushViewControllerTransitionSubTypeDuration(UINavigationController& nav, const std::shared_ptr<UIViewController>& vc,
                                                 const std::string& subType, double duration) {
  addTransition(nav, kCATransitionMoveIn, subType, duration);
  nav.pushViewControllerAnimated(vc, false);
}

std::shared_ptr<UIViewController> popViewControllertransitionSubTypeDuration(UINavigationController& nav,
                                                                             const std::string& subType, double duration) {
  addTransition(nav, kCATransitionReveal, subType, duration);
  return nav.popViewControllerAnimated(false);
}

}  // namespace UINavigationControllerX
