#pragma once
// The position rule of one bar view (a packing view or a bar button): where on a navigation
// bar's left or right side the view sits, by the bar's metrics.
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJNavigationItemCustomHelper : public NSObject {
  VELNORIA_OBJECT(ZJNavigationItemCustomHelper, NSObject)
 public:
  // barSize starts as the main screen in portrait order (the shorter side as width);
  // distanceToBarEdge at zero.
  ZJNavigationItemCustomHelper();

  // The view belongs to the bar's left side; NO: the right side.
  bool isLeftItem() const { return isLeftItem_; }
  void setIsLeftItem(bool v) { isLeftItem_ = v; }
  // YES: the rule leaves frames as they are.
  bool disableCustomPos() const { return disableCustomPos_; }
  void setDisableCustomPos(bool v) { disableCustomPos_ = v; }
  // Width: from the bar's near side edge to the view; height: the view's y within the bar.
  CGSize distanceToBarEdge() const { return distanceToBarEdge_; }
  void setDistanceToBarEdge(CGSize s) { distanceToBarEdge_ = s; }
  // The size of the bar the view sits in.
  CGSize barSize() const { return barSize_; }
  void setBarSize(CGSize s) { barSize_ = s; }

  // The placed rectangle for a requested one (changes nothing itself): x from the near edge
  // (for the right side, the bar's width less the distance less the width), y the distance's
  // height, the size kept.
  CGRect setFrame(const CGRect& rect) const;

  // The bar metrics of a view whose superview is a ZJNavigationBar: the distance becomes the
  // bar's item insets (left or right, and top), the bar size the bar's bounds size. In any other
  // superview nothing changes.
  void updateBarSizeForSuperview(const std::shared_ptr<UIView>& superview);
  // The frame a bar view sets for a requested one: the superview's bar metrics taken, then the rule.
  CGRect placedFrameInSuperview(const CGRect& rect, const std::shared_ptr<UIView>& superview);

 private:
  bool isLeftItem_ = false;
  bool disableCustomPos_ = false;
  CGSize distanceToBarEdge_;
  CGSize barSize_;
};
