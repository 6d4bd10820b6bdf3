// The member facade's Alipay sign-in: the operator's sign service signs the authorisation
// request, the Alipay application answers through a "safepay" URL to the request's callback,
// the sign service verifies that answer, and the sign-in gateway exchanges the authorisation
// code for a member session, which the facade hands over to the member service.
#include <cstdlib>
#include <vector>

#include "member/ConsoleLine.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/LogSecrets.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/TextSearch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/AlipaySDK.h"
#include "zjexternal/src/ZjUtils.h"

using zjmember::consoleLine;

namespace {

// Statistics type of the session hand-over after an Alipay sign-in.
constexpr int kStatisticsZhiFuBao = 3;

// Result codes of the Alipay road.
constexpr int kZhiFuBaoCancelled = 121;
constexpr int kZhiFuBaoSystemError = 122;
constexpr int kZhiFuBaoNetworkError = 123;
constexpr int kZhiFuBaoFrozen = 124;
constexpr int kZhiFuBaoUserIdError = 125;
constexpr int kZhiFuBaoAuthSystemError = 126;
constexpr int kZhiFuBaoNotVerified = 127;
constexpr int kZhiFuBaoUnknown = 128;
// The sign service did not answer at all.
constexpr int kSignServiceNoAnswer = 105;

// What ends the signed part of an Alipay answer.
constexpr char kSignTypeRSA[] = "&sign_type=\"RSA\"";

// What an Alipay answer's result text carries.
struct AlipayAnswer {
  std::string authCode;
  std::string appId;
  std::string sign;
  int resultCode = -1;  // -1: none, or not between double quotes
};

AlipayAnswer readAnswer(const std::string& result) {
  AlipayAnswer answer;
  for (const std::string& piece : platform::text::componentsSeparatedByString(result, "&")) {
    if (piece.rfind("sign=", 0) == 0) {
      // The quotes around it dropped.
      const std::string quoted = piece.substr(5);
      answer.sign = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
      continue;
    }
    const auto parts = platform::text::componentsSeparatedByString(piece, "=");
    if (parts.size() < 2) continue;
    if (parts[0] == "auth_code") {
      answer.authCode = parts[1];
      consoleLine("authCode = " + platform::log::maskedSecret(answer.authCode));
    } else if (parts[0] == "app_id") {
      answer.appId = parts[1];
    } else if (parts[0] == "result_code") {
      const auto quoted = platform::text::componentsSeparatedByString(parts[1], "\"");
      if (quoted.size() >= 3) answer.resultCode = static_cast<int>(zjexternal::stringToLong(quoted[1]));
    }
  }
  return answer;
}

// The observers' code for an Alipay outcome other than an authorisation to verify (0).
int alipayOutcome(long long status, int resultCode) {
  switch (status) {
    case 4000: return kZhiFuBaoSystemError;
    case 6001: return kZhiFuBaoCancelled;
    case 6002: return kZhiFuBaoNetworkError;
    case 9000: break;
    default: return kZhiFuBaoUnknown;
  }
  switch (resultCode) {
    case 200: return 0;
    case 1005: return kZhiFuBaoFrozen;
    case 713: return kZhiFuBaoUserIdError;
    case 202: return kZhiFuBaoAuthSystemError;
    default: return kZhiFuBaoUnknown;
  }
}

}  // namespace

void ZjMemberIosAdapter::registerAlipayMethods(platform::MethodTable<ZjMemberIosAdapter>& t) {
  t.method(LoginInnerDelegate::signZhiFuBaoDataCallbackOriginContenetSignedContenet,
           &ZjMemberIosAdapter::signZhiFuBaoDataCallbackOriginContenetSignedContenet);
  t.method(LoginInnerDelegate::decryptZhiFuBaoDataCallback, &ZjMemberIosAdapter::decryptZhiFuBaoDataCallback);
  t.method(LoginInnerDelegate::zhiFuBaoLoginResult, &ZjMemberIosAdapter::zhiFuBaoLoginResult);
}

std::optional<std::string> ZjMemberIosAdapter::zhiFuBaoAuthInfoWithSignDate(const std::string& signDate) {
  namespace settings = zjmember::settings;
  const std::string appId = settings::value(settings::kAlipayAppId);
  const std::string partnerId = settings::value(settings::kAlipayPartnerId);
  if (appId.size() != 16 || partnerId.size() != 16) return std::nullopt;
  const std::vector<std::pair<std::string, std::string>> members = {
      {"app_id", appId},
      {"pid", partnerId},
      {"apiname", "com.alipay.account.auth"},
      {"app_name", "mc"},
      {"biz_type", "openservice"},
      {"product_id", "WAP_FAST_LOGIN"},
      {"scope", "kuaijie"},
      {"target_id", settings::value(settings::kAlipayTargetId)},
      {"auth_type", "AUTHACCOUNT"},
      {"sign_date", signDate},
  };
  std::string info;
  for (const auto& [name, value] : members) {
    if (!info.empty()) info += "&";
    info += name + "=\"" + value + "\"";
  }
  return info;
}

bool ZjMemberIosAdapter::zhiFuBaoLoginWithScheme(const std::optional<std::string>& scheme) {
  platform::assertMainThread();
  if (member_ == nullptr) {
    consoleLine("登录模块没有初始化");
    return false;
  }
  _zhiFuBaoSchemeUrl = scheme.value_or("");
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setDateFormat("yyyy-MM-dd HH:mm:ss");
  const auto info = zhiFuBaoAuthInfoWithSignDate(formatter->stringFromDate(NSDate::date()));
  if (!info) {
    // The deployment's Alipay ids are not of the form Alipay takes: nothing to sign.
    consoleLine("alipay app id or partner id invalid");
    onLoginResultWithCode(kZhiFuBaoUnknown);
    return true;
  }
  // Refused by a core that is busy: nothing is reported.
  (void)member_->zhiFuBaoEncrypt(*info);
  return true;
}

std::string ZjMemberIosAdapter::urlEncodedString(const std::string& text) { return zjexternal::percentEncode(text); }

void ZjMemberIosAdapter::signZhiFuBaoDataCallbackOriginContenetSignedContenet(int code, Id origin, Id signedContent) {
  platform::assertMainThread();
  if (code != 200) {
    // No answer at all must not read as success (0): it is the member codes' "no answer".
    onLoginResultWithCode(code == 0 ? kSignServiceNoAnswer : code);
    return;
  }
  const std::string info = platform::stringValue(origin) + "&sign=\"" +
                           urlEncodedString(platform::stringValue(signedContent)) + "\"&sign_type=\"RSA\"";
  AlipaySDK::defaultService()->auth_V2WithInfoFromSchemeCallback(
      info, _zhiFuBaoSchemeUrl,
      [](const std::shared_ptr<NSDictionary>& result) { ZjMemberIosAdapter::instance()->zhiFuBaoAuthResult(result); });
}

void ZjMemberIosAdapter::zhiFuBaoAuthResult(const std::shared_ptr<NSDictionary>& result) {
  const long long status = result ? platform::integerValue(result->objectForKey("resultStatus")) : 0;
  const std::string text = result ? platform::stringValue(result->objectForKey("result")) : "";
  const AlipayAnswer answer = readAnswer(text);
  // Everything from here on runs on the main thread, the failure reports included.
  platform::DispatchQueue::main().async([status, text, answer] {
    auto me = ZjMemberIosAdapter::instance();
    // An answer after the core was given up can go nowhere.
    int outcome = me->member_ == nullptr ? kZhiFuBaoUnknown : alipayOutcome(status, answer.resultCode);
    if (outcome != 0) {
      me->onLoginResultWithCode(outcome);
      return;
    }
    consoleLine("verify on server");
    if (!answer.appId.empty()) me->_alipayAppid = answer.appId;
    if (!answer.authCode.empty()) me->_alipayAuthcode = answer.authCode;
    if (!answer.sign.empty()) me->_alipaySign = answer.sign;
    const std::size_t signType = text.find(kSignTypeRSA);
    const std::string data = signType == std::string::npos ? std::string() : text.substr(0, signType);
    // Without its own sign nothing is verified, and nothing is reported.
    if (answer.sign.empty()) return;
    // An answer whose signed part cannot be told, or with no application id or code to sign in
    // with, is no authorisation.
    if (data.empty() || me->_alipayAppid.empty() || me->_alipayAuthcode.empty()) {
      me->onLoginResultWithCode(kZhiFuBaoUnknown);
      return;
    }
    // Refused by a core that is busy: nothing is reported.
    (void)me->member_->zhiFuBaoDecrypt(data, answer.sign);
  });
}

void ZjMemberIosAdapter::decryptZhiFuBaoDataCallback(int code) {
  platform::assertMainThread();
  if (code != 1) {
    consoleLine("支付宝返回数据，去我们服务端解密失败");
    onLoginResultWithCode(kZhiFuBaoNotVerified);
    return;
  }
  consoleLine("decrypt succ begin login in");
  if (member_ == nullptr) return;
  // Refused by a core that is busy: nothing is reported.
  (void)member_->zhiFuBaoLogin(_alipayAppid, _alipayAuthcode);
}

void ZjMemberIosAdapter::zhiFuBaoLoginResult(int code) {
  platform::assertMainThread();
  if (code != 0) {
    onLoginResultWithCode(code);
    return;
  }
  if (member_ == nullptr) {
    consoleLine("登录模块没有初始化");
    return;
  }
  handOverGatewaySession(kStatisticsZhiFuBao);
}
