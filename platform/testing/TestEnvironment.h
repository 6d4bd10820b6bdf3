#pragma once
// A test's control of time and the main queue.
//
// While a TestEnvironment lives, the platform clock is a mock clock, the constructing thread is
// the main thread, and nothing on the main queue runs until the test says so. The global queue
// runs either on the test's thread in queue order (Deterministic, the default: every test is
// repeatable) or on the real worker threads (Threads: for tests of concurrent work).
//
//   platform::testkit::TestEnvironment env;
//   timer = ...; env.fastForwardBy(300);   // runs everything due in the next 300 s, in time order
//   env.runUntilIdle();                     // runs what is ready now; time does not move
//   env.runUntil([&]{ return done; });      // for real I/O: pumps while waiting, real-time bound
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"

namespace platform::testkit {

class TestEnvironment {
 public:
  enum class GlobalQueue { Deterministic, Threads };
  // The default start time: 2026-01-15 08:00:00 UTC.
  static constexpr double kDefaultStart = 1768464000.0;

  explicit TestEnvironment(GlobalQueue mode = GlobalQueue::Deterministic, double startTime = kDefaultStart);
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  MockClock& clock() { return *clock_; }
  double now() const { return clock_->now(); }

  // Runs every task that is ready, and what those queue, until none is ready; time stands still.
  // Work that keeps queueing work fails the running test (with the pending tasks) once
  // platform::kMaxTasksUntilIdle tasks ran, instead of running for ever.
  void runUntilIdle();
  // Moves time forward by `seconds`, running every task and timer that falls due on the way in
  // time order (the clock reads each one's due time while it runs), then what is ready at the end.
  // Fails the running test, as runUntilIdle does, when work keeps queueing itself at one time.
  void fastForwardBy(double seconds);
  // Moves time forward; nothing runs.
  void advanceClock(double seconds);
  // Pumps the main queue until `condition` holds, waiting in real time for work that other
  // threads post (HTTP completions, worker results). Fails the running test with a description
  // of the pending tasks when `realTimeoutSeconds` pass first.
  bool runUntil(const std::function<bool()>& condition, double realTimeoutSeconds = 10.0);

  // What is left: ready, running and delayed tasks (cancelled ones are not counted).
  std::size_t pendingTaskCount() const;
  std::string describePendingTasks() const;
  // The due time of the earliest delayed task or timer, NaN when none.
  double nextDueTime() const;

  // A fresh application home folder for this test (removed at the end).
  const std::string& homeFolder() const { return home_; }

  // Drops every shared object and shared value, as the environment's end does: for a test that
  // needs a first use again midway (a table of start-ups). The home folder and clock stay.
  void resetSharedObjects();

 private:
  std::shared_ptr<MockClock> clock_;
  std::string home_;
};

}  // namespace platform::testkit
