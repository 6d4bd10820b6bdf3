#pragma once
// The member core's session keep-alive (command 11) on a 300-second timer task: the first request
// goes out when the executor reaches the task, then one 300 s after the end of each run, without
// end when made to repeat, else once. Only an answer with "errorCode" 0 has an effect: the core
// then signs out locally on a "shouldKick" of 1 or 2 and asks for user information again on a
// "msgType" of 1. Its cancel stops the timer and aborts a transfer in progress, so whoever lets
// the keep-alive go never waits on its answer.
#include <cstdint>

#include "member/core/ZjMemberTransfer.h"
#include "zjtasks/ZjTimerTask.h"

namespace zjmember {

class ZjMember;

class ZjKeepAliveTask : public zjtasks::ZjTimerTask {
 public:
  static constexpr int64_t kIntervalMs = 300000;

  ZjKeepAliveTask(ZjMember* member, bool repeat);
  ~ZjKeepAliveTask() override;

  // Sends one keep-alive while the core is ready and signed in; otherwise cancels itself and
  // sends nothing.
  void onTimer() override;
  // The timer task's cancel, and the transfer in progress aborted (its answer then counts for
  // nothing).
  void cancel() override;

 private:
  ZjMember* const member_;
  ZjMemberTransfer transfer_;
};

}  // namespace zjmember
