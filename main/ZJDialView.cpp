/*
 * Draws a round speed gauge from stacked images, arc rings, five marks and a needle, and moves it
 * between its states. A state request enters at setToState, which queues it while isAnimating_ is
 * set, replays the states on the way for some jumps, and otherwise lets transition start the
 * animations before setState stores the new state. When a needle turn ends,
 * animationDidStopFinished clears isAnimating_, tells the delegate and runs the next queued
 * request. Standby instead loops a fade that also counts as an animation, so requests made during
 * it wait for its next checkpoint. The speeds should be set before the first request, since
 * transition reads origin_ and max_.
 */
#include "main/ZJDialView.h"

#include <cmath>
#include <cstdio>

#include "foundation/UIColor+X.h"
#include "main/SpeedText.h"

namespace {

constexpr const char* kStateKeyPath = "self.state";
// Needle turns share this one key, so a new turn takes the place of the one before it on the
// layer.
constexpr const char* kRotationKey = "rotation";
constexpr const char* kBreathKey = "breath";

// The accelerated rings' share at state 2: the single-precision value of 100/3.
const double kOneThirdPercent = static_cast<double>(100.0f / 3.0f);

// Screen angles (radians, clockwise from 3 o'clock) and needle angles.
constexpr double kUnaccStart = -7 * M_PI / 6;
// The needle's zero lies at -210 degrees on screen and the accelerated rings begin at -150, which
// is 60 degrees on and so exactly where kNeedleOrigin points.
constexpr double kAccStart = -5 * M_PI / 6;
constexpr double kNeedleOrigin = M_PI / 3;
// 120 degrees is 60 into the 180 degrees of the accelerated rings, one third of them;
// kOneThirdPercent must change together with this angle or needle and rings part.
constexpr double kNeedleThird = 2 * M_PI / 3;
// 240 degrees from the needle's zero is where the accelerated half circle ends: 60 + 180.
constexpr double kNeedleMax = 4 * M_PI / 3;

std::shared_ptr<UIColor> ringGreen() { return UIColor::greenColor()->colorWithAlphaComponent(0.6); }

std::shared_ptr<UIImageView> imageViewOnBounds(const CGRect& bounds, const std::string& image) {
  auto v = std::make_shared<UIImageView>(bounds);
  v->setImage(UIImage::imageNamed(image));
  return v;
}

// A ring on the dial's bounds between 0.26 and 0.43 of its height.
std::shared_ptr<QYCircleView> makeRing(const CGRect& bounds, double startAngle, double share) {
  // The share passed on is a fraction of the full circle (0.5 is 180 degrees), unlike
  // setPercentDuration, which counts from 0 to 100 within the ring's own arc. For a height of 300
  // the radii are 78 and 129.
  auto ring = std::make_shared<QYCircleView>(bounds);
  ring->setInnerCircleRadius(0.26 * bounds.size.height);
  ring->setOuterCircleRadius(0.43 * bounds.size.height);
  ring->setStartAngle(startAngle);
  ring->setPercentage(share);
  ring->setMediaTimeFunction(kCAMediaTimingFunctionEaseInEaseOut);
  return ring;
}

std::shared_ptr<QYCircleView> makeGreenRing(const CGRect& bounds, double startAngle, double share) {
  auto ring = makeRing(bounds, startAngle, share);
  ring->setIsGradient(true);
  ring->setColor(ringGreen());
  return ring;
}

// The marks between 0 and max: origin and two thirds of the way on from it, or, with origin 0,
// quarters of max. Integer divisions truncate toward zero; the span is taken in 128 bits, as
// max - origin of two 64-bit values may not fit in 64.
struct InnerMarks {
  std::int64_t second, third, fourth;
};
// With origin 10 and max 40 the marks are 10, 20 and 30. With origin 0 and max 50 they are 12, 24
// and 36, because the quarter is truncated before it is multiplied.
InnerMarks innerMarks(std::int64_t origin, std::int64_t max) {
  if (origin == 0) return {max / 4, 2 * (max / 4), 3 * (max / 4)};
  const __int128 span = static_cast<__int128>(max) - origin;
  return {origin, static_cast<std::int64_t>(origin + span / 3), static_cast<std::int64_t>(origin + 2 * (span / 3))};
}

}  // namespace

// Subviews are added from back to front, so the needle covers rings and marks, and the two speed
// labels lie over the needle. The breath ring is built here but joins the view later, in
// showBreathLayer.
ZJDialView::ZJDialView(const CGRect& frame) : UIView(frame) {
  const CGRect b = bounds();
  const double W = frame.size.width;
  const double H = frame.size.height;
  state_ = ZJDialViewState::standby;

  base_ = imageViewOnBounds(b, "dial_base");
  base_->setAlpha(0);
  addSubview(base_);
  standBy_ = imageViewOnBounds(b, "dial_standby");
  standBy_->setAlpha(0);
  addSubview(standBy_);

  // One sixth of a circle is 60 degrees, the stretch from zero to the origin mark. The image for
  // it, unacc_, is not added as a subview: its layer goes into this ring when unaccelerate is
  // entered from standby.
  scaleMarkUnacc_ = makeRing(b, kUnaccStart, 1.0 / 6);
  scaleMarkUnacc_->setIsMask(true);
  scaleMarkUnacc_->setDuration(0.5);
  unacc_ = imageViewOnBounds(b, "dial_unacc");
  addSubview(scaleMarkUnacc_);

  scaleMarkAccIng_ = makeRing(b, kAccStart, 0.5);
  scaleMarkAccIng_->setIsMask(true);
  scaleMarkAccIng_->setAnimated(false);
  scaleMarkAccIng_->layer()->addSublayer(scaleMark()->layer());
  scaleMarkAccIng_->stroke();
  // The ring starts practically empty; the transitions fill it later to a third or to the whole.
  scaleMarkAccIng_->setPercentDuration(0.01, 0);
  addSubview(scaleMarkAccIng_);

  acceleratingView_ = makeGreenRing(b, kAccStart, 0.5);
  acceleratingView_->setAnimated(false);
  acceleratingView_->stroke();
  acceleratingView_->setPercentDuration(0.01, 0);
  addSubview(acceleratingView_);

  mark1_ = createLabelAtIndex(0);
  mark2_ = createLabelAtIndex(1);
  mark3_ = createLabelAtIndex(2);
  mark4_ = createLabelAtIndex(3);
  mark5_ = createLabelAtIndex(4);
  for (const auto& m : {mark1_, mark2_, mark3_, mark4_, mark5_}) addSubview(m);

  watchHand_ = imageViewOnBounds(b, "dial_watchHand");
  watchHand_->setHidden(true);
  addSubview(watchHand_);

  // The speed sits directly above the dial's centre and the operator's name directly below it,
  // both centred horizontally.
  currentSpeedLabel_ = std::make_shared<QYAnimateLabel>(CGRectMake(W / 2 - 40, H / 2 - 20, 80, 20));
  currentSpeedLabel_->setTextColor(UIColor::whiteColor());
  currentSpeedLabel_->setFont(UIFont::systemFontOfSize(24));
  currentSpeedLabel_->setTextAlignment(NSTextAlignmentCenter);
  currentSpeedLabel_->setHidden(true);
  currentSpeedLabel_->setTextFormat("%.0fM");
  currentSpeedLabel_->setUnit(1);
  currentSpeedLabel_->setCurrentNum(0);
  addSubview(currentSpeedLabel_);

  operatorLabel_ = std::make_shared<UILabel>(CGRectMake(W / 2 - 30, H / 2, 60, 20));
  operatorLabel_->setTextColor(UIColorX::colorWithHexString("#cfdae3"));
  operatorLabel_->setFont(UIFont::systemFontOfSize(12));
  operatorLabel_->setTextAlignment(NSTextAlignmentCenter);
  operatorLabel_->setHidden(true);
  addSubview(operatorLabel_);

  breathLayer_ = makeGreenRing(b, kAccStart, 0.5);
  breathLayer_->setAnimated(false);
  breathLayer_->setAlpha(0);

  isStandby_ = true;
  // The fade sets isAnimating_ at once, so the first state request after construction is queued
  // and runs at the fade's next checkpoint.
  doCycleAnimationInStandByState();
  // Switched on last, so that state changes reach the observer from here on and not during
  // construction.
  observingState_ = true;
}

ZJDialView::~ZJDialView() { observingState_ = false; }

std::shared_ptr<UIImageView> ZJDialView::scaleMark() const { return imageViewOnBounds(bounds(), "dial_accelerator"); }

// The overlay is made on first use. The standby transition tests the disable_ field itself, so
// that a dial which was never disabled does not create it just to remove it.
const std::shared_ptr<UIImageView>& ZJDialView::disable() {
  if (!disable_) disable_ = imageViewOnBounds(bounds(), "dial_disable");
  return disable_;
}

// Wraps a completion that captures a bare this: it may arrive after the dial is destroyed, and
// then the expired alive_ token makes it do nothing. The finished flag is ignored, so an
// interrupted fade continues the chain too.
std::function<void(bool)> ZJDialView::whileAlive(std::function<void()> action) {
  std::weak_ptr<int> alive = alive_;
  return [alive, action = std::move(action)](bool) {
    if (alive.lock()) action();
  };
}

// ---- labels

std::shared_ptr<UILabel> ZJDialView::createLabelAtIndex(std::int64_t index) {
  const double W = frame().size.width;
  const double single65 = static_cast<double>(0.65f);
  const double singleSixth = static_cast<double>(1.0f / 6.0f);
  const double single30 = static_cast<double>(0.3f);
  const double single1633 = static_cast<double>(0.16333333f);
  CGRect f;
  NSTextAlignment alignment = NSTextAlignmentLeft;
  switch (index) {
    case 0:
      f = CGRectMake(0.175 * W, single65 * W, 50, 12.5);
      break;
    case 1:
      f = CGRectMake(singleSixth * W, single30 * W, 50, 12.5);
      break;
    case 2:
      f = CGRectMake(W / 2 - 25, 37.5, 50, 12.5);
      alignment = NSTextAlignmentCenter;
      break;
    case 3:
      f = CGRectMake(W - single1633 * W - 50, 7.0 / 24 * W, 50, 12.5);
      alignment = NSTextAlignmentRight;
      break;
    default:
      f = CGRectMake(W - 0.175 * W - 50, 79.0 / 120 * W, 50, 20);
      alignment = NSTextAlignmentRight;
      break;
  }
  auto label = std::make_shared<UILabel>(f);
  label->setTextAlignment(alignment);
  label->setHidden(true);
  return label;
}

// The last character, the unit, gets a smaller font than the digits: in "40M" at index 4, "40" is
// 21 points and "M" is 12. Index 4, the maximum, is also green.
std::shared_ptr<NSAttributedString> ZJDialView::attributedStringWithStringIndex(const std::string& text,
                                                                                std::int64_t index) {
  const bool last = index == 4;
  auto colour = last ? UIColorX::colorWithHexString("#79d73c") : UIColor::whiteColor()->colorWithAlphaComponent(0.8);
  auto out = NSMutableAttributedString::make(text, {{NSForegroundColorAttributeName, colour}});
  const std::size_t length = out->length();
  // Without this return, length - 1 would wrap around to a huge unsigned range.
  if (length == 0) return out;
  out->addAttributeValueRange(NSFontAttributeName, UIFont::systemFontOfSize(last ? 21 : 15),
                              NSMakeRange(0, length - 1));
  out->addAttributeValueRange(NSFontAttributeName, UIFont::systemFontOfSize(last ? 12 : 10),
                              NSMakeRange(length - 1, 1));
  return out;
}

// The block captures by reference, which is sound because UIKit runs an animation block before the
// call returns.
void ZJDialView::setLabelsHiddenWithAnimated(bool hidden, bool animated) {
  UIView::animateWithDurationAnimations(animated ? 0.3 : 0, [&] {
    for (const auto& l : {mark1_, mark2_, mark3_, mark4_, mark5_}) l->setHidden(hidden);
    currentSpeedLabel_->setHidden(hidden);
    operatorLabel_->setHidden(hidden);
  });
}

void ZJDialView::setOriginSpeedMaxSpeed(std::int64_t origin, std::int64_t max) {
  origin_ = origin;
  max_ = max;
  // A maximum of 0 means no scale: the mark texts stay as they were, and the stored 0 makes the
  // unaccelerate transition skip the needle and the labels.
  if (max == 0) return;
  const InnerMarks inner = innerMarks(origin, max);
  const std::int64_t values[] = {0, inner.second, inner.third, inner.fourth, max};
  const std::shared_ptr<UILabel> marks[] = {mark1_, mark2_, mark3_, mark4_, mark5_};
  for (std::int64_t i = 0; i < 5; ++i)
    marks[i]->setAttributedText(attributedStringWithStringIndex(speedtext::megabits(values[i]), i));

  if (origin == 0) {
    // The whole scale as one ring, which is not stroked.
    acceleratingView_->removeFromSuperview();
    // With origin 0 there is no separate first stretch, so the ring starts at the needle's zero
    // and spans two thirds of a circle, 240 degrees.
    acceleratingView_ = makeGreenRing(bounds(), kUnaccStart, 2.0 / 3);
    insertSubviewBelowSubview(acceleratingView_, watchHand_);
  }
}

void ZJDialView::setOperator(const std::string& name) { operatorLabel_->setText(name); }

void ZJDialView::setCurrentSpeedDuration(std::int64_t speed, double duration) {
  currentSpeedLabel_->animateToDuration(static_cast<double>(speed), duration);
}

// ---- state

void ZJDialView::setState(ZJDialViewState state) {
  const ZJDialViewState old = state_;
  state_ = state;
  // state_ is already the new value when the observer runs, so the observer has to take the old
  // one from the dictionary.
  if (!observingState_) return;
  auto change = NSDictionary::make(
      {{"old", NSNumber::make(static_cast<long long>(old))}, {"new", NSNumber::make(static_cast<long long>(state))}});
  observeValueForKeyPathOfObjectChangeContext(kStateKeyPath, self(), change, nullptr);
}

void ZJDialView::observeValueForKeyPathOfObjectChangeContext(const std::string& keyPath, const Id&,
                                                             const std::shared_ptr<NSDictionary>& change, void*) {
  if (keyPath != kStateKeyPath || !change) return;
  // Leaving unaccelerate stops the breathing for whichever state follows, so the transitions need
  // not do it. Entering unaccelerate is unaffected, as the old state is then a different one.
  Id old = change->objectForKey("old");
  if (old && platform::integerValue(old) == static_cast<long long>(ZJDialViewState::unaccelerate))
    showBreathLayer(false);
}

// Takes a single request. If it starts an animation, the rest wait for that one's end; if not,
// setToState calls back here for the next.
void ZJDialView::checkAndDoAnimationQueue() {
  if (animationQueue_.empty()) return;
  const ZJDialViewState next = animationQueue_.front();
  // Removed before the call, because setToState may append further states to the same queue.
  animationQueue_.pop_front();
  setToState(next);
}

void ZJDialView::setToState(ZJDialViewState s) {
  using enum ZJDialViewState;
  if (state_ == standby && s == standby) return;
  // Cleared even when the request is about to be queued, so that the standby fade stops at its
  // next checkpoint.
  if (s != standby && isStandby_) isStandby_ = false;
  if (isAnimating_) {
    animationQueue_.push_back(s);
    return;
  }
  // Nothing to animate, hence no end callback would come; the queue has to be moved on here.
  if (s == state_) {
    checkAndDoAnimationQueue();
    return;
  }
  // Counts nested calls. The inner requests of a replay must not drain the queue at their tail
  // while the outer request is still handing over its states.
  ++requestDepth_;
  const ZJDialViewState c = state_;
  // Some moves replay the states on the way instead, each as a request of its own.
  auto replay = [this](std::initializer_list<ZJDialViewState> states) {
    // The first state that starts an animation makes the later ones queue. From standby to
    // accelerated with origin 10, unaccelerate turns the needle at once, then accelerating and
    // accelerated follow, each started by the end of the turn before it.
    for (ZJDialViewState r : states) setToState(r);
  };
  // A value outside the enumeration is stored without any animation.
  if (s < standby || s > disable) {
    setState(s);
  } else if (c == disable && s == unaccelerate) {
    replay({standby, unaccelerate});
  } else if (c == disable && s == accelerating) {
    replay({standby, unaccelerate, accelerating});
  } else if (c == standby && s == accelerated) {
    replay({unaccelerate, accelerating, accelerated});
  } else {
    // The transition runs before the state is stored. A zero-length turn inside it therefore
    // reports the state being left, while timed turns end later and report the new one.
    transition(c, s);
    setState(s);
  }
  --requestDepth_;
  // A request that started no animation lets the next waiting one run, so none is left behind.
  if (requestDepth_ == 0 && !isAnimating_) checkAndDoAnimationQueue();
}

void ZJDialView::transition(ZJDialViewState c, ZJDialViewState s) {
  const std::string ease = kCAMediaTimingFunctionEaseInEaseOut;
  switch (s) {
    case ZJDialViewState::standby:
      base_->setAlpha(0);
      standBy_->setAlpha(0);
      watchHand_->setHidden(true);
      // A duration of 0 puts the needle back without a turn and drops the finished turn that still
      // holds it at its old angle.
      rotateViewToDurationOption(watchHand_, 0, 0, ease);
      currentSpeedLabel_->animateToDuration(0, 1.0);
      setLabelsHiddenWithAnimated(true, true);
      scaleMarkAccIng_->setPercentDuration(0, 0);
      acceleratingView_->setPercentDuration(0, 0);
      // Takes the unacc_ layer out again; the next move from standby to unaccelerate adds it back.
      scaleMarkUnacc_->cleanSublayers();
      if (disable_) disable_->removeFromSuperview();
      isStandby_ = true;
      doCycleAnimationInStandByState();
      break;

    case ZJDialViewState::unaccelerate:
      if (c == ZJDialViewState::standby) {
        base_->setHidden(false);
        watchHand_->setHidden(false);
        if (max_ != 0) {
          // With origin 0 the needle stays at zero and no turn starts, so the delegate hears no
          // end for this state and the next queued request runs immediately.
          if (origin_ != 0) {
            scaleMarkUnacc_->layer()->addSublayer(unacc_->layer());
            scaleMarkUnacc_->stroke();
            rotateViewToDurationOption(watchHand_, kNeedleOrigin, 0.5, ease);
            currentSpeedLabel_->animateToDuration(static_cast<double>(origin_), 0.5);
          }
          setLabelsHiddenWithAnimated(false, true);
        }
        showBreathLayer(true);
      } else if (c == ZJDialViewState::accelerating || c == ZJDialViewState::accelerated) {
        // Coming back from a faster state, needle, rings and number all take 0.6 seconds, so they
        // reach the origin mark together.
        rotateViewToDurationOption(watchHand_, kNeedleOrigin, 0.6, ease);
        scaleMarkAccIng_->setPercentDuration(0, 0.6);
        acceleratingView_->setPercentDuration(0, 0.6);
        currentSpeedLabel_->animateToDuration(static_cast<double>(origin_), 0.6);
        showBreathLayer(true);
      }
      break;

    case ZJDialViewState::accelerating: {
      // For origin 10 and max 40 this is 20, the value written at the third mark, where the
      // needle's 120 degrees also points.
      const std::int64_t target = innerMarks(origin_, max_).third;  // the third mark's value
      if (c == ZJDialViewState::unaccelerate || c == ZJDialViewState::accelerated) {
        for (const auto& ring : {scaleMarkAccIng_, acceleratingView_}) {
          if (c == ZJDialViewState::unaccelerate) {
            // The rings may still be hidden from the disable state or hold an old fill, so they
            // are emptied and shown first. From accelerated they are left alone and shrink from
            // full to a third.
            ring->setPercentDuration(0, 0);
            ring->setHidden(false);
          }
          ring->setPercentDuration(kOneThirdPercent, 1.0);
        }
        rotateViewToDurationOption(watchHand_, kNeedleThird, 1.0, ease);
      }
      if (c >= ZJDialViewState::standby && c <= ZJDialViewState::accelerated) setCurrentSpeedDuration(target, 1.0);
      break;
    }

    // A jump from standby does not arrive here directly, since setToState replays the states
    // between. The turn started here gives the delegate its end in accelerated.
    case ZJDialViewState::accelerated:
      if (c == ZJDialViewState::unaccelerate || c == ZJDialViewState::accelerating) {
        scaleMarkAccIng_->setPercentDuration(100, 1.0);
        acceleratingView_->setPercentDuration(100, 1.0);
        rotateViewToDurationOption(watchHand_, kNeedleMax, 1.0, ease);
        setCurrentSpeedDuration(max_, 1.0);
      }
      break;

    case ZJDialViewState::disable: {
      auto& overlay = disable();
      overlay->setAlpha(0);
      // Placed below the needle, so the needle stays visible on the greyed or changed face while
      // it swings back to zero.
      insertSubviewBelowSubview(overlay, watchHand_);
      UIView::animateWithDurationAnimations(0.5, [&] { overlay->setAlpha(1); });
      base_->setHidden(false);
      watchHand_->setHidden(false);
      operatorLabel_->setHidden(false);
      currentSpeedLabel_->setHidden(false);
      setLabelsHiddenWithAnimated(true, true);
      rotateViewToDurationOption(watchHand_, 0, 1.0, ease);
      acceleratingView_->setHidden(true);
      scaleMarkAccIng_->setHidden(true);
      unacc_->layer()->removeFromSuperlayer();
      break;
    }
    default:
      break;
  }
}

// ---- animations

void ZJDialView::doCycleAnimationInStandByState() {
  isAnimating_ = true;
  UIView::animateWithDurationAnimationsCompletion(
      0.1, [this] { standBy_->setAlpha(1); }, whileAlive([this] {
        UIView::animateWithDurationAnimationsCompletion(
            0.1, [this] { base_->setAlpha(1); }, whileAlive([this] {
              // A standby asked again while in standby would change nothing.
              while (!animationQueue_.empty() && animationQueue_.front() == ZJDialViewState::standby &&
                     state_ == ZJDialViewState::standby)
                animationQueue_.pop_front();
              // Waiting requests end the cycle here: it would otherwise never let them run.
              if (!isStandby_ || !animationQueue_.empty()) {
                // The loop ends with base_ fully opaque, which the following states rely on: they
                // unhide it but do not set its alpha.
                isStandby_ = false;
                // Must be cleared before the queue is run, or setToState would put the request
                // straight back into it.
                isAnimating_ = false;
                checkAndDoAnimationQueue();
                return;
              }
              UIView::animateWithDurationAnimationsCompletion(
                  0.6,
                  [this] {
                    standBy_->setAlpha(0);
                    base_->setAlpha(0);
                  },
                  whileAlive([this] { doCycleAnimationInStandByState(); }));
            }));
      }));
}

// Angles are absolute, in radians from the needle's zero. A duration of 0 or less acts at once and
// calls the delegate before returning; a longer one returns immediately and ends in
// animationDidStopFinished.
void ZJDialView::rotateViewToDurationOption(const std::shared_ptr<UIView>& view, double angle, double duration,
                                            const std::string& option) {
  if (duration <= 0) {
    // The turn that ended last keeps showing its end unless it goes.
    view->layer()->removeAnimationForKey(kRotationKey);
    view->setTransform(CGAffineTransformMakeRotation(angle));
    currentRadians_ = angle;
    tellDelegate();
    return;
  }
  isAnimating_ = true;
  auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  // The animation does not alter the view's own transform, so the starting angle has to come from
  // currentRadians_.
  turn->setFromValue(NSNumber::make(currentRadians_));
  turn->setToValue(NSNumber::make(angle));
  turn->setDuration(duration);
  turn->setTimingFunction(CAMediaTimingFunction::functionWithName(option));
  // Filling forwards without removal keeps the needle at the end angle; otherwise it would jump
  // back to the view's transform when the turn finishes.
  turn->setFillMode(kCAFillModeForwards);
  turn->setRemovedOnCompletion(false);
  // The pointer shares the dial's ownership while pointing at its delegate base. The dial must be
  // held by a shared_ptr, as the callback it receives is what clears isAnimating_.
  if (auto me = self()) turn->setDelegate(std::shared_ptr<CAAnimationDelegate>(me, this));
  view->layer()->addAnimationForKey(turn, kRotationKey);
  // Holds the target from the start of the turn, not the angle currently on screen.
  currentRadians_ = angle;
}

void ZJDialView::animationDidStopFinished(CAAnimation&, bool) {
  // The order matters: with the flag cleared first, the delegate can request a state that starts
  // directly, and the delegate is told before the queue moves state_ on.
  isAnimating_ = false;
  tellDelegate();
  checkAndDoAnimationQueue();
}

void ZJDialView::tellDelegate() {
  if (auto d = delegate()) d->dialViewEndAnimationWithState(*this, state_);
}

void ZJDialView::showBreathLayer(bool on) {
  // Inserted on every call, since the ring is not in the view at first and must come to lie just
  // under the needle.
  insertSubviewBelowSubview(breathLayer_, watchHand_);
  breathLayer_->stroke();
  if (!on) {
    // Removing the pulse alone brings back the ring's own alpha, which is kept at 0, so it
    // vanishes.
    breathLayer_->layer()->removeAllAnimations();
    breathLayer_->setAlpha(0);
    return;
  }
  auto pulse = CAKeyframeAnimation::animationWithKeyPath("opacity");
  // Opacity goes from 0 to 1 at one second and back to 0 at two, so the endless repeat has no
  // visible jump.
  pulse->setValues(NSArray::make({NSNumber::make(0.0), NSNumber::make(1.0), NSNumber::make(0.0)}));
  pulse->setKeyTimes(NSArray::make({NSNumber::make(0.0), NSNumber::make(0.5), NSNumber::make(1.0)}));
  pulse->setDuration(2.0);
  pulse->setRepeatCount(kCARepeatForever);
  breathLayer_->layer()->addAnimationForKey(pulse, kBreathKey);
}
