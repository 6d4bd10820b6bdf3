/*
 * Captures a target view as an image, filters it and puts the result into the view's layer. A
 * display request reaches refresh() through displayLayer, which first checks the filter switch,
 * the superview and the sizes; dynamic views are also registered with the shared scheduler.
 * Registration depends on the window and both switches, so a change to one of these goes through
 * schedule(). The time of the last refresh limits how often the costly capture runs.
 */
#include "interface/ZJFilterView.h"

#include "foundation/UIImage+X.h"
#include "interface/ZJFilterViewScheduler.h"

namespace {
constexpr double kSaturationDeltaFactor = 1.8;

ZJFilterView::FilterProc blurWith(double radius, std::shared_ptr<UIColor> tint) {
  // Radius and tint are held by value, so the block can outlive this call. A null image passes
  // through as null.
  return [radius, tint = std::move(tint)](const std::shared_ptr<UIImage>& image) -> std::shared_ptr<UIImage> {
    if (!image) return nullptr;
    return UIImageX::blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*image, radius, tint,
                                                                                kSaturationDeltaFactor, nullptr);
  };
}
}  // namespace

// ---- filters

ZJFilterView::FilterProc ZJFilterView::lightBlur() { return blurWith(25, UIColor::colorWithWhiteAlpha(1.0, 0.3)); }

ZJFilterView::FilterProc ZJFilterView::extraLightBlur() {
  return blurWith(15, UIColor::colorWithWhiteAlpha(0.97, 0.82));
}

ZJFilterView::FilterProc ZJFilterView::darkBlur() { return blurWith(15, UIColor::colorWithWhiteAlpha(0.11, 0.73)); }

ZJFilterView::FilterProc ZJFilterView::tintBlurWithColor(const std::shared_ptr<UIColor>& color) {
  constexpr double kTintAlpha = 0.7;
  std::shared_ptr<UIColor> tint = color;
  if (color) {
    const auto& c = color->components();
    // Two components are white and alpha, four are red, green, blue and alpha. The colour's own
    // alpha is dropped: {0.5, 1.0} becomes white 0.5 at alpha 0.7.
    if (c.size() == 2) tint = UIColor::colorWithWhiteAlpha(c[0], kTintAlpha);
    else if (c.size() == 4) tint = UIColor::colorWithRedGreenBlueAlpha(c[0], c[1], c[2], kTintAlpha);
  }
  return blurWith(8, std::move(tint));
}

void ZJFilterView::setDynamicEnabled(bool enabled) { ZJFilterViewScheduler::sharedInstance()->setIsDynamicEnabled(enabled); }

// ---- the view

ZJFilterView::ZJFilterView() { init_(); }

ZJFilterView::ZJFilterView(const CGRect& frame) : UIView(frame) { init_(); }

void ZJFilterView::init_() {
  isFilterEnabled_ = true;
  isDynamic_ = false;
  refreshInterval_ = kDefaultRefreshInterval;
  filterProc_ = extraLightBlur();
  setClipsToBounds(true);
}

void ZJFilterView::setIsFilterEnabled(bool enabled) {
  if (enabled == isFilterEnabled_) return;
  isFilterEnabled_ = enabled;
  schedule();
  // A view that is not dynamic has no repeating refresh to rely on, so it asks for a display here.
  // Disabling leaves the last picture in the layer.
  if (enabled) setNeedsDisplay();
}

void ZJFilterView::setIsDynamic(bool dynamic) {
  if (dynamic == isDynamic_) return;
  isDynamic_ = dynamic;
  schedule();
  if (!dynamic) setNeedsDisplay();
}

void ZJFilterView::setRefreshInterval(double seconds) {
  // Written as a test for greater than zero, so NaN also gives the default.
  refreshInterval_ = seconds > 0 ? seconds : kDefaultRefreshInterval;
}

void ZJFilterView::schedule() {
  auto scheduler = ZJFilterViewScheduler::sharedInstance();
  if (window() && isDynamic_ && isFilterEnabled_) scheduler->addView(selfAs<ZJFilterView>());
  else scheduler->removeView(this);
}

void ZJFilterView::setNeedsDisplay() {
  UIView::setNeedsDisplay();
  layer()->setNeedsDisplay();
}

void ZJFilterView::displayLayer(const std::shared_ptr<CALayer>&) {
  auto parent = superview();
  if (isFilterEnabled_ && parent && !CGRectIsEmpty(bounds()) && !CGRectIsEmpty(parent->bounds())) refresh();
}

void ZJFilterView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  layer()->setNeedsDisplay();
}

void ZJFilterView::didMoveToWindow() {
  UIView::didMoveToWindow();
  schedule();
}

std::shared_ptr<UIImage> ZJFilterView::captureImageFromTargetView(const std::shared_ptr<UIView>& target) {
  if (!target) return nullptr;
  CGRect rect = rectToCapture_;
  // The frame's origin is in the superview's coordinates, which suits the default target. A frame
  // at (10, 20) of size 100 by 50 captures that area, and the shift by (-10, -20) below brings its
  // corner to the image's origin. For another target, set the rectangle in that target's
  // coordinates.
  if (rect == CGRectZero) rect = CGRect{frame().origin, bounds().size};
  auto hide = viewToHideWhenCapturing();
  // Hiding the filter view keeps its previous output out of the snapshot; otherwise each refresh
  // would blur its own blur.
  if (!hide) hide = selfAs<UIView>();
  UIGraphicsBeginImageContextWithOptions(rect.size, true, UIScreen::mainScreen()->scale());
  std::shared_ptr<UIImage> snapshot;
  if (auto ctx = UIGraphicsGetCurrentContext()) {
    ctx->translateCTM(-rect.origin.x, -rect.origin.y);
    const bool wasHidden = hide ? hide->isHidden() : false;
    if (hide) hide->setHidden(true);
    target->layer()->renderInContext(*ctx);
    // Restores the earlier state instead of simply showing the view, so one that was already
    // hidden stays hidden.
    if (hide) hide->setHidden(wasHidden);
    snapshot = UIGraphicsGetImageFromCurrentImageContext();
  }
  // Stands outside the test above because each begin needs its matching end, even when no context
  // was obtained.
  UIGraphicsEndImageContext();
  return snapshot;
}

std::int32_t ZJFilterView::refresh() {
  if (!filterProc_) return 0;
  const double now = platform::Clock::current().now();
  // With the default 0.08, a refresh at 10.00 makes a call at 10.05 return -1, while one at 10.09
  // goes through.
  if (lastDate_ && now - lastDate_->timeIntervalSince1970() < refreshInterval_) return -1;
  // Stamped before the work, so the interval runs from start to start and the time spent filtering
  // counts towards it.
  lastDate_ = NSDate::dateWithTimeIntervalSince1970(now);
  // Keeps the view alive while the filter runs, since a caller's block could drop the last other
  // reference to it.
  auto keep = self();
  auto target = viewToCapture();
  if (!target) target = superview();
  auto result = filterProc_(captureImageFromTargetView(target));
  // A null result, from a missing target or from the filter, clears the layer's picture.
  layer()->setContents(result);
  return 0;
}
