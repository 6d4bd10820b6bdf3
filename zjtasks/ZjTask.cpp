/*
 * Gives each task an id and a shared link through which handles reach it; the link's mutex orders
 * a handle's calls against the task's destruction.
 */
#include "zjtasks/ZjTask.h"

namespace zjtasks {
namespace {

constexpr int64_t kIdWrapLimit = 9223372036854775706LL;
std::atomic<int64_t> idCounter{0};

int64_t nextTaskId() {
  int64_t current = idCounter.load(std::memory_order_relaxed);
  int64_t next;
  do {
    // The id 9223372036854775707 is followed by 1. A lost race reloads current, and next is
    // computed again.
    next = (current > kIdWrapLimit ? 0 : current) + 1;
  } while (!idCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

bool ZjTaskHandle::cancel() {
  if (!link_) return false;
  std::lock_guard<std::mutex> guard(link_->mutex);
  if (link_->task == nullptr) return false;
  // Holding the mutex here makes detachHandles wait, so the task cannot be destroyed during its
  // cancel.
  link_->task->cancel();
  return true;
}

bool ZjTaskHandle::isAlive() const {
  if (!link_) return false;
  std::lock_guard<std::mutex> guard(link_->mutex);
  return link_->task != nullptr;
}

ZjTask::ZjTask()
    : state_(ZjTaskCreated), id_(nextTaskId()), link_(std::make_shared<detail::ZjTaskLink>()) {
  link_->task = this;
}

ZjTask::~ZjTask() { detachHandles(); }

void ZjTask::detachHandles() {
  std::lock_guard<std::mutex> guard(link_->mutex);
  link_->task = nullptr;
}

void ZjTask::setIdCounterForTesting(int64_t value) { idCounter.store(value); }

}  // namespace zjtasks
