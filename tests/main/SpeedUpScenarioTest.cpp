// The main screen driving a speed-up against the sandbox's portal over loopback, on the mock
// clock: each scenario asserts the whole sequence of portal requests and screen states.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "foundation/ZJReachabilityHelper.h"
#include "main/RootViewController.h"
#include "passport/LoginHelper.h"
#include "accounts/UnbundingViewController.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/net/CurlEngine.h"
#include "promotions/ShichangKaViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "service/GetPeerID.h"
#include "service/ReportManager.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;
using sandbox::Answer;
using States = std::vector<MainScreenState>;
using Requests = std::vector<std::string>;

namespace {

// Stands between the portal client and the screen: hands every reply on and counts them, so a
// test knows when every request sent has been answered and handled.
class ReplyCounter : public NSObject, public VZBandWidthOperateDelegate {
  VELNORIA_OBJECT(ReplyCounter, NSObject)
 public:
  // Held weakly, so the counter never keeps a screen alive once the fixture has let go of it.
  std::weak_ptr<RootViewController> root;
  // Set back to zero together with the server's log in SetUp; net() compares the two, so neither
  // may be cleared alone.
  std::size_t replies = 0;
  void onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>& m) override {
    forward(&VZBandWidthOperateDelegate::onGetPortalInforWithResultInfo, m);
  }
  void onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& m) override {
    forward(&VZBandWidthOperateDelegate::onGetBandWidthWithResultInfo, m);
  }
  void onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>& m) override {
    forward(&VZBandWidthOperateDelegate::onTryQueryWithResultInfo, m);
  }
  void onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>& m) override {
    forward(&VZBandWidthOperateDelegate::onUpgradeWithResultInfo, m);
  }
  void onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>& m) override {
    forward(&VZBandWidthOperateDelegate::onKeepAliveWithResultInfo, m);
  }
  void onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& m) override {
    forward(&VZBandWidthOperateDelegate::onRecoverWithResultInfo, m);
  }

 private:
  // Takes the callback as a pointer to a virtual member, so the call ends in the screen's own
  // override. The reply is counted even when the screen is gone, otherwise net() would wait for it
  // in vain.
  template <class Model>
  void forward(void (VZBandWidthOperateDelegate::*callback)(const std::shared_ptr<Model>&),
               const std::shared_ptr<Model>& model) {
    ++replies;
    if (auto r = root.lock()) ((*r).*callback)(model);
  }
};

Answer reply(const std::string& body) {
  Answer a;
  a.body = body;
  return a;
}

// Fixture for one screen against one sandbox. Some tests call TearDown and SetUp in their body to
// play a second scenario in the same object, so whatever a scenario changes in these members has
// to be put back in SetUp and not left to construction.
struct SpeedUp : ScreenFixture {
  sandbox::OperatorSandbox portal;
  std::shared_ptr<RootViewController> root;
  std::shared_ptr<ReplyCounter> counter = std::make_shared<ReplyCounter>();
  std::size_t statesSeen = 0;  // recentScreenStates already asserted

  void SetUp() override {
    ScreenFixture::SetUp();
    testsupport::applyClientSettings(portal);
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    // Tests change the line's figures and its holder; a default LineState undoes that for a
    // scenario replayed in the same object.
    portal.setState(sandbox::LineState{});
    portal.server().clearLog();
    // Left-over replies would make net() believe that new requests were already answered: with 5
    // old replies and an empty log, the first five requests would count as handled before any
    // answer came.
    counter->replies = 0;
    statesSeen = 0;
  }
  void TearDown() override {
    // The screen goes before the base fixture is torn down; the counter's weak pointer then
    // expires by itself.
    root.reset();
    ScreenFixture::TearDown();
  }

  // The application's start: the screen made, shown, and its first requests answered.
  void start(std::optional<MemberTestAccount> user = std::nullopt) {
    // Signed in or out before init, because init already sends the first query and the answers are
    // handled for the user of that moment. No user means signed out.
    signInForTest(user);
    root = RootViewController::init();
    counter->root = root;
    // The counter has to be the delegate before net() runs: a reply that passed it by would leave
    // the count below the number of requests and net() would never settle.
    VZBandWidthOperateRequest::sharedInstance()->setDelegate(counter);
    showInWindow(root);
    net();
  }

  std::size_t portalRequests() {
    std::size_t n = 0;
    // Paths outside /v2/ are left out because no delegate callback answers them here; counting one
    // would keep net() waiting for a reply that never reaches the counter.
    for (const auto& r : portal.server().requests())
      if (r.path.rfind("/v2/", 0) == 0) ++n;
    return n;
  }
  // Runs until every request sent is answered and handled, and what that sends too.
  void net() {
    auto& engine = platform::net::CurlEngine::instance();
    // An idle engine alone is not enough, since a finished transfer may still have its reply to
    // hand over; the count shows that the screen has had it too.
    auto settled = [&] { return engine.activeCount() == 0 && counter->replies >= portalRequests(); };
    // Handling a reply or a due timer can send another request, so the check is repeated after
    // each turn. The bound turns an endless chain of requests into a failure instead of a hang.
    // The ASSERT and FAIL here leave only net(): the calling test goes on with the failure
    // recorded.
    for (int round = 0; round < 100; ++round) {
      ASSERT_TRUE(env.runUntil(settled));
      env.fastForwardBy(0);  // timers already due (a keepalive "at once") go out too
      if (settled()) return;
    }
    FAIL() << "the requests never settled";
  }
  // Moves the clock, then lets the network settle.
  void after(double seconds) {
    // Not usable while a path is held on the server: net() would wait for the held reply. Such
    // tests move the clock through env and call net() after the release.
    env.fastForwardBy(seconds);
    net();
  }
  // The portal requests so far, by their last path part ("bandwidth", "upgrade", ...).
  Requests requests() {
    Requests out;
    for (const auto& r : portal.server().requests())
      if (r.path.rfind("/v2/", 0) == 0) out.push_back(r.path.substr(4));
    // Cuts the four characters of "/v2/", so "/v2/upgrade" is listed as "upgrade". The order is
    // that of the server's log.
    return out;
  }
  // The screen states entered since the last call.
  States newStates() {
    const auto all = root->readout().recentScreenStates;
    // Example: with 1100 and 1101 already seen and 1102 added, statesSeen is 2 and only 1102 is
    // returned. The min keeps the start inside the list should it be shorter than what was seen.
    // Calling this without using the result drops the states so far.
    States out(all.begin() + static_cast<std::ptrdiff_t>(std::min(statesSeen, all.size())), all.end());
    statesSeen = all.size();
    return out;
  }
  std::string button() const { return root->updateButton->titleForState(UIControlStateNormal); }
  void tapMainButton() {
    // What the tap does follows the button's tag, not its title; tests set the tag to queryAgain
    // to make a ready screen query afresh.
    ASSERT_TRUE(root->updateButton->simulateTap());
    net();
  }
  // Queues replies that carry the failure in their body's errno. They are used up by the next
  // requests to that path, after which the sandbox answers from its line state again, so the
  // queueing has to come before the request that should fail.
  void failNext(const std::string& path, int times, const std::string& body = R"({"errno":503})") {
    for (int i = 0; i < times; ++i) portal.server().enqueue(path, reply(body));
  }
  // A trial user signed out, sped up by a tap, the countdown running.
  void startTrial() {
    start();
    tapMainButton();
    ASSERT_TRUE(root->readout().isSelfUpdate);
  }
  // A super member sped up at start.
  void startMember() {
    start(superMember());
    ASSERT_TRUE(root->readout().isSelfUpdate);
  }
};

// A member's start in full: the upgrade follows the bandwidth figures without a tap, and the first
// keepalive follows the upgrade at once, not after an interval.
const Requests kMemberStart = {"queryportal", "bandwidth", "upgrade", "keepalive"};

}  // namespace

TEST_F(SpeedUp, AMemberIsSpedUpAtOnceATrialUserWaitsForATap) {
  startMember();
  EXPECT_EQ(requests(), kMemberStart);
  // 1100 is querying, 1102 upgrading and 1103 sped up. The ready state 1101 is missing because a
  // member does not stop there.
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103}));
  EXPECT_EQ(button(), "停止加速");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::stop);
  EXPECT_FALSE(root->successView->isHidden());
  ASSERT_TRUE(cast<UILabel>(root->successView->viewWithTag(1001)));
  EXPECT_EQ(cast<UILabel>(root->successView->viewWithTag(1001))->text(), "当前宽带已由20M提升至50M");
  EXPECT_TRUE(root->readout().isUpdated);
  ASSERT_FALSE(portal.server().requests("/v2/upgrade").empty());
  EXPECT_EQ(portal.server().requests("/v2/upgrade")[0].param("userid"), "42");

  env.fastForwardBy(3);  // the dial takes the state once its standby cycle lets it
  EXPECT_EQ(root->dialView->state(), ZJDialViewState::accelerated);
  // The 3 seconds above and these 297 make the 300 of one keepalive interval, so exactly one
  // request joins the four of the start.
  after(297);
  ASSERT_FALSE(requests().empty());
  EXPECT_EQ(requests().back(), "keepalive") << "every 300 seconds";
  EXPECT_EQ(requests().size(), 5u);
}

TEST_F(SpeedUp, ATrialUserStopsInReady) {
  start();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth"}));
  EXPECT_EQ(newStates(), (States{1100, 1101}));
  EXPECT_EQ(button(), "立即试用");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::start);
  EXPECT_TRUE(root->updateButton->isEnabled());
  EXPECT_EQ(root->resultTipLb->text(), "当前带宽可由20M提升至50M");
  EXPECT_EQ(root->readout().currentBW, 20);
  EXPECT_EQ(root->readout().maxBW, 50);
  // The figures are also written to the defaults, from where a later query without usable figures
  // takes them.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("currentBW"), 20);
  EXPECT_FALSE(root->readout().isGetBWInfo);
}

TEST_F(SpeedUp, OffWifiTheScreenAsksForWifi) {
  // Set before the start, so that the first query already finds the cellular network.
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::Cellular));
  start();
  // The portal query goes out whatever the network is; it is the bandwidth query that is held back
  // off WiFi.
  EXPECT_EQ(requests(), (Requests{"queryportal"}));
  EXPECT_EQ(newStates(), (States{1100, 1202}));
  ASSERT_TRUE(cast<UILabel>(root->unableUpdateTipView->viewWithTag(1000)));
  EXPECT_EQ(cast<UILabel>(root->unableUpdateTipView->viewWithTag(1000))->text(), "当前网络为4G网络，请连接至WIFI环境");
  EXPECT_EQ(button(), "重新查询");
  env.fastForwardBy(3);  // the dial takes the state once its standby cycle lets it
  EXPECT_EQ(root->dialView->state(), ZJDialViewState::disable);
}

TEST_F(SpeedUp, BandwidthFiguresFallBackToTheStoredOnesThenToFourAndThirty) {
  // A copy of the current state is changed and set again, so the fields not named here keep their
  // values.
  auto line = portal.state();
  line.downstreamKbps = 0;
  line.maxDownstreamKbps = 0;
  portal.setState(line);
  start();
  EXPECT_EQ(root->readout().currentBW, 4);
  EXPECT_EQ(root->readout().maxBW, 30);
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The fallback figures are stored like real ones, which is why the second half finds 4 and 30 in
  // the defaults.
  EXPECT_EQ(defaults->integerForKey("currentBW"), 4);
  EXPECT_EQ(defaults->integerForKey("maxBW"), 30);

  // Current 0, maximum 100: the stored current figure, the stored pair left as it is.
  defaults->setIntegerForKey(12, "currentBW");
  // The line state counts in kbps and the screen in M: 100 * 1024 reads as 100.
  line.maxDownstreamKbps = 100 * 1024;
  portal.setState(line);
  // The ready screen's button would start a trial; this tag makes the tap query again.
  root->updateButton->setTag(MainButtonTags::queryAgain);
  tapMainButton();
  EXPECT_EQ(root->readout().currentBW, 12);
  EXPECT_EQ(root->readout().maxBW, 100);
  EXPECT_EQ(defaults->integerForKey("currentBW"), 12);
  // The maximum of 100 is shown but not stored, because the pair came with a current figure of 0.
  EXPECT_EQ(defaults->integerForKey("maxBW"), 30);
}

TEST_F(SpeedUp, TwoBandwidthFailuresRetryOnceAfterTenSecondsThenShowTheLineCannotBeSpedUp) {
  failNext("/v2/bandwidth", 1);
  start();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth"}));
  EXPECT_EQ(newStates(), (States{1100}));
  EXPECT_TRUE(root->readout().bandwidthRetryPending);
  // The query still counts as running while its retry waits.
  EXPECT_TRUE(root->readout().isGetBWInfo);
  after(9.9);
  EXPECT_EQ(requests().size(), 2u) << "not before 10 seconds";
  // 9.9 and 0.1 seconds add up to the 10 of the retry delay, which pins the moment from both
  // sides.
  after(0.1);
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "bandwidth"}));
  // The retry asks only for the bandwidth: neither the portal query nor the state 1100 is
  // repeated.
  EXPECT_EQ(newStates(), (States{1101})) << "the retry succeeded";

  // A success does not reset the count: the next single failure shows 1203 at once.
  failNext("/v2/bandwidth", 1);
  root->updateButton->setTag(MainButtonTags::queryAgain);
  tapMainButton();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "bandwidth", "queryportal", "bandwidth"}));
  EXPECT_EQ(newStates(), (States{1100, 1203}));
  EXPECT_EQ(button(), "重新查询");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::queryAgain);
  EXPECT_EQ(root->resultTipLb->text(), "抱歉，服务器繁忙，请稍后再试");
  EXPECT_FALSE(root->readout().bandwidthRetryPending);
  // Six times the retry delay, so a retry still waiting would have shown up as a sixth request.
  after(60);
  EXPECT_EQ(requests().size(), 5u) << "nothing more";
}

const std::string kBoundElsewhere = R"({"errno":722,"richmessage":""})";

TEST_F(SpeedUp, Code722ChangesNothingForATrialUser) {
  // The tap leads to the trial query and the upgrade, whose 722 changes nothing.
  start();
  failNext("/v2/upgrade", 1, kBoundElsewhere);
  tapMainButton();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "query_try_info", "upgrade"}));
  // The screen stays in 1102: the 722 leads neither back to ready nor on to 1103.
  EXPECT_EQ(newStates(), (States{1100, 1101, 1102}));
  EXPECT_FALSE(root->readout().isUnbundling);
  EXPECT_FALSE(root->operateTipLB->isHidden()) << "still upgrading";
}

// In a fresh environment of its own: a login helper left from an earlier screen would hear this
// sign-in and ask for the user information, whose answer, coming after the 722, rightly upgrades
// again.
TEST_F(SpeedUp, Code722WaitsForTheUnbindingForAMember) {
  // Ready, the button disabled, until the unbinding page reports success.
  failNext("/v2/upgrade", 1, kBoundElsewhere);
  // The 722 is queued before the start because a member's upgrade is sent within it, without a
  // tap.
  start(superMember());
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "upgrade"}));
  EXPECT_EQ(newStates(), (States{1100, 1102, 1101}));
  EXPECT_EQ(root->resultTipLb->text(), "抱歉，您的账号已绑定其他宽带！无法提速");
  EXPECT_FALSE(root->updateButton->isEnabled());
  EXPECT_TRUE(root->readout().isUnbundling);
  UnbundingViewController page("zbqs_ios_unbundling01");
  page.pageReportedUnbinding(NSDictionary::make({{"errorMsg", NSString::make("failed")}}));
  EXPECT_EQ(newStates(), States{}) << "no error code is no unbinding";
  page.pageReportedUnbinding(NSDictionary::make({{"errorCode", NSString::make("0")}}));
  // Entering 1101 while already in it is recorded as a new state, which is how the successful
  // report shows here. No net() is needed, since the report reaches the screen directly.
  EXPECT_EQ(newStates(), (States{1101}));
}

TEST_F(SpeedUp, Code812ShowsTheSpeedUpOfAnotherClientAndTheKeepaliveNamesIt) {
  auto line = portal.state();
  // The line itself has to say that it is sped up and by whom: the 812 reply below carries no
  // client type, so the name shown must come from another answer.
  line.upgraded = true;
  line.holderClientType = "android-zebqo-2.1";
  portal.setState(line);
  failNext("/v2/upgrade", 1, R"({"errno":812,"richmessage":"该宽带已被加速"})");
  start(superMember());
  EXPECT_EQ(requests(), kMemberStart);
  // The 812 is treated as a speed-up that is there, so the states match a member's own start and
  // the keepalive runs. The difference lies in isSelfUpdate and in the disabled button, which
  // leaves no stop for a speed-up held by another client.
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103}));
  EXPECT_EQ(button(), "已提速");
  EXPECT_FALSE(root->updateButton->isEnabled());
  EXPECT_FALSE(root->readout().isSelfUpdate);
  EXPECT_EQ(root->resultTipLb->text(), "您已在墨桥安卓端上为此宽带加速!");
  EXPECT_FALSE(root->readout().isShowOtherUpdate);
}

TEST_F(SpeedUp, KeepaliveFailuresRestartTheSpeedUpAtMostFourTimes) {
  // The count has to match exactly: the start uses one failure, each of the four restarts uses
  // three (two before it and one with it), and the last run two more, 1 + 12 + 2 = 15. One failure
  // fewer and the last run would go on.
  failNext("/v2/keepalive", 15);  // five runs of three failures, the first at start
  startMember();
  Requests expected = kMemberStart;
  // The first failure of each run comes with its start; two more follow every 300 seconds.
  for (int restart = 1; restart <= 4; ++restart) {
    SCOPED_TRACE(restart);
    after(300);
    after(300);
    expected.insert(expected.end(), {"keepalive", "keepalive"});
    EXPECT_EQ(requests(), expected);
    EXPECT_FALSE(root->readout().isUpdated) << "the third failure closes the keepalive";
    EXPECT_TRUE(root->readout().upgradeRetryPending);
    // The restart waits 10 seconds after the third failure, then sends the upgrade and its
    // immediate keepalive, which is the first failure of the next run.
    after(10);
    expected.insert(expected.end(), {"upgrade", "keepalive"});
    EXPECT_EQ(requests(), expected);
    // Counted when the restart is made, not when it is announced.
    EXPECT_EQ(root->readout().dayReTryKeepAlive, restart);
  }
  // The first speed-up and four restarts give five times 1103; a restart does not pass through
  // 1102.
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103, 1103, 1103, 1103, 1103}));
  after(300);
  after(300);
  expected.insert(expected.end(), {"keepalive", "keepalive"});
  EXPECT_EQ(requests(), expected);
  // The restart count stands at 4, so three more failures give up instead of announcing another
  // upgrade.
  EXPECT_EQ(newStates(), (States{1101})) << "the fifth run ends in ready";
  EXPECT_EQ(button(), "重新加速") << "503 is worth another try";
  after(600);
  EXPECT_EQ(requests(), expected) << "nothing more";
}

TEST_F(SpeedUp, ANetworkChangeThenAFailedKeepaliveUpgradesAgainAndAFailedReupgradeWaitsTenMinutes) {
  startMember();
  // Called directly, as the reachability helper would on a change.
  root->onCurrentReachabilityStatusChanged(ReachableViaWiFi);
  EXPECT_TRUE(root->readout().isChangeNet);
  EXPECT_EQ(requests(), kMemberStart) << "an own speed-up is only marked";

  failNext("/v2/keepalive", 1);
  failNext("/v2/upgrade", 1);
  // Holding the reply lets the clock move between the keepalive's sending and its failure, which
  // keeps the later timers apart. The keepalive goes out at 300 and fails at 301; the upgrade sent
  // then fails as well, so its retry falls at 901, while keepalives fall at 600 and 900.
  portal.server().hold("/v2/keepalive");
  env.fastForwardBy(300);  // the keepalive goes out and fails a second later;
  env.advanceClock(1);     // the re-upgrade then goes at once and fails too
  // The request travels over a real socket, so it must have reached the server before the release.
  ASSERT_TRUE(portal.server().waitForHeld("/v2/keepalive", 1));
  portal.server().release("/v2/keepalive");
  net();
  Requests expected = kMemberStart;
  expected.insert(expected.end(), {"keepalive", "upgrade"});
  EXPECT_EQ(requests(), expected);
  EXPECT_EQ(root->readout().changNetRetryUpdate, 1);
  EXPECT_TRUE(root->readout().upgradeRetryPending);

  // From 301 to 900: the keepalives of 600 and 900 have gone out, the retry at 901 has not.
  after(599);  // keepalives go on meanwhile and are ignored
  expected.insert(expected.end(), {"keepalive", "keepalive"});
  EXPECT_EQ(requests(), expected);
  // The failed upgrade leaves the shown state at 1103; only its success a second later enters 1103
  // anew.
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103}));
  after(1);
  expected.insert(expected.end(), {"upgrade", "keepalive"});
  EXPECT_EQ(requests(), expected);
  EXPECT_EQ(newStates(), (States{1103}));
  EXPECT_TRUE(root->readout().isSelfUpdate);
}

TEST_F(SpeedUp, AFiveMinuteTrialCountsDownThenEndsWithoutRecover) {
  startTrial();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "query_try_info", "upgrade", "keepalive"}));
  EXPECT_EQ(newStates(), (States{1100, 1101, 1102, 1103}));
  ASSERT_FALSE(portal.server().requests("/v2/upgrade").empty());
  // A trial is sent as user type 2, a member's upgrade as type 1.
  EXPECT_EQ(portal.server().requests("/v2/upgrade")[0].param("user_type"), "2");
  EXPECT_EQ(root->resultTipLb->text(), "试用倒计时：00:05:00");
  EXPECT_EQ(root->readout().tryCount, 1);
  EXPECT_EQ(button(), "立即开通");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::pay);
  // Set once the trial runs, so that the notices due a minute after its start and its end find the
  // application in the background.
  UIApplication::sharedApplication()->setApplicationState(UIApplicationStateBackground);
  after(1);
  EXPECT_EQ(root->resultTipLb->text(), "试用倒计时：00:04:59");
  // 1 + 298 seconds have passed of 300, which leaves one on the countdown.
  after(298);
  EXPECT_EQ(root->resultTipLb->text(), "试用倒计时：00:00:01");
  EXPECT_FALSE(root->readout().isShowFinishTryView);
  after(1);
  // A trial's end goes straight to 1005; a stop by the button passes through 1004 and a recover
  // request first.
  EXPECT_EQ(newStates(), (States{1005}));
  EXPECT_TRUE(root->readout().isShowFinishTryView);
  EXPECT_FALSE(root->readout().isUpdated);
  EXPECT_EQ(root->resultTipLb->text(), "试用结束，非提速会员，带宽回落至20M");
  EXPECT_TRUE(root->dialView->isHidden());
  EXPECT_FALSE(root->readout().tryTimerValid);
  after(3600);
  const Requests all = requests();
  EXPECT_EQ(std::count(all.begin(), all.end(), "recover"), 0) << "no recover at the end of a trial";
  // Five requests from the start and the tap, and one keepalive that falls due in the same second
  // as the trial's end.
  EXPECT_EQ(all.size(), 6u) << "the keepalive at 300 s only, then nothing";
  // The trial's start and end were told in the background, a minute after each.
  auto notes = UIApplication::sharedApplication()->scheduledLocalNotifications();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->alertBody, "您正在试用墨桥提速，当前带宽已提升至50M，开通墨桥会员无限制提速吧！");
  EXPECT_EQ(platform::stringValue(notes[0]->userInfo->objectForKey("paysource")), "zbqs_ios_kt_tria_004");
  EXPECT_EQ(notes[1]->alertBody, "墨桥试用结束，您的带宽已回落至20M，开通墨桥会员即可无限提速！");
  EXPECT_EQ(platform::stringValue(notes[1]->userInfo->objectForKey("paysource")), "zbqs_ios_kt_tria_005");
}

TEST_F(SpeedUp, AStopByTheButtonTellsNothing) {
  startMember();
  after(61);  // the start's notice is due while the application is active: nothing shown
  // Background from before the stop on, so a notice about the stop would be shown if there were
  // one; the 120 seconds below cover its minute.
  UIApplication::sharedApplication()->setApplicationState(UIApplicationStateBackground);
  tapMainButton();
  ASSERT_FALSE(requests().empty());
  EXPECT_EQ(requests().back(), "recover");
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103, 1004, 1005}));
  EXPECT_EQ(button(), "立即加速");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::start);
  EXPECT_FALSE(root->readout().isUpdated);
  after(120);
  EXPECT_TRUE(UIApplication::sharedApplication()->scheduledLocalNotifications().empty());
  // Only the recover was added: 61 + 120 = 181 seconds, short of the first keepalive at 300.
  EXPECT_EQ(requests().size(), kMemberStart.size() + 1);
}

TEST_F(SpeedUp, APurchaseDuringATrialRecoversThenUpgradesAsAMember) {
  startTrial();
  newStates();
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Has to be in place before the sign-in, whose user information leads the screen on. The entry
  // is used up: it is gone afterwards.
  defaults->setObjectForKey(NSString::make("1"), "PAY");
  signInForTest(superMember());
  // The user information the login helper asks for after the sign-in leads the screen on.
  ASSERT_TRUE(env.runUntil([&] { return portal.server().requestCount("/v2/recover") == 1; }, 20));
  // The wait above ends as soon as the recover is sent; this one covers its answer and the upgrade
  // and keepalive that follow from it.
  net();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "query_try_info", "upgrade", "keepalive", "recover",
                                  "upgrade", "keepalive"}));
  // The trial's speed-up is recovered first and the member's upgrade follows, without passing
  // through 1005 or ready.
  EXPECT_EQ(newStates(), (States{1004, 1102, 1103}));
  EXPECT_FALSE(defaults->objectForKey("PAY"));
  ASSERT_GE(portal.server().requests("/v2/upgrade").size(), 2u);
  EXPECT_EQ(portal.server().requests("/v2/upgrade")[1].param("user_type"), "1");
  EXPECT_EQ(button(), "停止加速");
  EXPECT_FALSE(root->readout().isTry);
  EXPECT_FALSE(root->readout().tryTimerValid) << "the countdown is over";
}

TEST_F(SpeedUp, AStopOrASignOutWhileARetryWaitsSendsNothingMore) {
  // A stop while the restart after three keepalive failures waits.
  startMember();
  // Queued after the start, so the first keepalive succeeded and the three failures fall at 300,
  // 600 and 900 seconds.
  failNext("/v2/keepalive", 3);
  after(300);
  after(300);
  after(300);
  ASSERT_TRUE(root->readout().upgradeRetryPending);
  EXPECT_EQ(button(), "停止加速");
  tapMainButton();
  Requests expected = kMemberStart;
  // The stop still sends its recover although the keepalive is already closed, and it cancels the
  // waiting restart.
  expected.insert(expected.end(), {"keepalive", "keepalive", "keepalive", "recover"});
  EXPECT_EQ(requests(), expected);
  after(600);
  EXPECT_EQ(requests(), expected);
  EXPECT_EQ(root->readout().dayReTryKeepAlive, 0) << "a cancelled restart does not count";
  EXPECT_EQ(newStates(), (States{1100, 1102, 1103, 1004, 1005}));
  // Starts the second scenario on a fresh screen; the framework calls TearDown once more when the
  // test ends.
  TearDown();
  SetUp();

  // A sign-out while an upgrade's retry waits: the announced upgrade is forgotten too.
  failNext("/v2/upgrade", 1);
  start(superMember());
  // net() returned although a retry is pending, because it waits for requests and due timers, not
  // for timers still to come.
  ASSERT_TRUE(root->readout().upgradeRetryPending);
  ASSERT_TRUE(root->readout().isTriggerUpdate);
  signOutForTest();
  // The number chooses the message: 0 is told as a plain sign-out, 1 as a sign-in elsewhere.
  LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(0));
  EXPECT_EQ(toastText(), "已退出登录");
  EXPECT_FALSE(root->readout().isTriggerUpdate);
  after(60);
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "upgrade"}));
  EXPECT_EQ(button(), "立即试用") << "ready for a trial";
}

TEST_F(SpeedUp, ADurationCardSpeedsUpAndTheChosenCardIsRemoved) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto cards = [] {
    return NSMutableArray::make({NSString::make("a"), NSString::make("b"), NSString::make("c")});
  };
  defaults->setObjectForKey(cards(), kConstantActivityArr);
  auto delegate = std::make_shared<MainScreenHost>();
  // The card screen is not given the main screen; the host set as the application's delegate holds
  // it, so its root has to be filled in before the first card is used.
  UIApplication::sharedApplication()->setDelegate(delegate);
  ShichangKaViewController cardScreen;
  auto useCard = [&](std::int64_t index) {
    auto button = std::make_shared<UIButton>();
    // The pressed button's tag is the index of the card.
    button->setTag(index);
    cardScreen.onPressUseBT(button);
  };

  // The steps of start() spelled out, since a hold has to come between the sign-out and init and
  // net() may not run before the release.
  signOutForTest();
  // Held before init sends the query, so its answer cannot arrive first.
  portal.server().hold("/v2/queryportal");
  root = RootViewController::init();
  counter->root = root;
  VZBandWidthOperateRequest::sharedInstance()->setDelegate(counter);
  delegate->root = root;
  showInWindow(root);
  useCard(1);
  EXPECT_FALSE(root->readout().isUseShichangka) << "ignored while the query is outstanding";
  portal.server().release("/v2/queryportal");
  net();
  newStates();

  // Cleared here, so that the events checked below stem from this card's use alone.
  UsageStatistics::clearRecordedCalls();
  useCard(1);
  EXPECT_TRUE(root->readout().isUseShichangka);
  EXPECT_EQ(root->readout().shichangkaIndex, 1);
  // The list changes before the upgrade answers: the chosen card is still the one removed.
  defaults->setObjectForKey(NSMutableArray::make({NSString::make("x"), NSString::make("a"), NSString::make("b"),
                                                  NSString::make("c")}),
                            kConstantActivityArr);
  net();
  EXPECT_EQ(requests(), (Requests{"queryportal", "bandwidth", "query_try_info", "upgrade", "keepalive"}));
  EXPECT_EQ(newStates(), (States{1102, 1103}));
  auto left = defaults->arrayForKey(kConstantActivityArr);
  ASSERT_TRUE(left);
  // The chosen card "b" stood at index 1 and stands at index 2 when the upgrade answers. Removal
  // by index would have taken "a"; the list left is x, a, c.
  ASSERT_EQ(left->count(), 3u);
  EXPECT_EQ(platform::stringValue(left->objectAtIndex(2)), "c");
  EXPECT_EQ(platform::stringValue(left->objectAtIndex(1)), "a");
  EXPECT_EQ(root->readout().useShichangkaCount, 1);
  std::vector<std::string> events;
  for (const auto& c : UsageStatistics::recordedCalls()) events.push_back(c.description());
  EXPECT_NE(std::find(events.begin(), events.end(), "event 130"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "event 131"), events.end());

  // With the line already sped up, a further card is turned away with a message.
  useCard(0);
  EXPECT_EQ(toastText(), "宽带已提速,请稍后再试用!");
}

TEST_F(SpeedUp, BackFromTheBackgroundTheKeepaliveResumesAtOnce) {
  startMember();
  // Drops the timers as going to the background does, without changing the speed-up itself.
  root->deallocRootViewTimer();
  EXPECT_FALSE(root->readout().keepAliveTimerValid);
  after(900);
  EXPECT_EQ(requests(), kMemberStart) << "no keepalive while the timer is gone";
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UIApplicationDidBecomeActiveNotification, nullptr);
  net();
  Requests expected = kMemberStart;
  expected.push_back("keepalive");
  EXPECT_EQ(requests(), expected);
  // The interval counts anew from the keepalive sent on becoming active, not from the old
  // schedule.
  after(300);
  expected.push_back("keepalive");
  EXPECT_EQ(requests(), expected);
}

TEST_F(SpeedUp, ATrialPausedInTheBackgroundStillEndsOnTime) {
  // A trial stopped by the background (no location to keep it) resumes from the time left; one
  // whose end passed meanwhile ends at once, without the keepalive going out again.
  struct Case {
    double away;
    std::string shownBack;  // the countdown on becoming active; empty: the trial is over
    double toEnd;           // then seconds until the trial ends
  };
  // Each trial has run 10 of its 300 seconds before the pause: 20 away leave 270, shown as 4:30,
  // and 250 away leave 40. With 400 and 2400 the end lies in the past.
  const Case cases[] = {{20, "试用倒计时：00:04:30", 270}, {250, "试用倒计时：00:00:40", 40}, {400, "", 0}, {2400, "", 0}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.away);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    startTrial();
    after(10);
    EXPECT_EQ(root->resultTipLb->text(), "试用倒计时：00:04:50");
    root->deallocRootViewTimer();
    EXPECT_FALSE(root->readout().tryTimerValid);
    after(c.away);
    // Taken after the time away, so the comparison below sees only what becoming active sends.
    const std::size_t sent = requests().size();
    // Drops the states of the start and of the time away, so the 1005 below is known to be entered
    // on becoming active or later.
    newStates();
    NSNotificationCenter::defaultCenter()->postNotificationNameObject(UIApplicationDidBecomeActiveNotification,
                                                                      nullptr);
    net();
    if (!c.shownBack.empty()) {
      EXPECT_EQ(root->resultTipLb->text(), c.shownBack);
      EXPECT_EQ(requests().size(), sent + 1) << "the keepalive resumes";
      after(c.toEnd - 1);
      EXPECT_TRUE(root->readout().isUpdated);
      EXPECT_EQ(root->resultTipLb->text(), "试用倒计时：00:00:01");
      after(1);
    } else {
      EXPECT_EQ(requests().size(), sent) << "no keepalive for a trial that is over";
    }
    EXPECT_EQ(newStates(), (States{1005}));
    EXPECT_TRUE(root->readout().isShowFinishTryView);
    EXPECT_FALSE(root->readout().isUpdated);
    EXPECT_FALSE(root->readout().tryTimerValid);
    const std::size_t atEnd = requests().size();
    // Four keepalive intervals, so a timer left running would show.
    after(1200);
    EXPECT_EQ(requests().size(), atEnd) << "nothing after the end";
    const Requests all = requests();
    EXPECT_EQ(std::count(all.begin(), all.end(), "recover"), 0);
  }
}

TEST_F(SpeedUp, ASignOutDuringATrialOnlyChangesTheButtonsTitle) {
  startTrial();
  newStates();
  setPaySwitch(true);
  // The observers are told directly and the running trial goes on: only the title changes, while
  // the tag stays at pay.
  LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(1));
  EXPECT_EQ(toastText(), "账号在其他地方已登录，重新登录");
  EXPECT_EQ(button(), "立即登录");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::pay);
  EXPECT_TRUE(root->readout().isUpdated);
  EXPECT_EQ(newStates(), States{});
}

TEST_F(SpeedUp, RepliesBeforeTheScreenIsShownOnlyMoveItsState) {
  signInForTest(superMember());
  root = RootViewController::init();
  counter->root = root;
  VZBandWidthOperateRequest::sharedInstance()->setDelegate(counter);
  net();
  EXPECT_EQ(requests(), kMemberStart);
  // 1100 is missing because the view, which enters it on loading, does not exist yet.
  EXPECT_EQ(newStates(), (States{1102, 1103}));
  EXPECT_FALSE(root->isViewLoaded());
  showInWindow(root);
  // Loading the view enters 1100 although the replies had already moved the screen to 1103.
  EXPECT_EQ(newStates(), (States{1100})) << "the view starts in querying";
}
