/*
 * Builds a blurred background from a toolbar's layer or, in static mode, from a snapshot filter
 * view, with a separate layer for the tint colour. setIsStaticBlur swaps one source for the other,
 * while layout and superview changes pass this view's new geometry or parent on to them.
 */
#include "interface/ZJBlurView.h"

#include "foundation/UIDevice+X.h"
#include "interface/ZJDrawRectHook.h"

namespace {
// The systems whose toolbars do not blur: below version 7, and the pad.
bool toolbarsDoNotBlur() { return UIDeviceX::iosVersion() < 7 || UIDeviceX::isIPad(); }
}  // namespace

// ---- toolbar

void ZJBlurViewToolbar::registerMethods(platform::MethodTable<ZJBlurViewToolbar>& t) {
  t.method("ZJBlurViewToolbarDrawRect:", &ZJBlurViewToolbar::ZJBlurViewToolbarDrawRect);
  t.method("ZJBlurViewToolbarOrininalDrawRect:", &ZJBlurViewToolbar::ZJBlurViewToolbarOrininalDrawRect);
  // The class's first use.
  if (toolbarsDoNotBlur())
    ZJDrawRectHook::replaceDrawRect(t.cls(), "ZJBlurViewToolbarDrawRect:", "ZJBlurViewToolbarOrininalDrawRect:");
}

// ---- blur view

ZJBlurView::ZJBlurView() { init_(); }

ZJBlurView::ZJBlurView(const CGRect& frame) : UIView(frame) { init_(); }

void ZJBlurView::init_() {
  setClipsToBounds(true);
  toolbar_ = std::make_shared<ZJBlurViewToolbar>(bounds());
  layer()->insertSublayerAtIndex(toolbar_->layer(), 0);
  extraColorLayer_ = CALayer::layer();
  extraColorLayer_->setFrame(bounds());
  layer()->insertSublayerAbove(extraColorLayer_, toolbar_->layer());
}

void ZJBlurView::setBlurTintColor(std::shared_ptr<UIColor> color) {
  // The member takes a copy because the parameter itself is moved into one of the two setters
  // below.
  blurTintColor_ = color;
  if (toolbarsDoNotBlur()) {
    toolbar_->setBackgroundColor(std::move(color));
  } else {
    extraColorLayer_->setFrame(bounds());
    extraColorLayer_->setBackgroundColor(std::move(color));
  }
}

void ZJBlurView::setIsStaticBlur(bool isStatic) {
  isStaticBlur_ = isStatic;
  if (isStatic) {
    toolbar_->layer()->removeFromSuperlayer();
    // A repeated YES keeps the filter view already there; after a NO the next YES builds a new one
    // from the current geometry.
    if (!staticFilterView_) {
      auto filter = std::make_shared<ZJFilterView>(bounds());
      filter->setViewToCapture(superview());
      filter->setViewToHideWhenCapturing(selfAs<UIView>());
      // The capture area is in the superview's coordinates, hence frame and not bounds: a blur
      // view at (0, 64) sized 320 x 100 captures that rectangle, while the filter itself sits at
      // (0, 0).
      filter->setRectToCapture(frame());
      filter->setIsDynamic(false);
      staticFilterView_ = filter;
      insertSubviewAtIndex(filter, 0);
    }
  } else {
    if (staticFilterView_) staticFilterView_->removeFromSuperview();
    staticFilterView_.reset();
    layer()->insertSublayerAtIndex(toolbar_->layer(), 0);
  }
}

void ZJBlurView::layoutSubviews() {
  UIView::layoutSubviews();
  toolbar_->setFrame(bounds());
  if (staticFilterView_) staticFilterView_->setFrame(bounds());
}

void ZJBlurView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  auto parent = superview();
  // Leaving a superview also lands here with a null parent; the filter then keeps its former
  // capture source.
  if (!parent || !staticFilterView_) return;
  staticFilterView_->setViewToCapture(parent);
  staticFilterView_->setRectToCapture(frame());
  staticFilterView_->refresh();
}
