#pragma once
// A title view with a fixed vertical position and, optionally, a fixed size centred in its
// superview.
#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJNavigationTitleView : public UIView {
  VELNORIA_OBJECT(ZJNavigationTitleView, UIView)
 public:
  ZJNavigationTitleView() = default;
  explicit ZJNavigationTitleView(const CGRect& frame) : UIView(frame) {}

  // Every frame's y (0 at first).
  double fixedYOfFrame() const { return fixedYOfFrame_; }
  void setFixedYOfFrame(double y) { fixedYOfFrame_ = y; }
  // Zero: none.
  CGSize customSize() const { return customSize_; }
  void setCustomSize(CGSize s) { customSize_ = s; }

  // y becomes fixedYOfFrame. With a custom size: that size, centred in the superview (or on the
  // requested rectangle's centre without one), rounded outward to whole points.
  void setFrame(const CGRect& frame) override;

 private:
  double fixedYOfFrame_ = 0;
  CGSize customSize_;
};
