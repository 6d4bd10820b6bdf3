/*
 * Answers sign-ins for four outside services whose forms differ but share one path through the
 * code. attach routes both URL paths to handle, which lets check work out the answer's code, links
 * the account and issues a session only on 200, and files the result whatever the code. The mutex
 * m_ guards the settings, links and log; it is not recursive, so each step takes and releases it
 * on its own.
 */
#include "sandbox/SignInGatewayService.h"

#include <json/json.h>

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/PeerSettings.h"
#include "sandbox/MemberService.h"
#include "sandbox/OutsideAccountLinks.h"

namespace sandbox {
namespace {

constexpr char kVersion[] = "1.1";

// One service's form as data, which check walks instead of branching for each service: a form that
// changes is changed in shapeOf's rows.
struct Shape {
  std::vector<std::string> members;  // in order, without "sign"
  std::vector<std::string> signs;    // the members the sign covers, in order
  const char* credentialMember;      // holds "<kind>.<account>.<serial>"
  const char* kind;
  const char* accountMember;         // must name the same account ("" none)
};

const Shape& shapeOf(SignInGatewayService::Service service) {
  using S = SignInGatewayService::Service;
  static const Shape weiXin{{"code", "appid", "version"}, {"code", "appid", "version"}, "code", "wxcode", ""};
  static const Shape zhiFuBao{{"appid", "code"}, {"appid", "code"}, "code", "zfbcode", ""};
  // The sign's order is not the form's: the form opens with appid, while the signed text is uid,
  // accessToken, appid and version run together.
  static const Shape weiBo{{"appid", "version", "uid", "accessToken", "refreshToken"},
                           {"uid", "accessToken", "appid", "version"},
                           "accessToken",
                           "wbtoken",
                           "uid"};
  static const Shape qq{{"appid", "openid", "access_token", "version"},
                        {"access_token", "appid", "openid", "version"},
                        "access_token",
                        "qqtoken",
                        "openid"};
  switch (service) {
    case S::WeiXin: return weiXin;
    case S::ZhiFuBao: return zhiFuBao;
    case S::WeiBo: return weiBo;
    case S::QQ: break;
  }
  return qq;
}

Answer jsonAnswer(const Json::Value& v) {
  Answer a;
  a.body = compactJson(v);
  return a;
}

}  // namespace

SignInGatewayService::SignInGatewayService(MemberService& members) : members_(members) {}

void SignInGatewayService::attach(ScriptedServer& listener) {
  listener.setHandler(kWeiXinPath, [this](const RecordedRequest& r) { return handle(r); });
  listener.setHandler(kEntrancePath, [this](const RecordedRequest& r) { return handle(r); });
}

void SignInGatewayService::setBusinessType(int32_t businessType) {
  std::lock_guard<std::mutex> g(m_);
  businessType_ = businessType;
}

void SignInGatewayService::refuseAccount(Service service, const std::string& account, int code) {
  std::lock_guard<std::mutex> g(m_);
  // Erased rather than stored, since check answers a stored code as it stands and would send the
  // 0.
  if (code == 0) refusals_.erase({service, account});
  else refusals_[{service, account}] = code;
}

uint64_t SignInGatewayService::linkedUserId(Service service, const std::string& account) {
  std::lock_guard<std::mutex> g(m_);
  // A look-up by [] would insert a 0 here, which linkAccount would then take for a finished link.
  auto it = links_.find({service, account});
  return it == links_.end() ? 0 : it->second;
}

std::vector<SignInGatewayService::Checked> SignInGatewayService::checked() {
  std::lock_guard<std::mutex> g(m_);
  return checked_;
}

// The first test that fails decides the code: 400 for the module, method or form, 403 for the
// sign, 401 for the credential, then the code set by refuseAccount. So the account is filled in
// only once the sign has held.
SignInGatewayService::Checked SignInGatewayService::check(const RecordedRequest& r) {
  Checked c;
  if (r.path == kWeiXinPath) {
    c.service = Service::WeiXin;
  } else {
    const std::string module = r.param("module");
    if (module == "alipay_app") c.service = Service::ZhiFuBao;
    else if (module == "weibo_app") c.service = Service::WeiBo;
    else if (module == "qq_app") c.service = Service::QQ;
  }
  c.form = r.formItems();
  if (!c.service || r.method != "POST") {
    c.code = 400;
    return c;
  }
  const Shape& shape = shapeOf(*c.service);
  std::map<std::string, std::string> values;
  // The size is tested first, so back() is not reached on an empty form. With the size right and
  // each name checked at its place, a missing, extra or repeated member fails: QQ's four members
  // need exactly five items.
  bool shaped = c.form.size() == shape.members.size() + 1 && c.form.back().first == "sign";
  for (size_t i = 0; shaped && i < shape.members.size(); ++i) {
    shaped = c.form[i].first == shape.members[i];
    values[shape.members[i]] = c.form[i].second;
  }
  if (!shaped || (values.count("version") && values["version"] != kVersion) || values["appid"].empty()) {
    c.code = 400;
    return c;
  }
  std::string input = peer::value(peer::kGatewaySignSeed);
  for (const auto& name : shape.signs) input += values[name];
  c.expectedSign = md5Hex(input);
  if (c.form.back().second != c.expectedSign) {
    c.code = 403;
    return c;
  }
  c.account = outsideAccountOf(values[shape.credentialMember], shape.kind);
  // An accountMember of "" begins with its terminating zero, which skips the comparison for WeChat
  // and Alipay.
  if (c.account.empty() || (*shape.accountMember && values[shape.accountMember] != c.account)) {
    c.account.clear();
    c.code = 401;
    return c;
  }
  std::lock_guard<std::mutex> g(m_);
  auto refusal = refusals_.find({*c.service, c.account});
  c.code = refusal == refusals_.end() ? 200 : refusal->second;
  return c;
}

uint64_t SignInGatewayService::linkAccount(Service service, const std::string& account) {
  // Indexed by the enum's value, so the order must follow Service: WeiBo is 2 and gives "weibo".
  static const char* const kServiceNames[] = {"weixin", "alipay", "weibo", "qq"};
  // One lock for the look-up and the new account: two first sign-ins make one account. The
  // member service never calls back into the gateway.
  std::lock_guard<std::mutex> g(m_);
  auto it = links_.find({service, account});
  if (it != links_.end()) return it->second;
  const uint64_t userId = addOutsideMember(members_, nextUserId_, kServiceNames[static_cast<int>(service)], account);
  links_[{service, account}] = userId;
  return userId;
}

Answer SignInGatewayService::handle(const RecordedRequest& request) {
  Checked c = check(request);
  Json::Value v;
  v["code"] = c.code;
  if (c.code == 200) {
    const uint64_t userId = linkAccount(*c.service, c.account);
    int32_t businessType = 0;
    {
      // Copied out under the lock, so that issueSession runs without m_ held.
      std::lock_guard<std::mutex> g(m_);
      businessType = businessType_;
    }
    v["uid"] = std::to_string(userId);
    v["sessionid"] = members_.issueSession(userId, businessType);
    v["msg"] = "ok";
  } else {
    v["msg"] = c.code == 400 ? "bad request" : c.code == 401 ? "invalid credential" : c.code == 403 ? "sign mismatch"
                                                                                                   : "refused";
  }
  {
    std::lock_guard<std::mutex> g(m_);
    // Filed after the link is made, so a 200 seen in checked() already has its linkedUserId.
    checked_.push_back(c);
  }
  return jsonAnswer(v);
}

}  // namespace sandbox
