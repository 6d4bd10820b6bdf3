#pragma once
#include <cstdint>

#include "zjexternal/src/ZjLock.h"

namespace zjexternal {

// A condition variable, always used with the one ZjLock its owner created with it.
class ZjCondition {
 public:
  virtual ~ZjCondition() = default;
  // Waits with the held lock until woken; true when woken, false on any error.
  virtual bool wait(ZjLock* lock) = 0;
  // As wait, for at most timeoutMs on the monotonic clock; false on time-out or error.
  virtual bool timedWait(ZjLock* lock, int64_t timeoutMs) = 0;
  // Wake one waiter or all waiters; the POSIX result code.
  virtual int signal() = 0;
  virtual int broadcast() = 0;
};

// A new condition (the platform's unless an override factory supplies one); the caller owns it.
ZjCondition* createCondition();

}  // namespace zjexternal
