#pragma once
// The location manager: the application's authorisation to use the handset's location, and
// location updates.
//
// The authorisation is a fact of the device state, VELNORIA_LOCATION_AUTHORIZATION:
// "notDetermined" (the default), "restricted", "denied", "always" or "whenInUse". Location
// services as a whole are on unless VELNORIA_LOCATION_SERVICES is "off". A request for
// authorisation while it is not determined plays the system's prompt: the user's answer is
// VELNORIA_LOCATION_ANSWER ("always" unless it says "whenInUse" or "denied"), stored as the new
// status, and the delegate hears of the change on the main queue. Updates run between
// startUpdatingLocation and stopUpdatingLocation; the stand-in has no position of its own, a
// test or the console hands one in with simulateLocation. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Values.h"

enum CLAuthorizationStatus : std::int32_t {
  kCLAuthorizationStatusNotDetermined = 0,
  kCLAuthorizationStatusRestricted = 1,
  kCLAuthorizationStatusDenied = 2,
  kCLAuthorizationStatusAuthorizedAlways = 3,
  kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

inline constexpr double kCLLocationAccuracyBest = -1;
inline constexpr double kCLLocationAccuracyThreeKilometers = 3000;

// A position: latitude and longitude in degrees, accuracy in metres.
class CLLocation : public NSObject {
  VELNORIA_OBJECT(CLLocation, NSObject)
 public:
  CLLocation(double latitude, double longitude, double accuracy) : latitude(latitude), longitude(longitude), horizontalAccuracy(accuracy) {}
  double latitude;
  double longitude;
  double horizontalAccuracy;
};

// The delegate's messages, every one optional.
struct CLLocationManagerDelegate {
  // (manager, NSArray of CLLocation)
  static constexpr char didUpdateLocations[] = "locationManager:didUpdateLocations:";
  // (manager, NSNumber status)
  static constexpr char didChangeAuthorizationStatus[] = "locationManager:didChangeAuthorizationStatus:";
};

class CLLocationManager : public NSObject {
  VELNORIA_OBJECT(CLLocationManager, NSObject)
 public:
  CLLocationManager() = default;

  // The device's answers.
  static CLAuthorizationStatus authorizationStatus();
  static bool locationServicesEnabled();
  // Sets the authorisation as the user would in the system's settings (the device state).
  static bool setAuthorizationStatus(CLAuthorizationStatus status);
  static std::string authorizationStatusName(CLAuthorizationStatus status);

  double desiredAccuracy = kCLLocationAccuracyBest;
  bool allowsBackgroundLocationUpdates = false;
  bool pausesLocationUpdatesAutomatically = true;
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

  void requestAlwaysAuthorization();
  void requestWhenInUseAuthorization();
  // Starting while the authorisation is not determined raises the system's prompt.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdatingLocation() const { return updating_; }

  // How often each was asked (tests and the console).
  int authorizationRequestCount() const { return authorizationRequests_; }
  int startCount() const { return starts_; }
  // A new position: the delegate hears it when updates run.
  void simulateLocation(double latitude, double longitude, double accuracy = 65);

 private:
  void prompt(CLAuthorizationStatus wanted);
  std::weak_ptr<NSObject> delegate_;
  bool updating_ = false;
  int authorizationRequests_ = 0;
  int starts_ = 0;
};
