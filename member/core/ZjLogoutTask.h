#pragma once
// The member core's sign-out request (command 9): one attempt, connection set-up limited to 30
// seconds. Whatever the answer, the core completes the local sign-out.
#include "member/core/ZjMemberTransfer.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

class ZjLogoutTask : public zjtasks::ZjTask {
 public:
  explicit ZjLogoutTask(ZjMember* member);
  ~ZjLogoutTask() override;

  void run() override;
  void cancel() override;

 private:
  ZjMember* const member_;
  ZjMemberTransfer transfer_;
};

}  // namespace zjmember
