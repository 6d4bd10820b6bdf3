#pragma once
// The member core's server-list request (command 17): fetches the login-server and portal-server
// lists for failover and keeps them in "zjmemberproperty" with the time they came.
#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberTransfer.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

class ZjPortalTask : public zjtasks::ZjTask {
 public:
  explicit ZjPortalTask(ZjMember* member);
  ~ZjPortalTask() override;

  void run() override;
  void cancel() override;

 private:
  void handleAnswer();

  ZjMember* const member_;
  ZjMemberTransfer transfer_;
  ZjFailover failover_{ZjFailoverKind::ServerList};
};

}  // namespace zjmember
