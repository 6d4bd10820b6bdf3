#pragma once
// The library's bar of a navigation controller.
#include <memory>

#include "interface/ZJNavigationBar.h"

namespace UINavigationControllerZJNavigationController {

// The navigation bar when it is a ZJNavigationBar, else null.
std::shared_ptr<ZJNavigationBar> zjNavigationBar(UINavigationController& nav);

}  // namespace UINavigationControllerZJNavigationController
