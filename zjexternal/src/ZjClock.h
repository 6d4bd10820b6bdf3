#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  // What a program that drives the clock asks before it moves it on (called with the clock's
  // mutex held, like onClockAdvanced): the earliest due time of the listener's waiting work, and
  // whether it has work to do at `nowMs` (running, ready, or due). None by default.
  virtual std::optional<int64_t> nextDueMs() { return std::nullopt; }
  virtual bool hasWorkAt(int64_t /*nowMs*/) { return false; }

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
  // Calendar time in seconds since 1970, for time stamps and for intervals counted in calendar
  // time: the system's calendar clock unless a clock says otherwise.
  virtual int64_t calendarSeconds();
  // A listener tells its clock that the work it had has ended (nothing of it running or ready
  // now). Called without any lock held; nothing by default.
  virtual void noteListenerIdle() {}
};

// CLOCK_MONOTONIC.
class ZjSteadyClock : public ZjClock {
 public:
  int64_t nowMs() override;
  void waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) override;
};

// A clock that moves only when told to (tests, and the program's console, which owns the
// application's time). Waiters are woken through their listener on every advance; a wait also
// returns after a real second, so a waiter rechecks now and then. Its calendar is the system's,
// unless it is made with a calendar time for its start: then the calendar moves with the clock.
class ZjManualClock : public ZjClock {
 public:
  explicit ZjManualClock(int64_t startMs = 0, std::optional<int64_t> calendarStartSeconds = std::nullopt)
      : startMs_(startMs), now_(startMs), calendarStart_(calendarStartSeconds) {}
  int64_t nowMs() override { return now_.load(std::memory_order_acquire); }
  void waitFor(ZjCondition* condition, ZjLock* lock, int64_t timeoutMs) override;
  void addListener(ZjClockListener* listener) override;
  void removeListener(ZjClockListener* listener) override;
  int64_t calendarSeconds() override;
  // Moves the clock on by ms (negative values are ignored) and wakes the listeners.
  void advanceMs(int64_t ms);
  // Moves the clock to `ms` (a time before now is ignored) and wakes the listeners.
  void advanceToMs(int64_t ms);

  // The earliest due time of the listeners' waiting work; nullopt when none waits.
  std::optional<int64_t> nextDueMs();
  // Whether a listener has work to do now (running, ready, or due).
  bool listenersHaveWork();
  // What runs (on the listener's thread) each time a listener's work ends, so that a program
  // waiting for listenersHaveWork to turn false hears it at once instead of looking again and
  // again; empty: nothing. It takes no lock of the listeners' and calls nothing of the clock's.
  void setOnListenerIdle(std::function<void()> wake);
  void noteListenerIdle() override;

 private:
  const int64_t startMs_;
  std::atomic<int64_t> now_;
  const std::optional<int64_t> calendarStart_;
  std::mutex mutex_;  // guards listeners_ and serialises advances
  std::set<ZjClockListener*> listeners_;
  std::mutex wakeMutex_;  // guards onIdle_ (never held with mutex_)
  std::shared_ptr<const std::function<void()>> onIdle_;
};

// The clock that native objects made from now on read (they keep the one they were made
// with). A steady clock unless a test installs another; null goes back to the steady clock.
std::shared_ptr<ZjClock> currentClock();
void setCurrentClock(std::shared_ptr<ZjClock> clock);

}  // namespace zjexternal
