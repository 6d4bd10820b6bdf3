#include "zjtasks/ZjExecutorRegistry.h"

#include <pthread.h>

#include "zjtasks/ZjExecutor.h"

namespace zjtasks {

ZjExecutorRegistry::ZjExecutorRegistry() : lock_(zjexternal::createLock()) {}

ZjExecutorRegistry* ZjExecutorRegistry::instance() {
  // Made once, thread-safely, and never destroyed: reapers may still run at process exit.
  static ZjExecutorRegistry* registry = new ZjExecutorRegistry();
  return registry;
}

void ZjExecutorRegistry::retire(ZjExecutor* executor) {
  if (executor == nullptr) return;
  bool idle;
  {
    zjexternal::ZjLockGuard guard(lock_);
    retired_.insert(executor);
    retiredCount_.store(retired_.size(), std::memory_order_release);
    idle = executor->isIdle();
  }
  // A busy executor's worker starts a reaper when it ends; an idle one has no worker to do it.
  if (idle) startReaper();
}

void* ZjExecutorRegistry::reaperEntry(void*) {
  ZjExecutorRegistry::instance()->reap();
  return nullptr;
}

void ZjExecutorRegistry::startReaper() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t reaper;
  // When no thread can be made, the next ending worker or retirement tries again.
  pthread_create(&reaper, &attr, &ZjExecutorRegistry::reaperEntry, nullptr);
  pthread_attr_destroy(&attr);
}

void ZjExecutorRegistry::reap() {
  for (;;) {
    ZjExecutor* busy = nullptr;
    {
      zjexternal::ZjLockGuard guard(lock_);
      for (auto it = retired_.begin(); it != retired_.end();) {
        ZjExecutor* executor = *it;
        // Another reaper waits for this one and walks again once it has ended.
        if (awaited_.count(executor) != 0) break;
        if (!executor->isIdle()) {
          busy = executor;
          awaited_.insert(executor);
          break;
        }
        it = retired_.erase(it);
        retiredCount_.store(retired_.size(), std::memory_order_release);
        delete executor;  // joins its worker, which is past its loop
      }
    }
    if (busy == nullptr) return;
    busy->cancelAll();
    busy->joinThread();
    zjexternal::ZjLockGuard guard(lock_);
    awaited_.erase(busy);
  }
}

}  // namespace zjtasks
