#pragma once
// The Wi-Fi speed-test screen. A run downloads one large file for at most 15 seconds while the
// handset is on Wi-Fi: every second the running rate shows as text and moves the needle of the
// gauge; at the end the average shows as a size per second and as a line bandwidth. Beside the
// test: the public IP address with region, city and carrier (IPInfoRequest.h), and the place of
// the map's user location.
//
// Its views come from the interface description "MeasurNetViewController" (registered by
// registerNib, which the screen's constructor runs), held through weak outlets. Observer of the
// reachability helper; delegate of its map view and of its download. Main thread only.
//
// Rates: each tick's running rate is the bytes received divided by the whole ticks; the average
// at the end is the bytes received divided by the time elapsed since the start on the platform
// clock (0 only when none elapsed). Received bytes are counted, never kept.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/core/NSTimer.h"
#include "platform/net/NSURLConnection.h"
#include "platform/ui/MKMapView.h"

class MeasurNetViewController : public JVViewController {
  VELNORIA_OBJECT(MeasurNetViewController, JVViewController)
 public:
  // The needle's rest position, in turns.
  static constexpr float kRestPoint = -0.33f;
  // The run's length in ticks of one second.
  static constexpr std::int32_t kTicksPerRun = 15;

  MeasurNetViewController();
  ~MeasurNetViewController() override;
  // The interface description: the gauge panel with its needle, the labels, the start button and
  // the map view, wired to the owner's outlets and the button's action. Once per process.
  static void registerNib();

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void onPressMeasurBT(const Id& sender);
  void countTime();
  void countscale();
  void finishMeasure();
  void measureButtonEnable(bool enable);
  // Animates the needle from `from` to `to` turns over `duration` seconds; it stays at the end.
  void setRotatePointerWithFromValuleWithToValueWithDuration(double from, double to, double duration);

  // The download's delegate.
  void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSData>& data);
  void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection);

  void judgeNetWork();
  void onCurrentReachabilityStatusChanged(const Id& status);
  void getAddress();

  void startLocation();
  void stopLocation();
  void mapViewDidUpdateUserLocation(const std::shared_ptr<MKMapView>& mapView,
                                    const std::shared_ptr<MKUserLocation>& userLocation);
  void mapViewDidFailToLocateUserWithError(const std::shared_ptr<MKMapView>& mapView, const std::shared_ptr<NSError>& error);

  // The gauge: the position (turns past zero) of `megabits` Mbit/s on the dial, in single
  // precision; 0 (rest) for 0 and for more than 100.
  static float scalePositionForBandWidth(std::int32_t megabits);

  // ---- state
  std::int32_t second = 0;
  // The bytes the current download has received; absent between runs.
  std::optional<std::uint64_t> connectData;
  std::shared_ptr<NSURLConnection> connect;
  std::shared_ptr<NSTimer> timer;
  float speed = 0;
  float middlePoint = 0;
  float endPoint = 0;
  // When the current run started, on the platform clock.
  double startTime = 0;

  // ---- outlets (the interface description sets them)
  std::weak_ptr<UIView> containView;
  std::weak_ptr<UIImageView> narrowImageView;
  std::weak_ptr<UILabel> speedLabel;
  std::weak_ptr<UILabel> tipLabell;
  std::weak_ptr<UIButton> measureButton;
  std::weak_ptr<UILabel> IPLable;
  std::weak_ptr<UILabel> addressLabel;
  std::weak_ptr<UILabel> locationLabel;
  std::weak_ptr<UILabel> bandwithLabel;
  std::weak_ptr<MKMapView> mapView;

  static void registerMethods(platform::MethodTable<MeasurNetViewController>& t) {
    t.method("onPressMeasurBT:", &MeasurNetViewController::onPressMeasurBT);
    t.method("countTime", &MeasurNetViewController::countTime);
    t.method(NSURLConnectionDataDelegate::didReceiveData, &MeasurNetViewController::connectionDidReceiveData);
    t.method(NSURLConnectionDataDelegate::didFinishLoading, &MeasurNetViewController::connectionDidFinishLoading);
    t.method("onCurrentReachabilityStatusChanged:", &MeasurNetViewController::onCurrentReachabilityStatusChanged);
    t.method(MKMapViewDelegate::didUpdateUserLocation, &MeasurNetViewController::mapViewDidUpdateUserLocation);
    t.method(MKMapViewDelegate::didFailToLocateUserWithError,
             &MeasurNetViewController::mapViewDidFailToLocateUserWithError);
  }

 private:
  bool observing_ = false;
};
