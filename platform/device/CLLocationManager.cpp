/*
 * Keeps the authorisation as text in the device state, so all managers see the same status, while
 * the updating flag, the counters and the delegate belong to each manager. A request goes through
 * prompt, which stores the new status at once and tells the delegate later on the main queue.
 * Positions take the other path: simulateLocation calls the delegate directly, inside the call,
 * once its checks pass.
 */
#include "platform/device/CLLocationManager.h"

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/DeviceState.h"
#include "platform/core/StandInJournal.h"

namespace {
constexpr const char* kAuthorizationSetting = "VELNORIA_LOCATION_AUTHORIZATION";

// The match is exact: unset, empty or unknown text, even "Always", counts as not determined.
CLAuthorizationStatus parseStatus(const std::string& text) {
  if (text == "restricted") return kCLAuthorizationStatusRestricted;
  if (text == "denied") return kCLAuthorizationStatusDenied;
  if (text == "always") return kCLAuthorizationStatusAuthorizedAlways;
  if (text == "whenInUse") return kCLAuthorizationStatusAuthorizedWhenInUse;
  return kCLAuthorizationStatusNotDetermined;
}
}  // namespace

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
  return parseStatus(platform::device::DeviceState::setting(kAuthorizationSetting).value_or(""));
}

bool CLLocationManager::locationServicesEnabled() {
  return platform::device::DeviceState::setting("VELNORIA_LOCATION_SERVICES").value_or("on") != "off";
}

// The inverse of parseStatus. The texts in both must agree, or a stored status would read back as
// not determined.
std::string CLLocationManager::authorizationStatusName(CLAuthorizationStatus status) {
  switch (status) {
    case kCLAuthorizationStatusRestricted: return "restricted";
    case kCLAuthorizationStatusDenied: return "denied";
    case kCLAuthorizationStatusAuthorizedAlways: return "always";
    case kCLAuthorizationStatusAuthorizedWhenInUse: return "whenInUse";
    case kCLAuthorizationStatusNotDetermined: break;
  }
  return "notDetermined";
}

bool CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus status) {
  return platform::device::DeviceState::setSetting(kAuthorizationSetting, authorizationStatusName(status));
}

void CLLocationManager::prompt(CLAuthorizationStatus wanted) {
  platform::assertMainThread();
  // Counted before the status check, so requests made after the user has decided count too, as
  // does a prompt raised by startUpdatingLocation.
  ++authorizationRequests_;
  if (authorizationStatus() != kCLAuthorizationStatusNotDetermined) return;
  const std::string answer = platform::device::DeviceState::setting("VELNORIA_LOCATION_ANSWER").value_or("always");
  CLAuthorizationStatus given = parseStatus(answer);
  // An answer that is no real choice grants what was asked: "restricted" or unknown text with
  // always wanted gives always. A "whenInUse" answer to the same request stays whenInUse.
  if (given == kCLAuthorizationStatusNotDetermined || given == kCLAuthorizationStatusRestricted) given = wanted;
  // Asked for use while in use, the user cannot grant more.
  if (wanted == kCLAuthorizationStatusAuthorizedWhenInUse && given == kCLAuthorizationStatusAuthorizedAlways)
    given = wanted;
  if (!setAuthorizationStatus(given)) return;
  // The queued block holds the manager weakly, so a pending message does not keep it alive; the
  // delegate is looked up only when the block runs.
  std::weak_ptr<NSObject> weak = self();
  platform::DispatchQueue::main().async([weak, given] {
    auto me = cast<CLLocationManager>(weak.lock());
    if (!me) return;
    if (auto d = me->delegate(); d && d->respondsToSelector(CLLocationManagerDelegate::didChangeAuthorizationStatus))
      d->performSelector(CLLocationManagerDelegate::didChangeAuthorizationStatus, {me, NSNumber::make(static_cast<long long>(given))});
  });
}

void CLLocationManager::requestAlwaysAuthorization() {
  platform::noteStandInCall("CLLocationManager requestAlwaysAuthorization");
  prompt(kCLAuthorizationStatusAuthorizedAlways);
}
void CLLocationManager::requestWhenInUseAuthorization() {
  platform::noteStandInCall("CLLocationManager requestWhenInUseAuthorization");
  prompt(kCLAuthorizationStatusAuthorizedWhenInUse);
}

void CLLocationManager::startUpdatingLocation() {
  platform::assertMainThread();
  platform::noteStandInCall("CLLocationManager startUpdatingLocation");
  ++starts_;
  if (authorizationStatus() == kCLAuthorizationStatusNotDetermined) prompt(kCLAuthorizationStatusAuthorizedWhenInUse);
  // Set even when access is denied. simulateLocation checks the status for every position, so a
  // later grant lets positions through without another start.
  updating_ = true;
}

void CLLocationManager::stopUpdatingLocation() {
  platform::assertMainThread();
  platform::noteStandInCall("CLLocationManager stopUpdatingLocation");
  updating_ = false;
}

void CLLocationManager::simulateLocation(double latitude, double longitude, double accuracy) {
  platform::assertMainThread();
  if (!updating_ || !locationServicesEnabled()) return;
  const auto status = authorizationStatus();
  if (status != kCLAuthorizationStatusAuthorizedAlways && status != kCLAuthorizationStatusAuthorizedWhenInUse) return;
  auto d = delegate();
  if (!d || !d->respondsToSelector(CLLocationManagerDelegate::didUpdateLocations)) return;
  auto location = std::make_shared<CLLocation>(latitude, longitude, accuracy);
  d->performSelector(CLLocationManagerDelegate::didUpdateLocations, {self(), NSArray::make({location})});
}
