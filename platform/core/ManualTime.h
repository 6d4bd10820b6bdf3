#pragma once
// Time that moves only when told: a mock clock installed for the process and the queues run by
// hand, as a test environment does, for a program that owns its own time (the console of the
// program velnoria). The global queue runs on the real worker threads.
//
//   platform::ManualTime time(now);
//   time.runUntilIdle();
//   time.advanceTo(time.clock().now() + 300, [&] { waitForReplies(); });
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"

namespace platform {

// Runs every ready task of the main queue (and of the global queue when it runs on the calling
// thread), and what those queue, until none is ready; time stands still.
void runReadyUntilIdle();
// Another clock that follows this one (the native layers' own, which their executors read), with
// work of its own due at times on this clock: `nextDue` answers the earliest (nullopt: none),
// `moveTo` sets it to a time on this clock.
struct FollowingClock {
  std::function<std::optional<double>()> nextDue;
  std::function<void(double)> moveTo;
};

// Moves `clock` to `target`: every delayed task and timer due on the way runs in due-time order,
// with the clock reading its due time; `eachTurn` runs before each step (and at the end), so work
// that other threads finish (replies to requests already sent) is handled before time moves on.
// A following clock moves in the same steps, and its own due times are steps too.
void moveClockTo(MockClock& clock, double target, const std::function<void()>& eachTurn = {},
                 const FollowingClock* following = nullptr);

// Waits in real time (at most `seconds`) until main-queue work is ready.
void waitForMainWork(double seconds);

class ManualTime {
 public:
  // Installs a mock clock at `start` and takes the queues; the calling thread is the main thread.
  explicit ManualTime(double start);
  ~ManualTime();
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;

  MockClock& clock() { return *clock_; }
  std::shared_ptr<MockClock> sharedClock() const { return clock_; }
  void runUntilIdle() { runReadyUntilIdle(); }
  void advanceTo(double target, const std::function<void()>& eachTurn = {}, const FollowingClock* following = nullptr) {
    moveClockTo(*clock_, target, eachTurn, following);
  }
  std::size_t pendingTaskCount() const;
  std::string describePendingTasks() const;

 private:
  std::shared_ptr<MockClock> clock_;
};

}  // namespace platform
