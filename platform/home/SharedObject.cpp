#include "platform/home/SharedObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {
namespace {
struct Hooks {
  std::mutex lock;
  std::vector<std::function<void()>> list;
};
Hooks& hooks() {
  static auto* h = new Hooks();  // never destroyed, like the objects it resets
  return *h;
}
std::atomic<std::uint64_t> gMade{0};
// Passes after the first one reset what a reset made; a few are plenty.
constexpr int kMaxPasses = 4;
}  // namespace

void detail::noteSharedObjectMade() { gMade.fetch_add(1, std::memory_order_relaxed); }

void onTestReset(std::function<void()> hook) {
  auto& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  h.list.push_back(std::move(hook));
}

void runTestResetHooks() {
  auto& h = hooks();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const std::uint64_t madeBefore = gMade.load(std::memory_order_relaxed);
    std::vector<std::function<void()>> list;
    {
      std::lock_guard<std::mutex> g(h.lock);
      list = h.list;  // a hook may register another (a reset that creates a shared object)
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
    if (gMade.load(std::memory_order_relaxed) == madeBefore) return;
  }
}

}  // namespace platform
