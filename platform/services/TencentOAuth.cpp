#include "platform/services/TencentOAuth.h"

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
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
  return true;
}

bool TencentOAuth::HandleOpenURL(const std::shared_ptr<NSURL>& url) {
  auto oauth = live().copy().lock();
  if (!url || !oauth || oauth->appId_.empty() || !url->scheme() || *url->scheme() != "tencent" + oauth->appId_)
    return false;
  auto answer = clientLibraryAnswerOfURL(url);
  const std::string openId = platform::stringValue(answer->objectForKey("openid"));
  const std::string token = platform::stringValue(answer->objectForKey("access_token"));
  Id delegate = oauth->delegate_.lock();
  if (!openId.empty() && !token.empty()) {
    oauth->openId_ = openId;
    oauth->accessToken_ = token;
    if (delegate && delegate->respondsToSelector(TencentSessionDelegate::tencentDidLogin))
      delegate->performSelector(TencentSessionDelegate::tencentDidLogin);
  } else if (delegate && delegate->respondsToSelector(TencentSessionDelegate::tencentDidNotLogin)) {
    const bool cancelled = platform::stringValue(answer->objectForKey("cancelled")) == "1";
    delegate->performSelector(TencentSessionDelegate::tencentDidNotLogin, {platform::num(cancelled)});
  }
  return true;
}
