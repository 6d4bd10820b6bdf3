/*
 * Turns a raw reply into a success or an error with a retry flag. The reply is brought to a
 * dictionary, its status code is read strictly, and a non-zero code becomes an error built from
 * the reply's own members. Success leaves the error slot untouched, so a caller must start with a
 * null one.
 */
#include "service/api/ZJServerDataProcessProtocol.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/core/NSJSONSerialization.h"
#include "service/NSMutableDictionary+SafeSetObject.h"

namespace {
// Fragments are allowed, so the text "5" parses to a number, which the final cast then turns into
// null.
std::shared_ptr<NSDictionary> replyDictionary(const Id& data) {
  if (auto d = cast<NSDictionary>(data)) return d;
  Id parsed;
  if (auto bytes = cast<NSData>(data)) {
    parsed = NSJSONSerialization::JSONObjectWithDataOptionsError(*bytes, NSJSONReadingFragmentsAllowed);
  } else if (auto text = cast<NSString>(data)) {
    parsed = NSJSONSerialization::JSONObjectWithDataOptionsError(NSData(text->str()), NSJSONReadingFragmentsAllowed);
  }
  return cast<NSDictionary>(parsed);
}


std::shared_ptr<NSError> unparserable(long long code, const char* msg) {
  return NSError::make(kZJUnparserableResultDomain, code, NSDictionary::make({{"msg", NSString::make(msg)}}));
}
}  // namespace

void ZJServerDataProcessProtocol::handleDataErrorShouldRetry(const Id& data, std::shared_ptr<NSError>* error,
                                                             bool* shouldRetry) const {
  if (shouldRetry) *shouldRetry = false;
  auto reply = replyDictionary(data);
  if (!reply) {
    if (error) *error = unparserable(-2000, "不能解析的返回格式");
    return;
  }
  std::optional<std::int32_t> code = replyCode(reply->objectForKey("errno"));
  // The fallback depends on a usable code, not on presence: errno "abc" with error_code 7 gives 7,
  // while errno 0 already counts as success.
  if (!code) code = replyCode(reply->objectForKey("error_code"));
  if (!code) {
    if (error) *error = unparserable(-2001, "服务器返回无状态码");
    return;
  }
  const long long status = *code;
  if (status == 0) return;

  if (shouldRetry) *shouldRetry = true;
  using NSMutableDictionarySafeSetObject::safeSetObjectForKey;
  auto info = NSMutableDictionary::make();
  safeSetObjectForKey(*info, reply->objectForKey("message"), "msg");
  Id rich = reply->objectForKey("richmessage");
  auto richText = cast<NSString>(rich);
  if (rich && !(richText && richText->str().empty())) info->setObjectForKey(rich, "richMsg");
  if (status == 812) safeSetObjectForKey(*info, reply->objectForKey("client_type"), "client_type");
  if (error) *error = NSError::make(kZJServerRespondErrorDomain, status, info);
}

std::optional<std::int32_t> ZJServerDataProcessProtocol::replyCode(const Id& value) {
  constexpr long long kMin = INT32_MIN, kMax = INT32_MAX;
  if (auto n = cast<NSNumber>(value)) {
    if (n->isBool()) return std::nullopt;
    if (n->isFloat()) {
      const double d = n->doubleValue();
      // The range test is negated so that NaN, which fails every comparison, is rejected before
      // the cast; 812.0 gives 812.
      if (!(d >= static_cast<double>(kMin) && d <= static_cast<double>(kMax)) || d != std::trunc(d)) return std::nullopt;
      return static_cast<std::int32_t>(d);
    }
    if (n->isUnsigned()) {
      const unsigned long long u = n->unsignedLongLongValue();
      // Compared while still unsigned: 18446744073709551611 made signed would be -5 and pass as a
      // code.
      if (u > static_cast<unsigned long long>(kMax)) return std::nullopt;
      return static_cast<std::int32_t>(u);
    }
    const long long v = n->longLongValue();
    if (v < kMin || v > kMax) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  if (auto text = cast<NSString>(value)) {
    const std::string& t = text->str();
    const std::size_t digitsFrom = !t.empty() && t[0] == '-' ? 1 : 0;
    // Rejects "", "-", "+5" and " 5" before any conversion; leading zeros pass, so "007" gives 7.
    if (t.size() == digitsFrom || t.find_first_not_of("0123456789", digitsFrom) != std::string::npos) return std::nullopt;
    long long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The error code catches numbers too long for 64 bits, the bounds those that fit there but not
    // in 32.
    if (ec != std::errc() || end != t.data() + t.size() || v < kMin || v > kMax) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}
