#pragma once
// The map view, as far as the application uses it: showing the user's location.
//
// While showsUserLocation is on, the view locates the user and tells its delegate. The
// stand-in's position is a fact of the device state, VELNORIA_LOCATION ("latitude,longitude" in
// degrees): turning the location on reads it and, on the main queue, hands it to the delegate as
// an update; without it (absent, empty or not two numbers) the delegate hears that locating
// failed. updateUserLocation() reads it again, as a later fix would come. Turning the location
// off drops what was on its way. The delegate is held weakly and answers the messages it wants
// by name. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/CLLocationManager.h"
#include "platform/ui/UIView.h"

// The delegate's messages, every one optional.
struct MKMapViewDelegate {
  // (mapView, MKUserLocation)
  static constexpr char didUpdateUserLocation[] = "mapView:didUpdateUserLocation:";
  // (mapView, NSError of kCLErrorDomain)
  static constexpr char didFailToLocateUserWithError[] = "mapView:didFailToLocateUserWithError:";
};

class MKUserLocation : public NSObject {
  VELNORIA_OBJECT(MKUserLocation, NSObject)
 public:
  explicit MKUserLocation(std::shared_ptr<CLLocation> location) : location_(std::move(location)) {}
  std::shared_ptr<CLLocation> location() const { return location_; }

 private:
  std::shared_ptr<CLLocation> location_;
};

class MKMapView : public UIView {
  VELNORIA_OBJECT(MKMapView, UIView)
 public:
  MKMapView() = default;
  explicit MKMapView(const CGRect& frame) : UIView(frame) {}

  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

  bool showsUserLocation() const { return showsUserLocation_; }
  void setShowsUserLocation(bool shows);
  // The last position found while showing it; null before the first or while off.
  std::shared_ptr<MKUserLocation> userLocation() const { return userLocation_; }
  // Locates the user again (when the location is shown).
  void updateUserLocation();

  // The device state's position; null when it has none.
  static std::shared_ptr<CLLocation> deviceLocation();

 private:
  std::weak_ptr<NSObject> delegate_;
  bool showsUserLocation_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<MKUserLocation> userLocation_;
};
