/*
 * Runs a timed download and turns the byte count into a rate, a needle position and an average,
 * while two side lookups fill in the public address and the place name. A press of the button
 * starts the download and a one-second timer together; data callbacks only add to connectData, and
 * each tick reads it through countscale and moves the needle. Either the last tick or the end of
 * the download leads to finishMeasure, which clears the timer, the connection and the count.
 * Callbacks are matched against the current connection, so a cancelled one cannot add to a later
 * run. Network changes rewrite the labels but do not touch a run in progress.
 */
#include "promotions/MeasurNetViewController.h"

#include <cmath>
#include <mutex>

#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "platform/core/Clock.h"
#include "platform/core/NSTimer.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/Text.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/CLGeocoder.h"
#include "promotions/IPInfoRequest.h"
#include "promotions/PromotionSettings.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr const char* kNotOnWiFiText = "测速仅针对WIFI环境，请检查网络并重试";
constexpr const char* kIpLookupFailedText = "ip地址与运营商信息获取失败";
constexpr const char* kLocateFailedText = "地理位置信息更新失败！";

// Every label starts white and centred; judgeNetWork later recolours only the tip label, light
// blue on Wi-Fi and red otherwise.
std::shared_ptr<UILabel> makeLabel(const CGRect& frame, CGFloat fontSize) {
  auto label = std::make_shared<UILabel>(frame);
  label->setFont(UIFont::systemFontOfSize(fontSize));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}
}  // namespace

// Each constructor calls this, and the once flag lets only the first call register. The builder
// captures nothing and works on the owner it is handed, so one registration serves every later
// instance of the screen.
void MeasurNetViewController::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("MeasurNetViewController", [](const Id& owner) {
      const CGRect screen = UIScreen::mainScreen()->bounds();
      const CGFloat w = screen.size.width;
      auto view = std::make_shared<UIView>(screen);

      // The gauge: the dial with its eleven marks, the needle turning about its centre, and the
      // running rate beneath.
      auto contain = std::make_shared<UIView>(CGRectMake(0, 64, w, 300));
      auto dial = std::make_shared<UIImageView>(CGRectMake((w - 260) / 2, 10, 260, 260));
      dial->setImage(UIImage::imageNamed("measure_dial"));
      // The needle image has the same frame as the dial. A layer turns about its centre by
      // default, so equal frames put the pivot on the dial's centre; moving or resizing one means
      // doing the same to the other.
      auto needle = std::make_shared<UIImageView>(CGRectMake((w - 260) / 2, 10, 260, 260));
      needle->setImage(UIImage::imageNamed("measure_needle"));
      auto speed = makeLabel(CGRectMake(0, 240, w, 30), 20);
      contain->addSubview(dial);
      contain->addSubview(needle);
      contain->addSubview(speed);
      view->addSubview(contain);

      auto tip = makeLabel(CGRectMake(10, 370, w - 20, 24), 14);
      tip->setNumberOfLines(0);
      auto button = UIButton::buttonWithType(UIButtonTypeCustom);
      button->setFrame(CGRectMake(40, 402, w - 80, 44));
      button->setTitleForState("开始测速", UIControlStateNormal);
      auto bandwidth = makeLabel(CGRectMake(10, 452, w - 20, 20), 14);
      auto ip = makeLabel(CGRectMake(10, 476, w - 20, 20), 13);
      auto address = makeLabel(CGRectMake(10, 498, w - 20, 20), 13);
      auto location = makeLabel(CGRectMake(10, 520, w - 20, 20), 13);
      // The map is only a source of user locations: one point in size and hidden, it never appears
      // on the screen.
      auto map = std::make_shared<MKMapView>(CGRectMake(0, 0, 1, 1));
      map->setHidden(true);
      for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
               tip, button, bandwidth, ip, address, location, map})
        view->addSubview(v);

      // Outlets are wired only when the owner is this class. They are weak, so the views live
      // through the view tree that setView hands over, which is why everything is added to it
      // before this point.
      if (auto screenOwner = cast<MeasurNetViewController>(owner)) {
        screenOwner->setView(view);
        screenOwner->containView = contain;
        screenOwner->narrowImageView = needle;
        screenOwner->speedLabel = speed;
        screenOwner->tipLabell = tip;
        screenOwner->measureButton = button;
        screenOwner->IPLable = ip;
        screenOwner->addressLabel = address;
        screenOwner->locationLabel = location;
        screenOwner->bandwithLabel = bandwidth;
        screenOwner->mapView = map;
        map->setDelegate(owner);
        button->addTargetActionForControlEvents(owner, "onPressMeasurBT:", UIControlEventTouchUpInside);
      }
      return std::vector<Id>{view};
    });
  });
}

// The description is registered before its name is set, so the name already stands for something
// when the view is loaded.
MeasurNetViewController::MeasurNetViewController() {
  registerNib();
  setNibNameBundle("MeasurNetViewController", nullptr);
}

// The observer is removed only if viewDidLoad added it; a screen destroyed before its view loaded
// has observing_ still false.
MeasurNetViewController::~MeasurNetViewController() {
  if (connect) connect->cancel();
  if (timer) timer->invalidate();
  if (observing_) ZJReachabilityHelper::sharedInstance()->removeObserver(this);
}

void MeasurNetViewController::viewDidLoad() {
  platform::assertMainThread();
  JVViewController::viewDidLoad();
  const auto blue = UIColorX::color255WithRedGreenBlue(16, 85, 134);
  view()->setBackgroundColor(blue);
  view()->setClipsToBounds(true);
  ZJReachabilityHelper::sharedInstance()->addObserver(self());
  observing_ = true;
  // On screens shorter than 568 points the gauge panel moves up from 64 to 24. Only the panel
  // moves; the labels and the button below keep their places.
  if (auto contain = containView.lock(); contain && UIScreen::mainScreen()->bounds().size.height < 568)
    UIViewX::setTop(*contain, UIViewX::top(*contain) - 40);
  // The first reading is taken here directly; later ones come through
  // onCurrentReachabilityStatusChanged.
  judgeNetWork();
  startLocation();
  setTitle("网络测速");
  addNavigationBackButton();
  // The needle swings from upright to -0.33 turns, about 119 degrees anticlockwise, the dial's
  // zero. Both middlePoint and endPoint are then set to that value, so the needle is not moved
  // again until a reading differs.
  setRotatePointerWithFromValuleWithToValueWithDuration(0, kRestPoint, 0.1);
  middlePoint = kRestPoint;
  endPoint = kRestPoint;
  if (auto button = measureButton.lock()) {
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(UIColor::whiteColor());
    button->layer()->setCornerRadius(4);
    button->layer()->setMasksToBounds(true);
    button->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColorForState(UIColor::whiteColor(), UIControlStateDisabled);
    button->setTitleColorForState(blue, UIControlStateSelected);
    UIButtonX::setBackgroundColorForState(*button, blue, UIControlStateNormal);
    UIButtonX::setBackgroundColorForState(*button, UIColor::whiteColor(), UIControlStateSelected);
    button->setTitleForState("正在测速中...", UIControlStateDisabled);
  }
}

void MeasurNetViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  // Only the ticks stop: a download still running goes on, and its end still ends the run.
  if (timer) timer->invalidate();
  timer = nullptr;
}

// ---------------------------------------------------------------- the run

void MeasurNetViewController::onPressMeasurBT(const Id&) {
  platform::assertMainThread();
  // A press off Wi-Fi shows the prompt and returns before anything is changed, so the results of
  // the last run stay on the screen.
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != ReachableViaWiFi) {
    YJPrivateTools::showPromptBox(kNotOnWiFiText);
    return;
  }
  // Disabling the button also switches its title to the one set for the disabled state in
  // viewDidLoad. finishMeasure enables it again.
  measureButtonEnable(false);
  if (timer) timer->invalidate();
  timer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(1.0, self(), "countTime", nullptr, true);
  if (connect) connect->cancel();
  // Zero, not empty: connectionDidReceiveData drops data while the count is absent, so this opens
  // the counting.
  connectData = 0;
  // The clock is read before the request is made, so the time to connect is part of the average.
  startTime = platform::Clock::current().now();
  auto request = std::make_shared<NSURLRequest>();
  request->URL = promotions::settings::speedTestFileURL();
  // Created without starting, so that connect is assigned and the byte bound is set before the
  // first callback, which compares its connection with connect.
  connect = NSURLConnection::initWithRequestDelegateStartImmediately(request, self(), false);
  // Counted, not kept: the bound only keeps a runaway download finite.
  connect->maxResponseBytes = promotions::settings::kSpeedTestMaxBytes;
  connect->start();
  // One zero reading at once, as a tick shows it; it is no tick.
  second = 0;
  // With second at 0 countscale takes the rate as 0 without dividing, and endPoint becomes the
  // needle's next target. If the last run left the needle elsewhere, the comparison below sends it
  // back.
  countscale();
  if (auto label = speedLabel.lock()) label->setText(VZTools::formattedFileSize(0) + "/S");
  if (middlePoint != endPoint) {
    setRotatePointerWithFromValuleWithToValueWithDuration(middlePoint, endPoint, 0.1);
    middlePoint = endPoint;
  }
  if (auto label = tipLabell.lock()) label->setText("");
  if (auto label = bandwithLabel.lock()) label->setText("");
}

void MeasurNetViewController::countTime() {
  platform::assertMainThread();
  // Ticks 1 to 14 show a running rate; the 15th shows none and goes straight to finishMeasure,
  // which works out the average instead.
  ++second;
  if (second >= kTicksPerRun) {
    finishMeasure();
    return;
  }
  countscale();
  if (auto label = speedLabel.lock())
    label->setText(VZTools::formattedFileSize(static_cast<std::uint64_t>(speed)) + "/S");
  // middlePoint is where the needle stands and endPoint where it should go. Equal values start no
  // animation; otherwise the target becomes the new standing point for the next tick.
  if (middlePoint != endPoint) {
    setRotatePointerWithFromValuleWithToValueWithDuration(middlePoint, endPoint, 0.1);
    middlePoint = endPoint;
  }
}

// Maps a bandwidth onto a dial of ten equal arcs, each 1/14 of a turn, whose marks are 0, 2, 4, 6,
// 8, 10, 12, 20, 30, 50 and 100. Within an arc the position is linear: 7 lies halfway between 6
// and 8, giving 0.5/14 + 3/14 = 0.25, and 40 lies halfway between 30 and 50, giving about 0.607.
// The last mark, 100, is at 10/14, about 0.714.
float MeasurNetViewController::scalePositionForBandWidth(std::int32_t d) {
  constexpr float s = 0.071428575f;
  const float f = static_cast<float>(d);
  if (d >= 1 && d <= 2) return f * 0.5f * s;
  if (d >= 3 && d <= 4) return (f - 2) * 0.5f * s + 0.071428575f;
  if (d >= 5 && d <= 6) return (f - 4) * 0.5f * s + 0.14285715f;
  if (d >= 7 && d <= 8) return (f - 6) * 0.5f * s + 0.21428573f;
  if (d >= 9 && d <= 10) return (f - 8) * 0.5f * s + 0.2857143f;
  if (d >= 11 && d <= 12) return (f - 10) * 0.5f * s + 0.35714287f;
  if (d >= 13 && d <= 20) return (f - 12) * 0.125f * s + 0.42857146f;
  if (d >= 21 && d <= 30) return (f - 20) / 10 * s + 0.5f;
  if (d >= 31 && d <= 50) return (f - 30) / 20 * s + 0.5714286f;
  if (d >= 51 && d <= 100) return (f - 50) / 50 * s + 0.6428572f;
  return 0;
}

void MeasurNetViewController::countscale() {
  const std::uint64_t bytes = connectData.value_or(0);
  // Whole-number division by the ticks so far: 1,000,000 bytes after 3 ticks give 333,333 a
  // second. The test on second keeps the reading made at the start from dividing by zero.
  speed = second > 0 ? static_cast<float>(bytes / static_cast<std::uint64_t>(second)) : 0.0f;
  const std::int32_t d = VZTools::formatBandWidthInt(static_cast<std::uint64_t>(speed));
  // The scale counts turns from the dial's zero, while the needle's angle counts from upright, so
  // the zero's offset is taken off: 30 Mbit/s is 0.5 on the scale and 0.17 turns for the needle.
  endPoint = static_cast<float>(static_cast<double>(scalePositionForBandWidth(d)) - 0.33);
}

// Ends the run for both the last tick and a finished download. It must read connectData before
// resetting it. The needle is left at the last tick's position; the next press returns it to rest.
void MeasurNetViewController::finishMeasure() {
  platform::assertMainThread();
  measureButtonEnable(true);
  if (auto button = measureButton.lock()) button->setTitleForState("重新测速", UIControlStateNormal);
  if (timer) timer->invalidate();
  timer = nullptr;
  // The average over the time the run took, not over whole ticks: a download done within a
  // second, or at 3.9 s, is neither 0 nor a third too fast.
  const double elapsed = platform::Clock::current().now() - startTime;
  const double bytes = static_cast<double>(connectData.value_or(0));
  speed = elapsed > 0 ? static_cast<float>(bytes / elapsed) : 0.0f;
  const auto rate = static_cast<std::uint64_t>(speed);
  if (auto label = speedLabel.lock()) label->setText("");
  if (auto label = tipLabell.lock()) label->setText("平均速度为：" + VZTools::formattedFileSize(rate) + "/S");
  if (auto label = bandwithLabel.lock()) label->setText("相当于带宽：" + VZTools::formatBandWidth(rate));
  // Clearing connect after the cancel makes a late callback of the old connection fail the
  // identity check, and the empty count refuses its data as well.
  if (connect) connect->cancel();
  connectData.reset();
  connect = nullptr;
}

void MeasurNetViewController::measureButtonEnable(bool enable) {
  if (auto button = measureButton.lock()) {
    button->setEnabled(enable);
    button->setAlpha(enable ? 1.0 : 0.6);
  }
}

void MeasurNetViewController::setRotatePointerWithFromValuleWithToValueWithDuration(double from, double to,
                                                                                   double duration) {
  auto needle = narrowImageView.lock();
  if (!needle) return;
  // Turns are converted to radians here, so 0.25 becomes about 1.571.
  auto animation = CABasicAnimation::animationWithKeyPath("transform.rotation");
  animation->setFromValue(NSNumber::make(static_cast<float>(from * kPi * 2)));
  animation->setToValue(NSNumber::make(static_cast<float>(to * kPi * 2)));
  animation->setDuration(duration);
  animation->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  // Together with the forwards fill mode this keeps the needle drawn at the end angle. The layer's
  // own transform never changes, which is why the caller passes the starting angle each time. The
  // fixed key makes a new animation replace the previous one.
  animation->setRemovedOnCompletion(false);
  animation->setFillMode(kCAFillModeForwards);
  needle->layer()->addAnimationForKey(animation, "transform");
}

void MeasurNetViewController::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                                       const std::shared_ptr<NSData>& data) {
  // Only the current connection counts, and only while a run is open; the data itself is not
  // stored.
  if (connection != connect || !connectData || !data) return;
  *connectData += data->length();
}

void MeasurNetViewController::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) {
  if (connection != connect) return;
  finishMeasure();
}

// ---------------------------------------------------------------- network and address

void MeasurNetViewController::judgeNetWork() {
  platform::assertMainThread();
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() == ReachableViaWiFi) {
    if (auto label = tipLabell.lock()) {
      label->setText("当前网络处于WIFI环境下，请点击按钮开始测速！");
      label->setTextColor(UIColorX::color255WithRedGreenBlue(156, 214, 242));
    }
    getAddress();
  } else {
    if (auto label = tipLabell.lock()) {
      label->setText(kNotOnWiFiText);
      label->setTextColor(UIColor::redColor());
    }
    // The address and bandwidth texts are blanked off Wi-Fi. The place label is left alone, since
    // it comes from the map and not from the network lookup.
    for (const auto& outlet : {addressLabel, IPLable, bandwithLabel})
      if (auto label = outlet.lock()) label->setText("");
  }
}

void MeasurNetViewController::onCurrentReachabilityStatusChanged(const Id&) { judgeNetWork(); }

void MeasurNetViewController::getAddress() {
  if (auto label = addressLabel.lock()) label->setText("获取ip地址与运营商信息......");
  // The answer may come after the screen is gone, so the callback holds it weakly and does nothing
  // then. A failed lookup changes the address label only.
  std::weak_ptr<MeasurNetViewController> weakSelf = weakSelfAs<MeasurNetViewController>();
  IPInfoRequest::send([weakSelf](std::optional<IPInfo> info) {
    auto screen = weakSelf.lock();
    if (!screen) return;
    if (!info) {
      if (auto label = screen->addressLabel.lock()) label->setText(kIpLookupFailedText);
      return;
    }
    if (auto label = screen->IPLable.lock()) label->setText("您的IP地址：" + info->ip);
    if (auto label = screen->addressLabel.lock()) label->setText("来自" + info->region + info->city + info->isp);
  });
}

// ---------------------------------------------------------------- place

void MeasurNetViewController::startLocation() {
  if (auto label = locationLabel.lock()) label->setText("更新位置信息中...");
  // Showing the user's location is what makes the map report positions to its delegate.
  if (auto map = mapView.lock()) map->setShowsUserLocation(true);
}

// Besides switching the reports off, this clears the outlet, so later calls find no map. The view
// itself stays in the tree.
void MeasurNetViewController::stopLocation() {
  if (auto map = mapView.lock()) map->setShowsUserLocation(false);
  mapView.reset();
}

void MeasurNetViewController::mapViewDidUpdateUserLocation(const std::shared_ptr<MKMapView>&,
                                                           const std::shared_ptr<MKUserLocation>& userLocation) {
  platform::assertMainThread();
  if (!userLocation) return;
  auto geocoder = std::make_shared<CLGeocoder>();
  std::weak_ptr<MeasurNetViewController> weakSelf = weakSelfAs<MeasurNetViewController>();
  // Place names in simplified Chinese: the languages entry is forced around the request's start
  // only, and the user's own value is written back at once.
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Null when the user has no such entry; in that case the entry is removed afterwards instead of
  // a null being written back.
  Id saved = defaults->objectForKey("AppleLanguages");
  defaults->setObjectForKey(NSArray::make({NSString::make("zh-hans")}), "AppleLanguages");
  geocoder->reverseGeocodeLocationCompletionHandler(
      userLocation->location(),
      [weakSelf](const std::shared_ptr<NSArray>& placemarks, const std::shared_ptr<NSError>& error) {
        auto screen = weakSelf.lock();
        if (!screen) return;
        auto label = screen->locationLabel.lock();
        if (placemarks && placemarks->count() > 0) {
          auto placemark = cast<CLPlacemark>(placemarks->objectAtIndex(0));
          // For a name such as "中国北京市" the label shows "北京市". The length is counted in UTF-16
          // units, and a placemark of another class counts as an empty name.
          const std::string name = placemark ? placemark->name() : std::string();
          // Without its first two characters; a name of two or fewer shows empty.
          const std::string shown =
              platform::text::utf16Length(name) > 2 ? platform::text::utf16Substring(name, 2) : std::string();
          if (label) label->setText(shown);
          // Only a found place ends the location updates. After a failed lookup the map keeps
          // reporting, so its next update starts another try.
          screen->stopLocation();
        } else if (label) {
          label->setText(error ? kLocateFailedText : "地理位置信息获取失败！");
        }
      });
  if (saved) defaults->setObjectForKey(saved, "AppleLanguages");
  else defaults->removeObjectForKey("AppleLanguages");
}

// Here the map itself could not find the user, so there is nothing to look up and the updates end.
void MeasurNetViewController::mapViewDidFailToLocateUserWithError(const std::shared_ptr<MKMapView>&,
                                                                  const std::shared_ptr<NSError>&) {
  if (auto label = locationLabel.lock()) label->setText(kLocateFailedText);
  stopLocation();
}
