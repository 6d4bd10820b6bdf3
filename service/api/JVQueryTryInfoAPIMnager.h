#pragma once
// The second generation's trial query: GET "<server>/v2/query_try_info". A transport failure
// (any code below 500 or above 900) is sent once more after 0.5 s.
#include <cstdint>

#include "service/api/JVLineAPIManager.h"

class JVQueryTryInfoAPIMnager : public JVLineAPIManager {
  VELNORIA_OBJECT(JVQueryTryInfoAPIMnager, JVLineAPIManager)
 public:
  using JVLineAPIManager::JVLineAPIManager;

  std::string apiName() override { return "query_try_info"; }
  std::int32_t autoRetryCountWithErrorCode(long long code) const { return isHTTPRequestError(code) ? 1 : 0; }
  double retryTimeIntervalWithCode(long long) const { return 0.5; }

  static void registerMethods(platform::MethodTable<JVQueryTryInfoAPIMnager>& t) {
    t.method(kZJAutoRetryCountSelector, &JVQueryTryInfoAPIMnager::autoRetryCountWithErrorCode);
    t.method(kZJRetryTimeIntervalSelector, &JVQueryTryInfoAPIMnager::retryTimeIntervalWithCode);
  }
};
