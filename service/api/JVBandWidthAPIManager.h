#pragma once
// The second generation's bandwidth query: GET "<server>/v2/bandwidth". A transport failure
// (any code below 500 or above 900) is sent once more after the base's 10 s.
#include <cstdint>

#include "service/api/JVLineAPIManager.h"

class JVBandWidthAPIManager : public JVLineAPIManager {
  VELNORIA_OBJECT(JVBandWidthAPIManager, JVLineAPIManager)
 public:
  using JVLineAPIManager::JVLineAPIManager;

  std::string apiName() override { return "bandwidth"; }
  std::int32_t autoRetryCountWithErrorCode(long long code) const { return isHTTPRequestError(code) ? 1 : 0; }

  static void registerMethods(platform::MethodTable<JVBandWidthAPIManager>& t) {
    t.method(kZJAutoRetryCountSelector, &JVBandWidthAPIManager::autoRetryCountWithErrorCode);
  }
};
