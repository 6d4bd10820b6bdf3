/*
 * Builds the text of registration requests and reads the gateway's replies into a code, a message
 * and parsed JSON. One encoded parameter text serves both the query of a GET and the body of a
 * POST, so both forms carry the same pairs in the same order. Signs are computed over raw values
 * and then added as ordinary parameters, so encoding must come after signing. Nothing is kept
 * between calls except constant lookup tables.
 */
#include "member/core/ZjRegisteProtocol.h"

#include <map>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

std::string registeResultMessage(int32_t code) {
  // Built on the first call and constant afterwards, so worker threads can read it without a lock.
  static const std::map<int32_t, const char*> kGateway = {
      {200, "操作成功"},
      {201, "成功，无注册"},
      {300, "参数缺失"},
      {301, "参数格式有误"},
      {400, "ip 被访问控制机制屏蔽"},
      {401, "同个手机发短信过于频繁"},
      {402, "from 不在白名单内"},
      {403, "注册网关返回 506（ip异常）"},
      {404, "登录态验证不通过"},
      {405, "修改初始密码时查不到对应记录"},
      {406, "修改初始密码时超时"},
      {407, "命令不存在"},
      {408, "签名校验不通过"},
      {409, "注册需要验证码"},
      {500, "接口崩溃"},
      {600, "验证码错误"},
      {601, "注册网关返回 507（验证码错误）"},
      {700, "登录手机不存在，但安全手机存在"},
      {701, "密码太过简单"},
      {702, "邮箱已被注册"},
      {703, "手机已被注册"},
      {704, "旧帐号已被注册"},
  };
  // The negative keys repeat the RegisteResult constants as plain numbers; changing one there
  // means changing it here.
  static const std::map<int32_t, const char*> kLocal = {
      {304, "not modified"},
      {-12, "无法解析正确的数据"},
      {-11, "json数据解析失败"},
      {-10, "网络错误，返回不是200"},
  };
  if (auto it = kGateway.find(code); it != kGateway.end()) return it->second;
  if (auto it = kLocal.find(code); it != kLocal.end()) return it->second;
  return "未知错误";
}

std::string registerBaseUrl() {
  std::string url = settings::value(settings::kRegisterURL);
  if (url.back() != '/') url += '/';
  return url;
}

std::string registerHost() { return hostOfUrl(registerBaseUrl()); }

std::string ZjRegisteParams::text() const {
  std::string out;
  for (const auto& [name, value] : items_) {
    // Each pair adds at least "=", so `out` is empty only before the first one. The pairs a="1 2"
    // and b="" give "a=1%202&b=".
    if (!out.empty()) out += '&';
    out += name;
    out += '=';
    out += zjexternal::percentEncode(value);
  }
  return out;
}

std::string registeQueryUrl(const std::string& op, const ZjRegisteParams& params) {
  std::string url = registerBaseUrl() + kRegisteGatewayPath + "?op=" + op;
  if (!params.items().empty()) url += "&" + params.text();
  return url;
}

std::string registePostUrl() { return registerBaseUrl() + kRegisteGatewayPath; }

std::string registePostBody(const std::string& op, const ZjRegisteParams& params) {
  std::string body = "op=" + op;
  if (!params.items().empty()) body += "&" + params.text();
  return body;
}

void addCommonParams(ZjRegisteParams& params, const ZjRegisteCommon& common) {
  params.add("appName", "IOS-" + common.bundleId)
      .add("sdkVersion", std::to_string(getSdkVersionNumber(kRegistorSdkVersion)))
      .add("clientVersion", common.clientVersion)
      .add("businessType", std::to_string(common.businessType))
      .add("deviceID", common.deviceSign);
}

std::string makeRegisteDeviceSign(const std::string& deviceIdentifier, const std::string& bundleId,
                                  int32_t businessType, const std::string& guid) {
  auto c = zjexternal::makeCrypto();
  const std::string u = c->md5Hex(deviceIdentifier);
  // The parts are joined without separators, so their order is part of the sign. The SHA-1 goes
  // into the outer MD5 as hex text, not as raw bytes. The length is 7 for the prefix plus 32 for
  // each of the two MD5 texts, 71 in all.
  const std::string w = u + bundleId + std::to_string(businessType) + c->md5Hex(guid);
  return "div100." + u + c->md5Hex(c->sha1Hex(w));
}

std::string makeSmsSign(const std::string& from, const std::string& mobile, const std::string& smsSignKey) {
  return zjexternal::makeCrypto()->md5Hex(from + mobile + smsSignKey);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` matches at every position, so the loop below would never end.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so replacing "a" by "aa" ends instead of matching
  // its own output.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string extractCookieValue(const std::string& header, const std::string& name) {
  for (std::string piece : zjexternal::splitString(header, ";")) {
    piece = replaceAll(zjexternal::trim(piece), "\r\n", "");
    const size_t at = piece.find(name);
    if (at == std::string::npos) continue;
    // For "VERIFY_KEY=ab12" the name starts at 0 and is 10 long, so the value starts at 11.
    const size_t valueAt = at + name.size() + 1;
    // A piece that ends with the name or its "=" gives an empty value; without the test, substr
    // could throw for a start beyond the end.
    return valueAt < piece.size() ? piece.substr(valueAt) : std::string();
  }
  return header;
}

std::optional<std::string> ZjRegisteAnswer::text(const std::string& name) const {
  if (!json) return std::nullopt;
  return stringMember(*json, name);
}

std::optional<int64_t> ZjRegisteAnswer::integer(const std::string& name) const {
  if (!json) return std::nullopt;
  return int64Member(*json, name);
}

ZjRegisteAnswer readRegisteAnswer(bool accepted, const std::string& body, ZjRegisteNoResultText noResult) {
  ZjRegisteAnswer answer;
  // The body is not looked at here, even if it holds JSON with a "result" of its own.
  if (!accepted) {
    answer.code = RegisteResultNoStatus;
    answer.message = registeResultMessage(RegisteResultNoStatus);
    return answer;
  }
  auto json = std::make_unique<ZjJsonValue>();
  if (!json->parse(body)) {
    answer.code = RegisteResultNotJson;
    answer.message = kParseJsonErrorMessage;
    return answer;
  }
  // Moved in only after a successful parse, so a non-null json is a parsed body. It stays
  // available when "result" is missing.
  answer.json = std::move(json);
  if (auto result = int32Member(*answer.json, "result")) {
    answer.code = *result;
    answer.hasResult = true;
    answer.message = registeResultMessage(*result);
  } else {
    answer.code = RegisteResultNoResult;
    answer.message =
        noResult == ZjRegisteNoResultText::Table ? registeResultMessage(RegisteResultNoResult) : kNoWantedDataMessage;
  }
  return answer;
}

}  // namespace zjmember
