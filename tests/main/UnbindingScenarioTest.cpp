// End to end: a member whose account is bound to another line, the main screen waiting after
// the upgrade's 722, the unbinding page pushed over it, the page's confirmation, and the next
// upgrade; every service is the sandbox's over loopback, the page runs in the web engine.
#include <gtest/gtest.h>

#include "main/RootViewController.h"
#include "accounts/UnbundingViewController.h"
#include "platform/net/CurlEngine.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/main/MainScreenTestSupport.h"
#include "tests/support/ClientSettings.h"

using namespace maintest;

namespace {

struct Unbinding : ScreenFixture {
  sandbox::OperatorSandbox& services = memberTestServices();
  std::shared_ptr<RootViewController> root;

  void SetUp() override {
    ScreenFixture::SetUp();
    testsupport::applyClientSettings(services);
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    sandbox::LineState line;
    line.boundToAnotherAccount = true;
    services.setState(line);
    services.server().clearLog();
  }
  void TearDown() override {
    for (auto& alert : UIModalAlert::shownAlerts()) alert->dismissWithClickedButtonIndexAnimated(0, false);
    root.reset();
    ScreenFixture::TearDown();
  }
  std::size_t upgrades() { return services.server().requestCount("/v2/upgrade"); }
  std::shared_ptr<UIAlertView> alert() { return std::dynamic_pointer_cast<UIAlertView>(UIModalAlert::topmostAlert()); }
  void waitFor(const std::function<bool()>& done, const char* what) {
    ASSERT_TRUE(env.runUntil([&] { return done() && platform::net::CurlEngine::instance().activeCount() == 0; }))
        << what;
    env.fastForwardBy(1);
  }
};

TEST_F(Unbinding, TheUnbindingPageFreesTheMainScreenAndTheNextUpgradeSucceeds) {
  signInForTest(superMember());
  root = RootViewController::init();
  showInWindow(root);
  waitFor([&] { return root->readout().isUnbundling; }, "the upgrade's 722");
  EXPECT_EQ(upgrades(), 1u);
  EXPECT_FALSE(root->updateButton->isEnabled());
  EXPECT_EQ(root->resultTipLb->text(), "您的账号已绑定其他宽带，请先解绑");
  const std::size_t statesBefore = root->readout().recentScreenStates.size();

  // The tip button with the unbinding tag pushes the page over the main screen.
  auto tip = UIButton::buttonWithType(UIButtonTypeCustom);
  tip->setTag(TipLinkTags::unbinding);
  root->onPressTipBT(tip);
  settle();
  auto page = std::dynamic_pointer_cast<UnbundingViewController>(top());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->framSource(), "zbqs_ios_unbundling01");

  waitFor([&] { return alert() != nullptr; }, "the page's dialog");
  ASSERT_TRUE(alert()->tapButtonWithTitle("确定"));
  waitFor([&] { return top() == root; }, "the page going back");
  EXPECT_FALSE(services.state().boundToAnotherAccount);
  EXPECT_EQ(toastText(), "解绑成功");
  ASSERT_GT(root->readout().recentScreenStates.size(), statesBefore);
  EXPECT_EQ(root->readout().recentScreenStates.back(), MainScreenStates::ready) << "out of the waiting state";

  // The next upgrade the screen sends succeeds.
  root->update();
  waitFor([&] { return root->readout().isSelfUpdate; }, "the upgrade");
  EXPECT_EQ(upgrades(), 2u);
  EXPECT_FALSE(root->readout().isUnbundling);
  EXPECT_EQ(root->readout().recentScreenStates.back(), MainScreenStates::upgraded);
}

}  // namespace
