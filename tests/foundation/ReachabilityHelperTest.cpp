/*
 * Checks how a shared helper turns changes of the device's network into two callbacks, one for the
 * connection status and one for the Wi-Fi network. The tests set a simulated network, let pending
 * work run with env.runUntilIdle(), and compare the global gLog with the exact lines expected. In
 * the log, status 0 is no network, 1 cellular and 2 Wi-Fi. Tests that use the fixture's helper
 * call start() first, because the helper takes its starting state from the network it finds when
 * made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZJReachabilityHelper.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"

using platform::device::DeviceState;
using platform::device::NetworkKind;

namespace {

std::vector<std::string> gLog;

// Tells apart the two ways of having no network: an NSNull object prints "null", a null pointer
// "nil". NSNull is tested first, since after the cast it would count as a foreign object and print
// "?". A missing name or address prints "-", so a network named Home without BSSID gives "Home/-".
std::string describe(const Id& v) {
  if (isNSNull(v)) return "null";
  auto info = cast<SSIDInfo>(v);
  if (!info) return v ? "?" : "nil";
  return info->SSID().value_or("-") + "/" + info->BSSID().value_or("-");
}

// An observer of both messages; it notes whether it was called on the main thread.
class NetWatcher : public NSObject {
  VELNORIA_OBJECT(NetWatcher, NSObject)
 public:
  explicit NetWatcher(std::string name = "w") : name_(std::move(name)) {}
  void onStatus(int status) {
    // The suffix makes the exact log comparison fail when a callback comes on another thread.
    gLog.push_back(name_ + " status " + std::to_string(status) + (platform::DispatchQueue::isMainThread() ? "" : " OFF-MAIN"));
  }
  void onWifi(Id from, Id to) {
    gLog.push_back(name_ + " wifi " + describe(from) + " > " + describe(to) +
                   (platform::DispatchQueue::isMainThread() ? "" : " OFF-MAIN"));
  }
  static void registerMethods(platform::MethodTable<NetWatcher>& t) {
    t.method(ZJReachabilityHelperDelegate::onCurrentReachabilityStatusChanged, &NetWatcher::onStatus);
    t.method(ZJReachabilityHelperDelegate::onOriginalWifiSSIDChangedWithNewWifiSSID, &NetWatcher::onWifi);
  }

 private:
  std::string name_;
};

// Answers only the status message, as the main screen does.
class StatusOnly : public NSObject {
  VELNORIA_OBJECT(StatusOnly, NSObject)
 public:
  void onStatus(int status) { gLog.push_back("status-only " + std::to_string(status)); }
  static void registerMethods(platform::MethodTable<StatusOnly>& t) {
    t.method(ZJReachabilityHelperDelegate::onCurrentReachabilityStatusChanged, &StatusOnly::onStatus);
  }
};

// An optional without a value means the device reports no name or no address.
struct Net {
  NetworkKind kind;
  std::optional<std::string> ssid, bssid;
};
constexpr char AP1[] = "a0:b1:c2:d3:e4:01";
constexpr char AP2[] = "a0:b1:c2:d3:e4:02";
constexpr char AP3[] = "a0:b1:c2:d3:e4:03";

// env is declared first, so it is built before the watcher and destroyed after it.
struct HelperFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<ZJReachabilityHelper> helper;
  std::shared_ptr<NetWatcher> watcher = std::make_shared<NetWatcher>();

  // The network must be set before the helper is made, or the helper would start from the previous
  // one. The last drain finishes start-up work, so that only later steps show in the log.
  void start(const Net& net) {
    gLog.clear();
    set(net);
    env.resetSharedObjects();  // a new process: the helper is made for the network just set
    helper = ZJReachabilityHelper::sharedInstance();
    helper->addObserver(watcher);
    env.runUntilIdle();
  }
  void TearDown() override {
    // The helper is null in a test that never calls start().
    if (helper) helper->removeObserver(watcher);
    helper.reset();
  }
  // ASSERT_TRUE needs a function returning void; a failure leaves only this function, and the
  // calling test goes on.
  static void set(const Net& net) { ASSERT_TRUE(DeviceState::setNetwork(net.kind, net.ssid, net.bssid)); }
  static void post(const char* name) { NSNotificationCenter::defaultCenter()->postNotificationNameObject(name, nullptr); }
};

}  // namespace

// Scripted network histories and the whole log of callbacks each one gives.
TEST_F(HelperFixture, ScriptedHistoriesGiveExactlyTheseCallbacks) {
  enum Kind { Change, BecomeActive, EnterForeground };
  struct Step {
    Kind kind;
    // Read only for Change; the other kinds leave the network as it is.
    Net net{NetworkKind::None, {}, {}};
  };
  // The log must match whole and in order, with the status line before the Wi-Fi line. The BSSID
  // decides whether the network changed: Home to Home-5G on AP1 logs nothing, while Home on AP1 to
  // Home on AP2 logs a line at the next BecomeActive, and a second BecomeActive adds none. With no
  // BSSID on either side the name decides, as in "Home/- > Cafe/-".
  struct Script {
    const char* name;
    Net initial;
    std::vector<Step> steps;
    std::vector<std::string> log;
  } scripts[] = {
      {"Wi-Fi to cellular",
       {NetworkKind::WiFi, "Home", AP1},
       {{Change, {NetworkKind::Cellular, {}, {}}}},
       {"w status 1", "w wifi Home/" + std::string(AP1) + " > null"}},
      {"cellular to Wi-Fi",
       {NetworkKind::Cellular, {}, {}},
       {{Change, {NetworkKind::WiFi, "Home", AP1}}},
       {"w status 2", "w wifi null > Home/" + std::string(AP1)}},
      {"Wi-Fi to none and back",
       {NetworkKind::WiFi, "Home", AP1},
       {{Change, {NetworkKind::None, {}, {}}}, {Change, {NetworkKind::WiFi, "Cafe", AP2}}},
       {"w status 0", "w wifi Home/" + std::string(AP1) + " > null", "w status 2", "w wifi null > Cafe/" + std::string(AP2)}},
      {"another access point is told on return to the foreground",
       {NetworkKind::WiFi, "Home", AP1},
       {{Change, {NetworkKind::WiFi, "Home", AP2}},
        {BecomeActive},
        {BecomeActive},
        {Change, {NetworkKind::WiFi, "Home", AP3}},
        {EnterForeground}},
       {"w wifi Home/" + std::string(AP1) + " > Home/" + std::string(AP2),
        "w wifi Home/" + std::string(AP2) + " > Home/" + std::string(AP3)}},
      {"a renamed network on the same access point is no change",
       {NetworkKind::WiFi, "Home", AP1},
       {{Change, {NetworkKind::WiFi, "Home-5G", AP1}}, {BecomeActive}},
       {}},
      {"a network without BSSID is not changed at every test",
       {NetworkKind::WiFi, "Home", {}},
       {{BecomeActive}, {EnterForeground}, {Change, {NetworkKind::WiFi, "Cafe", {}}}, {BecomeActive}, {BecomeActive}},
       {"w wifi Home/- > Cafe/-"}},
      {"a BSSID that becomes known is a change",
       {NetworkKind::WiFi, "Home", {}},
       {{Change, {NetworkKind::WiFi, "Home", AP1}}, {BecomeActive}},
       {"w wifi Home/- > Home/" + std::string(AP1)}},
      {"nothing known before or after",
       {NetworkKind::Cellular, {}, {}},
       {{BecomeActive}, {Change, {NetworkKind::None, {}, {}}}},
       {"w status 0"}},
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.name);
    start(s.initial);
    for (const auto& step : s.steps) {
      if (step.kind == Change) set(step.net);
      if (step.kind == BecomeActive) post(UIApplicationDidBecomeActiveNotification);
      if (step.kind == EnterForeground) post(UIApplicationWillEnterForegroundNotification);
      // Draining after each step lets the helper see every change by itself; Wi-Fi to none and
      // back could otherwise end on the status it began with.
      env.runUntilIdle();
    }
    EXPECT_EQ(gLog, s.log);
    // The same watcher serves all scripts, and the next start() sets its network while the old
    // helper is still held. Left registered, the watcher could log that change into the next
    // script.
    helper->removeObserver(watcher);
  }
}

TEST_F(HelperFixture, OnlyItsOwnMonitorsNoticesCount) {
  start({NetworkKind::WiFi, "Home", AP1});
  // The member service watches its login server with a monitor of its own.
  auto memberMonitor = Reachability::reachabilityWithHostName("login.example");
  memberMonitor->startNotifier();
  set({NetworkKind::Cellular, {}, {}});
  // Its notice reaches the helper before the helper's own monitor has looked.
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kReachabilityChangedNotification, memberMonitor);
  // A notice without a sender does not come from the helper's monitor either, so it is passed over
  // too.
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kReachabilityChangedNotification, nullptr);
  EXPECT_TRUE(gLog.empty()) << "another monitor's notice changes nothing";
  // The device is already on cellular, but the stored state moves only when the helper's own
  // monitor reports.
  EXPECT_EQ(helper->lastState(), ReachableViaWiFi);
  env.runUntilIdle();
  EXPECT_EQ(gLog, (std::vector<std::string>{"w status 1", "w wifi Home/" + std::string(AP1) + " > null"}))
      << "told once, by its own monitor";
  EXPECT_EQ(helper->lastState(), ReachableViaWWAN);
}

TEST_F(HelperFixture, AnEqualStatusTellsNobodyAndSkipsTheWifiTest) {
  start({NetworkKind::WiFi, "Home", AP1});
  set({NetworkKind::WiFi, "Home", AP2});
  // Sent in the name of the helper's own monitor, so it is accepted. The status is Wi-Fi before
  // and after, so handling ends before the access points are compared, and originalSSID() keeps
  // AP1 although the device is on AP2.
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kReachabilityChangedNotification,
                                                                   helper->internetReach());
  env.runUntilIdle();
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(helper->originalSSID()->BSSID(), AP1);
}

TEST_F(HelperFixture, StatusIsReadNowAndObserversGetOnlyWhatTheyAnswer) {
  start({NetworkKind::WiFi, "Home", AP1});
  auto statusOnly = std::make_shared<StatusOnly>();
  helper->addObserver(statusOnly);
  EXPECT_EQ(helper->currentReachabilityType(), "Wi-Fi");
  set({NetworkKind::Cellular, {}, {}});
  EXPECT_EQ(helper->currentReachabilityStatus(), ReachableViaWWAN) << "asked of the monitor, not the status told last";
  EXPECT_EQ(helper->lastState(), ReachableViaWiFi);
  EXPECT_EQ(helper->currentReachabilityType(), "3G");
  env.runUntilIdle();
  // The status goes to both observers, in the order they were added, before the Wi-Fi message
  // starts. StatusOnly has no method for the second message and is skipped.
  EXPECT_EQ(gLog, (std::vector<std::string>{"w status 1", "status-only 1", "w wifi Home/" + std::string(AP1) + " > null"}));
  // Off Wi-Fi the helper stores a null pointer, while observers were handed an NSNull, logged as
  // "null".
  EXPECT_EQ(helper->originalSSID(), nullptr);
  set({NetworkKind::None, {}, {}});
  EXPECT_EQ(helper->currentReachabilityType(), "Unknown");
  env.runUntilIdle();

  // An observer added later is not told the current status.
  gLog.clear();
  auto late = std::make_shared<NetWatcher>("late");
  helper->addObserver(late);
  env.runUntilIdle();
  EXPECT_TRUE(gLog.empty());
  // TearDown removes only the watcher, so the observers made here are removed by hand.
  helper->removeObserver(statusOnly);
  helper->removeObserver(late);
}

TEST_F(HelperFixture, OneSharedHelperWhoeverAsksFirst) {
  std::vector<std::shared_ptr<ZJReachabilityHelper>> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element and the vector is not resized, so the slots need no lock;
  // they are read only after every join.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = ZJReachabilityHelper::sharedInstance(); });
  for (auto& t : threads) t.join();
  for (const auto& h : seen) EXPECT_EQ(h, seen[0]);
  EXPECT_EQ(ZJReachabilityHelper::sharedInstance(), seen[0]);
}

TEST(ZJNetworkTest, CurrentNetworkAndHostName) {
  platform::testkit::TestEnvironment env;
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", AP1));
  auto info = ZJNetwork::currentSSID();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->SSID(), "Home");
  EXPECT_EQ(info->BSSID(), AP1);
  // Name and address are left out: on Wi-Fi this still gives an object, with both values empty,
  // whereas cellular gives a null pointer.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi));
  info = ZJNetwork::currentSSID();
  ASSERT_NE(info, nullptr) << "on Wi-Fi with everything withheld: a network without name or address";
  EXPECT_EQ(info->SSID(), std::nullopt);
  EXPECT_EQ(info->BSSID(), std::nullopt);
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  EXPECT_EQ(ZJNetwork::currentSSID(), nullptr);

  auto host = ZJNetwork::hostname();
  ASSERT_TRUE(host);
  // ".local" has six characters, so a size above six means a name stands before the suffix.
  EXPECT_GT(host->size(), 6u);
  EXPECT_EQ(host->substr(host->size() - 6), ".local");
}
