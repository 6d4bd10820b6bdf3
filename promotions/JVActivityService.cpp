/*
 * Sends one fixed query through a lazily made request manager and relays the result to a weakly
 * held delegate. The manager reports back to the service, which forwards data or an error by
 * message name through tellDelegate.
 */
#include "promotions/JVActivityService.h"

#include "platform/core/NSBundle.h"
#include "service/api/ZJDefaultServer.h"

std::shared_ptr<ZJServer> JVActivityAPIManager::server() { return ZJDefaultServer::sharedServer(); }

std::shared_ptr<JVActivityAPIManager> JVActivityService::apiManager() {
  if (!apiManager_) {
    apiManager_ = std::make_shared<JVActivityAPIManager>();
    // Set once, when the manager is made; later requests reuse both the manager and this link.
    apiManager_->setDelegate(selfAs<JVActivityService>());
  }
  return apiManager_;
}

void JVActivityService::requestActivityData() {
  // A bundle without a version sends an empty text, so the parameter is present either way.
  const Id version = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
  apiManager()->loadDataWithParams(NSDictionary::make({
      {"system_type", platform::str("1")},
      {"user_type", platform::str("1")},
      {"version", version ? version : platform::str("")},
      {"province", platform::str("no_limit")},
      {"operator", platform::str("no_limit")},
  }));
}

void JVActivityService::tellDelegate(const char* selector, const Id& value) {
  // The local strong reference keeps the delegate alive between the check and the call.
  auto delegate = this->delegate();
  if (delegate && delegate->respondsToSelector(selector)) delegate->performSelector(selector, {value});
}

void JVActivityService::apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>&, const Id& data) {
  tellDelegate(JVActivityServiceDelegate::finishRequestWithData, data);
}

void JVActivityService::apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&,
                                                  const std::shared_ptr<NSError>& error) {
  tellDelegate(JVActivityServiceDelegate::finishRequestWithError, error);
}

void JVActivityService::apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&,
                                                             const std::shared_ptr<NSError>&) {}
