/*
 * Passes lock and unlock straight to one POSIX mutex, which lives exactly as long as the object.
 */
#include "zjexternal/src/PthreadLock.h"

namespace zjexternal {

PthreadLock::PthreadLock() { pthread_mutex_init(&mutex_, nullptr); }

PthreadLock::~PthreadLock() { pthread_mutex_destroy(&mutex_); }

void PthreadLock::lock() { pthread_mutex_lock(&mutex_); }

void PthreadLock::unlock() { pthread_mutex_unlock(&mutex_); }

ZjLock* newPthreadLock() { return new PthreadLock(); }

}  // namespace zjexternal
