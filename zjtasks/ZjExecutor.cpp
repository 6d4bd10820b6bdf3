#include "zjtasks/ZjExecutor.h"

#include <algorithm>
#include <limits>

#include "zjtasks/ZjExecutorRegistry.h"

namespace zjtasks {
namespace {

// The longest idle wait while delayed tasks exist: the resolution of delayed tasks.
constexpr int64_t kMaxIdleWaitMs = 1000;

// The executor whose worker loop runs on this thread.
thread_local ZjExecutor* workerOf = nullptr;

}  // namespace

ZjExecutor::ZjExecutor(int32_t kind)
    : kind_(kind),
      thread_(zjexternal::createThread()),
      lock_(zjexternal::createLock()),
      condition_(zjexternal::createCondition()),
      clock_(zjexternal::currentClock()) {
  clock_->addListener(this);
}

ZjExecutor::~ZjExecutor() {
  clock_->removeListener(this);
  cancelAll();
  thread_->join();
  // Nothing can be left once the worker is gone, unless someone posted meanwhile.
  cancelAll();
  delete thread_;
  delete lock_;
  delete condition_;
}

void ZjExecutor::onClockAdvanced() {
  zjexternal::ZjLockGuard guard(lock_);
  condition_->broadcast();
}

std::optional<int64_t> ZjExecutor::nextDueMs() {
  zjexternal::ZjLockGuard guard(lock_);
  std::optional<int64_t> earliest;
  for (const DelayedEntry& entry : delayed_)
    if (!earliest || entry.dueMs < *earliest) earliest = entry.dueMs;
  return earliest;
}

bool ZjExecutor::hasWorkAt(int64_t nowMs) {
  zjexternal::ZjLockGuard guard(lock_);
  if (running_ != nullptr || !immediate_.empty()) return true;
  for (const DelayedEntry& entry : delayed_)
    if (entry.dueMs <= nowMs) return true;
  return false;
}

void ZjExecutor::destroyTask(ZjTask* task) {
  task->detachHandles();
  delete task;
}

void ZjExecutor::enqueueLocked(ZjTask* task) {
  task->executor_.store(this, std::memory_order_release);
  task->queued_ = true;
  ensureWorkerLocked();
  condition_->broadcast();
}

void ZjExecutor::ensureWorkerLocked() {
  // The flag, not ZjThread::isRunning, decides: a worker that has decided to end clears it under
  // the lock, so a task posted from then on starts a new worker instead of being left behind.
  if (!workerRunning_ && thread_->start(this)) workerRunning_ = true;
}

void ZjExecutor::post(ZjTask* task) {
  if (task == nullptr) return;
  zjexternal::ZjLockGuard guard(lock_);
  if (task == running_ && runningCancelled_) return;
  immediate_.push_back(task);
  enqueueLocked(task);
}

void ZjExecutor::postDelayed(ZjTask* task, int64_t delayMs) {
  if (task == nullptr) return;
  const int64_t now = clock_->nowMs();
  const int64_t delaySeconds =
      std::clamp<int64_t>(delayMs / 1000, 1, std::numeric_limits<int32_t>::max());
  zjexternal::ZjLockGuard guard(lock_);
  if (task == running_ && runningCancelled_) return;
  delayed_.push_back({now + delaySeconds * 1000, task});
  enqueueLocked(task);
}

void ZjExecutor::addObserver(ZjExecutorObserver* observer) {
  if (observer == nullptr) return;
  zjexternal::ZjLockGuard guard(lock_);
  observers_.insert(observer);
}

void ZjExecutor::removeObserver(ZjExecutorObserver* observer) {
  zjexternal::ZjLockGuard guard(lock_);
  observers_.erase(observer);
  if (workerOf == this) return;  // the worker itself, from inside a run or a notification
  while (observerInCall_ == observer && observer != nullptr) condition_->wait(lock_);
}

void ZjExecutor::cancelAll() {
  zjexternal::ZjLockGuard guard(lock_);
  auto drop = [this](ZjTask* task) {
    task->queued_ = false;
    if (task == running_) return;  // cancelled below, deleted by the worker after its run
    task->cancel();
    destroyTask(task);
  };
  for (const DelayedEntry& entry : delayed_) drop(entry.task);
  delayed_.clear();
  for (ZjTask* task : immediate_) drop(task);
  immediate_.clear();
  if (running_ != nullptr) {
    running_->cancel();
    runningCancelled_ = true;
  }
  condition_->broadcast();
}

bool ZjExecutor::isIdle() {
  zjexternal::ZjLockGuard guard(lock_);
  return immediate_.empty() && delayed_.empty() && running_ == nullptr && !workerRunning_;
}

void ZjExecutor::joinThread() { thread_->join(); }

void ZjExecutor::notifyObservers(ZjTask* task) {
  lock_->lock();
  const std::vector<ZjExecutorObserver*> copy(observers_.begin(), observers_.end());
  lock_->unlock();
  for (ZjExecutorObserver* observer : copy) {
    lock_->lock();
    const bool stillThere = observers_.count(observer) != 0;
    if (stillThere) observerInCall_ = observer;
    lock_->unlock();
    if (!stillThere) continue;
    observer->onTaskFinished(task);
    lock_->lock();
    observerInCall_ = nullptr;
    condition_->broadcast();
    lock_->unlock();
  }
}

void ZjExecutor::run() {
  workerOf = this;
  // Whether a task ran since the clock last heard that this executor's work had ended.
  bool ranSinceIdle = false;
  lock_->lock();
  for (;;) {
    const int64_t now = clock_->nowMs();
    // The earliest due delayed entry; among equal due times the one posted last.
    auto chosen = delayed_.end();
    int64_t limit = now;
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (auto it = delayed_.begin(); it != delayed_.end(); ++it) {
      if (it->dueMs <= limit) {
        chosen = it;
        limit = it->dueMs;
      }
      earliest = std::min(earliest, it->dueMs);
    }
    ZjTask* task = nullptr;
    if (chosen != delayed_.end()) {
      task = chosen->task;
      delayed_.erase(chosen);
    } else if (!immediate_.empty()) {
      task = immediate_.front();
      immediate_.pop_front();
    } else if (ranSinceIdle) {
      // Nothing is ready: whoever waits for the work to end hears it now (without the lock, which
      // a waiter's look at hasWorkAt takes); then the queues are looked at again.
      ranSinceIdle = false;
      lock_->unlock();
      clock_->noteListenerIdle();
      lock_->lock();
      continue;
    } else if (delayed_.empty()) {
      workerRunning_ = false;  // from here on a post starts a new worker
      break;
    } else {
      clock_->waitFor(condition_, lock_, std::min(kMaxIdleWaitMs, earliest - now));
      continue;
    }

    task->queued_ = false;
    running_ = task;
    runningCancelled_ = false;
    // A task cancelled while it waited keeps its cancelled state, so that its run returns at once.
    int32_t expected = task->state_.load(std::memory_order_acquire);
    while (expected != ZjTaskCancelled &&
           !task->state_.compare_exchange_weak(expected, ZjTaskRunning, std::memory_order_acq_rel)) {
    }
    lock_->unlock();

    task->run();
    notifyObservers(task);

    lock_->lock();
    running_ = nullptr;
    runningCancelled_ = false;
    ranSinceIdle = true;
    // A task that posted itself again stays; any other is done with, whatever its state: no one
    // else may delete it, and it will not run again.
    if (!task->queued_) destroyTask(task);
  }
  lock_->unlock();
  workerOf = nullptr;
  // This thread no longer touches the executor: a reaper may delete it (waiting for this thread).
  ZjExecutorRegistry* registry = ZjExecutorRegistry::instance();
  if (registry->hasRetired()) registry->startReaper();
}

}  // namespace zjtasks
