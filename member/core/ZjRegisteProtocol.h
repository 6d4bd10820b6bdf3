#pragma once
// The registration gateway's wire protocol: one path, "regapi", below the registration server's
// base address; the operation is the parameter "op" (in the query of a GET, first in the body of
// a POST), followed by the operation's parameters in a fixed order, every value percent-encoded.
// Answers are JSON objects (a picture for "validateImg") whose "result" is the gateway's code.
// This file builds the parameter texts, the device and SMS signs, reads answers into a code and a
// message, and finds the picture code's key and type in a "Set-Cookie" header.
//
//   zjmember::ZjRegisteParams params;
//   params.add("account", "13800000000").add("type", "1");
//   zjmember::addCommonParams(params, common);
//   std::string url = zjmember::registeQueryUrl("checkBind", params);
//   ... perform ...
//   zjmember::ZjRegisteAnswer answer =
//       zjmember::readRegisteAnswer(status == 200, body, zjmember::ZjRegisteNoResultText::NoWantedData);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zjexternal/src/ZjJsonValue.h"

namespace zjmember {

// The registration SDK's version: the user agent's and the statistics records' "sdkversion".
inline constexpr char kRegistorSdkVersion[] = "1.1.12.54";
inline constexpr char kRegisteGatewayPath[] = "regapi";
// The picture of "validateImg", in the application's Documents folder.
inline constexpr char kVerifyPictureFileName[] = "verfiy_code.jpg";

// The gateway's codes the client acts on, and the local ones.
enum ZjRegisteResultCode : int32_t {
  RegisteResultSuccess = 200,
  RegisteResultSuccessNoRegiste = 201,  // success without a new registration
  RegisteResultNeedVerifyCode = 409,    // an SMS request needs a picture code first
  RegisteResultNoStatus = -10,          // local: no accepted HTTP status
  RegisteResultNotJson = -11,           // local: the answer is not JSON
  RegisteResultNoResult = -12,          // local: no "result" in the answer
};

// The message of a code: the gateway's table, then the local table ("未知错误" for any other).
std::string registeResultMessage(int32_t code);
inline constexpr char kParseJsonErrorMessage[] = "parse json error!";
inline constexpr char kNoWantedDataMessage[] = "No wanted data!";

// The base address in force (its setting), always ending in "/".
std::string registerBaseUrl();
// The base address's host name (brackets of an IPv6 literal dropped).
std::string registerHost();

// The parameters of a request, in the order they are sent.
class ZjRegisteParams {
 public:
  ZjRegisteParams& add(const std::string& name, const std::string& value) {
    items_.emplace_back(name, value);
    return *this;
  }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
  // "name=value" pairs joined by "&", every value percent-encoded (RFC 3986's unreserved
  // characters stay as they are).
  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The base address, "regapi?op=", the operation, then "&" and the parameter text.
std::string registeQueryUrl(const std::string& op, const ZjRegisteParams& params);
// The base address and "regapi": the URL of every POST.
std::string registePostUrl();
// "op=", the operation, then "&" and the parameter text: the body of a POST.
std::string registePostBody(const std::string& op, const ZjRegisteParams& params);

// What the five common parameters are made of.
struct ZjRegisteCommon {
  std::string bundleId;       // "appName" is "IOS-" and this
  std::string clientVersion;  // the application's bundle version
  int32_t businessType = 0;
  std::string deviceSign;     // "deviceID"
};
// Adds "appName", "sdkVersion", "clientVersion", "businessType" and "deviceID", in this order.
void addCommonParams(ZjRegisteParams& params, const ZjRegisteCommon& common);

// The device sign of the requests: "div100.", u = the MD5 hex of the device identifier, then the
// MD5 hex of the SHA-1 hex of u, the bundle identifier, the business type in decimal and the MD5
// hex of the device-sign GUID, joined (71 characters).
std::string makeRegisteDeviceSign(const std::string& deviceIdentifier, const std::string& bundleId,
                                  int32_t businessType, const std::string& guid);
// The sign of "sendSmsSignLimit": the MD5 hex of the from text, the mobile number and the SMS
// sign key, joined; it covers the values as given, before encoding.
std::string makeSmsSign(const std::string& from, const std::string& mobile, const std::string& smsSignKey);

// Every occurrence of `from` in the text replaced by `to` (an empty `from` changes nothing).
std::string replaceAll(std::string text, const std::string& from, const std::string& to);
// The value of the item `name` (such as "VERIFY_KEY") in a "Set-Cookie" header, repeated lines
// joined: the header's ";"-separated pieces, trimmed of blanks and cleared of line ends, are
// searched in order for the name anywhere inside; the value is what follows the name and one
// character ("="), to the end of the piece. Without the name anywhere, the whole header.
std::string extractCookieValue(const std::string& header, const std::string& name);

// Which message goes with -12 (no "result"): the table's, or "No wanted data!".
enum class ZjRegisteNoResultText { Table, NoWantedData };

// An answer as the operations read it.
struct ZjRegisteAnswer {
  // -10 without an accepted status, -11 for a body that is not JSON, -12 without an integer
  // "result", else "result".
  int32_t code = RegisteResultNoStatus;
  std::string message;
  // The parsed body; null after -10 and -11.
  std::unique_ptr<ZjJsonValue> json;
  // The answer had an integer "result".
  bool hasResult = false;
  // Typed members (nullopt when absent, of another JSON type or out of range; null json too).
  std::optional<std::string> text(const std::string& name) const;
  std::optional<int64_t> integer(const std::string& name) const;
};
// Reads an answer: `accepted` says the HTTP status was the operation's accepted one. The
// message is the table text of the code, "parse json error!" for -11, and for -12 the one
// `noResult` names.
ZjRegisteAnswer readRegisteAnswer(bool accepted, const std::string& body, ZjRegisteNoResultText noResult);

}  // namespace zjmember
