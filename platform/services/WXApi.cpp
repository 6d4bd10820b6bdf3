#include "platform/services/WXApi.h"

#include <sstream>

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"

namespace {
struct Registration {
  std::optional<std::string> appId;
  std::optional<std::string> description;
};
platform::SharedValue<Registration>& registration() {
  static auto& slot = platform::SharedValue<Registration>::make();
  return slot;
}
}  // namespace

std::shared_ptr<NSDictionary> clientLibraryAnswerOfURL(const std::shared_ptr<NSURL>& url) {
  NSDictionary::Map items;
  if (!url) return NSDictionary::make(std::move(items));
  if (url->host()) items["type"] = NSString::make(*url->host());
  std::istringstream query(url->query().value_or(""));
  for (std::string item; std::getline(query, item, '&');) {
    if (item.empty()) continue;
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    items[platform::path::removingPercentEncoding(key).value_or(key)] = NSString::make(platform::path::removingPercentEncoding(value).value_or(value));
  }
  return NSDictionary::make(std::move(items));
}

bool WXApi::registerAppWithDescription(const std::string& appId, const std::string& description) {
  platform::noteStandInCall("WXApi registerApp: " + appId + " withDescription: " + description);
  if (appId.empty()) return false;
  registration().with([&](Registration& r) {
    r.appId = appId;
    r.description = description;
  });
  return true;
}

std::optional<std::string> WXApi::registeredAppId() { return registration().copy().appId; }
std::optional<std::string> WXApi::registeredDescription() { return registration().copy().description; }

bool WXApi::handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate) {
  platform::noteStandInCall("WXApi handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  const auto appId = registeredAppId();
  if (!url || !appId || !url->scheme() || *url->scheme() != *appId) return false;
  if (delegate && delegate->respondsToSelector(WXApiDelegate::onResp))
    delegate->performSelector(WXApiDelegate::onResp, {clientLibraryAnswerOfURL(url)});
  return true;
}

bool WXApi::isWXAppInstalled() {
  // The application object is above this layer; the device state lists the installed schemes.
  return false;
}
