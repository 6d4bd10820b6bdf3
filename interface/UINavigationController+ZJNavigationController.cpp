/*
 * Reads the controller's bar afresh on each call through a checked cast, so callers must test for
 * null.
 */
#include "interface/UINavigationController+ZJNavigationController.h"

namespace UINavigationControllerZJNavigationController {

std::shared_ptr<ZJNavigationBar> zjNavigationBar(UINavigationController& nav) {
  return std::dynamic_pointer_cast<ZJNavigationBar>(nav.navigationBar());
}

}  // namespace UINavigationControllerZJNavigationController
