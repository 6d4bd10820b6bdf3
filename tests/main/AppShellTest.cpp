// The application shell: the launch's order of steps, entering the background with and without a
// speed-up, tapped local notifications, and the routing of URLs from other applications.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "foundation/UIColor+X.h"
#include "main/AppDelegate.h"
#include "main/LocationTracker.h"
#include "passport/LoginHelper.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/home/InjectedFaults.h"
#include "platform/device/CLLocationManager.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/SocialSharing.h"
#include "platform/services/WXApi.h"
#include "purchase/MemberPayViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "portal/JVCoreService.h"
#include "service/api/ZJMediaServer.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Compares the whole description, so "event 154" counts for the id "154", while "event 1545" or an
// event whose description goes on after the id does not. It counts what was recorded since the
// last clear, so a test that expects an exact number clears the record first.
std::size_t eventCount(const std::string& id) {
  std::size_t n = 0;
  for (const auto& c : UsageStatistics::recordedCalls())
    if (c.description() == "event " + id) ++n;
  return n;
}

// Counts the whole-file writes of each file that the thread making it does while it lives (what
// the SDKs' workers write meanwhile belongs to their own tasks).
class FileWrites {
 public:
  FileWrites() {
    // The hook captures this object and the id of the thread that makes it, so the object must be
    // made on the thread whose writes are wanted. It answers false at every site: it counts, and
    // asks for no fault.
    platform::setFaultHookForTesting(
        [this, thread = std::this_thread::get_id()](platform::FaultSite site, const std::string& path) {
          std::lock_guard<std::mutex> guard(mutex_);
          if (site == platform::FaultSite::FileWrite && std::this_thread::get_id() == thread) ++counts_[path];
          return false;
        });
  }
  // The hook holds a bare pointer to this object, so it is taken away before the members go. No
  // earlier hook is put back, so two of these must not overlap.
  ~FileWrites() { platform::setFaultHookForTesting(nullptr); }
  // Hands out a copy, which the tests go on reading after the hook and this object are gone.
  std::map<std::string, int> counts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> counts_;
};

// Puts a fresh delegate on the one shared application for each test. A test either launches
// through the application or calls quietMainScreen, which gives the delegate a screen without a
// launch.
struct Shell : ScreenFixture {
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
  void SetUp() override {
    ScreenFixture::SetUp();
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    app->setDelegate(delegate);
  }
  void TearDown() override {
    // The shared application outlives the test, so it lets go of the delegate before the delegate
    // and the base fixture are taken down.
    app->setDelegate(nullptr);
    delegate.reset();
    ScreenFixture::TearDown();
  }
  // The main screen without its requests, in a navigation controller on a key window.
  std::shared_ptr<RootViewController> quietMainScreen() {
    auto root = std::make_shared<RootViewController>();
    delegate->setRootVC(root);
    showInWindow(root);
    return root;
  }
};

TEST_F(Shell, LaunchRunsItsStepsInOrderAndEndsWithTheServersOnline) {
  sandbox::OperatorSandbox services;
  testsupport::applyClientSettings(services);
  MemberTestAccount stored;  // nobody signed in, a device account stored
  stored.haveDeviceInfoLogin = true;
  signInForTest(stored);
  // Starts from offline, so that the online address read at the end shows a switch made since.
  ZJServer::isOnline(false);
  // The media server's online address leads nowhere: the log-control request reaches the sandbox
  // only when it goes out before the switch to online.
  ZJMediaServer::sharedServer()->setOnlineURL("http://127.0.0.1:9");
  platform::clearStandInCalls();

  std::map<std::string, int> launchWrites;
  {
    // The block ends the counting as the launch call returns; what happens during the wait below
    // is not counted.
    FileWrites writes;
    EXPECT_TRUE(app->simulateLaunchWithOptions());
    launchWrites = writes.counts();
  }
  // The launch writes each file at most once, however many of its values it changes.
  for (const auto& [path, count] : launchWrites) EXPECT_EQ(count, 1) << path;
  auto& engine = platform::net::CurlEngine::instance();
  ASSERT_TRUE(env.runUntil([&] {
    // An engine with nothing active may also be one whose requests have not begun, so the wait
    // also asks that both requests have reached the sandbox.
    return engine.activeCount() == 0 && !services.server().requests("/v2/queryportal").empty() &&
           !services.server().requests("/ZJNetAccPush/logs_control/logs_conf.js").empty();
  }));

  // Equality with the whole list checks the order and also that no further call was recorded since
  // the clear just before the launch.
  EXPECT_EQ(platform::standInCalls(),
            (std::vector<std::string>{
                "UIApplication registerUserNotificationSettings: 7",
                "UIApplication setApplicationIconBadgeNumber: 0",
                "WXApi registerApp: wx0123456789abcdef withDescription: velnoria_ios",
                "RemoteConfiguration startWithAppKey: 0123456789abcdef01234567",
                "CLLocationManager requestAlwaysAuthorization",
                "UpdateCheck checkUpdateWithTitle: 发现新版本 cancel: 稍后再说 other: 立即去更新 appKey: "
                "0123456789abcdef01234567 channel: App Store",
                "UIWindow makeKeyAndVisible",
                "SocialSharing applicationDidBecomeActive"}));
  // The automatic sign-in (step 2) was asked before the main screen (step 11) existed, which
  // joined the login helper's observers after it; the screen sent the portal query.
  waitForMemberCoreForTest();
  std::size_t seen = 0;
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{"sign-in 42"});
  ASSERT_TRUE(delegate->rootVC());
  auto observers = LoginHelper::sharedInstance()->observers();
  ASSERT_TRUE(observers && observers->count() > 0);
  EXPECT_EQ(observers->objectAtIndex(observers->count() - 1), delegate->rootVC());
  EXPECT_EQ(services.server().requests("/v2/queryportal").size(), 1u);
  // The log-control request reached the sandbox (so it went out before the switch), and the
  // servers are online now.
  ZJServer probe("http://online", "http://offline");
  EXPECT_EQ(probe.url(), "http://online");

  auto window = delegate->window();
  ASSERT_TRUE(window && window->isKeyWindow());
  EXPECT_TRUE(window->backgroundColor()->isEqual(UIColorX::color255WithRedGreenBlue(16, 85, 134).get()));
  auto nav = cast<UINavigationController>(window->rootViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->topViewController(), delegate->rootVC());
  EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
  EXPECT_EQ(app->performSelector("rootVC"), nullptr);  // the application object is not the delegate
  EXPECT_EQ(app->delegate()->performSelector("rootVC"), delegate->rootVC());
  EXPECT_EQ(app->delegate()->performSelector("window"), window);
}

// Each row sets up a held or released speed-up and an authorisation, goes to the background, and
// compares the timer and the tracker with the row. Only the first row tracks, as it alone has both
// a held speed-up and Always. The rows share one screen and one tracker, so the second also shows
// that tracking begun in the first does not carry on.
TEST_F(Shell, EnteringTheBackgroundKeepsASpeedUpAliveOnlyWithAlwaysAuthorisation) {
  struct Row {
    bool held;
    CLAuthorizationStatus status;
    bool tracks;
  } rows[] = {{true, kCLAuthorizationStatusAuthorizedAlways, true},
              {true, kCLAuthorizationStatusAuthorizedWhenInUse, false},
              {true, kCLAuthorizationStatusDenied, false},
              {false, kCLAuthorizationStatusAuthorizedAlways, false},
              {false, kCLAuthorizationStatusAuthorizedWhenInUse, false}};
  auto root = quietMainScreen();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.held) + " " + CLLocationManager::authorizationStatusName(row.status));
    ASSERT_TRUE(CLLocationManager::setAuthorizationStatus(row.status));
    if (row.held) {
      root->openKeepAlive();
    } else {
      // The timer is made by hand here; closeKeepAlive then releases the speed-up but leaves the
      // timer running, as the assertion below requires. The row with Always and no held speed-up
      // thus shows that a running timer alone does not start the tracking.
      root->initKeepAliveTimer();
      root->closeKeepAlive();
    }
    // Holding the pointer here keeps the timer alive after the screen drops it, so isValid() can
    // still tell a stopped timer from one that was merely forgotten.
    const auto timer = root->readout().keepAliveTimer;
    ASSERT_TRUE(timer && timer->isValid());
    app->simulateEnterBackground();
    env.runUntilIdle();
    auto manager = LocationTracker::sharedInstance()->manager();
    EXPECT_EQ(manager->isUpdatingLocation(), row.tracks);
    const auto after = root->readout();
    if (row.tracks) {
      EXPECT_EQ(after.keepAliveTimer, timer) << "the same timer is kept while the location is tracked";
      EXPECT_TRUE(timer->isValid());
    } else {
      EXPECT_FALSE(after.keepAliveTimer);
      EXPECT_FALSE(timer->isValid()) << "a dropped timer is stopped, not left to fire";
    }
    EXPECT_TRUE(UIModalAlert::shownAlerts().empty());
    app->simulateEnterForeground();
  }
}

TEST_F(Shell, ATappedNotificationOpensThePurchaseScreenOnlyWhenNotActive) {
  struct Row {
    const char* name;
    bool withInfo;
    bool withMark;
    UIApplicationState state;
    bool opens;
  } rows[] = {{"renewal reminder in the background", true, true, UIApplicationStateBackground, true},
              {"speed-up notice in the background", true, false, UIApplicationStateBackground, true},
              {"renewal reminder while inactive", true, true, UIApplicationStateInactive, true},
              {"renewal reminder while active", true, true, UIApplicationStateActive, false},
              {"no user info", false, false, UIApplicationStateBackground, false}};
  signInForTest(signedInUser());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new main screen for each row, so that a purchase screen opened by the row before is not on
    // top when this one is judged.
    auto root = quietMainScreen();
    UsageStatistics::clearRecordedCalls();
    std::vector<std::string> clicked;
    // The block writes to this row's own vector through a reference, so the observer has to be
    // removed before the row ends.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
        kClickNotification, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>& n) { clicked.push_back(platform::stringValue(n->object())); });
    auto notice = UILocalNotification::make();
    if (row.withInfo) {
      NSDictionary::Map info{{"paysource", NSString::make("zbqs_ios_xf_zs_005")}};
      if (row.withMark) info["notificationMark"] = NSString::make("remendRenew");
      notice->userInfo = NSDictionary::make(info);
    }
    app->setApplicationState(row.state);
    delegate->applicationDidReceiveLocalNotification(app, notice);
    settle();
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    // The event needs both the mark and an opening: the speed-up notice opens the screen but
    // counts 0, and the reminder while active has the mark but also counts 0.
    EXPECT_EQ(eventCount("154"), row.opens && row.withMark ? 1u : 0u);
    EXPECT_EQ(clicked, row.opens ? std::vector<std::string>{"zbqs_ios_xf_zs_005"} : std::vector<std::string>{});
    auto pay = cast<MemberPayViewController>(top());
    EXPECT_EQ(pay != nullptr, row.opens);
    if (pay) {
      EXPECT_EQ(pay->source(), "zbqs_ios_xf_zs_005");
    }
    app->setApplicationState(UIApplicationStateActive);
  }
}

TEST_F(Shell, URLsTakenByTheSharingLibraryNeverReachTheMemberFacade) {
  auto member = ZjMemberIosAdapter::instance();
  member->registWeiXinWithAppIDDescription("wx0123456789abcdef", "velnoria_ios");
  auto answer = NSURL::URLWithString("wx0123456789abcdef://platformId=wechat?ret=0");
  for (bool newForm : {true, false}) {
    SCOPED_TRACE(newForm ? "new form" : "old form");
    // Both of the delegate's entry points for URLs must route alike, so the loop runs the same
    // steps through each.
    auto open = [&] {
      return newForm ? delegate->applicationOpenURLSourceApplicationAnnotation(app, answer, "com.tencent.xin", nullptr)
                     : delegate->applicationHandleOpenURL(app, answer);
    };
    // This leaves one share waiting, and the first open uses it up. The second open of the same
    // URL therefore finds none and passes on to the member facade.
    SocialSharing::beginShare("wechat", "wx0123456789abcdef");
    platform::clearStandInCalls();
    EXPECT_TRUE(open());
    // The exact list shows that the facade's library was not called at all; the later check only
    // looks for its call among others.
    EXPECT_EQ(platform::standInCalls(),
              std::vector<std::string>{"SocialSharing handleOpenURL: " + answer->absoluteString()});
    // No share waits: WeChat's own answer goes on to its library with the facade as delegate.
    platform::clearStandInCalls();
    EXPECT_TRUE(open());
    EXPECT_TRUE(contains(platform::standInCalls(), "WXApi handleOpenURL: " + answer->absoluteString()));
  }
  // An Alipay result is the facade's; an unknown URL nobody's.
  EXPECT_TRUE(delegate->applicationOpenURLSourceApplicationAnnotation(
      app, NSURL::URLWithString("velnoria-pay://safepay/?ResultStatus=9000"), "com.alipay.iphoneclient", nullptr));
  EXPECT_FALSE(delegate->applicationOpenURLSourceApplicationAnnotation(app, NSURL::URLWithString("other://x"), std::nullopt, nullptr));
  EXPECT_FALSE(delegate->applicationHandleOpenURL(app, NSURL::URLWithString("other://x")));
}

TEST_F(Shell, TerminationUploadsTheLogAndRecordsTheStopTimes) {
  auto root = quietMainScreen();
  (void)root;
  NSUserDefaults::standardUserDefaults()->setObjectForKey(NSDate::date(), "startupdatetime");
  env.advanceClock(90);
  platform::clearStandInCalls();
  auto defaults = NSUserDefaults::standardUserDefaults();
  std::map<std::string, int> endWrites;
  {
    FileWrites writes;
    app->simulateTerminate();
    endWrites = writes.counts();
  }
  EXPECT_EQ(platform::standInCalls(), std::vector<std::string>{"UIApplication beginBackgroundTaskWithExpirationHandler:"});
  // The end writes each file at most once: the user defaults once, though two of its steps
  // change them and synchronize.
  for (const auto& [path, count] : endWrites) EXPECT_EQ(count, 1) << path;
  // The loop above passes over a file that has no entry. Here [] gives 0 for defaults that were
  // not written, so a missing write fails too.
  EXPECT_EQ(endWrites[defaults->path()], 1);
  auto stop = cast<NSDate>(defaults->objectForKey(kUpgradeStopKey));
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->timeIntervalSince1970(), env.now());
  EXPECT_TRUE(defaults->objectForKey("endupdatetime"));
}

}  // namespace
