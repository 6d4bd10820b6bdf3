#include "foundation/NSDate+X.h"

#include "platform/SharedObject.h"

namespace NSDateX {
namespace {
// The date that `now` keeps for the process.
platform::SharedValue<std::shared_ptr<NSDate>>& cache() {
  static auto& slot = platform::SharedValue<std::shared_ptr<NSDate>>::make();
  return slot;
}
}  // namespace

std::shared_ptr<NSDate> now() {
  if (auto kept = cache().copy()) return kept;
  return sync();
}

std::shared_ptr<NSDate> sync() {
  auto date = NSDate::date();
  cache().with([&](std::shared_ptr<NSDate>& d) { d = date; });
  return date;
}

}  // namespace NSDateX
