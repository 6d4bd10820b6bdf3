#pragma once
// The application delegate: starts the application's services in a fixed order at launch, builds
// the window with the main screen inside a navigation controller, routes the URLs by which other
// applications hand results back, decides what happens on entering the background and at
// termination, and turns a tapped local notification into a purchase entry.
//
// The application loop makes it (UIApplicationMain with the class name "AppDelegate") and keeps
// it for the process. Everything runs on the main thread. Other code reaches it through the
// application object by message name: "rootVC" (the main screen) and "window".
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/RootViewController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

class NSURL;

// Posted with the pay source as its object when a local notification is tapped.
inline constexpr const char* kClickNotification = "click_notification";
// The description the WeChat id is registered under.
inline constexpr const char* kWeChatDescription = "velnoria_ios";
// The update check's titles and channel.
inline constexpr const char* kUpdateTitle = "发现新版本";
inline constexpr const char* kUpdateCancelTitle = "稍后再说";
inline constexpr const char* kUpdateOtherTitle = "立即去更新";
inline constexpr const char* kUpdateChannel = "App Store";

class AppDelegate : public UIResponder, public UIAlertViewDelegate {
  VELNORIA_OBJECT(AppDelegate, UIResponder)
 public:
  AppDelegate() = default;

  std::shared_ptr<RootViewController> rootVC() const { return rootVC_; }
  void setRootVC(std::shared_ptr<RootViewController> root) { rootVC_ = std::move(root); }
  std::shared_ptr<UIWindow> window() const { return window_; }
  void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }

  // The start-up sequence; answers YES.
  bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                const std::shared_ptr<NSDictionary>& launchOptions);
  // The navigation bar's look: white tint, white title in the system font of size 18.
  void configUI();

  // URL entry, old form: the sharing library, then Weibo, then WeChat (the member facade as
  // their delegate).
  bool applicationHandleOpenURL(const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSURL>& url);
  // URL entry, new form: the sharing library, then the member facade.
  bool applicationOpenURLSourceApplicationAnnotation(const std::shared_ptr<UIApplication>& application,
                                                     const std::shared_ptr<NSURL>& url,
                                                     const std::optional<std::string>& sourceApplication,
                                                     const Id& annotation);

  void applicationDidEnterBackground(const std::shared_ptr<UIApplication>& application);
  void applicationWillTerminate(const std::shared_ptr<UIApplication>& application);
  void applicationDidBecomeActive(const std::shared_ptr<UIApplication>& application);
  void applicationWillResignActive(const std::shared_ptr<UIApplication>& application);
  void applicationWillEnterForeground(const std::shared_ptr<UIApplication>& application);

  // A tapped local notification, while the application is not active: the purchase entry of its
  // pay source ("notificationMark" reports event 154 first), then "click_notification".
  void applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>& application,
                                              const std::shared_ptr<UILocalNotification>& notification);
  // A notification action: logged; the completion handler is called at once.
  void applicationHandleActionWithIdentifierForLocalNotificationWithResponseInfoCompletionHandler(
      const std::shared_ptr<UIApplication>& application, const std::optional<std::string>& identifier,
      const std::shared_ptr<UILocalNotification>& notification, const std::shared_ptr<NSDictionary>& responseInfo,
      const std::function<void()>& completionHandler);

  // The messages the delegate answers by name. Defined in the source, which sees the whole types
  // they take.
  static void registerMethods(platform::MethodTable<AppDelegate>& t);

 private:
  bool openURLByName(const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSURL>& url,
                     const Id& sourceApplication, const Id& annotation);
  // By name the completion handler is a block the runtime cannot carry; none is called.
  void handleActionByName(const std::shared_ptr<UIApplication>& application, const Id& identifier,
                          const std::shared_ptr<UILocalNotification>& notification,
                          const std::shared_ptr<NSDictionary>& responseInfo, const Id& completionHandler);
  Id rootVCObject() { return rootVC_; }
  Id windowObject() { return window_; }

  std::shared_ptr<RootViewController> rootVC_;
  std::shared_ptr<UIWindow> window_;
};

// Registers the class "AppDelegate" with the application loop (UIApplicationMain).
void registerAppDelegateClass();
