/*
 * Draws the arc as a stroked shape layer and varies its visible length through strokeEnd. stroke()
 * lays the path, attaches the layer for the current mode and starts the forward sweep;
 * strokeBack() runs the reverse sweep and then empties the view's layer. Both sweeps end in
 * animationDidStopFinished, which tells them apart by animationNum_. The arc and the sweeps are
 * cached on first use, so colour, radii and timing function have to be set before that.
 */
#include "main/QYCircleView.h"

#include <cmath>

#include "platform/core/Dispatch.h"

namespace {
CGRect squared(CGRect frame) {
  frame.size.height = frame.size.width;
  return frame;
}
}  // namespace

QYCircleView::QYCircleView(const CGRect& frame) : UIView(squared(frame)) {
  outerCircleRadius_ = frame.size.width / 2;
  color_ = UIColor::lightGrayColor();
  mediaTimeFunction_ = kCAMediaTimingFunctionEaseInEaseOut;
}

const std::shared_ptr<CAShapeLayer>& QYCircleView::circleLayer() {
  if (!circleLayer_) {
    circleLayer_ = CAShapeLayer::layer();
    circleLayer_->setStrokeColor(color_);
    circleLayer_->setFillColor(UIColor::clearColor());
    circleLayer_->setLineWidth(outerCircleRadius_ - innerCircleRadius_);
  }
  return circleLayer_;
}

std::shared_ptr<CABasicAnimation> QYCircleView::makeSweep() {
  auto sweep = CABasicAnimation::animationWithKeyPath("strokeEnd");
  // The aliasing pointer shares ownership with the view but points at its CAAnimationDelegate
  // base. Without an owning pointer to the view, the sweep gets no delegate and its end goes
  // unheard.
  if (auto me = self()) sweep->setDelegate(std::shared_ptr<CAAnimationDelegate>(me, this));
  sweep->setTimingFunction(CAMediaTimingFunction::functionWithName(mediaTimeFunction_));
  sweep->setRemovedOnCompletion(true);
  return sweep;
}

const std::shared_ptr<CABasicAnimation>& QYCircleView::strokeToEnd() {
  if (!strokeToEnd_) strokeToEnd_ = makeSweep();
  return strokeToEnd_;
}

const std::shared_ptr<CABasicAnimation>& QYCircleView::strokeBackwards() {
  if (!strokeBackwards_) strokeBackwards_ = makeSweep();
  return strokeBackwards_;
}

void QYCircleView::stroke() {
  const auto& arc = circleLayer();
  // The arc may still hang in the layer tree from an earlier stroke, and a layer used as a mask
  // must have no superlayer.
  arc->removeFromSuperlayer();
  const CGRect b = bounds();
  const CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  // A stroke spreads equally to both sides of its path, so the path runs midway between the radii.
  // With 40 and 70 the radius is 55 and the line width 30, which covers exactly 40 to 70.
  const double radius = innerCircleRadius_ + (outerCircleRadius_ - innerCircleRadius_) / 2;
  arc->setPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      centre, radius, startAngle_, startAngle_ + percentage_ * 2 * M_PI, true));

  // Gradient mode wins when both mode flags are set. The gradient layer is built once, so later
  // changes of colour or bounds do not reach it.
  if (isGradient_) {
    if (!gradientLayer_) {
      gradientLayer_ = CAGradientLayer::layer();
      gradientLayer_->setBackgroundColor(UIColor::clearColor());
      gradientLayer_->setFrame(b);
      auto base = color_ ? color_ : UIColor::clearColor();
      gradientLayer_->setColors(NSArray::make({base->colorWithAlphaComponent(0), base->colorWithAlphaComponent(0.1),
                                               base->colorWithAlphaComponent(0.3), base}));
      gradientLayer_->setLocations(
          NSArray::make({NSNumber::make(0.0), NSNumber::make(0.3), NSNumber::make(0.5), NSNumber::make(1.0)}));
      gradientLayer_->setStartPoint(CGPointMake(0, 0));
      gradientLayer_->setEndPoint(CGPointMake(1, 1));
    }
    layer()->addSublayer(gradientLayer_);
    layer()->setMask(arc);
  } else if (isMask_) {
    layer()->setMask(arc);
  } else {
    layer()->addSublayer(arc);
  }

  if (animated_) {
    const auto& sweep = strokeToEnd();
    sweep->setDuration(duration_);
    sweep->setFromValue(NSNumber::make(fromValue_));
    sweep->setToValue(NSNumber::make(toValue_));
    // Set before the sweep is added, so that its end is reported as the forward one.
    animationNum_ = 1;
    arc->addAnimationForKey(sweep, "circleAnimationToEnd");
  }
}

void QYCircleView::setPercentDuration(double percent, double duration) {
  const auto& arc = circleLayer();
  if (duration == 0) {
    // A share of the path, not of the full circle: with percentage_ 0.5, a percent of 50 shows a
    // quarter circle.
    arc->setStrokeEnd(percent / 100);
    return;
  }
  CATransaction::begin();
  CATransaction::setAnimationDuration(duration);
  CATransaction::setAnimationTimingFunction(CAMediaTimingFunction::functionWithName(mediaTimeFunction_));
  arc->setStrokeEnd(percent / 100);
  CATransaction::commit();
}

void QYCircleView::strokeBack() {
  const auto& sweep = strokeBackwards();
  sweep->setDuration(0.6);
  sweep->setFromValue(NSNumber::make(toValue_));
  sweep->setToValue(NSNumber::make(fromValue_));
  animationNum_ = 2;
  circleLayer()->addAnimationForKey(sweep, "circleAnimationBack");
  std::weak_ptr<NSObject> weak = self();
  // Fires 0.06 s before the sweep ends. Once the sweep is removed the arc would show its own
  // strokeEnd again, which the sweep never changed.
  platform::DispatchQueue::main().after(0.54, [weak] {
    if (auto me = std::static_pointer_cast<QYCircleView>(weak.lock())) me->cleanSublayers();
  });
}

void QYCircleView::stop() { circleLayer()->removeAllAnimations(); }

void QYCircleView::cleanSublayers() {
  const auto subs = layer()->sublayers();  // a copy: each removal changes the list
  for (const auto& sub : subs) sub->removeFromSuperlayer();
}

void QYCircleView::animationDidStopFinished(CAAnimation&, bool finished) {
  auto* d = dynamic_cast<QYCircleViewAnimationDelegate*>(delegate().get());
  if (d && animationNum_ == 2)
    d->strokeBackStopWithFinished(finished);
  else if (d && animationNum_ == 1)
    d->strokeStopWithFinished(finished);
  // Back to 0, so a further stop with no new sweep tells the delegate nothing.
  animationNum_ = 0;
}
