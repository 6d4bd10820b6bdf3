// The application loop: its entry (UIApplicationMain), the events that move the application
// between the foreground and the background and tell its delegate, notice settings, the icon
// badge and background tasks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/device/UIDevice.h"
#include "platform/ui/UIApplication.h"
#include "platform/core/StandInJournal.h"

namespace {

using DelegateFactories = std::map<std::string, std::function<Id()>>;
// The registry is built on the first call, so a registration made while other statics are still
// being constructed finds it ready.
platform::SharedValue<DelegateFactories>& delegateFactories() {
  static auto& v = platform::SharedValue<DelegateFactories>::make();
  return v;
}

using RunLoopFunction = std::function<int(int, char**)>;
// An empty function in this slot means that no loop was set, and UIApplicationMain then runs the
// platform's own.
platform::SharedValue<RunLoopFunction>& runLoopSlot() {
  static auto& v = platform::SharedValue<RunLoopFunction>::make();
  return v;
}

// Sends a delegate callback when the delegate answers it.
Id tellDelegate(const std::string& selector, const std::vector<Id>& args) {
  auto delegate = UIApplication::sharedApplication()->delegate();
  // Null stands for three cases: no delegate, a delegate without the method, and a method that
  // answered null. Callers choose what it means: a launch takes it as yes, an opened URL as no.
  if (!delegate || !delegate->respondsToSelector(selector)) return nullptr;
  return delegate->performSelector(selector, args);
}

void post(const char* name) {
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(name, UIApplication::sharedApplication());
}

}  // namespace

std::shared_ptr<UIUserNotificationSettings> UIUserNotificationSettings::settingsForTypesCategories(
    std::uint64_t types, std::shared_ptr<NSArray> categories) {
  auto s = std::make_shared<UIUserNotificationSettings>();
  s->types = types;
  s->categories = std::move(categories);
  return s;
}

void UIApplication::registerMethods(platform::MethodTable<UIApplication>& t) {
  // The handset's system 8 brought the registration of notice settings; earlier systems do not
  // answer it. The system version is a fact of the device, read when the class is first used.
  if (std::atof(UIDevice::currentDevice()->systemVersion().c_str()) >= 8) {
    // atof reads only the leading number of the version: "7.1.2" gives 7.1 and leaves the method
    // out, "8.4.1" gives 8.4 and adds it. The comparison is numeric, so "10.3" passes too, which a
    // comparison of strings would get wrong.
    t.method("registerUserNotificationSettings:", &UIApplication::registerUserNotificationSettings);
  }
  t.method("registerForRemoteNotificationTypes:", &UIApplication::registerForRemoteNotificationTypes);
}

void UIApplication::registerUserNotificationSettings(const std::shared_ptr<UIUserNotificationSettings>& settings) {
  // Null settings are accepted: they are noted as types 0 and clear what was stored. The note is
  // made before the lock is taken, so the journal never runs under m_ here.
  platform::noteStandInCall("UIApplication registerUserNotificationSettings: " +
                            std::to_string(settings ? settings->types : 0));
  std::lock_guard<std::mutex> g(m_);
  notificationSettings_ = settings;
}

std::shared_ptr<UIUserNotificationSettings> UIApplication::currentUserNotificationSettings() const {
  std::lock_guard<std::mutex> g(m_);
  return notificationSettings_;
}

void UIApplication::registerForRemoteNotificationTypes(std::uint64_t types) {
  platform::noteStandInCall("UIApplication registerForRemoteNotificationTypes: " + std::to_string(types));
  std::lock_guard<std::mutex> g(m_);
  remoteNotificationTypes_ = types;
}

std::uint64_t UIApplication::enabledRemoteNotificationTypes() const {
  std::lock_guard<std::mutex> g(m_);
  return remoteNotificationTypes_;
}

std::int64_t UIApplication::applicationIconBadgeNumber() const {
  std::lock_guard<std::mutex> g(m_);
  return badgeNumber_;
}

void UIApplication::setApplicationIconBadgeNumber(std::int64_t number) {
  platform::noteStandInCall("UIApplication setApplicationIconBadgeNumber: " + std::to_string(number));
  std::lock_guard<std::mutex> g(m_);
  badgeNumber_ = number;
}

// Stores the handler under a new identifier, which the caller passes to endBackgroundTask to
// finish the task. An empty handler is allowed: the task still counts as running, and expiry skips
// it.
UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  platform::assertMainThread();
  platform::noteStandInCall("UIApplication beginBackgroundTaskWithExpirationHandler:");
  std::lock_guard<std::mutex> g(m_);
  // The counter only goes up here and endBackgroundTask leaves it alone, so a late end with an old
  // identifier can't hit a newer task.
  const auto id = ++lastBackgroundTask_;
  backgroundTasks_[id] = std::move(handler);
  return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
  platform::assertMainThread();
  std::lock_guard<std::mutex> g(m_);
  // Erasing an identifier that is unknown or already ended does nothing, so ending a task twice is
  // harmless.
  backgroundTasks_.erase(identifier);
}

// Returns a snapshot in ascending order, the order of the map's keys. The lock matters because
// this method, unlike those that begin and end tasks, doesn't insist on the main thread.
std::vector<UIBackgroundTaskIdentifier> UIApplication::runningBackgroundTasks() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<UIBackgroundTaskIdentifier> ids;
  for (const auto& [id, handler] : backgroundTasks_) ids.push_back(id);
  return ids;
}

// Runs the handlers but removes no task itself: a task stays in runningBackgroundTasks until
// endBackgroundTask is called for it, usually by its own handler.
void UIApplication::expireBackgroundTasks() {
  platform::assertMainThread();
  std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> g(m_);
    // The handlers run from a copy, after the lock is released. A handler that calls
    // endBackgroundTask takes m_ again, which would deadlock under the lock, and its erase would
    // upset a loop over the live map. With tasks 1 and 2, a handler of 1 that ends both still
    // leaves 2's handler to run, from the copy.
    tasks = backgroundTasks_;
  }
  for (auto& [id, handler] : tasks)
    if (handler) handler();
}

bool UIApplication::simulateLaunchWithOptions(const std::shared_ptr<NSDictionary>& options) {
  platform::assertMainThread();
  // The handlers' changes and synchronize calls cost one write of the defaults, at the end.
  NSUserDefaults::WriteBatch batch(NSUserDefaults::standardUserDefaults());
  auto me = self();
  // The state is set before each callback, so a delegate that reads applicationState while
  // launching sees inactive, and active in applicationDidBecomeActive:.
  setApplicationState(UIApplicationStateInactive);
  Id answer = tellDelegate("application:didFinishLaunchingWithOptions:", {me, options});
  setApplicationState(UIApplicationStateActive);
  tellDelegate("applicationDidBecomeActive:", {me});
  post(UIApplicationDidBecomeActiveNotification);
  // A missing delegate or a null answer counts as a successful launch; only a boxed false gives
  // false.
  return !answer || platform::detail::unboxBool(answer);
}

void UIApplication::simulateEnterBackground() {
  platform::assertMainThread();
  // A second call in the background returns before any event, so the delegate and the observers
  // don't hear of the same move twice.
  if (applicationState() == UIApplicationStateBackground) return;
  // The process may be ended in the background: the defaults are written at the end, once.
  NSUserDefaults::WriteBatch batch(NSUserDefaults::standardUserDefaults());
  auto me = self();
  // The move passes through inactive: resign-active is told first, then background. At each step
  // the state changes first, the delegate hears next and the observers of the notification last.
  setApplicationState(UIApplicationStateInactive);
  tellDelegate("applicationWillResignActive:", {me});
  post(UIApplicationWillResignActiveNotification);
  setApplicationState(UIApplicationStateBackground);
  tellDelegate("applicationDidEnterBackground:", {me});
  post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::simulateEnterForeground() {
  platform::assertMainThread();
  if (applicationState() == UIApplicationStateActive) return;
  auto me = self();
  // Only a return from the background announces the foreground. An application that is merely
  // inactive skips this step and just becomes active.
  if (applicationState() == UIApplicationStateBackground) {
    setApplicationState(UIApplicationStateInactive);
    tellDelegate("applicationWillEnterForeground:", {me});
    post(UIApplicationWillEnterForegroundNotification);
  }
  setApplicationState(UIApplicationStateActive);
  tellDelegate("applicationDidBecomeActive:", {me});
  post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::simulateTerminate() {
  platform::assertMainThread();
  // Whatever the handlers change and synchronize, the defaults are written once, as the
  // application ends.
  NSUserDefaults::WriteBatch batch(NSUserDefaults::standardUserDefaults());
  tellDelegate("applicationWillTerminate:", {self()});
}

bool UIApplication::simulateOpenURL(const std::shared_ptr<NSURL>& url,
                                    const std::optional<std::string>& sourceApplication) {
  platform::assertMainThread();
  auto me = self();
  // Only one of the two URL methods is called. The longer one, which also carries the source
  // application, wins when the delegate answers both; the source is null when none was given.
  auto delegate = UIApplication::sharedApplication()->delegate();
  Id answer;
  Id source = sourceApplication ? NSString::make(*sourceApplication) : nullptr;
  if (delegate && delegate->respondsToSelector("application:openURL:sourceApplication:annotation:")) {
    answer = delegate->performSelector("application:openURL:sourceApplication:annotation:", {me, url, source, nullptr});
  } else {
    answer = tellDelegate("application:handleOpenURL:", {me, url});
  }
  // Unlike a launch, a null answer here means that the URL was not handled.
  return answer && platform::detail::unboxBool(answer);
}

void UIApplication::simulateTapLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
  platform::assertMainThread();
  auto me = self();
  // Read before the state changes below, since it decides whether the activation events follow.
  const bool wasActive = applicationState() == UIApplicationStateActive;
  if (applicationState() == UIApplicationStateBackground) {
    setApplicationState(UIApplicationStateInactive);
    tellDelegate("applicationWillEnterForeground:", {me});
    post(UIApplicationWillEnterForegroundNotification);
  }
  // From the background the order is: will enter foreground, the notification while still
  // inactive, then active. An application that was already active gets the notification alone.
  tellDelegate("application:didReceiveLocalNotification:", {me, notification});
  if (!wasActive) {
    setApplicationState(UIApplicationStateActive);
    tellDelegate("applicationDidBecomeActive:", {me});
    post(UIApplicationDidBecomeActiveNotification);
  }
}

void registerApplicationDelegateClass(const std::string& name, std::function<Id()> factory) {
  // Registering a name again replaces its earlier factory.
  delegateFactories().with([&](DelegateFactories& f) { f[name] = std::move(factory); });
}

void setApplicationRunLoop(std::function<int(int, char**)> loop) {
  runLoopSlot().with([&](RunLoopFunction& f) { f = std::move(loop); });
}

int UIApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName) {
  // Any principal class name is refused, before the application object is asked for.
  if (principalClassName) {
    std::fprintf(stderr, "UIApplicationMain: no principal class \"%s\": the application object is the platform's\n",
                 principalClassName->c_str());
    return 1;
  }
  auto app = UIApplication::sharedApplication();
  if (delegateClassName) {
    std::function<Id()> factory;
    // The lookup works on a copy of the registry, and count comes first because operator[] would
    // add an empty entry for an unknown name. A name registered with an empty factory ends in the
    // same error as an unknown one.
    if (auto f = delegateFactories().copy(); f.count(*delegateClassName)) factory = f[*delegateClassName];
    if (!factory) {
      std::fprintf(stderr, "UIApplicationMain: no application delegate class named \"%s\"\n", delegateClassName->c_str());
      return 1;
    }
    app->setDelegate(factory());
  }
  RunLoopFunction loop = runLoopSlot().copy();
  // A custom loop takes over completely: the launch below is not queued, and the loop's result
  // becomes the return value.
  if (loop) return loop(argc, argv);
  // The launch is queued before the loop starts, so the delegate's launch callbacks run from
  // inside the main loop. Its result is not used.
  platform::DispatchQueue::main().async([app] { app->simulateLaunchWithOptions(nullptr); });
  platform::RunLoop::runMain();
  return 0;
}
