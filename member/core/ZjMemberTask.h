#pragma once
// What the member core's request tasks share: the core they report to (not owned) and their
// exchange with the member service, aimed at the current login-server URL when the task is
// made. Cancelling sets the cancelled state and aborts the transfer in progress, from any thread.
#include "member/core/ZjMemberTransfer.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

class ZjMemberTask : public zjtasks::ZjTask {
 public:
  void cancel() override;

 protected:
  explicit ZjMemberTask(ZjMember* member);
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }

  ZjMember* const member_;
  ZjMemberTransfer transfer_;
};

}  // namespace zjmember
