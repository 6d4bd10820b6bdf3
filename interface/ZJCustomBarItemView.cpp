/*
 * Places a bar view by its helper's position rule; a view tagged for packing also takes the bar's
 * gap and lines its subviews up. Entering a bar starts this, once the bar's metrics have been
 * read.
 */
#include "interface/ZJCustomBarItemView.h"

#include "interface/ZJCustomBarButton.h"
#include "interface/ZJNavigationBar.h"

std::shared_ptr<ZJNavigationItemCustomHelper> ZJCustomBarItemView::zjcHelper() {
  if (!helper_) helper_ = std::make_shared<ZJNavigationItemCustomHelper>();
  return helper_;
}

void ZJCustomBarItemView::updateBarSize() { zjcHelper()->updateBarSizeForSuperview(superview()); }

void ZJCustomBarItemView::setFrame(const CGRect& frame) {
  UIView::setFrame(zjcHelper()->placedFrameInSuperview(frame, superview()));
}

void ZJCustomBarItemView::specialLayoutMySelfAndSubviews() {
  const auto subs = subviews();
  double total = 0;
  // Widths 30 and 40 with a gap of 5 add up to 80, or 75 without the trailing gap; the views then
  // start at x = 0 and x = 35.
  for (const auto& v : subs) total += v->frame().size.width + itemsGap_;
  if (total > 0) total -= itemsGap_;
  setFrame(CGRectMake(0, 0, total, zjcHelper()->barSize().height));
  double x = 0;
  for (const auto& v : subs) {
    // Must come before the child's setFrame below, which would otherwise pass the packed x through
    // the child's own position rule.
    if (auto packed = cast<ZJCustomBarItemView>(v)) packed->zjcHelper()->setDisableCustomPos(true);
    else if (auto button = cast<ZJCustomBarButton>(v)) button->zjcHelper()->setDisableCustomPos(true);
    CGRect f = v->frame();
    f.origin.x = x;
    v->setFrame(f);
    x += f.size.width + itemsGap_;
  }
}

void ZJCustomBarItemView::didMoveToSuperview() {
  auto bar = cast<ZJNavigationBar>(superview());
  if (!bar) return;
  updateBarSize();
  if (tag() == kPackingTag) {
    itemsGap_ = bar->itemsGap();
    specialLayoutMySelfAndSubviews();
    CGRect f = frame();
    f.size.height = zjcHelper()->barSize().height;
    setFrame(f);
  } else {
    setFrame(frame());
  }
}
