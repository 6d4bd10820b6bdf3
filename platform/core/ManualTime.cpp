#include "platform/core/ManualTime.h"

#include <algorithm>

#include "platform/core/Scheduler.h"

namespace platform {

void runReadyUntilIdle() {
  auto& s = Scheduler::instance();
  // Ready work may be released by nothing but itself; loop until a pass runs nothing.
  while (s.runReady() > 0) {
  }
}

void moveClockTo(MockClock& clock, double target, const std::function<void()>& eachTurn,
                 const FollowingClock* following) {
  auto& s = Scheduler::instance();
  auto turn = [&] {
    runReadyUntilIdle();
    if (eachTurn) eachTurn();
  };
  auto setBoth = [&](double t) {
    clock.set(t);
    if (following) following->moveTo(t);
  };
  turn();
  for (;;) {
    double due = 0;
    const bool platformDue = s.hasDueBefore(target, &due);
    std::optional<double> followingDue = following ? following->nextDue() : std::nullopt;
    // A due time already reached is the following clock's own to run (`eachTurn` waits for it).
    if (followingDue && (*followingDue <= clock.now() || *followingDue > target)) followingDue.reset();
    if (!platformDue && !followingDue) break;
    const double next = platformDue && followingDue ? std::min(due, *followingDue) : platformDue ? due : *followingDue;
    if (next > clock.now()) setBoth(next);
    s.releaseDue(clock.now());
    turn();
  }
  if (target > clock.now()) setBoth(target);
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
