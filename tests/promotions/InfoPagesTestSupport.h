#pragma once
// The information pages in a window, as the application shows them: inside a navigation
// controller on the key window, with the operator's services on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "sandbox/OperatorSandbox.h"
#include "service/YJPrivateTools.h"
#include "tests/support/ClientSettings.h"

namespace promotionstest {

inline std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

// The global queue runs on worker threads, so a view touched off the main thread stops the
// test (the thread checks).
struct InfoPageFixture : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox operatorSandbox;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;

  void SetUp() override {
    testsupport::applyClientSettings(operatorSandbox);
    UsageStatistics::clearRecordedCalls();
    ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb"));
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }

  // The window is key before the page loads its view, as the application's window is.
  void showInWindow(const std::shared_ptr<UIViewController>& root) {
    nav = UINavigationController::initWithRootViewController(root);
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    env.runUntilIdle();
  }
  std::shared_ptr<UIViewController> top() const { return nav->topViewController(); }
  void settle() { env.fastForwardBy(1); }
};

}  // namespace promotionstest
