/*
 * Checks that the map view and the geocoder answer from settings of the device state, and that
 * their answers arrive later through the queue. A test writes the setting, makes the request, runs
 * the queue until idle and compares what was told. Map messages reach a watcher that keeps them as
 * text, while the geocoder's handler fills an outcome struct. The location has to be set before
 * the map is asked, because the map takes it at that moment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/StandInJournal.h"
#include "platform/device/CLGeocoder.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/MKMapView.h"

using platform::device::DeviceState;

namespace {

// Keeps delegate messages as text, so a test can compare the whole sequence at once.
// std::to_string prints six decimals, which is why 31.25 is expected as 31.250000.
class MapWatcher : public NSObject {
  VELNORIA_OBJECT(MapWatcher, NSObject)
 public:
  void onUpdate(const std::shared_ptr<MKMapView>&, const std::shared_ptr<MKUserLocation>& where) {
    auto l = where ? where->location() : nullptr;
    events.push_back(l ? "update " + std::to_string(l->latitude) + " " + std::to_string(l->longitude) : "update nil");
  }
  void onFail(const std::shared_ptr<MKMapView>&, const std::shared_ptr<NSError>& e) {
    events.push_back("fail " + (e ? e->domain() + " " + std::to_string(e->code()) : std::string("nil")));
  }
  static void registerMethods(platform::MethodTable<MapWatcher>& t) {
    t.method(MKMapViewDelegate::didUpdateUserLocation, &MapWatcher::onUpdate);
    t.method(MKMapViewDelegate::didFailToLocateUserWithError, &MapWatcher::onFail);
  }
  std::vector<std::string> events;
};

struct LocationFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
};

}  // namespace

TEST_F(LocationFixture, TheMapLocatesTheUserFromTheDeviceStateOnTheMainQueue) {
  // An empty optional means the setting is absent, which is a different case from an empty string.
  // Both end in the failure message, as do a single number, a latitude above 90 and words.
  struct Case {
    std::optional<std::string> setting;
    std::string told;
  };
  const Case cases[] = {
      {"31.25,121.5", "update 31.250000 121.500000"},
      {" -33.9 , 151.2 ", "update -33.900000 151.200000"},
      {std::nullopt, "fail kCLErrorDomain 0"},
      {"", "fail kCLErrorDomain 0"},
      {"31.25", "fail kCLErrorDomain 0"},
      {"91,0", "fail kCLErrorDomain 0"},
      {"north,east", "fail kCLErrorDomain 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(absent)"));
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION", c.setting));
    auto map = std::make_shared<MKMapView>();
    auto watcher = std::make_shared<MapWatcher>();
    map->setDelegate(watcher);
    map->setShowsUserLocation(true);
    EXPECT_TRUE(watcher->events.empty()) << "never inside the call";
    env.runUntilIdle();
    EXPECT_EQ(watcher->events, std::vector<std::string>{c.told});
    // rfind from position 0 is a prefix test: the map holds a user location exactly in the cases
    // that expect an update.
    EXPECT_EQ(map->userLocation() != nullptr, c.told.rfind("update", 0) == 0);
  }
}

TEST_F(LocationFixture, TurningTheLocationOffDropsWhatWasOnItsWay) {
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION", "30,120"));
  auto map = std::make_shared<MKMapView>();
  auto watcher = std::make_shared<MapWatcher>();
  map->setDelegate(watcher);
  map->setShowsUserLocation(true);
  // The queue has not run yet, so the answer to the first request is still pending and has to be
  // dropped.
  map->setShowsUserLocation(false);
  env.runUntilIdle();
  EXPECT_TRUE(watcher->events.empty());
  EXPECT_EQ(map->userLocation(), nullptr);
  map->updateUserLocation();  // off: nothing
  map->setShowsUserLocation(true);
  // Changed while the answer for 30,120 is still pending. That answer is expected unchanged, so a
  // position belongs to the moment of asking, not of telling.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION", "31,121"));
  map->updateUserLocation();  // a later fix
  env.runUntilIdle();
  EXPECT_EQ(watcher->events, (std::vector<std::string>{"update 30.000000 120.000000", "update 31.000000 121.000000"}));
}

TEST_F(LocationFixture, TheGeocoderAnswersLaterWithTheDeviceStatesPlacemarkOrATestsAnswer) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto here = std::make_shared<CLLocation>(31.2, 121.5, 65);
  struct Outcome {
    bool done = false;
    std::vector<std::string> names;
    // Stays -1 when the handler gets no error, so success can be told from a real code.
    long long error = -1;
  };
  // The handler writes into out by reference, so the queue is run until idle before this returns.
  // The local geocoder stays alive until then, which lets isGeocoding be read on both sides of the
  // answer.
  auto ask = [&](Outcome& out) {
    auto geocoder = std::make_shared<CLGeocoder>();
    geocoder->reverseGeocodeLocationCompletionHandler(here, [&out](auto placemarks, auto error) {
      out.done = true;
      if (placemarks)
        for (auto& p : *placemarks) {
          auto placemark = cast<CLPlacemark>(p);
          out.names.push_back(placemark ? placemark->name() : "(not a placemark)");
        }
      if (error) out.error = error->code();
    });
    EXPECT_TRUE(geocoder->isGeocoding());
    EXPECT_FALSE(out.done) << "never inside the call";
    env.runUntilIdle();
    EXPECT_TRUE(out.done);
    EXPECT_FALSE(geocoder->isGeocoding());
  };

  defaults->setObjectForKey(NSArray::make({NSString::make("en")}), "AppleLanguages");
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_PLACEMARK", "中国上海市浦东新区"));
  Outcome found;
  ask(found);
  EXPECT_EQ(found.names, std::vector<std::string>{"中国上海市浦东新区"});
  EXPECT_EQ(found.error, -1);

  defaults->removeObjectForKey("AppleLanguages");
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_PLACEMARK", std::nullopt));
  Outcome none;
  ask(none);
  EXPECT_TRUE(none.names.empty());
  EXPECT_EQ(none.error, kCLErrorGeocodeFoundNoResult);

  // The placemark setting is still absent, so the name must come from this function. int(31.2)
  // cuts to 31, which gives "at 31".
  CLGeocoder::setAnswerForTesting([](const CLLocation& l) {
    return CLGeocoder::Answer{NSArray::make({std::make_shared<CLPlacemark>("at " + std::to_string(int(l.latitude)), nullptr)}),
                              nullptr};
  });
  Outcome answered;
  ask(answered);
  EXPECT_EQ(answered.names, std::vector<std::string>{"at 31"});

  // The language each request started with.
  EXPECT_EQ(platform::standInCalls(),
            (std::vector<std::string>{"CLGeocoder reverseGeocodeLocation: AppleLanguages=(en)",
                                      "CLGeocoder reverseGeocodeLocation: AppleLanguages=(null)",
                                      "CLGeocoder reverseGeocodeLocation: AppleLanguages=(null)"}));
}
