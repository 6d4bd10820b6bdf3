#include "promotions/AdvertisementView.h"

#include "platform/SharedObject.h"

std::shared_ptr<AdvertisementView> AdvertisementView::sharedInstance() {
  static auto& slot = platform::SharedObject<AdvertisementView>::make();
  return slot.get();
}

AdvertisementView::AdvertisementView() {
  closeButton_ = std::make_shared<UIButton>(CGRectMake(0, 0, 44, 44));
  closeButton_->addBlockForControlEvents(
      [](UIControl& button) {
        if (auto ad = std::dynamic_pointer_cast<AdvertisementView>(button.superview())) ad->dismiss();
      },
      UIControlEventTouchUpInside);
  addSubview(closeButton_);
}

void AdvertisementView::showInSupviewWithFirstInstall(const std::shared_ptr<UIView>& view, bool firstInstall) {
  if (!view) return;
  firstInstall_ = firstInstall;
  setFrame(view->bounds());
  setTag(kTag);
  view->addSubview(std::static_pointer_cast<UIView>(self()));
}

void AdvertisementView::dismiss() {
  setTag(0);
  removeFromSuperview();
}
