#pragma once
// The member service's wire protocol: every request is one JSON object POSTed over HTTPS to the
// current login-server URL, every answer one JSON object; a numeric command id picks the
// operation. This file builds the request bodies (header members per command, each command's
// own members, the wrapped password, the device sign), reads the answers into results, and
// holds the server lists and the process-wide current login-server URL. The tasks that send
// the commands build on it.
//
//   zjmember::ZjMemberRequestHeader header{task.getId(), 75, "3.2.0.1", bundleId, sign, now};
//   std::string body = zjmember::buildUserInfoBody(header, 14, userId, sessionId);
//   zjmember::prepareMemberRequest(request, body);   // body and user agent
//   ... perform ...
//   zjmember::ZjMemberAnswer answer = zjmember::readMemberAnswer(status, responseBody);
//   if (answer.result == zjmember::MemberResultSuccess) user.readAnswer(*answer.json);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjJsonValue.h"

namespace zjmember {

inline constexpr char kProtocolVersion[] = "109";
inline constexpr char kSdkVersion[] = "1.1.12.53";

// The results of the member service's commands, and two local ones.
enum MemberResultCode : int32_t {
  MemberResultSuccess = 0,
  MemberResultSessionInvalid = 1,
  MemberResultAccountNotExist = 2,
  MemberResultWrongPassword = 3,
  MemberResultSessionNotExist = 4,  // signed in elsewhere
  MemberResultSessionTimeout = 5,
  MemberResultNeedVerifyCode = 6,   // sign in again with a verification code
  MemberResultAccountLocked = 7,
  MemberResultServerUpgrading = 8,  // may be retried
  MemberResultRsaKeyExpired = 9,
  MemberResultInvalidToken = 10,
  MemberResultAppNameMismatch = 11,
  MemberResultDeviceIdUnavailable = 12,
  MemberResultAppInfoMissing = 13,  // application name, device id or SDK version missing
  MemberResultLoginKeyInvalid = 14,
  MemberResultLoginKeyCheckFailed = 15,
  MemberResultLoginKeyServiceFailed = 16,
  MemberResultNotJson = 104,   // local: the answer body is not JSON
  MemberResultNoAnswer = 105,  // local: no answer with HTTP status 200
};

enum ZjMemberCmdId : int32_t {
  ZjMemberCmdLogin = 1,        // password, stored credential or device account
  ZjMemberCmdUserInfo = 3,
  ZjMemberCmdLogout = 9,
  ZjMemberCmdKeepAlive = 11,
  ZjMemberCmdServerList = 17,
  ZjMemberCmdSessionLogin = 41,   // session hand-over
  ZjMemberCmdTokenLogin = 43,
  ZjMemberCmdLoginKeyLogin = 45,  // stored login key
};

// The number after the last "." of a version text ("1.1.12.53" gives 53), read as a stream
// reads a number (0 when none); 1 when the text has no ".".
int32_t getSdkVersionNumber(const std::string& version);

// The device sign of a request: "div101.", then H1 = MD5 hex of the device identifier, then the
// MD5 hex of the SHA-1 hex of H1, the bundle identifier, the business type in decimal and the
// request-signing key joined (71 characters).
std::string makeDeviceSign(const std::string& deviceIdentifier, const std::string& bundleId, int32_t businessType,
                           const std::string& signKey);

// The password as a password sign-in sends it: raw RSA (exponent 65537, no padding) of the 32
// lower-case hex digits of its MD5, under the login server's modulus, in upper-case hex. Empty
// when the modulus is unusable.
std::string wrapPassword(const std::string& password, const std::string& modulusHex);

// What the header members of a request are made of.
struct ZjMemberRequestHeader {
  int64_t sequenceNo = 0;   // the sending task's id
  int32_t businessType = 0;
  std::string clientVersion;
  std::string bundleId;     // "appName" is "IOS-" and this
  std::string deviceSign;
  int64_t timeStamp = 0;    // seconds since 1970 when the request is built
};

// Sets "cmdID" and the header members that the command carries: all of them for sign-ins (1,
// 41, 43, 45); no "timeStamp" for 3; only "protocolVersion", "sequenceNo", "platformVersion",
// "isCompressed", "businessType", "clientVersion" and "devicesign" for 17; those without
// "devicesign" for 9 and 11.
void addHeaderMembers(ZjJsonValue& request, int32_t cmdId, const ZjMemberRequestHeader& header);

// Command 1 by password: "loginType" 0, "sessionID" empty, the wrapped password, the verification
// key and code (empty without a code) and "rsaKey".
std::string buildPasswordLoginBody(const ZjMemberRequestHeader& header, const std::string& userName,
                                   const std::string& wrappedPassword, const std::string& peerId,
                                   const std::string& verifyKey, const std::string& verifyCode,
                                   const std::string& modulusHex);
// Command 1 by a stored credential or a device account: "userName" the decimal user id,
// "loginType" 1, the stored password as it is, empty verification members, "rsaKey".
std::string buildStoredLoginBody(const ZjMemberRequestHeader& header, uint64_t userId,
                                 const std::string& storedPassword, const std::string& peerId,
                                 const std::string& modulusHex);
// Command 45: "userName" the decimal user id, empty "passWord", "loginType" 1, "loginKey".
std::string buildLoginKeyLoginBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& peerId,
                                   const std::string& loginKey);
// Command 41: "userID" as decimal text (this command alone), the session to take over, its type
// and the business type it comes from.
std::string buildSessionLoginBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId,
                                  int32_t sessionType, int32_t sessionFromBusinessType);
// Command 43: the outside account's kind, its id there, the token and the sign the operator's
// service issued with it, all texts.
std::string buildTokenLoginBody(const ZjMemberRequestHeader& header, const std::string& thirdType,
                                const std::string& thirdID, const std::string& thirdToken,
                                const std::string& thirdSig);
// Command 3: "vasid", "userID" (a number), "sessionID" and the 28 names of "extensionList".
std::string buildUserInfoBody(const ZjMemberRequestHeader& header, int64_t vasId, uint64_t userId,
                              const std::string& sessionId);
// Commands 9, 11 and 17: "userID" (a number) and "sessionID" of the signed-in user.
std::string buildLogoutBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId);
std::string buildKeepAliveBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId);
std::string buildServerListBody(const ZjMemberRequestHeader& header, uint64_t userId, const std::string& sessionId);

// Sets the body and the user agent of the SDK version on a request.
void prepareMemberRequest(zjexternal::ZjHttpReqPostString& request, const std::string& body);

// An answer as the commands read it.
struct ZjMemberAnswer {
  // 105 without an HTTP 200, 104 for a body that is not JSON, else "errorCode" (1 when it is
  // absent or not an integer: a text "0" is no success).
  int32_t result = MemberResultNoAnswer;
  int64_t httpStatus = 0;
  std::unique_ptr<ZjJsonValue> json;  // the parsed body; null for 104 and 105
};
ZjMemberAnswer readMemberAnswer(int64_t httpStatus, const std::string& body);
// A sign-in's answer: as `readMemberAnswer`, but a success names its user, a "userID" above 0
// and a non-empty "sessionID"; without them it is a malformed answer (104, no body kept).
ZjMemberAnswer readSignInAnswer(ZjMemberAnswer answer);

// The error record of a sign-in result.
struct ZjLoginErrorInfo {
  std::string errorDesc;
  std::string errorDescUrl;
  bool errorIsRetry = false;
  int32_t errorCode = 0;  // the result; -1 for a body that is not JSON, the HTTP status without an answer
};
// 105: "net or server error" and the status (0 when there was none); 104: "parse json error" and
// -1; else the result, with "errorDesc", "errorDescUrl" and "errorIsRetry" of a failure when
// present.
ZjLoginErrorInfo makeLoginErrorInfo(const ZjMemberAnswer& answer);

// A keep-alive answer. It counts only with HTTP 200 and a JSON body; "shouldKick" and "msgType"
// are 0 when absent or not integers.
struct ZjKeepAliveAnswer {
  bool counts = false;
  int32_t errorCode = 1;
  int32_t shouldKick = 0;  // 1 or 2: the session ended, with that sign-out type
  int32_t msgType = 0;     // 1: the user record changed
};
ZjKeepAliveAnswer readKeepAliveAnswer(const ZjMemberAnswer& answer);

// A server of the lists: its URL is type "://" ip ":" port.
struct ZjServerEntry {
  std::string type, ip, port;
  std::string url() const { return type + "://" + ip + ":" + port; }
  bool operator==(const ZjServerEntry&) const = default;
};

enum class ZjServerListKind {
  Login,        // password, stored-credential, stored-key and session sign-in ("loginSrvIpList")
  DeviceLogin,  // device and token sign-in (the same stored list, another built-in one)
  Portal,       // server lists ("portalSrvIpList")
};

// A JSON text's list: nullopt unless it is a non-empty array whose every element is an entry of
// three texts, "type" "https", "ip" a host name, an IPv4 address or a bracketed IPv6 address,
// "port" a number from 1 to 65535.
std::optional<std::vector<ZjServerEntry>> parseServerList(const std::string& text);
// The built-in list of the kind (its setting's, or the one compiled in when the setting is no
// list).
std::vector<ZjServerEntry> builtInServerList(ZjServerListKind kind);
// The stored list, or the built-in one when the stored text is no list.
std::vector<ZjServerEntry> serverListOrBuiltIn(const std::string& storedText, ZjServerListKind kind);

// The default login-server URL (its setting, without a trailing "/").
std::string defaultLoginUrl();
// The process-wide current login-server URL: the default until failover replaces it; a failed
// sign-in puts it back. Any thread.
std::string currentLoginUrl();
void setCurrentLoginUrl(const std::string& url);
void resetCurrentLoginUrl();

// The host of a base address (scheme "://" host [":" port] ["/" ...]), without the brackets of
// an IPv6 literal.
std::string hostOfUrl(std::string url);

// The login server's RSA modulus (its setting).
std::string loginServerModulus();

}  // namespace zjmember
