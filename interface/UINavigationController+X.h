#pragma once
// Pushing and popping under a layer transition of the navigation controller's view instead of
// the platform's own animation.
#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

namespace UINavigationControllerX {

// A move-in transition (ease-in-ease-out, of the subtype and duration) on the controller's view
// layer, then the push without animation.
void pushViewControllerTransitionSubTypeDuration(UINavigationController& nav, const std::shared_ptr<UIViewController>& vc,
                                                 const std::string& subType, double duration);
// A reveal transition likewise, then the pop without animation; answers the popped controller.
std::shared_ptr<UIViewController> popViewControllertransitionSubTypeDuration(UINavigationController& nav,
                                                                             const std::string& subType, double duration);

}  // namespace UINavigationControllerX
