/*
 * Works out where a bar item's view goes: placedFrameInSuperview first takes insets and size from
 * a ZJNavigationBar superview, then setFrame turns them into an origin. Metrics once taken stay in
 * force under any other superview.
 */
#include "interface/ZJNavigationItemCustomHelper.h"

#include <algorithm>

#include "interface/ZJNavigationBar.h"

ZJNavigationItemCustomHelper::ZJNavigationItemCustomHelper() {
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  barSize_ = CGSizeMake(std::min(screen.width, screen.height), std::max(screen.width, screen.height));
}

CGRect ZJNavigationItemCustomHelper::setFrame(const CGRect& rect) const {
  if (disableCustomPos_) return rect;
  CGRect placed = rect;
  // On the right side, a bar 390 wide, a distance of 16 and a view 40 wide give x 334.
  placed.origin.x = isLeftItem_ ? distanceToBarEdge_.width : barSize_.width - distanceToBarEdge_.width - rect.size.width;
  placed.origin.y = distanceToBarEdge_.height;
  return placed;
}

void ZJNavigationItemCustomHelper::updateBarSizeForSuperview(const std::shared_ptr<UIView>& superview) {
  auto bar = cast<ZJNavigationBar>(superview);
  if (!bar) return;
  const UIEdgeInsets insets = bar->insetsForBarItems();
  // The side is read here, so isLeftItem_ must be set before the metrics are taken.
  distanceToBarEdge_ = CGSizeMake(isLeftItem_ ? insets.left : insets.right, insets.top);
  barSize_ = bar->bounds().size;
}

CGRect ZJNavigationItemCustomHelper::placedFrameInSuperview(const CGRect& rect, const std::shared_ptr<UIView>& superview) {
  updateBarSizeForSuperview(superview);
  return setFrame(rect);
}
