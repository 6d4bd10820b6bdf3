/*
 * Overrides setFrame so that the view keeps its own y and, when set, its own size, whatever
 * rectangle is asked for.
 */
#include "interface/ZJNavigationTitleView.h"

#include "foundation/UIView+X.h"

void ZJNavigationTitleView::setFrame(const CGRect& frame) {
  CGRect r = frame;
  r.origin.y = fixedYOfFrame_;
  if (customSize_ != CGSizeZero) {
    if (auto parent = superview())
      r.origin.x = (static_cast<double>(UIViewX::width(*parent)) - customSize_.width) / 2;
    else
      r.origin.x = frame.origin.x - (customSize_.width - frame.size.width) / 2;
    r.size = customSize_;
    // In a parent 375 wide, a width of 100 gives x 137.5, which becomes x 137 and width 101.
    r = CGRectIntegral(r);
  }
  UIView::setFrame(r);
}
