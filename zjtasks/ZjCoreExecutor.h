#pragma once
// The executor of a native core (member, registration, pay) while the core is started: made by
// start, posted to from any thread, and let go by stop, which returns only once no task of it
// runs any more, so that the core its tasks point at may be deleted right after.
//
//   zjtasks::ZjCoreExecutor executor_;
//   executor_.start(0, this);                 // the core observes its executor
//   if (!executor_.post(task)) ...            // not started: the task was deleted
//   executor_.stop(this);                     // cancel all, stop observing, wait, retire
#include <cstdint>
#include <mutex>

#include "zjtasks/ZjExecutor.h"
#include "zjtasks/ZjExecutorObserver.h"
#include "zjtasks/ZjTask.h"

namespace zjtasks {

class ZjCoreExecutor {
 public:
  ZjCoreExecutor() = default;
  // Stops without an observer to remove; owners stop first.
  ~ZjCoreExecutor() { stop(nullptr); }
  ZjCoreExecutor(const ZjCoreExecutor&) = delete;
  ZjCoreExecutor& operator=(const ZjCoreExecutor&) = delete;

  // A new executor of that kind with the observer registered (null: none); false, and nothing
  // made, when already started. No thread starts before the first post.
  bool start(int32_t kind, ZjExecutorObserver* observer);
  // Posts the task, which the executor then owns. When not started the task is deleted and the
  // answer is false.
  bool post(ZjTask* task);
  // Cancels every task (queued ones are dropped, the running one is cancelled and its transfer
  // aborted), removes the observer, waits for the worker to end and hands the executor to the
  // registry. Nothing is posted from the moment it begins, and a repost by the running task is
  // dropped, so the wait ends when that task returns. Called on the worker itself (from inside a
  // task or a listener) it cannot wait, and returns at once. False when not started.
  bool stop(ZjExecutorObserver* observer);
  // Cancels every task of the started executor, which stays.
  void cancelAll();
  bool isStarted() const;

 private:
  // Guards the pointer and every post; taken before the executor's lock.
  mutable std::mutex mutex_;
  ZjExecutor* executor_ = nullptr;
};

}  // namespace zjtasks
