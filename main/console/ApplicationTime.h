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
// A native task that comes due runs on its executor's own thread, and a global-queue task on a
// worker; `nativeWorkPending` and `globalWork` tell a caller (the console's settling between
// steps) that they have not finished yet, for neither running the queues nor moving the clock
// waits for them.
//
// The HTTP transfers' time-outs are this clock's too: while it lives, both HTTP clients leave
// them to their caller (platform::net::CurlEngine and zjexternal::CurlHttp,
// setTimeoutsKeptByCaller), a transfer's end of time is a step of every move that passes it, and
// there it is timed out, as it would be on a handset whose clock had gone that far. A request
// whose answer never comes (one the sandbox holds) fails only when the clock is moved past its
// time-out; a caller that waits for answers in real time ends those it waited for itself.
//
// A server that dates what it writes by the application's clock (the sandbox) is handed the clock
// where it reads it: when a transfer of either HTTP client starts (at its start on its clock, on
// the thread that starts it), and at the end of every move, for what reaches the server between
// moves; never the time it was handed last.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/ManualTime.h"
#include "platform/net/CurlEngine.h"
#include "zjexternal/src/CurlHttp.h"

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
  // Runs the main queue's ready work (time stands still); the global queue's workers are not
  // waited for.
  void runUntilIdle() { platform_.runUntilIdle(); }
  // Called after each main-queue task run (the end of a turn); null: nothing.
  void setAfterEachTask(std::function<void()> hook) { platform_.setAfterEachTask(std::move(hook)); }
  // The global queue's work on its worker threads.
  platform::ManualTime::GlobalWork globalWork() const { return platform_.globalWork(); }

  // Whether a native executor has work running, ready or due at the clock's time.
  bool nativeWorkPending() const;

  // Hands the clock's time (seconds since 1970) to `hand` when a transfer starts and at the end of
  // every move (above), unless it is the time handed last (to the millisecond); one hand-over at a
  // time, whichever thread starts the transfer. Empty: nothing.
  void setHandOver(std::function<void(double)> hand);

  // When a transfer gives up on this clock: its start on it and its time-out.
  double endOfTime(const platform::net::CurlEngine::InFlight& transfer) const;
  double endOfTime(const zjexternal::CurlHttp::InFlight& transfer) const;

 private:
  // Times out every transfer whose end of time the clock has reached.
  void timeOutTransfersDue() const;

  // The hand-over of the clock's time, shared with the HTTP clients' hooks.
  struct HandOver {
    std::mutex m;  // one hand-over at a time
    std::function<void(double)> hand;
    std::optional<std::int64_t> lastMs;  // the time handed last
    void offer(std::int64_t ms);
  };

  platform::ManualTime platform_;
  std::shared_ptr<zjexternal::ZjManualClock> native_;
  platform::FollowingClock following_;
  std::shared_ptr<HandOver> handOver_;
};

}  // namespace velnoria
