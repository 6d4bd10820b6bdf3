#pragma once
// The world of the purchase screens' tests: the sandbox's services with every client setting
// pointing at them, the store's stand-in, Wi-Fi, a window with a navigation controller over a
// plain root screen, and sign-ins through the login helper as the sign-in screen does them. The
// login helper's observer `heard` records what the screens hear from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/store/StoreKit.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "sandbox/OperatorSandbox.h"
#include "service/YJPrivateTools.h"
#include "tests/native/NativeTestSupport.h"

namespace storetest {

// Hears the login helper.
class HelperObserver : public NSObject {
  VELNORIA_OBJECT(HelperObserver, NSObject)
 public:
  std::vector<Id> signIns;  // nil: success
  int userInfos = 0;
  void onLogin(const Id& error) { signIns.push_back(error); }
  void onUserInfo() { ++userInfos; }
  static void registerMethods(platform::MethodTable<HelperObserver>& t) {
    t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult, &HelperObserver::onLogin);
    t.method(LoginHelperDelegate::onRequestUserInfo, &HelperObserver::onUserInfo);
  }
};

inline std::string hex(const std::shared_ptr<UIColor>& c) { return c ? UIColorX::toHexString(*c) : "(null)"; }

// The toast on screen now, empty when none.
inline std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

struct ScreenWorld : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<HelperObserver> heard = std::make_shared<HelperObserver>();

  ScreenWorld() {
    UIScreen::mainScreen()->setSize(CGSizeMake(375, 667));
    setNetwork(true);
  }
  ~ScreenWorld() override { NSUserDefaults::resetStandardUserDefaults(); }

  static void setNetwork(bool on) {
    using platform::device::NetworkKind;
    if (on) {
      EXPECT_TRUE(platform::device::DeviceState::setNetwork(NetworkKind::WiFi, "Home", "aa:bb:cc:dd:ee:ff"));
    } else {
      EXPECT_TRUE(platform::device::DeviceState::setNetwork(NetworkKind::None));
    }
  }

  // The window with the navigation controller over the root screen.
  void showWindow() {
    nav = UINavigationController::initWithRootViewController(root);
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    env.runUntilIdle();
  }
  void push(const std::shared_ptr<UIViewController>& screen) {
    nav->pushViewControllerAnimated(screen, false);
    env.runUntilIdle();
  }
  std::shared_ptr<UIViewController> top() const { return nav->topViewController(); }

  std::shared_ptr<ZjMemberIosAdapter> member() { return ZjMemberIosAdapter::instance(); }
  // Signs in through the login helper and waits for the user information that follows.
  void signIn(const std::string& name, const std::string& password) {
    auto helper = LoginHelper::sharedInstance();
    helper->addObserver(heard);
    const int before = heard->userInfos;
    helper->loginWithUserNamePassword(name, password);
    ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > before; })) << "no user information after the sign-in";
    ASSERT_TRUE(member()->isLogined());
  }
  void signInNonMember() { signIn(sandbox::MemberService::kNonMemberName, sandbox::MemberService::kNonMemberPassword); }
  // Waits until the member core has nothing left under way, so the environment can end.
  void settleMember() {
    env.runUntil([&] {
      const int status = member()->status();
      return status != 1 && status != 3;
    });
    env.runUntilIdle();
  }
};

}  // namespace storetest
