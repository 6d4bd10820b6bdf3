#pragma once
// The listeners of a native core: a set ordered by address that holds each listener once and
// owns none, under a lock of its own that is held only to change or copy the set. Deliveries go
// to a copy, outside the lock, so a listener may add or remove listeners from inside a call: a
// removal takes effect from the next delivery.
//
//   for (Listener* l : listeners_.copy()) l->onResult(code);
#include <set>
#include <vector>

#include "zjexternal/src/ZjLock.h"

namespace zjtasks {

template <class Listener>
class ZjListenerSet {
 public:
  ZjListenerSet() : lock_(zjexternal::createLock()) {}
  ~ZjListenerSet() { delete lock_; }
  ZjListenerSet(const ZjListenerSet&) = delete;
  ZjListenerSet& operator=(const ZjListenerSet&) = delete;

  // Adding a present listener or a null one, or removing an absent one, changes nothing.
  void add(Listener* listener) {
    if (listener == nullptr) return;
    zjexternal::ZjLockGuard guard(lock_);
    listeners_.insert(listener);
  }
  void remove(Listener* listener) {
    zjexternal::ZjLockGuard guard(lock_);
    listeners_.erase(listener);
  }
  void clear() {
    zjexternal::ZjLockGuard guard(lock_);
    listeners_.clear();
  }
  // The listeners in ascending address order.
  std::vector<Listener*> copy() const {
    zjexternal::ZjLockGuard guard(lock_);
    return std::vector<Listener*>(listeners_.begin(), listeners_.end());
  }

 private:
  zjexternal::ZjLock* const lock_;
  std::set<Listener*> listeners_;
};

}  // namespace zjtasks
