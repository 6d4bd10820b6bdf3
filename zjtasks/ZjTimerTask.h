#pragma once
#include <atomic>
#include <cstdint>

#include "zjtasks/ZjTask.h"

namespace zjtasks {

// A task that calls onTimer, then posts itself again after its interval (counted from the end
// of each run, in whole seconds of at least one) until its count is used up or it is cancelled.
// A count of N > 0 gives N calls, 0 gives one, a negative count gives calls without end.
class ZjTimerTask : public ZjTask {
 public:
  ZjTimerTask(int64_t intervalMs, int32_t repeatCount);

  void run() override;
  // Clears the active flag only: the task runs once more when it comes due, without onTimer,
  // and finishes. The state is left as it is.
  void cancel() override;
  virtual void onTimer() = 0;

  bool isActive() const { return active_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> active_{true};
  int64_t intervalMs_;
  int32_t remaining_;  // touched only by run, on the worker
};

}  // namespace zjtasks
