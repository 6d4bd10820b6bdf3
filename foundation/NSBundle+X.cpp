#include "foundation/NSBundle+X.h"

#include <mutex>

namespace NSBundleX {
namespace {
struct Cache {
  std::mutex m;
  bool looked = false;
  std::shared_ptr<NSBundle> bundle;
};
Cache& cache() {
  static auto* c = new Cache();
  return *c;
}
}  // namespace

std::shared_ptr<NSBundle> zjBundle() {
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.m);
  if (!c.looked) {
    c.looked = true;
    if (auto path = NSBundle::mainBundle()->pathForResourceOfType("ZJResources", "bundle"))
      c.bundle = NSBundle::bundleWithPath(*path);
  }
  return c.bundle;
}

void resetForTesting() {
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.m);
  c.looked = false;
  c.bundle.reset();
}

}  // namespace NSBundleX
