/*
 * Provides the time that waits are measured on, either from CLOCK_MONOTONIC or from a manual clock
 * that moves only when advanced. An advance sets the new time and then calls the listeners under
 * one mutex, so a woken waiter finds the time already moved. The clock in use sits in one shared
 * slot, which is filled on first use.
 */
#include "zjexternal/src/ZjClock.h"

#include <ctime>

#include "platform/home/SharedObject.h"
#include "zjexternal/src/ZjCondition.h"

namespace zjexternal {
namespace {

// The clock in use; a steady clock is made at the first use after none was installed.
platform::SharedValue<std::shared_ptr<ZjClock>>& installedClock() {
  static auto& slot = platform::SharedValue<std::shared_ptr<ZjClock>>::make();
  return slot;
}

// How long a wait on a manual clock lasts in real time before its waiter looks again.
constexpr int64_t kManualWaitSliceMs = 1000;

}  // namespace

void ZjClock::addListener(ZjClockListener*) {}

void ZjClock::removeListener(ZjClockListener*) {}

int64_t ZjClock::calendarSeconds() { return static_cast<int64_t>(::time(nullptr)); }

int64_t ZjSteadyClock::nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ZjSteadyClock::waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) {
  condition->timedWait(lock, timeoutMs);
}

void ZjManualClock::waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) {
  if (timeoutMs <= 0) return;
  // The timeout counts in manual time, which says nothing about real time, so a fixed real slice
  // is used instead.
  condition->timedWait(lock, kManualWaitSliceMs);
}

void ZjManualClock::addListener(ZjClockListener* listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  listeners_.insert(listener);
}

void ZjManualClock::removeListener(ZjClockListener* listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  listeners_.erase(listener);
}

void ZjManualClock::advanceMs(int64_t ms) {
  if (ms < 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  now_.fetch_add(ms, std::memory_order_acq_rel);
  for (ZjClockListener* listener : listeners_) listener->onClockAdvanced();
}

void ZjManualClock::advanceToMs(int64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  // An equal time returns too, without calling the listeners.
  if (ms <= now_.load(std::memory_order_acquire)) return;
  now_.store(ms, std::memory_order_release);
  for (ZjClockListener* listener : listeners_) listener->onClockAdvanced();
}

int64_t ZjManualClock::calendarSeconds() {
  if (!calendarStart_) return ZjClock::calendarSeconds();
  // Whole seconds since the start, rounded down, as the calendar clock counts them.
  const int64_t elapsedMs = nowMs() - startMs_;
  // Plain division rounds towards zero, so negatives are handled apart: 1999 ms gives 1, -1 ms
  // gives -(1000 / 1000) = -1, and -1000 ms gives -(1999 / 1000) = -1.
  return *calendarStart_ + (elapsedMs >= 0 ? elapsedMs / 1000 : -((999 - elapsedMs) / 1000));
}

std::optional<int64_t> ZjManualClock::nextDueMs() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::optional<int64_t> earliest;
  for (ZjClockListener* listener : listeners_) {
    const std::optional<int64_t> due = listener->nextDueMs();
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

bool ZjManualClock::listenersHaveWork() {
  std::lock_guard<std::mutex> guard(mutex_);
  const int64_t now = now_.load(std::memory_order_acquire);
  for (ZjClockListener* listener : listeners_)
    if (listener->hasWorkAt(now)) return true;
  return false;
}

void ZjManualClock::setOnListenerIdle(std::function<void()> wake) {
  // An empty function is stored as a null pointer, leaving noteListenerIdle a single test.
  auto next = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
  std::lock_guard<std::mutex> guard(wakeMutex_);
  // The swap leaves the old function in next, which was declared before the guard and so is
  // destroyed after the mutex is released.
  onIdle_.swap(next);
}

void ZjManualClock::noteListenerIdle() {
  std::shared_ptr<const std::function<void()>> wake;
  {
    std::lock_guard<std::mutex> guard(wakeMutex_);
    // Copied under the lock and called outside it; the copy keeps the function alive if another
    // thread replaces it meanwhile.
    wake = onIdle_;
  }
  if (wake) (*wake)();
}

std::shared_ptr<ZjClock> currentClock() {
  return installedClock().with([](std::shared_ptr<ZjClock>& clock) {
    if (!clock) clock = std::make_shared<ZjSteadyClock>();
    return clock;
  });
}

void setCurrentClock(std::shared_ptr<ZjClock> clock) {
  std::shared_ptr<ZjClock> old = clock ? std::move(clock) : std::make_shared<ZjSteadyClock>();
  // The replaced clock ends up in old and is let go only after with has returned. Holders of it
  // from currentClock keep it alive.
  installedClock().with([&](std::shared_ptr<ZjClock>& slot) { slot.swap(old); });
}

}  // namespace zjexternal
