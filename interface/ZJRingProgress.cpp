/*
 * Shows an image through a ring-shaped mask and turns an optional spot image on top of it.
 * ZJRingProgress redraws when its progress, width or frame changes and tells its delegate.
 * ZJTaskRingProgress holds a normal ring and a high-speed one made on demand; as their delegate it
 * moves an attached view to the arc's end and fades back after a burst. Spots turn when
 * displayUpdate is called with the seconds passed, and highSpeed_ decides which ring gets them.
 */
#include "interface/ZJRingProgress.h"

#include <cmath>

#include "platform/core/ThreadChecks.h"

namespace {
constexpr double kPi = M_PI;
}  // namespace

// ---- ZJRingProgress

ZJRingProgress::ZJRingProgress() : UIImageView() { _init(); }

ZJRingProgress::ZJRingProgress(const CGRect& frame) : UIImageView(frame) { _init(); }

ZJRingProgress::ZJRingProgress(const std::shared_ptr<UIImage>& image) : UIImageView(image) { _init(); }

ZJRingProgress::ZJRingProgress(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIImage>& highlightedImage)
    : UIImageView(image) {
  setHighlightedImage(highlightedImage);
  _init();
}

std::shared_ptr<ZJRingProgress> ZJRingProgress::initWithCoder(const Id&) { return std::make_shared<ZJRingProgress>(); }

void ZJRingProgress::_init() {
  ringWidth_ = frame().size.width / 2;
  setHidden(true);  // nothing to show at progress 0
}

// Fraction 0 is the top of the ring and growing values run clockwise on screen: 0 gives -pi/2,
// 0.25 gives 0 (the right), 0.5 gives pi/2 (the bottom).
double ZJRingProgress::angleOf(double fraction) { return fraction * 2 * kPi - kPi / 2; }

// A delegate that has gone, or does not handle the message, is skipped.
void ZJRingProgress::tell(const char* message) {
  Id d = delegate_.lock();
  if (d && d->respondsToSelector(message)) d->performSelector(message, {self()});
}

void ZJRingProgress::setSpotImage(const std::shared_ptr<UIImage>& image) {
  if (spotView_) spotView_->removeFromSuperview();  // a second spot replaces the first
  spotView_ = nullptr;
  if (!image) return;
  spotView_ = std::make_shared<UIImageView>(bounds());
  spotView_->setImage(image);
  addSubview(spotView_);
}

void ZJRingProgress::setFrame(const CGRect& frame) {
  UIImageView::setFrame(frame);
  if (spotView_) {
    // Bounds and centre, so that a turned spot keeps turning about the middle.
    const CGRect b = bounds();
    spotView_->setBounds(CGRectMake(0, 0, b.size.width, b.size.height));
    spotView_->setCenter(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
  }
  // The mask was cut for the old size and does not follow the view by itself.
  redraw();
}

void ZJRingProgress::setProgress(double progress) {
  platform::assertMainThread();
  // An unchanged value returns before redraw, so no mask is built and the delegate hears nothing.
  if (progress == progress_) return;
  progress_ = std::min(progress, 1.0);
  redraw();
}

void ZJRingProgress::setRingWidth(double width) {
  ringWidth_ = width;
  redraw();
}

// The spot is not turned here: the new angle takes effect at the next displayUpdate, which adds to
// it.
void ZJRingProgress::setDefaultSpotAngle(double angle) {
  defaultSpotAngle_ = angle;
  angle_ = angle;
}

// The middle of the band at the arc's end. For bounds 100 wide and a ring width of 10, R is 50, c
// is 5 and r is 44, so progress 0.25 gives (94, 50). R serves for y as well, which takes the view
// to be square.
CGPoint ZJRingProgress::currentEndPoint() const {
  const double R = bounds().size.width / 2, c = ringWidth_ / 2;
  const double theta = angleOf(progress_), r = R - c - 1;
  return CGPointMake(R + r * std::cos(theta), R + r * std::sin(theta));
}

// The paths run as the ring shows on screen: the outer edge clockwise from the start to the
// end, the inner edge back (UIBezierPath's clockwise is the screen's).
void ZJRingProgress::redraw() {
  if (progress_ == 0) {
    setHidden(true);
    return;
  }
  setHidden(false);
  const double R = bounds().size.width / 2, c = ringWidth_ / 2;
  const double theta = angleOf(progress_);
  auto path = UIBezierPath::bezierPath();
  // Starts on the inner edge at the top. With R 50 and c 5 that is (50, 11), and the outer edge
  // lies at y 1.
  path->moveToPoint(CGPointMake(R, 2 * c + 1));
  // A half circle from the inner to the outer edge, bulging back behind the start. Without it the
  // next arc is joined by a straight line, which gives a flat end.
  if (isRoundEnd_) path->addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPointMake(R, c + 1), c, kPi / 2, -kPi / 2, true);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPointMake(R, R), R - 1, -kPi / 2, theta, true);
  if (isRoundEnd_) path->addArcWithCenterRadiusStartAngleEndAngleClockwise(currentEndPoint(), c, theta, theta + kPi, true);
  // Goes back along the inner edge, at radius 39 in the same example, so that the fill covers the
  // band and not the whole disc.
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPointMake(R, R), R - 2 * c - 1, theta, -kPi / 2, false);
  auto mask = CAShapeLayer::layer();
  mask->setPath(path);
  layer()->setMask(mask);
  tell(ZJRingProgressDelegate::kDidRedraw);
}

void ZJRingProgress::setRingWithHeadAndTail(double head, double tail) {
  platform::assertMainThread();
  setHidden(false);
  const double R = bounds().size.width / 2, c = ringWidth_ / 2;
  const double alpha = angleOf(head), beta = angleOf(tail);
  auto at = [&](double angle, double distance) {
    return CGPointMake(R + distance * std::cos(angle), R + distance * std::sin(angle));
  };
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint(at(beta, R - 2 * c - 1));
  // Runs from the inner to the outer edge, bulging back behind the tail; the head's cap runs from
  // outer to inner, ahead of the head.
  if (tailRoundEnd_) path->addArcWithCenterRadiusStartAngleEndAngleClockwise(at(beta, R - c - 1), c, beta + kPi, beta, true);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPointMake(R, R), R - 1, beta, alpha, true);
  if (headRoundEnd_) path->addArcWithCenterRadiusStartAngleEndAngleClockwise(at(alpha, R - c - 1), c, alpha, alpha + kPi, true);
  path->addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPointMake(R, R), R - 2 * c - 1, alpha, beta, false);
  auto mask = CAShapeLayer::layer();
  mask->setPath(path);
  layer()->setMask(mask);
}

void ZJRingProgress::displayUpdate(double seconds) {
  platform::assertMainThread();
  if (!spotView_) return;
  // A duration of 0 sets no limit.
  if (spotAnimationDuration_ != 0) {
    passedTime_ += seconds;
    if (passedTime_ >= spotAnimationDuration_) {
      Id d = delegate_.lock();
      // With a listening delegate the time restarts, so the following update turns the spot again.
      // With none the time stays past the limit and the spot stands still.
      if (d && d->respondsToSelector(ZJRingProgressDelegate::kDidStopAnimation)) {
        passedTime_ = 0;
        d->performSelector(ZJRingProgressDelegate::kDidStopAnimation, {self()});
      }
      return;
    }
  }
  // Speed grows by call, not by second: from 2 with a step of 0.25, the fourth update turns at 3
  // radians a second at any frame rate.
  spotSpeed_ += accelerate_;  // per update, never reset
  angle_ += spotSpeed_ * seconds;
  if (angle_ > 2 * kPi) angle_ -= 2 * kPi;
  spotView_->layer()->setTransform(CGAffineTransformMakeRotation(angle_));
  setNeedsDisplay();
}

// ---- ZJTaskRingProgress

ZJTaskRingProgress::ZJTaskRingProgress() : UIImageView() { initialize(); }

ZJTaskRingProgress::ZJTaskRingProgress(const CGRect& frame) : UIImageView(frame) { initialize(); }

std::shared_ptr<ZJTaskRingProgress> ZJTaskRingProgress::initWithCoder(const Id&) {
  return std::make_shared<ZJTaskRingProgress>();
}

// The rings look the handlers up by these names; tell() would silently skip one that is not
// listed.
void ZJTaskRingProgress::registerMethods(platform::MethodTable<ZJTaskRingProgress>& t) {
  t.method(ZJRingProgressDelegate::kDidBeginAnimation, &ZJTaskRingProgress::ZJRingProgressDidBeginAnimation);
  t.method(ZJRingProgressDelegate::kDidStopAnimation, &ZJTaskRingProgress::ZJRingProgressDidStopAnimation);
  t.method(ZJRingProgressDelegate::kDidRedraw, &ZJTaskRingProgress::ZJRingProgressDidRedraw);
}

// Width and frame must be set before touchRingProgress, which builds the ring from them. The
// normal ring exists from here on, so other methods use it without a null check.
void ZJTaskRingProgress::initialize() {
  const CGRect f = frame();
  ringWidth_ = 1;
  ringOutsideRidius_ = f.size.width / 2;
  ringFrame_ = CGRectMake(0, 0, f.size.width, f.size.height);
  touchRingProgress();
}

// Does nothing while self() is null, as during construction, so later calls repeat it. A ring that
// already has a delegate keeps it.
void ZJTaskRingProgress::adoptRings() {
  Id me = self();
  if (!me) return;
  if (ringProgress_ && !ringProgress_->delegate()) ringProgress_->setDelegate(me);
  if (highSpeedRingProgress_ && !highSpeedRingProgress_->delegate()) highSpeedRingProgress_->setDelegate(me);
}

void ZJTaskRingProgress::touchRingProgress() {
  if (ringProgress_) return;
  ringProgress_ = std::make_shared<ZJRingProgress>(ringFrame_);
  ringProgress_->setRingWidth(ringWidth_);
  insertSubviewAtIndex(ringProgress_, 0);
  adoptRings();
}

// Sets the ring up without adding it to the view, which startHighSpeedAnimation does. Progress 1
// makes it a full circle.
void ZJTaskRingProgress::touchHighSpeedRingProgress() {
  if (highSpeedRingProgress_) return;
  highSpeedRingProgress_ = std::make_shared<ZJRingProgress>(ringFrame_);
  highSpeedRingProgress_->setProgress(1);
  highSpeedRingProgress_->setRingWidth(ringWidth_);
  highSpeedRingProgress_->setSpotAnimationDuration(kBurstDuration);
  highSpeedRingProgress_->setSpotSpeed(2);
  highSpeedRingProgress_->setAccelerate(0.25);
  adoptRings();
}

void ZJTaskRingProgress::setRingWidth(double w) {
  // Comes first, because the redraw below sends a message that has to reach this view to move the
  // attached view.
  adoptRings();
  ringWidth_ = w;
  ringProgress_->setRingWidth(w);
  if (highSpeedRingProgress_) highSpeedRingProgress_->setRingWidth(w);
}

void ZJTaskRingProgress::setRingOutsideRidius(double r) {
  adoptRings();
  ringOutsideRidius_ = r;
  const double w = frame().size.width;
  // Centres the ring by the width alone: a frame 100 wide and r 40 give (10, 10, 80, 80).
  ringFrame_ = CGRectMake(w / 2 - r, w / 2 - r, 2 * r, 2 * r);
  ringProgress_->setFrame(ringFrame_);
  if (highSpeedRingProgress_) highSpeedRingProgress_->setFrame(ringFrame_);
}

void ZJTaskRingProgress::setProgressImage(std::shared_ptr<UIImage> image) {
  progressImage_ = image;
  ringProgress_->setProgressImage(std::move(image));
}

void ZJTaskRingProgress::setSpotImage(std::shared_ptr<UIImage> image) {
  spotImage_ = image;
  ringProgress_->setSpotImage(image);
}

void ZJTaskRingProgress::setHighSpeedProgressImage(std::shared_ptr<UIImage> image) {
  highSpeedProgressImage_ = image;
  // Setting a high-speed image creates the ring; while there is none, startHighSpeedAnimation does
  // nothing.
  touchHighSpeedRingProgress();
  highSpeedRingProgress_->setProgressImage(std::move(image));
}

void ZJTaskRingProgress::setHighSpeedSpotImage(std::shared_ptr<UIImage> image) {
  highSpeedSpotImage_ = image;
  touchHighSpeedRingProgress();
  highSpeedRingProgress_->setSpotImage(image);
}

void ZJTaskRingProgress::setProgress(double p) {
  adoptRings();
  progress_ = p;
  ringProgress_->setProgress(p);
}

void ZJTaskRingProgress::setRingWithHeadAndTail(double head, double tail) { ringProgress_->setRingWithHeadAndTail(head, tail); }

void ZJTaskRingProgress::setDefaultSpotAngle(double angle) { ringProgress_->setDefaultSpotAngle(angle); }

void ZJTaskRingProgress::setHighSpeedDefaultSpotAngle(double angle) {
  // Has no effect before the high-speed ring exists, so a high-speed image has to be set first.
  if (highSpeedRingProgress_) highSpeedRingProgress_->setDefaultSpotAngle(angle);
}

bool ZJTaskRingProgress::isRoundEnd() const { return ringProgress_->isRoundEnd(); }

void ZJTaskRingProgress::setIsRoundEnd(bool r) {
  ringProgress_->setIsRoundEnd(r);
  if (highSpeedRingProgress_) highSpeedRingProgress_->setIsRoundEnd(r);
}

bool ZJTaskRingProgress::headRoundEnd() const { return ringProgress_->headRoundEnd(); }
void ZJTaskRingProgress::setHeadRoundEnd(bool r) { ringProgress_->setHeadRoundEnd(r); }
bool ZJTaskRingProgress::tailRoundEnd() const { return ringProgress_->tailRoundEnd(); }
void ZJTaskRingProgress::setTailRoundEnd(bool r) { ringProgress_->setTailRoundEnd(r); }

void ZJTaskRingProgress::setEndPointAttachedView(std::shared_ptr<UIView> view) {
  adoptRings();
  if (endPointAttachedView_) endPointAttachedView_->removeFromSuperview();
  endPointAttachedView_ = std::move(view);
  if (!endPointAttachedView_) return;
  endPointAttachedView_->setCenter(ringProgress_->currentEndPoint());
  addSubview(endPointAttachedView_);
  followEndPoint();
}

void ZJTaskRingProgress::followEndPoint() {
  if (!endPointAttachedView_) return;
  if (endPointAttachedView_->isHidden() != ringProgress_->isHidden())
    endPointAttachedView_->setHidden(ringProgress_->isHidden());
  // The end point in the ring's own coordinates.
  endPointAttachedView_->setCenter(ringProgress_->currentEndPoint());
}

void ZJTaskRingProgress::displayUpdate(double seconds) {
  adoptRings();
  // One ring gets the time: the normal spot stands still during a burst.
  if (highSpeed_ && highSpeedRingProgress_)
    highSpeedRingProgress_->displayUpdate(seconds);
  else
    ringProgress_->displayUpdate(seconds);
}

void ZJTaskRingProgress::startHighSpeedAnimation() {
  platform::assertMainThread();
  adoptRings();
  // highSpeed_ stays set until the fade back has ended, so a second start before that is ignored.
  if (!highSpeedRingProgress_ || highSpeed_) return;
  highSpeed_ = true;
  auto high = highSpeedRingProgress_;
  auto normal = ringProgress_;
  insertSubviewAboveSubview(high, normal);
  high->setAlpha(0);
  // The end of an earlier burst leaves the ring hidden.
  high->setHidden(false);
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kCrossFadeDuration, 0, 0,
      [&] {
        high->setAlpha(1);
        normal->setAlpha(0);
      },
      // The ring's own layer keeps this animation: a strong hold on the ring here would be a cycle
      // that only the animation's end breaks.
      [weakHigh = std::weak_ptr<ZJRingProgress>(high)](bool) {
        if (auto ring = weakHigh.lock()) ring->setAlpha(1);
      });
}

void ZJTaskRingProgress::ZJRingProgressDidBeginAnimation(const std::shared_ptr<ZJRingProgress>&) {}

void ZJTaskRingProgress::ZJRingProgressDidStopAnimation(const std::shared_ptr<ZJRingProgress>& ring) {
  // Messages from the normal ring end here; a burst is over when the high-speed ring's duration
  // has passed.
  if (!ring || ring != highSpeedRingProgress_) return;
  auto high = highSpeedRingProgress_;
  auto normal = ringProgress_;
  normal->setAlpha(0);
  std::weak_ptr<NSObject> me = weak_from_this();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kCrossFadeDuration, 0, 0,
      [&] {
        high->setAlpha(0);
        normal->setAlpha(1);
      },
      [me, weakHigh = std::weak_ptr<ZJRingProgress>(high), weakNormal = std::weak_ptr<ZJRingProgress>(normal)](bool) {
        if (auto ring = weakNormal.lock()) ring->setAlpha(1);
        auto ring = weakHigh.lock();
        if (ring) ring->setHidden(true);
        // From here displayUpdate serves the normal ring and a new burst can start. The high-speed
        // ring leaves the view but stays in highSpeedRingProgress_ for reuse.
        if (auto view = std::dynamic_pointer_cast<ZJTaskRingProgress>(me.lock())) view->highSpeed_ = false;
        if (ring) ring->removeFromSuperview();
      });
}

void ZJTaskRingProgress::ZJRingProgressDidRedraw(const std::shared_ptr<ZJRingProgress>& ring) {
  // Redraws of the high-speed ring must not move the attached view, which marks the end of the
  // normal one.
  if (ring && ring == ringProgress_) followEndPoint();
}
