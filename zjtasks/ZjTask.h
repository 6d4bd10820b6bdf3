#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zjtasks {

class ZjExecutor;
class ZjTask;

enum ZjTaskState : int32_t {
  ZjTaskCreated = 0,    // set by the constructor
  ZjTaskRunning = 1,    // set by the executor just before run
  ZjTaskCancelled = 2,  // set by cancel
  ZjTaskFinished = 3,   // set by run at its end
};

namespace detail {
// What a ZjTaskHandle points at; its task pointer is cleared before the task is destroyed.
struct ZjTaskLink {
  std::mutex mutex;
  ZjTask* task = nullptr;
};
}  // namespace detail

// A way to reach a task after posting it, whose executor owns and deletes it. Safe to use at
// any time on any thread: once the task is gone, the handle does nothing.
class ZjTaskHandle {
 public:
  ZjTaskHandle() = default;
  // Calls the task's cancel when the task still exists; false when it is gone.
  bool cancel();
  // True while the task exists.
  bool isAlive() const;
  // Forgets the task.
  void reset() { link_.reset(); }

 private:
  friend class ZjTask;
  explicit ZjTaskHandle(std::shared_ptr<detail::ZjTaskLink> link) : link_(std::move(link)) {}
  std::shared_ptr<detail::ZjTaskLink> link_;
};

// The base of every task. The contract every task keeps: run returns at once when the state is
// cancelled; otherwise it does its work and sets the state to finished at its end, unless it has
// posted itself again, in which case it leaves the state running. cancel sets the state to
// cancelled (and aborts the task's transfer); it may be called on any thread, must not take an
// executor's lock, and must not block for long.
class ZjTask {
 public:
  ZjTask();
  virtual ~ZjTask();
  ZjTask(const ZjTask&) = delete;
  ZjTask& operator=(const ZjTask&) = delete;

  virtual void run() = 0;
  virtual void cancel() = 0;

  int64_t getId() const { return id_; }
  // The executor the task was last posted to; null until posted.
  ZjExecutor* getExecutor() const { return executor_.load(std::memory_order_acquire); }
  ZjTaskState getState() const { return static_cast<ZjTaskState>(state_.load(std::memory_order_acquire)); }
  void setState(ZjTaskState state) { state_.store(state, std::memory_order_release); }

  ZjTaskHandle handle() const { return ZjTaskHandle(link_); }

  // Tests: the value the id counter holds, so the next task takes value + 1 (or 1 after the
  // wrap above 9223372036854775706).
  static void setIdCounterForTesting(int64_t value);

 private:
  friend class ZjExecutor;
  // Cuts the handles off; the executor does it before deleting the task, so that no handle
  // reaches a task that is half destroyed.
  void detachHandles();

  std::atomic<int32_t> state_;
  int64_t id_;
  std::atomic<ZjExecutor*> executor_{nullptr};
  std::shared_ptr<detail::ZjTaskLink> link_;
  bool queued_ = false;  // in one of its executor's lists; guarded by that executor's lock
};

}  // namespace zjtasks
