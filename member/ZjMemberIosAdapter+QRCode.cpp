// The member facade's QR-code sign-in: the scan confirmation of a PC sign-in code, and the image
// sign-in with its long poll on the QR network thread and its two timers on the main run loop.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "member/IOSSDKQRCodeViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjQRCodeTasks.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSTimer.h"
#include "platform/core/ThreadChecks.h"
#include "platform/net/NSURLConnection.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjexternal/src/ZjUtils.h"

namespace {

// Must stay below kSubscriptionTimeoutSeconds: at 285 s the poll is replaced by a new one, so a
// quiet 300 s request is renewed before it can time out and be reported as failed.
constexpr double kAliveSeconds = 285;
constexpr double kSubscriptionTimeoutSeconds = 300;
constexpr double kDefaultQRTimeout = 600;

// These four codes reach the observers through onScanLoginResult. 303 is the one that does not end
// the subscription; it moves it on to the wait for the confirmation.
constexpr int kScanFailed = 301;
constexpr int kScanTimedOut = 302;
constexpr int kScanScanned = 303;
constexpr int kScanConfirmed = 304;

// A time-out as given, 600 s for (nearly) 0.
double qrTimeout(double seconds) { return std::fabs(seconds) < 0.000001 ? kDefaultQRTimeout : seconds; }

// Every observer of the shared facade hears the result, in list order.
template <typename Tell>
void tellQRObservers(Tell tell) {
  // observers() hands back strong copies, so an observer may add or remove entries while it is
  // being told. The list has no lock, so this belongs on the main thread.
  for (const auto& observer : ZjMemberIosAdapter::instance()->observers()) tell(*observer);
}

// Queued blocks hold the facade weakly: one still waiting when the facade goes does nothing, and
// does not prolong its life.
std::weak_ptr<ZjMemberIosAdapter> weakFacade(ZjMemberIosAdapter* facade) {
  return std::static_pointer_cast<ZjMemberIosAdapter>(facade->self());
}

// "userid": a JSON integer, or a text of decimal digits.
std::optional<std::uint64_t> userIdMember(const ZjJsonValue& json) {
  if (auto id = zjmember::uint64Member(json, "userid")) return id;
  auto text = zjmember::stringMember(json, "userid");
  // strtoull would take a sign or leading blanks, and would wrap "-1" to a huge number, so other
  // characters are refused first. The largest 64-bit value, 18446744073709551615, has 20 digits,
  // hence the limit.
  if (!text || text->empty() || text->size() > 20 || text->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // A 20-digit text may still be too large: "99999999999999999999" passes the check above, and
  // errno alone tells. It has to be cleared first, because strtoull does not reset it on success.
  errno = 0;
  const unsigned long long value = std::strtoull(text->c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

}  // namespace

// The timers, the connection and the member listener reach these methods by selector. The two
// plain names must match the texts given to scheduleQRTimer.
void ZjMemberIosAdapter::registerQRCodeMethods(platform::MethodTable<ZjMemberIosAdapter>& t) {
  t.method(LoginInnerDelegate::QRCodeReqChannelIdResuldChannelId, &ZjMemberIosAdapter::innerQRCodeChannelIdResult);
  t.method("requestAgain", &ZjMemberIosAdapter::requestAgain);
  t.method("onQRCodeScanTimeout", &ZjMemberIosAdapter::onQRCodeScanTimeout);
  t.method(NSURLConnectionDataDelegate::didReceiveData, &ZjMemberIosAdapter::connectionDidReceiveData);
  t.method(NSURLConnectionDataDelegate::didFailWithError, &ZjMemberIosAdapter::connectionDidFailWithError);
  t.method(NSURLConnectionDataDelegate::didFinishLoading, &ZjMemberIosAdapter::connectionDidFinishLoading);
}

// ---- scan confirmation

bool ZjMemberIosAdapter::urlIsQrcodeContent(const std::optional<std::string>& content) const {
  return content && IOSSDKQRCodeViewController::isSignInCode(*content);
}

// What the scan page sends along as the signed-in user's identity. It is gathered anew for each
// page, so a session renewed since the last scan is the one used.
std::map<std::string, std::string> ZjMemberIosAdapter::qrCodeSessionCookies() const {
  // 20 digits at most and the closing zero fit well within 32.
  char userId[32];
  std::snprintf(userId, sizeof userId, "%llu", static_cast<unsigned long long>(this->userId()));
  return {
      {"business_type", std::to_string(businessType_)},
      {"clientsessionid", sessionId().value_or("")},
      {"userid", userId},
      {"pkgname", platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName"))},
      {"appversion", clientVersion_},
      {"sdkversion", VERSION()},
      {"deviceid", member_ ? member_->getDeviceSign() : ""},
  };
}

bool ZjMemberIosAdapter::qrCodeScanLoginCodeContent(const std::shared_ptr<UIViewController>& viewController,
                                                    const std::optional<std::string>& content) {
  platform::assertMainThread();
  if (member_ == nullptr) {
    std::printf("%s\n", "登录模块没有初始化");
    return false;
  }
  // The page confirms the PC sign-in with this user's session, so there must be one before it is
  // shown.
  if (!isLogined()) {
    std::printf("%s\n", "当前未登录");
    return false;
  }
  if (!viewController || !content) return false;
  _qrScanFromViewController = viewController;
  auto weak = weakFacade(this);
  auto page = std::make_shared<IOSSDKQRCodeViewController>(
      *content, qrCodeSessionCookies(), [weak](std::int64_t result, const Id& value) {
        // The page may outlive the facade; its result is then dropped, since tellQRObservers would
        // otherwise call up the shared instance again.
        if (weak.lock() == nullptr) return;
        tellQRObservers([&](ZjMemberEvents& o) { o.onScanQRCodeLoginResultErrorDesc(result, value); });
      });
  viewController->presentViewControllerAnimatedCompletion(page, true, nullptr);
  return true;
}

// ---- image sign-in

bool ZjMemberIosAdapter::requestQRCodeImage(double seconds) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Kept for the first stage of orderQRCodeSubscribe, so it counts from the subscription and not
  // from this request.
  _qrCodeTimeout = qrTimeout(seconds);
  member_->requestQRCodeChannelId();
  return true;
}

// Second step of the image sign-in: stores the channel, which the later subscription listens on,
// and asks for the image that belongs to it. Success is 200 here; with another result the
// observers get a null image path.
void ZjMemberIosAdapter::QRCodeReqChannelIdResuldChannelId(int result, const std::optional<std::string>& channelId) {
  platform::assertMainThread();
  if (result != 200) {
    tellQRObservers([](ZjMemberEvents& o) { o.onScanQRCodeImageResult(nullptr); });
    return;
  }
  if (!channelId || channelId->empty()) return;
  {
    // Written on the main thread while orderQRCodeSubscribe may read it on the network thread.
    std::lock_guard<std::mutex> g(qrLock_);
    _channelId = *channelId;
  }
  // A channel that comes after the core has gone is dropped.
  if (member_ != nullptr) member_->requestQRCodeImage(*channelId);
}

// The selector's form of the method above: unwraps the object argument and keeps a null channel
// apart from an empty text.
void ZjMemberIosAdapter::innerQRCodeChannelIdResult(int result, Id channelId) {
  QRCodeReqChannelIdResuldChannelId(
      result, channelId ? std::optional<std::string>(platform::stringValue(channelId)) : std::nullopt);
}

std::string ZjMemberIosAdapter::channelId() const {
  std::lock_guard<std::mutex> g(qrLock_);
  return _channelId;
}

// Starts the wait for a scan of the image. The time-out given here is for the confirmation after
// the scan; the one for the scan itself came with requestQRCodeImage.
void ZjMemberIosAdapter::orderQRCodeLoginCallBack(double seconds) {
  platform::assertMainThread();
  _qrConfirmTimeout = qrTimeout(seconds);
  {
    std::lock_guard<std::mutex> g(qrLock_);
    // A snapshot for the whole wait: the poll's URL and the final session sign-in then name the
    // same business type.
    qrBusinessType_ = businessType_;
  }
  auto weak = weakFacade(this);
  // The connection and its received bytes are handled on this queue and have no lock, so the
  // subscription must start there.
  networkRequestThread()->async([weak] {
    if (auto me = weak.lock()) me->orderQRCodeSubscribe(1);
  });
}

// May be called from the main thread or the network queue. The end itself runs later, after the
// blocks already queued.
void ZjMemberIosAdapter::cancelOrderQRCodeLogin() {
  auto weak = weakFacade(this);
  networkRequestThread()->async([weak] {
    if (auto me = weak.lock()) me->endQRCodeLogin();
  });
}

// One queue for the whole process, made at first use.
std::shared_ptr<platform::DispatchQueue> ZjMemberIosAdapter::networkRequestThread() {
  static auto& slot = platform::SharedObject<platform::DispatchQueue>::make(&networkRequestThreadEntryPoint);
  return slot.get();
}

// It has to be serial: the order of subscribe, end and connection callbacks rests on it.
std::shared_ptr<platform::DispatchQueue> ZjMemberIosAdapter::networkRequestThreadEntryPoint() {
  return platform::DispatchQueue::createSerial("QRCodeScanLoginCallBack");
}

// Opens one long poll on the channel, in place of the one before. Stage 1 starts the wait for a
// scan, stage 2 the wait for the confirmation, and stage 0 renews the poll within the running
// stage. Runs on the network queue.
void ZjMemberIosAdapter::orderQRCodeSubscribe(int stage) {
  // A re-subscription after the subscription ended (its timer fired on the way) starts nothing.
  if (stage == 0 && _connect == nullptr) return;
  std::string channel;
  std::int64_t businessType = 0;
  {
    std::lock_guard<std::mutex> g(qrLock_);
    channel = _channelId;
    businessType = qrBusinessType_;
  }
  const std::string base = zjmember::qrCodeServerBase();
  // Once _connect no longer points to the old connection, its late callbacks fail the identity
  // check in the delegate methods. Its partial bytes go too, or they would be put before the new
  // answer.
  if (_connect) _connect->cancel();
  _connect = nullptr;
  _qrReceiveData.clear();
  if (base.empty()) {
    // No HTTPS server to ask: the subscription fails as a connection would.
    endQRCodeLogin();
    onScanLoginReusltDelegate(kScanFailed);
    return;
  }
  auto request = std::make_shared<NSURLRequest>();
  request->URL = base + "/sub_message?ch=" + zjexternal::percentEncode(channel) +
                 "&business=" + std::to_string(businessType);
  // Each renewal asks the same URL, so a cached answer could pass for a new one.
  request->cachePolicy = NSURLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
  request->timeoutInterval = kSubscriptionTimeoutSeconds;
  // Not started at once: the delegate queue must be set first, or callbacks could come on another
  // thread.
  _connect = NSURLConnection::initWithRequestDelegateStartImmediately(request, self(), false);
  _connect->setDelegateQueue(networkRequestThread().get());
  _connect->start();

  auto weak = weakFacade(this);
  // Timers are made and dropped on the main thread. endQRCodeLogin posts its clean-up from the
  // same serial queue, so an end that follows this subscription also removes these timers.
  platform::DispatchQueue::main().async([weak, stage] {
    auto me = weak.lock();
    if (!me) return;
    me->scheduleQRTimer(me->_aliveTimeout, kAliveSeconds, "requestAgain");
    // A renewal leaves the stage's timer alone, so renewals do not lengthen the wait: with 600 s,
    // polls are renewed at 285 s and 570 s and the time-out still comes at 600 s.
    if (stage == 1 || stage == 2)
      me->scheduleQRTimer(me->_qrcodeTimeout, stage == 1 ? me->_qrCodeTimeout : me->_qrConfirmTimeout,
                          "onQRCodeScanTimeout");
  });
}

// The old timer in the slot is stopped before it is replaced; otherwise it would still fire during
// the new stage.
void ZjMemberIosAdapter::scheduleQRTimer(std::shared_ptr<NSTimer>& timer, double seconds, const char* selector) {
  platform::assertMainThread();
  if (timer) timer->invalidate();
  timer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(seconds, self(), selector, nullptr,
                                                                              false);
}

void ZjMemberIosAdapter::requestAgain() {
  platform::assertMainThread();
  auto weak = weakFacade(this);
  networkRequestThread()->async([weak] {
    if (auto me = weak.lock()) me->orderQRCodeSubscribe(0);
  });
}

// The end is queued on the network thread and the result on the main one, so observers may hear
// 302 shortly before or after the connection is cancelled.
void ZjMemberIosAdapter::onQRCodeScanTimeout() {
  platform::assertMainThread();
  cancelOrderQRCodeLogin();
  onScanLoginReusltDelegate(kScanTimedOut);
}

// Runs on the network queue. The null _connect also marks the subscription as ended, which stops a
// renewal already queued by requestAgain.
void ZjMemberIosAdapter::endQRCodeLogin() {
  if (_connect) _connect->cancel();
  _connect = nullptr;
  _qrReceiveData.clear();
  auto weak = weakFacade(this);
  platform::DispatchQueue::main().async([weak] {
    auto me = weak.lock();
    if (!me) return;
    for (auto* timer : {&me->_aliveTimeout, &me->_qrcodeTimeout}) {
      if (*timer) (*timer)->invalidate();
      timer->reset();
    }
  });
}

void ZjMemberIosAdapter::onScanLoginReusltDelegate(int code) {
  // The callers are mostly on the network queue, while observers are told on the main thread.
  platform::DispatchQueue::main().async(
      [code] { tellQRObservers([code](ZjMemberEvents& o) { o.onScanLoginResult(code); }); });
}

void ZjMemberIosAdapter::connectionDidReceiveData(Id connection, Id data) {
  // A callback of a connection already replaced or cancelled is ignored.
  if (connection.get() != _connect.get()) return;
  if (auto bytes = std::dynamic_pointer_cast<NSData>(data)) _qrReceiveData += bytes->toString();
}

void ZjMemberIosAdapter::connectionDidFailWithError(Id connection, Id) {
  if (connection.get() != _connect.get()) return;
  cancelOrderQRCodeLogin();
  onScanLoginReusltDelegate(kScanFailed);
}

void ZjMemberIosAdapter::connectionDidFinishLoading(Id connection) {
  if (connection.get() != _connect.get()) return;
  // Copied and cleared first, because every way out below must leave the buffer empty for the next
  // poll.
  const std::string body = _qrReceiveData;
  _qrReceiveData.clear();
  // Bytes that are not UTF-8 are no JSON either.
  if (!body.empty() && stringFromUTF8String(body).empty()) return;
  ZjJsonValue json;
  // An answer without both members is no event. _connect stays set, so the alive timer still opens
  // the next poll.
  if (!json.parse(body) || !json.isObject() || !json.isMember("userid") || !json.isMember("action")) return;
  const std::string action = zjmember::stringMember(json, "action").value_or("");
  if (action == "scan") {
    onScanLoginReusltDelegate(kScanScanned);
    // The answer used up this poll, so a new one waits for the confirmation, with the
    // confirmation's time-out in place of the scan's.
    orderQRCodeSubscribe(2);
  } else if (action == "login") {
    // Only queued, as this method already runs on that queue: the clean-up follows once it
    // returns, so the values below are read undisturbed.
    cancelOrderQRCodeLogin();
    onScanLoginReusltDelegate(kScanConfirmed);
    const std::uint64_t userId = userIdMember(json).value_or(0);
    const std::optional<std::string> session = zjmember::stringMember(json, "clientsessionid");
    std::int64_t businessType = 0;
    {
      std::lock_guard<std::mutex> g(qrLock_);
      businessType = qrBusinessType_;
    }
    auto weak = weakFacade(this);
    // The sign-in asserts the main thread. It is queued after the 304, so observers hear of the
    // confirmation before the sign-in's own result.
    platform::DispatchQueue::main().async([weak, userId, session, businessType] {
      if (auto me = weak.lock())
        me->loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(userId, session, 1, businessType);
    });
  } else {
    // An action other than "scan" and "login" ends the wait as a failure.
    cancelOrderQRCodeLogin();
    onScanLoginReusltDelegate(kScanFailed);
  }
}
