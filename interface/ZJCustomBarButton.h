#pragma once
// A bar button that places itself on a ZJNavigationBar by its helper's position rule.
#include <memory>

#include "interface/ZJNavigationItemCustomHelper.h"

class ZJCustomBarButton : public UIButton {
  VELNORIA_OBJECT(ZJCustomBarButton, UIButton)
 public:
  ZJCustomBarButton() = default;
  explicit ZJCustomBarButton(const CGRect& frame) : UIButton(frame) {}

  // Any object, held strongly.
  Id userData() const { return userData_; }
  void setUserData(Id data) { userData_ = std::move(data); }
  // Created on first use, then kept.
  std::shared_ptr<ZJNavigationItemCustomHelper> zjcHelper();

  // Takes the bar's metrics into the helper when the superview is a ZJNavigationBar.
  void updateBarSize();
  // The requested rectangle through the position rule, after the bar's metrics are taken.
  void setFrame(const CGRect& frame) override;
  // Takes the bar's metrics and sets its frame again, whatever the superview.
  void didMoveToSuperview() override;

 private:
  Id userData_;
  std::shared_ptr<ZJNavigationItemCustomHelper> helper_;
};
