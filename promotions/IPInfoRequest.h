#pragma once
// The speed-test screen's lookup of the line's public address: GET "<IP-information host>
// /service/getIpInfo2.php?ip=myip" (promotions::settings::ipInfoURL()), answered with a JSON
// object whose "data" object describes the caller's address:
//
//   {"code": 0, "data": {"ip": "1.2.3.4", "country": "中国", "region": "广东", "city": "广州", "isp": "电信"}}
//
// The information holds those members' texts as the screen shows them: a number as its digits,
// a missing member as "(null)". A failed transfer, an HTTP error, an empty body, a body that is
// not JSON, and a reply that is not an object with a "data" object are failures.
//
//   IPInfoRequest::send([weakScreen](std::optional<IPInfo> info) { ... });   // on the main queue
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/Values.h"

struct IPInfo {
  std::string ip, region, city, isp;
};

class IPInfoRequest {
 public:
  using Completion = std::function<void(std::optional<IPInfo>)>;
  // Sends the lookup; `done` gets the information, or nullopt for a failure.
  static void send(Completion done);
  // The information in a reply's body (NSData), or nullopt when the body holds none.
  static std::optional<IPInfo> infoFromReply(const Id& body);
};
