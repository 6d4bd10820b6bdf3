// The application object's loop events, notice settings, background tasks, the location manager
// and the client libraries' URL handlers, as the application shell meets them.
#include <gtest/gtest.h>

#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/home/InjectedFaults.h"
#include "platform/core/StandInJournal.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/device/CLLocationManager.h"
#include "platform/device/DeviceState.h"
#include "platform/services/SocialSharing.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

namespace {

using platform::device::DeviceState;

// Records the delegate callbacks it hears, with the application's state at each.
class RecordingDelegate : public NSObject {
  VELNORIA_OBJECT(RecordingDelegate, NSObject)
 public:
  // Entries read "event@state", the state being UIKit's raw number: 0 active, 1 inactive, 2
  // background. "resign@1" therefore means the application was already inactive when the callback
  // ran.
  std::vector<std::string> heard;
  // The answer `handle` gives, which simulateOpenURL is expected to pass back to its caller.
  bool takesURL = true;
  // The state is read during the callback, so comparing `heard` checks both the order of the
  // events and the moment at which the state changed.
  void note(const std::string& what) {
    heard.push_back(what + "@" + std::to_string(UIApplication::sharedApplication()->applicationState()));
  }
  bool launched(const Id&, const Id&) {
    note("launch");
    return true;
  }
  void active(const Id&) { note("active"); }
  void resign(const Id&) { note("resign"); }
  void background(const Id&) { note("background"); }
  void foreground(const Id&) { note("foreground"); }
  void terminate(const Id&) { note("terminate"); }
  void notice(const Id&, const Id&) { note("notice"); }
  bool handle(const Id&, const Id&) {
    note("handleOpenURL");
    return takesURL;
  }
  // Ties selector names to members. The delegate answers just the selectors listed here, so
  // leaving out a newer open-URL entry is what sends URLs to `handle`.
  static void registerMethods(platform::MethodTable<RecordingDelegate>& t) {
    t.method("application:didFinishLaunchingWithOptions:", &RecordingDelegate::launched);
    t.method("applicationDidBecomeActive:", &RecordingDelegate::active);
    t.method("applicationWillResignActive:", &RecordingDelegate::resign);
    t.method("applicationDidEnterBackground:", &RecordingDelegate::background);
    t.method("applicationWillEnterForeground:", &RecordingDelegate::foreground);
    t.method("applicationWillTerminate:", &RecordingDelegate::terminate);
    t.method("application:didReceiveLocalNotification:", &RecordingDelegate::notice);
    t.method("application:handleOpenURL:", &RecordingDelegate::handle);
  }
};

// `env` is declared first, so it is built before the delegate and the application are obtained and
// is destroyed after both references are gone.
struct Lifecycle : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
  void SetUp() override { app->setDelegate(delegate); }
  // The application object is shared, so the delegate is taken off again; otherwise the next
  // test's events would reach this one's recorder.
  void TearDown() override { app->setDelegate(nullptr); }
};

TEST_F(Lifecycle, EventsTellTheDelegateInThePlatformsOrderAndState) {
  int activeNotices = 0;
  // The block holds `activeNotices` by reference, so the observer has to be removed before the
  // test's locals go away.
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
      UIApplicationDidBecomeActiveNotification, nullptr, nullptr, [&](const auto&) { ++activeNotices; });
  EXPECT_TRUE(app->simulateLaunchWithOptions());
  app->simulateEnterBackground();
  app->simulateEnterBackground();  // already there: nothing
  auto n = UILocalNotification::make();
  app->simulateTapLocalNotification(n);  // from the background: comes forward inactive
  app->simulateTapLocalNotification(n);  // while active
  app->simulateTerminate();
  // Launch gives the first two entries and entering the background the next two, with nothing for
  // the repeat. The first tap gives foreground, notice and active; the second gives just
  // "notice@0", since the application is already active.
  EXPECT_EQ(delegate->heard, (std::vector<std::string>{"launch@1", "active@0", "resign@1", "background@2", "foreground@1",
                                                       "notice@1", "active@0", "notice@0", "terminate@0"}));
  // One for the launch and one for the tap from the background; the tap while active posts none.
  EXPECT_EQ(activeNotices, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(observer.get());

  // A URL goes to the old entry when the delegate has no new one.
  EXPECT_TRUE(app->simulateOpenURL(NSURL::URLWithString("velnoria://x"), "com.other"));
  delegate->takesURL = false;
  EXPECT_FALSE(app->simulateOpenURL(NSURL::URLWithString("velnoria://x"), std::nullopt));
}

// User defaults are written once a turn of the main queue; the process may end before the next
// turn, so the launch, entering the background and the end write what changed, once each however
// often their handlers change and synchronize.
TEST_F(Lifecycle, LaunchBackgroundAndEndWriteTheUserDefaultsOnceEach) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  int writes = 0;
  // The hook serves as a counter here: it returns false, so no fault is injected and the write
  // goes ahead. Comparing the path keeps writes to other files out of the count.
  platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& path) {
    if (site == platform::FaultSite::FileWrite && path == defaults->path()) ++writes;
    return false;
  });
  // Reads through a second defaults object on the same path, so the value comes from what was
  // stored and not from what `defaults` holds in memory.
  auto stored = [&](const std::string& key) {
    return std::make_shared<NSUserDefaults>(defaults->path())->integerForKey(key);
  };
  // Handlers that change two values and synchronize after each, as the application's do.
  int events = 0;
  // The first event stores 1 under both of its keys, the second stores 2. The "2" key is changed
  // after the first synchronize, so finding it in the file shows that the single write came after
  // the handler's last change.
  auto change = [&](const std::string& key) {
    defaults->setIntegerForKey(++events, key + "1");
    EXPECT_TRUE(defaults->synchronize());
    defaults->setIntegerForKey(events, key + "2");
    EXPECT_TRUE(defaults->synchronize());
  };
  std::vector<Id> observers;
  // `name` is captured by value because it changes with each pass of the loop, while `change`
  // outlives the blocks' use and can be captured by reference.
  for (const char* name : {UIApplicationDidBecomeActiveNotification, UIApplicationDidEnterBackgroundNotification}) {
    observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
        name, nullptr, nullptr, [&, name](const auto&) { change(name); }));
  }
  EXPECT_TRUE(app->simulateLaunchWithOptions());
  // Two changes and two synchronize calls in the handler, yet one write: synchronize returns true
  // without writing at once.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(stored(std::string(UIApplicationDidBecomeActiveNotification) + "2"), 1);
  app->simulateEnterBackground();
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(stored(std::string(UIApplicationDidEnterBackgroundNotification) + "2"), 2);
  // Removed before the application comes forward, since becoming active again would run `change`
  // and add its values to the one set below for the end.
  for (const Id& observer : observers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
  app->simulateEnterForeground();
  // No synchronize follows, so the value reaches the file by the write that termination makes.
  defaults->setIntegerForKey(7, "beforeTheEnd");
  app->simulateTerminate();
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(stored("beforeTheEnd"), 7);
  // Runs the turns still queued for the earlier changes; they must find nothing left to write, so
  // the count stays at 3.
  env.runUntilIdle();
  EXPECT_EQ(writes, 3) << "nothing was left for the queued writes";
}

TEST_F(Lifecycle, NoticeSettingsBadgeAndBackgroundTasks) {
  // The handset's system (9.3.2) answers the newer registration by name.
  EXPECT_TRUE(app->respondsToSelector("registerUserNotificationSettings:"));
  // Called by selector, with the argument in a list, the way a caller that first asks
  // respondsToSelector would do it. The journal below records it like a direct call.
  app->performSelector("registerUserNotificationSettings:",
                       {UIUserNotificationSettings::settingsForTypesCategories(7, nullptr)});
  // Stops the test here on null, because the next line dereferences the settings.
  ASSERT_TRUE(app->currentUserNotificationSettings());
  EXPECT_EQ(app->currentUserNotificationSettings()->types, 7u);
  app->setApplicationIconBadgeNumber(0);

  // The handlers add different amounts so that the sum tells which ran: 1 is the first alone, 10
  // the second alone, 11 both.
  int expired = 0;
  auto first = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  auto second = app->beginBackgroundTaskWithExpirationHandler([&] { expired += 10; });
  EXPECT_NE(first, UIBackgroundTaskInvalid);
  EXPECT_NE(first, second);
  // Ended before the expiry, so its handler must not run.
  app->endBackgroundTask(second);
  app->expireBackgroundTasks();
  EXPECT_EQ(expired, 1);
  // Expiry calls the handler but does not end the task: `first` stays listed because its handler
  // never calls endBackgroundTask.
  EXPECT_EQ(app->runningBackgroundTasks(), std::vector<UIBackgroundTaskIdentifier>{first});
  // The whole journal is compared, in order, so one more recorded call would fail the test. Ending
  // and expiring tasks add no entry.
  EXPECT_EQ(platform::standInCalls(),
            (std::vector<std::string>{"UIApplication registerUserNotificationSettings: 7",
                                      "UIApplication setApplicationIconBadgeNumber: 0",
                                      "UIApplication beginBackgroundTaskWithExpirationHandler:",
                                      "UIApplication beginBackgroundTaskWithExpirationHandler:"}));
}

class LocationDelegate : public NSObject {
  VELNORIA_OBJECT(LocationDelegate, NSObject)
 public:
  std::vector<long long> statuses;
  // Counts callbacks, not the positions that each one carries.
  int locations = 0;
  void changed(const Id&, const Id& status) { statuses.push_back(platform::integerValue(status)); }
  void updated(const Id&, const Id&) { ++locations; }
  static void registerMethods(platform::MethodTable<LocationDelegate>& t) {
    t.method(CLLocationManagerDelegate::didChangeAuthorizationStatus, &LocationDelegate::changed);
    t.method(CLLocationManagerDelegate::didUpdateLocations, &LocationDelegate::updated);
  }
};

TEST_F(Lifecycle, LocationAuthorisationIsAskedOnceAndUpdatesRunWhileStarted) {
  // `answer` is the reply the user is taken to give, null leaving the setting unset, which grants
  // what was asked. The last case shows the request as the upper bound: "always" given to a
  // when-in-use request yields when-in-use.
  struct Case {
    const char* answer;
    void (CLLocationManager::*request)();
    CLAuthorizationStatus expected;
  } cases[] = {{nullptr, &CLLocationManager::requestAlwaysAuthorization, kCLAuthorizationStatusAuthorizedAlways},
               {"whenInUse", &CLLocationManager::requestAlwaysAuthorization, kCLAuthorizationStatusAuthorizedWhenInUse},
               {"denied", &CLLocationManager::requestAlwaysAuthorization, kCLAuthorizationStatusDenied},
               {"always", &CLLocationManager::requestWhenInUseAuthorization, kCLAuthorizationStatusAuthorizedWhenInUse}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(no answer set)");
    // Authorization is read from the class, not from one manager, so it is cleared on each pass;
    // otherwise the previous case's result would stand and no question would be asked.
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION_AUTHORIZATION", std::nullopt));
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION_ANSWER",
                                        c.answer ? std::optional<std::string>(c.answer) : std::nullopt));
    auto manager = std::make_shared<CLLocationManager>();
    auto listener = std::make_shared<LocationDelegate>();
    manager->setDelegate(listener);
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusNotDetermined);
    ((*manager).*c.request)();
    ((*manager).*c.request)();  // determined now: no second prompt
    // Lets whatever the requests queued run before the status and the callbacks are checked.
    env.runUntilIdle();
    EXPECT_EQ(CLLocationManager::authorizationStatus(), c.expected);
    // Two requests, one callback: the second changes nothing and so reports nothing.
    EXPECT_EQ(listener->statuses, std::vector<long long>{c.expected});
    // Counts the calls, including the one that found the status already determined.
    EXPECT_EQ(manager->authorizationRequestCount(), 2);
  }
  // The last case left when-in-use authorization in place, so this manager can deliver locations
  // without asking.
  auto manager = std::make_shared<CLLocationManager>();
  auto listener = std::make_shared<LocationDelegate>();
  manager->setDelegate(listener);
  manager->simulateLocation(1, 2);  // not started
  manager->startUpdatingLocation();
  manager->simulateLocation(1, 2);
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION_SERVICES", "off"));
  manager->simulateLocation(1, 2);  // services off: nothing comes
  manager->stopUpdatingLocation();
  // Of the three simulated locations just the middle one counts: the first came before the start,
  // the third with services off.
  EXPECT_EQ(listener->locations, 1);
  EXPECT_FALSE(CLLocationManager::locationServicesEnabled());
}

class Answers : public NSObject {
  VELNORIA_OBJECT(Answers, NSObject)
 public:
  std::vector<std::string> heard;
  // A response of another type casts to null and is recorded as "wechat ?", so it shows up as a
  // mismatch in the comparison instead of a crash.
  void onResp(Id resp) {
    auto auth = cast<SendAuthResp>(resp);
    heard.push_back("wechat " + (auth ? auth->code + " " + std::to_string(auth->errCode) : std::string("?")));
  }
  // Uses the same "?" mark as `onResp` for a response that is not a WBBaseResponse.
  void weibo(Id response) {
    auto base = cast<WBBaseResponse>(response);
    heard.push_back("weibo " + (base ? std::to_string(base->statusCode) : std::string("?")));
  }
  static void registerMethods(platform::MethodTable<Answers>& t) {
    t.method(WXApiDelegate::onResp, &Answers::onResp);
    t.method(WeiboSDKDelegate::didReceiveWeiboResponse, &Answers::weibo);
  }
};

TEST_F(Lifecycle, ClientLibrariesTakeOnlyTheirOwnAnswers) {
  auto answers = std::make_shared<Answers>();
  auto url = [](const char* text) { return NSURL::URLWithString(text); };
  // Nothing registered: nothing taken.
  EXPECT_FALSE(WXApi::handleOpenURLDelegate(url("wx0123456789abcdef://oauth?code=1"), answers));
  EXPECT_FALSE(WeiboSDK::handleOpenURLDelegate(url("wb123://response?x=1"), answers));
  ASSERT_TRUE(WXApi::registerAppWithDescription("wx0123456789abcdef", "velnoria_ios"));
  // The return scheme is "wb" followed by the registered key, here "wb123".
  ASSERT_TRUE(WeiboSDK::registerApp("123"));
  // The code arrives percent-decoded: "a%20b" is recorded as "a b", followed by the error code 0.
  EXPECT_TRUE(WXApi::handleOpenURLDelegate(url("wx0123456789abcdef://oauth?code=a%20b&state=s"), answers));
  EXPECT_FALSE(WXApi::handleOpenURLDelegate(url("wxffff://oauth?code=1"), answers));
  EXPECT_TRUE(WeiboSDK::handleOpenURLDelegate(url("wb123://response?x=1"), answers));
  // "wb1234" begins with "wb123", so this refusal shows that the scheme is compared whole and not
  // as a prefix.
  EXPECT_FALSE(WeiboSDK::handleOpenURLDelegate(url("wb1234://response?x=1"), answers));
  // Two answers from six URLs: the refused ones, including those before registration, must not
  // reach the delegate.
  ASSERT_EQ(answers->heard.size(), 2u);
  EXPECT_EQ(answers->heard, (std::vector<std::string>{"wechat a b 0", "weibo 0"}));
  EXPECT_EQ(WXApi::registeredDescription(), "velnoria_ios");

  // The sharing library takes one answer per share begun, on that share's return scheme.
  EXPECT_FALSE(SocialSharing::handleOpenURL(url("tencent1://share?ret=0")));
  // The scheme given here is the one on which the answer is awaited; the same URL was refused just
  // before, with no share begun.
  SocialSharing::beginShare("qq", "tencent1");
  EXPECT_TRUE(SocialSharing::handleOpenURL(url("tencent1://share?ret=0")));
  EXPECT_FALSE(SocialSharing::handleOpenURL(url("tencent1://share?ret=0")));
  // An answered share stays in the list with its answer. The size is asserted first because the
  // next line indexes the list.
  ASSERT_EQ(SocialSharing::shares().size(), 1u);
  EXPECT_EQ(platform::stringValue(SocialSharing::shares()[0].answer->objectForKey("ret")), "0");
}

}  // namespace
