/*
 * Drives the network speed screen against a local sandbox server, with the test's own clock,
 * network, location and placemark. The fixture sets up Wi-Fi and a known place, show() pushes the
 * screen and waits for its first address lookup, and a scripted download lets a test decide when
 * bytes arrive. Its answer must be queued before the tap that starts a run, and the bytes must be
 * counted before the clock moves, so that each tick sees a known total. The tests then follow a
 * run from the needle and the running rate to the average, and check the ways it ends: the last
 * tick, the end of the download, or the screen going away. The address and place lookups are tried
 * apart from the runs, with good and failing answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZJReachabilityHelper.h"
#include "platform/Foundation.h"
#include "platform/core/StandInJournal.h"
#include "platform/device/CLGeocoder.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "promotions/MeasurNetViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"
#include "tests/support/ClientSettings.h"

using platform::device::DeviceState;
using platform::device::NetworkKind;
using sandbox::Answer;
using sandbox::BodyStream;
using sandbox::OperatorSandbox;
using sandbox::reply;

namespace {

constexpr double kTwoPi = 2 * 3.14159265358979323846;

struct SpeedTestScreen : ::testing::Test {
  platform::testkit::TestEnvironment env;
  OperatorSandbox sandbox;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<MeasurNetViewController> screen;

  // These are the conditions under which the lookups and a run succeed. A test that wants others
  // changes them after this and before show().
  void SetUp() override {
    testsupport::applyClientSettings(sandbox);
    ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "aa:bb"));
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION", "31.2,121.5"));
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_PLACEMARK", "中国上海市浦东新区"));
  }
  void TearDown() override {
    // The screen is let go first, then the transfers still open are waited for while the sandbox
    // server exists, and their handlers drained. The defaults are reset last, so that a late
    // handler cannot leave a value behind for the next test.
    window.reset();
    nav.reset();
    screen.reset();
    EXPECT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
    env.runUntilIdle();
    NSUserDefaults::resetStandardUserDefaults();
  }

  // The screen pushed over a first screen, its view loaded and its first lookups answered.
  void show() {
    nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    screen = std::make_shared<MeasurNetViewController>();
    nav->pushViewControllerAnimated(screen, false);
    env.runUntilIdle();
    // The label leaves its waiting text on success, on failure and off Wi-Fi alike, so this wait
    // serves all the tests. Each call builds a new window and a new screen.
    ASSERT_TRUE(env.runUntil([&] { return address() != "获取ip地址与运营商信息......"; }));
  }
  // A download whose pieces the test sends.
  std::shared_ptr<BodyStream> scriptDownload() {
    auto stream = std::make_shared<BodyStream>();
    Answer a;
    a.contentType = "application/octet-stream";
    a.stream = stream;
    // The answer serves the next request to this path. The test keeps the other end of the stream,
    // and the download stays open until finish() or until the client leaves.
    sandbox.server().enqueue(OperatorSandbox::kSpeedTestPath, a);
    return stream;
  }
  void tap() { screen->measureButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside); }
  // Sends `bytes` more and waits until the screen has counted them.
  void feed(BodyStream& stream, std::uint64_t bytes) {
    // The goal is fixed before the push, from the bytes already counted. Between runs connectData
    // has no value, so the first piece of a run counts from 0.
    const std::uint64_t want = screen->connectData.value_or(0) + bytes;
    stream.push(std::string(bytes, 'd'));
    ASSERT_TRUE(env.runUntil([&] { return screen->connectData.value_or(0) == want; }));
  }

  std::string text(const std::weak_ptr<UILabel>& label) const {
    auto l = label.lock();
    // A released label gives this text and not an empty one, because several tests expect "" and
    // would otherwise pass without a label.
    return l ? l->text() : "(gone)";
  }
  std::string tip() const { return text(screen->tipLabell); }
  std::string speedText() const { return text(screen->speedLabel); }
  std::string address() const { return text(screen->addressLabel); }
  std::shared_ptr<UIButton> button() const { return screen->measureButton.lock(); }
  // The animation under this key is compared by identity: another object means that the needle was
  // sent off again.
  std::shared_ptr<CABasicAnimation> needleAnimation() const {
    return cast<CABasicAnimation>(screen->narrowImageView.lock()->layer()->animationForKey("transform"));
  }
  // The layer's angles are in radians and the dial's positions in turns, hence the division.
  static double turns(const Id& radians) { return platform::doubleValue(radians) / kTwoPi; }
};

}  // namespace

TEST(SpeedTestGauge, PositionsOnTheDialInSinglePrecision) {
  struct Case {
    std::int32_t megabits;
    float position;
  };
  // The dial has steps of 1/14 turn that grow coarser. Up to 12 a megabit is 1/28, so 3 gives
  // 0.107; from 12 to 20 eight megabits share one step, so 13 gives 6/14 + 1/112 = 0.4375. The
  // steps after 20 end at 30, 50 and 100, and 101 is back at 0.
  const Case cases[] = {
      {0, 0},           {1, 0.035714287f}, {2, 0.071428575f}, {3, 0.107142863f}, {12, 0.42857146f},
      {13, 0.4375f},    {20, 0.5f},        {30, 0.5714286f},  {50, 0.6428572f},  {100, 10.0f / 14},
      {101, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.megabits);
    EXPECT_FLOAT_EQ(MeasurNetViewController::scalePositionForBandWidth(c.megabits), c.position);
  }
  // EXPECT_FLOAT_EQ tolerates a few units in the last place; this one value is held to the exact
  // float.
  EXPECT_EQ(MeasurNetViewController::scalePositionForBandWidth(3), 0.107142863f);

  // 1.5 Mbit/s exactly is 1 on the dial, one byte a second more is 2; the needle rests 0.33 turn
  // before zero.
  platform::testkit::TestEnvironment env;
  MeasurNetViewController screen;
  // With one second elapsed, the byte count is also the rate.
  screen.second = 1;
  // A megabit is 1048576 bits here: 196608 * 8 = 1572864, which is exactly 1.5. A shift by 17
  // multiplies by 131072 bytes, or one megabit, so 100u << 17 lands on 100 exactly.
  for (auto [bytes, megabits] : {std::pair<std::uint64_t, int>{196608, 1}, {196609, 2}, {0, 0}, {100u << 17, 100},
                                 {101u << 17, 101}}) {
    screen.connectData = bytes;
    screen.countscale();
    EXPECT_FLOAT_EQ(screen.endPoint,
                    static_cast<float>(MeasurNetViewController::scalePositionForBandWidth(megabits) - 0.33))
        << bytes;
  }
  // The last pair was 101 megabits, whose position is 0, so the end point is the resting place.
  EXPECT_FLOAT_EQ(screen.endPoint, -0.33f);
}

TEST_F(SpeedTestScreen, ARunTicksEverySecondAndEndsAtTheFifteenthWithTheAverage) {
  show();
  EXPECT_EQ(tip(), "当前网络处于WIFI环境下，请点击按钮开始测速！");
  EXPECT_EQ(screen->title(), "网络测速");
  EXPECT_FLOAT_EQ(screen->middlePoint, -0.33f);
  // This stream is never finished, so it is the fifteenth tick that has to end the run.
  auto stream = scriptDownload();
  const double start = env.now();
  tap();
  EXPECT_FALSE(button()->isEnabled());
  EXPECT_FLOAT_EQ(button()->alpha(), 0.6f);
  EXPECT_EQ(button()->currentTitle(), "正在测速中...");
  EXPECT_EQ(speedText(), VZTools::formattedFileSize(0) + "/S");
  EXPECT_EQ(tip(), "");
  ASSERT_TRUE(sandbox.server().waitForRequests(OperatorSandbox::kSpeedTestPath, 1));
  EXPECT_EQ(sandbox.server().requests(OperatorSandbox::kSpeedTestPath)[0].method, "GET");

  // Bytes before each tick; the running rate is all bytes over whole ticks.
  struct Tick {
    std::uint64_t more;
    std::uint64_t rate;  // bytes a second the tick shows
    int megabits;
  };
  // At the third tick 6000000 bytes over 3 s make 2000000 a second, or 15.26 Mbit/s, shown as 15.
  // At the fourth the same bytes over 4 s make 1500000, or 11.44, shown as 11.
  const Tick ticks[] = {
      {3000000, 3000000, 23},  // 22.9 Mbit/s
      {0, 1500000, 11},        // a stall halves it
      {3000000, 2000000, 15},
      {0, 1500000, 11},
  };
  // Each movement must start where the one before ended; the first starts from the resting place.
  double lastTo = -0.33;
  for (std::size_t i = 0; i < std::size(ticks); ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    if (ticks[i].more) feed(*stream, ticks[i].more);
    auto before = needleAnimation();
    // After the first tick 0.2 s of every second is spent on the animation check below, so 0.8 s
    // reaches the next tick.
    env.fastForwardBy(i == 0 ? 1 : 0.8);
    EXPECT_EQ(screen->second, static_cast<int>(i + 1));
    EXPECT_EQ(speedText(), VZTools::formattedFileSize(ticks[i].rate) + "/S");
    auto animation = needleAnimation();
    ASSERT_NE(animation, before) << "the needle moves";
    EXPECT_EQ(animation->keyPath(), "transform.rotation");
    EXPECT_NEAR(turns(animation->fromValue()), lastTo, 1e-6);
    const double to = MeasurNetViewController::scalePositionForBandWidth(ticks[i].megabits) - 0.33;
    EXPECT_NEAR(turns(animation->toValue()), to, 1e-6);
    EXPECT_DOUBLE_EQ(animation->duration(), 0.1);
    EXPECT_FALSE(animation->isRemovedOnCompletion());
    EXPECT_EQ(animation->fillMode(), kCAFillModeForwards);
    // Left at its end.
    env.fastForwardBy(0.2);
    EXPECT_NEAR(screen->narrowImageView.lock()->layer()->presentationDoubleForKeyPath("transform.rotation") / kTwoPi,
                to, 1e-6);
    lastTo = to;
  }
  // The same rate again leaves the needle where it is.
  auto still = needleAnimation();
  // 7500000 bytes over 5 s are again 1500000 a second, the rate of the fourth tick, so no new
  // animation may replace the old one.
  feed(*stream, 1500000);
  env.fastForwardBy(0.8);
  EXPECT_EQ(screen->second, 5);
  EXPECT_EQ(needleAnimation(), still);

  // Ticks 6 to 14 run on; the 15th ends the run, 15 s after the start.
  env.fastForwardBy(9);
  EXPECT_FALSE(button()->isEnabled());
  env.fastForwardBy(1);
  EXPECT_DOUBLE_EQ(env.now() - start, 15);
  const std::uint64_t average = 7500000 / 15;
  EXPECT_EQ(tip(), "平均速度为：" + VZTools::formattedFileSize(average) + "/S");
  EXPECT_EQ(text(screen->bandwithLabel), "相当于带宽：" + VZTools::formatBandWidth(average));
  EXPECT_EQ(speedText(), "");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_FLOAT_EQ(button()->alpha(), 1.0f);
  EXPECT_EQ(button()->titleForState(UIControlStateNormal), "重新测速");
  EXPECT_EQ(screen->timer, nullptr);
  EXPECT_EQ(screen->connect, nullptr);
  EXPECT_FALSE(screen->connectData.has_value());
  EXPECT_TRUE(stream->waitForClientLeft()) << "the download is cancelled";
  // Time goes on past the end to catch a timer that was left running.
  env.fastForwardBy(5);
  EXPECT_EQ(screen->second, 15) << "no tick after the end";
}

TEST_F(SpeedTestScreen, TheAverageIsOverTheTimeTheDownloadTook) {
  show();
  struct Case {
    double doneAt;
    std::uint64_t bytes;
  };
  // Whole seconds would fail both cases: 0.5 s would divide by 0, and 3.9 s taken as 3 would give
  // 1300000. The true times give 1000000 each. The second case reuses the screen, so it also needs
  // the count to start afresh.
  for (const Case c : {Case{0.5, 500000}, Case{3.9, 3900000}}) {
    SCOPED_TRACE(c.doneAt);
    auto stream = scriptDownload();
    tap();
    // Whole seconds pass first, then the bytes are counted, and the remaining fraction is added
    // just before the download ends.
    env.fastForwardBy(std::floor(c.doneAt));
    feed(*stream, c.bytes);
    env.advanceClock(c.doneAt - std::floor(c.doneAt));
    stream->finish();
    ASSERT_TRUE(env.runUntil([&] { return button()->isEnabled(); }));
    const std::uint64_t average = 1000000;  // not 0 at 0.5 s, nor a third more at 3.9 s
    EXPECT_EQ(tip(), "平均速度为：" + VZTools::formattedFileSize(average) + "/S");
    EXPECT_EQ(text(screen->bandwithLabel), "相当于带宽：" + VZTools::formatBandWidth(average));
    EXPECT_EQ(screen->timer, nullptr);
  }
}

TEST_F(SpeedTestScreen, OffWiFiOnlyTheToastAndTheTipFollowsTheNetwork) {
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  show();
  EXPECT_EQ(tip(), "测速仅针对WIFI环境，请检查网络并重试");
  EXPECT_EQ(address(), "");
  EXPECT_EQ(text(screen->IPLable), "");
  tap();
  env.runUntilIdle();
  ASSERT_NE(YJPrivateTools::currentToastForTesting(), nullptr);
  EXPECT_EQ(YJPrivateTools::currentToastForTesting()->text(), "测速仅针对WIFI环境，请检查网络并重试");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(screen->timer, nullptr);
  EXPECT_EQ(sandbox.server().requestCount(OperatorSandbox::kSpeedTestPath), 0u);

  // The network changes under a screen that is already shown: it has to notice by itself, look the
  // address up again and replace the tip.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "aa:bb"));
  ASSERT_TRUE(env.runUntil([&] { return address() == "来自广东广州电信"; }));
  EXPECT_EQ(tip(), "当前网络处于WIFI环境下，请点击按钮开始测速！");
  EXPECT_EQ(text(screen->IPLable), "您的IP地址：127.0.0.1");

  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::None));
  ASSERT_TRUE(env.runUntil([&] { return address().empty(); }));
  EXPECT_EQ(tip(), "测速仅针对WIFI环境，请检查网络并重试");
  EXPECT_EQ(text(screen->IPLable), "");
}

TEST_F(SpeedTestScreen, LeavingStopsTheTicksAndPoppingReleasesTheScreenAndItsDownload) {
  show();
  auto stream = scriptDownload();
  tap();
  feed(*stream, 4000);
  env.fastForwardBy(1);
  EXPECT_EQ(screen->second, 1);
  // Another screen on top: the ticks stop, the download goes on and its end ends the run.
  nav->pushViewControllerAnimated(std::make_shared<UIViewController>(), false);
  env.runUntilIdle();
  EXPECT_EQ(screen->timer, nullptr);
  // Thirty seconds without a tick, while the run stays open and its button disabled.
  env.fastForwardBy(30);
  EXPECT_EQ(screen->second, 1);
  EXPECT_FALSE(button()->isEnabled());
  feed(*stream, 2000);
  stream->finish();
  ASSERT_TRUE(env.runUntil([&] { return button()->isEnabled(); }));
  // 4000 + 2000 bytes over 1 + 30 s. The tick count stood still at 1, so the average has to come
  // from the clock.
  EXPECT_EQ(tip(), "平均速度为：" + VZTools::formattedFileSize(6000 / 31) + "/S");
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();

  // A run under way when the screen is popped: the screen goes, and its download with it.
  auto second = scriptDownload();
  tap();
  feed(*second, 1000);
  // The test gives up its own pointer before the pop, so the screen can only survive if the run or
  // its download holds it. The fixture's helpers read through that pointer and cannot be used
  // after this.
  std::weak_ptr<MeasurNetViewController> watch = screen;
  screen.reset();
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(second->waitForClientLeft());
}

TEST_F(SpeedTestScreen, TheIPLookupShowsAddressRegionAndCarrierOrItsFailure) {
  struct Case {
    const char* name;
    std::optional<Answer> answer;
    std::string ip, address;
  };
  // Without an answer of its own a case gets the sandbox's. The failing ones include a "data" that
  // is text and an array with an address inside: only an object holding a "data" object is
  // accepted.
  const Case cases[] = {
      {"the service's answer", std::nullopt, "您的IP地址：127.0.0.1", "来自广东广州电信"},
      {"HTTP failure", reply(502, "{}"), "", "ip地址与运营商信息获取失败"},
      {"not JSON", reply(200, "<html>busy</html>", "text/html"), "", "ip地址与运营商信息获取失败"},
      {"no data object", reply(200, R"({"code":0,"data":"127.0.0.1"})"), "", "ip地址与运营商信息获取失败"},
      {"an array", reply(200, R"([{"data":{"ip":"10.1.2.3"}}])"), "", "ip地址与运营商信息获取失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued before the screen appears, since the lookup starts with it.
    if (c.answer) sandbox.server().enqueue(OperatorSandbox::kIpInfoPath, *c.answer);
    show();
    EXPECT_EQ(text(screen->IPLable), c.ip);
    EXPECT_EQ(address(), c.address);
  }
  auto asked = sandbox.server().requests(OperatorSandbox::kIpInfoPath);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].target, "/service/getIpInfo2.php?ip=myip");
}

TEST_F(SpeedTestScreen, ThePlaceIsLookedUpInSimplifiedChineseAndTheUsersLanguagesComeBack) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSArray::make({NSString::make("en"), NSString::make("fr")}), "AppleLanguages");
  show();
  env.runUntilIdle();
  // The placemark begins with the country's two characters, which the label leaves out.
  EXPECT_EQ(text(screen->locationLabel), "上海市浦东新区");
  std::vector<std::string> geocoding;
  for (auto& call : platform::standInCalls())
    if (call.rfind("CLGeocoder", 0) == 0) geocoding.push_back(call);
  // One lookup in all, made while the language setting was switched; the checks below show that
  // the user's two languages were put back.
  EXPECT_EQ(geocoding, std::vector<std::string>{"CLGeocoder reverseGeocodeLocation: AppleLanguages=(zh-hans)"});
  auto languages = defaults->arrayForKey("AppleLanguages");
  ASSERT_NE(languages, nullptr);
  EXPECT_EQ(languages->count(), 2u);
  EXPECT_EQ(platform::stringValue(languages->objectAtIndex(0)), "en");
  EXPECT_EQ(screen->mapView.lock(), nullptr) << "located: the map lets go";

  // Without a value of the user's, none stays behind.
  defaults->removeObjectForKey("AppleLanguages");
  // The other road of restoring: the key must be gone again, neither empty nor left at the
  // lookup's language.
  show();
  env.runUntilIdle();
  EXPECT_EQ(defaults->objectForKey("AppleLanguages"), nullptr);
}

TEST_F(SpeedTestScreen, PlaceLookupOutcomes) {
  struct Case {
    const char* name;
    std::optional<std::string> location;
    std::optional<CLGeocoder::Answer> answer;  // none: the device state's placemark
    std::string shown;
    bool stillLocating;
  };
  auto named = [](const char* name) {
    return CLGeocoder::Answer{NSArray::make({std::make_shared<CLPlacemark>(name, nullptr)}), nullptr};
  };
  // Cutting the first two characters leaves nothing of a two-character name. An answer without a
  // placemark leaves the map locating, with a text that depends on whether an error came along; a
  // failure to locate ends it.
  const Case cases[] = {
      {"a placemark", "31.2,121.5", std::nullopt, "上海市浦东新区", false},
      {"a name of two characters", "31.2,121.5", named("上海"), "", false},
      {"no placemark, an error", "31.2,121.5", CLGeocoder::Answer{nullptr, NSError::make(kCLErrorDomain, 2)},
       "地理位置信息更新失败！", true},
      {"no placemark, no error", "31.2,121.5", CLGeocoder::Answer{NSArray::make(), nullptr}, "地理位置信息获取失败！",
       true},
      {"locating fails", std::nullopt, std::nullopt, "地理位置信息更新失败！", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_LOCATION", c.location));
    // Passing nullptr takes away the answer of an earlier case, so that the device state's
    // placemark counts again.
    if (c.answer) CLGeocoder::setAnswerForTesting([a = *c.answer](const CLLocation&) { return a; });
    else CLGeocoder::setAnswerForTesting(nullptr);
    show();
    env.runUntilIdle();
    EXPECT_EQ(text(screen->locationLabel), c.shown);
    auto map = screen->mapView.lock();
    // The map may be gone already, which counts as no longer locating.
    EXPECT_EQ(map != nullptr && map->showsUserLocation(), c.stillLocating);
  }
}
