/*
 * Watches the device state's network and announces changes. A started monitor records the current
 * status, arms a one-shot timer that is armed again after each look, and joins a shared list of
 * weak references. The timer or an outside request runs a look on the monitor's own queue, and a
 * changed status is then posted from the main queue. The mutex guards the running flag, the
 * reported status and the timer, and is not held while posting.
 */
#include "platform/device/Reachability.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/home/SharedObject.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/Scheduler.h"
#include "platform/device/DeviceState.h"

namespace {

constexpr double kDefaultPollSeconds = 2.0;
// A test's poll interval; 0 for the default.
platform::SharedValue<double>& pollOverride() {
  static auto& slot = platform::SharedValue<double>::make();
  return slot;
}

double pollInterval() {
  double o = pollOverride().copy();
  if (o > 0) return o;
  return platform::Scheduler::instance().inTestMode() ? 0.0 : kDefaultPollSeconds;
}

// The monitors whose notifier runs.
using Monitors = std::vector<std::weak_ptr<Reachability>>;
platform::SharedValue<Monitors>& registry() {
  static auto& slot = platform::SharedValue<Monitors>::make();
  return slot;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::make_shared<Reachability>(Passkey(), std::string());
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
  return std::make_shared<Reachability>(Passkey(), hostName);
}

Reachability::Reachability(Passkey, std::string hostName)
    : hostName_(std::move(hostName)),
      queue_(platform::DispatchQueue::createSerial(hostName_.empty() ? "reachability" : "reachability " + hostName_)) {}

Reachability::~Reachability() {
  std::lock_guard<std::mutex> g(m_);
  running_ = false;
  if (poll_) poll_->cancel();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  // The cast holds because both enums number none, cellular and Wi-Fi as 0, 1 and 2; keep them in
  // step.
  return static_cast<NetworkStatus>(platform::device::DeviceState::network().kind);
}

bool Reachability::startNotifier() {
  auto me = selfAs<Reachability>();
  {
    std::lock_guard<std::mutex> g(m_);
    // A second start while running returns early, adding neither another timer nor another list
    // entry.
    if (running_) return true;
    running_ = true;
    reported_ = currentReachabilityStatus();
    armPollLocked();
  }
  if (me) {
    registry().with([&](Monitors& r) {
      std::erase_if(r, [](const std::weak_ptr<Reachability>& w) { return w.expired(); });
      r.push_back(me);
    });
  }
  return true;
}

void Reachability::stopNotifier() {
  {
    std::lock_guard<std::mutex> g(m_);
    running_ = false;
    if (poll_) poll_->cancel();
    poll_.reset();
  }
  registry().with([this](Monitors& r) {
    std::erase_if(r, [this](const std::weak_ptr<Reachability>& w) {
      auto s = w.lock();
      return !s || s.get() == this;
    });
  });
}

bool Reachability::isNotifierRunning() const {
  std::lock_guard<std::mutex> g(m_);
  return running_;
}

void Reachability::armPollLocked() {
  double every = pollInterval();
  // A period of 0 means no polling, and a stopped monitor is not armed again.
  if (!running_ || every <= 0) return;
  std::weak_ptr<Reachability> weak = weakSelfAs<Reachability>();
  poll_ = queue_->afterCancelable(every, [weak] {
    auto s = weak.lock();
    if (!s) return;
    // The look comes before the lock because it takes m_ itself, and std::mutex is not recursive.
    s->lookAgain();
    std::lock_guard<std::mutex> g(s->m_);
    s->armPollLocked();
  });
}

void Reachability::lookAgain() {
  lookSequence_.check();
  NetworkStatus now = currentReachabilityStatus();
  {
    std::lock_guard<std::mutex> g(m_);
    if (!running_ || now == reported_) return;
    reported_ = now;
  }
  std::weak_ptr<Reachability> weak = weakSelfAs<Reachability>();
  platform::DispatchQueue::main().async([weak] {
    auto s = weak.lock();
    // The monitor may have been stopped or released since the block was queued.
    if (!s || !s->isNotifierRunning()) return;
    NSNotificationCenter::defaultCenter()->postNotificationNameObject(kReachabilityChangedNotification, s);
  });
}

void Reachability::lookAgainEverywhere() {
  // Strong references are gathered first, so the blocks are queued outside the registry's with
  // call.
  std::vector<std::shared_ptr<Reachability>> running;
  registry().with([&](Monitors& r) {
    for (auto& w : r)
      if (auto s = w.lock()) running.push_back(std::move(s));
  });
  for (auto& s : running) {
    std::weak_ptr<Reachability> weak = s;
    s->queue_->async([weak] {
      if (auto m = weak.lock()) m->lookAgain();
    });
  }
}

void Reachability::setPollIntervalForTesting(double seconds) {
  // Takes effect when a timer is next armed; a wait already running keeps its old period.
  pollOverride().with([seconds](double& o) { o = seconds > 0 ? seconds : 0.0; });
}

bool Reachability::connectionRequired() const {
  const auto value = platform::device::DeviceState::setting("VELNORIA_CONNECTION_REQUIRED");
  // The match is exact, so "Yes" or "TRUE" counts as not required.
  return value && (*value == "1" || *value == "yes" || *value == "true");
}
