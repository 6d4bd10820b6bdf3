#pragma once
// One arc of a ring: a stroked circular path whose visible length can be set or animated.
// Plain mode shows the arc in its colour; gradient mode shows a gradient through the arc; mask
// mode shows the view layer's own sublayers through the arc.
//
//   auto ring = std::make_shared<QYCircleView>(bounds);
//   ring->setInnerCircleRadius(40); ring->setOuterCircleRadius(70);
//   ring->setStartAngle(-5 * M_PI / 6); ring->setPercentage(0.5);
//   ring->stroke();                     // attaches the arc (and sweeps it in when animated)
//   ring->setPercentDuration(50, 1.0);  // shows its first half after one second
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

// Told when a sweep of a ring view stops; both calls are optional.
class QYCircleViewAnimationDelegate {
 public:
  virtual ~QYCircleViewAnimationDelegate() = default;
  virtual void strokeStopWithFinished(bool /*finished*/) {}
  virtual void strokeBackStopWithFinished(bool /*finished*/) {}
};

class QYCircleView : public UIView, public CAAnimationDelegate {
  VELNORIA_OBJECT(QYCircleView, UIView)
 public:
  // The frame is made square (its height becomes its width); the ring fills it (outer radius
  // half the width, inner radius 0), starting at 3 o'clock, whole, swept in over 1 s.
  explicit QYCircleView(const CGRect& frame);

  // Removes the arc from where it was, gives it its path from the current angles and share,
  // attaches it for the view's mode and, when `animated`, sweeps it in from `fromValue` to
  // `toValue` over `duration`.
  void stroke();
  // Shows `percent` / 100 of the arc: at once for duration 0, else over the duration.
  void setPercentDuration(double percent, double duration);
  // Sweeps the arc back from `toValue` to `fromValue` over 0.6 s; 0.54 s later every sublayer
  // of the view's layer goes.
  void strokeBack();
  // Removes every animation of the arc.
  void stop();
  void cleanSublayers();

  // ---- fields
  bool isGradient() const { return isGradient_; }
  void setIsGradient(bool v) { isGradient_ = v; }
  bool isMask() const { return isMask_; }
  void setIsMask(bool v) { isMask_ = v; }
  bool animated() const { return animated_; }
  void setAnimated(bool v) { animated_ = v; }
  double innerCircleRadius() const { return innerCircleRadius_; }
  void setInnerCircleRadius(double r) { innerCircleRadius_ = r; }
  double outerCircleRadius() const { return outerCircleRadius_; }
  void setOuterCircleRadius(double r) { outerCircleRadius_ = r; }
  std::shared_ptr<UIColor> color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> c) { color_ = std::move(c); }
  // Null until the first stroke in gradient mode.
  std::shared_ptr<CAGradientLayer> gradientLayer() const { return gradientLayer_; }
  void setGradientLayer(std::shared_ptr<CAGradientLayer> g) { gradientLayer_ = std::move(g); }
  double percentage() const { return percentage_; }
  void setPercentage(double p) { percentage_ = p; }
  double startAngle() const { return startAngle_; }
  void setStartAngle(double a) { startAngle_ = a; }
  double endAngle() const { return endAngle_; }
  void setEndAngle(double a) { endAngle_ = a; }
  const std::string& mediaTimeFunction() const { return mediaTimeFunction_; }
  void setMediaTimeFunction(std::string name) { mediaTimeFunction_ = std::move(name); }
  double duration() const { return duration_; }
  void setDuration(double d) { duration_ = d; }
  double fromValue() const { return fromValue_; }
  void setFromValue(double v) { fromValue_ = v; }
  double toValue() const { return toValue_; }
  void setToValue(double v) { toValue_ = v; }
  // Held weakly; an object that is no QYCircleViewAnimationDelegate hears nothing.
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& d) { delegate_ = d; }
  std::int64_t animationNum() const { return animationNum_; }
  void setAnimationNum(std::int64_t n) { animationNum_ = n; }

  // The arc, made on first use with the colour and the radii of that moment.
  const std::shared_ptr<CAShapeLayer>& circleLayer();
  void setCircleLayer(std::shared_ptr<CAShapeLayer> l) { circleLayer_ = std::move(l); }
  // The forward and backward sweeps of "strokeEnd", made on first use.
  const std::shared_ptr<CABasicAnimation>& strokeToEnd();
  void setStrokeToEnd(std::shared_ptr<CABasicAnimation> a) { strokeToEnd_ = std::move(a); }
  const std::shared_ptr<CABasicAnimation>& strokeBackwards();
  void setStrokeBackwards(std::shared_ptr<CABasicAnimation> a) { strokeBackwards_ = std::move(a); }

  // The sweeps' end.
  void animationDidStopFinished(CAAnimation& animation, bool finished) override;

 private:
  std::shared_ptr<CABasicAnimation> makeSweep();

  bool isGradient_ = false;
  bool isMask_ = false;
  bool animated_ = true;
  double innerCircleRadius_ = 0;
  double outerCircleRadius_ = 0;
  std::shared_ptr<UIColor> color_;
  std::shared_ptr<CAGradientLayer> gradientLayer_;
  double percentage_ = 1;
  double startAngle_ = 0;
  double endAngle_ = 0;
  std::string mediaTimeFunction_;
  double duration_ = 1;
  double fromValue_ = 0;
  double toValue_ = 1;
  std::weak_ptr<NSObject> delegate_;
  std::shared_ptr<CAShapeLayer> circleLayer_;
  std::shared_ptr<CABasicAnimation> strokeToEnd_;
  std::shared_ptr<CABasicAnimation> strokeBackwards_;
  std::int64_t animationNum_ = 0;
};
