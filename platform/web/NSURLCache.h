#pragma once
// The shared URL cache of the web views and the HTTP engine. The page engine and the HTTP
// client keep no responses of their own (every load goes to the network), so the cache holds
// nothing; what it keeps is what callers asked of it: its capacities and how often it was
// emptied, which screens that empty it before loading a page can be checked by.
//
//   NSURLCache::sharedURLCache()->removeAllCachedResponses();
//
// Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/Values.h"

class NSURLCache : public NSObject {
  VELNORIA_OBJECT(NSURLCache, NSObject)
 public:
  NSURLCache() = default;

  // The process's cache, made on first use.
  static std::shared_ptr<NSURLCache> sharedURLCache();

  // Drops every cached response.
  void removeAllCachedResponses();
  // How many times removeAllCachedResponses ran on this cache.
  std::uint64_t removalCount() const;

  std::uint64_t memoryCapacity() const;
  void setMemoryCapacity(std::uint64_t bytes);
  std::uint64_t diskCapacity() const;
  void setDiskCapacity(std::uint64_t bytes);
  // Bytes held: always 0 (see above).
  std::uint64_t currentMemoryUsage() const { return 0; }
  std::uint64_t currentDiskUsage() const { return 0; }

 private:
  mutable std::mutex m_;
  std::uint64_t removals_ = 0;
  std::uint64_t memoryCapacity_ = 512 * 1024;
  std::uint64_t diskCapacity_ = 10 * 1024 * 1024;
};
