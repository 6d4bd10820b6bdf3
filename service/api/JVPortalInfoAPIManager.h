#pragma once
// The second generation's portal query: GET "<portal server>/v2/queryportal", no parameters,
// on the shared portal server, whose parser reads the reply. A transport failure (any code
// below 500 or above 900) is sent once more after 0.5 s; a portal status code is not.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/api/ZJBaseAPIManager.h"

class JVPortalInfoAPIManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol {
  VELNORIA_OBJECT(JVPortalInfoAPIManager, ZJBaseAPIManager)
 public:
  JVPortalInfoAPIManager() = default;

  std::string apiName() override { return "queryportal"; }
  std::optional<std::string> apiVersion() override { return "v2"; }
  std::string httpMethod() override { return "GET"; }
  // Always ZJPortalServer::sharedServer.
  std::shared_ptr<ZJServer> server() override;

  std::int32_t autoRetryCountWithErrorCode(long long code) const { return isHTTPRequestError(code) ? 1 : 0; }
  double retryTimeIntervalWithCode(long long) const { return 0.5; }
  long long requestQueryStringSerizlizationStyle() const { return 0; }

  static void registerMethods(platform::MethodTable<JVPortalInfoAPIManager>& t) {
    t.method(kZJAutoRetryCountSelector, &JVPortalInfoAPIManager::autoRetryCountWithErrorCode);
    t.method(kZJRetryTimeIntervalSelector, &JVPortalInfoAPIManager::retryTimeIntervalWithCode);
    t.method(kZJRequestQueryStringStyleSelector, &JVPortalInfoAPIManager::requestQueryStringSerizlizationStyle);
  }
};
