#pragma once
// A screen's view of the library's navigation controller: the controller itself and the
// screen's bar settings there.
#include <memory>

#include "interface/ZJNavigationController.h"

namespace UIViewControllerZJNavigationController {

// The screen's navigation controller when it is a ZJNavigationController, else null.
std::shared_ptr<ZJNavigationController> zjNavigationController(const UIViewController& vc);
// The screen's record there (made when missing); null outside such a controller.
std::shared_ptr<ZJExtraNavigationItem> extraNavigationItem(UIViewController& vc);
// That controller applies its top screen's settings (whichever screen asks).
void applyExtraNaviItemSettings(const UIViewController& vc);

}  // namespace UIViewControllerZJNavigationController
