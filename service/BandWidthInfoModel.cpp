/*
 * Turns portal reply dictionaries into model fields and statistics attributes. Both paths read
 * values through the same text helper, which accepts strings and numbers, so a rate sent as 2048
 * or as "2048" yields the same attribute text.
 */
#include "service/BandWidthInfoModel.h"

#include "service/NSMutableDictionary+SafeSetObject.h"

namespace {
// A value of another kind, such as a nested object, counts as absent.
std::optional<std::string> text(const NSDictionary& d, const char* key) {
  Id v = d.objectForKey(key);
  if (auto s = cast<NSString>(v)) return s->str();
  if (auto n = cast<NSNumber>(v)) return n->stringValue();
  return std::nullopt;
}

void fillPair(BandWidthModel& pair, const Id& v) {
  auto d = cast<NSDictionary>(v);
  // Returning early keeps the pair's earlier rates when a model is refilled, whereas the text
  // fields below are overwritten and become nullopt when their key is absent.
  if (!d) return;
  pair.upstream = static_cast<std::int32_t>(platform::integerValue(d->objectForKey("upstream")));
  pair.downstream = static_cast<std::int32_t>(platform::integerValue(d->objectForKey("downstream")));
}
}  // namespace

void BandWidthInfoModel::fillLineFromReply(const NSDictionary& reply) {
  fillPair(*bandwidth, reply.objectForKey("bandwidth"));
  fillPair(*maxbandwidth, reply.objectForKey("max_bandwidth"));
  canUpgrade = platform::boolValue(reply.objectForKey("can_upgrade"));
  province = text(reply, "province");
  province_name = text(reply, "province_name");
  serviceProvider = text(reply, "sp");
  serviceProvider_name = text(reply, "sp_name");
  dialAccount = text(reply, "dial_account");
  timestamp = text(reply, "timestamp");
}

std::shared_ptr<NSDictionary> BandWidthInfoModel::rateStatisticsAttributes(const NSDictionary& reply) {
  auto attributes = NSMutableDictionary::make();
  auto rate = [&](const char* pairKey, const char* field, const char* attribute) {
    // A missing pair makes the value nullopt, and the null object then passed on is skipped by the
    // safe setter, so the attribute is left out instead of being sent empty.
    auto pair = cast<NSDictionary>(reply.objectForKey(pairKey));
    auto value = pair ? text(*pair, field) : std::nullopt;
    NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, value ? NSString::make(*value) : nullptr,
                                                          attribute);
  };
  rate("bandwidth", "upstream", "original_upstream");
  rate("bandwidth", "downstream", "original_downstream");
  rate("max_bandwidth", "upstream", "max_upstream");
  rate("max_bandwidth", "downstream", "max_dowmstream");
  return attributes;
}
