#include "service/api/ZJServerDataProcessProtocol.h"

#include "platform/core/NSJSONSerialization.h"
#include "service/NSMutableDictionary+SafeSetObject.h"

namespace {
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

// A status code member: a number or a text; null and other kinds are no code.
Id codeMember(const NSDictionary& reply, const char* key) {
  Id v = reply.objectForKey(key);
  return (cast<NSNumber>(v) || cast<NSString>(v)) ? v : nullptr;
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
  Id code = codeMember(*reply, "errno");
  if (!code) code = codeMember(*reply, "error_code");
  if (!code) {
    if (error) *error = unparserable(-2001, "服务器返回无状态码");
    return;
  }
  const long long status = platform::integerValue(code);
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
