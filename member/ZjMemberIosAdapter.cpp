/*
 * Puts a main-thread facade over one member core, which does its work on a worker thread. A
 * request checks that a core exists, passes its arguments on and returns at once; the outcome
 * comes later through the listener. The listener copies what it needs and queues a block on the
 * main queue, which tells the observers or performs a selector on the inner delegate, the facade
 * itself, where a result needs a further step. The signed-in user's fields are read from a new
 * copy of the core's record at each call. Init must come before the requests, and uninit detaches
 * the listener before the core is deleted.
 */
#include "member/ZjMemberIosAdapter.h"

#include <cstring>
#include <utility>

#include "member/ConsoleLine.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/LogSecrets.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSFileManager.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/device/Reachability.h"
#include "platform/device/UIDevice.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIApplication.h"
#include "zjexternal/src/ZjBase64.h"
#include "zjexternal/src/ZjUtils.h"

using zjmember::consoleLine;

namespace {

using Inner = LoginInnerDelegate;

// Selector arguments travel as objects, so plain numbers are wrapped for tellInner.
Id number(int32_t value) { return platform::num(value); }
// Bytes that are not UTF-8 become the empty text, not null.
Id utf8(const std::string& bytes) { return platform::str(ZjMemberIosAdapter::stringFromUTF8String(bytes)); }

// Every observer of the shared facade hears the result, in list order.
template <typename Tell>
void tellObservers(Tell tell) {
  // Looks up the shared facade when the block runs, not when it was queued, so an observer removed
  // in between hears nothing.
  for (const auto& observer : ZjMemberIosAdapter::instance()->observers()) tell(*observer);
}

// The inner delegate of the shared facade's listener when the block runs.
Id sharedInner() { return ZjMemberIosAdapter::instance()->innerDelegate(); }

void tellInner(const Id& inner, const char* selector, const std::vector<Id>& args) {
  // After uninitZjMember the inner delegate is null, so a result still queued then ends here.
  if (inner && inner->respondsToSelector(selector)) inner->performSelector(selector, args);
}

// Queues a block on the main queue; results reach nobody on the worker thread.
void onMain(std::function<void()> block) { platform::DispatchQueue::main().async(std::move(block)); }

std::string bundleText(const char* key) {
  return platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
}

// The host of the default login server URL.
std::string loginHost() {
  // Empty when the URL does not parse or has no host.
  auto url = NSURL::URLWithString(zjmember::settings::value(zjmember::settings::kLoginURL));
  return url && url->host() ? *url->host() : "";
}

// Console lines of the facade: secrets masked before they are formatted.
// The "&"-separated pieces of a text, each split at its first "=" (no "=": the whole is the name).
std::vector<std::pair<std::string, std::string>> ampersandPieces(const std::string& text) {
  // For example "a=1&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y). A closing "&" adds no piece,
  // while "&&" gives one with an empty name and value.
  std::vector<std::pair<std::string, std::string>> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('&', start);
    // The last piece has no "&" after it and runs to the end of the text; start then passes the
    // size and the loop ends.
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const std::size_t eq = piece.find('=');
    if (eq == std::string::npos) pieces.emplace_back(piece, "");
    else pieces.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    start = end + 1;
  }
  return pieces;
}

// An Alipay result as console lines show it: the texts of its "result" (which carries the
// authorisation code and the user's ids) masked piece by piece, the rest as the logs mask it.
std::string loggableAlipayResult(const std::shared_ptr<NSDictionary>& result) {
  if (!result) return "";
  // A copy, because the dictionary belongs to the Alipay callback, which still reads the unmasked
  // texts after logging.
  auto copy = NSMutableDictionary::make();
  for (const auto& [key, value] : *result) {
    if (key != "result") {
      copy->setObjectForKey(value, key);
      continue;
    }
    std::string masked;
    // Names stay readable and values are masked: "auth_code=abc&user_id=9" keeps both names and
    // the "&" between them.
    for (const auto& [name, piece] : ampersandPieces(platform::stringValue(value))) {
      if (!masked.empty()) masked += "&";
      masked += name + "=" + platform::log::maskedSecret(piece);
    }
    copy->setObjectForKey(platform::str(masked), key);
  }
  return platform::log::loggableText(copy);
}

// A result URL as console lines show it: its query (the application's answer) masked whole.
std::string loggableResultURL(const NSURL& url) {
  const std::string text = url.absoluteString();
  const std::size_t query = text.find('?');
  if (query == std::string::npos) return text;
  // The "?" itself is kept, so a line shows that there was a query. A URL without one is shown
  // whole.
  return text.substr(0, query + 1) + platform::log::maskedSecret(text.substr(query + 1));
}

}  // namespace

// ---- the listener (worker thread)

Id ZjMemberIosAdapter::MemberListener::innerDelegate() const { return innerDelegate_.lock(); }
// Held weakly: the listener is a part of the facade it points to, and a strong pointer would make
// the facade keep itself alive.
void ZjMemberIosAdapter::MemberListener::setInnerDelegate(const Id& delegate) { innerDelegate_ = delegate; }

// Error details may be null, and then the URL is empty. It is copied here because the block runs
// after this call has returned.
void ZjMemberIosAdapter::MemberListener::onLoginResult(zjmember::ZjMember*, int32_t result,
                                                       const zjmember::ZjLoginErrorInfo* error) {
  const std::string url = error ? error->errorDescUrl : "";
  onMain([result, url] {
    // Result 6 asks for a verification code. The URL is set before the observers are told, so one
    // that reads it in its callback finds the new value.
    if (result == 6) ZjMemberIosAdapter::instance()->setVerifyCodeUrl(ZjMemberIosAdapter::stringFromUTF8String(url));
    tellObservers([result](ZjMemberEvents& o) { o.onLoginResult(result); });
  });
}

// The record passed in is not forwarded: observers get the result code and read the fields from
// the facade.
void ZjMemberIosAdapter::MemberListener::onUserInfoResult(zjmember::ZjMember*, int32_t result,
                                                          const zjmember::ZjUserInfo&) {
  onMain([result] {
    tellObservers([result](ZjMemberEvents& o) { o.onUserInfoResult(result); });
    // 4 is the code for a session the server no longer knows. The facade answers it with one
    // heartbeat, after the observers, and not at all if one of them has shut the core down.
    if (result == 4) tellInner(sharedInner(), Inner::updateLoginSession, {});
  });
}

void ZjMemberIosAdapter::MemberListener::onReqCityListInfoResult(zjmember::ZjMember*, int32_t result,
                                                                 const std::string& cityList) {
  onMain([result, cityList] {
    // Parsed on the main thread from the copied bytes. JSON of another kind, such as an array, is
    // no NSDictionary and reaches the observers as null.
    auto cities = cast<NSDictionary>(NSJSONSerialization::JSONObjectWithDataOptionsError(*NSData::make(cityList), 0));
    tellObservers([&](ZjMemberEvents& o) { o.onReqCityListInfoResultCitiesInfo(result, cities); });
  });
}

void ZjMemberIosAdapter::MemberListener::onModifyUsrInfoResult(zjmember::ZjMember*, int32_t result,
                                                               const std::string& tip) {
  onMain([result, tip] {
    // A tip that is not UTF-8 arrives as the empty text; the result code is passed on either way.
    const std::string text = stringFromUTF8String(tip);
    tellObservers([&](ZjMemberEvents& o) { o.onModifyUsrInfoResultTipMessage(result, text); });
  });
}

// Turns the core's list of text maps into the object list the observers expect. Both keys are set
// in each entry, with the empty text for a missing one, so entries can be read without a check.
void ZjMemberIosAdapter::MemberListener::onReqRecmdUsrImageResult(
    zjmember::ZjMember*, const std::vector<std::map<std::string, std::string>>& images, int32_t result,
    const std::string& tip) {
  onMain([images, result, tip] {
    auto list = NSMutableArray::make();
    for (const auto& image : images) {
      // A "url" that is not Base64 or not UTF-8 becomes the empty text; the entry stays.
      std::string url;
      auto found = image.find("url");
      // A failed decoding may leave part of the output behind, so the text is cleared.
      if (found != image.end() && !zjexternal::base64DecodeLines(found->second, url)) url.clear();
      auto id = image.find("id");
      auto entry = NSMutableDictionary::make();
      entry->setObjectForKey(utf8(url), "url");
      entry->setObjectForKey(utf8(id != image.end() ? id->second : ""), "id");
      list->addObject(entry);
    }
    const std::string text = stringFromUTF8String(tip);
    tellObservers([&](ZjMemberEvents& o) { o.onReqRecmdUsrImageResultImageListTipMessage(result, list, text); });
  });
}

void ZjMemberIosAdapter::MemberListener::onSetUsrSelectedImageResult(zjmember::ZjMember*, int32_t result,
                                                                     const std::string& tip) {
  onMain([result, tip] {
    const std::string text = stringFromUTF8String(tip);
    tellObservers([&](ZjMemberEvents& o) { o.onSetUsrSelectedImageResultTipMessage(result, text); });
  });
}

void ZjMemberIosAdapter::MemberListener::onSetUsrAvatarImageResult(zjmember::ZjMember*, int32_t result,
                                                                   const std::string& tip) {
  onMain([result, tip] {
    const std::string text = stringFromUTF8String(tip);
    tellObservers([&](ZjMemberEvents& o) { o.onSetUsrAvatarImageResultTipMessage(result, text); });
    // Sent for a failed upload as well as a good one: the temporary picture is of no more use in
    // either case.
    tellInner(sharedInner(), Inner::setUsrAvatarImgResult, {});
  });
}

void ZjMemberIosAdapter::MemberListener::onLogoutResult(zjmember::ZjMember*, int32_t result, int32_t logoutType) {
  onMain([result, logoutType] {
    tellObservers([&](ZjMemberEvents& o) { o.onLogoutResultLogoutType(result, logoutType); });
    // The observers hear both numbers; the notification that follows carries the logout type
    // alone, under "logoutType", and has no sender object.
    auto info = NSMutableDictionary::make();
    info->setObjectForKey(number(logoutType), "logoutType");
    NSNotificationCenter::defaultCenter()->postNotificationNameObjectUserInfo(kMemberUserLogoutNotification, nullptr,
                                                                              info);
  });
}

void ZjMemberIosAdapter::MemberListener::onVerifyCodeResult(zjmember::ZjMember*, const std::string& imagePath) {
  onMain([imagePath] {
    // An empty path means there is no code image, and the observers get null for it.
    const Id path = imagePath.empty() ? nullptr : utf8(imagePath);
    tellObservers([&](ZjMemberEvents& o) { o.onVerfyCodeResult(path); });
  });
}

void ZjMemberIosAdapter::MemberListener::onConfirmVerifyCodeResult(zjmember::ZjMember*, int32_t result,
                                                                   bool isPerConfirm) {
  onMain([result, isPerConfirm] {
    tellObservers([&](ZjMemberEvents& o) { o.onConfirmVerifyCodeResultIsPerConfirm(result, isPerConfirm); });
  });
}

// Goes to the inner delegate alone. The argument order is fixed by the selector: result, original
// content, signed content.
void ZjMemberIosAdapter::MemberListener::onZhiFuBaoEncryptResult(zjmember::ZjMember*, int32_t result,
                                                                 const std::string& content,
                                                                 const std::string& signedContent) {
  onMain([result, content, signedContent] {
    tellInner(sharedInner(), Inner::signZhiFuBaoDataCallbackOriginContenetSignedContenet,
              {number(result), utf8(content), utf8(signedContent)});
  });
}

void ZjMemberIosAdapter::MemberListener::onZhiFuBaoDecryptResult(zjmember::ZjMember*, int32_t result) {
  onMain([result] { tellInner(sharedInner(), Inner::decryptZhiFuBaoDataCallback, {number(result)}); });
}

void ZjMemberIosAdapter::MemberListener::onWeiXinLoginResult(zjmember::ZjMember*, int32_t result) {
  // Not told to the observers from here. The facade's weixinLoginResult reports a failure, and
  // after a 0 first hands the gateway's session over, so the sign-in is not finished at this
  // point. Weibo and QQ follow the same way.
  onMain([result] { tellInner(sharedInner(), Inner::weixinLoginResult, {number(result)}); });
}

void ZjMemberIosAdapter::MemberListener::onWeiBoLoginResult(zjmember::ZjMember*, int32_t result) {
  onMain([result] { tellInner(sharedInner(), Inner::weiboLoginResult, {number(result)}); });
}

void ZjMemberIosAdapter::MemberListener::onQQLoginResult(zjmember::ZjMember*, int32_t result) {
  onMain([result] { tellInner(sharedInner(), Inner::QQLoginResult, {number(result)}); });
}

void ZjMemberIosAdapter::MemberListener::onZhiFuBaoLoginResult(zjmember::ZjMember*, int32_t result) {
  onMain([result] { tellInner(sharedInner(), Inner::zhiFuBaoLoginResult, {number(result)}); });
}

void ZjMemberIosAdapter::MemberListener::onXiaoMiBindOauthResult(zjmember::ZjMember*, int32_t result,
                                                                 const std::map<std::string, std::string>& oauthData) {
  // Built on the worker thread; a key or value that is not UTF-8 becomes the empty text.
  auto info = NSMutableDictionary::make();
  // Keys that are not UTF-8 all fall on the same empty key, where the last one stays.
  for (const auto& [key, value] : oauthData) info->setObjectForKey(utf8(value), stringFromUTF8String(key));
  // The block shares this dictionary with the worker thread, so it must not be changed once
  // queued.
  onMain([result, info] { tellInner(sharedInner(), Inner::xiaomiBindOauthAuthInfo, {number(result), info}); });
}

void ZjMemberIosAdapter::MemberListener::onQRCodeChannelIdResult(zjmember::ZjMember*, int32_t result,
                                                                 const std::string& channelId) {
  onMain([result, channelId] {
    // The channel's result is passed on as it is; the facade compares it with 200, unlike the
    // image result below, where 0 is success.
    tellInner(sharedInner(), Inner::QRCodeReqChannelIdResuldChannelId, {number(result), utf8(channelId)});
  });
}

void ZjMemberIosAdapter::MemberListener::onQRCodeImageResult(zjmember::ZjMember*, int32_t result,
                                                             const std::string& image) {
  onMain([result, image] {
    // Null tells the observers that there is no image, just as a failed channel request does.
    const Id path = result == 0 ? utf8(image) : nullptr;
    tellObservers([&](ZjMemberEvents& o) { o.onScanQRCodeImageResult(path); });
  });
}

// ---- life cycle

std::shared_ptr<ZjMemberIosAdapter> ZjMemberIosAdapter::instance() {
  // The slot is made once, at the first call; later calls return what it holds.
  static auto& slot = platform::SharedObject<ZjMemberIosAdapter>::make(
      [] { return std::make_shared<ZjMemberIosAdapter>(Passkey()); });
  return slot.get();
}

// No core is made here, so the facade can be used for adding observers before init.
ZjMemberIosAdapter::ZjMemberIosAdapter(Passkey) {}

// For a facade that goes without uninitZjMember. The same order holds: listener off, core stopped,
// core deleted, because the listener is a part of this object.
ZjMemberIosAdapter::~ZjMemberIosAdapter() {
  // The notification centre holds its observers weakly.
  if (reachability_) reachability_->stopNotifier();
  if (member_ == nullptr) return;
  member_->removeListener(&m_ZjMemberListener);
  member_->uninit();
  delete member_;
}

// The table through which performSelector, notifications and timers find the methods. A selector
// missing here makes respondsToSelector fail in tellInner, and the result would be dropped.
void ZjMemberIosAdapter::registerMethods(platform::MethodTable<ZjMemberIosAdapter>& t) {
  t.method(LoginInnerDelegate::updateLoginSession, &ZjMemberIosAdapter::updateLoginSession);
  t.method(LoginInnerDelegate::setUsrAvatarImgResult, &ZjMemberIosAdapter::setUsrAvatarImgResult);
  t.method("reachabilityChanged:", &ZjMemberIosAdapter::reachabilityChanged);
  // The spelling must equal the one in addBecomeActiveNotification.
  t.method("didBecomeAtcive", &ZjMemberIosAdapter::didBecomeAtcive);
  registerQRCodeMethods(t);
  registerOutsideMethods(t);
  registerAlipayMethods(t);
  registerXiaoMiMethods(t);
}

// Also sent as "sdkversion" with the QR scan page's cookies.
std::string ZjMemberIosAdapter::VERSION() { return "1.1.12.53"; }

void ZjMemberIosAdapter::initZjMemberClientVersionPeerIdSignKey(std::int64_t businessType,
                                                                const std::optional<std::string>& clientVersion,
                                                                const std::optional<std::string>& peerId,
                                                                const std::optional<std::string>& signKey) {
  platform::assertMainThread();
  // A second init is ignored while a core exists; other settings take effect only after
  // uninitZjMember. Empty texts pass, null ones do not.
  if (!clientVersion || !peerId || !signKey || member_ != nullptr) return;
  member_ = new zjmember::ZjMember();
  member_->setBundleId(bundleText("CFBundleIdentifier"));
  // The listener and its inner delegate are in place before init, so a result that comes soon
  // after it already has a receiver.
  member_->addListener(&m_ZjMemberListener);
  m_ZjMemberListener.setInnerDelegate(self());
  member_->init(static_cast<int32_t>(businessType), *clientVersion, *peerId, bundleText("CFBundleDisplayName"),
                UIDevice::currentDevice()->identifierForVendor(), *signKey);
  // Own copies, used by the QR-code sign-in and the session hand-over without asking the core.
  businessType_ = businessType;
  clientVersion_ = *clientVersion;
  addNetworkReachableNotification(true);
}

void ZjMemberIosAdapter::uninitZjMember() {
  platform::assertMainThread();
  if (member_ == nullptr) return;
  // First of all, so that results already queued on the main queue find no inner delegate and
  // start no further step while the core is taken down.
  m_ZjMemberListener.setInnerDelegate(nullptr);
  // Ends a QQ sign-in under way, whose answer would have no core to go to.
  freeQQOAuthLogin();
  member_->removeListener(&m_ZjMemberListener);
  // Returns once no task of the core runs, so the core may go at once.
  member_->uninit();
  delete member_;
  // From here on requests return false and the fields give their fallbacks; a new init is possible
  // again.
  member_ = nullptr;
  addNetworkReachableNotification(false);
}

// ---- observers

void ZjMemberIosAdapter::addObserver(const std::shared_ptr<ZjMemberEvents>& observer) {
  platform::assertMainThread();
  if (!observer) return;
  // An entry whose observer is gone no longer counts (its address may be reused).
  std::erase_if(observers_, [](const ObserverEntry& entry) { return entry.observer.expired(); });
  for (const auto& entry : observers_) {
    // Adding an observer twice changes nothing: it keeps its first place and hears each result
    // once.
    if (entry.key == observer.get()) return;
  }
  // Held weakly, so the caller has to keep the observer alive. The raw address serves only for
  // comparison.
  observers_.push_back({observer.get(), observer});
}

// Compares addresses and follows no pointer, so an observer may call this from its own destructor,
// when its weak entry can no longer be locked.
void ZjMemberIosAdapter::removeObserver(const ZjMemberEvents* observer) {
  platform::assertMainThread();
  std::erase_if(observers_, [observer](const ObserverEntry& entry) { return entry.key == observer; });
}

// A list of strong pointers in the order of adding. A round of calls works on this copy, so an
// observer removed during the round is still told once.
std::vector<std::shared_ptr<ZjMemberEvents>> ZjMemberIosAdapter::observers() const {
  std::vector<std::shared_ptr<ZjMemberEvents>> alive;
  for (const auto& entry : observers_) {
    if (auto observer = entry.observer.lock()) alive.push_back(std::move(observer));
  }
  return alive;
}

// ---- requests

bool ZjMemberIosAdapter::loginByUserNamePasswordVerifyCode(const std::optional<std::string>& userName,
                                                          const std::optional<std::string>& password,
                                                          const std::optional<std::string>& verifyCode) {
  platform::assertMainThread();
  // True means that the request was passed on, not that the sign-in succeeded; onLoginResult tells
  // that.
  if (!userName || !password || member_ == nullptr) return false;
  // The core is given the name in GB18030 bytes. A text that cannot be encoded goes on unchanged.
  // The password is not converted.
  const std::string name = getGBKCString(*userName).value_or(*userName);
  // An empty code counts as none, so a blank input field leads to the plain sign-in.
  if (!verifyCode || verifyCode->empty()) {
    // Refused while a sign-in runs: that one's result reaches the observers.
    (void)member_->loginByUserName(name, *password);
  } else {
    // Refused while a sign-in runs: that one's result reaches the observers.
    (void)member_->loginByUserName(name, *password, *verifyCode);
  }
  return true;
}

bool ZjMemberIosAdapter::loginByUserId(std::uint64_t userId) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused while a sign-in runs: that one's result reaches the observers.
  (void)member_->loginByUserId(userId);
  return true;
}

bool ZjMemberIosAdapter::loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(
    std::uint64_t userId, const std::optional<std::string>& sessionId, std::int64_t sessionType,
    std::int64_t fromBusinessType) {
  platform::assertMainThread();
  // Only a missing session id is refused here; an empty one is passed on. The two types are
  // narrowed to the core's 32 bits.
  if (member_ == nullptr || !sessionId) return false;
  // Refused while a sign-in runs: that one's result reaches the observers.
  (void)member_->loginBySessionId(userId, *sessionId, static_cast<int32_t>(sessionType),
                                  static_cast<int32_t>(fromBusinessType));
  return true;
}

bool ZjMemberIosAdapter::loginByDeviceInfo() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused while a sign-in runs: that one's result reaches the observers.
  (void)member_->loginByDeviceInfo();
  return true;
}

// This and the next two answer at once from the core and are false without one, so false does not
// tell a missing core from a plain no.
bool ZjMemberIosAdapter::isHaveAutoLoginInfo() { return member_ != nullptr && member_->isHaveAutoLoginInfo(); }
bool ZjMemberIosAdapter::cleanAutoLoginInfo() { return member_ != nullptr && member_->cleanAutoLoginInfo(); }
bool ZjMemberIosAdapter::canUseDeviceInfoLogin() { return member_ != nullptr && member_->canUseDeviceInfoLogin(); }

// The end of the session is told through onLogoutResult and the logout notification, not by the
// value returned.
bool ZjMemberIosAdapter::logout() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused only without init, which a core here has had.
  (void)member_->logout();
  return true;
}

// The answer comes as onUserInfoResult; the new fields are then read from the accessors below.
bool ZjMemberIosAdapter::requestUserInfo() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused while signed out: there is no user to ask about.
  (void)member_->requestUserInfo();
  return true;
}

bool ZjMemberIosAdapter::requestUserInfoWithVasId(std::int64_t vasId) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused while signed out: there is no user to ask about.
  (void)member_->requestUserInfo(vasId);
  return true;
}

// Asks the core's status at each call, so it may change between two calls while the worker
// finishes a sign-in.
bool ZjMemberIosAdapter::isLogined() const { return status() == zjmember::MemberStatusSignedIn; }

bool ZjMemberIosAdapter::cancel() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  member_->cancel();
  return true;
}

// The flag goes to the core unchanged. The facade's own calls, after a lost session or a regained
// network, pass false.
bool ZjMemberIosAdapter::heartBeat(bool repeat) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  member_->heartBeat(repeat);
  return true;
}

bool ZjMemberIosAdapter::cancelAutoHeartBeat() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  member_->cancelAutoHeartBeat();
  return true;
}

// False only without a core: then there is no session to keep alive.
void ZjMemberIosAdapter::updateLoginSession() { (void)heartBeat(false); }

// ---- verification codes and profile services

bool ZjMemberIosAdapter::requestVerifyCode() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused only without init, which a core here has had.
  (void)member_->requestVerifyCode();
  return true;
}

bool ZjMemberIosAdapter::perConfirmVerifyCode(const std::optional<std::string>& code) {
  platform::assertMainThread();
  // An empty code is refused before it reaches the core. The outcome of one that is sent comes
  // through onConfirmVerifyCodeResult.
  if (!code || code->empty() || member_ == nullptr) return false;
  // Refused only without init, which a core here has had.
  (void)member_->perConfirmVerifyCode(*code);
  return true;
}

bool ZjMemberIosAdapter::requestCityList() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  // Refused while signed out, checked above.
  (void)member_->requestCityList();
  return true;
}

namespace {

// Shared by the profile requests that write this line and return false when nobody is signed in.
constexpr char kNotSignedIn[] = "未登录...";

}  // namespace

bool ZjMemberIosAdapter::modifyUserInfoVerifyCode(const std::shared_ptr<NSDictionary>& info,
                                                  const std::optional<std::string>& verifyCode) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  if (!member_->isLogined()) {
    consoleLine(kNotSignedIn);
    return false;
  }
  std::map<std::string, std::string> pairs;
  // A null dictionary leaves the map empty, and the request is made all the same.
  if (info) {
    for (const std::string& key : info->allKeys()) {
      // The core takes texts only, so each value goes as its description: the number 5 becomes
      // "5". A null value becomes the empty text, and the key is still sent.
      const Id value = info->objectForKey(key);
      pairs[key] = value ? value->description() : std::string();
    }
  }
  // Refused while signed out, checked above.
  (void)member_->modifyUserInfo(pairs, verifyCode.value_or(""));
  return true;
}

bool ZjMemberIosAdapter::requestRecomendUserImageList() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  if (!member_->isLogined()) {
    consoleLine(kNotSignedIn);
    return false;
  }
  // Refused while signed out, checked above.
  (void)member_->requestRecomendUserImageList();
  return true;
}

bool ZjMemberIosAdapter::setRecomendUserImage(std::int64_t recommendId) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  if (!member_->isLogined()) {
    consoleLine(kNotSignedIn);
    return false;
  }
  // Refused while signed out, checked above.
  (void)member_->setRecomendUserImage(recommendId);
  return true;
}

// Writes the picture as a JPEG file and gives the core its path. The file has to outlast this
// call, because the upload runs later; it is removed when the upload's result arrives.
bool ZjMemberIosAdapter::setUserAvatarImage(const std::shared_ptr<UIImage>& image) {
  platform::assertMainThread();
  if (!image || member_ == nullptr) {
    consoleLine("未初始化或image为nil");
    return false;
  }
  // Checked before the file is written, so a refused call leaves no picture on disk.
  if (!member_->isLogined()) {
    consoleLine(kNotSignedIn);
    return false;
  }
  // Only makes the folder: one that cannot be made is reported there, and the write below fails.
  (void)platform::AppHome::lookUpFolder(platform::AppHome::documents());
  const std::string path = avatarJpgFilePath();
  // The write's outcome is not examined: an upload of a missing file fails on its own.
  if (auto jpeg = UIImageJPEGRepresentation(*image, 1.0)) (void)platform::writeFileAtomically(path, jpeg->toString());
  // Refused while signed out, checked above.
  (void)member_->setUserAvatarImage(path);
  return true;
}

// One fixed path for writing, uploading and removing, so the clean-up needs no record of which
// file was sent.
std::string ZjMemberIosAdapter::avatarJpgFilePath() const {
  return zjexternal::appendPath(NSHomeDirectory(), "Documents/zjiossdk-usrAvatarImageTemp.jpg");
}

// A missing file is no error here, so this may run after an upload whose picture was never
// written.
void ZjMemberIosAdapter::cleanAvatarUploadImageTempFile() {
  const std::string path = avatarJpgFilePath();
  auto files = NSFileManager::defaultManager();
  // A temporary file left behind is written over by the next upload.
  if (files->fileExistsAtPath(path)) (void)files->removeItemAtPathError(path);
}

void ZjMemberIosAdapter::setUsrAvatarImgResult() { cleanAvatarUploadImageTempFile(); }

// ---- other applications

bool ZjMemberIosAdapter::isWeixinAppInstalled() const {
  // Asks whether some application opens the "weixin" scheme; WeChat itself is not contacted.
  return UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString("weixin://"));
}


// Offers the URL to each library in turn; the first that takes it ends the search. The facade is
// passed as delegate, so WeChat and Weibo answers come back to onResp and didReceiveWeiboResponse.
// The calling application's name is not looked at.
bool ZjMemberIosAdapter::handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                                            const std::optional<std::string>&) {
  platform::assertMainThread();
  auto me = self();
  if (WXApi::handleOpenURLDelegate(url, me)) return true;
  if (TencentOAuth::HandleOpenURL(url)) return true;
  if (WeiboSDK::handleOpenURLDelegate(url, me)) return true;
  // What remains is Alipay's, known by the host "safepay". A null URL or one without a host is
  // nobody's and gives false.
  if (!url || !url->host() || *url->host() != "safepay") return false;
  // A hint only: the membership changes when the member service's user information says so.
  auto alipay = AlipaySDK::defaultService();
  alipay->processAuth_V2ResultStandbyCallback(url, [](const std::shared_ptr<NSDictionary>& result) {
    consoleLine("AppDelegate result = " + loggableAlipayResult(result));
    const std::string text = result ? platform::stringValue(result->objectForKey("result")) : "";
    // Picks the authorisation code out of the "&"-separated result, and logs it masked.
    for (const auto& [name, value] : ampersandPieces(text)) {
      if (name == "auth_code") consoleLine("authCode = " + platform::log::maskedSecret(value));
    }
  });
  consoleLine("hendle url is:" + loggableResultURL(*url));
  // The same URL also goes to the payment handler, since the host does not tell an authorisation
  // from a payment.
  alipay->processOrderWithPaymentResultStandbyCallback(url, [](const std::shared_ptr<NSDictionary>& result) {
    consoleLine("processOrderWithPaymentResult result = " + loggableAlipayResult(result));
  });
  return true;
}

// ---- reachability

void ZjMemberIosAdapter::addNetworkReachableNotification(bool on) {
  platform::assertMainThread();
  auto center = NSNotificationCenter::defaultCenter();
  // A running monitor is taken down whatever the flag says, so switching on twice leaves one
  // registration and one monitor, not two.
  if (reachability_) {
    center->removeObserverNameObject(this, kReachabilityChangedNotification, nullptr);
    reachability_->stopNotifier();
    reachability_ = nullptr;
  }
  if (!on) return;
  // Registered before the monitor starts, so its first change is not missed.
  center->addObserverSelectorNameObject(self(), "reachabilityChanged:", kReachabilityChangedNotification, nullptr);
  reachability_ = Reachability::reachabilityWithHostName(loginHost());
  // Always true for a new monitor.
  (void)reachability_->startNotifier();
}

void ZjMemberIosAdapter::reachabilityChanged(std::shared_ptr<NSNotification> notification) {
  // The notification's sender is the monitor; another sender, or none, is ignored.
  auto monitor = notification ? cast<Reachability>(notification->object()) : nullptr;
  if (monitor) updateInterfaceWithReachability(monitor);
}

void ZjMemberIosAdapter::updateInterfaceWithReachability(const std::shared_ptr<Reachability>& monitor) {
  platform::assertMainThread();
  if (!monitor) return;
  switch (monitor->currentReachabilityStatus()) {
    case ReachableViaWWAN:
    case ReachableViaWiFi:
      // One heartbeat for each return of the network: going from Wi-Fi to mobile data sends
      // nothing, while Wi-Fi, no network and mobile data in turn send one at the end. A link that
      // still needs a connection set up does not count yet and leaves the flag as it is.
      if (monitor->connectionRequired() || isNetworkAvailable_) return;
      isNetworkAvailable_ = true;
      // False only without a core: then there is no session to keep alive.
      (void)heartBeat(false);
      return;
    case NotReachable:
      // Arms the heartbeat for the next time the network is reachable.
      isNetworkAvailable_ = false;
      return;
  }
}

void ZjMemberIosAdapter::addBecomeActiveNotification(bool on) {
  platform::assertMainThread();
  auto center = NSNotificationCenter::defaultCenter();
  // Removes the earlier registration first; otherwise a repeated switch-on would call
  // didBecomeAtcive twice for each activation.
  if (observesBecomeActive_) center->removeObserverNameObject(this, UIApplicationDidBecomeActiveNotification, nullptr);
  observesBecomeActive_ = on;
  if (on) center->addObserverSelectorNameObject(self(), "didBecomeAtcive", UIApplicationDidBecomeActiveNotification, nullptr);
}

// ---- the signed-in user

std::optional<zjmember::ZjUserInfo> ZjMemberIosAdapter::record() const {
  // No value means no core. With a core there is a record even when nobody is signed in, so the
  // fields then show what that record holds.
  if (member_ == nullptr) return std::nullopt;
  return member_->getUserInfo();
}

// Reads one number or flag from a new copy of the record and casts it to the accessor's type;
// without a core it gives the fallback. Two accessors called in turn may see different records, so
// values that belong together should come from a single record().
template <typename T, typename F>
T ZjMemberIosAdapter::field(T fallback, F read) const {
  auto r = record();
  return r ? static_cast<T>(read(*r)) : fallback;
}

// The text counterpart of field: calls the given getter and decodes its GB18030 bytes. Null means
// no core, while the empty text means an empty or undecodable value.
std::optional<std::string> ZjMemberIosAdapter::gbField(std::string (zjmember::ZjUserInfo::*get)() const) const {
  auto r = record();
  if (!r) return std::nullopt;
  return stringFromCPPString(((*r).*get)());
}

// The core is asked for both, not the copies kept at init, and 0 stands for no core.
std::int32_t ZjMemberIosAdapter::status() const { return member_ ? member_->getStatus() : 0; }
std::int64_t ZjMemberIosAdapter::businessType() const { return member_ ? member_->getBusinessType() : 0; }

using UI = zjmember::ZjUserInfo;

// 0 without a core, so a caller cannot take it for a user.
std::uint64_t ZjMemberIosAdapter::userId() const { return field<std::uint64_t>(0, [](const UI& u) { return u.getUserID(); }); }
std::uint64_t ZjMemberIosAdapter::userNewNo() const {
  return field<std::uint64_t>(0, [](const UI& u) { return u.getUserNewNo(); });
}
// Falls back to -1, which keeps a missing core apart from a stored 0. payId, rank, order and role
// do the same.
std::int64_t ZjMemberIosAdapter::account() const { return field<std::int64_t>(-1, [](const UI& u) { return u.getAccount(); }); }

std::optional<std::string> ZjMemberIosAdapter::userName() const { return gbField(&UI::getUserName); }
std::optional<std::string> ZjMemberIosAdapter::nickName() const { return gbField(&UI::getNickName); }

// Decoded as UTF-8, not GB18030 as most texts here. Bytes that do not decode give null, so a
// damaged id is not passed on as an empty one.
std::optional<std::string> ZjMemberIosAdapter::sessionId() const {
  auto r = record();
  if (!r) return std::nullopt;
  return platform::text::decode(r->getSessionID(), NSStringEncoding::UTF8);
}

// Handled like the session id: null both without a core and for bytes that are not UTF-8.
std::optional<std::string> ZjMemberIosAdapter::jumpKey() const {
  auto r = record();
  if (!r) return std::nullopt;
  return platform::text::decode(r->getJumpKey(), NSStringEncoding::UTF8);
}

std::optional<std::string> ZjMemberIosAdapter::pictureUrl() const { return gbField(&UI::getImgURL); }
std::optional<std::string> ZjMemberIosAdapter::registerTime() const { return gbField(&UI::getRegister); }
std::optional<std::string> ZjMemberIosAdapter::payName() const { return gbField(&UI::getPayName); }
std::optional<std::string> ZjMemberIosAdapter::expireDate() const { return gbField(&UI::getExpireDate); }
std::optional<std::string> ZjMemberIosAdapter::country() const { return gbField(&UI::getCountry); }
std::optional<std::string> ZjMemberIosAdapter::province() const { return gbField(&UI::getProvince); }
std::optional<std::string> ZjMemberIosAdapter::city() const { return gbField(&UI::getCity); }

// The one profile text the record keeps in UTF-8; through gbField its Chinese characters would
// come out garbled. Undecodable bytes give the empty text.
std::optional<std::string> ZjMemberIosAdapter::persnalSign() const {
  auto r = record();
  if (!r) return std::nullopt;
  return stringFromUTF8String(r->getPersonalSign());
}

std::optional<std::string> ZjMemberIosAdapter::sex() const { return gbField(&UI::getSex); }
std::optional<std::string> ZjMemberIosAdapter::birthDay() const { return gbField(&UI::getBirthday); }
std::optional<std::string> ZjMemberIosAdapter::otherVipInfoErr() const { return gbField(&UI::getInnerErrDes); }
std::optional<std::string> ZjMemberIosAdapter::otherExpireDate() const { return gbField(&UI::getOtherExpireDate); }
std::optional<std::string> ZjMemberIosAdapter::otherPayName() const { return gbField(&UI::getOtherPayName); }
std::optional<std::string> ZjMemberIosAdapter::otherRegisterTime() const { return gbField(&UI::getOtherRegister); }

// Without a core the user counts as no member, so nothing is unlocked by a missing record.
MemberVipStatus ZjMemberIosAdapter::isVip() const {
  return field<MemberVipStatus>(MemberVipStatuses::notMember, [](const UI& u) { return u.getIsVip(); });
}
std::int64_t ZjMemberIosAdapter::isYear() const { return field<std::int64_t>(0, [](const UI& u) { return u.getIsYear(); }); }
MemberVipType ZjMemberIosAdapter::vipType() const { return field<MemberVipType>(0, [](const UI& u) { return u.getVasType(); }); }
std::int64_t ZjMemberIosAdapter::vipLevel() const { return field<std::int64_t>(0, [](const UI& u) { return u.getVipLevel(); }); }
// Here -1 means no core, whereas isYear, vipType and vipLevel give 0 for it.
std::int64_t ZjMemberIosAdapter::payId() const { return field<std::int64_t>(-1, [](const UI& u) { return u.getPayId(); }); }
std::int32_t ZjMemberIosAdapter::rank() const { return field<std::int32_t>(-1, [](const UI& u) { return u.getRank(); }); }
std::int64_t ZjMemberIosAdapter::order() const { return field<std::int64_t>(-1, [](const UI& u) { return u.getOrder(); }); }
std::int32_t ZjMemberIosAdapter::role() const { return field<std::int32_t>(-1, [](const UI& u) { return u.getRole(); }); }
bool ZjMemberIosAdapter::isSubAccount() const { return field<bool>(false, [](const UI& u) { return u.getIsSubAccount(); }); }
bool ZjMemberIosAdapter::isSpecialNum() const { return field<bool>(false, [](const UI& u) { return u.getIsSpecialNum(); }); }
bool ZjMemberIosAdapter::isRemind() const { return field<bool>(false, [](const UI& u) { return u.getIsRemind(); }); }
bool ZjMemberIosAdapter::isAutoDeduct() const { return field<bool>(false, [](const UI& u) { return u.getIsAutoDeduct(); }); }
std::int32_t ZjMemberIosAdapter::vipGrow() const { return field<std::int32_t>(0, [](const UI& u) { return u.getVipGrow(); }); }
std::int32_t ZjMemberIosAdapter::vipDayGrow() const {
  return field<std::int32_t>(0, [](const UI& u) { return u.getVipDayGrow(); });
}
std::int32_t ZjMemberIosAdapter::todayScore() const {
  return field<std::int32_t>(0, [](const UI& u) { return u.getTodayScore(); });
}
// From here on the accessors read the record's second set of membership fields. Their fallbacks
// equal those of the first set, so both can be handled alike.
MemberVipStatus ZjMemberIosAdapter::otherIsVip() const {
  return field<MemberVipStatus>(MemberVipStatuses::notMember, [](const UI& u) { return u.getOtherIsVip(); });
}
std::int64_t ZjMemberIosAdapter::otherVipLevel() const {
  return field<std::int64_t>(0, [](const UI& u) { return u.getOtherVipLevel(); });
}
std::int32_t ZjMemberIosAdapter::otherVasType() const {
  return field<std::int32_t>(0, [](const UI& u) { return u.getOtherVasType(); });
}
// -1 without a core, as payId gives.
std::int64_t ZjMemberIosAdapter::otherPayId() const {
  return field<std::int64_t>(-1, [](const UI& u) { return u.getOtherPayId(); });
}
std::int32_t ZjMemberIosAdapter::otherVipGrow() const {
  return field<std::int32_t>(0, [](const UI& u) { return u.getOtherVipGrow(); });
}
std::int32_t ZjMemberIosAdapter::otherVipDayGrow() const {
  return field<std::int32_t>(0, [](const UI& u) { return u.getOtherVipDayGrow(); });
}
bool ZjMemberIosAdapter::otherIsAutoDeduct() const {
  return field<bool>(false, [](const UI& u) { return u.getOtherIsAutoDeduct(); });
}
bool ZjMemberIosAdapter::otherIsRemind() const {
  return field<bool>(false, [](const UI& u) { return u.getOtherIsRemind(); });
}
std::int64_t ZjMemberIosAdapter::otherIsYear() const {
  return field<std::int64_t>(0, [](const UI& u) { return u.getOtherIsYear(); });
}

// ---- result texts

std::string ZjMemberIosAdapter::statusMessageWith(int code) const {
  // Built at the first call and kept. The codes lie in blocks by source: up to 16 the member
  // service, 101 to 105 WeChat, parsing and network, 111 to 113 Weibo, 121 to 127 Alipay, 150 to
  // 170 Xiaomi, 181 to 183 QQ. The Xiaomi block follows xiaomiErrorCode, where for example -1
  // becomes 151 and -18 becomes 168. A new result code needs an entry here.
  static const std::map<int, const char*> texts = {
      {0, "操作成功"},
      {1, "sessionid非法"},
      {2, "账号不存在"},
      {3, "密码错误"},
      {4, "sessionid不存在，(kickouted)"},
      {5, "session 超时"},
      {6, "账号异常，需要设置验证码重新登陆"},
      {7, "账号被锁定"},
      {8, "服务器内部升级中，可重试"},
      {9, "key超时，RSA密码过期（需更新密钥）"},
      {10, "无效token"},
      {11, "appName不匹配"},
      {12, "deviceId等获取错误"},
      {13, "App信息缺失(appName deviceId sdkVersion)"},
      {14, "Loginkey无效"},
      {15, "Loginkey校验失败"},
      {16, "loginkey服务失败"},
      {101, "微信用户拒绝授权"},
      {102, "微信用户取消"},
      {103, "微信登录，未知错"},
      {104, "json解析错误"},
      {105, "网络问题，httpcode不是200"},
      {111, "微博用户拒绝授权"},
      {112, "微博用户取消"},
      {113, "微博登录,未知错误"},
      {121, "支付宝登录,用户中途取消"},
      {122, "支付宝登录,系统异常"},
      {123, "支付宝登录,网络连接出错"},
      {124, "支付宝登录,账户已冻结"},
      {125, "支付宝登录,userId转换问题"},
      {126, "支付宝登录,授权系统异常"},
      {127, "支付宝登录,数据解密失败"},
      {181, "QQ用户取消"},
      {182, "QQ授权登录失败"},
      {183, "QQ授权登录网络出问题"},
      {150, "小米登录，未知错误"},
      {151, "小米登录，session失效"},
      {153, "小米登录，业务来源无效"},
      {154, "小米登录，生成帐号失效"},
      {155, "小米登录,查询绑定是吧"},
      {156, "小米登录,帐号密码错误"},
      {157, "小米登录,getuid失败"},
      {158, "小米登录,签名校验不通过"},
      {159, "小米登录,登录态校验不通过"},
      {160, "小米登录,查询历史uid失败"},
      {161, "小米登录,调用bind接口失败"},
      {162, "小米登录,防刷机制屏蔽"},
      {163, "小米登录,state非法"},
      {164, "小米登录,接受小米的code失败"},
      {165, "小米登录,用codeh换token失败"},
      {166, "小米登录,用token拉去小米帐号信息失败"},
      {167, "小米登录,查询历史伪id失败"},
      {168, "小米登录,生成伪id失败"},
      {169, "小米登录,用户取消"},
      {170, "小米登录,Token过期"},
  };
  // Looked up with find, as operator[] would add an empty entry for each unknown code. A code
  // without an entry gets the general text.
  auto found = texts.find(code);
  return found != texts.end() ? found->second : "未知错误";
}

std::string ZjMemberIosAdapter::verifyStatusMessageWith(int code) const {
  // Kept apart from the table above, because verification codes have their own numbering, so the
  // caller must know which request a code came from.
  static const std::map<int, const char*> texts = {
      {200, "验证码正确"},
      {400, "VERIFY_KEY长度错误"},
      {403, "验证码错误"},
      {404, "验证码重复验证"},
      {405, "验证码超时(超时时间为10分钟)"},
      {406, "VERIFY_KEY错误"},
      {407, "验证码类型t不存在"},
      {408, "验证码类型t不匹配, 避免利用简单验证码绕过复杂验证码"},
      {411, "禁止访问"},
      {504, "超过预校验次数"},
      {-10, "网络错误"},
  };
  // Unknown codes end in the same general text as above.
  auto found = texts.find(code);
  return found != texts.end() ? found->second : "未知错误";
}

// ---- text helpers

std::optional<std::string> ZjMemberIosAdapter::gbkString(const char* bytes) {
  // Null in gives null out; strlen below must not see it.
  if (bytes == nullptr) return std::nullopt;
  // Reads up to the first zero byte. GB18030 contains GBK, so GBK bytes decode as well.
  return platform::text::decode(std::string_view(bytes, std::strlen(bytes)), NSStringEncoding::GB18030);
}

// Goes through c_str, so a text with a zero byte inside is cut there. Failure gives the empty
// text, which callers cannot tell from an empty input.
std::string ZjMemberIosAdapter::stringFromCPPString(const std::string& bytes) {
  return gbkString(bytes.c_str()).value_or("");
}

// Decodes the full length, zero bytes included. The QR-code poll relies on the empty result for
// invalid bytes to discard an answer before parsing it.
std::string ZjMemberIosAdapter::stringFromUTF8String(const std::string& bytes) {
  return platform::text::decode(bytes, NSStringEncoding::UTF8).value_or("");
}

// The way back, from the facade's UTF-8 to the core's bytes. Null tells that the text could not be
// encoded, and the caller chooses the substitute.
std::optional<std::string> ZjMemberIosAdapter::getGBKCString(const std::string& text) {
  return platform::text::encode(text, NSStringEncoding::GB18030);
}
