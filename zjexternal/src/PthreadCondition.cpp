/*
 * Waits and wake-ups over a POSIX condition variable. A wait finds the mutex behind the given lock
 * and passes it to pthread, which releases it while waiting and holds it again on return. POSIX
 * allows wake-ups without a signal, so callers must recheck their state.
 */
#include "zjexternal/src/PthreadCondition.h"

#include <ctime>
#include <limits>

#include "zjexternal/src/PthreadLock.h"

namespace zjexternal {
namespace {

pthread_mutex_t* mutexOf(ZjLock* lock) {
  auto* pthreadLock = dynamic_cast<PthreadLock*>(lock);
  return pthreadLock != nullptr ? pthreadLock->nativeHandle() : nullptr;
}

}  // namespace

PthreadCondition::PthreadCondition() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must be the same clock that timedWait reads for its deadline, or the two times could not be
  // compared.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
}

PthreadCondition::~PthreadCondition() { pthread_cond_destroy(&cond_); }

bool PthreadCondition::wait(ZjLock* lock) {
  pthread_mutex_t* mutex = mutexOf(lock);
  if (mutex == nullptr) return false;
  return pthread_cond_wait(&cond_, mutex) == 0;
}

bool PthreadCondition::timedWait(ZjLock* lock, int64_t timeoutMs) {
  pthread_mutex_t* mutex = mutexOf(lock);
  if (mutex == nullptr) return false;
  if (timeoutMs < 0) timeoutMs = 0;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Far-off deadlines are capped rather than allowed to overflow into the past.
  const int64_t maxSeconds = std::numeric_limits<time_t>::max() / 2;
  const int64_t seconds = timeoutMs / 1000;
  // Compared by subtraction, since the sum itself could overflow.
  deadline.tv_sec = seconds >= maxSeconds - deadline.tv_sec ? maxSeconds
                                                            : deadline.tv_sec + seconds;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  // POSIX wants nanoseconds below one second: 1500 ms from 10.7 s gives 11 s and 1200000000 ns,
  // carried to 12 s and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(&cond_, mutex, &deadline) == 0;
}

int PthreadCondition::signal() { return pthread_cond_signal(&cond_); }

int PthreadCondition::broadcast() { return pthread_cond_broadcast(&cond_); }

ZjCondition* newPthreadCondition() { return new PthreadCondition(); }

}  // namespace zjexternal
