/*
 * Runs an action on the main queue with at most one pending task per timer. scheduleAt() queues
 * that task, and onDue() runs the action, then either invalidates the timer or calls scheduleAt()
 * again. Queuing a task and invalidating both raise generation_, and a task acts only while the
 * number it captured is still current. A timer must be held by a shared pointer before it is
 * scheduled or fired, since both take one to itself.
 */
#include "platform/core/NSTimer.h"

#include "platform/core/Clock.h"
#include "platform/core/ThreadChecks.h"

NSTimer::NSTimer(double interval, bool repeats, Block block)
    // The platform takes a non-positive interval as a tenth of a millisecond.
    : interval_(interval > 0 ? interval : 0.0001), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeIntervalRepeatsBlock(double interval, bool repeats, Block block,
                                                                    Origin from) {
  auto t = std::make_shared<NSTimer>(interval, repeats, std::move(block));
  // The interval counts from here, not from scheduling: a 5-second timer made at 100 and added at
  // 103 is due at 105.
  t->fireDate_ = platform::Clock::current().now() + t->interval_;
  t->origin_ = from;
  return t;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(double interval, bool repeats, Block block,
                                                                             Origin from) {
  auto t = timerWithTimeIntervalRepeatsBlock(interval, repeats, std::move(block), from);
  t->addToMainRunLoop();
  return t;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
    double interval, Id target, const std::string& selector, Id userInfo, bool repeats, Origin from) {
  auto t = timerWithTimeIntervalRepeatsBlock(interval, repeats, nullptr, from);
  // Captures the selector alone and takes the target from the timer, so the block adds no
  // reference of its own to either object.
  t->block_ = [selector](NSTimer& timer) {
    Id target = timer.target_;  // kept alive through the call, even if it invalidates the timer
    if (!target) return;
    Id self = timer.self();
    if (!selector.empty() && selector.back() == ':')
      target->performSelector(selector, {self});
    else
      target->performSelector(selector, {});
  };
  t->target_ = std::move(target);
  t->userInfo_ = std::move(userInfo);
  t->addToMainRunLoop();
  return t;
}

void NSTimer::addToMainRunLoop() {
  platform::assertMainThread();
  // A second call must not queue the action again or move its date.
  if (!valid_ || scheduled_) return;
  scheduled_ = true;
  scheduleAt(fireDate_);
}

void NSTimer::scheduleAt(double when) {
  if (pending_) pending_->cancel();
  pending_.reset();
  fireDate_ = when;
  // scheduled_ stays set, so a later setFireDate() with a nearer date starts the timer again.
  if (!valid_ || !scheduled_ || when >= NSDate::kDistantFuture) return;  // paused
  auto self = selfAs<NSTimer>();
  std::uint64_t gen = ++generation_;
  // The run loop holds the timer through this task until it fires or is cancelled.
  pending_ = platform::DispatchQueue::main().at(when, [self, gen] { self->onDue(gen); }, "timer", origin_);
}

void NSTimer::onDue(std::uint64_t generation) {
  if (!valid_ || generation != generation_) return;
  auto keep = selfAs<NSTimer>();
  // Read before the action runs, because the action may change fireDate_.
  const double scheduledFor = fireDate_;
  pending_.reset();
  // A copy: the action may invalidate the timer, which drops block_ while it runs.
  if (Block action = block_) action(*this);
  if (!valid_ || generation != generation_) return;  // invalidated or re-dated by the action
  if (!repeats_) {
    invalidate();
    return;
  }
  const double now = platform::Clock::current().now();
  // Counting from the planned date keeps small delays from adding up. With an interval of 1 and a
  // date of 10, finishing at 10.2 gives 11, but finishing at 13 gives 14: missed firings are
  // dropped, not made up.
  double next = scheduledFor + interval_;
  if (next <= now) next = now + interval_;
  scheduleAt(next);
}

void NSTimer::fire() {
  platform::assertMainThread();
  if (!valid_) return;
  auto keep = selfAs<NSTimer>();
  if (Block action = block_) action(*this);
  // For a one-shot timer this also cancels the firing still pending.
  if (!repeats_) invalidate();
}

void NSTimer::invalidate() {
  platform::assertMainThread();
  if (!valid_) return;
  // Cleared first, so that a destructor set off by the resets below can call invalidate() again
  // and return at once. Nothing sets it back to true.
  valid_ = false;
  ++generation_;
  if (pending_) pending_->cancel();
  pending_.reset();
  block_ = nullptr;
  target_.reset();
  userInfo_.reset();
}

void NSTimer::setFireDate(const std::shared_ptr<NSDate>& date) {
  platform::assertMainThread();
  if (!valid_ || !date) return;
  // Only remembered for now; addToMainRunLoop() schedules with this date.
  if (!scheduled_) {
    fireDate_ = date->timeIntervalSince1970();
    return;
  }
  scheduleAt(date->timeIntervalSince1970());
}
