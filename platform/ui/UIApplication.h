#pragma once
// The application object, as far as the interface framework needs it: its windows and the key
// window, and a text of everything on screen for tests and the console; the application's
// state, its scheduled local notifications, which URLs an installed application would open,
// and the status bar's data-network item.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UILocalNotification.h"
#include "platform/ui/UIResponder.h"

class NSURL;
class UIWindow;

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

  // What is on screen: each visible window's tree, then the alerts and action sheets shown.
  std::string visibleTreeDescription() const;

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

  // The handset runs short of memory: every living controller hears didReceiveMemoryWarning,
  // oldest first. Main thread.
  void simulateMemoryWarning();

  // By UIWindow.
  void addWindow(const std::shared_ptr<UIWindow>& window);
  void setKeyWindow(const std::shared_ptr<UIWindow>& window);

 private:
  mutable std::mutex m_;  // the state and the notifications
  UIApplicationState state_ = UIApplicationStateActive;
  std::vector<std::shared_ptr<UILocalNotification>> localNotifications_;
  std::vector<std::string> openedURLs_;
  Id delegate_;
  UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
};
