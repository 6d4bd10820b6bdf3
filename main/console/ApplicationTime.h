#pragma once
// The application's time as the console owns it: one clock for everything the application reads.
// The platform's clock (dates, delays, timers, animations) is a mock clock with the main queue run
// by hand; the native layers' clock (the member, registration and pay cores' executors, their
// timer tasks and the calendar time they stamp requests with) is a manual clock installed before
// any native object is made. Both move together, in steps: every platform timer and every native
// delayed task due on the way runs at its due time, in due-time order.
//
//   ApplicationTime time(platform::Clock::current().now());
//   time.advanceTo(time.now() + 600, [&] { settle(); });   // two member keep-alives on the way
//
// A native task that comes due runs on its executor's own thread; `nativeWorkPending` tells a
// caller (the console's settling between steps) that it has not finished yet.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/ManualTime.h"

namespace zjexternal {
class ZjManualClock;
}

namespace velnoria {

class ApplicationTime {
 public:
  // Installs both clocks at `start` (seconds since 1970) for the process.
  explicit ApplicationTime(double start);
  ~ApplicationTime();
  ApplicationTime(const ApplicationTime&) = delete;
  ApplicationTime& operator=(const ApplicationTime&) = delete;

  double now() const;
  // Moves both clocks to `target` (never back), through every timer and native task due on the
  // way; `eachTurn` runs before each step and at the end. `stop`, asked before each step, ends
  // the move where it got to; false when it did.
  bool advanceTo(double target, const std::function<void()>& eachTurn, const std::function<bool()>& stop = {});
  // How many main-queue tasks have run since the process began (unchanged: none ran between two looks).
  std::uint64_t tasksRun() const { return platform_.tasksRun(); }
  // Runs the main queue's ready work (time stands still).
  void runUntilIdle() { platform_.runUntilIdle(); }
  // Called after each main-queue task run (the end of a turn); null: nothing.
  void setAfterEachTask(std::function<void()> hook) { platform_.setAfterEachTask(std::move(hook)); }

  // Whether a native executor has work running, ready or due at the clock's time.
  bool nativeWorkPending() const;

 private:
  platform::ManualTime platform_;
  std::shared_ptr<zjexternal::ZjManualClock> native_;
  platform::FollowingClock following_;
};

}  // namespace velnoria
