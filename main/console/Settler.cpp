#include "main/console/Settler.h"

#include <algorithm>
#include <cmath>

#include "main/console/ApplicationTime.h"
#include "main/console/CommandReader.h"
#include "main/console/CtrlC.h"
#include "main/console/ScreenRecord.h"
#include "masking/Secrets.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualTime.h"
#include "platform/net/CurlEngine.h"
#include "zjexternal/src/CurlHttp.h"

namespace velnoria {

namespace {

// A wait that lasts longer than this says what it waits for.
constexpr double kQuietSeconds = 2;
// Beyond the longest time-out in flight, how long a settle waits for the answers' hand-over.
constexpr double kSettleMargin = 5;
// How long a settle waits for work on other threads beyond the requests in flight: the native
// SDKs' transfers give up after 30 s to connect and 30 s more to answer, and a global-queue task's
// requests are in flight themselves.
constexpr double kThreadWorkBound = 65;

// "port/rest" of "scheme://host:port/rest": where a request went, whatever the host was called.
std::string placeOf(const std::string& url) {
  const auto scheme = url.find("://");
  const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
  const auto slash = rest.find('/');
  const std::string hostPort = rest.substr(0, slash);
  const auto colon = hostPort.rfind(':');
  const std::string port = colon == std::string::npos ? "" : hostPort.substr(colon + 1);
  return port + (slash == std::string::npos ? "/" : rest.substr(slash));
}

// When a transfer that a wait began at `waitBegan` waits for gives up, in real time: its time-out
// after it began, or after the wait began when it began earlier (a request held until then).
double givesUpAt(double startedAt, double timeoutSeconds, double waitBegan) {
  return std::max(startedAt, waitBegan) + timeoutSeconds;
}

}  // namespace

Settler::Settler(ApplicationTime& time, ScreenRecord& record, const SandboxControl& sandbox)
    : time_(time), record_(record), sandbox_(sandbox) {}

bool Settler::idle() {
  for (const auto& transfer : platform::net::CurlEngine::instance().inFlight())
    if (!transfer.streamed) return false;
  // A native transfer is waited for on whichever thread it runs.
  if (!zjexternal::CurlHttp::inFlight().empty()) return false;
  const auto global = time_.globalWork();
  return global.running == 0 && global.waiting == 0 && !time_.nativeWorkPending();
}

std::string Settler::waitingFor(double waitBegan) {
  std::string what;
  const double now = platform::monotonicSeconds();
  std::size_t blocking = 0;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight()) {
    if (t.streamed) continue;
    blocking += t.blocksCaller;
    const long left = std::lround(std::max(0.0, givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan) - now));
    what += (what.empty() ? "" : ", ") + t.method + " " + masking::maskedText(t.url) + " (gives up in " +
            std::to_string(left) + " s)";
  }
  // Tasks of the global queue beyond those that wait for a request named above.
  const auto global = time_.globalWork();
  if (const std::size_t tasks = global.waiting + (global.running > blocking ? global.running - blocking : 0); tasks > 0)
    what += (what.empty() ? "" : ", ") + std::to_string(tasks) + (tasks == 1 ? " task" : " tasks") + " of the global queue";
  const auto transfers = zjexternal::CurlHttp::inFlight();
  for (const auto& t : transfers) {
    const long left = std::lround(std::max(0.0, givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan) - now));
    what += (what.empty() ? "" : ", ") + t.method + " " + masking::maskedText(t.url) + " (a native SDK's, gives up in " +
            std::to_string(left) + " s)";
  }
  if (transfers.empty() && time_.nativeWorkPending())
    what += std::string(what.empty() ? "" : ", ") + "the native SDKs' work on their own threads";
  return what.empty() ? "the answers in flight" : what;
}

double Settler::settleDeadline(double start) {
  double deadline = start;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight())
    if (!t.streamed) deadline = std::max(deadline, givesUpAt(t.startedAt, t.timeoutSeconds, start));
  for (const auto& t : zjexternal::CurlHttp::inFlight())
    deadline = std::max(deadline, givesUpAt(t.startedAt, t.timeoutSeconds, start));
  const auto global = time_.globalWork();
  if (time_.nativeWorkPending() || global.running > 0 || global.waiting > 0)
    deadline = std::max(deadline, start + kThreadWorkBound);
  return deadline + kSettleMargin;
}

bool Settler::askWhatTheSandboxHolds() {
  if (!sandbox_) return false;
  const Steered asked = sandbox_(CommandLine("sandbox held"));
  if (asked.holding) sandboxHolds_ = *asked.holding;
  return sandboxHolds_;
}

Settler::HeldTransfers Settler::heldTransfers() {
  HeldTransfers held;
  if (!sandboxHolds_ || !sandbox_) return held;
  // The transfers listed before the sandbox is asked: one begun since cannot be in its answer,
  // even where an answer's request is one whose client has just left.
  const auto platformTransfers = platform::net::CurlEngine::instance().inFlight();
  const auto nativeTransfers = zjexternal::CurlHttp::inFlight();
  const Steered asked = sandbox_(CommandLine("sandbox held"));
  if (asked.holding) sandboxHolds_ = *asked.holding;
  if (!asked.ok) return held;
  held.requests = asked.held;
  // Each held request stands for one transfer that went to its place, the earliest first. One
  // whose time-out the clock has passed is ending, not held.
  std::vector<std::string> places;
  for (const auto& h : asked.held) places.push_back(placeOf(h.url));
  auto take = [&](const std::string& url) {
    auto it = std::find(places.begin(), places.end(), placeOf(url));
    if (it == places.end()) return false;
    places.erase(it);
    return true;
  };
  const double now = time_.now();
  for (const auto& t : platformTransfers)
    if (time_.endOfTime(t) > now && take(t.url)) held.platform.insert(t.id);
  for (const auto& t : nativeTransfers)
    if (time_.endOfTime(t) > now && take(t.url)) held.native.insert(t.number);
  return held;
}

void Settler::timeOutWaitedTransfers(const HeldTransfers& held, double waitBegan) {
  const double now = platform::monotonicSeconds();
  auto& engine = platform::net::CurlEngine::instance();
  for (const auto& t : engine.inFlight())
    if (!t.streamed && !held.platform.count(t.id) && now >= givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan))
      engine.timeOut(t.id);
  for (const auto& t : zjexternal::CurlHttp::inFlight())
    if (!held.native.count(t.number) && now >= givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan))
      zjexternal::CurlHttp::timeOut(t.number);
}

bool Settler::onlyHeldWorkLeft(const HeldTransfers& held) {
  if (held.requests.empty()) return false;
  // Each transfer waited for must be one of the held requests.
  std::size_t heldBlocking = 0;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight()) {
    if (t.streamed) continue;
    if (!held.platform.count(t.id)) return false;
    heldBlocking += t.blocksCaller;
  }
  // A global-queue task is left to the sandbox only while it waits for a held request; tasks
  // queued behind it wait for a worker only when every worker waits so.
  const auto global = time_.globalWork();
  if (global.running > heldBlocking || (global.waiting > 0 && global.running < global.workers)) return false;
  // Native work that is not a held transfer (a task still running after its answer) is waited for.
  const auto transfers = zjexternal::CurlHttp::inFlight();
  if (transfers.empty() && time_.nativeWorkPending()) return false;
  for (const auto& t : transfers)
    if (!held.native.count(t.number)) return false;
  for (const auto& h : held.requests) {
    const std::string name = h.listener + "#" + std::to_string(h.serial);
    if (std::find(heldNamed_.begin(), heldNamed_.end(), name) != heldNamed_.end()) continue;
    heldNamed_.push_back(name);
    record_.progress("not waiting for " + h.method + " " + masking::maskedText(h.url) + ": the sandbox holds its answer" +
             (h.hold.empty() ? "" : " (sandbox release " + h.hold + " lets it go)"));
  }
  return true;
}

Settler::Settled Settler::settle() {
  // What was done since the last turn ended (a command's own touches) is a turn of its own.
  record_.endOfTurn();
  const double start = platform::monotonicSeconds();
  double deadline = settleDeadline(start);
  bool said = false;
  for (;;) {
    time_.runUntilIdle();
    record_.observe();
    if (idle()) {
      time_.runUntilIdle();
      record_.observe();
      if (idle()) return Settled::Idle;
    }
    // What is still in flight is waited for again by the next command.
    if (CtrlC::pressed()) return Settled::Stopped;
    const HeldTransfers held = heldTransfers();
    if (onlyHeldWorkLeft(held)) return Settled::Held;
    // A request waited for as long as its time-out gives up, as on a handset that waited so long
    // (one left waiting in a hold gives up on the application's clock: ApplicationTime).
    timeOutWaitedTransfers(held, start);
    const double now = platform::monotonicSeconds();
    // The bound follows what is in flight: a request sent meanwhile brings its own time-out.
    deadline = std::max(deadline, settleDeadline(start));
    if (!said && now - start > kQuietSeconds) {
      said = true;
      // A hold this console did not make (from a shell, or since its start) is news to it: the
      // work may wait in it.
      if (!sandboxHolds_ && askWhatTheSandboxHolds() && onlyHeldWorkLeft(heldTransfers())) return Settled::Held;
      record_.progress("waiting for " + waitingFor(start));
    }
    if (now > deadline) {
      record_.progress("gave up waiting after " + std::to_string(std::lround(now - start)) + " s for " + waitingFor(start));
      return Settled::GaveUp;
    }
    // Work that ends wakes this wait at once: a main-queue task posted, a transfer of the HTTP
    // engine ended, a native executor gone idle.
    platform::waitForMainWork(0.02);
  }
}

Settler::WaitEnd Settler::waitUntil(const std::function<bool()>& done, double seconds) {
  const double deadline = platform::monotonicSeconds() + seconds;
  for (;;) {
    const Settled settled = settle();
    if (done()) return WaitEnd::Done;
    if (settled == Settled::Stopped || CtrlC::pressed()) return WaitEnd::Stopped;
    // What it waits for cannot come before the sandbox lets the held answers go.
    if (settled == Settled::Held) return WaitEnd::Held;
    if (platform::monotonicSeconds() > deadline) return WaitEnd::TimedOut;
    platform::waitForMainWork(0.02);
  }
}

}  // namespace velnoria
