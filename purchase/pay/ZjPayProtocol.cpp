/*
 * Builds the URLs of the pay requests and takes their answers apart. A request starts from the
 * endpoints, adds its keys through ZjPayQuery and gets its URL and user agent from
 * preparePayRequest. Its answer goes through readPayEnvelope, which settles the status, the
 * wrapper, the parse and the result code in that order and hands over the parsed JSON. The members
 * functions then read single values by JSON type and give nothing when the type is not the
 * expected one. No state is kept between calls.
 */
#include "purchase/pay/ZjPayProtocol.h"

#include <limits>

#include "purchase/pay/ZjPaySettings.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjpay {

// Codes without a case fall to the default text, 703 and 200 among them.
std::string payResultMessage(int32_t code) {
  switch (code) {
    case ZjPayResultSuccess: return "操作成功";
    case ZjPayResultNoUpgradeOrder: return "无可升级订单";
    case ZjPayResultParamMissing: return "参数缺失";
    case ZjPayResultNetworkError: return "网络错误";
    case ZjPayResultJsonError: return "json解析错误";
    case ZjPayResultNoRet: return "json中不包含 想要的数据";
    default: return "未知错误";
  }
}

ZjPayEndpoints ZjPayEndpoints::forHosts(const std::string& payHost, const std::string& receiptHost) {
  // Strips every slash at the end, so "host//" and "host" both lead to "host/phonepay/"; the paths
  // below bring their own leading slash.
  auto trimmed = [](std::string host) {
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
  };
  const std::string pay = trimmed(payHost);
  return {pay + "/phonepay/", pay + "/channelpay/", trimmed(receiptHost) + "/appleIapAsynServlet"};
}

ZjPayEndpoints ZjPayEndpoints::fromSettings() {
  return forHosts(settings::baseURL(settings::kPayURL), settings::baseURL(settings::kReceiptURL));
}

ZjPayQuery& ZjPayQuery::add(const char* key, const std::string& value) {
  // After a start such as "getprice/?" the first key follows directly; after "order/?userid=7" it
  // gets its "&". Encoded values hold no "?", so a value cannot suppress the separator of the key
  // after it.
  if (text_.empty() || text_.back() != '?') text_ += '&';
  text_ += key;
  text_ += '=';
  text_ += zjexternal::percentEncode(value);
  return *this;
}

ZjPayQuery& ZjPayQuery::add(const char* key, int32_t value) { return add(key, zjexternal::intToString(value)); }

ZjPayQuery& ZjPayQuery::addOptional(const char* key, const std::string& value) {
  return value.empty() ? *this : add(key, value);
}

void preparePayRequest(zjexternal::ZjHttpReq& request, const std::string& url) {
  request.setUrl(url);
  request.setUserAgent(kPaySdkVersion);
}

namespace {

// "-" and 1 to 10 digits that fit 32 bits.
std::optional<int32_t> decimalText(const std::string& text) {
  size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // Refuses an empty text and a lone "-". The limit of ten digits keeps the sum below well inside
  // 64 bits, so the range check can wait until the end.
  if (text.size() == at || text.size() - at > 10) return std::nullopt;
  int64_t value = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  // The sign comes before the range check, so "-2147483648" passes while "2147483648" is refused.
  if (at == 1) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

ZjPayEnvelopeResult readPayEnvelope(int64_t httpStatus, const std::string& body, ZjPayEnvelope envelope,
                                    ZjPayRetForm retForm) {
  ZjPayEnvelopeResult result;
  if (httpStatus != 200) {
    result.code = ZjPayResultNetworkError;
    result.message = payResultMessage(ZjPayResultNetworkError);
    return result;
  }
  // "callback(" is nine characters and ")" one; what they hold is not looked at.
  std::string_view text;
  if (envelope == ZjPayEnvelope::PlainJson) {
    text = body;
  } else if (body.size() >= 10) {
    // The 19 characters of callback({"ret":0}) lose nine in front, and 19 - 10 = 9 are kept:
    // {"ret":0}. A body of exactly ten leaves an empty text.
    text = std::string_view(body).substr(9, body.size() - 10);
  }
  auto json = std::make_unique<ZjJsonValue>(0);
  if (!json->parse(text)) {
    result.code = ZjPayResultJsonError;
    result.message = kParseJsonErrorMessage;
    return result;
  }
  std::optional<int32_t> ret = members::int32(*json, "ret");
  // With this form "ret":"-5" becomes -5, while "5x" and "+5" give no value and end as -12.
  if (!ret && retForm == ZjPayRetForm::IntegerOrText) {
    if (auto t = members::text(*json, "ret")) ret = decimalText(*t);
  }
  // The JSON is handed over with -12 too, so a caller can still read "msg" and the other members.
  // The message stays empty on this path.
  result.code = ret ? *ret : ZjPayResultNoRet;
  result.json = std::move(json);
  return result;
}

namespace members {
namespace {

// A member of an object, found once; null when absent (or when the value is no object).
const Json::Value* memberOf(const Json::Value& object, std::string_view name) {
  // JsonCpp's find must not be called on a text, number or array, hence the type test first.
  return object.isObject() ? object.find(name.data(), name.data() + name.size()) : nullptr;
}

std::optional<std::string> textOf(const Json::Value* member) {
  if (member == nullptr || member->type() != Json::stringValue) return std::nullopt;
  return member->asString();
}

}  // namespace

std::optional<std::string> text(const ZjJsonValue& object, std::string_view name) {
  return textOf(object.findMember(name));
}

std::optional<std::string> text(const Json::Value& object, std::string_view name) {
  return textOf(memberOf(object, name));
}

std::optional<int32_t> int32(const ZjJsonValue& object, std::string_view name) {
  const Json::Value* member = object.findMember(name);
  if (member == nullptr || member->type() != Json::intValue) return std::nullopt;
  // Read in 64 bits and checked before the cast, so 4294967296 reads as absent and is not cut down
  // to 0.
  const int64_t value = member->asInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// An integer above 2^63 - 1 is an unsigned one to JsonCpp: a number too.
std::optional<double> number(const ZjJsonValue& object, std::string_view name) {
  const Json::Value* member = object.findMember(name);
  if (member == nullptr) return std::nullopt;
  switch (member->type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: return member->asDouble();
    default: return std::nullopt;
  }
}

bool isObject(const ZjJsonValue& object, std::string_view name) { return members::object(object, name) != nullptr; }

const Json::Value* object(const ZjJsonValue& object, std::string_view name) {
  const Json::Value* member = object.findMember(name);
  return member != nullptr && member->type() == Json::objectValue ? member : nullptr;
}

std::optional<std::string> jsonText(const ZjJsonValue& object, const std::string& name) {
  // Only presence is tested here, not the type, unlike the other reads.
  if (!object.isMember(name)) return std::nullopt;
  return object.getMemberText(name);
}

}  // namespace members

}  // namespace zjpay
