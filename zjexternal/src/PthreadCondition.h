#pragma once
#include <pthread.h>

#include "zjexternal/src/ZjCondition.h"

namespace zjexternal {

// ZjCondition over one POSIX condition variable. Timed waits run on CLOCK_MONOTONIC, so a
// change of the calendar clock neither lengthens nor shortens them. The lock handed to a wait
// must be a PthreadLock held by the caller; any other lock makes the wait fail at once.
class PthreadCondition : public ZjCondition {
 public:
  PthreadCondition();
  ~PthreadCondition() override;
  PthreadCondition(const PthreadCondition&) = delete;
  PthreadCondition& operator=(const PthreadCondition&) = delete;

  bool wait(ZjLock* lock) override;
  bool timedWait(ZjLock* lock, int64_t timeoutMs) override;
  int signal() override;
  int broadcast() override;

 private:
  pthread_cond_t cond_;
};

ZjCondition* newPthreadCondition();

}  // namespace zjexternal
