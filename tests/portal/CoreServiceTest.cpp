// The second-generation speed-up service against the sandbox's portal over loopback, on the mock
// clock: each scenario asserts the requests sent, the view models the screen is handed and the
// statistics reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ClientSettings.h"
#include "tests/support/CoreServiceSettling.h"
#include "tests/support/MemberTestAccounts.h"
#include "tests/sandbox/LoggedRequest.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "portal/JVCoreService.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/api/ZJPortalServer.h"
#include "tests/service/ServiceTestSupport.h"

using namespace platform;
using platform::device::DeviceState;
using platform::device::NetworkKind;
using servicetest::json;
using Lines = std::vector<std::string>;

namespace {

// One line per view model: state, label ("-" when unset), [title], then what differs from an
// enabled button without tip, link or trial flags; "info" when it carries the line's facts.
std::string describe(const RootViewModel& m) {
  // State, label and title are written for each model, the suffixes only when they depart from the
  // plain case. A model with state 0 and neither label nor title reads "0 - []", so an expected
  // text without " off" also asserts that the button is enabled. The suffix order is fixed by the
  // appends below and has to match the expected strings.
  std::string out = std::to_string(m.state()) + " " + m.labelString().value_or("-") + " [" +
                    m.buttonTitle().value_or("") + "]";
  if (!m.buttonEnabled()) out += " off";
  if (m.tip()) out += " tip=" + *m.tip();
  if (m.moreInfoType() != 0) out += " more=" + std::to_string(m.moreInfoType());
  if (m.isTrialBegin()) out += " trialBegin";
  if (m.isTrialOver()) out += " trialOver";
  if (m.infoModel()) out += " info";
  return out;
}

// The models as they arrive (a model holds the line's facts weakly: a later bandwidth reply
// replaces them).
class Screen : public NSObject, public JVCoreServiceDelegate {
  VELNORIA_OBJECT(Screen, NSObject)
 public:
  std::vector<std::shared_ptr<RootViewModel>> models;
  Lines lines;
  void coreServiceShouldUpdateUIWithViewModel(const std::shared_ptr<JVCoreService>&,
                                              const std::shared_ptr<RootViewModel>& model) override {
    models.push_back(model);
    // The text is made on arrival, so " info" records that the facts were reachable at that
    // moment. Described later, the same model could already have lost them.
    lines.push_back(describe(*model));
  }
};

// A failed exchange that the HTTP client reports as such (a dropped connection that was reused
// would be sent again by the client itself).
sandbox::Answer unavailable() { return servicetest::answer(503, "busy", "text/plain"); }

// kReady and kReadyTrial differ only in the button title: a signed-in member is offered the
// speed-up, a user without membership the trial. The figures are the line's downstream rates
// divided by 1024: 20480 gives 20M and 51200 gives 50M.
const std::string kReady = "1 当前带宽可由20M提升至50M [立即加速] info";
const std::string kReadyTrial = "1 当前带宽可由20M提升至50M [立即试用] info";
const std::string kUpgraded = "3 当前带宽已由20M提升至50M [停止加速] info";
const std::string kUpgrading = "2 当前带宽正由20M提升至50M... [] off";
const std::string kQuerying = "0 正在查询您的带宽信息... [立即加速] off";
// Compared as one text, so the key names and their order must stay exactly as the service reports
// them.
const std::string kBandwidthEvent =
    "event 101 {max_dowmstream = 51200; max_upstream = 8192; original_downstream = 20480; original_upstream = 4096}";
const std::string kUpgradeEvent = "event 106 {provice_id = 44; service_provider_id = 1}";

// A scenario calls start(), acts on the service, lets net() settle and then reads models(),
// requests() and events(). Each of these returns what was added since its previous call, so
// reading also resets: a check left out shows up as extra entries in the next one.
struct CoreService : ::testing::Test {
  testkit::TestEnvironment env;
  sandbox::OperatorSandbox portal;
  std::shared_ptr<Screen> screen;
  std::shared_ptr<JVCoreService> service;
  // Positions in the screen's lines, the server's log and the recorded statistics. They are only
  // valid while those three grow, which is why start() empties the sources and zeroes the
  // positions together.
  std::size_t modelsSeen = 0, requestsSeen = 0, eventsSeen = 0;

  void SetUp() override {
    testsupport::applyClientSettings(portal);
    // The default zone is shared by the whole process, so TearDown sets it back to nullptr for the
    // tests that follow.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  }
  void TearDown() override {
    // The service goes first and the loop is drained while the environment and the sandbox still
    // exist, so work it left queued does not run into destroyed members.
    service.reset();
    env.runUntilIdle();
    NSTimeZone::setDefaultTimeZone(nullptr);
  }

  // A service made for this network and user, its screen listening; what came before is dropped.
  void start(NetworkKind network = NetworkKind::WiFi, std::optional<MemberTestAccount> user = std::nullopt) {
    // On a second start within one test the fixture's own reference is released and the queue
    // emptied before the shared objects are reset. In that order sharedService() below begins
    // without the previous case's state.
    if (service) {
      service.reset();
      env.runUntilIdle();
      env.resetSharedObjects();
    }
    ZJServer::isOnline(false);
    auto portalServer = ZJPortalServer::sharedServer();
    // Both addresses lead to the same sandbox, so the portal query arrives there whichever of the
    // two is picked.
    portalServer->setOnlineURL(portal.baseURL());
    portalServer->setOfflineURL(portal.baseURL());
    UsageStatistics::clearRecordedCalls();
    // Without an account the scenarios run as a trial (kReadyTrial, user_type 2); with a member
    // account they run as a full speed-up (kReady, user_type 1).
    signInForTest(user);
    // A fatal assertion in a helper returns from the helper, not from the calling test, which goes
    // on with its next statement.
    ASSERT_TRUE(DeviceState::setNetwork(network, "Home", "aa:bb"));
    // Each start puts the default line back. A test that wants another line has to change the
    // state after start() and before the bandwidth query.
    portal.setState(sandbox::LineState{});
    portal.server().clearLog();
    screen = std::make_shared<Screen>();
    service = JVCoreService::sharedService();
    service->setDelegate(screen);
    modelsSeen = requestsSeen = eventsSeen = 0;
  }
  // User 10001 signs in with session "s10001".
  static MemberTestAccount user(std::uint64_t id, bool member, bool subAccount = false) {
    return servicetest::userRecord(id, "s" + std::to_string(id), member, subAccount);
  }

  bool settled() { return testsupport::coreServiceSettled(*service); }
  // Runs until every request sent is answered and handled, and what that sends too.
  void net() { testsupport::settleCoreService(env, *service); }
  // Moving the mock clock makes timers due, but the requests they send are answered over loopback.
  // net() then waits for those answers, so the caller can compare at once.
  void after(double seconds) {
    env.fastForwardBy(seconds);
    net();
  }
  void setNetwork(NetworkKind kind) {
    ASSERT_TRUE(DeviceState::setNetwork(kind, "Home", "aa:bb"));
    // The change is delivered first, so that any query it causes is already under way when net()
    // waits for the service to settle.
    env.runUntilIdle();
    net();
  }

  // The view models handed over since the last call.
  Lines models() {
    // With three lines recorded and modelsSeen at 1, the last two are returned and modelsSeen
    // becomes 3. The result is copied out before the position moves.
    Lines out(screen->lines.begin() + static_cast<std::ptrdiff_t>(modelsSeen), screen->lines.end());
    modelsSeen = screen->lines.size();
    return out;
  }
  // The portal requests since the last call, by their last path part.
  Lines requests() { return servicetest::portalRequestsSince(portal.server(), requestsSeen); }
  Lines events() {
    auto all = servicetest::statisticsEvents();
    // The position is capped at the current size, so if the recorded calls were cleared in between
    // the result is empty instead of a range starting past the end.
    Lines out(all.begin() + static_cast<std::ptrdiff_t>(std::min(eventsSeen, all.size())), all.end());
    eventsSeen = all.size();
    return out;
  }
  sandbox::RecordedRequest last(const std::string& path) { return sandboxtest::lastRequestTo(portal.server(), path); }
  std::size_t count(const std::string& path) { return portal.server().requestCount(path); }
  double storedDate(const char* key) {
    auto date = cast<NSDate>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
    // A missing date gives -1, which cannot be mistaken for a time on the clock, so a comparison
    // with env.now() fails clearly.
    return date ? date->timeIntervalSince1970() : -1;
  }

  // The line read: state 1.
  void ready() {
    // Needs start() on Wi-Fi with a line whose queries succeed. It checks only the number of
    // models, because their text depends on the user and the line, and it reads all three sources
    // so that the caller's next reads begin after this step.
    service->getPortalInfo();
    net();
    ASSERT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
    ASSERT_EQ(models().size(), 1u);
    events();
  }
  // Sped up, the first keepalive answered.
  void upgraded() {
    ready();
    service->upgradeBand();
    net();
    const Lines sent = requests();
    ASSERT_FALSE(sent.empty());
    // Only the last request is checked, since the ones before it depend on the user: a member
    // sends upgrade and keepalive, a trial user sends query_try_info ahead of them.
    ASSERT_EQ(sent.back(), "keepalive");
    const Lines shown = models();
    ASSERT_FALSE(shown.empty());
    // The first character of a described model is its state, here 3 for sped up. The rest differs
    // between a member and a trial.
    ASSERT_EQ(shown.back().substr(0, 1), "3");
    events();
  }
};

}  // namespace

// The network kind alone decides here: the service goes straight to the failed state with a model
// naming the network, and the portal's log stays empty.
TEST_F(CoreService, OffWifiOneModelAsksForWifiAndNothingIsSent) {
  struct Case {
    NetworkKind network;
    std::string model;
  } cases[] = {
      {NetworkKind::None, "4 当前无网络，请连接到Wifi环境 [重新查询]"},
      {NetworkKind::Cellular, "4 当前网络为4G网络，请连接到Wifi环境 [重新查询]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    start(c.network);
    service->getPortalInfo();
    net();
    EXPECT_EQ(models(), Lines{c.model});
    EXPECT_EQ(requests(), Lines{});
    EXPECT_EQ(service->state(), RootViewModelStateFailed);
  }
}

TEST_F(CoreService, NetworkChangesRequeryOnWifiOnlyAndLeaveASpeedUpAlone) {
  start();
  ready();
  // To the mobile network: the model asking for Wi-Fi stands, no querying model after it.
  setNetwork(NetworkKind::Cellular);
  EXPECT_EQ(models(), Lines{"4 当前网络为4G网络，请连接到Wifi环境 [重新查询]"});
  EXPECT_EQ(requests(), Lines{});
  EXPECT_TRUE(service->isNetChanged());

  // Back on Wi-Fi: the query goes out, so the querying model comes, then the line's.
  setNetwork(NetworkKind::WiFi);
  // Two models come after a network change, whereas a direct getPortalInfo() with the same outcome
  // hands over just the final one.
  EXPECT_EQ(models(), (Lines{kQuerying, kReadyTrial}));
  EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));

  setNetwork(NetworkKind::None);
  EXPECT_EQ(models(), Lines{"4 当前无网络，请连接到Wifi环境 [重新查询]"});

  // While sped up only the flag changes.
  start(NetworkKind::WiFi, user(10001, true));
  upgraded();
  setNetwork(NetworkKind::Cellular);
  EXPECT_EQ(models(), Lines{});
  EXPECT_EQ(requests(), Lines{});
  // The flag matters later: while it is set, refused keepalives are counted and passed over
  // instead of ending the heartbeat at once.
  EXPECT_TRUE(service->isNetChanged());
  EXPECT_EQ(service->state(), RootViewModelStateUpgraded);
}

TEST_F(CoreService, OnWifiThePortalThenTheLine) {
  start();
  service->getPortalInfo();
  // The state changes during the call itself, before any reply. No model accompanies it, as the
  // single entry expected below shows.
  EXPECT_EQ(service->state(), RootViewModelStateQuerying);
  net();
  EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
  EXPECT_EQ(models(), Lines{kReadyTrial});
  EXPECT_EQ(service->state(), RootViewModelStateReady);
  EXPECT_EQ(events(), Lines{kBandwidthEvent});
  EXPECT_EQ(service->server()->url(), portal.baseURL());
  // The bandwidth query writes this value with an underscore, the trial query further down with a
  // hyphen. Each is asserted as sent, so the two cannot share one constant.
  EXPECT_EQ(last("/v2/bandwidth").param("os"), "ios_9.32");
  EXPECT_EQ(service->dialAccount(), "a1");

  auto info = service->infoModel();
  ASSERT_FALSE(screen->models.empty());
  // This compares pointers: the model refers to the service's own facts, not to a copy of them.
  EXPECT_EQ(screen->models.back()->infoModel(), info);
  EXPECT_TRUE(info->canUpgrade);
  EXPECT_EQ(info->bandwidth->upstream, 4096);
  EXPECT_EQ(info->maxbandwidth->downstream, 51200);
  EXPECT_EQ(info->province, "44");
  EXPECT_EQ(info->province_name, "广东");
  EXPECT_EQ(info->serviceProvider, "1");
  EXPECT_EQ(info->serviceProvider_name, "电信");
  EXPECT_EQ(info->dialAccount, "a1");
  EXPECT_EQ(info->timestamp, "0");
}

TEST_F(CoreService, ALineThatCannotBeSpedUp) {
  struct Case {
    const char* what;
    std::optional<std::string> reply;  // else the sandbox's line, which cannot be sped up
    std::string model;
    // A reply that carries no dial_account leaves the text "dial_account_null" in the service, not
    // an empty string. The sandbox's own line supplies "a1".
    std::string dialAccount;
  } cases[] = {
      {"no rich message", std::nullopt, "4 当前宽带不能加速 [重新查询] info", "a1"},
      {"an empty rich message", R"({"errno":0,"can_upgrade":false,"richmessage":""})", "4 当前宽带不能加速 [重新查询] info",
       "dial_account_null"},
      {"a rich message", R"({"errno":0,"can_upgrade":false,"richmessage":"此宽带暂不支持提速","dial_account":"b2"})",
       "4 此宽带暂不支持提速 [重新查询] info", "b2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(NetworkKind::WiFi, user(10001, true));
    auto line = portal.state();
    line.canUpgrade = false;
    portal.setState(line);
    // A queued answer replaces the sandbox's own for one request to that path; later requests get
    // the normal reply again.
    if (c.reply) portal.server().enqueue("/v2/bandwidth", json(*c.reply));
    service->getPortalInfo();
    net();
    EXPECT_EQ(models(), Lines{c.model});
    EXPECT_EQ(service->dialAccount(), c.dialAccount);
    // A speed-up asked anyway sends nothing.
    service->upgradeBand();
    net();
    // The log was not read before the attempted speed-up, so finding just the two queries proves
    // that upgradeBand() added none.
    EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
    EXPECT_FALSE(service->needUpgrade());
  }
}

TEST_F(CoreService, AMemberIsSpedUpKeptAliveAndStopped) {
  start(NetworkKind::WiFi, user(10001, true));
  ready();
  service->upgradeBand();
  net();
  // Taken after the exchange, yet compared exactly with the stored start: this relies on the mock
  // clock standing still while net() settles.
  const double begin = env.now();
  EXPECT_EQ(requests(), (Lines{"upgrade", "keepalive"}));
  EXPECT_EQ(models(), Lines{kUpgraded});
  EXPECT_EQ(events(), (Lines{kUpgradeEvent, "beginEvent 105"}));
  EXPECT_EQ(last("/v2/upgrade").param("userid"), "10001");
  EXPECT_EQ(last("/v2/upgrade").param("user_type"), "1");
  EXPECT_EQ(last("/v2/keepalive").param("sessionid"), "s10001");
  EXPECT_EQ(service->currentUid(), 10001u);
  EXPECT_EQ(service->currentSessionid(), "s10001");
  EXPECT_FALSE(service->trailBegin());
  EXPECT_DOUBLE_EQ(storedDate(kUpgradeBeginKey), begin);

  // The heartbeat period is 300 s, counted from the upgrade reply. The first keepalive goes out
  // right after that reply, the next ones at 300 s and 600 s.
  after(300);
  EXPECT_EQ(requests(), Lines{"keepalive"});
  after(300);
  EXPECT_EQ(requests(), Lines{"keepalive"}) << "at 600 s";

  // A second upgrade reply starts the heartbeat anew: one timer, from that reply on.
  after(100);
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), (Lines{"upgrade", "keepalive"}));
  // The second upgrade came at 700 s. The old timer would have fired at 900 s, which is now, and
  // the new one is due at 1000 s, so silence here followed by one keepalive 100 s later shows that
  // a single timer is left.
  after(200);
  EXPECT_EQ(requests(), Lines{}) << "the first timer is gone";
  after(100);
  EXPECT_EQ(requests(), Lines{"keepalive"});
  // This one model belongs to the second upgrade reply. The keepalives answered since the last
  // read brought none.
  EXPECT_EQ(models(), Lines{kUpgraded});
  events();

  // Another user signed in before the stop: recover sends the upgrade's user back. The login
  // helper reports that sign-in and fetches the user's information; its events are not this test's.
  signInForTest(user(10002, false));
  ASSERT_TRUE(membertestaccounts::pumpUntil([] { return !LoginHelper::sharedInstance()->needNotify(); }));
  events();
  service->recover();
  EXPECT_EQ(service->state(), RootViewModelStateReady) << "at once, without a model";
  EXPECT_EQ(service->timer(), nullptr);
  EXPECT_DOUBLE_EQ(storedDate(kUpgradeStopKey), env.now());
  EXPECT_EQ(models(), Lines{});
  net();
  EXPECT_EQ(requests(), Lines{"recover"});
  EXPECT_EQ(last("/v2/recover").param("userid"), "10001");
  EXPECT_EQ(last("/v2/recover").param("sessionid"), "s10001");
  EXPECT_EQ(last("/v2/recover").param("dial_account"), "a1");
  // The label follows whoever is signed in now, a user without membership, hence the trial button,
  // although the request itself carried user 10001.
  EXPECT_EQ(models(), Lines{kReadyTrial}) << "and again with the reply";
  EXPECT_EQ(events(), (Lines{"endEvent 105", "event 102 {result = success}"}));
  // Two full heartbeat periods pass, so a timer left running would have shown itself.
  after(600);
  EXPECT_EQ(requests(), Lines{}) << "no heartbeat after the stop";
}

// The user sent with a recover is the one remembered from the upgrade, not the one signed in. With
// no upgrade before it, the request carries id 0 and an empty session although 10001 is signed in.
TEST_F(CoreService, RecoverBeforeAnyUpgradeSendsNobody) {
  start(NetworkKind::WiFi, user(10001, true));
  ready();
  service->recover();
  net();
  EXPECT_EQ(requests(), Lines{"recover"});
  EXPECT_EQ(last("/v2/recover").param("userid"), "0");
  EXPECT_EQ(last("/v2/recover").param("sessionid"), "");
}

TEST_F(CoreService, ATrialUserAsksForTrialTimeFirst) {
  start();
  // Before any bandwidth reply there is nothing to speed up.
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), Lines{});
  EXPECT_EQ(models(), Lines{});
  EXPECT_FALSE(service->needUpgrade());

  ready();
  service->upgradeBand();
  net();
  // The trial query has to succeed before the upgrade is sent. The cases below end after that
  // first request, because no trial is left or the query is refused.
  EXPECT_EQ(requests(), (Lines{"query_try_info", "upgrade", "keepalive"}));
  EXPECT_EQ(last("/v2/query_try_info").param("os"), "ios-9.32");
  EXPECT_EQ(last("/v2/upgrade").param("user_type"), "2");
  EXPECT_EQ(models(), Lines{"3 当前带宽已由20M提升至50M [停止加速] trialBegin info"});
  EXPECT_TRUE(service->trailBegin());
  EXPECT_EQ(service->trailTimes(), 2);
  EXPECT_EQ(service->trailDuration(), 5);
  EXPECT_TRUE(service->isQueryTrailInfo());

  // Both cases stop ahead of the upgrade but leave different screens: zero trials keeps the line
  // ready with its button disabled and a tip, while code 508 puts the failure model up.
  struct Case {
    const char* what;
    std::string reply;
    std::string model;
  } cases[] = {
      {"no trial left", R"({"errno":0,"number_of_try":0,"try_duration":5})",
       "1 当前带宽可由20M提升至50M [立即试用] off tip=今天的试用次数已经用完 info"},
      {"refused with 508", R"({"errno":508,"richmessage":"您的试用次数已用完"})", "4 您的试用次数已用完 [重新查询] off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ready();
    portal.server().enqueue("/v2/query_try_info", json(c.reply));
    service->upgradeBand();
    net();
    EXPECT_EQ(requests(), Lines{"query_try_info"});
    EXPECT_EQ(models(), Lines{c.model});
  }
}

TEST_F(CoreService, TheLinesRefusalsAreNeverASpeedUp) {
  // Held by another client: 812 is shown as sped up, disabled, with one keepalive and no heartbeat.
  start(NetworkKind::WiFi, user(10001, true));
  auto line = portal.state();
  line.upgradeRefusedCode = 812;
  line.upgradeRefusedMessage = "您的宽带已在其他设备上加速";
  portal.setState(line);
  ready();
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), (Lines{"upgrade", "keepalive"}));
  EXPECT_EQ(models(), Lines{"3 您的宽带已在其他设备上加速 [已提速] off info"});
  EXPECT_EQ(events(), (Lines{"event 106", "beginEvent 105"}));
  EXPECT_TRUE(service->alreadyUpgradeOnOtherDevice());
  // The state reads as sped up although this client holds nothing to keep alive, so code that
  // needs to know whose speed-up it is must look at alreadyUpgradeOnOtherDevice() or the timer,
  // not at the state alone.
  EXPECT_FALSE(service->needUpgrade());
  EXPECT_EQ(service->timer(), nullptr);
  EXPECT_EQ(service->state(), RootViewModelStateUpgraded);

  // 520: the line's facts are read again from the refusal, and the model says so.
  start(NetworkKind::WiFi, user(10001, true));
  ready();
  portal.server().enqueue("/v2/upgrade",
                          json(R"({"errno":520,"message":"no","richmessage":"您的宽带暂不支持提速","can_upgrade":false})"));
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), Lines{"upgrade"});
  EXPECT_EQ(models(), Lines{"4 您的宽带暂不支持提速 [重新查询] more=1 info"});
  EXPECT_EQ(events(), (Lines{"event 140", "event 103 {result = fail:520}"}));
  EXPECT_FALSE(service->infoModel()->canUpgrade);
  // The facts are rebuilt from the refusal, which carries no rates, so the 20480 read earlier is
  // replaced by 0.
  EXPECT_EQ(service->infoModel()->bandwidth->downstream, 0);
  EXPECT_EQ(service->timer(), nullptr);
  EXPECT_NE(service->state(), RootViewModelStateUpgraded);
}

TEST_F(CoreService, KeepaliveRefusalsEndTheHeartbeat) {
  struct Case {
    const char* what;
    bool member;
    std::string reply;
    // These are codes in the body of an answered request, so the keepalive is not retried as it is
    // after a transport failure. Codes 513 and 704 depend on the user: a member is sped up again,
    // a trial ends.
    Lines models;
    Lines requests;  // after the refused keepalive
    bool heartbeat;  // a heartbeat runs at the end
  } cases[] = {
      {"513, a member: sped up again", true, R"({"errno":513})", {kUpgrading, kUpgraded}, {"upgrade", "keepalive"}, true},
      {"704, a member", true, R"({"errno":704})", {kUpgrading, kUpgraded}, {"upgrade", "keepalive"}, true},
      {"513, a trial user: over", false, R"({"errno":513})", {"0 - [] trialOver"}, {}, false},
      {"704, a trial user", false, R"({"errno":704})", {"0 - [] trialOver"}, {}, false},
      {"708", true, R"({"errno":708})", {"1 当前带宽可由20M提升至50M [立即加速] tip=您的账号在其他设备上登录，请重新登录 info"}, {}, false},
      {"another code with a rich message", true, R"({"errno":600,"message":"m","richmessage":"r"})",
       {"1 当前带宽可由20M提升至50M [立即加速] tip=r info"}, {}, false},
      {"another code without", true, R"({"errno":600,"message":"m"})", {"1 当前带宽可由20M提升至50M [立即加速] tip=m info"}, {},
       false},
      {"a code of the error manager", true, R"({"errno":503,"richmessage":"忙"})", {"4 忙 [重新查询]"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(NetworkKind::WiFi, c.member ? std::optional(user(10001, true)) : std::nullopt);
    upgraded();
    portal.server().enqueue("/v2/keepalive", json(c.reply));
    after(300);
    // The refused keepalive itself comes first, then whatever the refusal triggers. For a member
    // with 513 the whole list is keepalive, upgrade, keepalive.
    Lines expected = {"keepalive"};
    expected.insert(expected.end(), c.requests.begin(), c.requests.end());
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(models(), c.models);
    EXPECT_EQ(service->timer() != nullptr, c.heartbeat);
  }

  // A member refused twice in a row is sped up again only once.
  start(NetworkKind::WiFi, user(10001, true));
  upgraded();
  // The first refusal meets the heartbeat at 300 s, the second the keepalive that follows the
  // renewed upgrade. No further upgrade goes out, and the counter is back at 0 for a later
  // speed-up.
  portal.server().enqueue("/v2/keepalive", json(R"({"errno":513})"));
  portal.server().enqueue("/v2/keepalive", json(R"({"errno":513})"));
  after(300);
  EXPECT_EQ(requests(), (Lines{"keepalive", "upgrade", "keepalive"}));
  EXPECT_EQ(models(), (Lines{kUpgrading, kUpgraded, kUpgrading}));
  EXPECT_EQ(service->timer(), nullptr);
  EXPECT_EQ(service->re_upgradeCount(), 0);
}

TEST_F(CoreService, AfterANetworkChangeThreeKeepaliveFailuresPassTheFourthSpeedsUpAgain) {
  start(NetworkKind::WiFi, user(10001, true));
  upgraded();
  setNetwork(NetworkKind::Cellular);
  // Code 600 ended the heartbeat with a model in the previous test. Here the changed network makes
  // the difference: the first three refusals only raise the count and the screen hears nothing.
  for (int i = 0; i < 4; ++i) portal.server().enqueue("/v2/keepalive", json(R"({"errno":600,"message":"m"})"));
  for (int i = 1; i <= 3; ++i) {
    after(300);
    EXPECT_EQ(requests(), Lines{"keepalive"});
    EXPECT_EQ(models(), Lines{});
    EXPECT_EQ(service->keepAliveRetryCount(), i);
  }
  // The fourth refusal, at 1200 s, uses up the queue. The upgrade it causes and the keepalive
  // after it therefore get the sandbox's normal answers.
  after(300);
  EXPECT_EQ(requests(), (Lines{"keepalive", "upgrade", "keepalive"}));
  EXPECT_EQ(models(), (Lines{kUpgrading, kUpgraded}));
  EXPECT_EQ(service->keepAliveRetryCount(), 0);
  EXPECT_FALSE(service->isNetChanged()) << "the keepalive that answered clears it";
}

TEST_F(CoreService, TransportFailures) {
  const std::string failed = std::string("4 网络异常，请重新查询 [重新查询] tip=") + kResponseSerializationErrorDomain;
  // The portal and bandwidth queries are sent once more before they fail.
  struct Case {
    const char* path;
    int attempts;
    double retryAfter;
  } cases[] = {{"/v2/queryportal", 2, 0.5}, {"/v2/bandwidth", 2, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    start();
    // One failure is queued for each expected attempt. With fewer, the repeat would succeed and
    // the failure model would not appear.
    for (int i = 0; i < c.attempts; ++i) portal.server().enqueue(c.path, unavailable());
    service->getPortalInfo();
    net();
    // The wait differs by query: 0.5 s before the portal query is repeated, 10 s before the
    // bandwidth query is. A single model after both attempts shows that the first failure is not
    // reported.
    after(c.retryAfter);
    EXPECT_EQ(count(c.path), static_cast<std::size_t>(c.attempts));
    EXPECT_EQ(models(), Lines{failed});
  }

  // The upgrade is not sent again.
  start(NetworkKind::WiFi, user(10001, true));
  ready();
  portal.server().enqueue("/v2/upgrade", unavailable());
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), Lines{"upgrade"});
  EXPECT_EQ(models(), Lines{failed});

  // A keepalive that fails four times stops the heartbeat.
  start(NetworkKind::WiFi, user(10001, true));
  upgraded();
  for (int i = 0; i < 4; ++i) portal.server().enqueue("/v2/keepalive", unavailable());
  // The heartbeat at 300 s fails, then three repeats follow 10 s apart, at 310, 320 and 330 s,
  // each failing too. That makes the four requests expected below and a single model at the end.
  after(300);
  for (int i = 0; i < 3; ++i) after(10);
  EXPECT_EQ(requests(), (Lines{"keepalive", "keepalive", "keepalive", "keepalive"}));
  EXPECT_EQ(models(), Lines{failed});
  EXPECT_EQ(service->timer(), nullptr);

  // A recover that fails still leaves the line ready.
  portal.server().enqueue("/v2/recover", unavailable());
  service->recover();
  net();
  EXPECT_EQ(models(), Lines{kReady});
}

TEST_F(CoreService, AReplyThatCannotBeReadLeavesTheLineReadyWithTheParsersMessage) {
  struct Case {
    const char* path;
    // The first reply is valid JSON but an array where an object is needed. The other two are
    // objects without a usable status: one has no errno, and in the other true is not accepted as
    // a number.
    std::string reply;
    std::string model;
  } cases[] = {
      {"/v2/bandwidth", "[1,2]", "1 当前带宽可由0M提升至0M [立即试用] tip=不能解析的返回格式 info"},
      {"/v2/bandwidth", R"({"can_upgrade":true})", "1 当前带宽可由0M提升至0M [立即试用] tip=服务器返回无状态码 info"},
      {"/v2/bandwidth", R"({"errno":true})", "1 当前带宽可由0M提升至0M [立即试用] tip=服务器返回无状态码 info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    start();
    portal.server().enqueue(c.path, json(c.reply));
    service->getPortalInfo();
    net();
    EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
    // No rates could be read, so the label shows 0M on both sides even though the state is ready.
    EXPECT_EQ(models(), Lines{c.model});
    EXPECT_EQ(service->state(), RootViewModelStateReady);
    EXPECT_FALSE(service->infoModel()->canUpgrade);
  }

  // A member's upgrade answered with no status: the line stays ready, nothing is kept alive.
  start(NetworkKind::WiFi, user(10001, true));
  ready();
  portal.server().enqueue("/v2/upgrade", json(R"({"province":"44"})"));
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), Lines{"upgrade"});
  // The facts from the earlier bandwidth reply survive an unreadable upgrade reply, so the label
  // keeps 20M and 50M.
  EXPECT_EQ(models(), Lines{"1 当前带宽可由20M提升至50M [立即加速] tip=服务器返回无状态码 info"});
  EXPECT_EQ(service->timer(), nullptr);
}

TEST_F(CoreService, ASubAccountSilencesTheServiceUntilSignOut) {
  start(NetworkKind::WiFi, user(10003, true, true));
  ready();
  // Notifying by hand stands in for the login helper's own report, which lets the test choose the
  // moment at which the service learns of the sub-account.
  LoginHelper::sharedInstance()->notifyObservers(LoginHelperDelegate::onRequestUserInfo);
  env.runUntilIdle();
  EXPECT_EQ(models(), Lines{"4 抱歉，子账号无法使用 [重新查询] off"});
  EXPECT_TRUE(service->currentAccountIsSubaccount());

  service->getPortalInfo();
  net();
  service->upgradeBand();
  net();
  // The portal and bandwidth queries still go out for a sub-account. What is held back is the
  // upgrade and every model.
  EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
  EXPECT_EQ(models(), Lines{}) << "no model reaches the screen";

  // The sign-out precedes the notification, so by the time the service reacts nobody is signed in
  // and its models offer the trial.
  signOutForTest();
  LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(0));
  net();
  EXPECT_FALSE(service->currentAccountIsSubaccount());
  EXPECT_EQ(requests(), Lines{"recover"});
  // One model comes at once with the stop, the other with the recover reply; both are read
  // together here.
  EXPECT_EQ(models(), (Lines{kReadyTrial, kReadyTrial}));
}

TEST_F(CoreService, SignOutStopsAMembersSpeedUpButNotATrial) {
  start(NetworkKind::WiFi, user(10001, true));
  upgraded();
  signOutForTest();
  LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(1));
  EXPECT_EQ(models(), Lines{kReadyTrial}) << "at once";
  net();
  EXPECT_EQ(requests(), Lines{"recover"});
  EXPECT_EQ(last("/v2/recover").param("userid"), "10001");
  EXPECT_EQ(models(), Lines{kReadyTrial}) << "and with the reply";
  EXPECT_EQ(service->timer(), nullptr);

  // Started without an account, so the speed-up is a trial. The same notification then sends no
  // recover and leaves the heartbeat running.
  start();
  upgraded();
  LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(0));
  net();
  EXPECT_EQ(requests(), Lines{});
  EXPECT_EQ(models(), Lines{});
  EXPECT_NE(service->timer(), nullptr) << "a trial runs on";
}

TEST_F(CoreService, AMembersUserInformationSpeedsTheLineUp) {
  start();
  ready();
  // The user information the login helper asks for after the sign-in: the upgrade it starts
  // waits until the querying model has been looked at.
  portal.server().hold("/v2/upgrade");
  signInForTest(user(10001, true));
  ASSERT_TRUE(env.runUntil([&] { return portal.server().heldCount("/v2/upgrade") == 1; }, 20));
  EXPECT_EQ(models(), Lines{kQuerying});
  portal.server().release("/v2/upgrade");
  net();
  EXPECT_EQ(requests(), (Lines{"upgrade", "keepalive"}));
  EXPECT_EQ(models(), Lines{kUpgraded});
  // The wish for an automatic upgrade is spent once that upgrade has gone out.
  EXPECT_FALSE(service->shouldAutoUpgrade());

  // A line that cannot be sped up keeps the model it has: nothing is queried.
  start(NetworkKind::WiFi, user(10001, true));
  auto line = portal.state();
  line.canUpgrade = false;
  portal.setState(line);
  ready();
  LoginHelper::sharedInstance()->notifyObservers(LoginHelperDelegate::onRequestUserInfo);
  net();
  EXPECT_EQ(requests(), Lines{});
  EXPECT_EQ(models(), Lines{});
}

// The portal closes a reused connection without an answer. The upgrade and the recover change
// the line: each is sent once, and the closed connection is its failure (a query would be sent
// again on a new connection).
TEST_F(CoreService, TheUpgradeAndTheRecoverAreSentOnceWhenTheirConnectionCloses) {
  sandbox::Answer drop;
  drop.dropConnection = true;
  start();
  ready();  // a connection to reuse
  // Read before the upgrade and compared afterwards: the trial query alone must not use up a
  // trial, and neither may an upgrade whose connection closes.
  const int trialsLeft = portal.state().trialsLeft;
  portal.server().enqueue("/v2/upgrade", drop);
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), (Lines{"query_try_info", "upgrade"}));
  EXPECT_NE(service->state(), RootViewModelStateUpgraded);
  EXPECT_EQ(portal.state().trialsLeft, trialsLeft) << "no trial was spent";

  start();
  upgraded();
  portal.server().enqueue("/v2/recover", drop);
  service->recover();
  net();
  EXPECT_EQ(requests(), Lines{"recover"});
}

TEST_F(CoreService, AStopDropsAKeepaliveRetryStillWaiting) {
  struct Case {
    const char* what;
    bool member;
    // The service is passed in as an argument because the table is built before start() has made
    // one.
    std::function<void(JVCoreService&)> stop;
    Lines requests;  // what the stop itself sends
  } cases[] = {
      {"recover", true, [](JVCoreService& s) { s.recover(); }, {"recover"}},
      {"closeHeartBeat", true, [](JVCoreService& s) { s.closeHeartBeat(); }, {}},
      {"sign-out during a trial", false,
       [](JVCoreService&) {
         LoginHelper::sharedInstance()->notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(0));
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(NetworkKind::WiFi, c.member ? std::optional(user(10001, true)) : std::nullopt);
    upgraded();
    // A transport failure is needed here, because a refusal in the reply's body would not leave a
    // repeat waiting.
    portal.server().enqueue("/v2/keepalive", unavailable());
    after(300);
    EXPECT_EQ(requests(), Lines{"keepalive"});
    // The next heartbeat is 300 s away, so the nearest due time being 10 s ahead identifies the
    // waiting repeat. Without this check the test would pass even if there were nothing to drop.
    ASSERT_DOUBLE_EQ(env.nextDueTime(), env.now() + 10) << "the retry waits";
    c.stop(*service);
    EXPECT_EQ(service->keepAliveApi()->retryCount(), 0);
    net();
    EXPECT_EQ(requests(), c.requests);
    // Only the recover case hands over models at the stop. They are read and discarded so that the
    // last check covers the 10 s that follow.
    models();
    after(10);
    EXPECT_EQ(requests(), Lines{}) << "nothing after the stop";
    EXPECT_EQ(models(), Lines{});
  }
}

TEST_F(CoreService, AnotherInterfaceAddressTakesTheLinesRequests) {
  start();
  ready();
  auto bandwidth = service->bandWidthApi();
  service->getPortalInfo();
  net();
  EXPECT_EQ(requests(), (Lines{"queryportal", "bandwidth"}));
  EXPECT_EQ(service->bandWidthApi(), bandwidth) << "the same address keeps the managers";

  // A second sandbox on its own port. requests() reads the first one's log only, so traffic to
  // this one has to be checked through its own request counts.
  sandbox::OperatorSandbox elsewhere;
  portal.server().enqueue("/v2/queryportal", json(R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":)" +
                                                  std::to_string(elsewhere.server().port()) + "}"));
  service->getPortalInfo();
  net();
  EXPECT_EQ(requests(), Lines{"queryportal"});
  EXPECT_EQ(elsewhere.server().requestCount("/v2/bandwidth"), 1u);
  EXPECT_EQ(service->server()->url(), elsewhere.baseURL());
  EXPECT_NE(service->bandWidthApi(), bandwidth);
  // One model from each of the two getPortalInfo() calls, since nothing was read in between.
  EXPECT_EQ(models(), (Lines{kReadyTrial, kReadyTrial}));
  // The trial query and the upgrade must follow the bandwidth query to the new address, not just
  // the request that came directly after the portal's reply.
  service->upgradeBand();
  net();
  EXPECT_EQ(requests(), Lines{});
  EXPECT_EQ(elsewhere.server().requestCount("/v2/query_try_info"), 1u);
  EXPECT_EQ(elsewhere.server().requestCount("/v2/upgrade"), 1u);
}

TEST_F(CoreService, AnInterfaceAddressThatFailsItsCheckIsAFailedPortalReply) {
  const char* replies[] = {
      R"({"errno":0,"interface_ip":"127.0.0.1/x?","interface_port":"80"})",
      R"({"errno":0,"interface_ip":"2130706433","interface_port":"80"})",
      R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":"0"})",
      R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":"65536"})",
      R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":true})",
      R"({"errno":0,"interface_port":"80"})",
  };
  start();
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    portal.server().enqueue("/v2/queryportal", json(reply));
    service->getPortalInfo();
    net();
    EXPECT_EQ(requests(), Lines{"queryportal"});
    EXPECT_EQ(models(), Lines{"4 当前宽带不能加速 [重新查询] more=1"});
    // No earlier query in this test succeeded, so there is no server yet, and a rejected address
    // must not create one.
    EXPECT_EQ(service->server(), nullptr);
  }
}

TEST_F(CoreService, LastUpgradeDurationReadsAndRemovesBothEntries) {
  struct Case {
    const char* what;
    bool begin, stop;
    double expected;
  } cases[] = {
      {"both", true, true, 125},
      {"only the start", true, false, 0},
      {"only the stop", false, true, 0},
      {"none", false, false, 0},
  };
  start();
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The cases share one service and its stored entries, so each relies on the previous call having
  // removed both. Had "only the start" left its entry behind, "only the stop" would give 250
  // instead of 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.begin) service->recordStartUpgrade();
    env.advanceClock(125);
    if (c.stop) service->recordStopUpgrade();
    // The duration is the stop minus the start, 125 s here, and 0 as soon as either entry is
    // missing. Reading it consumes the entries, so a second call would not return the same value.
    EXPECT_DOUBLE_EQ(service->lastUpgradeDuration(), c.expected);
    EXPECT_EQ(defaults->objectForKey(kUpgradeBeginKey), nullptr);
    EXPECT_EQ(defaults->objectForKey(kUpgradeStopKey), nullptr);
  }
}
