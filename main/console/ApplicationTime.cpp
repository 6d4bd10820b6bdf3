#include "main/console/ApplicationTime.h"

#include <cmath>

#include "zjexternal/src/ZjClock.h"

namespace velnoria {
namespace {

// The native clock counts milliseconds since 1970, so that its calendar is the platform's.
std::int64_t millisecondsOf(double seconds) { return std::llround(seconds * 1000); }

}  // namespace

ApplicationTime::ApplicationTime(double start)
    : platform_(start), native_(std::make_shared<zjexternal::ZjManualClock>(0, 0)) {
  native_->advanceToMs(millisecondsOf(start));
  zjexternal::setCurrentClock(native_);
  following_.nextDue = [native = native_]() -> std::optional<double> {
    const auto due = native->nextDueMs();
    if (!due) return std::nullopt;
    return static_cast<double>(*due) / 1000;
  };
  following_.moveTo = [native = native_](double t) { native->advanceToMs(millisecondsOf(t)); };
  // A native executor whose work ends wakes the main thread's wait for it.
  native_->setOnListenerIdle([] { platform::wakeMainWork(); });
}

ApplicationTime::~ApplicationTime() {
  native_->setOnListenerIdle(nullptr);
  zjexternal::setCurrentClock(nullptr);
}

double ApplicationTime::now() const { return platform_.sharedClock()->now(); }

bool ApplicationTime::advanceTo(double target, const std::function<void()>& eachTurn, const std::function<bool()>& stop) {
  return platform::moveClockTo(platform_.clock(), target, eachTurn, &following_, platform::kMaxTasksUntilIdle, stop);
}

bool ApplicationTime::nativeWorkPending() const { return native_->listenersHaveWork(); }

}  // namespace velnoria
