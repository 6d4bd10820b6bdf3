#pragma once
// The sign-in gateway's requests: an outside account service's credential (a WeChat or Alipay
// authorisation code, a Weibo or QQ access token) goes, signed, to the operator's gateway, which
// answers with a member user id and session id; the facade then hands that session over to the
// member service (command 41).
//
// Each request is a plain-HTTP POST of a form body to the gateway's base address followed by the
// service's path. The members are written in a fixed order, every value percent-encoded, "sign"
// last; the sign is the MD5 hex of the gateway sign seed followed by the service's texts as they
// are (not encoded), joined without separators.
//
//   auto* task = new zjmember::ZjWeiXinLoginTask(core);
//   task->setParams("wx0123456789abcdef", code);
//   core->postTask(task);   // core->onWeiXinLoginResult(result) on the worker
//
// A gateway answer "code" 200 fills the core's user id and session id; one without a user id
// above 0 or without a session id is the service's refusal instead, so no hand-over runs on ids
// left from an earlier sign-in.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

// The gateway version sent as "version" and mixed into the signs of WeChat, Weibo and QQ.
inline constexpr char kGatewayVersion[] = "1.1";

// Results of a gateway request besides 0, 104 and 105: the service's refusal.
enum ZjGatewayRefusal : int32_t {
  ZjGatewayRefusalWeiXin = 103,
  ZjGatewayRefusalZhiFuBao = 123,
  ZjGatewayRefusalWeiBo = 113,  // Weibo and QQ
};

// A gateway request's form: the members in order (raw values) and the texts its sign covers.
struct ZjGatewayForm {
  std::vector<std::pair<std::string, std::string>> members;  // without "sign"
  std::vector<std::string> signed_;                          // after the seed, in order
};

// The MD5 hex of the seed and the texts joined.
std::string gatewaySign(const std::string& seed, const std::vector<std::string>& texts);
// "name=value" joined by "&", values percent-encoded, then "&sign=" and the sign.
std::string gatewayBody(const ZjGatewayForm& form, const std::string& seed);
// The gateway's base address (its setting, without a trailing "/").
std::string gatewayBaseUrl();

// What the four requests share: the request, its HTTP client, the answer and the result.
class ZjGatewayLoginTask : public zjtasks::ZjTask {
 public:
  ~ZjGatewayLoginTask() override;
  void run() override;
  void cancel() override;

  // The form this task sends (tests read it).
  virtual ZjGatewayForm form() const = 0;
  // The path after the gateway's base address.
  virtual const char* path() const = 0;

 protected:
  explicit ZjGatewayLoginTask(ZjMember* member);
  // The answer's result: 105 without HTTP 200, 104 for a body that is not JSON, the refusal for
  // a "code" other than 200 or a success without a usable identity; 0 after filling the record.
  int32_t onResponse(bool completed);
  virtual int32_t refusal() const = 0;
  virtual void report(int32_t result) = 0;

  ZjMember* const member_;

 private:
  std::unique_ptr<zjexternal::ZjHttp> http_;
  zjexternal::ZjHttpReqPostString request_;
  zjexternal::ZjHttpResString response_;
};

class ZjWeiXinLoginTask : public ZjGatewayLoginTask {
 public:
  explicit ZjWeiXinLoginTask(ZjMember* member) : ZjGatewayLoginTask(member) {}
  void setParams(const std::string& appId, const std::string& code);
  ZjGatewayForm form() const override;
  const char* path() const override { return "/tl/weixin_app"; }

 private:
  int32_t refusal() const override { return ZjGatewayRefusalWeiXin; }
  void report(int32_t result) override;
  std::string appId_, code_;
};

class ZjZhiFuBaoLoginTask : public ZjGatewayLoginTask {
 public:
  explicit ZjZhiFuBaoLoginTask(ZjMember* member) : ZjGatewayLoginTask(member) {}
  void setParams(const std::string& appId, const std::string& code);
  ZjGatewayForm form() const override;
  const char* path() const override { return "/thirdlogin4/entrance.php?module=alipay_app"; }

 private:
  int32_t refusal() const override { return ZjGatewayRefusalZhiFuBao; }
  void report(int32_t result) override;
  std::string appId_, code_;
};

class ZjWeiBoLoginTask : public ZjGatewayLoginTask {
 public:
  explicit ZjWeiBoLoginTask(ZjMember* member) : ZjGatewayLoginTask(member) {}
  void setParams(const std::string& appKey, const std::string& weiboUserId, const std::string& accessToken,
                 const std::string& refreshToken);
  ZjGatewayForm form() const override;
  const char* path() const override { return "/thirdlogin4/entrance.php?module=weibo_app"; }

 private:
  int32_t refusal() const override { return ZjGatewayRefusalWeiBo; }
  void report(int32_t result) override;
  std::string appKey_, uid_, accessToken_, refreshToken_;
};

class ZjQQLoginTask : public ZjGatewayLoginTask {
 public:
  explicit ZjQQLoginTask(ZjMember* member) : ZjGatewayLoginTask(member) {}
  void setParams(const std::string& appId, const std::string& openId, const std::string& accessToken);
  ZjGatewayForm form() const override;
  const char* path() const override { return "/thirdlogin4/entrance.php?module=qq_app"; }

 private:
  // A QQ refusal reports Weibo's code, as the application's texts expect.
  int32_t refusal() const override { return ZjGatewayRefusalWeiBo; }
  void report(int32_t result) override;
  std::string appId_, openId_, accessToken_;
};

}  // namespace zjmember
