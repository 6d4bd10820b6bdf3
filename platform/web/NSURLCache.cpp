/*
 * Keeps two capacities and a count of removals behind one mutex; the capacities are only stored
 * and read back, and limit nothing here.
 */
#include "platform/web/NSURLCache.h"

#include "platform/home/SharedObject.h"

std::shared_ptr<NSURLCache> NSURLCache::sharedURLCache() {
  static auto& slot = platform::SharedObject<NSURLCache>::make();
  return slot.get();
}

void NSURLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> g(m_);
  // Nothing is held that could be dropped, so counting the call is the whole effect, and
  // removalCount reads it back.
  ++removals_;
}

std::uint64_t NSURLCache::removalCount() const {
  std::lock_guard<std::mutex> g(m_);
  return removals_;
}

std::uint64_t NSURLCache::memoryCapacity() const {
  std::lock_guard<std::mutex> g(m_);
  return memoryCapacity_;
}

void NSURLCache::setMemoryCapacity(std::uint64_t bytes) {
  std::lock_guard<std::mutex> g(m_);
  memoryCapacity_ = bytes;
}

std::uint64_t NSURLCache::diskCapacity() const {
  std::lock_guard<std::mutex> g(m_);
  return diskCapacity_;
}

void NSURLCache::setDiskCapacity(std::uint64_t bytes) {
  std::lock_guard<std::mutex> g(m_);
  diskCapacity_ = bytes;
}
