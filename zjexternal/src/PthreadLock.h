#pragma once
#include <pthread.h>

#include "zjexternal/src/ZjLock.h"

namespace zjexternal {

// ZjLock over one POSIX mutex with default attributes (not recursive).
class PthreadLock : public ZjLock {
 public:
  PthreadLock();
  ~PthreadLock() override;
  PthreadLock(const PthreadLock&) = delete;
  PthreadLock& operator=(const PthreadLock&) = delete;

  void lock() override;
  void unlock() override;

  // The mutex, for the condition variable that waits with it.
  pthread_mutex_t* nativeHandle() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

ZjLock* newPthreadLock();

}  // namespace zjexternal
