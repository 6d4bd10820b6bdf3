#pragma once
// The application object, as far as the interface framework needs it: its windows and the key
// window, and a text of everything on screen for tests and the console; the application's
// state, its scheduled local notifications, which URLs an installed application would open,
// and the status bar's data-network item.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UILocalNotification.h"
#include "platform/ui/UIResponder.h"

class CGContext;
class NSURL;
class UIView;
class UIWindow;

// The kinds of notice the application may give the user (badge, sound, alert), as a bit set.
enum UIUserNotificationType : std::uint64_t {
  UIUserNotificationTypeNone = 0,
  UIUserNotificationTypeBadge = 1 << 0,
  UIUserNotificationTypeSound = 1 << 1,
  UIUserNotificationTypeAlert = 1 << 2,
};
// The same bits for remote notifications (the older registration).
enum UIRemoteNotificationType : std::uint64_t {
  UIRemoteNotificationTypeNone = 0,
  UIRemoteNotificationTypeBadge = 1 << 0,
  UIRemoteNotificationTypeSound = 1 << 1,
  UIRemoteNotificationTypeAlert = 1 << 2,
};

// The notice settings an application registers: types and action categories (texts).
class UIUserNotificationSettings : public NSObject {
  VELNORIA_OBJECT(UIUserNotificationSettings, NSObject)
 public:
  static std::shared_ptr<UIUserNotificationSettings> settingsForTypesCategories(std::uint64_t types,
                                                                                std::shared_ptr<NSArray> categories);
  std::uint64_t types = UIUserNotificationTypeNone;
  std::shared_ptr<NSArray> categories;  // a set on the handset; kept as a list here
};

// A background task's identifier; UIBackgroundTaskInvalid names none.
using UIBackgroundTaskIdentifier = std::uint64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// The keys of the launch options handed to the delegate.
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

// The orientations of the interface (and of the status bar), as the platform numbers them.
enum UIInterfaceOrientation : std::int64_t {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeRight = 3,
  UIInterfaceOrientationLandscapeLeft = 4,
};

enum UIApplicationState : std::int64_t {
  UIApplicationStateActive = 0,
  UIApplicationStateInactive = 1,
  UIApplicationStateBackground = 2,
};

class UIApplication : public UIResponder {
  VELNORIA_OBJECT(UIApplication, UIResponder)
 public:
  static std::shared_ptr<UIApplication> sharedApplication();

  // The window that was last made key (while it is alive), or null.
  std::shared_ptr<UIWindow> keyWindow() const;
  // The application's windows that are alive, in the order they joined.
  std::vector<std::shared_ptr<UIWindow>> windows() const;

  // What is on screen: each visible window's tree, then the alerts and action sheets shown; views
  // for which `leftOut` answers true are left out with everything inside them.
  std::string visibleTreeDescription(const std::function<bool(const UIView&)>& leftOut = {}) const;
  // Draws what is on screen into the context (of the screen's size in points): each visible
  // window's layer tree in turn, then the alerts and action sheets shown, as the tree names them.
  void drawScreenInContext(CGContext& context) const;

  // The status bar: shown in portrait unless set otherwise. Its frame is in screen coordinates:
  // a strip kStatusBarHeight points high along the top of the screen as the interface is turned
  // (the top, bottom, left or right edge of the portrait screen); zero while it is hidden.
  static constexpr CGFloat kStatusBarHeight = 20;
  UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(UIInterfaceOrientation o) { statusBarOrientation_ = o; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  CGRect statusBarFrame() const;

  // The application's state: active until the application loop says otherwise. Any thread.
  UIApplicationState applicationState() const;
  void setApplicationState(UIApplicationState state);

  // Whether an application on the handset opens the URL: its scheme is "http" or "https", or
  // one that the device state's VELNORIA_URL_SCHEMES lists (comma-separated, such as
  // "mqq,weixin"). A null URL, or one without a scheme, gives false.
  bool canOpenURL(const std::shared_ptr<NSURL>& url) const;
  // Hands the URL to the application that opens it: recorded (every call, in order) and answered
  // as canOpenURL answers. Any thread.
  bool openURL(const std::shared_ptr<NSURL>& url);
  std::vector<std::string> openedURLs() const;
  // The calls the handset offered the user (a web view's load of a "tel:" address), each as
  // its address, recorded in order. Any thread.
  void offerCall(const std::string& telephoneURL);
  std::vector<std::string> offeredCalls() const;

  // The application delegate (kept for the process, as the application loop keeps it). Other
  // code reaches it by message name ("rootVC", ...), so any object can play it.
  Id delegate() const;
  void setDelegate(const Id& delegate);

  // Local notifications. The scheduled ones are kept in order (copies of what was scheduled);
  // nothing is shown or fired. Any thread.
  void scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
  std::vector<std::shared_ptr<UILocalNotification>> scheduledLocalNotifications() const;
  void cancelAllLocalNotifications();

  // The type that the status bar's data-network item shows: 1 2G, 2 3G, 3 4G (on the mobile
  // network, from the device state's VELNORIA_CELLULAR_TYPE, "2G", "3G" or "4G", default "4G";
  // 0 for another text), 5 Wi-Fi; nullopt when the bar shows no such item (no network).
  std::optional<std::int64_t> statusBarDataNetworkType() const;

  // ---- notice settings and the icon badge (any thread)
  // Registers the kinds of notice the application gives. Answered by name
  // ("registerUserNotificationSettings:") only on system 8 and later, as on the handset; earlier
  // systems take registerForRemoteNotificationTypes.
  void registerUserNotificationSettings(const std::shared_ptr<UIUserNotificationSettings>& settings);
  std::shared_ptr<UIUserNotificationSettings> currentUserNotificationSettings() const;
  void registerForRemoteNotificationTypes(std::uint64_t types);
  std::uint64_t enabledRemoteNotificationTypes() const;
  std::int64_t applicationIconBadgeNumber() const;
  void setApplicationIconBadgeNumber(std::int64_t number);

  // ---- background tasks (main thread)
  // Asks for time to finish work in the background; the handler runs if the time runs out
  // (expireBackgroundTasks). Answers a new identifier, never UIBackgroundTaskInvalid.
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  // The tasks begun and not ended, in order.
  std::vector<UIBackgroundTaskIdentifier> runningBackgroundTasks() const;
  // The platform's time for background work is over: every running task's handler runs.
  void expireBackgroundTasks();

  // ---- the application loop's events (main thread). Each moves the state and tells the
  // delegate (by message name, when it answers) and the notification centre, as the platform
  // does; tests and the console play the user with them.
  // Launch: "application:didFinishLaunchingWithOptions:", then becoming active. Answers the
  // delegate's answer (true when it answers nothing).
  bool simulateLaunchWithOptions(const std::shared_ptr<NSDictionary>& options = nullptr);
  // Home button: resigning active, then the background.
  void simulateEnterBackground();
  // Back to the foreground, then active.
  void simulateEnterForeground();
  // The process ends: "applicationWillTerminate:".
  void simulateTerminate();
  // Another application hands back a URL: "application:openURL:sourceApplication:annotation:"
  // when the delegate answers it, else "application:handleOpenURL:". Answers whether it was taken.
  bool simulateOpenURL(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& sourceApplication);
  // The user taps a delivered local notification (in the background it first brings the
  // application to the foreground, in the inactive state, as the platform does).
  void simulateTapLocalNotification(const std::shared_ptr<UILocalNotification>& notification);

  // The handset runs short of memory: the named images are forgotten (UIImage::imageNamed), then
  // every living controller hears didReceiveMemoryWarning, oldest first. Main thread.
  void simulateMemoryWarning();
  // The user turns the handset: the key window's root controller is asked "shouldAutorotate" (by
  // name; a controller that does not answer turns), the status bar takes the orientation, the root
  // controller's view takes the turned screen bounds, and the controller hears
  // "willAnimateRotationToInterfaceOrientation:duration:" inside a view animation of `duration`
  // and "didRotateFromInterfaceOrientation:" (the old orientation) at its end. A controller
  // answering "shouldAutomaticallyForwardRotationMethods" YES passes both to its children. False
  // (nothing changes) without a root controller or when it refuses to turn. Main thread.
  bool simulateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration);

  static void registerMethods(platform::MethodTable<UIApplication>& t);

  // By UIWindow.
  void addWindow(const std::shared_ptr<UIWindow>& window);
  void setKeyWindow(const std::shared_ptr<UIWindow>& window);

 private:
  mutable std::mutex m_;  // the state and the notifications
  UIApplicationState state_ = UIApplicationStateActive;
  std::vector<std::shared_ptr<UILocalNotification>> localNotifications_;
  std::vector<std::string> openedURLs_;
  std::vector<std::string> offeredCalls_;
  std::shared_ptr<UIUserNotificationSettings> notificationSettings_;
  std::uint64_t remoteNotificationTypes_ = 0;
  std::int64_t badgeNumber_ = 0;
  UIBackgroundTaskIdentifier lastBackgroundTask_ = UIBackgroundTaskInvalid;
  std::map<UIBackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
  Id delegate_;
  UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
};

// The application loop's entry: makes the application object and the delegate of the class
// that delegateClassName names (registered with registerApplicationDelegateClass), launches
// and runs the main run loop (or the loop that setApplicationRunLoop installed) until it stops;
// answers the loop's result. principalClassName must be absent: the application object is the
// platform's own. argc and argv pass through to the loop.
int UIApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName);
// How the program makes its delegate by class name.
void registerApplicationDelegateClass(const std::string& name, std::function<Id()> factory);
// Replaces the main run loop that UIApplicationMain runs after the launch (a console that owns
// the clock runs its own); null puts the platform's back. The loop answers the exit status.
void setApplicationRunLoop(std::function<int(int argc, char** argv)> loop);
