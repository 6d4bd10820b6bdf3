#pragma once
// A view that shows a filtered snapshot of what lies behind it: it renders a target view (by
// default its superview) into an image, passes the image through a filter block (by default a
// light blur) and shows the result as its layer's contents, once when it is displayed or, while
// dynamic and in a window, at every frame of ZJFilterViewScheduler's display link, at most once
// per refreshInterval. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJFilterView : public UIView {
  VELNORIA_OBJECT(ZJFilterView, UIView)
 public:
  using FilterProc = std::function<std::shared_ptr<UIImage>(const std::shared_ptr<UIImage>&)>;
  static constexpr double kDefaultRefreshInterval = 0.08;

  // ---- filters (blurs of UIImageX::blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage,
  // saturation factor 1.8, no mask)
  // White 1.0 at alpha 0.3 over a radius of 25.
  static FilterProc lightBlur();
  // White 0.97 at alpha 0.82 over a radius of 15.
  static FilterProc extraLightBlur();
  // White 0.11 at alpha 0.73 over a radius of 15.
  static FilterProc darkBlur();
  // The colour at alpha 0.7 (a grey keeps its white level, any other its red, green and blue;
  // a colour whose components cannot be read is used as it is) over a radius of 8.
  static FilterProc tintBlurWithColor(const std::shared_ptr<UIColor>& color);
  // Switches every repeating filter view on or off (the scheduler's isDynamicEnabled).
  static void setDynamicEnabled(bool enabled);

  ZJFilterView();
  explicit ZJFilterView(const CGRect& frame);

  bool isFilterEnabled() const { return isFilterEnabled_; }
  // A change re-subscribes; enabling also marks the view for display.
  void setIsFilterEnabled(bool enabled);
  bool isDynamic() const { return isDynamic_; }
  // A change re-subscribes; turning it off also marks the view for display.
  void setIsDynamic(bool dynamic);
  double refreshInterval() const { return refreshInterval_; }
  // 0 or less stores kDefaultRefreshInterval.
  void setRefreshInterval(double seconds);
  // The view to render; null (or gone): the superview.
  std::shared_ptr<UIView> viewToCapture() const { return viewToCapture_.lock(); }
  void setViewToCapture(const std::shared_ptr<UIView>& v) { viewToCapture_ = v; }
  // The part of the target to render; zero: the view's own frame origin with its bounds size.
  CGRect rectToCapture() const { return rectToCapture_; }
  void setRectToCapture(const CGRect& r) { rectToCapture_ = r; }
  // Hidden while the target renders; null (or gone): the filter view itself.
  std::shared_ptr<UIView> viewToHideWhenCapturing() const { return viewToHideWhenCapturing_.lock(); }
  void setViewToHideWhenCapturing(const std::shared_ptr<UIView>& v) { viewToHideWhenCapturing_ = v; }
  const FilterProc& filterProc() const { return filterProc_; }
  void setFilterProc(FilterProc proc) { filterProc_ = std::move(proc); }
  // The time of the last refresh, or null.
  std::shared_ptr<NSDate> lastDate() const { return lastDate_; }

  // The target rendered into an opaque image of the capture rectangle's size at the main
  // screen's scale, with the view to hide hidden meanwhile; null without a target.
  std::shared_ptr<UIImage> captureImageFromTargetView(const std::shared_ptr<UIView>& target);
  // A snapshot through the filter into the layer's contents: 0; -1 (skipped) when less than
  // refreshInterval has passed since the last refresh. Without a filter block nothing happens (0).
  std::int32_t refresh();

  void setNeedsDisplay() override;
  // Refreshes when the filter is on, the view has a superview and neither its bounds nor the
  // superview's are empty.
  void displayLayer(const std::shared_ptr<CALayer>& layer) override;
  void didMoveToSuperview() override;
  void didMoveToWindow() override;

 private:
  void init_();
  // In the scheduler's set exactly while in a window with both switches on.
  void schedule();
  bool isFilterEnabled_ = true;
  bool isDynamic_ = false;
  double refreshInterval_ = kDefaultRefreshInterval;
  std::weak_ptr<UIView> viewToCapture_;
  CGRect rectToCapture_;
  std::weak_ptr<UIView> viewToHideWhenCapturing_;
  FilterProc filterProc_;
  std::shared_ptr<NSDate> lastDate_;
};
