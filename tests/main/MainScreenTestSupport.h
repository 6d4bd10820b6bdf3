#pragma once
// The main screen in a window, as the application shows it: inside a navigation controller on
// the key window, on the mock clock, with the handset's screen, network and membership set
// per test.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/MemberTestAccounts.h"
#include "main/RootViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "service/YJPrivateTools.h"

namespace maintest {

// The remote configuration's pay switch for this build's version.
inline void setPaySwitch(bool on) {
  RemoteConfiguration::setParameter("3.2.0_switch",
                                    on ? std::optional<std::string>("dorvik_velnoria_ios_appstore_switch") : std::nullopt);
}

inline MemberTestAccount signedInUser(MemberVipStatus isVip = MemberVipStatuses::notMember, MemberVipType vipType = 0,
                                      bool subAccount = false) {
  MemberTestAccount r;
  r.signedIn = true;
  r.userId = 42;
  r.sessionId = "s42";
  r.isVip = isVip;
  r.vipType = vipType;
  r.isSubAccount = subAccount;
  return r;
}

// A super member: neither a trial user nor an upgrade user.
inline MemberTestAccount superMember() { return signedInUser(MemberVipStatuses::active, 5); }

// The application delegate as far as pop-ups use it: it hands out the main screen.
class MainScreenHost : public NSObject {
  VELNORIA_OBJECT(MainScreenHost, NSObject)
 public:
  std::shared_ptr<UIViewController> root;
  Id rootVC() { return root; }
  static void registerMethods(platform::MethodTable<MainScreenHost>& t) { t.method("rootVC", &MainScreenHost::rootVC); }
};

inline std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

struct ScreenFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;

  void SetUp() override {
    UsageStatistics::clearRecordedCalls();
    signOutForTest();
    ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb"));
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    env.runUntilIdle();
    signOutForTest();
    NSUserDefaults::resetStandardUserDefaults();
  }

  // Shows `root` in a navigation controller on a key window, its transitions over.
  void showInWindow(const std::shared_ptr<UIViewController>& root) {
    nav = UINavigationController::initWithRootViewController(root);
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::shared_ptr<UIViewController> top() const { return nav->topViewController(); }
  // Settles pushes and animations.
  void settle() { env.fastForwardBy(1); }
};

}  // namespace maintest
