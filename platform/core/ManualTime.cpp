#include "platform/core/ManualTime.h"

#include "platform/core/Scheduler.h"

namespace platform {

void runReadyUntilIdle() {
  auto& s = Scheduler::instance();
  // Ready work may be released by nothing but itself; loop until a pass runs nothing.
  while (s.runReady() > 0) {
  }
}

void moveClockTo(MockClock& clock, double target, const std::function<void()>& eachTurn) {
  auto& s = Scheduler::instance();
  auto turn = [&] {
    runReadyUntilIdle();
    if (eachTurn) eachTurn();
  };
  turn();
  double due = 0;
  while (s.hasDueBefore(target, &due)) {
    if (due > clock.now()) clock.set(due);
    s.releaseDue(clock.now());
    turn();
  }
  if (target > clock.now()) clock.set(target);
  turn();
}

ManualTime::ManualTime(double start) : clock_(std::make_shared<MockClock>(start)) {
  Clock::install(clock_);
  Scheduler::instance().enterTestMode(Scheduler::GlobalMode::Threads);
}

ManualTime::~ManualTime() {
  Scheduler::instance().leaveTestMode();
  Clock::install(nullptr);
}

void waitForMainWork(double seconds) { Scheduler::instance().waitForMainWork(seconds); }
std::size_t ManualTime::pendingTaskCount() const { return Scheduler::instance().pendingCount(); }
std::string ManualTime::describePendingTasks() const { return Scheduler::instance().describePending(); }

}  // namespace platform
