#pragma once
// A translucent blurred background. It borrows the layer of a toolbar (a ZJBlurViewToolbar,
// whose layer, not the view, sits at the bottom of the blur view's layer) and lays a colour
// layer over it; it can switch to a static snapshot blur made by a filter view. Clips to its
// bounds. Main thread only.
#include <memory>

#include "interface/ZJBlurViewToolbar.h"
#include "interface/ZJFilterView.h"

class ZJBlurView : public UIView {
  VELNORIA_OBJECT(ZJBlurView, UIView)
 public:
  ZJBlurView();
  explicit ZJBlurView(const CGRect& frame);

  const std::shared_ptr<ZJBlurViewToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<CALayer>& extraColorLayer() const { return extraColorLayer_; }
  std::shared_ptr<UIColor> blurTintColor() const { return blurTintColor_; }
  // Stores the tint; below system 7 or on a pad it becomes the toolbar's background colour,
  // otherwise the colour layer's background, the layer taking the blur view's bounds.
  void setBlurTintColor(std::shared_ptr<UIColor> color);
  bool isStaticBlur() const { return isStaticBlur_; }
  // YES: the toolbar's layer leaves and a static filter view (made on first need: the blur
  // view's bounds, capturing its frame of its superview with the blur view hidden, refreshing
  // only when displayed) goes to the bottom. NO: the filter view goes and the toolbar's layer
  // comes back to the bottom.
  void setIsStaticBlur(bool isStatic);
  std::shared_ptr<ZJFilterView> staticFilterView() const { return staticFilterView_; }

  // The toolbar and the static filter view take the bounds.
  void layoutSubviews() override;
  // With a static filter view: it captures the new superview at the blur view's frame, at once.
  void didMoveToSuperview() override;

 private:
  void init_();
  std::shared_ptr<ZJBlurViewToolbar> toolbar_;
  std::shared_ptr<CALayer> extraColorLayer_;
  std::shared_ptr<UIColor> blurTintColor_;
  bool isStaticBlur_ = false;
  std::shared_ptr<ZJFilterView> staticFilterView_;
};
