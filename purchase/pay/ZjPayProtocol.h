#pragma once
// The pay service's wire format, shared by its requests (ZjPayRequests.h): the field maps in
// which answers are handed on, the result codes and their messages, the three endpoints, the
// query builder and the answer envelope.
//
// Eleven requests are GETs whose parameters all travel in the query; most are answered in a
// JSONP envelope, "callback(" JSON ")", two in plain JSON. The receipt report is a form POST
// answered with a short tagged text.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjJsonValue.h"

namespace zjpay {

// An answer's fields: text keys to text values, ordered by key. Numbers are decimal texts, nested
// JSON is compact JSON text.
using ZjPayFieldMap = std::map<std::string, std::string>;

// The SDK version that goes into the user agent of every pay request.
inline constexpr char kPaySdkVersion[] = "1.1.12.53";
// The version that the receipt report sends and signs.
inline constexpr char kReceiptReportVersion[] = "1.0.1";
// The message of an answer whose JSON does not parse (sent in place of the table's text of -11).
inline constexpr char kParseJsonErrorMessage[] = "parse json error!";

// The pay service's own codes that the client names, and the local ones.
enum ZjPayResultCode : int32_t {
  ZjPayResultSuccess = 0,
  ZjPayResultNoUpgradeOrder = 1,
  ZjPayResultParamMissing = 300,
  ZjPayResultOrderUsed = 703,    // a package order already credited to an account
  ZjPayResultNetworkError = -10,  // no answer, or an HTTP status other than 200
  ZjPayResultJsonError = -11,     // the answer's JSON does not parse
  ZjPayResultNoRet = -12,         // the answer has no usable "ret"
  ZjPayResultReceiptAnswered = 200,  // the receipt service answered (the body tells Y or N)
};

// The kind of an order and of its results.
enum ZjPayPlatformType : int32_t {
  ZjPayPlatformStore = 0,
  ZjPayPlatformWeChat = 1,
  ZjPayPlatformAlipay = 2,
  ZjPayPlatformBaidu = 3,
  ZjPayPlatformAlipayMonthlyPurchase = 4,
  ZjPayPlatformWeChatMonthly = 21,
  ZjPayPlatformAlipayMonthly = 22,
  ZjPayPlatformUnknown = -1,
};

// The message of a result code: 0 "操作成功", 1 "无可升级订单", 300 "参数缺失", -10 "网络错误",
// -11 "json解析错误", -12 "json中不包含 想要的数据", any other "未知错误".
std::string payResultMessage(int32_t code);

// Where the requests go.
struct ZjPayEndpoints {
  std::string phonePayBase;     // "<pay host>/phonepay/"
  std::string channelPayBase;   // "<pay host>/channelpay/"
  std::string receiptEndpoint;  // "<receipt host>/appleIapAsynServlet"

  // From the pay host and the receipt host (scheme, host, port; a trailing "/" is dropped).
  static ZjPayEndpoints forHosts(const std::string& payHost, const std::string& receiptHost);
  // From the settings VELNORIA_PAY_URL and VELNORIA_PAY_RECEIPT_URL.
  static ZjPayEndpoints fromSettings();
};

// A decoded answer. Which members a request fills is said with the request.
struct ZjPayAnswer {
  int32_t code = ZjPayResultNetworkError;
  std::string message;
  ZjPayFieldMap fields;       // the answer's fields; for orders, the order fields
  ZjPayFieldMap extFields;    // channel orders: the extension fields
  int32_t purchaseFlag = -1;  // store purchase query: "data", -1 when absent or failed
  std::string status;         // sign-up query: "status", empty when absent
};

// Builds a query text: the start (base and path literal), then "&key=value" per key, without
// the "&" where the text so far ends in "?". Values are percent-encoded (RFC 3986 unreserved
// characters stay as they are), keys go as given.
class ZjPayQuery {
 public:
  explicit ZjPayQuery(std::string start) : text_(std::move(start)) {}
  // Always sent, with an empty value if need be.
  ZjPayQuery& add(const char* key, const std::string& value);
  ZjPayQuery& add(const char* key, int32_t value);
  // Left out, "&" and "=" with it, when the value is empty.
  ZjPayQuery& addOptional(const char* key, const std::string& value);
  // "&callback=callback", the JSONP function's name.
  ZjPayQuery& addCallback() { return add("callback", std::string("callback")); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Sets the URL and the pay SDK's user agent on a request.
void preparePayRequest(zjexternal::ZjHttpReq& request, const std::string& url);

enum class ZjPayEnvelope {
  Jsonp,      // callback(JSON): the JSON is cut out by position
  PlainJson,  // the whole body is the JSON text
};
enum class ZjPayRetForm {
  Integer,        // "ret" must be a JSON integer
  IntegerOrText,  // a decimal text counts too
};

// The first steps of every GET answer: the status, the envelope, the parse and "ret".
struct ZjPayEnvelopeResult {
  int32_t code = ZjPayResultNetworkError;
  std::string message;                // set for -10 and -11 only
  std::unique_ptr<ZjJsonValue> json;  // the parsed answer; null for -10 and -11
};
// Status other than 200 (0 when no answer came): -10 with its message. JSONP: the JSON text is
// the body without its first nine and its last character (an empty text for a body of fewer
// than ten). A text that does not parse: -11 with "parse json error!". Otherwise the code is
// "ret" when it is an integer of 32 bits (or, where allowed, a text of decimal digits with an
// optional "-" that fits), else -12.
ZjPayEnvelopeResult readPayEnvelope(int64_t httpStatus, const std::string& body, ZjPayEnvelope envelope,
                                    ZjPayRetForm retForm = ZjPayRetForm::Integer);

// Typed reads of one member of an answer object: a value only when the member is present with
// the JSON type named; anything else reads as absent. Each looks the member up once and reads it
// in place (ZjJsonValue::findMember); the reads of a nested object take it as it was found.
namespace members {
// A JSON string.
std::optional<std::string> text(const ZjJsonValue& object, std::string_view name);
std::optional<std::string> text(const Json::Value& object, std::string_view name);
// A JSON integer that fits 32 bits.
std::optional<int32_t> int32(const ZjJsonValue& object, std::string_view name);
// A JSON number (integer or real).
std::optional<double> number(const ZjJsonValue& object, std::string_view name);
// A JSON object.
bool isObject(const ZjJsonValue& object, std::string_view name);
// The member when it is a JSON object, in place: valid while `object` lives unchanged; null
// otherwise.
const Json::Value* object(const ZjJsonValue& object, std::string_view name);
// Any present member as its compact JSON text, newline included.
std::optional<std::string> jsonText(const ZjJsonValue& object, const std::string& name);
}  // namespace members

}  // namespace zjpay
