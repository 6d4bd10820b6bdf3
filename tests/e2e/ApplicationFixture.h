// The whole application against the sandbox, for the end-to-end tests: the real start-up order
// (the application delegate's launch), the real portal client over loopback, time on the mock
// clock.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "main/AppDelegate.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "accounts/LoginViewController.h"
#include "platform/Foundation.h"
#include "platform/core/ManualTime.h"
#include "platform/device/CLLocationManager.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/UsageStatistics.h"
#include "platform/services/WXApi.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "purchase/ThirdPayViewController.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "service/YJPrivateTools.h"


using platform::device::DeviceState;
using platform::device::NetworkKind;
using States = std::vector<MainScreenState>;

inline MemberTestAccount superMember() {
  MemberTestAccount r;
  r.signedIn = true;
  r.userId = 10001;
  r.sessionId = "s10001";
  r.isVip = MemberVipStatuses::active;
  r.vipType = 5;
  r.expireDate = "20270101";
  return r;
}

struct Application : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox services;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();

  void SetUp() override {
    testsupport::applyClientSettings(services);
    UsageStatistics::clearRecordedCalls();
    ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "aa:bb"));
    ASSERT_TRUE(CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorizedAlways));
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
  }
  void TearDown() override {
    app->setDelegate(nullptr);
    delegate.reset();
    env.runUntilIdle();
    signOutForTest();
  }

  // Every request sent answered and handled, and what that sends too.
  void settle() {
    auto& engine = platform::net::CurlEngine::instance();
    for (int round = 0; round < 1000; ++round) {
      ASSERT_TRUE(env.runUntil([&] { return engine.activeCount() == 0; }, 20));
      env.runUntilIdle();
      if (engine.activeCount() == 0) return;
    }
    FAIL() << "the requests never settled";
  }
  // The clock moves on, timers in order, each turn letting the requests already sent be answered.
  void wait(double seconds) { platform::moveClockTo(env.clock(), env.now() + seconds, [&] { settle(); }); }

  void launch(std::optional<MemberTestAccount> user = std::nullopt) {
    signInForTest(user);
    app->setDelegate(delegate);
    ASSERT_TRUE(app->simulateLaunchWithOptions());
    settle();
    wait(3.5);  // the launch overlay
  }
  std::shared_ptr<RootViewController> root() { return delegate->rootVC(); }
  States states() {
    const auto all = root()->readout().recentScreenStates;
    return States(all.begin(), all.end());
  }
  // The state the main screen entered last; -1, and a failure of the test, before any.
  MainScreenState state() {
    const auto all = root()->readout().recentScreenStates;
    if (all.empty()) {
      ADD_FAILURE() << "the main screen entered no state";
      return -1;
    }
    return all.back();
  }
  std::string buttonTitle() { return root()->updateButton->currentTitle(); }
  void tapMainButton(const std::string& title) {
    ASSERT_EQ(buttonTitle(), title);
    ASSERT_TRUE(root()->updateButton->simulateTap());
    settle();
  }
  std::size_t requests(const std::string& path) { return services.server().requestCount(path); }
  // Signed out, the store's buy entry on the main screen leads to the sign-in screen (the store
  // switch set as the remote configuration gives it); null when it does not.
  std::shared_ptr<LoginViewController> openSignInToBuy() {
    RemoteConfiguration::setParameter("3.2.0_switch", std::string("dorvik_velnoria_ios_appstore_switch"));
    launch();
    auto nav = root()->navigationController();
    if (!nav) return nullptr;
    root()->pushPayView(true);
    wait(1);
    return cast<LoginViewController>(nav->topViewController());
  }
};
