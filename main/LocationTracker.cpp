/*
 * Wraps one location manager, set up according to the system version, and checks authorisation
 * before it starts updates. When the user has to change a setting, checkAuth shows an alert with
 * the tracker as its delegate, and the answer comes back in alertViewClickedButtonAtIndex.
 */
#include "main/LocationTracker.h"

#include <cstdlib>

#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/UIDevice.h"
#include "platform/ui/UIApplication.h"

namespace {
// atof reads the leading number, so "8.1.2" gives 8.1 and "10.3" gives 10.3. Compared as text,
// "10" would sort before "8".
double systemVersion() { return std::atof(UIDevice::currentDevice()->systemVersion().c_str()); }
}  // namespace

std::shared_ptr<LocationTracker> LocationTracker::sharedInstance() {
  static auto& slot = platform::SharedObject<LocationTracker>::make([] {
    auto tracker = std::make_shared<LocationTracker>();
    // The manager's delegate is the tracker itself, which only a shared tracker can name.
    tracker->manager_->setDelegate(tracker);
    return tracker;
  });
  return slot.get();
}

// Each version test guards a feature that iOS gained in that release: version 8.4 asks for
// "always" but skips the background flag. Automatic pausing is off because a pause would end the
// updates that keep the process running.
LocationTracker::LocationTracker() : manager_(std::make_shared<CLLocationManager>()) {
  manager_->desiredAccuracy = kCLLocationAccuracyThreeKilometers;
  const double version = systemVersion();
  if (version >= 8) manager_->requestAlwaysAuthorization();
  if (version >= 9) manager_->allowsBackgroundLocationUpdates = true;
  manager_->pausesLocationUpdatesAutomatically = false;
}

// Both "denied" and "when in use" end at the alert, and every further call shows it again.
void LocationTracker::checkAuth() {
  platform::assertMainThread();
  const double version = systemVersion();
  if (CLLocationManager::authorizationStatus() == kCLAuthorizationStatusNotDetermined) {
    if (version >= 8) {
      manager_->requestAlwaysAuthorization();
    } else {
      manager_->startUpdatingLocation();
      manager_->stopUpdatingLocation();
    }
    return;
  }
  if (CLLocationManager::authorizationStatus() == kCLAuthorizationStatusAuthorizedAlways) return;
  auto me = selfAs<LocationTracker>();
  auto alert = std::make_shared<UIAlertView>(kLocationAlertTitle, kLocationAlertMessage, me, kLocationAlertCancel,
                                             std::vector<std::string>{kLocationAlertSettings});
  alert->show();
}

// Does not wait for the user's answer to a prompt: the start depends only on the system-wide
// location switch.
void LocationTracker::startTrack() {
  checkAuth();
  if (CLLocationManager::locationServicesEnabled()) manager_->startUpdatingLocation();
}

void LocationTracker::stopTrack() { manager_->stopUpdatingLocation(); }

void LocationTracker::locationManagerDidUpdateLocations(const Id&, const Id&) {}

void LocationTracker::alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) {
  if (buttonIndex == alertView.cancelButtonIndex()) return;
  auto url = NSURL::URLWithString(kLocationSettingsURL);
  auto app = UIApplication::sharedApplication();
  if (app->canOpenURL(url)) app->openURL(url);
}
