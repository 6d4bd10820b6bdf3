#pragma once

namespace zjexternal {

// A plain mutual-exclusion lock; not recursive.
class ZjLock {
 public:
  virtual ~ZjLock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

// Holds a ZjLock for the lifetime of a scope.
class ZjLockGuard {
 public:
  explicit ZjLockGuard(ZjLock* lock) : lock_(lock) { lock_->lock(); }
  ~ZjLockGuard() { lock_->unlock(); }
  ZjLockGuard(const ZjLockGuard&) = delete;
  ZjLockGuard& operator=(const ZjLockGuard&) = delete;

 private:
  ZjLock* lock_;
};

// A new lock (the platform's unless an override factory supplies one); the caller owns it.
ZjLock* createLock();

}  // namespace zjexternal
