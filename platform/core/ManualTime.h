#pragma once
// Time that moves only when told: a mock clock installed for the process and the queues run by
// hand, as a test environment does, for a program that owns its own time (the console of the
// program velnoria). The global queue runs on the real worker threads, and neither running the
// queues nor moving the clock waits for them: the owner asks `globalWork` what runs there and
// decides what to wait for (a worker may be blocked on a request whose answer is held back).
//
//   platform::ManualTime time(now);
//   time.runUntilIdle();
//   time.advanceTo(time.clock().now() + 300, [&] { waitForReplies(); });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"

namespace platform {

// The most tasks one of the loops below runs while the clock stands still. Work that keeps
// queueing work (a task that posts itself) would otherwise keep them from ever returning.
inline constexpr std::size_t kMaxTasksUntilIdle = 100000;

// Runs every ready task of the main queue (and of the global queue when it runs on the calling
// thread; a test environment's worker threads are waited for), and what those queue, until none
// is ready; time stands still. False when it stopped
// at `maxTasks` tasks with work still ready, which it reports on standard error with the
// pending tasks.
bool runReadyUntilIdle(std::size_t maxTasks = kMaxTasksUntilIdle);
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
// False when it stopped early: a turn's ready work did not end (above), or more than `maxTasks`
// delayed tasks fell due at one reading of the clock (work that keeps delaying itself by
// nothing); it reports that on standard error and leaves the clock where it stopped. False too,
// without a report, when `stop` (asked before each step) answers true: the clock stays at the
// last step's time, everything due until then done.
bool moveClockTo(MockClock& clock, double target, const std::function<void()>& eachTurn = {},
                 const FollowingClock* following = nullptr, std::size_t maxTasks = kMaxTasksUntilIdle,
                 const std::function<bool()>& stop = {});

// Waits in real time (at most `seconds`) until main-queue work is ready, or until another thread
// calls wakeMainWork: work that ends elsewhere without posting to the main queue (a transfer
// leaving the HTTP engine's list, a native executor going idle) wakes the waiter at once. A wake
// that comes while nobody waits ends the next wait at once, so none is lost.
void waitForMainWork(double seconds);
void wakeMainWork();

class ManualTime {
 public:
  // Installs a mock clock at `start` and takes the queues; the calling thread is the main thread.
  explicit ManualTime(double start);
  ~ManualTime();
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;

  MockClock& clock() { return *clock_; }
  std::shared_ptr<MockClock> sharedClock() const { return clock_; }
  // Both report on standard error when they stop at their bound (see above).
  void runUntilIdle() { (void)runReadyUntilIdle(); }
  void advanceTo(double target, const std::function<void()>& eachTurn = {}, const FollowingClock* following = nullptr,
                 const std::function<bool()>& stop = {}) {
    (void)moveClockTo(*clock_, target, eachTurn, following, kMaxTasksUntilIdle, stop);
  }
  // How many tasks the queues run by hand have run since the process began; unchanged between
  // two looks, no task ran in between.
  std::uint64_t tasksRun() const;
  // Called after each main-queue task these loops run (the end of a turn of the main queue);
  // null: nothing. The hook is the caller's until it sets another or this goes.
  void setAfterEachTask(std::function<void()> hook);
  // The global queue's work on the worker threads: tasks running, tasks waiting for a worker, and
  // how many workers there are.
  struct GlobalWork {
    std::size_t running = 0, waiting = 0, workers = 0;
  };
  GlobalWork globalWork() const;
  std::size_t pendingTaskCount() const;
  std::string describePendingTasks() const;

 private:
  std::shared_ptr<MockClock> clock_;
};

}  // namespace platform
