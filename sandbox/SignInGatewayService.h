#pragma once
// The operator's sign-in gateway for outside accounts, on the sandbox's plain listener:
//   POST "/tl/weixin_app"                               WeChat: code, appid, version, sign
//   POST "/thirdlogin4/entrance.php?module=alipay_app"  Alipay: appid, code, sign
//   POST "/thirdlogin4/entrance.php?module=weibo_app"   Weibo: appid, version, uid, accessToken,
//                                                       refreshToken, sign
//   POST "/thirdlogin4/entrance.php?module=qq_app"      QQ: appid, openid, access_token, version,
//                                                       sign
// Each body is a form of exactly those members in that order. The gateway checks the version
// ("1.1"), the sign (the MD5 hex of its own copy of VELNORIA_GATEWAY_SIGN_SEED followed by the
// service's texts, as the client signs them) and the credential: the outside applications'
// stand-ins hand out "<kind>.<account>.<serial>" ("wxcode", "zfbcode", "wbtoken", "qqtoken"),
// and Weibo's "uid" and QQ's "openid" must name the same account. Each outside account is linked
// to a member account of the member service, made on its first sign-in. The answer is JSON with
// HTTP 200: {"code":200,"uid":"<user id>","sessionid":"<a new live session>"} in the business
// type the application hands over from (75 unless set), else {"code":N,"msg":...}: 400 a form
// not as above, 401 a credential that names no account, 403 a wrong sign, or the code a test
// named for the account.
//
//   sandbox::SignInGatewayService& gateway = sandbox.signInGateway();
//   gateway.refuseAccount(sandbox::SignInGatewayService::Service::QQ, "bob", 201);
//   ... gateway.checked()   // every request as the gateway read it
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class MemberService;

class SignInGatewayService {
 public:
  enum class Service { WeiXin, ZhiFuBao, WeiBo, QQ };
  static constexpr const char* kWeiXinPath = "/tl/weixin_app";
  static constexpr const char* kEntrancePath = "/thirdlogin4/entrance.php";

  // A request as the gateway read it.
  struct Checked {
    std::optional<Service> service;                            // nullopt: an unknown module
    std::vector<std::pair<std::string, std::string>> form;     // decoded, in order
    std::string expectedSign;                                  // what its sign should be
    std::string account;                                       // the outside account named
    int code = 0;                                              // the answer's "code"
  };

  explicit SignInGatewayService(MemberService& members);
  SignInGatewayService(const SignInGatewayService&) = delete;
  SignInGatewayService& operator=(const SignInGatewayService&) = delete;

  void attach(ScriptedServer& listener);

  // The business type of the sessions handed out.
  void setBusinessType(int32_t businessType);
  // Sign-ins of that outside account answer this code (0: accepted again).
  void refuseAccount(Service service, const std::string& account, int code);
  // The member user id linked to the outside account (0 before its first sign-in).
  uint64_t linkedUserId(Service service, const std::string& account);
  std::vector<Checked> checked();

  Answer handle(const RecordedRequest& request);

 private:
  Checked check(const RecordedRequest& request);
  uint64_t linkAccount(Service service, const std::string& account);

  MemberService& members_;
  std::mutex m_;  // guards what follows
  int32_t businessType_ = 75;
  uint64_t nextUserId_ = 30001;
  std::map<std::pair<Service, std::string>, uint64_t> links_;
  std::map<std::pair<Service, std::string>, int> refusals_;
  std::vector<Checked> checked_;
};

}  // namespace sandbox
