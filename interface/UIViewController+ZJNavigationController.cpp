/*
 * Looks up a screen's navigation controller by a checked cast and forwards to it, so a screen
 * elsewhere gets null or no effect.
 */
#include "interface/UIViewController+ZJNavigationController.h"

namespace UIViewControllerZJNavigationController {

std::shared_ptr<ZJNavigationController> zjNavigationController(const UIViewController& vc) {
  return std::dynamic_pointer_cast<ZJNavigationController>(vc.navigationController());
}

std::shared_ptr<ZJExtraNavigationItem> extraNavigationItem(UIViewController& vc) {
  auto nav = zjNavigationController(vc);
  // The record lookup takes a shared pointer, so the reference is turned back into one first.
  auto me = std::dynamic_pointer_cast<UIViewController>(vc.self());
  return nav && me ? nav->extraItemForViewController(me) : nullptr;
}

void applyExtraNaviItemSettings(const UIViewController& vc) {
  if (auto nav = zjNavigationController(vc)) nav->applyExtraItemSettings();
}

}  // namespace UIViewControllerZJNavigationController
