/*
 * Ties one OAuth object at a time to the answer URLs meant for it. A shared slot holds a weak
 * reference to the object made last; the static methods look it up there, so callers need no
 * pointer to it. The usual order is make the object, authorise, build an answer with one of the
 * URL makers, then pass it to HandleOpenURL, which stores the result and calls the delegate. The
 * flag asked_ links these steps: authorising sets it, the URL makers need it, and HandleOpenURL
 * clears it.
 */
#include "platform/services/TencentOAuth.h"

#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/WXApi.h"

namespace {
platform::SharedValue<std::weak_ptr<TencentOAuth>>& live() {
  static auto& slot = platform::SharedValue<std::weak_ptr<TencentOAuth>>::make();
  return slot;
}
}  // namespace

std::shared_ptr<TencentOAuth> TencentOAuth::initWithAppIdAndDelegate(const std::string& appId, const Id& delegate) {
  auto oauth = std::make_shared<TencentOAuth>(Passkey(), appId, delegate);
  live().with([&](std::weak_ptr<TencentOAuth>& w) { w = oauth; });
  return oauth;
}

TencentOAuth::TencentOAuth(Passkey, std::string appId, const Id& delegate)
    : appId_(std::move(appId)), delegate_(delegate) {}

bool TencentOAuth::authorizeInSafari(const std::vector<std::string>& permissions, bool inSafari) {
  std::string line = "TencentOAuth authorize:";
  for (const auto& p : permissions) line += " " + p;
  platform::noteStandInCall(line + (inSafari ? " inSafari" : ""));
  permissions_ = permissions;
  asked_ = true;
  return true;
}

bool TencentOAuth::HandleOpenURL(const std::shared_ptr<NSURL>& url) {
  // The locked pointer keeps the object alive to the end of the call, even if the delegate drops
  // its own reference in its callback.
  auto oauth = live().copy().lock();
  if (!url || !oauth || oauth->appId_.empty() || !url->scheme() || *url->scheme() != "tencent" + oauth->appId_)
    return false;
  auto answer = clientLibraryAnswerOfURL(url);
  auto item = [&](const char* key) { return platform::stringValue(answer->objectForKey(key)); };
  // Presence is checked apart from the text, because a "ret" that is there decides alone: "ret=-1"
  // is no login even with both "openid" and "access_token".
  const bool hasRet = answer->objectForKey("ret") != nullptr;
  const std::string ret = item("ret");
  const std::string openId = item("openid");
  const std::string token = item("access_token");
  Id delegate = oauth->delegate_.lock();
  auto tell = [&](const char* selector, const std::vector<Id>& args) {
    if (delegate && delegate->respondsToSelector(selector)) delegate->performSelector(selector, args);
  };
  // Cleared before the delegate is called, so a delegate that authorises again from its callback
  // leaves the flag set.
  oauth->asked_ = false;
  if (hasRet ? ret == "0" : (!openId.empty() && !token.empty())) {
    // Both fields are stored first, so the delegate can read them inside tencentDidLogin.
    oauth->openId_ = openId;
    oauth->accessToken_ = token;
    tell(TencentSessionDelegate::tencentDidLogin, {});
  } else if (ret == "network") {
    tell(TencentSessionDelegate::tencentDidNotNetWork, {});
  } else {
    const bool cancelled = ret == "cancel" || item("cancelled") == "1";
    tell(TencentSessionDelegate::tencentDidNotLogin, {platform::num(cancelled)});
  }
  return true;
}

// The items are joined as they stand. Building a URL leaves asked_ set, so several answers can be
// made for one request until one is handled.
std::shared_ptr<NSURL> TencentOAuth::answerURL(const std::string& items) {
  auto oauth = live().copy().lock();
  if (!oauth || !oauth->asked_ || oauth->appId_.empty()) return nullptr;
  return NSURL::URLWithString("tencent" + oauth->appId_ + "://qzapp/auth?" + items);
}

std::shared_ptr<NSURL> TencentOAuth::authoriseURL(const std::string& account) {
  const auto token = outsideCredential("qqtoken", account);
  if (!token) return nullptr;
  return answerURL("ret=0&openid=" + account + "&access_token=" + *token);
}

std::shared_ptr<NSURL> TencentOAuth::refuseURL() { return answerURL("ret=refused"); }
std::shared_ptr<NSURL> TencentOAuth::cancelURL() { return answerURL("ret=cancel"); }
std::shared_ptr<NSURL> TencentOAuth::noNetworkURL() { return answerURL("ret=network"); }
