#pragma once
// The member core's token sign-in (command 43): an outside identity that the operator's services
// vouched for (its kind, its id there, a token and the sign issued with it) signs in directly at
// the login server. It fails over over the login servers' address list on a counter of its own;
// a success stores the user id and the login key, never a credential.
#include <string>

#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberTask.h"

namespace zjmember {

class ZjTokenLoginTask : public ZjMemberTask {
 public:
  explicit ZjTokenLoginTask(ZjMember* member);
  ~ZjTokenLoginTask() override;

  void run() override;

  void setParams(const std::string& thirdType, const std::string& thirdID, const std::string& thirdToken,
                 const std::string& thirdSig);

 private:
  void onResponse();

  ZjFailover failover_{ZjFailoverKind::TokenLogin};
  std::string thirdType_, thirdID_, thirdToken_, thirdSig_;
};

}  // namespace zjmember
