/*
 * Repeats onTimer by reposting the task from run; cancel only clears a flag that run reads before
 * each call.
 */
#include "zjtasks/ZjTimerTask.h"

#include "zjtasks/ZjExecutor.h"

namespace zjtasks {

ZjTimerTask::ZjTimerTask(int64_t intervalMs, int32_t repeatCount)
    : intervalMs_(intervalMs), remaining_(repeatCount) {}

void ZjTimerTask::run() {
  if (isActive()) {
    // A count of 3 goes to 2, 1, 0; a negative one never moves.
    if (remaining_ > 0) --remaining_;
    onTimer();
    if (remaining_ != 0) {
      if (ZjExecutor* executor = getExecutor()) {
        executor->postDelayed(this, intervalMs_);
        return;
      }
    }
  }
  setState(ZjTaskFinished);
  active_.store(false, std::memory_order_release);
}

void ZjTimerTask::cancel() { active_.store(false, std::memory_order_release); }

}  // namespace zjtasks
