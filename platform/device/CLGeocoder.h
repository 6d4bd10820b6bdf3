#pragma once
// The reverse geocoder: the place name of a position.
//
// The stand-in's answer is a fact of the device state: VELNORIA_PLACEMARK is the name of the one
// placemark found for any position; without it (or with it empty) the request finds nothing and
// fails with kCLErrorGeocodeFoundNoResult. A test may answer every request itself instead
// (setAnswerForTesting). Place names come in the language the user-defaults entry
// "AppleLanguages" names first when the request starts: the stand-in notes that entry in the
// stand-in journal with every request ("CLGeocoder reverseGeocodeLocation: AppleLanguages=...").
// The completion runs on the main queue, later, never inside the call. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/device/CLLocationManager.h"

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : long long {
  kCLErrorLocationUnknown = 0,
  kCLErrorDenied = 1,
  kCLErrorNetwork = 2,
  kCLErrorGeocodeFoundNoResult = 8,
};

class CLPlacemark : public NSObject {
  VELNORIA_OBJECT(CLPlacemark, NSObject)
 public:
  CLPlacemark(std::string name, std::shared_ptr<CLLocation> location) : name_(std::move(name)), location_(std::move(location)) {}
  const std::string& name() const { return name_; }
  std::shared_ptr<CLLocation> location() const { return location_; }

 private:
  std::string name_;
  std::shared_ptr<CLLocation> location_;
};

class CLGeocoder : public NSObject {
  VELNORIA_OBJECT(CLGeocoder, NSObject)
 public:
  // (placemarks: an NSArray of CLPlacemark or nil, error or nil)
  using Completion = std::function<void(const std::shared_ptr<NSArray>& placemarks, const std::shared_ptr<NSError>& error)>;
  CLGeocoder() = default;

  void reverseGeocodeLocationCompletionHandler(const std::shared_ptr<CLLocation>& location, Completion completion);
  // Whether a request is under way (a geocoder takes one at a time: a second one while it is
  // fails at once with kCLErrorNetwork, as the platform's does when asked too often).
  bool isGeocoding() const { return geocoding_; }

  // Tests: every later request is answered by `answer` (placemarks and error), on the main queue,
  // until the test environment ends. Null: the device state answers again.
  struct Answer {
    std::shared_ptr<NSArray> placemarks;
    std::shared_ptr<NSError> error;
  };
  static void setAnswerForTesting(std::function<Answer(const CLLocation& location)> answer);

 private:
  bool geocoding_ = false;
};
