#pragma once
// The member core's sign-out request (command 9): one attempt, connection set-up limited to 30
// seconds. Whatever the answer, the core completes the local sign-out.
#include "member/core/ZjMemberTask.h"

namespace zjmember {

class ZjLogoutTask : public ZjMemberTask {
 public:
  explicit ZjLogoutTask(ZjMember* member);
  ~ZjLogoutTask() override;

  void run() override;

 private:
};

}  // namespace zjmember
