#include "interface/ZJInterfaceNibs.h"

#include <mutex>

#include "interface/ZJNavigationController.h"
#include "interface/ZJTabBarController.h"

namespace ZJInterfaceNibs {

void registerNibs() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("ZJTabBarController", [](const Id&) {
      // The bar is decoded first, while the creation parameter is in its slot.
      auto bar = std::make_shared<ZJTabBar>();
      return std::vector<Id>{std::make_shared<ZJTabBarController>(bar)};
    });
    UINib::registerNibNamed("ZJNavigationController", [](const Id&) {
      auto bar = std::make_shared<ZJNavigationBar>();
      return std::vector<Id>{ZJNavigationController::initWithCoder(bar)};
    });
  });
}

}  // namespace ZJInterfaceNibs
