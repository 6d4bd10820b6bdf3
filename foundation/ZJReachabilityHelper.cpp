/*
 * Turns monitor notifications and application events into observer messages. init() registers for
 * the notifications, starts the monitor and records the first status and Wi-Fi network as a
 * baseline. Later events are compared with that baseline, observers hear only of a difference, and
 * the baseline then moves on. A status change also triggers the Wi-Fi check. lock_ spans a whole
 * status change, while fieldsLock_ is held only for short field accesses and never during observer
 * calls.
 */
#include "foundation/ZJReachabilityHelper.h"

#include "platform/home/SharedObject.h"
#include "platform/device/ApplicationNotifications.h"

std::shared_ptr<ZJReachabilityHelper> ZJReachabilityHelper::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJReachabilityHelper>::make([] {
    auto helper = std::make_shared<ZJReachabilityHelper>(Passkey());
    // init() calls self(), so it runs once make_shared has given the object an owner, not in the
    // constructor.
    helper->init();
    return helper;
  });
  return slot.get();
}

ZJReachabilityHelper::ZJReachabilityHelper(Passkey) {}

void ZJReachabilityHelper::init() {
  auto center = NSNotificationCenter::defaultCenter();
  Id me = self();
  center->addObserverSelectorNameObject(me, "applicationWillEnterForeground:",
                                        UIApplicationWillEnterForegroundNotification, nullptr);
  center->addObserverSelectorNameObject(me, "applicationDidBecomeActive:", UIApplicationDidBecomeActiveNotification,
                                        nullptr);
  center->addObserverSelectorNameObject(me, "reachabilityChanged:", kReachabilityChangedNotification, nullptr);
  auto reach = Reachability::reachabilityForInternetConnection();
  setInternetReach(reach);
  reach->startNotifier();
  {
    // Sets the baseline silently: a first notification with this same status is dropped in
    // reachabilityChanged().
    std::lock_guard<std::mutex> g(fieldsLock_);
    lastState_ = reach->currentReachabilityStatus();
  }
  setOriginalSSID(ZJNetwork::currentSSID());
}

ZJReachabilityHelper::~ZJReachabilityHelper() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (internetReach_) internetReach_->stopNotifier();
}

NetworkReachStatus ZJReachabilityHelper::currentReachabilityStatus() const {
  auto reach = internetReach();
  // Without a monitor the status is NotReachable, which currentReachabilityType() reports as
  // "Unknown".
  return reach ? static_cast<NetworkReachStatus>(reach->currentReachabilityStatus()) : NotReachable;
}

std::string ZJReachabilityHelper::currentReachabilityType() const {
  switch (currentReachabilityStatus()) {
    case ReachableViaWiFi: return "Wi-Fi";
    case ReachableViaWWAN: return "3G";
    default: return "Unknown";
  }
}

void ZJReachabilityHelper::reachabilityChanged(const std::shared_ptr<NSNotification>& notification) {
  // The mutex is recursive, so an observer whose callback leads back here on the same thread does
  // not deadlock.
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto reach = internetReach();
  // Every monitor posts the same notification; only this helper's own counts.
  if (!notification || !reach || notification->object().get() != reach.get()) return;
  NetworkReachStatus status = static_cast<NetworkReachStatus>(reach->currentReachabilityStatus());
  {
    // The new status is stored before observers run, so a nested notice with the same status stops
    // here. This block must end before the calls, because an observer may use lastState(), which
    // takes the same non-recursive mutex.
    std::lock_guard<std::mutex> f(fieldsLock_);
    if (status == lastState_) return;
    lastState_ = status;
  }
  const std::string message = ZJReachabilityHelperDelegate::onCurrentReachabilityStatusChanged;
  auto snapshot = observers();
  for (const Id& observer : *snapshot) {
    if (!observer->respondsToSelector(message)) continue;
    observer->performSelector(message, {platform::num(status)});
  }
  checkSSIDChange();
}

bool ZJReachabilityHelper::isSameAccessPoint(const SSIDInfo& a, const SSIDInfo& b) {
  if (a.BSSID() && b.BSSID()) return *a.BSSID() == *b.BSSID();
  if (!a.BSSID() && !b.BSSID()) return a.SSID() == b.SSID();
  // With only one BSSID known there is nothing to compare, so the networks count as different even
  // if their names agree.
  return false;
}

void ZJReachabilityHelper::checkSSIDChange() {
  auto now = ZJNetwork::currentSSID();
  auto old = originalSSID();
  if (!now && !old) return;
  // A null on just one side means a network appeared or vanished, and that goes on to the
  // notification.
  if (old && now && isSameAccessPoint(*old, *now)) return;
  // notifyObserversWithObjects() cuts its list at the first null, so a plain null in first place
  // would lose both arguments; the marker keeps them in position.
  Id from = old ? Id(old) : Id(NSNull::null());
  Id to = now ? Id(now) : Id(NSNull::null());
  notifyObserversWithObjects(ZJReachabilityHelperDelegate::onOriginalWifiSSIDChangedWithNewWifiSSID, {from, to, nullptr});
  // Stored last, so originalSSID() still gives the previous network inside the callbacks.
  setOriginalSSID(now);
}

void ZJReachabilityHelper::applicationDidBecomeActive(const std::shared_ptr<NSNotification>&) { checkSSIDChange(); }

void ZJReachabilityHelper::applicationWillEnterForeground(const std::shared_ptr<NSNotification>&) {
  checkSSIDChange();
}

std::shared_ptr<Reachability> ZJReachabilityHelper::internetReach() const {
  std::lock_guard<std::mutex> g(fieldsLock_);
  return internetReach_;
}

void ZJReachabilityHelper::setInternetReach(std::shared_ptr<Reachability> reach) {
  std::lock_guard<std::mutex> g(fieldsLock_);
  internetReach_ = std::move(reach);
}

std::shared_ptr<SSIDInfo> ZJReachabilityHelper::originalSSID() const {
  std::lock_guard<std::mutex> g(fieldsLock_);
  return originalSSID_;
}

void ZJReachabilityHelper::setOriginalSSID(std::shared_ptr<SSIDInfo> info) {
  std::lock_guard<std::mutex> g(fieldsLock_);
  originalSSID_ = std::move(info);
}

NetworkReachStatus ZJReachabilityHelper::lastState() const {
  std::lock_guard<std::mutex> g(fieldsLock_);
  return lastState_;
}
