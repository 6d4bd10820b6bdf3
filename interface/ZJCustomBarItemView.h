#pragma once
// A bar view that places itself on a ZJNavigationBar by its helper's position rule. As a
// packing view (tagged kPackingTag) it holds the custom views of several bar items side by side,
// the first leftmost, with the bar's gap between them, and keeps the items in userData.
#include <memory>

#include "interface/ZJNavigationItemCustomHelper.h"

class ZJCustomBarItemView : public UIView {
  VELNORIA_OBJECT(ZJCustomBarItemView, UIView)
 public:
  // The tag of a packing view.
  static constexpr std::int64_t kPackingTag = 321123;

  ZJCustomBarItemView() = default;
  explicit ZJCustomBarItemView(const CGRect& frame) : UIView(frame) {}

  // Any object, held strongly; for a packing view the array of bar items it was made from.
  Id userData() const { return userData_; }
  void setUserData(Id data) { userData_ = std::move(data); }
  // Created on first use, then kept.
  std::shared_ptr<ZJNavigationItemCustomHelper> zjcHelper();
  // The horizontal gap between packed views (0 at first).
  double itemsGap() const { return itemsGap_; }
  void setItemsGap(double gap) { itemsGap_ = gap; }

  // Takes the bar's metrics into the helper when the superview is a ZJNavigationBar.
  void updateBarSize();
  // The packed layout: the view as wide as its subviews and the gaps between them and as high
  // as the bar (through setFrame, so the position rule places it), the subviews left to right
  // from x = 0 keeping their y and size (nested bar views with their own rule switched off).
  void specialLayoutMySelfAndSubviews();

  // The requested rectangle through the position rule, after the bar's metrics are taken.
  void setFrame(const CGRect& frame) override;
  // In a ZJNavigationBar: takes its metrics; a packing view takes the bar's gap, lays itself
  // out and takes the bar's height; any other view sets its frame again. Elsewhere nothing.
  void didMoveToSuperview() override;

 private:
  Id userData_;
  std::shared_ptr<ZJNavigationItemCustomHelper> helper_;
  double itemsGap_ = 0;
};
