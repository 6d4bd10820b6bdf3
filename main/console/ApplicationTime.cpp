#include "main/console/ApplicationTime.h"

#include <algorithm>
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
  platform::net::CurlEngine::instance().setTimeoutsKeptByCaller(true);
  zjexternal::CurlHttp::setTimeoutsKeptByCaller(true);
  // The native work's due times and the transfers' ends of time are steps of a move: the earliest
  // still ahead (one reached already is run or timed out by now, and would hide the later ones).
  following_.nextDue = [this]() -> std::optional<double> {
    std::optional<double> next;
    const double at = now();
    auto take = [&](double t) {
      if (t > at) next = next ? std::min(*next, t) : t;
    };
    if (const auto due = native_->nextDueMs()) take(static_cast<double>(*due) / 1000);
    for (const auto& t : platform::net::CurlEngine::instance().inFlight()) take(endOfTime(t));
    for (const auto& t : zjexternal::CurlHttp::inFlight()) take(endOfTime(t));
    return next;
  };
  following_.moveTo = [this](double t) {
    native_->advanceToMs(millisecondsOf(t));
    timeOutTransfersDue();
  };
  // A native executor whose work ends wakes the main thread's wait for it.
  native_->setOnListenerIdle([] { platform::wakeMainWork(); });
}

ApplicationTime::~ApplicationTime() {
  setHandOver(nullptr);
  native_->setOnListenerIdle(nullptr);
  zjexternal::setCurrentClock(nullptr);
  platform::net::CurlEngine::instance().setTimeoutsKeptByCaller(false);
  zjexternal::CurlHttp::setTimeoutsKeptByCaller(false);
}

double ApplicationTime::now() const { return platform_.sharedClock()->now(); }

bool ApplicationTime::advanceTo(double target, const std::function<void()>& eachTurn, const std::function<bool()>& stop) {
  const bool moved =
      platform::moveClockTo(platform_.clock(), target, eachTurn, &following_, platform::kMaxTasksUntilIdle, stop);
  if (handOver_) handOver_->offer(millisecondsOf(now()));
  return moved;
}

void ApplicationTime::setHandOver(std::function<void(double)> hand) {
  if (!hand) {
    platform::net::CurlEngine::instance().setOnTransferStart(nullptr);
    zjexternal::CurlHttp::setOnTransferStart(nullptr);
    handOver_.reset();
    return;
  }
  handOver_ = std::make_shared<HandOver>();
  handOver_->hand = std::move(hand);
  // The hooks hold the hand-over: a transfer that starts as it is replaced still has one.
  platform::net::CurlEngine::instance().setOnTransferStart(
      [handOver = handOver_](double startedOnClock) { handOver->offer(millisecondsOf(startedOnClock)); });
  zjexternal::CurlHttp::setOnTransferStart(
      [handOver = handOver_](std::int64_t startedOnClockMs) { handOver->offer(startedOnClockMs); });
}

void ApplicationTime::HandOver::offer(std::int64_t ms) {
  const std::lock_guard<std::mutex> one(m);
  if (lastMs == ms) return;
  lastMs = ms;
  hand(static_cast<double>(ms) / 1000);
}

bool ApplicationTime::nativeWorkPending() const { return native_->listenersHaveWork(); }

double ApplicationTime::endOfTime(const platform::net::CurlEngine::InFlight& transfer) const {
  return transfer.startedOnClock + transfer.timeoutSeconds;
}

double ApplicationTime::endOfTime(const zjexternal::CurlHttp::InFlight& transfer) const {
  // The native clock counts the same milliseconds since 1970.
  return static_cast<double>(transfer.startedOnClockMs) / 1000 + transfer.timeoutSeconds;
}

void ApplicationTime::timeOutTransfersDue() const {
  const double at = now();
  for (const auto& t : platform::net::CurlEngine::instance().inFlight())
    if (endOfTime(t) <= at) platform::net::CurlEngine::instance().timeOut(t.id);
  for (const auto& t : zjexternal::CurlHttp::inFlight())
    if (endOfTime(t) <= at) zjexternal::CurlHttp::timeOut(t.number);
}

}  // namespace velnoria
