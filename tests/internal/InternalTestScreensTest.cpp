// The developer menu against the sandbox over loopback: each row's action, "Close" and "Log".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "purchase/MemberPayViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "portal/JVCoreService.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJRequestGenerator.h"
#include "internal/ITCustomViewVC.h"
#include "internal/InternalTestVC.h"
#include "service/log/ZJFileWritter.h"
#include "internal/ZJLogFilesBrowser.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"
#include "tests/service/ServiceTestSupport.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using platform::device::DeviceState;
using platform::device::NetworkKind;

namespace {

// env is declared first, so it is built before the sandbox and the screens and destroyed after
// them. The window owns root, root presents nav, and nav holds the menu under test.
struct Menu : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox sandbox;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<InternalTestVC> menu;
  // The read position in the sandbox's request log. It starts at 0 and is handed to
  // portalRequestsSince on each requests() call.
  std::size_t requestsSeen = 0;

  // Sends the services to the sandbox first and shows the menu last, so whatever the menu does
  // already goes over loopback. A failed ASSERT here makes the framework skip the test body,
  // though TearDown still runs.
  void SetUp() override {
    testsupport::applyClientSettings(sandbox);
    // Fixes the zone so that the day in a file name such as serverLog_12_20260115 does not shift
    // with the machine's own zone. TearDown puts the default back.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    ZJServer::isOnline(false);
    ZJPortalServer::sharedServer()->setOnlineURL(sandbox.baseURL());
    // Both addresses lead to the sandbox, so requests stay on loopback whichever of them the
    // online flag selects.
    ZJPortalServer::sharedServer()->setOfflineURL(sandbox.baseURL());
    ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "aa:bb"));
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    // As the main screens show it.
    menu = std::make_shared<InternalTestVC>();
    nav = UINavigationController::initWithRootViewController(menu);
    root->presentViewControllerAnimatedCompletion(nav, true, nullptr);
    // Gives the presentation time to finish; the tests expect the menu to be fully on screen.
    env.fastForwardBy(1);
  }
  // Work still queued runs before the zone is reset and while the window, the menu and the sandbox
  // are alive.
  void TearDown() override {
    env.runUntilIdle();
    NSTimeZone::setDefaultTimeZone(nullptr);
  }

  // Returns whether the table took the tap. Queued work has run by then, but answers from the
  // network may still be on their way; a test that needs them calls net() next.
  bool tap(std::int64_t r) {
    bool tapped = menu->tableView()->simulateTapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0));
    env.runUntilIdle();
    return tapped;
  }
  // Runs until every request sent is answered and handled, and what that sends too.
  void net() {
    // Both the transfers and the session's tasks have to be gone. Running to idle lets answers be
    // handled, and a handler may send another request, so both are checked again and the wait
    // repeats, up to 20 rounds. A failure returns from net() alone; the calling test carries on.
    auto session = ZJRequestGenerator::sharedInstance()->httpSesstionManager();
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(env.runUntil(
          [&] { return platform::net::CurlEngine::instance().activeCount() == 0 && session->tasks().empty(); }));
      env.runUntilIdle();
      if (platform::net::CurlEngine::instance().activeCount() == 0 && session->tasks().empty()) return;
    }
    FAIL() << "the requests never settled";
  }
  // The portal requests since the last call, by their last path part.
  Lines requests() { return servicetest::portalRequestsSince(sandbox.server(), requestsSeen); }
  std::string folder() const { return env.homeFolder() + "/Documents/SystemLogs"; }
};

}  // namespace

// The drawn cells are compared with titles(), so the ten rows must fit on the screen together.
TEST_F(Menu, TheTenRowsAndTheBarButtons) {
  EXPECT_EQ(menu->titles(), (Lines{"内购", "表盘test", "Get_portal_info", "Get_try_info", "Get_band_width", "Upgrade",
                                   "Recover", "Keep alive", "Write something", "Upload to server"}));
  Lines shown;
  for (const auto& cell : menu->tableView()->visibleCells()) shown.push_back(cell->textLabel()->text());
  EXPECT_EQ(shown, menu->titles());
  EXPECT_EQ(menu->navigationItem()->leftBarButtonItem()->title(), "Close");
  EXPECT_EQ(menu->navigationItem()->rightBarButtonItem()->title(), "Log");
  EXPECT_TRUE(nav->navigationBar()->tintColor()->isEqual(UIColor::darkGrayColor().get()));

  ASSERT_TRUE(menu->navigationItem()->leftBarButtonItem()->tap());
  env.fastForwardBy(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Menu, TheFirstTwoRowsPushThePurchaseAndDialTestScreens) {
  ASSERT_TRUE(tap(0));
  env.fastForwardBy(1);
  auto pay = std::dynamic_pointer_cast<MemberPayViewController>(nav->topViewController());
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->source(), "zbqs_ios_kt_tria_003");
  // Without this pop the dial screen would be pushed on top of the purchase screen instead of the
  // menu.
  nav->popViewControllerAnimated(false);
  env.fastForwardBy(1);

  ASSERT_TRUE(tap(1));
  env.fastForwardBy(1);
  auto dial = std::dynamic_pointer_cast<ITCustomViewVC>(nav->topViewController());
  ASSERT_TRUE(dial);
  EXPECT_TRUE(nav->navigationBar()->barTintColor()->isEqual(UIColor::clearColor().get()));
  // Its five state buttons send actions that do nothing.
  int buttons = 0;
  // Counts the direct subviews that are buttons and accept the tap, so a disabled or missing
  // button makes the total fall short of 5.
  for (const auto& v : dial->view()->subviews())
    if (auto b = std::dynamic_pointer_cast<UIButton>(v)) buttons += b->simulateTap() ? 1 : 0;
  EXPECT_EQ(buttons, 5);
  EXPECT_EQ(nav->topViewController(), dial);
}

TEST_F(Menu, RowsTwoToSevenSendTheSpeedUpServicesCommandsAndStayHighlighted) {
  signInForTest(servicetest::userRecord(10001, "s10001", true));
  // Drops what signing in sent. requestsSeen is still 0 here, so the emptied log and the read
  // position stay in step for the first row.
  sandbox.server().clearLog();
  // The requests are compared in order: row 2 has to send queryportal and then bandwidth. Each
  // step reads just what its own tap added, because requests() moves the position on.
  struct Step {
    std::int64_t row;
    Lines requests;
  } steps[] = {
      {2, {"queryportal", "bandwidth"}},
      {3, {"query_try_info"}},
      {4, {"bandwidth"}},
      {5, {"upgrade", "keepalive"}},
      {7, {"keepalive"}},
      {6, {"recover"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(menu->titles()[static_cast<std::size_t>(s.row)]);
    ASSERT_TRUE(tap(s.row));
    net();
    EXPECT_EQ(requests(), s.requests);
    auto selected = menu->tableView()->indexPathForSelectedRow();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->row(), s.row) << "the row is left highlighted";
    EXPECT_EQ(nav->topViewController(), menu);
  }
  EXPECT_EQ(JVCoreService::sharedService()->state(), RootViewModelStateReady);
  ASSERT_FALSE(sandbox.server().requests("/v2/recover").empty());
  EXPECT_EQ(sandbox.server().requests("/v2/recover").back().param("userid"), "10001");
}

TEST_F(Menu, LogOpensTheListOnlyWhileTheLocalLogIsOn) {
  ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->tap());
  env.fastForwardBy(1);
  EXPECT_EQ(root->presentedViewController(), nullptr) << "the log is off: the menu only closes";

  // The first tap dismissed nav, yet the fixture still owns it, so the same menu can be presented
  // again.
  root->presentViewControllerAnimatedCompletion(nav, true, nullptr);
  env.fastForwardBy(1);
  ASSERT_EQ(root->presentedViewController(), nav);
  ZJSystemLogger::instance()->setEnabled(true);
  ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->tap());
  // Halfway through the transition the menu is still the presented controller. The list may come
  // up only after the dismissal has ended, since root presents one controller at a time.
  env.fastForwardBy(UIViewController::kTransitionDuration / 2);
  EXPECT_EQ(root->presentedViewController(), nav) << "the menu goes first";
  env.fastForwardBy(1);
  auto shown = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<ZJLogFilesBrowser>(shown->topViewController()));
}

TEST_F(Menu, WriteSomethingWritesOneLineAtThresholdTwoAndNoneAtThree) {
  signInForTest(servicetest::userRecord(12, "s12", false));
  ZJFileWritter::initialization();
  const std::string file = folder() + "/serverLog_12_20260115";
  // Threshold 3 must come first. Both cases read the same file, which is not emptied in between,
  // so a record written at threshold 2 would spoil the expected count of 0.
  struct Case {
    std::int32_t threshold;
    std::size_t records;
  } cases[] = {{3, 0}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    auto capture = ZJLogWriteToServer::instance();
    capture->setIsNeedPost(true);
    capture->setLevel(c.threshold);
    ASSERT_TRUE(tap(8));
    env.runUntilIdle();
    std::ifstream in(file, std::ios::binary);
    // A file that was never created leaves the stream unopened and the text empty, which counts as
    // 0 records.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t records = 0;
    // The line breaks on both sides make sure the message stands on a line of its own. The search
    // resumes one character on, so a closing break can also open the next match.
    for (auto at = text.find("\nI wrote something in front-end blablabla\n"); at != std::string::npos;
         at = text.find("\nI wrote something in front-end blablabla\n", at + 1))
      ++records;
    EXPECT_EQ(records, c.records);
  }
}

TEST_F(Menu, UploadToServerSendsTheSignedInUsersFiles) {
  signInForTest(servicetest::userRecord(12, "s12", false));
  ZJFileWritter::initialization();
  // One file for the signed-in user 12 and one for user 10. Each holds its own name, so the
  // uploaded content tells which file was sent.
  for (const char* name : {"serverLog_12_20260115", "serverLog_10_20260115"})
    std::ofstream(folder() + "/" + name) << name << "\n";
  ASSERT_TRUE(tap(9));
  auto session = ZJRequestGenerator::sharedInstance()->httpSesstionManager();
  // Waiting for the request alone would stop before its answer is handled; the empty task list
  // covers that. The exact number of uploads is checked afterwards.
  ASSERT_TRUE(env.runUntil(
      [&] { return sandbox.server().requestCount("/upload_logfile") >= 1 && session->tasks().empty(); }));
  env.runUntilIdle();
  auto uploads = sandbox.server().requests("/upload_logfile");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].param("userid"), "12");
  EXPECT_EQ(uploads[0].parts.at(0).content, "serverLog_12_20260115\n");
  // The other user's file is neither sent nor deleted.
  EXPECT_TRUE(fs::exists(folder() + "/serverLog_10_20260115"));
}
