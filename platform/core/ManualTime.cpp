/*
 * Drives the process-wide Scheduler by hand against a mock clock. runReadyUntilIdle drains the
 * work ready at the current time, and moveClockTo alternates such drains with jumps to the next
 * due time, taken from the scheduler or the following clock. ManualTime keeps the mock clock and
 * the scheduler's test mode in place for its lifetime.
 */
#include "platform/core/ManualTime.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Scheduler.h"

namespace platform {

bool runReadyUntilIdle(std::size_t maxTasks) {
  auto& s = Scheduler::instance();
  // Ready work may be released by nothing but itself; loop until a pass runs nothing.
  std::size_t ran = 0;
  while (ran < maxTasks) {
    const std::size_t n = s.runReady(maxTasks - ran);
    if (n == 0) return true;
    ran += n;
  }
  // The budget is spent, but that is a failure only if work remains: exactly maxTasks tasks that
  // empty the queues still count as idle.
  if (!s.hasReadyWork()) return true;
  std::fprintf(stderr, "platform: the queues were still busy after %zu tasks with the clock standing still; pending: %s\n",
               ran, s.describePending().c_str());
  return false;
}

bool moveClockTo(MockClock& clock, double target, const std::function<void()>& eachTurn,
                 const FollowingClock* following, std::size_t maxTasks, const std::function<bool()>& stop) {
  auto& s = Scheduler::instance();
  auto turn = [&] {
    const bool idle = runReadyUntilIdle(maxTasks);
    if (eachTurn) eachTurn();
    return idle;
  };
  auto setBoth = [&](double t) {
    clock.set(t);
    if (following) following->moveTo(t);
  };
  if (!turn()) return false;
  double stillAt = clock.now();
  std::size_t stepsAtOneTime = 0;
  for (;;) {
    if (stop && stop()) return false;
    double due = 0;
    const bool platformDue = s.hasDueBefore(target, &due);
    std::optional<double> followingDue = following ? following->nextDue() : std::nullopt;
    // A due time already reached is the following clock's own to run (`eachTurn` waits for it).
    if (followingDue && (*followingDue <= clock.now() || *followingDue > target)) followingDue.reset();
    if (!platformDue && !followingDue) break;
    // With the clock at 10, a scheduler task due at 15 and following work due at 12, this step
    // goes to 12 and the task waits for a later pass.
    const double next = platformDue && followingDue ? std::min(due, *followingDue) : platformDue ? due : *followingDue;
    // An overdue task is released at the current reading; the clock is not set back to its due
    // time.
    if (next > clock.now()) setBoth(next);
    // The count restarts whenever the clock moves, so it limits passes at one reading, not the
    // length of the whole move.
    if (clock.now() != stillAt) {
      stillAt = clock.now();
      stepsAtOneTime = 0;
    } else if (++stepsAtOneTime > maxTasks) {
      std::fprintf(stderr, "platform: more than %zu delayed tasks fell due at one time; the clock stops at %.3f; pending: %s\n",
                   maxTasks, clock.now(), s.describePending().c_str());
      return false;
    }
    s.releaseDue(clock.now());
    if (!turn()) return false;
  }
  if (stop && stop()) return false;
  // No due step is left, so the rest is one jump; a target behind the clock leaves it where it is.
  if (target > clock.now()) setBoth(target);
  return turn();
}

ManualTime::ManualTime(double start) : clock_(std::make_shared<MockClock>(start)) {
  Clock::install(clock_);
  Scheduler::instance().enterTestMode(Scheduler::GlobalMode::ThreadsUnawaited);
}

ManualTime::~ManualTime() {
  // The hook goes first, and test mode is left while the mock clock is still installed.
  Scheduler::instance().setAfterMainTask(nullptr);
  Scheduler::instance().leaveTestMode();
  Clock::install(nullptr);
}

void waitForMainWork(double seconds) { Scheduler::instance().waitForMainWork(seconds); }
void wakeMainWork() { Scheduler::instance().wakeMainWaiter(); }
std::uint64_t ManualTime::tasksRun() const { return Scheduler::instance().tasksRunByHand(); }
void ManualTime::setAfterEachTask(std::function<void()> hook) { Scheduler::instance().setAfterMainTask(std::move(hook)); }
ManualTime::GlobalWork ManualTime::globalWork() const {
  const Scheduler::WorkerLoad load = Scheduler::instance().workerLoad();
  return {load.running, load.waiting, load.workers};
}
std::size_t ManualTime::pendingTaskCount() const { return Scheduler::instance().pendingCount(); }
std::string ManualTime::describePendingTasks() const { return Scheduler::instance().describePending(); }

}  // namespace platform
