/*
 * Builds each request's parameters in two steps: common() makes a new dictionary with the peer id
 * and client fields, then the method adds the user and line fields its request needs. The
 * signed-in user is read at the moment of the call, through one of two routes that both end in
 * from(). Only recover() takes the user as arguments, so it can name the user of an earlier
 * upgrade even if someone else has signed in since.
 */
#include "portal/JVPortalParameters.h"

#include <cstdio>

#include "foundation/UIDevice+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/JVUserService.h"
#include "platform/core/NSBundle.h"
#include "service/GetPeerID.h"
#include "service/ZjUtil.h"

namespace {

using platform::str;

// The signed-in user as a request sends it: id and session, or 0 and "".
struct PortalCaller {
  // Kept apart from the id so that bandWidth() can leave "userid" out instead of sending 0.
  bool signedIn = false;
  std::uint64_t userId = 0;
  std::string sessionId;
};

// The member is read only when signed in; otherwise the defaults 0 and "" stand. A signed-in
// member without a session also sends "".
PortalCaller from(const ZjMemberIosAdapter& member, bool signedIn) {
  PortalCaller c;
  c.signedIn = signedIn;
  if (signedIn) {
    c.userId = member.userId();
    c.sessionId = member.sessionId().value_or("");
  }
  return c;
}

// Through the user service.
PortalCaller userServiceCaller() { return from(*JVUserService::sharedService()->member(), JVUserService::isLogin()); }

// Through the member facade itself.
PortalCaller memberCaller() {
  auto member = ZjMemberIosAdapter::instance();
  return from(*member, member->isLogined());
}

// The id stays unsigned, so one with its top bit set doesn't turn negative.
Id userIdNumber(std::uint64_t id) { return NSNumber::make(static_cast<unsigned long long>(id)); }

// peerid and the three client fields; `osSeparator` is "_", or "-" for the trial query.
std::shared_ptr<NSMutableDictionary> common(const char* osSeparator) {
  const std::string version =
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  char os[64];
  // With "_" and system version 9.3 this gives "ios_9.30"; snprintf cuts the text off at the
  // buffer's size.
  std::snprintf(os, sizeof os, "ios%s%.2f", osSeparator, UIDeviceX::iosVersion());
  return NSMutableDictionary::make({
      {"peerid", str(GetPeerID::peerID())},
      {"client_type", str("ios-zebqo-" + version)},
      {"client_version", str("ioszebqo-" + version)},
      {"os", str(os)},
  });
}

}  // namespace

std::shared_ptr<NSDictionary> JVPortalParameters::bandWidth() {
  auto p = common("_");
  const PortalCaller who = userServiceCaller();
  if (who.signedIn) p->setObjectForKey(userIdNumber(who.userId), "userid");
  return p;
}

std::shared_ptr<NSDictionary> JVPortalParameters::tryInfo() {
  auto p = common("-");
  const PortalCaller who = memberCaller();
  p->setObjectForKey(userIdNumber(who.userId), "userid");
  p->setObjectForKey(str(who.sessionId), "sessionid");
  return p;
}

std::shared_ptr<NSDictionary> JVPortalParameters::upgrade(const std::string& dialAccount) {
  auto p = common("_");
  const PortalCaller who = userServiceCaller();
  p->setObjectForKey(userIdNumber(who.userId), "userid");
  p->setObjectForKey(str(who.sessionId), "sessionid");
  p->setObjectForKey(str(dialAccount), "dial_account");
  p->setObjectForKey(NSNumber::make(JVUserService::isJVVip() ? 1 : 2), "user_type");
  return p;
}

std::shared_ptr<NSDictionary> JVPortalParameters::keepAlive(const std::string& dialAccount) {
  auto p = common("_");
  const PortalCaller who = userServiceCaller();
  // Sent as text, unlike the other requests; signed out, the id 0 becomes "0".
  p->setObjectForKey(str(ZjUtil::trasnUInt64ToString(who.userId)), "userid");
  p->setObjectForKey(str(who.sessionId), "sessionid");
  p->setObjectForKey(str(dialAccount), "dial_account");
  return p;
}

std::shared_ptr<NSDictionary> JVPortalParameters::recover(std::uint64_t userId, const std::string& sessionId,
                                                          const std::string& dialAccount) {
  auto p = common("_");
  p->setObjectForKey(userIdNumber(userId), "userid");
  p->setObjectForKey(str(sessionId), "sessionid");
  p->setObjectForKey(str(dialAccount), "dial_account");
  return p;
}
