#pragma once
// The member core's server-list request (command 17): fetches the login-server and portal-server
// lists for failover and keeps them in "zjmemberproperty" with the time they came.
#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberTask.h"

namespace zjmember {

class ZjPortalTask : public ZjMemberTask {
 public:
  explicit ZjPortalTask(ZjMember* member);
  ~ZjPortalTask() override;

  void run() override;

 private:
  void handleAnswer();

  ZjFailover failover_{ZjFailoverKind::ServerList};
};

}  // namespace zjmember
