#pragma once
// The process-wide network status and its change notifier.
//
// The helper watches the general internet route through a reachability monitor, keeps the
// status it told last, and tells its observers (ZJObserverHoster) on the main thread when the
// status changes and when the handset has moved to another Wi-Fi access point. Observers answer
// the messages of ZJReachabilityHelperDelegate by name (registerMethods):
//   "onCurrentReachabilityStatusChanged:"          the new status (a number)
//   "onOriginalWifiSSID:changedWithNewWifiSSID:"   the previous and the new SSIDInfo; an
//                                                  absent network comes as the null marker
// The helper acts only on change notices of its own monitor: other monitors (the member
// service's, for one) post the same notification.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/ZJNetwork.h"
#include "foundation/ZJObserverHoster.h"
#include "platform/device/Reachability.h"

// The platform's NetworkStatus as a number: NotReachable (0), ReachableViaWWAN (1, a route that
// is not Wi-Fi: the mobile network), ReachableViaWiFi (2).
using NetworkReachStatus = std::int32_t;

// The observer protocol's messages.
struct ZJReachabilityHelperDelegate {
  static constexpr char onCurrentReachabilityStatusChanged[] = "onCurrentReachabilityStatusChanged:";
  static constexpr char onOriginalWifiSSIDChangedWithNewWifiSSID[] = "onOriginalWifiSSID:changedWithNewWifiSSID:";
};

class ZJReachabilityHelper : public ZJObserverHoster {
  VELNORIA_OBJECT(ZJReachabilityHelper, ZJObserverHoster)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Created on the first call, under a lock; the same helper ever after (a test environment's
  // end drops it).
  static std::shared_ptr<ZJReachabilityHelper> sharedInstance();

  explicit ZJReachabilityHelper(Passkey);
  ~ZJReachabilityHelper() override;

  // The monitor's status at this moment (not the one told last). Any thread.
  NetworkReachStatus currentReachabilityStatus() const;
  // "Wi-Fi", "3G" or "Unknown".
  std::string currentReachabilityType() const;

  // The monitor's change notification.
  void reachabilityChanged(const std::shared_ptr<NSNotification>& notification);
  // Tells the observers when the Wi-Fi network seen last is not the current one.
  void checkSSIDChange();
  void applicationDidBecomeActive(const std::shared_ptr<NSNotification>& notification);
  void applicationWillEnterForeground(const std::shared_ptr<NSNotification>& notification);

  std::shared_ptr<Reachability> internetReach() const;
  void setInternetReach(std::shared_ptr<Reachability> reach);
  std::shared_ptr<SSIDInfo> originalSSID() const;
  void setOriginalSSID(std::shared_ptr<SSIDInfo> info);
  NetworkReachStatus lastState() const;

  // Whether two networks are the same access point: equal BSSIDs; when the platform withholds
  // both BSSIDs, equal SSIDs.
  static bool isSameAccessPoint(const SSIDInfo& a, const SSIDInfo& b);

  static void registerMethods(platform::MethodTable<ZJReachabilityHelper>& t) {
    t.method("reachabilityChanged:", &ZJReachabilityHelper::reachabilityChanged);
    t.method("applicationDidBecomeActive:", &ZJReachabilityHelper::applicationDidBecomeActive);
    t.method("applicationWillEnterForeground:", &ZJReachabilityHelper::applicationWillEnterForeground);
  }

 private:
  void init();
  std::recursive_mutex lock_;  // held through a status change, observer calls included
  mutable std::mutex fieldsLock_;
  NetworkReachStatus lastState_ = NotReachable;
  std::shared_ptr<Reachability> internetReach_;
  std::shared_ptr<SSIDInfo> originalSSID_;
};
