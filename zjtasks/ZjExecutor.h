#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "zjexternal/src/ZjClock.h"
#include "zjexternal/src/ZjCondition.h"
#include "zjexternal/src/ZjLock.h"
#include "zjexternal/src/ZjRunnable.h"
#include "zjexternal/src/ZjThread.h"
#include "zjtasks/ZjExecutorObserver.h"
#include "zjtasks/ZjTask.h"

namespace zjtasks {

// Runs tasks one at a time on a worker thread of its own, started when a task is posted and
// ended when no task is left. Delayed tasks come due on the executor's clock (the current
// clock when the executor was made), in whole seconds. The executor owns every task posted to
// it and deletes it once it is done with it (after a run that does not post it again, or when
// cancelAll removes it).
//
// Lock order: the registry's lock, then an executor's lock, then a task's own locks (cancel is
// called with the executor's lock held). The lock is never held while a task runs or an
// observer is told, so both may post to this executor.
class ZjExecutor : public zjexternal::ZjRunnable, private zjexternal::ZjClockListener {
 public:
  explicit ZjExecutor(int32_t kind);
  // Cancels what is left and waits for the worker thread to end before anything goes. Only the
  // registry's reaper deletes executors in the system (owners retire them).
  ~ZjExecutor() override;
  ZjExecutor(const ZjExecutor&) = delete;
  ZjExecutor& operator=(const ZjExecutor&) = delete;

  // The worker loop (what the worker thread runs).
  void run() override;

  void post(ZjTask* task);
  // Due after delayMs / 1000 whole seconds (fraction dropped), at least 1.
  void postDelayed(ZjTask* task, int64_t delayMs);
  // The observer set is ordered by address; adding twice keeps one entry. Once removeObserver
  // has returned, the observer is not called again (except when it is called from the worker).
  void addObserver(ZjExecutorObserver* observer);
  void removeObserver(ZjExecutorObserver* observer);
  // Cancels and deletes every queued and delayed task, and cancels the running one (deleted
  // once its run returns; if it posts itself again meanwhile, that post is dropped).
  void cancelAll();
  // No task queued, delayed or running, and no worker at work.
  bool isIdle();
  // Waits for the worker thread to end (at once when there is none).
  void joinThread();

  int32_t getKind() const { return kind_; }

 private:
  struct DelayedEntry {
    int64_t dueMs;
    ZjTask* task;
  };

  void onClockAdvanced() override;
  std::optional<int64_t> nextDueMs() override;
  bool hasWorkAt(int64_t nowMs) override;
  void enqueueLocked(ZjTask* task);
  void ensureWorkerLocked();
  void notifyObservers(ZjTask* task);
  static void destroyTask(ZjTask* task);

  const int32_t kind_;
  zjexternal::ZjThread* thread_;
  zjexternal::ZjLock* lock_;
  zjexternal::ZjCondition* condition_;
  const std::shared_ptr<zjexternal::ZjClock> clock_;

  // Guarded by lock_.
  std::set<ZjExecutorObserver*> observers_;
  std::deque<ZjTask*> immediate_;
  std::vector<DelayedEntry> delayed_;
  ZjTask* running_ = nullptr;
  bool runningCancelled_ = false;             // cancelAll reached the running task
  ZjExecutorObserver* observerInCall_ = nullptr;
  bool workerRunning_ = false;                // a worker has been started and has not yet decided to end
};

}  // namespace zjtasks
