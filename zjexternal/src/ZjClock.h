#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace zjexternal {

class ZjCondition;
class ZjLock;

// Told when a clock that tests drive has moved on, so that a thread waiting for a due time
// looks at the clock again. Called with the clock's own mutex held: a listener takes only its
// own lock in there and never calls back into the clock.
class ZjClockListener {
 public:
  virtual void onClockAdvanced() = 0;

 protected:
  virtual ~ZjClockListener() = default;
};

// The monotonic time source of the native layers: delayed tasks, timer tasks and their waits
// measure intervals on it. It never reads the calendar clock, which may jump.
class ZjClock {
 public:
  virtual ~ZjClock() = default;
  // Milliseconds from an arbitrary origin; never goes back.
  virtual int64_t nowMs() = 0;
  // Waits on the condition (its lock held) until it is signalled or, at the latest, until this
  // clock has moved on by timeoutMs. May return early; callers look at their state again.
  virtual void waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) = 0;
  virtual void addListener(ZjClockListener* listener);
  virtual void removeListener(ZjClockListener* listener);
};

// CLOCK_MONOTONIC.
class ZjSteadyClock : public ZjClock {
 public:
  int64_t nowMs() override;
  void waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) override;
};

// A clock that moves only when told to (tests). Waiters are woken through their listener on
// every advance; a wait also returns after a real second, so a waiter rechecks now and then.
class ZjManualClock : public ZjClock {
 public:
  explicit ZjManualClock(int64_t startMs = 0) : now_(startMs) {}
  int64_t nowMs() override { return now_.load(std::memory_order_acquire); }
  void waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) override;
  void addListener(ZjClockListener* listener) override;
  void removeListener(ZjClockListener* listener) override;
  // Moves the clock on by ms (negative values are ignored) and wakes the listeners.
  void advanceMs(int64_t ms);

 private:
  std::atomic<int64_t> now_;
  std::mutex mutex_;  // guards listeners_ and serialises advances
  std::set<ZjClockListener*> listeners_;
};

// The clock that native objects made from now on read (they keep the one they were made
// with). A steady clock unless a test installs another; null goes back to the steady clock.
std::shared_ptr<ZjClock> currentClock();
void setCurrentClock(std::shared_ptr<ZjClock> clock);

}  // namespace zjexternal
