#pragma once
// Waiting for the second-generation speed-up service in tests: the service has settled when no
// transfer runs and none of its six managers is loading. Link with portal and
// platform_testing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "portal/JVCoreService.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"

namespace testsupport {

inline bool coreServiceSettled(JVCoreService& service) {
  if (platform::net::CurlEngine::instance().activeCount() != 0) return false;
  const std::shared_ptr<ZJBaseAPIManager> managers[] = {service.portalInfoApi(), service.bandWidthApi(),
                                                        service.tryInfoApi(),    service.upgradeApi(),
                                                        service.keepAliveApi(),  service.recoverApi()};
  for (const auto& m : managers)
    if (m && m->isLoading() != 0) return false;
  return true;
}

// Runs until every request sent is answered and handled, and what that sends too.
inline void settleCoreService(platform::testkit::TestEnvironment& env, JVCoreService& service) {
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(env.runUntil([&] { return coreServiceSettled(service); }));
    env.runUntilIdle();
    env.fastForwardBy(0);
    if (coreServiceSettled(service)) return;
  }
  FAIL() << "the requests never settled";
}

}  // namespace testsupport
