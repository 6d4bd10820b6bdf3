#pragma once
// The operator's open-auth service for Xiaomi accounts, on the sandbox's HTTPS listener:
//   GET "/platform?m=BindOauthSession&op=getInfo&from=<from>&code=<code>"
//     The code is the Xiaomi stand-in's "micode.<account>.<serial>". A Xiaomi account bound to a
//     member answers {"result":0,"sign":S,"third_id":N,"mi_token":T,"msg":"ok"}, a token that
//     the member service takes once in command 43 with "xm" (MemberService::issueThirdToken);
//     a new one {"result":0,"url":"<listener>/platform/bind?ticket=K","msg":...}. A code of
//     another form answers "result" -14, an account a test refused the result it named, and a
//     request without "m", "op", "from" and "code" as above HTTP 400.
//   GET "/platform/bind?ticket=K"   the binding page: a form whose submission (its script's
//                                   bindAccount()) binds the account
//   POST "/platform/bind"           ticket=K: binds the Xiaomi account to a new member account
//                                   and redirects (302) to "/platform/bound?sign=S&third_id=N&
//                                   mi_token=T" on this host; an unknown ticket gets 404
//   GET "/platform/bound"           the page that says so
// Each Xiaomi account has a numeric id of its own, 12345 for the first.
//
//   sandbox::OpenAuthService& openAuth = sandbox.openAuthService();
//   openAuth.bindAccount("alice");          // bound before its first sign-in
//   openAuth.refuseAccount("bob", -17);
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class MemberService;

class OpenAuthService {
 public:
  static constexpr const char* kPath = "/platform";
  static constexpr const char* kBindPath = "/platform/bind";
  static constexpr const char* kBoundPath = "/platform/bound";

  // A binding request as the service read it.
  struct Checked {
    std::string from, code, account;
    int result = 0;
    bool bound = false;  // answered with a token
  };

  explicit OpenAuthService(MemberService& members);
  OpenAuthService(const OpenAuthService&) = delete;
  OpenAuthService& operator=(const OpenAuthService&) = delete;

  void attach(ScriptedServer& listener);

  // Binds the Xiaomi account to a new member account (nothing when bound); the member's user id.
  uint64_t bindAccount(const std::string& account);
  // The member user id bound to the Xiaomi account (0 when none).
  uint64_t linkedUserId(const std::string& account);
  // The Xiaomi account's numeric id.
  uint64_t thirdId(const std::string& account);
  // Binding requests of that account answer this "result" (0: served again).
  void refuseAccount(const std::string& account, int result);
  std::vector<Checked> checked();

 private:
  Answer getInfo(const RecordedRequest& request);
  Answer bindPage(const RecordedRequest& request);
  Answer bind(const RecordedRequest& request);
  uint64_t bindLocked(const std::string& account);
  uint64_t thirdIdLocked(const std::string& account);
  // The token answer's members for a bound account.
  std::map<std::string, std::string> tokenLocked(const std::string& account);

  MemberService& members_;
  ScriptedServer* listener_ = nullptr;
  std::mutex m_;  // guards what follows; the member service never calls back
  uint64_t nextUserId_ = 40001;
  uint64_t nextThirdId_ = 12345;
  std::map<std::string, uint64_t> links_;     // Xiaomi account -> member user id
  std::map<std::string, uint64_t> thirdIds_;  // Xiaomi account -> its numeric id
  std::map<std::string, int> refusals_;
  std::map<std::string, std::string> tickets_;  // binding ticket -> Xiaomi account
  std::vector<Checked> checked_;
};

}  // namespace sandbox
