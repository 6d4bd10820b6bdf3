#include "platform/tls/LibcurlUse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::net {
namespace {

// How long the stop waits for the stretches to close: a stretch that sees the end closes within a
// turn of its loop (libcurl does not block inside a perform, and its poll is woken).
constexpr std::chrono::seconds kStopBound{5};

struct Gate {
  std::mutex mutex;  // guards what follows but `ending`'s reads; taken last, held only briefly
  std::condition_variable stretchClosed;
  std::atomic<bool> ending{false};  // written under the mutex
  std::size_t open = 0;  // stretches open, on every thread
  std::vector<CURLM*> waking;  // the multi handles of the open stretches that may poll, once each
  LibcurlUse::Stop stop = LibcurlUse::Stop::NotRun;
};

Gate& gate() {
  static auto* g = new Gate();  // lives for the process: stretches may close after the stop
  return *g;
}

// The stretches open on this thread.
thread_local std::size_t openHere = 0;

void stopForExit() {
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  g.ending.store(true, std::memory_order_release);
  // curl_multi_wakeup only writes to the handle's wake-up socket: any thread, at any time.
  for (CURLM* multi : g.waking) curl_multi_wakeup(multi);
  const std::size_t mine = openHere;
  const bool closed = g.stretchClosed.wait_for(lock, kStopBound, [&] { return g.open == mine; });
  g.stop = closed ? LibcurlUse::Stop::EveryStretchClosed : LibcurlUse::Stop::BoundRanOut;
}

}  // namespace

bool initLibcurl() {
  static const bool ok = [] {
    const bool setUp = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::atexit(&stopForExit);  // after OpenSSL's handler, so run before it
    return setUp;
  }();
  return ok;
}

bool libcurlEnding() { return gate().ending.load(std::memory_order_acquire); }

LibcurlUse::LibcurlUse(CURLM* wake) {
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.ending.load(std::memory_order_relaxed)) return;
  open_ = true;
  ++g.open;
  ++openHere;
  if (wake != nullptr) {
    wake_ = wake;
    g.waking.push_back(wake);
  }
}

LibcurlUse::~LibcurlUse() {
  if (!open_) return;
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  --g.open;
  --openHere;
  if (wake_ != nullptr) g.waking.erase(std::find(g.waking.begin(), g.waking.end(), wake_));
  g.stretchClosed.notify_all();
}

LibcurlUse::Stop LibcurlUse::exitStop() {
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.stop;
}

}  // namespace platform::net
