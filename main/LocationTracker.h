#pragma once
// The location tracker: asks for location authorisation at launch and, while a speed-up holds in
// the background, runs location updates so that the platform keeps the process (and with it the
// main screen's keepalive timer) running. It does nothing with the locations it receives.
// Main thread only; one shared instance for the process.
#include <cstdint>
#include <memory>

#include "platform/core/Values.h"
#include "platform/device/CLLocationManager.h"
#include "platform/ui/UIAlertView.h"

// The settings prompt's texts and the settings page it opens.
inline constexpr const char* kLocationAlertTitle = "设置";
inline constexpr const char* kLocationAlertMessage = "请打开地理位置信息，否则可能会影响正常宽带提速和测速！";
inline constexpr const char* kLocationAlertCancel = "取消";
inline constexpr const char* kLocationAlertSettings = "去设置";
inline constexpr const char* kLocationSettingsURL = "prefs:root=LOCATION_SERVICES";

class LocationTracker : public NSObject, public UIAlertViewDelegate {
  VELNORIA_OBJECT(LocationTracker, NSObject)
 public:
  // Created once, by init (the location manager with its settings).
  static std::shared_ptr<LocationTracker> sharedInstance();
  LocationTracker();

  std::shared_ptr<CLLocationManager> manager() const { return manager_; }
  void setManager(std::shared_ptr<CLLocationManager> manager) { manager_ = std::move(manager); }

  // Asks for authorisation "always" when it is not determined (before system 8: starts and at
  // once stops updates, which raises the system's prompt); with any other status than "always"
  // shows the settings prompt.
  void checkAuth();
  // checkAuth, then location updates when location services are on.
  void startTrack();
  void stopTrack();

  // The location manager's delegate: nothing is done with the locations.
  void locationManagerDidUpdateLocations(const Id& manager, const Id& locations);
  // The settings prompt: any button but cancel opens the location settings when they can be opened.
  void alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) override;

  static void registerMethods(platform::MethodTable<LocationTracker>& t) {
    t.method("checkAuth", &LocationTracker::checkAuth);
    t.method("startTrack", &LocationTracker::startTrack);
    t.method("stopTrack", &LocationTracker::stopTrack);
    t.method(CLLocationManagerDelegate::didUpdateLocations, &LocationTracker::locationManagerDidUpdateLocations);
  }

 private:
  std::shared_ptr<CLLocationManager> manager_;
};
