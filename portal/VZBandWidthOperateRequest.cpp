/*
 * Runs the portal query and the bandwidth, trial, upgrade, keepalive and recover requests, and
 * hands each outcome to the delegate as a model. Every operation moves to the main thread, builds
 * and logs its URL, and goes through exchange(), which calls either the reply block or the error
 * block. getPortalInfo() has to succeed first, since its reply supplies the `interface` address
 * the others are sent to. Later requests also use remembered values: dial_account from bandwidth
 * and upgrade replies, and the userid and sessionid that update() stores for recover(). This state
 * is read and changed on the main thread, so it has no lock.
 */
#include "portal/VZBandWidthOperateRequest.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "foundation/NSString+X.h"
#include "foundation/UIDevice+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/MemberInfo.h"
#include "platform/Foundation.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"
#include "platform/net/HTTPSession.h"
#include "service/GetPeerID.h"
#include "service/NSMutableDictionary+SafeSetObject.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"
#include "service/ZjUtil.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/api/ZJServerDataProcessProtocol.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {

// Every URL, reply and error goes to the local debug log, then to the server-controlled log.
void logBoth(const Id& object) {
  ZJSystemLogger::write(object);
  ZJLogWriteToServer::writeLogLevelType(object, 1);
}
void logBoth(const std::string& text) { logBoth(NSString::make(text)); }

// A query value as it goes into the URL: escaped, so that no value can change the query.
std::string q(const std::string& value) { return NSStringX::URLEncoding(value); }

// Numbers are accepted as text because a reply may carry the same member either way; any other
// kind counts as absent.
std::optional<std::string> text(const NSDictionary& d, const char* key) {
  Id v = d.objectForKey(key);
  if (auto s = cast<NSString>(v)) return s->str();
  if (auto n = cast<NSNumber>(v)) return n->stringValue();
  return std::nullopt;
}

// The reply's status code; replyObject() lets only replies that have one through.
std::int32_t replyCode(const NSDictionary& d) {
  return ZJServerDataProcessProtocol::replyCode(d.objectForKey("errno")).value_or(-1);
}

// A missing member or one of another kind gives 0, so callers can't tell it from a real 0.
std::int32_t int32(const Id& v) {
  if (!cast<NSNumber>(v) && !cast<NSString>(v)) return 0;
  long long n = platform::integerValue(v);
  return static_cast<std::int32_t>(n);
}

std::int32_t int32(const NSDictionary& d, const char* key) { return int32(d.objectForKey(key)); }


// Sends a GET through the request generator (shared session) or a new default session, and
// hands the reply object or the error to one of the two blocks on the main queue. A request with
// an effect on the line (`atMostOnce`) is never sent a second time by the transport.
void send(bool sharedSession, bool atMostOnce, const std::string& url, std::function<void(const Id&)> onReply,
          std::function<void(const std::shared_ptr<NSError>&)> onError) {
  // The first argument is taken as auto& and ignored, so the same two wrappers fit both transports
  // below.
  auto success = [onReply = std::move(onReply)](auto&, const Id& reply) { onReply(reply); };
  auto failure = [onError = std::move(onError)](auto&, const std::shared_ptr<NSError>& e) { onError(e); };
  if (sharedSession) {
    ZJRequestGenerator::runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure("GET", url, nullptr, nullptr,
                                                                                     success, failure, atMostOnce);
  } else {
    HTTPSessionManager::manager()->GETParametersProgressSuccessFailure(url, nullptr, nullptr, success, failure,
                                                                       atMostOnce);
  }
}


// The signed-in user as the interface requests send it: id and session, or 0 and "".
struct Caller {
  // Kept beside the id so that getBandWidth() can leave the user out of its query altogether.
  bool signedIn = false;
  std::uint64_t userId = 0;
  std::string sessionId;
};
Caller caller() {
  auto member = ZjMemberIosAdapter::instance();
  Caller c;
  c.signedIn = member->isLogined();
  // Id and session are read only when signed in; a member without a session sends "".
  if (c.signedIn) {
    c.userId = member->userId();
    c.sessionId = member->sessionId().value_or("");
  }
  return c;
}

}  // namespace

std::shared_ptr<VZBandWidthOperateRequest> VZBandWidthOperateRequest::sharedInstance() {
  // The function-local static is set up once, even when the first calls come from several threads
  // at the same time.
  static auto& slot = platform::SharedObject<VZBandWidthOperateRequest>::make();
  return slot.get();
}

// Returns true when the operation has been queued for the main thread and the caller must return
// at once, false when it is already there and should go on. The queued block holds a strong
// reference, so the object lives until the operation has run.
bool VZBandWidthOperateRequest::hopToMain(void (VZBandWidthOperateRequest::*op)()) {
  if (platform::DispatchQueue::isMainThread()) return false;
  auto self = selfAs<VZBandWidthOperateRequest>();
  platform::DispatchQueue::main().async([self, op] { ((*self).*op)(); });
  return true;
}

// Calls the delegate directly, within the current main thread turn. Without a delegate the model
// is dropped.
template <class Model>
void VZBandWidthOperateRequest::tell(Callback<Model> callback, const std::shared_ptr<Model>& model) {
  platform::assertMainThread();
  if (auto d = delegate()) ((*d).*callback)(model);
}

// The text starts with "&", so it can only follow a query that already has a parameter. Version
// 9.3 of the system ends it with "&os=ios-9.30"; that part is only digits and a dot and needs no
// escaping.
std::string VZBandWidthOperateRequest::commonTail() const {
  std::string v = platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  char os[64];
  std::snprintf(os, sizeof os, "%.2f", UIDeviceX::iosVersion());
  return "&client_type=ios-zebqo-" + q(v) + "&client_version=ioszebqo-" + q(v) + "&os=ios-" + os;
}

std::optional<std::string> VZBandWidthOperateRequest::interfaceHost(const std::string& address) {
  // 253 characters is the longest a DNS host name can be in text form.
  if (address.empty() || address.size() > 253) return std::nullopt;
  // Sized for the larger IPv6 form, so it serves both calls; only their return value is used.
  unsigned char buf[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, address.c_str(), buf) == 1) return address;
  // An IPv6 literal needs brackets, or its colons would run into the port: "::1" becomes "[::1]".
  if (inet_pton(AF_INET6, address.c_str(), buf) == 1) return "[" + address + "]";
  // A host name: dot-separated labels of letters, digits and inner hyphens, not all of them
  // numbers (then it is an IPv4 address in another form than the dotted literal).
  auto isNumber = [](const std::string& label) {
    // A "0x" prefix switches to hex digits and is skipped in the search: "127" and "0x7f" are
    // numbers, "7f" is not.
    const bool hex = label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
    return label.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789", hex ? 2 : 0) == std::string::npos;
  };
  bool allNumbers = true;
  std::size_t start = 0;
  // The test is <= so that a trailing dot is noticed. For "a." the first round leaves start at 2,
  // equal to the size, and the next round finds an empty label and rejects the name.
  while (start <= address.size()) {
    std::size_t end = address.find('.', start);
    if (end == std::string::npos) end = address.size();
    std::string label = address.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return std::nullopt;
    // Characters such as "/", "@", ":" or "?" would change the meaning of the URL built from the
    // host, so one of them rejects the whole name. The unsigned type keeps bytes above 127 from
    // reaching isalnum as negative values.
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-') return std::nullopt;
    allNumbers = allNumbers && isNumber(label);
    start = end + 1;
  }
  // "127.1" and "0x7f.1" end here, while "1.example" passes because its second label is no number.
  if (allNumbers) return std::nullopt;
  return address;
}

std::optional<int> VZBandWidthOperateRequest::interfacePort(const std::string& port) {
  // At most five digits means n can't exceed 99999, so the sum below can't overflow.
  if (port.empty() || port.size() > 5) return std::nullopt;
  int n = 0;
  for (unsigned char c : port) {
    if (!std::isdigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Port 0 and values such as 70000 are rejected; leading zeros are harmless, "080" giving 80.
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}

std::optional<int> VZBandWidthOperateRequest::interfacePort(const Id& port) {
  if (auto text = cast<NSString>(port)) return interfacePort(text->str());
  auto number = cast<NSNumber>(port);
  // A JSON true or false also arrives as a number object and must not pass for a port.
  if (!number || number->isBool()) return std::nullopt;
  const auto whole = ZJServerDataProcessProtocol::replyCode(number);  // a whole number, or none
  if (!whole || *whole < 1 || *whole > 65535) return std::nullopt;
  return *whole;
}

std::optional<std::string> VZBandWidthOperateRequest::interfaceURL(const Id& ip, const Id& port) {
  auto text = cast<NSString>(ip);
  auto host = text ? interfaceHost(text->str()) : std::nullopt;
  auto number = interfacePort(port);
  if (!host || !number) return std::nullopt;
  return "http://" + *host + ":" + std::to_string(*number);
}

// Gives an unusable reply the shape of a transport error, so it takes the same error path. Its
// code is one of those getPortalInfo() retries.
std::shared_ptr<NSError> VZBandWidthOperateRequest::badServerResponse() {
  auto info = NSMutableDictionary::make({{"NSLocalizedDescription", NSString::make("Request failed: unusable reply")}});
  return NSError::make(kResponseSerializationErrorDomain, NSURLError::BadServerResponse, info);
}

// ---------------------------------------------------------------- the exchange every operation makes

namespace {
// The reply as the portal's protocol has it: an object with a readable "errno"; null otherwise.
std::shared_ptr<NSDictionary> replyObject(const Id& reply) {
  // A reply without a readable "errno" is treated like no reply at all, which is why the reply
  // blocks can rely on a status code.
  auto d = cast<NSDictionary>(reply);
  return d && ZJServerDataProcessProtocol::replyCode(d->objectForKey("errno")) ? d : nullptr;
}
}  // namespace

void VZBandWidthOperateRequest::exchange(bool sharedSession, bool needsInterface, const std::string& url,
                                         OnReply onReply, OnError onError, bool atMostOnce) {
  // The blocks hold the object weakly, so a pending request doesn't keep it alive. If it is gone
  // when the answer comes, neither block runs and no one is told.
  std::weak_ptr<VZBandWidthOperateRequest> weak = weakSelfAs<VZBandWidthOperateRequest>();
  auto failed = [weak, onError = std::move(onError)](const std::shared_ptr<NSError>& error) {
    if (auto self = weak.lock()) onError(*self, error);
  };
  auto replied = [weak, onReply = std::move(onReply), failed](const Id& reply) {
    auto self = weak.lock();
    if (!self) return;
    // Logged before the check, so an unusable reply also shows in the logs. A null reply is logged
    // as NSNull.
    logBoth(reply ? reply : Id(NSNull::null()));
    if (auto d = replyObject(reply)) {
      onReply(*self, *d);
    } else {
      failed(badServerResponse());
    }
  };
  // Operations build their URL with an empty host while `interface` is unset, and this test keeps
  // such a URL from being sent. The failure is queued, so the operation has returned before its
  // delegate hears of it.
  if (needsInterface && !interface) {
    // Before the first good portal reply there is nowhere to send: a transport failure, later.
    platform::DispatchQueue::main().async([failed, error = makeURLError(NSURLError::BadURL)] { failed(error); });
    return;
  }
  // `failed` can be moved here because `replied` captured its own copy.
  send(sharedSession, atMostOnce, url, std::move(replied), std::move(failed));
}

// Makes the plain error block: log, note the error's domain as the message, tell the delegate. The
// model is the one the reply block would fill, but only one of the two blocks is run for a
// request.
template <class Model>
VZBandWidthOperateRequest::OnError VZBandWidthOperateRequest::reportFailure(Callback<Model> callback,
                                                                            std::shared_ptr<Model> model) {
  return [callback, model = std::move(model)](VZBandWidthOperateRequest& self, const std::shared_ptr<NSError>& error) {
    logBoth(error);
    model->errorMsg = error->domain();
    self.tell(callback, model);
  };
}

// ---------------------------------------------------------------- portal query

void VZBandWidthOperateRequest::getPortalInfo() {
  // Off the main thread this only queues the same method there. The retry below depends on it,
  // since it calls from a background queue.
  if (hopToMain(&VZBandWidthOperateRequest::getPortalInfo)) return;
  platform::assertMainThread();
  // Failure counts 0 and 1 use the main portal host, higher counts the fallback, so one failed
  // retry on the main host is enough to switch.
  const auto& host = portalFailureTimes <= 1 ? service::settings::kPortalURL : service::settings::kPortalFallbackURL;
  const std::string url = service::settings::baseURL(host) + "/v2/queryportal";
  logBoth(url);
  auto model = std::make_shared<BWProvideServerInfo>();

  auto onError = [model](VZBandWidthOperateRequest& self, const std::shared_ptr<NSError>& error) {
    logBoth(error);
    const long long code = error->code();
    // Other errors skip the retries and go straight to the delegate. BadServerResponse is included
    // so that an unusable reply is tried again too.
    const bool retryable = code == NSURLError::TimedOut || code == NSURLError::BadURL ||
                           code == NSURLError::UnsupportedURL || code == NSURLError::BadServerResponse;
    if (retryable) {
      const std::int64_t n = self.portalFailureTimes;
      self.portalFailureTimes = n + 1;
      // The count before this failure decides. Counts 0 to 3 each start another query and 4 gives
      // up, so a portal that keeps failing gets five requests, two to the main host and three to
      // the fallback, before the delegate is told once.
      if (n <= 3) {
        // Again at once, from the background; the query itself runs on the main thread.
        std::weak_ptr<VZBandWidthOperateRequest> weak =
            self.weakSelfAs<VZBandWidthOperateRequest>();
        platform::DispatchQueue::global().async([weak] {
          if (auto s = weak.lock()) s->getPortalInfo();
        });
        return;
      }
    }
    // Reset on giving up as well, so the next query begins at the main host with all its retries.
    self.portalFailureTimes = 0;
    model->errorMsg = error->domain();
    self.tell(&VZBandWidthOperateDelegate::onGetPortalInforWithResultInfo, model);
  };

  auto onReply = [model, onError](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    model->errorCode = replyCode(d);
    // Only status 0 carries an address. Any other code is passed on with its message and leaves
    // the earlier address in place.
    if (model->errorCode == 0) {
      // The address only from a JSON text, the port from a text or a whole number.
      auto url = interfaceURL(d.objectForKey("interface_ip"), d.objectForKey("interface_port"));
      // The address is checked before any member changes, so a bad one leaves the last good ip,
      // port and URL as they were. It then goes through onError and may be retried, in which case
      // the delegate hears nothing yet.
      if (!url) {
        model->errorCode = -1;  // an address that is no address: a failed reply
        return onError(self, badServerResponse());
      }
      self.interface_ip = platform::stringValue(d.objectForKey("interface_ip"));
      self.interface_port = text(d, "interface_port").value_or("");  // a text or a number, checked above
      self.interface = *url;
    }
    // Any accepted reply ends the run of failures, even one with a status other than 0.
    self.portalFailureTimes = 0;
    model->errorMsg = text(d, "message");
    model->province = text(d, "province");
    model->province_name = text(d, "province_name");
    model->serviceProvider = text(d, "sp");
    model->serviceProvider_name = text(d, "sp_name");
    self.tell(&VZBandWidthOperateDelegate::onGetPortalInforWithResultInfo, model);
  };
  // This is the one request that needs no interface address, because it is the one that finds it.
  exchange(true, false, url, onReply, onError);
}

// ---------------------------------------------------------------- the interface requests

namespace {
// Fills the members shared by the interface replies. Texts missing from the reply become unset;
// the status code is there because exchange() has checked it.
void fillBase(BandWidthBaseInfoModel& m, const NSDictionary& d) {
  m.errorCode = replyCode(d);
  m.errorMsg = text(d, "message");
  m.richmessage = text(d, "richmessage");
  m.timestamp = text(d, "timestamp");
}

std::shared_ptr<NSDictionary> result(const std::string& r) {
  return NSDictionary::make({{"result", NSString::make(r)}});
}
}  // namespace

void VZBandWidthOperateRequest::getBandWidth() {
  if (hopToMain(&VZBandWidthOperateRequest::getBandWidth)) return;
  platform::assertMainThread();
  const std::string peer = GetPeerID::peerID();
  auto model = std::make_shared<BandWidthInfoModel>();
  // Without a peer id nothing is sent: the delegate is told directly, before this method returns.
  if (peer.empty()) {
    model->errorMsg = kBandwidthPeerIdMissing;
    tell(&VZBandWidthOperateDelegate::onGetBandWidthWithResultInfo, model);
    return;
  }
  Caller who = caller();
  std::string url = interface.value_or("") + "/v2/bandwidth?peerid=" + q(peer);
  // A signed-out user is left out here, whereas the trial query and the upgrade send the id 0.
  if (who.signedIn && who.userId != 0) url += "&userid=" + ZjUtil::trasnUInt64ToString(who.userId);
  url += commonTail();
  logBoth(url);
  auto onReply = [model](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    // A reply without this member keeps the account already known. Upgrade, keepalive and recover
    // send the stored value.
    if (d.objectForKey("dial_account")) self.dial_account = text(d, "dial_account");
    fillBase(*model, d);
    model->fillLineFromReply(d);
    auto attributes = BandWidthInfoModel::rateStatisticsAttributes(d);
    // Sent for every accepted reply, whatever its status code.
    ReportManager::sharedInstance()->reportWithUserData(101, attributes);
    self.tell(&VZBandWidthOperateDelegate::onGetBandWidthWithResultInfo, model);
  };
  exchange(true, true, url, onReply, reportFailure(&VZBandWidthOperateDelegate::onGetBandWidthWithResultInfo, model));
}

void VZBandWidthOperateRequest::queryTryInfo() {
  if (hopToMain(&VZBandWidthOperateRequest::queryTryInfo)) return;
  platform::assertMainThread();
  const std::string peer = GetPeerID::peerID();
  Caller who = caller();
  auto model = std::make_shared<BandWidthTryInfoModel>();
  if (peer.empty()) {
    model->errorMsg = kPeerIdMissing;
    tell(&VZBandWidthOperateDelegate::onTryQueryWithResultInfo, model);
    return;
  }
  // Signed out, this sends "userid=0" and an empty session instead of dropping them.
  const std::string url = interface.value_or("") + "/v2/query_try_info?peerid=" + q(peer) +
                          "&userid=" + ZjUtil::trasnUInt64ToString(who.userId) + "&sessionid=" + q(who.sessionId) +
                          commonTail();
  logBoth(url);
  auto onReply = [model](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    fillBase(*model, d);
    // Missing or unreadable counts come out as 0.
    model->number_of_try = int32(d, "number_of_try");
    model->try_duration = int32(d, "try_duration");
    self.tell(&VZBandWidthOperateDelegate::onTryQueryWithResultInfo, model);
  };
  exchange(true, true, url, onReply, reportFailure(&VZBandWidthOperateDelegate::onTryQueryWithResultInfo, model));
}

void VZBandWidthOperateRequest::update() {
  if (hopToMain(&VZBandWidthOperateRequest::update)) return;
  platform::assertMainThread();
  const std::string peer = GetPeerID::peerID();
  Caller who = caller();
  // Type 1 is a signed-in user who is not on trial; everyone else, signed out included, is 2. The
  // type goes into the query and also picks the result event below.
  const long userType = who.signedIn && !MemberInfo::isTryUser() ? 1 : 2;
  auto model = std::make_shared<BandWidthBaseInfoModel>();
  if (peer.empty()) {
    model->errorMsg = kPeerIdMissing;
    tell(&VZBandWidthOperateDelegate::onUpgradeWithResultInfo, model);
    return;
  }
  // Remembered so that recover() names the same user as this upgrade, even after a sign-out. It
  // comes after the peer id check, so an upgrade stopped there leaves the earlier pair untouched.
  userid = who.userId;
  sessionid = who.sessionId;
  const std::string url = interface.value_or("") + "/v2/upgrade?peerid=" + q(peer) +
                          "&userid=" + ZjUtil::trasnUInt64ToString(who.userId) + "&sessionid=" + q(who.sessionId) +
                          "&dial_account=" + q(dial_account.value_or("")) + "&user_type=" + std::to_string(userType) +
                          commonTail();
  logBoth(url);
  const ReportEventId resultEvent = userType == 1 ? 103 : 109;
  auto failure = reportFailure(&VZBandWidthOperateDelegate::onUpgradeWithResultInfo, model);
  // Wraps the plain error block to report first; -1 stands in the statistics for a request that
  // got no usable reply.
  auto onError = [failure, resultEvent](VZBandWidthOperateRequest& self, const std::shared_ptr<NSError>& error) {
    ReportManager::sharedInstance()->reportWithUserData(resultEvent, result("fail:-1"));
    failure(self, error);
  };
  auto onReply = [model, resultEvent](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    fillBase(*model, d);
    auto stats = ReportManager::sharedInstance();
    const std::int32_t code = model->errorCode;
    // Both codes count as success in the statistics, but they differ below: only 0 reports the
    // line's province and provider and begins timed event 105, while 812 may bring the dial
    // account, taken over only if it is a non-empty text.
    if (code == 0 || code == 812) {
      stats->report(138);
      stats->reportWithUserData(resultEvent, result("success"));
      if (code == 0) {
        auto attributes = NSMutableDictionary::make();
        auto province = text(d, "province");
        auto sp = text(d, "sp");
        NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, province ? NSString::make(*province) : nullptr,
                                                              "provice_id");
        NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, sp ? NSString::make(*sp) : nullptr,
                                                              "service_provider_id");
        stats->reportWithUserData(106, attributes);
        stats->beginEventWithUserData(105, nullptr);
      } else if (auto account = cast<NSString>(d.objectForKey("dial_account")); account && !account->str().empty()) {
        self.dial_account = account->str();
      }
    } else if (code == 722) {
      // 722 has its own event instead of a "fail:" result.
      stats->report(140);
      stats->report(111);
    } else {
      stats->report(140);
      stats->reportWithUserData(103, result("fail:" + std::to_string(code)));
    }
    self.tell(&VZBandWidthOperateDelegate::onUpgradeWithResultInfo, model);
  };
  // The last argument forbids the transport to repeat the request, since an upgrade changes the
  // line.
  exchange(true, true, url, onReply, onError, true);
}

void VZBandWidthOperateRequest::keepAlive() {
  if (hopToMain(&VZBandWidthOperateRequest::keepAlive)) return;
  platform::assertMainThread();
  const std::string peer = GetPeerID::peerID();
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The user comes from the stored login here, not from the member facade the other requests ask.
  std::string storedUser = defaults->stringForKey("constant_login_userid");
  std::string storedSession = defaults->stringForKey("constant_login_sessenid");
  // Id and session are sent as a pair or not at all: a stored id without a session goes out as "0"
  // and "".
  if (storedUser.empty() || storedSession.empty()) {
    storedUser = "0";
    storedSession.clear();
  }
  auto model = std::make_shared<BandWidthKeepAliveInfoModel>();
  if (peer.empty()) {
    model->errorMsg = kPeerIdMissing;
    tell(&VZBandWidthOperateDelegate::onKeepAliveWithResultInfo, model);
    return;
  }
  // The stored id is free text rather than a number, so it is escaped like the other values.
  const std::string url = interface.value_or("") + "/v2/keepalive?peerid=" + q(peer) + "&userid=" + q(storedUser) +
                          "&sessionid=" + q(storedSession) + "&dial_account=" + q(dial_account.value_or("")) +
                          commonTail();
  logBoth(url);
  auto onReply = [model](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    fillBase(*model, d);
    model->updateType = int32(d, "upgrade_type");
    model->updateClientType = text(d, "client_type");
    model->updatePeerid = text(d, "peerid");
    model->updateUserid = text(d, "userid");
    self.tell(&VZBandWidthOperateDelegate::onKeepAliveWithResultInfo, model);
  };
  // Goes through a new default session instead of the shared one; a repeat by the transport is not
  // ruled out here as it is for upgrade and recover.
  exchange(false, true, url, onReply, reportFailure(&VZBandWidthOperateDelegate::onKeepAliveWithResultInfo, model));
}

void VZBandWidthOperateRequest::recover() {
  if (hopToMain(&VZBandWidthOperateRequest::recover)) return;
  platform::assertMainThread();
  const std::string peer = GetPeerID::peerID();
  // The URL is built and logged first, even when the peer id turns out to be missing.
  const std::string url = interface.value_or("") + "/v2/recover?peerid=" + q(peer) +
                          "&userid=" + ZjUtil::trasnUInt64ToString(userid) + "&sessionid=" + q(sessionid.value_or("")) +
                          "&dial_account=" + q(dial_account.value_or("")) + commonTail();
  logBoth(url);
  auto model = std::make_shared<BandWidthInfoModel>();
  // This return comes before event 105 is ended, so a recover that is never sent doesn't stop its
  // timing.
  if (peer.empty()) {
    tell(&VZBandWidthOperateDelegate::onRecoverWithResultInfo, model);
    return;
  }
  // Ends the timing that a successful upgrade began, when the recover is asked for and not when it
  // is answered.
  ReportManager::sharedInstance()->endEvent(105);
  // A transport failure goes to the server-controlled log only, after the delegate has heard.
  auto onError = [model](VZBandWidthOperateRequest& self, const std::shared_ptr<NSError>& error) {
    auto stats = ReportManager::sharedInstance();
    stats->reportWithUserData(102, result("fail:-1"));
    stats->endEvent(105);
    model->errorMsg = error->domain();
    self.tell(&VZBandWidthOperateDelegate::onRecoverWithResultInfo, model);
    ZJLogWriteToServer::writeLogLevelType(error, 1);
  };
  auto onReply = [model](VZBandWidthOperateRequest& self, const NSDictionary& d) {
    fillBase(*model, d);
    // 0 and 812 both count as success, as for the upgrade; code 503 would report "fail:503". The
    // delegate gets the code itself in the model either way.
    const std::int32_t code = model->errorCode;
    ReportManager::sharedInstance()->reportWithUserData(
        102, result(code == 0 || code == 812 ? std::string("success") : "fail:" + std::to_string(code)));
    self.tell(&VZBandWidthOperateDelegate::onRecoverWithResultInfo, model);
  };
  // Uses a new default session, and like the upgrade must not be repeated by the transport,
  // because it changes the line.
  exchange(false, true, url, onReply, onError, true);
}
