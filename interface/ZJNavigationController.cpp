#include "interface/ZJNavigationController.h"

#include "platform/SharedObject.h"

namespace {
auto& creationSlot() {
  static auto& slot = platform::SharedValue<std::shared_ptr<ZJNavigationControllerCreateParam>>::make();
  return slot;
}
}  // namespace

std::shared_ptr<ZJNavigationControllerCreateParam> ZJNavigationControllerCreateParam::current() {
  return creationSlot().copy();
}

void ZJNavigationControllerCreateParam::setCurrent(std::shared_ptr<ZJNavigationControllerCreateParam> param) {
  creationSlot().with([&](auto& p) { p = std::move(param); });
}

std::shared_ptr<ZJCustomBarItemView> ZJNavigationController::createBarButtonItemCustomViewForLeftViewSize(bool left,
                                                                                                        CGSize size) {
  auto view = std::make_shared<ZJCustomBarItemView>();
  view->zjcHelper()->setIsLeftItem(left);
  view->setFrame(CGRect{CGPointZero, size});
  return view;
}
