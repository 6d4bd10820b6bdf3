#include "interface/ZJCustomBarButton.h"

std::shared_ptr<ZJNavigationItemCustomHelper> ZJCustomBarButton::zjcHelper() {
  if (!helper_) helper_ = std::make_shared<ZJNavigationItemCustomHelper>();
  return helper_;
}

void ZJCustomBarButton::updateBarSize() { zjcHelper()->updateBarSizeForSuperview(superview()); }

void ZJCustomBarButton::setFrame(const CGRect& frame) {
  auto helper = zjcHelper();
  updateBarSize();
  UIButton::setFrame(helper->setFrame(frame));
}

void ZJCustomBarButton::didMoveToSuperview() {
  updateBarSize();
  setFrame(frame());
}
