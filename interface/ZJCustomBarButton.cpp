/*
 * Sends frames set on the button through its helper's position rule, which works from metrics read
 * off the superview.
 */
#include "interface/ZJCustomBarButton.h"

std::shared_ptr<ZJNavigationItemCustomHelper> ZJCustomBarButton::zjcHelper() {
  if (!helper_) helper_ = std::make_shared<ZJNavigationItemCustomHelper>();
  return helper_;
}

void ZJCustomBarButton::updateBarSize() { zjcHelper()->updateBarSizeForSuperview(superview()); }

void ZJCustomBarButton::setFrame(const CGRect& frame) {
  UIButton::setFrame(zjcHelper()->placedFrameInSuperview(frame, superview()));
}

void ZJCustomBarButton::didMoveToSuperview() {
  updateBarSize();
  // A frame set before the button had this superview is placed by the rule now.
  setFrame(frame());
}
