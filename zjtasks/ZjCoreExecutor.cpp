/*
 * Holds at most one executor behind a mutex, so a post reaches either a started executor or none,
 * in which case the task is deleted. After a stop, start may make a new one.
 */
#include "zjtasks/ZjCoreExecutor.h"

#include <utility>

#include "zjtasks/ZjExecutorRegistry.h"

namespace zjtasks {

bool ZjCoreExecutor::start(int32_t kind, ZjExecutorObserver* observer) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (executor_ != nullptr) return false;
  executor_ = new ZjExecutor(kind);
  executor_->addObserver(observer);
  return true;
}

bool ZjCoreExecutor::post(ZjTask* task) {
  if (task == nullptr) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  if (executor_ == nullptr) {
    delete task;
    return false;
  }
  executor_->post(task);
  return true;
}

bool ZjCoreExecutor::stop(ZjExecutorObserver* observer) {
  ZjExecutor* executor = nullptr;
  {
    // Only the pointer is taken under the lock. Waiting for the worker while holding it would
    // deadlock with a running task that calls post or isStarted here.
    std::lock_guard<std::mutex> guard(mutex_);
    std::swap(executor, executor_);
  }
  if (executor == nullptr) return false;
  executor->cancelAll();
  executor->removeObserver(observer);
  executor->joinThread();
  ZjExecutorRegistry::instance()->retire(executor);
  return true;
}

void ZjCoreExecutor::cancelAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (executor_ != nullptr) executor_->cancelAll();
}

bool ZjCoreExecutor::isStarted() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return executor_ != nullptr;
}

}  // namespace zjtasks
