#include "platform/services/WeiboSDK.h"

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/services/WXApi.h"
#include "platform/core/StandInJournal.h"

namespace {
platform::SharedValue<std::optional<std::string>>& appKey() {
  static auto& slot = platform::SharedValue<std::optional<std::string>>::make();
  return slot;
}
}  // namespace

bool WeiboSDK::registerApp(const std::string& key) {
  if (key.empty()) return false;
  appKey().with([&](std::optional<std::string>& k) { k = key; });
  return true;
}

std::optional<std::string> WeiboSDK::registeredAppKey() { return appKey().copy(); }

bool WeiboSDK::handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate) {
  platform::noteStandInCall("WeiboSDK handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  const auto key = registeredAppKey();
  if (!url || !key || !url->scheme() || *url->scheme() != "wb" + *key) return false;
  if (delegate && delegate->respondsToSelector(WeiboSDKDelegate::didReceiveWeiboResponse))
    delegate->performSelector(WeiboSDKDelegate::didReceiveWeiboResponse, {clientLibraryAnswerOfURL(url)});
  return true;
}
