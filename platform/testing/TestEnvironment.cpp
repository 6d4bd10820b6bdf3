/*
 * Takes over the process-wide clock, scheduler and application home for the length of one test and
 * lets go of them at the end. The methods that pump the queue turn work that does not settle into
 * a failure of the running test. Because this state belongs to the process, two environments alive
 * at once would disturb each other.
 */
#include "platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/home/AppHome.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ManualTime.h"
#include "platform/core/Scheduler.h"

namespace platform::testkit {

TestEnvironment::TestEnvironment(GlobalQueue mode, double startTime)
    : clock_(std::make_shared<MockClock>(startTime)) {
  Clock::install(clock_);
  Scheduler::instance().enterTestMode(mode == GlobalQueue::Deterministic ? Scheduler::GlobalMode::Deterministic
                                                                         : Scheduler::GlobalMode::Threads);
  std::string tmpl = (std::filesystem::temp_directory_path() / "velnoria-test-XXXXXX").string();
  // mkdtemp fills in the X's in place and returns null on failure; home_ then stays empty and the
  // destructor removes nothing.
  if (char* made = ::mkdtemp(tmpl.data())) home_ = made;
  AppHome::setRootForTesting(home_);
}

TestEnvironment::~TestEnvironment() {
  Scheduler::instance().leaveTestMode();
  // Shared objects made during the test go, so the next test starts from a clean process.
  runTestResetHooks();
  AppHome::setRootForTesting("");
  Clock::install(nullptr);
  // With an error_code, a failed removal is reported there instead of thrown out of the
  // destructor.
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

void TestEnvironment::runUntilIdle() {
  if (!runReadyUntilIdle())
    ADD_FAILURE() << "runUntilIdle: still busy after " << kMaxTasksUntilIdle
                  << " tasks with the clock standing still (work that keeps queueing work); pending: "
                  << describePendingTasks();
}

void TestEnvironment::fastForwardBy(double seconds) {
  if (!moveClockTo(*clock_, clock_->now() + seconds))
    ADD_FAILURE() << "fastForwardBy: stopped at " << std::fixed << clock_->now()
                  << ": more than " << kMaxTasksUntilIdle
                  << " tasks ran with the clock standing still (work that keeps queueing work); pending: "
                  << describePendingTasks();
}

void TestEnvironment::advanceClock(double seconds) { clock_->advance(seconds); }

void TestEnvironment::resetSharedObjects() { runTestResetHooks(); }

// The condition is tested after each pump and before the time check, so even a bound of 0 gets one
// pump and one test. A pump that does not settle records its failure, but the loop goes on.
bool TestEnvironment::runUntil(const std::function<bool()>& condition, double realTimeoutSeconds) {
  auto& s = Scheduler::instance();
  const double deadline = monotonicSeconds() + realTimeoutSeconds;
  for (;;) {
    runUntilIdle();
    if (condition()) return true;
    double left = deadline - monotonicSeconds();
    if (left <= 0) break;
    // Waits in slices of at most 0.05 s, so a condition that changes without posting main work is
    // still noticed; with 0.02 s left it waits 0.02.
    s.waitForMainWork(std::min(left, 0.05));
  }
  ADD_FAILURE() << "runUntil: condition not met within " << realTimeoutSeconds << " s; pending: "
                << describePendingTasks();
  return false;
}

std::size_t TestEnvironment::pendingTaskCount() const { return Scheduler::instance().pendingCount(); }
std::string TestEnvironment::describePendingTasks() const { return Scheduler::instance().describePending(); }
double TestEnvironment::nextDueTime() const { return Scheduler::instance().nextDueTime(); }

}  // namespace platform::testkit
