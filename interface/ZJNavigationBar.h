#pragma once
// The bar of ZJNavigationController, made by that controller's nib: a fixed size given at
// creation, always at the origin of its superview, its background painted by a blur view that
// reaches up under the status bar, an optional background image, its tint and background alpha
// kept in the blur view, and the insets and gap by which the bar views of the bar-item packing
// place themselves.
//
// At the class's first use its "drawRect:" takes the empty ZJNavigationBarDrawRect: (the
// previous drawing kept under ZJNavigationBarOrininalDrawRect:), so the bar draws nothing of its
// own. Main thread only.
#include <memory>

#include "interface/ZJBlurView.h"

class ZJNavigationBar : public UINavigationBar {
  VELNORIA_OBJECT(ZJNavigationBar, UINavigationBar)
 public:
  // initWithCoder:: the bar size from the creation parameter in ZJNavigationControllerCreateParam's
  // slot (zero without one), its image shown by the background image view, and a blur view that
  // takes no touches.
  ZJNavigationBar();

  // Made on first use: hidden, the zero frame, no touches, at the back of the bar.
  std::shared_ptr<UIImageView> bkImageView();
  double itemsGap() const { return itemsGap_; }
  void setItemsGap(double gap);
  std::shared_ptr<ZJBlurView> bkView() const { return bkView_; }
  // Null: the bar keeps its tint and alpha in its own background colour.
  void setBkView(std::shared_ptr<ZJBlurView> view);
  CGSize barSize() const { return barSize_; }
  // Stores it and asks for layout and drawing.
  void setBarSize(CGSize size);
  UIEdgeInsets insetsForBarItems() const { return insetsForBarItems_; }
  void setInsetsForBarItems(UIEdgeInsets insets);

  // The blur view's tint, else the bar's background colour.
  std::shared_ptr<UIColor> barTintColor() const override;
  // With a blur view the bar's background clears and the blur view takes the tint; without, the
  // bar's background colour becomes the tint.
  void setBarTintColor(std::shared_ptr<UIColor> color) override;

  // The blur view's alpha; without one, the background colour's alpha, -1 without a colour.
  double bkAlpha() const;
  // -1: only the background image view changes (shown at full alpha). Otherwise the blur view's
  // alpha (without one, the background colour's alpha) becomes `alpha`, and the image view takes
  // it too, hidden exactly at 0.
  void setBkAlpha(double alpha);

  // The size the bar takes: the bar size's width, or when that is 0 the superview's width as
  // seen after its rotation (with `useFrame`, at least the bar's own frame width); the bar
  // size's height.
  CGSize checkBarSize(bool useFrame) const;
  CGSize sizeThatFits(CGSize size) const override;
  // The bar sits at (0, 0), as wide as checkBarSize (or the requested width when larger) and as
  // high as the bar size.
  void setFrame(const CGRect& frame) override;
  void didMoveToSuperview() override;
  // The blur view takes the bounds, from system 7 on reaching up under the status bar.
  void layoutSubviews() override;

  void ZJNavigationBarDrawRect(const Id& /*rect*/) {}
  void ZJNavigationBarOrininalDrawRect(const Id& /*rect*/) {}
  static void registerMethods(platform::MethodTable<ZJNavigationBar>& t);

 private:
  std::shared_ptr<UIImageView> bkImageView_;
  double itemsGap_ = 0;
  std::shared_ptr<ZJBlurView> bkView_;
  CGSize barSize_;
  UIEdgeInsets insetsForBarItems_;
};
