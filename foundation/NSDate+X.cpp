#include "foundation/NSDate+X.h"

#include <mutex>

namespace NSDateX {
namespace {
std::mutex& cacheLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::shared_ptr<NSDate>& cache() {
  static auto* d = new std::shared_ptr<NSDate>();
  return *d;
}
}  // namespace

std::shared_ptr<NSDate> now() {
  {
    std::lock_guard<std::mutex> g(cacheLock());
    if (cache()) return cache();
  }
  return sync();
}

std::shared_ptr<NSDate> sync() {
  auto date = NSDate::date();
  std::lock_guard<std::mutex> g(cacheLock());
  cache() = date;
  return date;
}

}  // namespace NSDateX
