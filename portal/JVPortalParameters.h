#pragma once
// The query parameters of the second generation's portal requests (the portal query has none),
// built from the peer id, the signed-in user and the application's version, for the request
// managers in service/api/. Every request ends with
//   client_type = "ios-zebqo-<version>", client_version = "ioszebqo-<version>",
//   os = "ios_<system version, two decimals>" ("ios-..." in the trial query),
// the version being the bundle's short version string. User ids are unsigned 64-bit numbers
// (the keepalive's its decimal text), so the standard encoding prints their digits.
//
//   request         peerid  userid                         sessionid                dial_account  user_type
//   bandwidth       yes     only when signed in            -                        -             -
//   query_try_info  yes     0 when signed out              "" when signed out       -             -
//   upgrade         yes     0 when signed out              "" when signed out       yes           1 member, else 2
//   keepalive       yes     text, "0" when signed out      "" when signed out       yes           -
//   recover         yes     the last upgrade's             the last upgrade's       yes           -
//
// The trial query asks the member facade whether someone is signed in; the bandwidth, upgrade
// and keepalive ask the user service (JVUserService::isLogin) and read its facade.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Values.h"

class JVPortalParameters {
 public:
  static std::shared_ptr<NSDictionary> bandWidth();
  static std::shared_ptr<NSDictionary> tryInfo();
  // The "userid" and "sessionid" it holds are what the request sends: a later recover sends
  // them back.
  static std::shared_ptr<NSDictionary> upgrade(const std::string& dialAccount);
  static std::shared_ptr<NSDictionary> keepAlive(const std::string& dialAccount);
  static std::shared_ptr<NSDictionary> recover(std::uint64_t userId, const std::string& sessionId,
                                               const std::string& dialAccount);
};
