#pragma once
// The second generation's keepalive: GET "<server>/v2/keepalive" in the raw query style
// ("key=value" pairs in key order, values percent-escaped but for letters, digits and "-._~").
// A transport failure (any code below 500 or above 900) is sent again up to three times, 10 s
// apart.
#include <cstdint>

#include "service/api/JVLineAPIManager.h"
#include "service/api/ZJRequestGenerator.h"

class JVKeepAliveAPIManager : public JVLineAPIManager {
  VELNORIA_OBJECT(JVKeepAliveAPIManager, JVLineAPIManager)
 public:
  using JVLineAPIManager::JVLineAPIManager;

  std::string apiName() override { return "keepalive"; }
  std::int32_t autoRetryCountWithErrorCode(long long code) const { return isHTTPRequestError(code) ? 3 : 0; }
  double retryTimeIntervalWithCode(long long) const { return 10; }
  long long requestQueryStringSerizlizationStyle() const { return ZJQueryStringStyleRaw; }

  // Kept for the service; the manager itself never reads it.
  bool isNetChanged() const { return isNetChanged_; }
  void setIsNetChanged(bool value) { isNetChanged_ = value; }

  static void registerMethods(platform::MethodTable<JVKeepAliveAPIManager>& t) {
    t.method(kZJAutoRetryCountSelector, &JVKeepAliveAPIManager::autoRetryCountWithErrorCode);
    t.method(kZJRetryTimeIntervalSelector, &JVKeepAliveAPIManager::retryTimeIntervalWithCode);
    t.method(kZJRequestQueryStringStyleSelector, &JVKeepAliveAPIManager::requestQueryStringSerizlizationStyle);
  }

 private:
  bool isNetChanged_ = false;
};
