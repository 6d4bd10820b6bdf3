/*
 * Turns member commands into JSON request bodies, turns an HTTP status and body back into result
 * records, and keeps the server lists and the current login URL. Each body starts as an empty
 * object, gets from addHeaderMembers what headerForm allows for its command id, and then its own
 * members. Answers pass through readMemberAnswer first; readSignInAnswer, makeLoginErrorInfo and
 * readKeepAliveAnswer work on what it returns. Server lists fall back from the stored text to the
 * setting and then to the compiled-in text. The current login URL is state shared by the whole
 * process.
 */
#include "member/core/ZjMemberProtocol.h"

#include <cstdint>
#include <memory>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/home/SharedObject.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {
namespace {

// Hexadecimal text for 65537. setRsaKey also hashes these exact characters, so the leading zero
// matters.
constexpr char kRsaExponent[] = "010001";

// Keeps a user id unsigned in the JSON: an id above the signed 64-bit maximum would turn negative
// if it went through setInt64.
ZjJsonValue unsignedNumber(uint64_t value) { return ZjJsonValue(Json::Value(static_cast<Json::UInt64>(value))); }

// Which header members each command carries.
struct HeaderForm {
  // headerForm fills these by position, so their order must match its initializer lists.
  bool sdkVersion, timeStamp, deviceSign, appName;
};
HeaderForm headerForm(int32_t cmdId) {
  switch (cmdId) {
    case ZjMemberCmdUserInfo:
      return {true, false, true, true};
    case ZjMemberCmdServerList:
      return {false, false, true, false};
    case ZjMemberCmdLogout:
    case ZjMemberCmdKeepAlive:
      return {false, false, false, false};
    // A new command id lands here and carries all four optional members until it gets a case of
    // its own.
    default:  // the sign-ins
      return {true, true, true, true};
  }
}

void setRsaKey(ZjJsonValue& request, const std::string& modulusHex) {
  ZjJsonValue key(Json::objectValue);
  key.setString("e", kRsaExponent);
  key.setString("n", modulusHex);
  // The digest covers exponent and modulus joined as text, in that order and without a separator,
  // so both must be the same strings that go into "e" and "n".
  key.setString("md5", zjexternal::makeCrypto()->md5Hex(std::string(kRsaExponent) + modulusHex));
  request.setValue("rsaKey", key);
}

// Command 1 in its three forms.
std::string loginBody(const ZjMemberRequestHeader& header, const std::string& userName, int32_t loginType,
                      const std::string& passWord, const std::string& peerId, const std::string& verifyKey,
                      const std::string& verifyCode, const std::string& modulusHex) {
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, ZjMemberCmdLogin, header);
  request.setString("userName", userName);
  // 0 when userName is the name the user signs in with, 1 when it is a decimal user id.
  request.setInt("loginType", loginType);
  request.setString("sessionID", "");
  request.setString("passWord", passWord);
  request.setString("peerID", peerId);
  request.setString("verifyKey", verifyKey);
  request.setString("verifyCode", verifyCode);
  setRsaKey(request, modulusHex);
  return request.toString();
}

// Commands 9, 11 and 17.
std::string sessionBody(int32_t cmdId, const ZjMemberRequestHeader& header, uint64_t userId,
                        const std::string& sessionId) {
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, cmdId, header);
  // Sent as a JSON number, unlike the "userID" text of buildSessionLoginBody.
  request.setValue("userID", unsignedNumber(userId));
  request.setString("sessionID", sessionId);
  return request.toString();
}

// The digit and length tests come before std::stol, which throws on text without a number or on
// overflow. Five digits give at most 99999, and the range test then refuses 0 and 65536 to 99999.
bool isPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long port = std::stol(text);
  return port >= 1 && port <= 65535;
}

// Bracketed text needs a colon inside, so "[::1]" passes; "[]" drops to the second test and fails
// there, since brackets are not among its characters. Slashes, spaces and, outside brackets,
// colons are refused, so an entry cannot change the shape of the URL that ZjServerEntry::url()
// joins.
bool isHost(const std::string& text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    const std::string inner = text.substr(1, text.size() - 2);
    return inner.find(':') != std::string::npos && inner.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
  }
  return !text.empty() && text.size() <= 253 && text.front() != '.' && text.front() != '-' &&
         text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") == std::string::npos;
}

const settings::Setting& listSetting(ZjServerListKind kind) {
  switch (kind) {
    case ZjServerListKind::Login:
      return settings::kLoginList;
    case ZjServerListKind::DeviceLogin:
      return settings::kDeviceLoginList;
    case ZjServerListKind::Portal:
      // Leaves the switch for the return below, which also gives the function a result for a value
      // outside the enumerators.
      break;
  }
  return settings::kPortalList;
}

platform::SharedValue<std::string>& currentUrlSlot() {
  static auto& slot = platform::SharedValue<std::string>::make();  // empty: the default
  return slot;
}

}  // namespace

int32_t getSdkVersionNumber(const std::string& version) {
  const auto dot = version.rfind('.');
  if (dot == std::string::npos) return 1;
  return static_cast<int32_t>(zjexternal::stringToLong(version.substr(dot + 1)));
}

// H1 goes in twice, once readable and once inside the second hash. The length is 7 characters of
// prefix and two MD5 texts of 32, 71 in all. The parts are joined without separators, so their
// order is part of the format.
std::string makeDeviceSign(const std::string& deviceIdentifier, const std::string& bundleId, int32_t businessType,
                           const std::string& signKey) {
  auto c = zjexternal::makeCrypto();
  const std::string h1 = c->md5Hex(deviceIdentifier);
  const std::string h2 = c->md5Hex(c->sha1Hex(h1 + bundleId + zjexternal::intToString(businessType) + signKey));
  return "div101." + h1 + h2;
}

// What is encrypted is the hex text of the MD5, not its 16 raw bytes. The modulus must be the one
// later given to buildPasswordLoginBody, because that body names it in "rsaKey".
std::string wrapPassword(const std::string& password, const std::string& modulusHex) {
  auto c = zjexternal::makeCrypto();
  return c->rsaEncrypt(c->md5Hex(password), modulusHex);
}

void addHeaderMembers(ZjJsonValue& request, int32_t cmdId, const ZjMemberRequestHeader& header) {
  const HeaderForm form = headerForm(cmdId);
  request.setString("protocolVersion", kProtocolVersion);
  if (form.sdkVersion) request.setInt("sdkVersion", getSdkVersionNumber(kSdkVersion));
  request.setInt64("sequenceNo", header.sequenceNo);
  request.setInt("platformVersion", 1);
  request.setInt("isCompressed", 0);
  request.setInt("businessType", header.businessType);
  request.setString("clientVersion", header.clientVersion);
  if (form.timeStamp) request.setInt64("timeStamp", header.timeStamp);
  if (form.deviceSign) request.setString("devicesign", header.deviceSign);
  if (form.appName) request.setString("appName", "IOS-" + header.bundleId);
  request.setInt("cmdID", cmdId);
}

// Expects the password already wrapped by wrapPassword; nothing here hashes or encrypts it.
std::string buildPasswordLoginBody(const ZjMemberRequestHeader& header, const std::string& userName,
                                   const std::string& wrappedPassword, const std::string& peerId,
                                   const std::string& verifyKey, const std::string& verifyCode,
                                   const std::string& modulusHex) {
  return loginBody(header, userName, 0, wrappedPassword, peerId, verifyKey, verifyCode, modulusHex);
}

std::string buildStoredLoginBody(const ZjMemberRequestHeader& header, uint64_t userId,
                                 const std::string& storedPassword, const std::string& peerId,
                                 const std::string& modulusHex) {
  return loginBody(header, std::to_string(userId), 1, storedPassword, peerId, "", "", modulusHex);
}

// Does not go through loginBody: this command has no "rsaKey", "sessionID" or verification
// members.
std::string buildLoginKeyLoginBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& peerId,
                                   const std::string& loginKey) {
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, ZjMemberCmdLoginKeyLogin, header);
  request.setString("userName", std::to_string(userId));
  request.setString("passWord", "");
  request.setInt("loginType", 1);
  request.setString("peerID", peerId);
  request.setString("loginKey", loginKey);
  return request.toString();
}

std::string buildSessionLoginBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId,
                                  int32_t sessionType, int32_t sessionFromBusinessType) {
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, ZjMemberCmdSessionLogin, header);
  // Must stay text: unsignedNumber would change the JSON type of this member on the wire.
  request.setString("userID", std::to_string(userId));
  request.setString("sessionID", sessionId);
  request.setInt("sessionType", sessionType);
  // The lower-case "t" differs from the header's "businessType"; the two are separate members.
  request.setInt("sessionFromBusinesstype", sessionFromBusinessType);
  return request.toString();
}

std::string buildTokenLoginBody(const ZjMemberRequestHeader& header, const std::string& thirdType,
                                const std::string& thirdID, const std::string& thirdToken,
                                const std::string& thirdSig) {
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, ZjMemberCmdTokenLogin, header);
  request.setString("thirdType", thirdType);
  request.setString("thirdID", thirdID);
  request.setString("thirdToken", thirdToken);
  request.setString("thirdSig", thirdSig);
  return request.toString();
}

std::string buildUserInfoBody(const ZjMemberRequestHeader& header, int64_t vasId, uint64_t userId,
                              const std::string& sessionId) {
  static const char* const kExtensions[] = {
      "rank",   "role",         "order",    "city",      "country",  "province", "isSubAccount",
      "isSpecialNum", "imgURL", "todayScore", "personalSign", "birthday", "sex", "vipGrow",
      "vipDayGrow", "vipLevel", "isAutoDeduct", "isRemind", "nickName", "account", "isVip",
      "vipLevel", "expireDate", "vasType", "payId", "payName", "isYear", "register"};
  ZjJsonValue request(Json::objectValue);
  addHeaderMembers(request, ZjMemberCmdUserInfo, header);
  request.setInt64("vasid", vasId);
  request.setValue("userID", unsignedNumber(userId));
  request.setString("sessionID", sessionId);
  ZjJsonValue extensions(Json::arrayValue);
  for (const char* name : kExtensions) extensions.append(ZjJsonValue(name));
  request.setValue("extensionList", extensions);
  return request.toString();
}

std::string buildLogoutBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId) {
  return sessionBody(ZjMemberCmdLogout, header, userId, sessionId);
}

std::string buildKeepAliveBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId) {
  return sessionBody(ZjMemberCmdKeepAlive, header, userId, sessionId);
}

std::string buildServerListBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId) {
  return sessionBody(ZjMemberCmdServerList, header, userId, sessionId);
}

void prepareMemberRequest(zjexternal::ZjHttpReqPostString& request, const std::string& body) {
  request.setBody(body);
  request.setUserAgent(kSdkVersion);
}

// The checks run from the outside in: without status 200 the body is not looked at, and only a
// body that parses is asked for "errorCode". A server's failure therefore keeps its JSON, while
// the two local failures have none, and later readers rely on that difference.
ZjMemberAnswer readMemberAnswer(int64_t httpStatus, const std::string& body) {
  ZjMemberAnswer answer;
  answer.httpStatus = httpStatus;
  if (httpStatus != 200) {
    answer.result = MemberResultNoAnswer;
    return answer;
  }
  auto json = std::make_unique<ZjJsonValue>(Json::nullValue);
  if (!json->parse(body)) {
    answer.result = MemberResultNotJson;
    return answer;
  }
  // A missing code must not pass for success, so it becomes 1, the same value as
  // MemberResultSessionInvalid.
  answer.result = int32Member(*json, "errorCode").value_or(1);
  answer.json = std::move(json);
  return answer;
}

// Takes the answer by value because it owns its JSON through a unique_ptr: callers move it in and
// get it back. Failures pass through unchanged, so their error texts can still be read.
ZjMemberAnswer readSignInAnswer(ZjMemberAnswer answer) {
  if (answer.result != MemberResultSuccess || !answer.json) return answer;
  const auto userId = uint64Member(*answer.json, "userID");
  const auto sessionId = stringMember(*answer.json, "sessionID");
  if (userId && *userId > 0 && sessionId && !sessionId->empty()) return answer;
  answer.result = MemberResultNotJson;
  // Without the JSON, makeLoginErrorInfo reports this as a parse error; with it, 104 would be
  // taken for a code the server sent.
  answer.json.reset();
  return answer;
}

ZjLoginErrorInfo makeLoginErrorInfo(const ZjMemberAnswer& answer) {
  ZjLoginErrorInfo info;
  // The null test tells the local 105 from a server's "errorCode" of 105, which has JSON and is
  // reported further down with its own texts.
  if (answer.result == MemberResultNoAnswer && !answer.json) {
    info.errorDesc = "net or server error";
    // The status is 64 bits wide and the record's code 32, so a value that does not fit becomes 0
    // instead of being cut; 503 stays 503.
    info.errorCode = answer.httpStatus >= INT32_MIN && answer.httpStatus <= INT32_MAX
                         ? static_cast<int32_t>(answer.httpStatus)
                         : 0;
    return info;
  }
  if (answer.result == MemberResultNotJson && !answer.json) {
    info.errorDesc = "parse json error";
    info.errorCode = -1;
    return info;
  }
  info.errorCode = answer.result;
  if (answer.result != MemberResultSuccess && answer.json) {
    info.errorDesc = stringMember(*answer.json, "errorDesc").value_or("");
    info.errorDescUrl = stringMember(*answer.json, "errorDescUrl").value_or("");
    info.errorIsRetry = boolMember(*answer.json, "errorIsRetry").value_or(false);
  }
  return info;
}

// Without JSON the defaults stay, with errorCode 1, so callers must test counts before they read
// the other fields. An answer with a failing "errorCode" still counts.
ZjKeepAliveAnswer readKeepAliveAnswer(const ZjMemberAnswer& answer) {
  ZjKeepAliveAnswer alive;
  if (!answer.json) return alive;
  alive.counts = true;
  alive.errorCode = answer.result;
  alive.shouldKick = answer.json->getIntWithDefault("shouldKick", 0);
  alive.msgType = answer.json->getIntWithDefault("msgType", 0);
  return alive;
}

std::optional<std::vector<ZjServerEntry>> parseServerList(const std::string& text) {
  ZjJsonValue list(Json::nullValue);
  if (!list.parse(text) || !list.isArray() || list.size() == 0) return std::nullopt;  // null counts as an array
  std::vector<ZjServerEntry> entries;
  for (int32_t i = 0; i < list.size(); ++i) {
    // Takes ownership of the pointer from getAt, so each element is freed at the end of its round,
    // also on the early return.
    std::unique_ptr<ZjJsonValue> element(list.getAt(i));
    auto type = stringMember(*element, "type");
    auto ip = stringMember(*element, "ip");
    auto port = stringMember(*element, "port");
    // One bad element refuses the whole list, so callers use their fallback rather than a
    // shortened list. The type is compared exactly: "HTTPS" is refused too.
    if (!type || !ip || !port || *type != "https" || !isHost(*ip) || !isPort(*port)) return std::nullopt;
    entries.push_back({*type, *ip, *port});
  }
  return entries;
}

// Tries the setting's current text, then its compiled-in one. If neither parses the result is
// empty, and callers must cope with that; ZjFailover then keeps the URL it has.
std::vector<ZjServerEntry> builtInServerList(ZjServerListKind kind) {
  if (auto list = parseServerList(settings::value(listSetting(kind)))) return *list;
  return parseServerList(listSetting(kind).builtIn).value_or(std::vector<ZjServerEntry>{});
}

// The stored list replaces the built-in one as a whole; the two are not merged.
std::vector<ZjServerEntry> serverListOrBuiltIn(const std::string& storedText, ZjServerListKind kind) {
  if (auto list = parseServerList(storedText)) return *list;
  return builtInServerList(kind);
}

std::string defaultLoginUrl() {
  std::string url = settings::value(settings::kLoginURL);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string currentLoginUrl() {
  // Works on one copy, so a change by another thread between the test and the return cannot mix
  // two URLs.
  std::string url = currentUrlSlot().copy();
  return url.empty() ? defaultLoginUrl() : url;
}

void setCurrentLoginUrl(const std::string& url) {
  currentUrlSlot().with([&](std::string& current) { current = url; });
}

// Stores the empty text instead of the default URL itself, so currentLoginUrl asks the setting
// again on each call.
void resetCurrentLoginUrl() { setCurrentLoginUrl(""); }

std::string hostOfUrl(std::string url) {
  const auto scheme = url.find("://");
  if (scheme != std::string::npos) url.erase(0, scheme + 3);
  if (!url.empty() && url.front() == '[') {
    const auto close = url.find(']');
    // When the bracket is never closed, the rest of the address comes back as it is.
    return close == std::string::npos ? url : url.substr(1, close - 1);
  }
  return url.substr(0, url.find_first_of(":/"));
}

std::string loginServerModulus() { return settings::value(settings::kRsaModulus); }

}  // namespace zjmember
