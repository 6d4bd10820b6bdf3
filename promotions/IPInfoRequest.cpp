/*
 * Fetches a JSON description of the caller's address and reduces it to four texts. Both transfer
 * outcomes end in the same completion, and a reply that can't be parsed reaches it as nullopt,
 * just like a failed transfer.
 */
#include "promotions/IPInfoRequest.h"

#include "platform/core/NSJSONSerialization.h"
#include "platform/net/HTTPSession.h"
#include "promotions/PromotionSettings.h"

namespace {
// A member's text as "%@" shows it: "(null)" when it is missing.
std::string memberText(const NSDictionary& data, const std::string& key) {
  const Id value = data.objectForKey(key);
  return value ? value->description() : "(null)";
}
}  // namespace

void IPInfoRequest::send(Completion done) {
  auto manager = HTTPSessionManager::manager();
  // Keeps the body as raw bytes; infoFromReply casts it to NSData and would reject an already
  // parsed object.
  manager->responseSerializer = std::make_shared<HTTPResponseSerializer>();
  manager->GETParametersProgressSuccessFailure(
      promotions::settings::ipInfoURL(), nullptr, nullptr,
      [done](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) { done(infoFromReply(reply)); },
      [done](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>&) { done(std::nullopt); });
}

std::optional<IPInfo> IPInfoRequest::infoFromReply(const Id& body) {
  auto bytes = cast<NSData>(body);
  if (!bytes) return std::nullopt;
  std::shared_ptr<NSError> error;
  auto object = cast<NSDictionary>(NSJSONSerialization::JSONObjectWithDataOptionsError(*bytes, NSJSONReadingMutableContainers, &error));
  // Only the shape decides: "code" isn't read, and an empty "data" object still succeeds, with
  // "(null)" in all four fields.
  auto data = object ? cast<NSDictionary>(object->objectForKey("data")) : nullptr;
  if (!data) return std::nullopt;
  return IPInfo{memberText(*data, "ip"), memberText(*data, "region"), memberText(*data, "city"), memberText(*data, "isp")};
}
