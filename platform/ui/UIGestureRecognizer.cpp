/*
 * Runs simulated gestures: a simulate call checks that the recogniser may fire, then deliver
 * records state, location and touch count and notifies targets and blocks. Taps, swipes and long
 * presses ask canFire, while pans ask canFireAt and canBeginAt when they begin. Locations are held
 * in the coordinates of the recogniser's own view. Pans also keep a start and a last point, from
 * which translation and velocity are derived.
 */
#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/UITouch.h"
#include "platform/ui/UIView.h"

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
  return view_ ? std::static_pointer_cast<UIView>(view_->self()) : nullptr;
}

void UIGestureRecognizer::addTargetAction(const Id& target, const std::string& action) {
  if (!target || action.empty()) return;
  // The same target and action pair is stored once, so it is not called twice per delivery; one
  // target may still have several actions.
  for (const auto& t : targets_)
    if (t.target.lock() == target && t.action == action) return;
  targets_.push_back({target, action});
}

void UIGestureRecognizer::removeTargetAction(const Id& target, const std::string& action) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) {
                                  auto held = t.target.lock();
                                  // A null target or an empty action acts as a wildcard; with
                                  // both, the whole list is cleared, expired targets included.
                                  // Blocks are unaffected.
                                  return (!target || held == target) && (action.empty() || t.action == action);
                                }),
                 targets_.end());
}

CGPoint UIGestureRecognizer::locationInView(const UIView* other) const {
  auto v = view();
  if (!v) return location_;
  return v->convertPointToView(location_, other);
}

bool UIGestureRecognizer::canFire() const {
  auto v = view();
  if (!enabled_ || !v || !v->canReceiveTouches()) return false;
  auto d = delegate_.lock();
  // There is no touch object on this path, so the delegate must cope with a null touch.
  return !d || d->gestureRecognizerShouldReceiveTouch(const_cast<UIGestureRecognizer&>(*this), nullptr);
}

bool UIGestureRecognizer::canFireAt(CGPoint point) const {
  auto v = view();
  if (!enabled_ || !v || !v->canReceiveTouches()) return false;
  auto d = delegate_.lock();
  if (!d) return true;
  auto under = v->hitTestWithEvent(point, nullptr);
  // If the hit test finds nothing, the touch is placed on the recogniser's own view. The point is
  // converted because a touch on a subview uses that subview's coordinates.
  auto touchView = under ? under : v;
  auto touch = std::make_shared<UITouch>(touchView, v->convertPointToView(point, touchView.get()));
  return d->gestureRecognizerShouldReceiveTouch(const_cast<UIGestureRecognizer&>(*this), touch);
}

bool UIGestureRecognizer::shouldRequireFailureOfGestureRecognizer(UIGestureRecognizer& other) {
  auto d = delegate_.lock();
  return d && d->gestureRecognizerShouldRequireFailureOfGestureRecognizer(*this, other);
}

bool UIGestureRecognizer::shouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer& other) {
  auto d = delegate_.lock();
  return d && d->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*this, other);
}

CGPoint UIGestureRecognizer::viewCenter() const {
  auto v = view();
  if (!v) return CGPointZero;
  CGRect b = v->bounds();
  return {CGRectGetMidX(b), CGRectGetMidY(b)};
}

void UIGestureRecognizer::deliver(UIGestureRecognizerState state, CGPoint location, std::size_t touches) {
  // Holds the recogniser while actions run, since one of them may drop its last other owner; it is
  // also the argument for actions ending in a colon.
  auto keep = self();
  state_ = state;
  location_ = location;
  touches_ = touches;
  // Copies: an action may change the recogniser's targets.
  auto targets = targets_;
  auto blocks = blocks_;
  // Fields are set by now, so actions read the new state. A target removed by an earlier action is
  // still called in this round, and an added one waits for the next.
  for (const auto& t : targets) {
    Id target = t.target.lock();
    if (!target) continue;
    if (!t.action.empty() && t.action.back() == ':') target->performSelector(t.action, {keep});
    else target->performSelector(t.action, {});
  }
  for (const auto& b : blocks) b(*this);
  // Only the touch count is cleared; state and location stay readable after the gesture.
  if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
      state == UIGestureRecognizerStateFailed)
    touches_ = 0;
}

bool UITapGestureRecognizer::simulateTapAt(CGPoint point) {
  if (!canFire()) return false;
  deliver(UIGestureRecognizerStateRecognized, point, touchesRequired_);
  return true;
}

bool UITapGestureRecognizer::simulateTap() { return simulateTapAt(viewCenter()); }

bool UISwipeGestureRecognizer::simulateSwipe(UISwipeGestureRecognizerDirection direction) {
  // direction_ is a bit mask: Right | Left is 3, so Left (2) matches and Up (4) does not.
  if (!canFire() || !(direction_ & direction)) return false;
  deliver(UIGestureRecognizerStateRecognized, viewCenter(), touchesRequired_);
  return true;
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const {
  return {last_.x - start_.x, last_.y - start_.y};
}

void UIPanGestureRecognizer::setTranslationInView(CGPoint translation, const UIView*) {
  // Shifts the start so that later movement adds to the given value: with the last point at x 50,
  // setting 0 moves the start to 50, and a step to 60 then reads 10.
  start_ = {last_.x - translation.x, last_.y - translation.y};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView*) const { return velocity_; }

bool UIPanGestureRecognizer::simulatePanState(UIGestureRecognizerState state, CGPoint point, std::size_t touches) {
  if (state == UIGestureRecognizerStateBegan) {
    // Refusals come before any field changes, so a rejected start leaves the previous pan's values
    // intact.
    if (touches < minTouches_ || touches > maxTouches_) return false;
    if (!canFireAt(point) || !canBeginAt(point)) return false;
    panTouches_ = touches;
    start_ = last_ = point;
    velocity_ = CGPointZero;
  } else {
    if (this->state() != UIGestureRecognizerStateBegan && this->state() != UIGestureRecognizerStateChanged) return false;
    // Velocity is the distance covered by the latest step, not divided by time; it must be
    // computed before last_ is overwritten.
    velocity_ = {point.x - last_.x, point.y - last_.y};
    last_ = point;
  }
  deliver(state, point, panTouches_);
  return true;
}

bool UIPanGestureRecognizer::simulatePan(const std::vector<CGPoint>& points, std::size_t touches) {
  if (points.empty() || !simulatePanState(UIGestureRecognizerStateBegan, points.front(), touches)) return false;
  for (std::size_t i = 1; i < points.size(); ++i) simulatePanState(UIGestureRecognizerStateChanged, points[i]);
  // The end repeats the last point, so its actions see the full translation but a velocity of
  // zero.
  simulatePanState(UIGestureRecognizerStateEnded, points.back());
  return true;
}

bool UIScreenEdgePanGestureRecognizer::canBeginAt(CGPoint point) const {
  auto v = view();
  if (!v) return false;
  const CGRect b = v->bounds();
  // One watched edge is enough, and the limit is strict: in a view 320 wide, x 301 is 19 from the
  // right edge and passes, while x 300 does not. With UIRectEdgeNone no pan begins.
  return ((edges_ & UIRectEdgeLeft) && point.x - CGRectGetMinX(b) < kEdgeWidth) ||
         ((edges_ & UIRectEdgeRight) && CGRectGetMaxX(b) - point.x < kEdgeWidth) ||
         ((edges_ & UIRectEdgeTop) && point.y - CGRectGetMinY(b) < kEdgeWidth) ||
         ((edges_ & UIRectEdgeBottom) && CGRectGetMaxY(b) - point.y < kEdgeWidth);
}

bool UILongPressGestureRecognizer::simulateLongPressAt(CGPoint point) {
  if (!canFire()) return false;
  // canFire is asked once, so Ended follows even if an action on Began disables the recogniser.
  deliver(UIGestureRecognizerStateBegan, point);
  deliver(UIGestureRecognizerStateEnded, point);
  return true;
}

bool UILongPressGestureRecognizer::simulateLongPress() { return simulateLongPressAt(viewCenter()); }
