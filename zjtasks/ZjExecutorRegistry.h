#pragma once
#include <atomic>
#include <cstddef>
#include <set>

#include "zjexternal/src/ZjLock.h"

namespace zjtasks {

class ZjExecutor;

// Takes the executors that their owners no longer use and deletes them once idle, from reaper
// threads that ending workers start. Lives for the whole process.
class ZjExecutorRegistry {
 public:
  static ZjExecutorRegistry* instance();

  // From now on the registry owns the executor (null is ignored). An executor that is already
  // idle gets a reaper at once; a busy one gets one when its worker ends.
  void retire(ZjExecutor* executor);
  // Starts a detached thread that runs reap once.
  void startReaper();
  // Deletes the idle retired executors in address order. At the first busy one it stops,
  // cancels that executor's tasks and waits for its worker outside the lock, then walks again.
  // An executor that one reaper is waiting for is left alone by the others.
  void reap();

  // True while retired executors wait for deletion (read without the lock).
  bool hasRetired() const { return retiredCount_.load(std::memory_order_acquire) > 0; }

 private:
  ZjExecutorRegistry();
  static void* reaperEntry(void*);

  zjexternal::ZjLock* lock_;
  std::set<ZjExecutor*> retired_;   // owned
  std::set<ZjExecutor*> awaited_;   // retired executors a reaper is waiting for
  std::atomic<size_t> retiredCount_{0};
};

}  // namespace zjtasks
