/*
 * Finds the user's position for the map view from a device setting and reports it to the delegate.
 * Turning the location on, or asking again, reads the setting at once but reports later from the
 * main queue, so the delegate is not called inside the caller's own code. A generation counter
 * ties each pending report to the period of showing it was started in.
 */
#include "platform/ui/MKMapView.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/CLGeocoder.h"
#include "platform/device/DeviceState.h"

std::shared_ptr<CLLocation> MKMapView::deviceLocation() {
  auto text = platform::device::DeviceState::setting("VELNORIA_LOCATION");
  if (!text) return nullptr;
  const auto comma = text->find(',');
  if (comma == std::string::npos) return nullptr;
  // Accepts a number only when nothing but spaces surrounds it. For "1,2,3" the second part is
  // "2,3", where parsing stops at the comma, so the whole setting is refused. The finite test
  // keeps out "nan" and "inf", which strtod accepts.
  auto number = [](const std::string& s, double low, double high, double& out) {
    const char* begin = s.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    out = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    return end != begin && end && *end == '\0' && std::isfinite(out) && out >= low && out <= high;
  };
  double latitude = 0, longitude = 0;
  if (!number(text->substr(0, comma), -90, 90, latitude) || !number(text->substr(comma + 1), -180, 180, longitude))
    return nullptr;
  return std::make_shared<CLLocation>(latitude, longitude, 65);
}

void MKMapView::setShowsUserLocation(bool shows) {
  platform::assertMainThread();
  if (shows == showsUserLocation_) return;
  showsUserLocation_ = shows;
  ++generation_;  // what was on its way is dropped
  if (!shows) {
    userLocation_ = nullptr;
    return;
  }
  updateUserLocation();
}

void MKMapView::updateUserLocation() {
  platform::assertMainThread();
  if (!showsUserLocation_) return;
  auto self = std::static_pointer_cast<MKMapView>(NSObject::self());
  if (!self) return;
  // Off and on again before the block runs leaves the flag true, so only the changed generation
  // reveals the old report.
  const auto generation = generation_;
  auto location = deviceLocation();
  platform::DispatchQueue::main().async([self, generation, location] {
    if (self->generation_ != generation || !self->showsUserLocation_) return;
    auto d = self->delegate();
    if (location) {
      self->userLocation_ = std::make_shared<MKUserLocation>(location);
      if (d && d->respondsToSelector(MKMapViewDelegate::didUpdateUserLocation))
        d->performSelector(MKMapViewDelegate::didUpdateUserLocation, {self, self->userLocation_});
    } else if (d && d->respondsToSelector(MKMapViewDelegate::didFailToLocateUserWithError)) {
      d->performSelector(MKMapViewDelegate::didFailToLocateUserWithError,
                         {self, NSError::make(kCLErrorDomain, kCLErrorLocationUnknown)});
    }
  });
}
