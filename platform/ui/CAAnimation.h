#pragma once
// Layer animations. An animation added to a layer is copied; it runs on the platform clock
// from the moment it is added (or from its begin time), and its end is a task on the main
// queue at begin + active duration, so a test that moves the clock sees it end, and sees the
// delegate told, in time order. The layer's model values do not change; the presentation
// value of an animated key path (CALayer::presentationValueForKeyPath) follows the animation.
//
// The delegate is held weakly (a view that animates its own layer would otherwise keep itself).
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Values.h"

class CAAnimation;

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

inline constexpr const char* kCAAnimationLinear = "linear";
inline constexpr const char* kCAAnimationDiscrete = "discrete";

inline constexpr const char* kCATransitionFade = "fade";
inline constexpr const char* kCATransitionMoveIn = "moveIn";
inline constexpr const char* kCATransitionPush = "push";
inline constexpr const char* kCATransitionReveal = "reveal";
inline constexpr const char* kCATransitionFromRight = "fromRight";
inline constexpr const char* kCATransitionFromLeft = "fromLeft";
inline constexpr const char* kCATransitionFromTop = "fromTop";
inline constexpr const char* kCATransitionFromBottom = "fromBottom";

// A repeat count that never ends (the platform's HUGE_VALF).
inline constexpr float kCARepeatForever = HUGE_VALF;

// The time animations run on: the platform clock, in seconds.
double CACurrentMediaTime();

// A cubic timing curve from (0, 0) to (1, 1) with two control points.
class CAMediaTimingFunction : public NSObject {
  VELNORIA_OBJECT(CAMediaTimingFunction, NSObject)
 public:
  // One of the kCAMediaTimingFunction names; an unknown name gives the default curve.
  static std::shared_ptr<CAMediaTimingFunction> functionWithName(const std::string& name);
  static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(double x1, double y1, double x2, double y2);
  const std::string& name() const { return name_; }
  // The curve's progress at the fraction `t` of the time (0 to 1).
  double valueAt(double t) const;
  bool isEqual(const NSObject* other) const override;
  std::string description() const override { return name_.empty() ? "custom" : name_; }

  CAMediaTimingFunction(std::string name, double x1, double y1, double x2, double y2)
      : name_(std::move(name)), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

 private:
  std::string name_;
  double x1_, y1_, x2_, y2_;
};

// The callbacks of an animation's delegate; both are optional.
class CAAnimationDelegate {
 public:
  virtual ~CAAnimationDelegate() = default;
  virtual void animationDidStart(CAAnimation&) {}
  virtual void animationDidStopFinished(CAAnimation&, bool /*finished*/) {}
};

class CAAnimation : public NSObject {
  VELNORIA_OBJECT(CAAnimation, NSObject)
 public:
  // The duration used when none (0) is set.
  static constexpr double kDefaultDuration = 0.25;

  double duration() const { return duration_; }
  void setDuration(double d) { duration_ = d; }
  // An absolute time on CACurrentMediaTime(); 0: the moment the animation is added.
  double beginTime() const { return beginTime_; }
  void setBeginTime(double t) { beginTime_ = t; }
  std::shared_ptr<CAMediaTimingFunction> timingFunction() const { return timingFunction_; }
  void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) { timingFunction_ = std::move(f); }
  float repeatCount() const { return repeatCount_; }
  void setRepeatCount(float n) { repeatCount_ = n; }
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool v) { autoreverses_ = v; }
  const std::string& fillMode() const { return fillMode_; }
  void setFillMode(std::string m) { fillMode_ = std::move(m); }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool v) { removedOnCompletion_ = v; }
  std::shared_ptr<CAAnimationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<CAAnimationDelegate>& d) { delegate_ = d; }

  // The duration that is used (the set one, or the default) and the whole running time with
  // repeats and reversal (infinite for an animation that repeats without end).
  double effectiveDuration() const { return duration_ > 0 ? duration_ : kDefaultDuration; }
  double activeDuration() const;
  // The progress (0 to 1, after timing) at `elapsed` seconds from the start, and at the end.
  double progressAt(double elapsed) const;
  double finalProgress() const;

  // The copy a layer keeps when the animation is added.
  virtual std::shared_ptr<CAAnimation> copyAnimation() const = 0;

  // Framework use: a callback told once when the added copy stops (finished or removed), besides
  // the delegate. View animation blocks and transactions count their animations with it.
  void setStopHandler(std::function<void(bool)> h) { stopHandler_ = std::move(h); }
  // Tells the stop handler and the delegate, once.
  void notifyStop(bool finished);
  void notifyStart();

 protected:
  CAAnimation() = default;
  CAAnimation(const CAAnimation& o);

 private:
  double duration_ = 0;
  double beginTime_ = 0;
  std::shared_ptr<CAMediaTimingFunction> timingFunction_;
  float repeatCount_ = 0;
  bool autoreverses_ = false;
  std::string fillMode_ = kCAFillModeRemoved;
  bool removedOnCompletion_ = true;
  std::weak_ptr<CAAnimationDelegate> delegate_;
  std::function<void(bool)> stopHandler_;
  bool stopped_ = false;
};

class CAPropertyAnimation : public CAAnimation {
  VELNORIA_OBJECT(CAPropertyAnimation, CAAnimation)
 public:
  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string k) { keyPath_ = std::move(k); }
  // The value at `elapsed` seconds after the start; `model` is the layer's own value.
  virtual Id valueAtProgress(double progress, const Id& model) const = 0;

 protected:
  CAPropertyAnimation() = default;
  CAPropertyAnimation(const CAPropertyAnimation&) = default;

 private:
  std::string keyPath_;
};

class CABasicAnimation : public CAPropertyAnimation {
  VELNORIA_OBJECT(CABasicAnimation, CAPropertyAnimation)
 public:
  static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
  Id fromValue() const { return fromValue_; }
  void setFromValue(Id v) { fromValue_ = std::move(v); }
  Id toValue() const { return toValue_; }
  void setToValue(Id v) { toValue_ = std::move(v); }
  Id byValue() const { return byValue_; }
  void setByValue(Id v) { byValue_ = std::move(v); }

  Id valueAtProgress(double progress, const Id& model) const override;
  std::shared_ptr<CAAnimation> copyAnimation() const override;
  std::string description() const override;

  CABasicAnimation() = default;
  CABasicAnimation(const CABasicAnimation&) = default;

 private:
  Id fromValue_, toValue_, byValue_;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
  VELNORIA_OBJECT(CAKeyframeAnimation, CAPropertyAnimation)
 public:
  static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
  std::shared_ptr<NSArray> values() const { return values_; }
  void setValues(std::shared_ptr<NSArray> v) { values_ = std::move(v); }
  // Times (0 to 1) of the values; without a matching count the values are spread evenly.
  std::shared_ptr<NSArray> keyTimes() const { return keyTimes_; }
  void setKeyTimes(std::shared_ptr<NSArray> t) { keyTimes_ = std::move(t); }
  const std::string& calculationMode() const { return calculationMode_; }
  void setCalculationMode(std::string m) { calculationMode_ = std::move(m); }

  Id valueAtProgress(double progress, const Id& model) const override;
  std::shared_ptr<CAAnimation> copyAnimation() const override;
  std::string description() const override;

  CAKeyframeAnimation() = default;
  CAKeyframeAnimation(const CAKeyframeAnimation&) = default;

 private:
  std::shared_ptr<NSArray> values_;
  std::shared_ptr<NSArray> keyTimes_;
  std::string calculationMode_ = kCAAnimationLinear;
};

// A transition of the whole layer (a fade, a push, ...); headless it only runs its time.
class CATransition : public CAAnimation {
  VELNORIA_OBJECT(CATransition, CAAnimation)
 public:
  static std::shared_ptr<CATransition> animation() { return std::make_shared<CATransition>(); }
  const std::string& type() const { return type_; }
  void setType(std::string t) { type_ = std::move(t); }
  const std::string& subtype() const { return subtype_; }
  void setSubtype(std::string t) { subtype_ = std::move(t); }
  std::shared_ptr<CAAnimation> copyAnimation() const override;
  std::string description() const override;

  CATransition() = default;
  CATransition(const CATransition&) = default;

 private:
  std::string type_ = kCATransitionFade;
  std::string subtype_;
};

namespace platform::ui {
// Interpolates between two animation values: numbers, geometry values (component-wise) and
// colours; other values switch at the end.
Id interpolateValues(const Id& from, const Id& to, double fraction);
// from + by, and to - by, for numbers and geometry values (null for other kinds).
Id addValues(const Id& a, const Id& b, double sign);
}  // namespace platform::ui
