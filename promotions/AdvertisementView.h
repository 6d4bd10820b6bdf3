#pragma once
// The promotion pop-up: one shared view shown inside a given view (tag 12001 while shown).
// For now it shows an empty panel that a tap on its close button removes.
#include <memory>

#include "main/base/ZebqoView.h"

class AdvertisementView : public ZebqoView {
  VELNORIA_OBJECT(AdvertisementView, ZebqoView)
 public:
  static constexpr std::int64_t kTag = 12001;

  static std::shared_ptr<AdvertisementView> sharedInstance();
  AdvertisementView();

  // Shows the pop-up over the whole of `view`.
  void showInSupviewWithFirstInstall(const std::shared_ptr<UIView>& view, bool firstInstall);
  // Removes it.
  void dismiss();

  bool firstInstall() const { return firstInstall_; }
  const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }

 private:
  bool firstInstall_ = false;
  std::shared_ptr<UIButton> closeButton_;
};
