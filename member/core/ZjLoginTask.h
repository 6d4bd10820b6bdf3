#pragma once
// The sign-in task of the member core: by password (command 1), stored credential (command 1,
// "loginType" 1), stored login key (command 45) or session hand-over (command 41). It fails over
// between the login servers, reads a successful answer into the core's user record, stores the
// login key and the credential in "zjmemberproperty", and hands the result to the core.
//
//   auto* task = new zjmember::ZjLoginTask(&core);
//   task->setUserName("name");
//   task->setPassword("password");
//   core.postTask(task);
#include <cstdint>
#include <string>

#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberTask.h"

namespace zjmember {

enum ZjLoginType : int32_t {
  ZjLoginTypePassword = 0,
  ZjLoginTypeStoredCredential = 1,
  ZjLoginTypeSession = 2,
  ZjLoginTypeStoredLoginKey = 3,
};

class ZjLoginTask : public ZjMemberTask {
 public:
  // Aimed at the current login-server URL.
  explicit ZjLoginTask(ZjMember* member);
  ~ZjLoginTask() override;

  void run() override;

  // ---- set-up, before posting
  // A password sign-in of that account name (also the core's record's "userName").
  void setUserName(const std::string& userName);
  // The password, wrapped as the service takes it.
  void setPassword(const std::string& password);
  void setVerifyKey(const std::string& verifyKey) { verifyKey_ = verifyKey; }
  void setVerifyCode(const std::string& verifyCode) { verifyCode_ = verifyCode; }
  // A session hand-over.
  void setSession(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                  int32_t sessionFromBusinessType);
  void setStatisticsType(int32_t statisticsType) { statisticsType_ = statisticsType; }
  // A sign-in by the user's stored login key; false, and nothing changed, when none is stored.
  bool setStoredLoginKey(uint64_t userId);
  // A sign-in by the user's stored credential; an empty one when none is stored or it fails its
  // integrity check.
  void setStoredCredential(uint64_t userId);

  int32_t getLoginType() const { return loginType_; }
  int32_t getStatisticsCmdId() const { return statisticsCmdId_; }

 private:
  std::string buildBody() const;
  void handleAnswer();
  // Stores the signed-in user, its login key and (for the password kinds) its credential; false
  // (and logged) when the store cannot be written.
  bool storeSignIn(const ZjMemberAnswer& answer, uint64_t userId) const;

  ZjFailover failover_{ZjFailoverKind::Login};
  std::string userName_;
  uint64_t userId_ = 0;  // the user id of the stored sign-ins and the session hand-over
  std::string passWord_;
  std::string loginKey_;
  std::string verifyKey_;
  std::string verifyCode_;
  int32_t loginType_ = ZjLoginTypePassword;
  std::string sessionID_;
  int32_t sessionType_ = 0;
  int32_t sessionFromBusinessType_ = 0;
  int32_t statisticsType_ = -1;
  int32_t statisticsCmdId_ = 103000;
};

}  // namespace zjmember
