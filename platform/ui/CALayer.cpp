/*
 * Runs a layer's animations beside its model values, and keeps its geometry, tree, display marks
 * and keyed values. A changed value reaches didChangeAnimatable, which makes an animation for the
 * open view block or, on a layer without a view, for the open transaction. addAnimationForKey
 * copies it, joins it to a group and queues its end on the main queue; the group calls back once
 * it is closed and its last copy has stopped. Presentation values are worked out on request from
 * the model and the running list. The stacks of blocks, transactions and holds are shared by all
 * layers.
 */
#include "platform/ui/CALayer.h"

#include <algorithm>
#include <cmath>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIView.h"

using platform::DispatchQueue;

namespace platform::ui {

namespace {
// The animation blocks and transactions open on the main thread, innermost last.
std::vector<ViewAnimationSettings>& viewAnimationStack() {
  static auto& slot = platform::SharedValue<std::vector<ViewAnimationSettings>>::make();
  return slot.unlocked();
}

struct TransactionFrame {
  double duration = -1;  // not set
  std::shared_ptr<CAMediaTimingFunction> timing;
  bool disableActions = false;
  // Shared with the group's callback, which begin() makes before the block is known;
  // setCompletionBlock fills it in later.
  std::shared_ptr<std::function<void()>> completion;
  std::shared_ptr<AnimationGroup> group;
};
std::vector<TransactionFrame>& transactionStack() {
  static auto& slot = platform::SharedValue<std::vector<TransactionFrame>>::make();
  return slot.unlocked();
}
// The pointer goes into the stack's vector, so it is good only until the next begin or commit. It
// is null outside a transaction.
TransactionFrame* currentTransaction() {
  auto& s = transactionStack();
  return s.empty() ? nullptr : &s.back();
}
}  // namespace

ViewAnimationSettings* currentViewAnimation() {
  auto& s = viewAnimationStack();
  return s.empty() ? nullptr : &s.back();
}
void pushViewAnimation(ViewAnimationSettings settings) { viewAnimationStack().push_back(std::move(settings)); }
void popViewAnimation() {
  auto& s = viewAnimationStack();
  if (!s.empty()) s.pop_back();
}

// The handler holds the group, so a group with copies still running outlives the block or
// transaction that made it. A copy has room for one stop handler, so it can count in one group
// only.
void AnimationGroup::track(CAAnimation& animation) {
  ++added_;
  ++running_;
  animation.setStopHandler([self = shared_from_this()](bool finished) { self->stopped(finished); });
}

// Fires only after close(), since more copies may join before that even when none is running. With
// two copies in a closed group, the first stop leaves running_ at 1, and the second brings it to 0
// and calls back; if either did not finish, the callback gets false.
void AnimationGroup::stopped(bool finished) {
  if (running_ > 0) --running_;
  if (!finished) allFinished_ = false;
  if (closed_ && running_ == 0 && !fired_) {
    fired_ = true;
    // The callback is moved out before it is called, so the group no longer holds it or what it
    // captured, whatever the callback does.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(allFinished_);
  }
}

void AnimationGroup::close() {
  closed_ = true;
  // Copies are still running, so the last call to stopped() fires the callback.
  if (running_ > 0) return;
  // Nothing animates: the group ends on the next turn, never inside the call that made it.
  DispatchQueue::main().async([self = shared_from_this()] {
    // A second close(), or a copy that joined and stopped since, may have fired the group before
    // this turn.
    if (self->fired_) return;
    self->fired_ = true;
    auto done = std::move(self->done_);
    self->done_ = nullptr;
    if (done) done(self->allFinished_);
  });
}

namespace {
// The stack owns the holds on it, so a hold cannot be destroyed while it captures. That is why the
// destructor, unlike release(), has no need to call endCapture().
std::vector<std::shared_ptr<AnimationHold>>& captureStack() {
  static auto& slot = platform::SharedValue<std::vector<std::shared_ptr<AnimationHold>>>::make();
  return slot.unlocked();
}
}  // namespace

std::shared_ptr<AnimationHold> AnimationHold::beginCapture() {
  platform::assertMainThread();
  auto hold = std::make_shared<AnimationHold>();
  captureStack().push_back(hold);
  return hold;
}

void AnimationHold::endCapture() {
  auto& stack = captureStack();
  // Looked up by address instead of taken from the top, so that nested captures may end in any
  // order and a second call does nothing.
  auto it = std::find_if(stack.begin(), stack.end(), [this](const auto& h) { return h.get() == this; });
  if (it != stack.end()) stack.erase(it);
}

// Only the innermost hold captures; an outer one gets nothing until the inner capture has ended.
AnimationHold* capturingHold() {
  auto& stack = captureStack();
  return stack.empty() ? nullptr : stack.back().get();
}

void AnimationHold::seekTo(double elapsed) {
  if (released_) return;
  // Counted from the moment each animation was added, not from its begin time; a negative time
  // stands at 0.
  elapsed_ = std::max(0.0, elapsed);
  for (const auto& e : entries_)
    if (auto layer = e.layer.lock()) layer->seekHeld(e.id, elapsed_);
}

void AnimationHold::release(bool forward) {
  if (released_) return;
  // Set first, so that a second release does nothing and the destructor does not let the
  // animations go again.
  released_ = true;
  // Capture ends before the animations are let go, so nothing added from here on joins this hold.
  endCapture();
  // The loop walks a copy, so it does not depend on entries_ staying as it is while the layers
  // work.
  auto entries = entries_;
  for (const auto& e : entries)
    if (auto layer = e.layer.lock()) layer->releaseHeld(e.id, forward);
}

// A hold dropped without release() lets its animations run on forwards. Without this they would
// stand still for good, since a held animation has no end task.
AnimationHold::~AnimationHold() {
  if (released_) return;
  released_ = true;
  for (const auto& e : entries_)
    if (auto layer = e.layer.lock()) layer->releaseHeld(e.id, true);
}

}  // namespace platform::ui

// ---- CATransaction

void CATransaction::begin() {
  platform::assertMainThread();
  platform::ui::TransactionFrame f;
  f.completion = std::make_shared<std::function<void()>>();
  auto completion = f.completion;
  // The finished flag is ignored: the completion block runs whether the animations finished or
  // were cut short. The block is read when the group fires, so one set at any time before commit
  // counts.
  f.group = std::make_shared<platform::ui::AnimationGroup>([completion](bool) {
    if (*completion) (*completion)();
  });
  platform::ui::transactionStack().push_back(std::move(f));
}

void CATransaction::commit() {
  platform::assertMainThread();
  auto& s = platform::ui::transactionStack();
  if (s.empty()) return;
  // The group is taken out before the frame is popped, because with no running copies the frame
  // holds the last reference to it.
  auto group = s.back().group;
  s.pop_back();
  group->close();
}

double CATransaction::animationDuration() {
  auto* f = platform::ui::currentTransaction();
  // Only the innermost transaction is asked; it takes nothing over from an outer one. Any negative
  // duration counts as not set, while 0 is returned as set.
  return f && f->duration >= 0 ? f->duration : CAAnimation::kDefaultDuration;
}
void CATransaction::setAnimationDuration(double d) {
  // Without an open transaction there is nothing to set, so the call is ignored; the other setters
  // here do the same.
  if (auto* f = platform::ui::currentTransaction()) f->duration = d;
}
std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
  auto* f = platform::ui::currentTransaction();
  return f ? f->timing : nullptr;
}
void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> fn) {
  if (auto* f = platform::ui::currentTransaction()) f->timing = std::move(fn);
}
bool CATransaction::disableActions() {
  auto* f = platform::ui::currentTransaction();
  return f && f->disableActions;
}
void CATransaction::setDisableActions(bool d) {
  if (auto* f = platform::ui::currentTransaction()) f->disableActions = d;
}
void CATransaction::setCompletionBlock(std::function<void()> block) {
  // Writes into the function that the group's callback already shares, so the last block set wins
  // and an empty one takes it away.
  if (auto* f = platform::ui::currentTransaction()) *f->completion = std::move(block);
}

// ---- running animations

struct CALayer::Running {
  // Tasks and holds find the animation by this number and not by its key, so a late one cannot
  // touch a newer animation added under the same key.
  std::uint64_t id = 0;
  std::string key;
  std::shared_ptr<CAAnimation> animation;
  double begin = 0;
  // Infinite for an animation that repeats without end. It has no meaning while the animation is
  // held or runs backwards.
  double end = 0;
  // Set once the end has been told. An entry with this set stays in the list only when its
  // animation is not removed on completion.
  bool ended = false;
  std::shared_ptr<platform::Cancelable> startTask, endTask;
  // Held by an AnimationHold: it stands `heldElapsed` seconds after it was added (`delay` is
  // how long after that its begin time lies) instead of following the clock.
  bool held = false;
  double delay = 0;
  double heldElapsed = 0;
  // Running back to its start: at `reverseStart` it stood `reverseFrom` seconds after it was added.
  bool reversing = false;
  double reverseStart = 0;
  double reverseFrom = 0;
  // A view animation block's move or fade of the layer's view that keeps touches from the view
  // while it runs.
  bool holdsTouches = false;

  // Whether it runs at `now`: added, waiting for its begin time or under way, and not ended (one
  // kept after its end, filling forwards, runs no more).
  bool runsAt(double now) const {
    // A held or reversing animation does not follow begin and end, so its end time must not be
    // compared with the clock.
    const bool onClock = !held && !reversing;
    return !ended && !(onClock && now >= end);
  }

  // Seconds since its begin time, as the screen shows it now.
  double elapsedAt(double now) const {
    // With a delay of 0.2, an animation held at 0.5 s shows 0.3 s of itself. Held at 0.1 s it
    // gives -0.1, which applyAnimations takes as still waiting for its begin time.
    if (held) return heldElapsed - delay;
    // Let go backwards from 0.5 s with a delay of 0.2, it shows 0.2 s of itself after 0.1 s: 0.5 -
    // 0.1 - 0.2. The max keeps it from running back past the moment it was added.
    if (reversing) return std::max(0.0, reverseFrom - (now - reverseStart)) - delay;
    return now - begin;
  }
};

CALayer::~CALayer() {
  // Animations still running are told they did not finish, on a later turn.
  for (auto& r : running_) {
    if (r->startTask) r->startTask->cancel();
    if (r->endTask) r->endTask->cancel();
    // The task holds the animation and not the layer, which is gone by then. An ended animation
    // was told already, so it is left out.
    if (!r->ended) DispatchQueue::main().async([a = r->animation] { a->notifyStop(false); });
  }
}

namespace {
std::shared_ptr<platform::ui::AnimationGroup>& pendingGroup() {
  // The group the next added copy joins (set while a view block adds its animations).
  static auto& slot = platform::SharedValue<std::shared_ptr<platform::ui::AnimationGroup>>::make();
  return slot.unlocked();
}
}  // namespace

void platform::ui::addAnimationInGroup(CALayer& layer, const std::shared_ptr<CAAnimation>& animation,
                                       const std::string& key, const std::shared_ptr<AnimationGroup>& group) {
  pendingGroup() = group;
  layer.addAnimationForKey(animation, key);
  // addAnimationForKey returns early for a null animation and leaves the group in the slot.
  // Cleared here, it cannot catch some later animation that has nothing to do with it.
  pendingGroup() = nullptr;
}

void CALayer::addAnimationForKey(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
  if (!animation) return;
  // The layer runs its own copy, so the caller may change the original or add it again without
  // touching this run.
  auto copy = animation->copyAnimation();
  // An unnamed animation gets a fresh key, so it replaces nothing. The counter also numbers the
  // ids, so these names need not be consecutive.
  std::string k = key.empty() ? "anim-" + std::to_string(++nextKey_) : key;
  // At most one animation has a given key: the old one goes first and is told on a later turn that
  // it did not finish.
  removeAnimationForKey(k);

  // The group of a view block goes before the open transaction, so a copy is counted once. The
  // slot is emptied at once, so that only this copy joins.
  if (auto group = std::move(pendingGroup())) {
    pendingGroup() = nullptr;
    group->track(*copy);
  } else if (auto* t = platform::ui::currentTransaction()) {
    t->group->track(*copy);
  }

  auto r = std::make_shared<Running>();
  r->id = ++nextKey_;
  r->key = k;
  r->animation = copy;
  const double now = CACurrentMediaTime();
  // A begin time in the past is kept, so the animation starts part of the way through. Added at 10
  // with begin time 9.9, it already stands 0.1 s in.
  r->begin = copy->beginTime() > 0 ? copy->beginTime() : now;
  r->end = r->begin + copy->activeDuration();
  std::weak_ptr<CALayer> weak = weakSelfAs<CALayer>();
  const std::uint64_t id = r->id;
  // Asked now, on the copy: a start is queued only when there is a delegate to tell at the time of
  // adding.
  if (copy->delegate()) {
    if (r->begin <= now) {
      // The task queued with async is not kept here, so this flag is what cancels it: a removal
      // before the next turn sets it, and the task then tells nobody.
      r->startTask = std::make_shared<platform::Cancelable>();
      DispatchQueue::main().async([copy, c = r->startTask] {
        if (!c->isCancelled()) copy->notifyStart();
      });
    } else {
      r->startTask = DispatchQueue::main().at(r->begin, [copy] { copy->notifyStart(); }, "animation start");
    }
  }
  if (auto* hold = platform::ui::capturingHold()) {
    // Held: it stands still until the hold lets it go, so its end is not scheduled yet.
    r->held = true;
    // Added at 10 with begin time 12, the delay is 2. It is negative when the begin time has
    // already passed.
    r->delay = r->begin - now;
    // The hold keeps only a weak pointer and the id, so it does not keep the layer alive.
    hold->entries_.push_back({weak, id});
  } else {
    scheduleEnd(*r);
  }
  // The list is in the order of adding, and applyAnimations relies on that to let the newest
  // animation win.
  running_.push_back(std::move(r));
}

void CALayer::scheduleEnd(Running& r) {
  // The way back takes as long as the way there: let go at 20 when standing at 0.3 s, it ends at
  // 20.3.
  const double end = r.reversing ? r.reverseStart + r.reverseFrom : r.end;
  // An animation that repeats without end gets no end task; it runs until it is removed. Run
  // backwards, it has a finite end like any other.
  if (!std::isfinite(end)) return;
  std::string label = r.reversing ? "animation end (back at its start)" : "animation end";
  if (auto p = cast<CAPropertyAnimation>(r.animation)) label += " " + p->keyPath();
  // The queued task must not keep the layer alive, and finds nothing to do when the layer has
  // gone.
  std::weak_ptr<CALayer> weak = weakSelfAs<CALayer>();
  const std::uint64_t id = r.id;
  r.endTask = DispatchQueue::main().at(
      end,
      [weak, id] {
        if (auto layer = weak.lock()) layer->finishRunning(id);
      },
      label);
}

void CALayer::finishRunning(std::uint64_t id) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->id == id; });
  // The animation may have been removed, or its end already told, by the time the task runs.
  if (it == running_.end() || (*it)->ended) return;
  // Holds the entry past the erase below, which may drop the list's reference to it.
  auto r = *it;
  r->ended = true;
  r->endTask.reset();
  r->startTask.reset();
  // An animation run back to its start is over: nothing of it stays on screen.
  if (r->animation->isRemovedOnCompletion() || r->reversing) running_.erase(it);
  // Told last, when the list is already in its final state, because the delegate or a completion
  // block may add or remove animations on this layer. One run back to its start also counts as
  // finished.
  r->animation->notifyStop(true);
}

void CALayer::seekHeld(std::uint64_t id, double elapsed) {
  // An animation already let go follows the clock, so seeking it has no effect.
  for (auto& r : running_)
    if (r->id == id && r->held) r->heldElapsed = std::max(0.0, elapsed);
}

void CALayer::releaseHeld(std::uint64_t id, bool forward) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->id == id; });
  if (it == running_.end() || !(*it)->held) return;
  Running& r = **it;
  r.held = false;
  const double now = CACurrentMediaTime();
  if (forward) {
    // Moves the begin time so that the picture does not jump. Let go at 20 while held at 0.5 s
    // with a delay of 0.2, it gets begin 19.7, and at 20 it still shows 0.3 s of itself.
    r.begin = now - (r.heldElapsed - r.delay);
    r.end = r.begin + r.animation->activeDuration();
  } else {
    // The way back covers the time since the animation was added, its delay included, so
    // animations captured together but begun at different times return in step.
    r.reversing = true;
    r.reverseStart = now;
    r.reverseFrom = r.heldElapsed;
  }
  // Neither direction has had an end task until now, since one is not queued while the animation
  // is held.
  scheduleEnd(r);
}

void CALayer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->key == key; });
  if (it == running_.end()) return;
  // Keeps the entry alive after the erase, for cancelling its tasks and telling its end.
  auto r = *it;
  running_.erase(it);
  if (r->startTask) r->startTask->cancel();
  if (r->endTask) r->endTask->cancel();
  // Told on a later turn, so no delegate runs inside the caller's removal or replacement. An entry
  // kept after its end was told then and is not told again.
  if (!r->ended) DispatchQueue::main().async([a = r->animation] { a->notifyStop(false); });
}

// Each pass takes at least the front entry away, so the loop ends. The stop calls are only queued,
// so no delegate can add an animation in between.
void CALayer::removeAllAnimations() {
  while (!running_.empty()) removeAnimationForKey(running_.front()->key);
}

// Gives the layer's copy, not the object that was added. An animation kept after its end is found
// too.
std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
  for (const auto& r : running_)
    if (r->key == key) return r->animation;
  return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
  std::vector<std::string> out;
  for (const auto& r : running_) out.push_back(r->key);
  return out;
}

namespace {
bool samePath(const std::string& a, const std::string& b) {
  // Both names mean the turn about the z axis, so an animation set on one is found under the
  // other.
  auto norm = [](const std::string& k) { return k == "transform.rotation" ? std::string("transform.rotation.z") : k; };
  return norm(a) == norm(b);
}
bool fillsForwards(const CAAnimation& a) {
  return a.fillMode() == kCAFillModeForwards || a.fillMode() == kCAFillModeBoth;
}
bool fillsBackwards(const CAAnimation& a) {
  return a.fillMode() == kCAFillModeBackwards || a.fillMode() == kCAFillModeBoth;
}
}  // namespace

bool CALayer::applyAnimations(const std::string& keyPath, Id* value) const {
  bool applied = false;
  const double now = CACurrentMediaTime();
  // The value must hold the model value on entry. Every animation works from that value and not
  // from the result of the one before, so for the same path the last one added wins outright.
  const Id model = *value;
  for (const auto& r : running_) {
    auto p = cast<CAPropertyAnimation>(r->animation);
    if (!p || !samePath(p->keyPath(), keyPath)) continue;
    const double elapsed = r->elapsedAt(now);
    // Held and reversing animations do not go by their end time. For those on the clock, the time
    // test also catches an animation whose end has come while its end task still waits to run.
    const bool onClock = !r->held && !r->reversing;
    if (elapsed < 0) {
      // Before its begin time an animation shows its first value only when it fills backwards;
      // otherwise an older animation or the model stays visible.
      if (!fillsBackwards(*p)) continue;
      *value = p->valueAtProgress(p->progressAt(0), model);
    } else if (r->ended || (onClock && now >= r->end)) {
      // After its end it shows its last value only when it fills forwards. Without that, an entry
      // kept in the list has no effect on what is shown.
      if (!fillsForwards(*p)) continue;
      *value = p->valueAtProgress(p->finalProgress(), model);
    } else {
      *value = p->valueAtProgress(p->progressAt(elapsed), model);
    }
    applied = true;
  }
  return applied;
}

namespace {
// The parts of the geometry that animations may run on, each with the whole it belongs to.
struct PropertyPart {
  const char* path;
  const char* whole;
};
// A path added here also needs its case in partOfWhole, wholeWithPart and
// CALayer::valueForKeyPath, which match these names one by one. The order is the order in which
// presentedWhole lays the parts over the whole.
constexpr PropertyPart kPropertyParts[] = {
    {"position.x", "position"},           {"position.y", "position"},
    {"bounds.size", "bounds"},            {"bounds.size.width", "bounds"},
    {"bounds.size.height", "bounds"},     {"bounds.origin", "bounds"},
    {"transform.rotation.z", "transform"}, {"transform.rotation", "transform"},
    {"transform.scale", "transform"},     {"transform.translation.x", "transform"},
    {"transform.translation.y", "transform"},
};

const char* wholeOfPart(const std::string& path) {
  for (const PropertyPart& part : kPropertyParts)
    if (path == part.path) return part.whole;
  return nullptr;
}

// The part's value in a value of its whole (null when the whole is no geometry value).
Id partOfWhole(const Id& whole, const std::string& k) {
  auto nv = cast<NSValue>(whole);
  if (!nv) return nullptr;
  if (k == "position.x") return NSNumber::make(nv->CGPointValue().x);
  if (k == "position.y") return NSNumber::make(nv->CGPointValue().y);
  if (k == "bounds.size") return NSValue::valueWithCGSize(nv->CGRectValue().size);
  if (k == "bounds.size.width") return NSNumber::make(nv->CGRectValue().size.width);
  if (k == "bounds.size.height") return NSNumber::make(nv->CGRectValue().size.height);
  if (k == "bounds.origin") return NSValue::valueWithCGPoint(nv->CGRectValue().origin);
  // The paths left by now are parts of the transform.
  const CGAffineTransform t = nv->CGAffineTransformValue();
  if (k == "transform.rotation.z" || k == "transform.rotation") return NSNumber::make(CGAffineTransformGetRotation(t));
  // The length of the turned x axis, so a rotation does not disturb it: a = 1.2 and b = 1.6 give a
  // scale of 2.
  if (k == "transform.scale") return NSNumber::make(std::sqrt(t.a * t.a + t.b * t.b));
  if (k == "transform.translation.x") return NSNumber::make(t.tx);
  if (k == "transform.translation.y") return NSNumber::make(t.ty);
  return nullptr;
}

// The whole's value with the part set to `value` (the whole unchanged for a value of the wrong
// kind or a number that is not finite).
Id wholeWithPart(const Id& whole, const std::string& k, const Id& value) {
  auto nv = cast<NSValue>(whole);
  if (!nv) return whole;
  // The value is read both ways, as a number and as a geometry value; which of the two counts
  // depends on the part.
  const double d = platform::doubleValue(value);
  auto part = cast<NSValue>(value);
  if (k == "position.x" || k == "position.y") {
    if (!std::isfinite(d)) return whole;
    CGPoint p = nv->CGPointValue();
    (k == "position.x" ? p.x : p.y) = d;
    return NSValue::valueWithCGPoint(p);
  }
  // A value that does not suit its part matches none of the branches and leaves the rectangle as
  // it was.
  if (k.rfind("bounds.", 0) == 0) {
    CGRect r = nv->CGRectValue();
    if (k == "bounds.size" && part) r.size = part->CGSizeValue();
    else if (k == "bounds.origin" && part) r.origin = part->CGPointValue();
    else if (k == "bounds.size.width" && std::isfinite(d)) r.size.width = d;
    else if (k == "bounds.size.height" && std::isfinite(d)) r.size.height = d;
    return NSValue::valueWithCGRect(r);
  }
  // Every transform part is a single number, so one test serves them all.
  if (!std::isfinite(d)) return whole;
  // The helpers below add to a transform, so each case works out the difference. To show an angle
  // of 0.8 on a transform turned by 0.5, it is turned by a further 0.3.
  CGAffineTransform t = nv->CGAffineTransformValue();
  if (k == "transform.rotation.z" || k == "transform.rotation") {
    // Turned to the angle, its scale and translation kept.
    t = CGAffineTransformRotate(t, d - CGAffineTransformGetRotation(t));
  } else if (k == "transform.scale") {
    // Scaled by the ratio on both axes, which keeps the rotation: from a scale of 2 to one of 3
    // the factor is 1.5.
    const double now = std::sqrt(t.a * t.a + t.b * t.b);
    if (now > 0) {
      t = CGAffineTransformScale(t, d / now, d / now);
    } else {
      // At a scale of 0 there is no ratio to scale by and no angle left to read, so the scale is
      // written straight into the matrix.
      t.a = d;
      t.d = d;
    }
  } else if (k == "transform.translation.x") {
    t.tx = d;
  } else if (k == "transform.translation.y") {
    t.ty = d;
  }
  return NSValue::valueWithCGAffineTransform(t);
}
}  // namespace

// Starts with the whole's own animations and lays those of its parts over them. With position at
// (10, 20) in its own animation and position.x at 50 in another, it gives (50, 20). Without
// animations it returns the model value.
Id CALayer::presentedWhole(const std::string& whole, bool* animated) const {
  Id v = valueForKeyPath(whole);
  *animated = applyAnimations(whole, &v);
  for (const PropertyPart& part : kPropertyParts) {
    // "transform.rotation" is the same path as "transform.rotation.z": applied once.
    if (whole != part.whole || std::string(part.path) == "transform.rotation") continue;
    // The part's animation gets the part of the model value, not of the whole as animated so far.
    Id value = valueForKeyPath(part.path);
    if (!applyAnimations(part.path, &value)) continue;
    v = wholeWithPart(v, part.path, value);
    *animated = true;
  }
  return v;
}

Id CALayer::presentationValueForKeyPath(const std::string& keyPath) const {
  Id v = valueForKeyPath(keyPath);
  const bool animated = applyAnimations(keyPath, &v);
  if (const char* whole = wholeOfPart(keyPath)) {
    // A part's own animations decide it; else it is where its whole's animations put it.
    if (animated) return v;
    // Covers the whole and the other parts: an animation of bounds.size, for example, also moves
    // what bounds.size.width shows.
    bool wholeAnimated = false;
    Id w = presentedWhole(whole, &wholeAnimated);
    if (!wholeAnimated) return v;
    Id part = partOfWhole(w, keyPath);
    return part ? part : v;
  }
  for (const PropertyPart& part : kPropertyParts) {
    // Several rows name the same whole; the first match is enough, because presentedWhole goes
    // through all its parts itself.
    if (keyPath != part.whole) continue;
    // A whole shows the animations of its parts too.
    bool wholeAnimated = false;
    return presentedWhole(keyPath, &wholeAnimated);
  }
  return v;
}

bool CALayer::animatesWithoutEnd(const std::string& keyPath) const {
  // Does not look at the clock, so an endless animation that still waits for its begin time, or is
  // held, counts as well.
  return std::any_of(running_.begin(), running_.end(), [&](const auto& r) {
    const auto* property = dynamic_cast<const CAPropertyAnimation*>(r->animation.get());
    return !r->ended && property && property->keyPath() == keyPath && std::isinf(r->animation->activeDuration());
  });
}

bool CALayer::animatesKeyPath(const std::string& keyPath) const {
  const double now = CACurrentMediaTime();
  // A part and its whole are different paths here: a running animation of position.x does not
  // count for position.
  return std::any_of(running_.begin(), running_.end(), [&](const auto& r) {
    const auto* property = dynamic_cast<const CAPropertyAnimation*>(r->animation.get());
    return r->runsAt(now) && property && samePath(property->keyPath(), keyPath);
  });
}

bool CALayer::viewAnimationHoldsTouches() const {
  const double now = CACurrentMediaTime();
  // The mark is set in didChangeAnimatable and left in place afterwards, so whether the animation
  // still runs has to be asked as well.
  return std::any_of(running_.begin(), running_.end(), [&](const auto& r) { return r->holdsTouches && r->runsAt(now); });
}

double CALayer::presentationDoubleForKeyPath(const std::string& keyPath) const {
  return platform::doubleValue(presentationValueForKeyPath(keyPath));
}

void CALayer::didChangeAnimatable(const std::string& key, const Id& oldValue) {
  // The new value is read back from the layer, so the model must be changed before this is called.
  Id newValue = valueForKeyPath(key);
  // Setting a value to what it already is starts no animation and cuts none short.
  if (NSObjectEqual(oldValue, newValue)) return;
  if (view_) {
    auto* ctx = platform::ui::currentViewAnimation();
    // A layer that belongs to a view animates only inside a view animation block with a positive
    // duration; an open transaction alone does not animate it.
    if (!ctx || ctx->duration <= 0) return;
    // The view's action for the key, asked by name so that a replaced operation answers.
    auto keep = shared_from_this();
    auto a = cast<CAAnimation>(view_->performSelector("actionForLayer:forKey:", {keep, NSString::make(key)}));
    // The view can answer with no action, and the change then shows at once.
    if (!a) return;
    if (auto basic = cast<CABasicAnimation>(a)) {
      // Only the gaps are filled, so a key path or value that the view's action chose itself is
      // kept.
      if (basic->keyPath().empty()) basic->setKeyPath(key);
      if (!basic->fromValue()) basic->setFromValue(oldValue);
      if (!basic->toValue()) basic->setToValue(newValue);
    }
    // Each change gets a key of its own, so a later block does not cut an earlier one short.
    std::string k = key;
    // While position still runs, the next change is added as position-2 and then position-3.
    // Animations later in the list decide what is shown.
    for (int n = 2; animationForKey(k); ++n) k = key + "-" + std::to_string(n);
    // Joins the block's group, so the block's completion waits for this animation too, even when a
    // transaction is open.
    pendingGroup() = ctx->group;
    addAnimationForKey(a, k);
    pendingGroup() = nullptr;
    // A block that moves or fades the view keeps touches from it while it runs, unless it lets
    // them through.
    const bool movesOrFades = key == "position" || key == "bounds" || key == "transform" || key == "opacity";
    // addAnimationForKey puts its entry at the end of the list, so the last one is the animation
    // just added.
    if (ctx->holdsTouches && movesOrFades && !running_.empty()) running_.back()->holdsTouches = true;
    return;
  }
  auto* t = platform::ui::currentTransaction();
  // A layer without a view animates its changes only inside an open transaction that has not
  // switched actions off.
  if (!t || t->disableActions) return;
  auto a = CABasicAnimation::animationWithKeyPath(key);
  // Runs from the old model value, not from what an earlier animation shows at this moment.
  a->setFromValue(oldValue);
  a->setToValue(newValue);
  a->setDuration(CATransaction::animationDuration());
  a->setTimingFunction(t->timing);
  // Added under the plain key, so unlike a view's change it replaces a running animation of the
  // same key.
  addAnimationForKey(a, key);
}

// ---- geometry and look

CGRect CALayer::frame() const {
  // The rectangle is laid around the anchor point, so that the transform turns and scales about
  // it. Bounds of 100 by 40 with anchor (0.5, 0.5) give (-50, -20), and position (200, 100) then
  // puts the frame at (150, 80).
  CGRect local = CGRectMake(-anchorPoint_.x * bounds_.size.width, -anchorPoint_.y * bounds_.size.height,
                            bounds_.size.width, bounds_.size.height);
  CGRect t = CGAffineTransformIsIdentity(transform_) ? local : CGRectApplyAffineTransform(local, transform_);
  return CGRectOffset(t, position_.x, position_.y);
}

// The reverse of frame() for a layer without a transform: origin (150, 80) and size 100 by 40 with
// anchor (0.5, 0.5) give position (200, 100). A negative size is turned positive first, and the
// origin of the bounds is kept.
void CALayer::setFrame(const CGRect& f) {
  CGRect s = CGRectStandardize(f);
  CGRect b = bounds_;
  b.size = s.size;
  setBounds(b);
  setPosition({s.origin.x + anchorPoint_.x * s.size.width, s.origin.y + anchorPoint_.y * s.size.height});
}

void CALayer::setBounds(const CGRect& b) { setAnimatable("bounds", bounds_, b); }

void CALayer::setPosition(CGPoint p) { setAnimatable("position", position_, p); }

void CALayer::setTransform(const CGAffineTransform& t) { setAnimatable("transform", transform_, t); }

void CALayer::setOpacity(float o) { setAnimatable("opacity", opacity_, o); }

void CALayer::setBackgroundColor(std::shared_ptr<UIColor> c) { setAnimatable("backgroundColor", backgroundColor_, std::move(c)); }

void CALayer::setCornerRadius(CGFloat r) { setAnimatable("cornerRadius", cornerRadius_, r); }

void CALayer::setBorderWidth(CGFloat w) { setAnimatable("borderWidth", borderWidth_, w); }

// ---- tree

void CALayer::insertAt(const std::shared_ptr<CALayer>& layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  // The reference passed in may be the very pointer in a sublayer list that the removal erases, so
  // a copy keeps the layer alive.
  auto keep = layer;
  keep->removeFromSuperlayer();
  // Limited after the removal, which may have shortened this same list; a larger index puts the
  // layer at the end.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superlayer_ = selfAs<CALayer>();
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
  if (!layer) return;
  auto keep = layer;
  // Taken out before the size is read: moving one of three sublayers to the end needs index 2, not
  // 3.
  keep->removeFromSuperlayer();
  insertAt(keep, sublayers_.size());
}

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index) {
  if (!layer) return;
  auto keep = layer;
  // The index counts the list without this layer: A put at index 2 of A, B, C gives B, C, A.
  keep->removeFromSuperlayer();
  insertAt(keep, index);
}

void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
  if (!layer || layer == sibling) return;
  auto keep = layer;
  // Removed before the search, since the removal may shift the sibling. To put A below C in A, B,
  // C, the search sees B, C and finds index 1, which gives B, A, C.
  keep->removeFromSuperlayer();
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  // A sibling that is not in this layer puts the new one behind all the others.
  insertAt(keep, it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
  if (!layer || layer == sibling) return;
  auto keep = layer;
  keep->removeFromSuperlayer();
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  // One place after the sibling; when the sibling is not in this layer, the new one goes in front
  // of all the others.
  insertAt(keep, it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  // Cleared before the erase, because this layer may no longer exist after it.
  superlayer_.reset();
  if (!parent) return;
  auto& subs = parent->sublayers_;
  auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& l) { return l.get() == this; });
  if (it != subs.end()) subs.erase(it);  // may drop the last reference to this layer
}

void CALayer::setMask(std::shared_ptr<CALayer> m) {
  // A layer that was its own mask would hold a strong reference to itself and never be freed.
  if (m.get() == this) return;
  mask_ = std::move(m);
}

// ---- display

namespace {
// The layers marked for display, and whether the display pass is queued.
std::vector<std::weak_ptr<CALayer>>& layersToDisplay() {
  // Never deleted, so it can still be used while other static objects are torn down at exit.
  static auto* v = new std::vector<std::weak_ptr<CALayer>>();
  return *v;
}
// Alive while a display pass is queued (held by the queued task, as the layout pass does).
std::weak_ptr<int>& queuedDisplayPass() {
  static auto* w = new std::weak_ptr<int>();
  return *w;
}
void runDisplayPass() {
  // The running task still holds its token, so without this reset a layer marked during the pass
  // would see a pass as queued and wait for one that never comes.
  queuedDisplayPass().reset();
  // The list is taken away before the loop, so layers marked while others display go into a new
  // list and the loop's own list does not change.
  auto layers = std::move(layersToDisplay());
  layersToDisplay().clear();
  for (auto& w : layers)
    if (auto l = w.lock()) l->displayIfNeeded();
}
}  // namespace

void CALayer::setNeedsDisplay() {
  needsDisplay_ = true;
  // Marks made before the pass are joined, so the layer is listed once and displays once.
  if (queuedForDisplay_) return;
  auto me = selfAs<CALayer>();
  if (!me) return;  // a layer no shared pointer holds is displayed on request
  queuedForDisplay_ = true;
  layersToDisplay().push_back(me);
  // The token dies with its task, so if the queue drops the task without running it, the next mark
  // queues a new pass.
  if (queuedDisplayPass().expired()) {
    auto token = std::make_shared<int>(0);
    queuedDisplayPass() = token;
    DispatchQueue::main().async([token] { runDisplayPass(); });
  }
}

void CALayer::displayIfNeeded() {
  // Cleared even when there is nothing to display, so a later mark can queue the layer again.
  queuedForDisplay_ = false;
  if (!needsDisplay_) return;
  // Cleared before display(), so a mark made while displaying is kept for the next pass.
  needsDisplay_ = false;
  display();
}

void CALayer::display() {
  // Keeps the layer alive while the view draws, in case the view lets go of it. A layer without a
  // view draws nothing here.
  auto keep = self();
  if (view_) view_->displayLayer(std::static_pointer_cast<CALayer>(keep));
}

// ---- key-value access

namespace {
Id boxPoint(CGPoint p) { return NSValue::valueWithCGPoint(p); }
Id boxRect(const CGRect& r) { return NSValue::valueWithCGRect(r); }
CGPoint pointOf(const Id& v) {
  auto n = cast<NSValue>(v);
  // A value that is no geometry value reads as the zero point.
  return n ? n->CGPointValue() : CGPointZero;
}
}  // namespace

Id CALayer::valueForKeyPath(const std::string& k) const {
  // These are model values; running animations do not change them. Parts such as bounds.size.width
  // and transform.scale are worked out from the stored whole each time.
  if (k == "bounds") return boxRect(bounds_);
  if (k == "bounds.size") return NSValue::valueWithCGSize(bounds_.size);
  if (k == "bounds.size.width") return NSNumber::make(bounds_.size.width);
  if (k == "bounds.size.height") return NSNumber::make(bounds_.size.height);
  if (k == "bounds.origin") return boxPoint(bounds_.origin);
  if (k == "position") return boxPoint(position_);
  if (k == "position.x") return NSNumber::make(position_.x);
  if (k == "position.y") return NSNumber::make(position_.y);
  if (k == "anchorPoint") return boxPoint(anchorPoint_);
  if (k == "frame") return boxRect(frame());
  if (k == "transform") return NSValue::valueWithCGAffineTransform(transform_);
  if (k == "transform.rotation.z" || k == "transform.rotation")
    return NSNumber::make(CGAffineTransformGetRotation(transform_));
  if (k == "transform.scale") return NSNumber::make(std::sqrt(transform_.a * transform_.a + transform_.b * transform_.b));
  if (k == "transform.translation.x") return NSNumber::make(transform_.tx);
  if (k == "transform.translation.y") return NSNumber::make(transform_.ty);
  if (k == "opacity") return NSNumber::make(static_cast<double>(opacity_));
  if (k == "hidden") return NSNumber::make(hidden_);
  if (k == "backgroundColor") return backgroundColor_;
  if (k == "cornerRadius") return NSNumber::make(cornerRadius_);
  if (k == "borderWidth") return NSNumber::make(borderWidth_);
  if (k == "borderColor") return borderColor_;
  if (k == "masksToBounds") return NSNumber::make(masksToBounds_);
  if (k == "shadowOpacity") return NSNumber::make(static_cast<double>(shadowOpacity_));
  if (k == "shadowRadius") return NSNumber::make(shadowRadius_);
  if (k == "shadowOffset") return NSValue::valueWithCGSize(shadowOffset_);
  if (k == "shadowColor") return shadowColor_;
  if (k == "shouldRasterize") return NSNumber::make(shouldRasterize_);
  if (k == "rasterizationScale") return NSNumber::make(rasterizationScale_);
  if (k == "contents") return contents_;
  if (k == "mask") return mask_;
  // Any other key is looked up among the values stored by name, and is null when nothing was set.
  auto it = values_.find(k);
  return it == values_.end() ? nullptr : it->second;
}

void CALayer::setValueForKeyPath(const Id& v, const std::string& k) {
  using platform::boolValue;
  using platform::doubleValue;
  // Known keys go through their setters, so a change made by key behaves like a direct one. A
  // value of the wrong kind gives a zero rectangle or point, or the identity transform. A key not
  // listed is stored by name, and a null takes it out.
  if (k == "bounds") setBounds(cast<NSValue>(v) ? cast<NSValue>(v)->CGRectValue() : CGRectZero);
  else if (k == "position") setPosition(pointOf(v));
  else if (k == "position.x") setPosition({doubleValue(v), position_.y});
  else if (k == "position.y") setPosition({position_.x, doubleValue(v)});
  else if (k == "anchorPoint") setAnchorPoint(pointOf(v));
  else if (k == "frame") setFrame(cast<NSValue>(v) ? cast<NSValue>(v)->CGRectValue() : CGRectZero);
  else if (k == "transform") setTransform(cast<NSValue>(v) ? cast<NSValue>(v)->CGAffineTransformValue() : CGAffineTransformIdentity);
  else if (k == "transform.rotation.z" || k == "transform.rotation") setTransform(CGAffineTransformMakeRotation(doubleValue(v)));
  else if (k == "opacity") setOpacity(static_cast<float>(doubleValue(v)));
  else if (k == "hidden") setHidden(boolValue(v));
  else if (k == "backgroundColor") setBackgroundColor(cast<UIColor>(v));
  else if (k == "cornerRadius") setCornerRadius(doubleValue(v));
  else if (k == "borderWidth") setBorderWidth(doubleValue(v));
  else if (k == "borderColor") setBorderColor(cast<UIColor>(v));
  else if (k == "masksToBounds") setMasksToBounds(boolValue(v));
  else if (k == "shadowOpacity") setShadowOpacity(static_cast<float>(doubleValue(v)));
  else if (k == "shadowRadius") setShadowRadius(doubleValue(v));
  else if (k == "shadowColor") setShadowColor(cast<UIColor>(v));
  else if (k == "shouldRasterize") setShouldRasterize(boolValue(v));
  else if (k == "rasterizationScale") setRasterizationScale(doubleValue(v));
  else if (k == "contents") setContents(v);
  else if (k == "mask") setMask(cast<CALayer>(v));
  else if (v) values_[k] = v;
  else values_.erase(k);
}

// ---- description

void CALayer::describeDetails(std::string& out) const {
  // Only what differs from a plain layer is written, which keeps the descriptions short.
  if (opacity_ != 1) out += "; opacity = " + CGFloatRoundedDescription(opacity_);
  if (hidden_) out += "; hidden = YES";
  if (backgroundColor_) out += "; background = " + backgroundColor_->description();
  if (cornerRadius_ != 0) out += "; cornerRadius = " + CGFloatRoundedDescription(cornerRadius_);
  if (borderWidth_ != 0) out += "; border = " + CGFloatRoundedDescription(borderWidth_);
  if (mask_) out += "; mask = " + mask_->description();
}

std::string CALayer::description() const {
  CGRect f = frame();
  std::string out = std::string("<") + className() + ": frame = (" + CGFloatRoundedDescription(f.origin.x) + " " +
                    CGFloatRoundedDescription(f.origin.y) + "; " + CGFloatRoundedDescription(f.size.width) + " " +
                    CGFloatRoundedDescription(f.size.height) + ")";
  // The closing bracket comes after the details, so what a shape or gradient layer adds stays
  // inside it.
  describeDetails(out);
  return out + ">";
}

// ---- shape layer

void CAShapeLayer::setStrokeColor(std::shared_ptr<UIColor> c) { setAnimatable("strokeColor", strokeColor_, std::move(c)); }

void CAShapeLayer::setFillColor(std::shared_ptr<UIColor> c) { setAnimatable("fillColor", fillColor_, std::move(c)); }

void CAShapeLayer::setLineWidth(CGFloat w) { setAnimatable("lineWidth", lineWidth_, w); }

void CAShapeLayer::setStrokeStart(CGFloat s) { setAnimatable("strokeStart", strokeStart_, s); }

void CAShapeLayer::setStrokeEnd(CGFloat e) { setAnimatable("strokeEnd", strokeEnd_, e); }

Id CAShapeLayer::valueForKeyPath(const std::string& k) const {
  if (k == "path") return path_;
  if (k == "strokeColor") return strokeColor_;
  if (k == "fillColor") return fillColor_;
  if (k == "lineWidth") return NSNumber::make(lineWidth_);
  if (k == "strokeStart") return NSNumber::make(strokeStart_);
  if (k == "strokeEnd") return NSNumber::make(strokeEnd_);
  if (k == "lineCap") return NSString::make(lineCap_);
  if (k == "lineJoin") return NSString::make(lineJoin_);
  // Keys that are not the shape's own go to CALayer, down to the values stored by name.
  return CALayer::valueForKeyPath(k);
}

void CAShapeLayer::setValueForKeyPath(const Id& v, const std::string& k) {
  if (k == "path") setPath(cast<UIBezierPath>(v));
  else if (k == "strokeColor") setStrokeColor(cast<UIColor>(v));
  else if (k == "fillColor") setFillColor(cast<UIColor>(v));
  else if (k == "lineWidth") setLineWidth(platform::doubleValue(v));
  else if (k == "strokeStart") setStrokeStart(platform::doubleValue(v));
  else if (k == "strokeEnd") setStrokeEnd(platform::doubleValue(v));
  else if (k == "lineCap") setLineCap(platform::stringValue(v));
  else if (k == "lineJoin") setLineJoin(platform::stringValue(v));
  else CALayer::setValueForKeyPath(v, k);
}

void CAShapeLayer::describeDetails(std::string& out) const {
  CALayer::describeDetails(out);
  if (path_) out += "; path = " + path_->description();
  if (strokeColor_) out += "; stroke = " + strokeColor_->description();
  // The line width is written in every case, while the stroke range appears only when it is not
  // the full 0 to 1.
  out += "; lineWidth = " + CGFloatRoundedDescription(lineWidth_);
  if (strokeStart_ != 0 || strokeEnd_ != 1)
    out += "; stroke " + CGFloatRoundedDescription(strokeStart_) + " to " + CGFloatRoundedDescription(strokeEnd_);
}

// ---- gradient layer

Id CAGradientLayer::valueForKeyPath(const std::string& k) const {
  // The gradient's own keys come first, and the rest are left to CALayer.
  if (k == "colors") return colors_;
  if (k == "locations") return locations_;
  if (k == "startPoint") return NSValue::valueWithCGPoint(startPoint_);
  if (k == "endPoint") return NSValue::valueWithCGPoint(endPoint_);
  if (k == "type") return NSString::make(type_);
  return CALayer::valueForKeyPath(k);
}

void CAGradientLayer::setValueForKeyPath(const Id& v, const std::string& k) {
  // A value that is no array casts to null, so it is passed on as no colours; the locations work
  // the same way.
  if (k == "colors") setColors(cast<NSArray>(v));
  else if (k == "locations") setLocations(cast<NSArray>(v));
  else if (k == "startPoint") setStartPoint(pointOf(v));
  else if (k == "endPoint") setEndPoint(pointOf(v));
  else if (k == "type") setType(platform::stringValue(v));
  else CALayer::setValueForKeyPath(v, k);
}

void CAGradientLayer::describeDetails(std::string& out) const {
  CALayer::describeDetails(out);
  // Gives the number of colours, not the colours themselves, and 0 when none are set.
  out += "; colors = " + std::to_string(colors_ ? colors_->count() : 0) + " from " + CGPointRoundedDescription(startPoint_) +
         " to " + CGPointRoundedDescription(endPoint_);
}
