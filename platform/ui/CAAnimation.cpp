/*
 * Turns elapsed time into animated property values and reports when animations start and stop. A
 * time inside an animation is first folded by duration, repeats and autoreversal into a fraction
 * of one pass, then bent by the timing curve into a progress. The basic and keyframe animations
 * take that progress and a model value and blend between their end values or neighbouring
 * keyframes, through arithmetic shared by numbers, geometry values and colours. Evaluation changes
 * no state; only the stop notice does, by marking the animation stopped and giving up its handler.
 */
#include "platform/ui/CAAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIColor.h"

double CACurrentMediaTime() { return platform::Clock::current().now(); }

// ---- timing functions

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const std::string& name) {
  if (name == kCAMediaTimingFunctionLinear) return std::make_shared<CAMediaTimingFunction>(name, 0, 0, 1, 1);
  if (name == kCAMediaTimingFunctionEaseIn) return std::make_shared<CAMediaTimingFunction>(name, 0.42, 0, 1, 1);
  if (name == kCAMediaTimingFunctionEaseOut) return std::make_shared<CAMediaTimingFunction>(name, 0, 0, 0.58, 1);
  if (name == kCAMediaTimingFunctionEaseInEaseOut)
    return std::make_shared<CAMediaTimingFunction>(name, 0.42, 0, 0.58, 1);
  // An unknown name does not fail: it gets this curve and carries the default name, not the one
  // asked for.
  return std::make_shared<CAMediaTimingFunction>(kCAMediaTimingFunctionDefault, 0.25, 0.1, 0.25, 1);
}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(double x1, double y1, double x2,
                                                                                      double y2) {
  // Holding x1 and x2 to 0 ... 1 keeps the curve's x from ever falling as s grows, which the
  // bisection in valueAt relies on. The y values stay free, so a curve may overshoot 0 or 1.
  return std::make_shared<CAMediaTimingFunction>("", std::clamp(x1, 0.0, 1.0), y1, std::clamp(x2, 0.0, 1.0), y2);
}

double CAMediaTimingFunction::valueAt(double t) const {
  // Written as a negation so that NaN also gives 0.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  auto bezier = [](double a, double b, double s) {
    // A cubic from 0 to 1 with control values a and b.
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve's x grows with s: find s for x = t by bisection, then read y.
  double lo = 0, hi = 1, s = t;
  // Each round halves the interval, so 60 rounds narrow s to about 2^-60, finer than a double
  // resolves near 1. The cost is fixed and no slope is needed, so flat stretches of the curve
  // cause no trouble.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1_, x2_, s) < t) lo = s;
    else hi = s;
  }
  return bezier(y1_, y2_, s);
}

// The name is left out: a function built from control points equals a named one with the same four
// numbers, compared exactly.
bool CAMediaTimingFunction::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const CAMediaTimingFunction*>(other);
  return o && o->x1_ == x1_ && o->y1_ == y1_ && o->x2_ == x2_ && o->y2_ == y2_;
}

// ---- animations

CAAnimation::CAAnimation(const CAAnimation& o)
    : NSObject(),
      duration_(o.duration_),
      beginTime_(o.beginTime_),
      timingFunction_(o.timingFunction_),
      repeatCount_(o.repeatCount_),
      autoreverses_(o.autoreverses_),
      fillMode_(o.fillMode_),
      removedOnCompletion_(o.removedOnCompletion_),
      delegate_(o.delegate_) {}  // a copy starts without the framework's stop handler

// Counts every repeat and the way back: an effective duration of 0.5 s, a repeat count of 3 and
// autoreversal give 3 s. A repeat count of zero or below plays once.
double CAAnimation::activeDuration() const {
  if (std::isinf(repeatCount_)) return INFINITY;
  const double count = repeatCount_ > 0 ? repeatCount_ : 1;
  return effectiveDuration() * count * (autoreverses_ ? 2 : 1);
}

double CAAnimation::progressAt(double elapsed) const {
  const double d = effectiveDuration();
  if (elapsed <= 0) return timingFunction_ ? timingFunction_->valueAt(0) : 0;
  // Must come before the fmod, which would wrap the exact end of the last cycle to 0 and show the
  // start value again.
  if (elapsed >= activeDuration()) return finalProgress();
  const double cycle = autoreverses_ ? 2 * d : d;
  double p = std::fmod(elapsed, cycle);
  // The second half of an autoreversing cycle runs backwards: with d = 2 and elapsed = 3 the cycle
  // is 4, p is 3 and f is (4 - 3) / 2 = 0.5. The curve is applied after this folding, so the way
  // back retraces the way out.
  double f = p <= d ? p / d : (cycle - p) / d;
  return timingFunction_ ? timingFunction_->valueAt(f) : f;
}

double CAAnimation::finalProgress() const { return autoreverses_ ? 0 : 1; }

void CAAnimation::notifyStop(bool finished) {
  if (stopped_) return;
  // Set before any callback runs, so a callback that stops the animation again returns at once and
  // nobody is told twice.
  stopped_ = true;
  // Keep what the callbacks need: they may drop the last reference to this animation.
  auto keep = self();
  // The handler is moved out and the member cleared first, so whatever it captured is released
  // when this call ends. It runs before the delegate hears of the stop.
  auto handler = std::move(stopHandler_);
  stopHandler_ = nullptr;
  if (handler) handler(finished);
  if (auto d = delegate_.lock()) d->animationDidStopFinished(*this, finished);
}

void CAAnimation::notifyStart() {
  auto keep = self();
  if (auto d = delegate_.lock()) d->animationDidStart(*this);
}

// ---- value arithmetic

namespace platform::ui {

namespace {
double lerp(double a, double b, double f) { return a + (b - a) * f; }

// Applies op component by component when both values are of the same kind, and answers null for
// mixed or unsupported kinds. Callers use that null to choose their own fallback.
template <typename F>
Id combine(const Id& a, const Id& b, F op) {
  auto na = cast<NSNumber>(a);
  auto nb = cast<NSNumber>(b);
  if (na && nb) return NSNumber::make(op(na->doubleValue(), nb->doubleValue()));
  auto va = cast<NSValue>(a);
  auto vb = cast<NSValue>(b);
  // Equal indexes mean both hold the same alternative, so the std::get below cannot throw.
  if (va && vb && va->storage().index() == vb->storage().index()) {
    return std::visit(
        [&](const auto& x) -> Id {
          using T = std::decay_t<decltype(x)>;
          const T& y = std::get<T>(vb->storage());
          if constexpr (std::is_same_v<T, CGPoint>) {
            return NSValue::valueWithCGPoint({op(x.x, y.x), op(x.y, y.y)});
          } else if constexpr (std::is_same_v<T, CGSize>) {
            return NSValue::valueWithCGSize({op(x.width, y.width), op(x.height, y.height)});
          } else if constexpr (std::is_same_v<T, CGRect>) {
            return NSValue::valueWithCGRect(CGRectMake(op(x.origin.x, y.origin.x), op(x.origin.y, y.origin.y),
                                                       op(x.size.width, y.size.width),
                                                       op(x.size.height, y.size.height)));
          } else if constexpr (std::is_same_v<T, UIEdgeInsets>) {
            return NSValue::valueWithUIEdgeInsets(
                {op(x.top, y.top), op(x.left, y.left), op(x.bottom, y.bottom), op(x.right, y.right)});
          } else {
            return NSValue::valueWithCGAffineTransform(
                {op(x.a, y.a), op(x.b, y.b), op(x.c, y.c), op(x.d, y.d), op(x.tx, y.tx), op(x.ty, y.ty)});
          }
        },
        va->storage());
  }
  auto ca = cast<UIColor>(a);
  auto cb = cast<UIColor>(b);
  if (ca && cb) {
    double r1, g1, b1, a1, r2, g2, b2, a2;
    ca->getRedGreenBlueAlpha(&r1, &g1, &b1, &a1);
    cb->getRedGreenBlueAlpha(&r2, &g2, &b2, &a2);
    return UIColor::colorWithRedGreenBlueAlpha(op(r1, r2), op(g1, g2), op(b1, b2), op(a1, a2));
  }
  return nullptr;
}
}  // namespace

Id interpolateValues(const Id& from, const Id& to, double fraction) {
  // With one end missing the other stands in for it at any fraction; with both missing the result
  // is null.
  if (!from || !to) return fraction < 1 ? (from ? from : to) : (to ? to : from);
  // At the ends the given object itself is returned, free of rounding and even for kinds that
  // cannot be blended.
  if (fraction <= 0) return from;
  if (fraction >= 1) return to;
  Id v = combine(from, to, [fraction](double a, double b) { return lerp(a, b, fraction); });
  if (v) return v;
  // Values that cannot be blended hold the starting value until the fraction reaches 1, then
  // switch.
  return fraction < 1 ? from : to;
}

Id addValues(const Id& a, const Id& b, double sign) {
  return combine(a, b, [sign](double x, double y) { return x + sign * y; });
}

}  // namespace platform::ui

// ---- basic

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto a = std::make_shared<CABasicAnimation>();
  a->setKeyPath(keyPath);
  return a;
}

Id CABasicAnimation::valueAtProgress(double progress, const Id& model) const {
  using platform::ui::addValues;
  Id from = fromValue_, to = toValue_;
  // byValue_ fills in whichever end is missing, and is ignored when both are set. With a model of
  // 10 and a by value of 5 alone, the run is from 10 to 15; with a to value of 20 instead, from 15
  // to 20.
  if (!from && !to && byValue_) {
    from = model;
    to = addValues(model, byValue_, 1);
  } else if (!from && byValue_) {
    from = addValues(to, byValue_, -1);
  } else if (!to && byValue_) {
    to = addValues(from, byValue_, 1);
  }
  // Also catches an addition that gave null because the kinds did not match.
  if (!from) from = model;
  if (!to) to = model;
  return platform::ui::interpolateValues(from, to, progress);
}

// The base copy constructor carries over neither the stop handler nor the stopped mark.
std::shared_ptr<CAAnimation> CABasicAnimation::copyAnimation() const { return std::make_shared<CABasicAnimation>(*this); }

std::string CABasicAnimation::description() const {
  return "<CABasicAnimation: " + keyPath() + " from " + (fromValue_ ? fromValue_->description() : "(null)") + " to " +
         (toValue_ ? toValue_->description() : "(null)") + ", " + CGFloatDescription(effectiveDuration()) + " s>";
}

// ---- keyframes

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto a = std::make_shared<CAKeyframeAnimation>();
  a->setKeyPath(keyPath);
  return a;
}

Id CAKeyframeAnimation::valueAtProgress(double progress, const Id& model) const {
  if (!values_ || values_->count() == 0) return model;
  const std::size_t n = values_->count();
  // A single value has no segment, and the even spacing below would divide by n - 1 = 0.
  if (n == 1) return values_->objectAtIndex(0);
  std::vector<double> times;
  // Key times count only when there is one for each value; otherwise the values are spread evenly,
  // three of them at 0, 0.5 and 1.
  if (keyTimes_ && keyTimes_->count() == n) {
    for (const Id& t : *keyTimes_) times.push_back(platform::doubleValue(t));
  } else {
    for (std::size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
  }
  if (progress <= times.front()) return values_->objectAtIndex(0);
  for (std::size_t i = 1; i < n; ++i) {
    // The first key time at or past progress closes the segment, so the times must be in rising
    // order. With times 0, 0.5 and 1, a progress of 0.75 stops at i = 2 and blends the last two
    // values with f = 0.5.
    if (progress <= times[i]) {
      if (calculationMode_ == kCAAnimationDiscrete) return values_->objectAtIndex(i - 1);
      double span = times[i] - times[i - 1];
      double f = span > 0 ? (progress - times[i - 1]) / span : 1;
      return platform::ui::interpolateValues(values_->objectAtIndex(i - 1), values_->objectAtIndex(i), f);
    }
  }
  // Reached when progress lies beyond the last key time, as when the times end before 1: the last
  // value holds.
  return values_->lastObject();
}

std::shared_ptr<CAAnimation> CAKeyframeAnimation::copyAnimation() const {
  return std::make_shared<CAKeyframeAnimation>(*this);
}

std::string CAKeyframeAnimation::description() const {
  return "<CAKeyframeAnimation: " + keyPath() + " values " + (values_ ? values_->description() : "(null)") + ", " +
         CGFloatDescription(effectiveDuration()) + " s>";
}

// ---- transition

std::shared_ptr<CAAnimation> CATransition::copyAnimation() const { return std::make_shared<CATransition>(*this); }

std::string CATransition::description() const {
  return "<CATransition: " + type_ + (subtype_.empty() ? "" : " " + subtype_) + ", " +
         CGFloatDescription(effectiveDuration()) + " s>";
}
