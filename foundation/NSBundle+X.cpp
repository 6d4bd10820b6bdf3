/*
 * Finds the resource bundle on the first call and hands back the remembered result afterwards.
 */
#include "foundation/NSBundle+X.h"

#include "platform/home/SharedObject.h"

namespace NSBundleX {
namespace {
struct Cache {
  // Tells a lookup that found nothing from one not yet made, as bundle is null in both.
  bool looked = false;
  std::shared_ptr<NSBundle> bundle;
};
platform::SharedValue<Cache>& cache() {
  static auto& slot = platform::SharedValue<Cache>::make();
  return slot;
}
}  // namespace

std::shared_ptr<NSBundle> zjBundle() {
  return cache().with([](Cache& c) {
    if (!c.looked) {
      c.looked = true;
      if (auto path = NSBundle::mainBundle()->pathForResourceOfType("ZJResources", "bundle"))
        c.bundle = NSBundle::bundleWithPath(*path);
    }
    return c.bundle;
  });
}

}  // namespace NSBundleX
