/*
 * Receives the application loop's callbacks and turns each into calls on shared services, with the
 * window and the main screen as the only state it keeps. Launch fills both fields, and later
 * callbacks read the main screen: background entry asks it whether tracking should go on, and a
 * tapped notification sends it the pay source. Callbacks that use the main screen test it for null
 * first, so they can run before launch has built it. The same callbacks are also bound by message
 * name, where small adapters turn untyped arguments into the typed ones.
 */
#include "main/AppDelegate.h"

#include "foundation/UIColor+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "main/LocationTracker.h"
#include "passport/LoginHelper.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/CLLocationManager.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/SocialSharing.h"
#include "platform/ui/UpdateCheck.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "portal/JVCoreService.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"
#include "service/VZTools.h"
#include "service/api/ZJServer.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {
// Badge, sound and alert.
constexpr std::uint64_t kNoticeTypes = UIUserNotificationTypeBadge | UIUserNotificationTypeSound | UIUserNotificationTypeAlert;
constexpr ReportEventId kRenewalNoticeTapped = 154;
}  // namespace

// Two entries bind to adapters, not to the public methods, because those take an optional string
// or a std::function and a message carries such arguments as Id: openURLByName and
// handleActionByName convert and pass on. Likewise "rootVC" and "window" go through getters that
// return Id.
void AppDelegate::registerMethods(platform::MethodTable<AppDelegate>& t) {
  t.method("application:didFinishLaunchingWithOptions:", &AppDelegate::applicationDidFinishLaunchingWithOptions);
  t.method("configUI", &AppDelegate::configUI);
  t.method("application:handleOpenURL:", &AppDelegate::applicationHandleOpenURL);
  t.method("application:openURL:sourceApplication:annotation:", &AppDelegate::openURLByName);
  t.method("applicationDidEnterBackground:", &AppDelegate::applicationDidEnterBackground);
  t.method("applicationWillTerminate:", &AppDelegate::applicationWillTerminate);
  t.method("applicationDidBecomeActive:", &AppDelegate::applicationDidBecomeActive);
  t.method("applicationWillResignActive:", &AppDelegate::applicationWillResignActive);
  t.method("applicationWillEnterForeground:", &AppDelegate::applicationWillEnterForeground);
  t.method("application:didReceiveLocalNotification:", &AppDelegate::applicationDidReceiveLocalNotification);
  t.method("application:handleActionWithIdentifier:forLocalNotification:withResponseInfo:completionHandler:",
           &AppDelegate::handleActionByName);
  t.method("rootVC", &AppDelegate::rootVCObject);
  t.method("window", &AppDelegate::windowObject);
}

// The order matters in places: the login helper runs before its member facade is used for the
// WeChat id, the bar's look is set before a navigation bar exists, and rootVC_ is filled before
// the window shows it. A null application falls back to the shared one.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                           const std::shared_ptr<NSDictionary>&) {
  platform::assertMainThread();
  auto app = application ? application : UIApplication::sharedApplication();
  // 1. Notice permission, and no badge.
  if (app->respondsToSelector("registerUserNotificationSettings:")) {
    // iOS 8 brought in this message, so it is sent by name after the check; older systems take the
    // remote-notification call in the other branch.
    app->performSelector("registerUserNotificationSettings:",
                         {UIUserNotificationSettings::settingsForTypesCategories(kNoticeTypes, nullptr)});
  } else {
    app->registerForRemoteNotificationTypes(kNoticeTypes);
  }
  app->setApplicationIconBadgeNumber(0);
  // 2. The login helper (it makes the member facade) and the automatic sign-in.
  auto helper = LoginHelper::sharedInstance();
  helper->startWorkflow();
  // 3. The WeChat id, through the member facade.
  const std::string weChatId = service::settings::value(service::settings::kWeChatAppID);
  helper->member()->registWeiXinWithAppIDDescription(weChatId, std::string(kWeChatDescription));
  // 4. Statistics, 5. remote configuration, 6. location authorisation, 7. update check.
  ReportManager::sharedInstance();
  // One key serves two services: remote configuration here and the update check below.
  const std::string statsKey = service::settings::value(service::settings::kStatsAppKey);
  RemoteConfiguration::startWithAppKey(statsKey);
  LocationTracker::sharedInstance()->checkAuth();
  UpdateCheck::checkUpdateWithTitles(kUpdateTitle, kUpdateCancelTitle, kUpdateOtherTitle, statsKey, kUpdateChannel);
  // 8. The navigation bar's look, 9. the window.
  configUI();
  // The window lives through window_, and the window in turn holds the navigation controller,
  // which is why nav can stay a local. makeKeyAndVisible comes last so that the window first
  // appears with its root controller in place.
  window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window_->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  // 10. The log-control configuration request.
  ZJLogWriteToServer::setup();
  // 11. The main screen in a navigation controller on the key window.
  rootVC_ = RootViewController::init();
  auto nav = UINavigationController::initWithRootViewController(rootVC_);
  window_->setRootViewController(nav);
  window_->makeKeyAndVisible();
  // 12. Every server object on its online address from now on.
  ZJServer::isOnline(true);
  return true;
}

// Works on the appearance proxy, not on one bar. UIKit applies these values when a bar enters a
// window, so a bar already on screen would keep its old look; launch therefore calls this before
// it creates the window.
void AppDelegate::configUI() {
  auto bar = UINavigationBar::appearance();
  bar->setTintColor(UIColor::whiteColor());
  bar->setTitleTextAttributes({{NSFontAttributeName, UIFont::systemFontOfSize(18)},
                               {NSForegroundColorAttributeName, UIColor::whiteColor()}});
}

// The first handler that answers true ends the chain, so a URL claimed by the sharing library
// reaches neither Weibo nor WeChat. WeChat's answer, as the last one, is also the answer for a URL
// that nobody claims.
bool AppDelegate::applicationHandleOpenURL(const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSURL>& url) {
  if (SocialSharing::handleOpenURL(url)) return true;
  auto member = ZjMemberIosAdapter::instance();
  if (WeiboSDK::handleOpenURLDelegate(url, member)) return true;
  return WXApi::handleOpenURLDelegate(url, member);
}

// Unlike the old form, this leaves the choice between the remaining handlers to the member facade,
// which also gets the name of the calling application. The annotation is ignored.
bool AppDelegate::applicationOpenURLSourceApplicationAnnotation(const std::shared_ptr<UIApplication>&,
                                                                const std::shared_ptr<NSURL>& url,
                                                                const std::optional<std::string>& sourceApplication,
                                                                const Id&) {
  if (SocialSharing::handleOpenURL(url)) return true;
  return ZjMemberIosAdapter::instance()->handleOpenURLWithSourceApplication(url, sourceApplication);
}

// A source that is null or not a string becomes nullopt, so the member facade can tell "no source"
// from an empty name.
bool AppDelegate::openURLByName(const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSURL>& url,
                                const Id& sourceApplication, const Id& annotation) {
  std::optional<std::string> source;
  if (auto text = cast<NSString>(sourceApplication)) source = text->str();
  return applicationOpenURLSourceApplicationAnnotation(application, url, source, annotation);
}

// Tracking goes on only if the main screen reports isOpenUpdateBySelf and the status is "always";
// the main screen's timer is then left alone. Otherwise updates stop and the timer is released:
// with the flag set but permission only "when in use", for example, the second path is taken.
// Since the status is tested here first, the checkAuth inside startTrack returns at once and
// raises no alert during the move to the background.
void AppDelegate::applicationDidEnterBackground(const std::shared_ptr<UIApplication>&) {
  platform::assertMainThread();
  auto tracker = LocationTracker::sharedInstance();
  if (rootVC_ && rootVC_->isOpenUpdateBySelf() &&
      CLLocationManager::authorizationStatus() == kCLAuthorizationStatusAuthorizedAlways) {
    tracker->startTrack();
    return;
  }
  tracker->stopTrack();
  if (rootVC_) rootVC_->deallocRootViewTimer();
}

void AppDelegate::applicationWillTerminate(const std::shared_ptr<UIApplication>& application) {
  platform::assertMainThread();
  auto app = application ? application : UIApplication::sharedApplication();
  app->beginBackgroundTaskWithExpirationHandler([] {});
  ZJLogWriteToServer::postToServer();
  ZJReachabilityHelper::sharedInstance()->removeObserver(this);
  VZTools::remberUpdateEndTime();
  JVCoreService::sharedService()->recordStopUpgrade();
}

// UIKit calls this on every activation, the one after launch included, so the sharing library
// hears of each.
void AppDelegate::applicationDidBecomeActive(const std::shared_ptr<UIApplication>&) {
  SocialSharing::applicationDidBecomeActive();
}

void AppDelegate::applicationWillResignActive(const std::shared_ptr<UIApplication>&) {}
void AppDelegate::applicationWillEnterForeground(const std::shared_ptr<UIApplication>&) {}

// iOS also delivers a local notification here when it fires while the application is in front. The
// active state therefore means "fired, not tapped", and the method leaves before anything is
// reported or opened. A notification without userInfo is dropped too.
void AppDelegate::applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>& application,
                                                         const std::shared_ptr<UILocalNotification>& notification) {
  platform::assertMainThread();
  auto app = application ? application : UIApplication::sharedApplication();
  if (!notification || !notification->userInfo) return;
  if (app->applicationState() == UIApplicationStateActive) return;
  auto info = notification->userInfo;
  // The pay source is not checked; the same value goes to the main screen and to the observers.
  // With both "paysource" and "notificationMark" present, the order is report, purchase entry,
  // posted notification; without the mark only the report is left out.
  Id paysource = info->objectForKey("paysource");
  if (info->objectForKey("notificationMark")) ReportManager::sharedInstance()->report(kRenewalNoticeTapped);
  // Without a main screen the purchase entry is skipped, but the notification below is still
  // posted.
  if (rootVC_) rootVC_->performSelector("buyMemberOperate:", {paysource});
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kClickNotification, paysource);
}

// The action's identifier and the notification's content play no part: every action gets the same
// two log entries.
void AppDelegate::applicationHandleActionWithIdentifierForLocalNotificationWithResponseInfoCompletionHandler(
    const std::shared_ptr<UIApplication>&, const std::optional<std::string>&, const std::shared_ptr<UILocalNotification>&,
    const std::shared_ptr<NSDictionary>&, const std::function<void()>& completionHandler) {
  ZJSystemLogger::write("click notificatin ???");
  ZJLogWriteToServer::writeLogLevelType("click notificatin ???", 1);
  // The test is needed because handleActionByName passes nullptr, which makes an empty
  // std::function; calling that would throw.
  if (completionHandler) completionHandler();
}

// An identifier that is not a string becomes nullopt. The last argument is dropped and nullptr
// takes its place, which the typed method accepts.
void AppDelegate::handleActionByName(const std::shared_ptr<UIApplication>& application, const Id& identifier,
                                     const std::shared_ptr<UILocalNotification>& notification,
                                     const std::shared_ptr<NSDictionary>& responseInfo, const Id&) {
  std::optional<std::string> id;
  if (auto text = cast<NSString>(identifier)) id = text->str();
  applicationHandleActionWithIdentifierForLocalNotificationWithResponseInfoCompletionHandler(application, id, notification,
                                                                                             responseInfo, nullptr);
}

// Stores a factory, not an object: the delegate is made when the application loop runs the lambda.
// The call has to come before UIApplicationMain looks the name up.
void registerAppDelegateClass() {
  registerApplicationDelegateClass("AppDelegate", [] { return std::make_shared<AppDelegate>(); });
}
