#include "platform/SharedObject.h"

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
}  // namespace

void onTestReset(std::function<void()> hook) {
  auto& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  h.list.push_back(std::move(hook));
}

void runTestResetHooks() {
  auto& h = hooks();
  std::vector<std::function<void()>> list;
  {
    std::lock_guard<std::mutex> g(h.lock);
    list = h.list;  // a hook may register another (a reset that creates a shared object)
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace platform
