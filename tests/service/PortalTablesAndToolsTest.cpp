/*
 * Pins down the lookup tables, formatters and device queries of the portal error manager and
 * VZTools, with inputs chosen at the edges where a result changes. The tables and formatters
 * depend only on their arguments and run as plain tests. Queries that depend on device settings,
 * user defaults, the clock or the application state use ToolsFixture and change that state between
 * checks, so the order of statements inside those tests matters. The New Year test builds its own
 * environment for each date, because the starting time is given at construction.
 */
#include <gtest/gtest.h>

#include <set>

#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/ui/UIApplication.h"
#include "service/VZTools.h"
#include "service/ZebqoRequestErrorManager.h"
#include "ServiceTestSupport.h"

using platform::device::DeviceState;
using platform::device::NetworkKind;

namespace {
struct ToolsFixture : servicetest::ServiceFixture {
  // The derived destructor runs first, so the defaults are reset before the base fixture is torn
  // down.
  ~ToolsFixture() override { NSUserDefaults::resetStandardUserDefaults(); }
  std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
};
}  // namespace

TEST(PortalErrorTables, TheRetrySet) {
  const std::set<PortalErrorCode> retry = {500, 503, 705, 707, 711, 712, 713, 714, 716, 804, 805, 809, 810, 815};
  // Scans the whole range, so a code wrongly added to the set fails just as a missing one does.
  // The failing code is printed.
  for (PortalErrorCode code = -2001; code <= 1000; ++code)
    EXPECT_EQ(ZebqoRequestErrorManager::isNeedRetryError(code), retry.count(code) == 1) << code;
  for (PortalErrorCode code : {724, 706, 708, 715, 806, 811, 812, 0, -1}) EXPECT_FALSE(ZebqoRequestErrorManager::isNeedRetryError(code));
}

TEST(PortalErrorTables, TipTextsPreferANonEmptyServerText) {
  const std::pair<PortalErrorCode, const char*> tips[] = {{518, "当前账号无效，无法提速"},
                                                          {715, "账号异常，请重新登录"},
                                                          {717, "账号在其他地方登录， 请重新登录"},
                                                          {718, "账号登录异常，请重新登录"},
                                                          {720, "当前账号已在其他宽带提速"}};
  using Opt = std::optional<std::string>;
  // The code picks the built-in tip, and a server text replaces it only when it is not empty. The
  // text is not trimmed, so a single space counts.
  for (const auto& [code, text] : tips) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(std::nullopt, code), Opt(text));
    EXPECT_EQ(ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode("", code), Opt(text));
    EXPECT_EQ(ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(" ", code), Opt(" ")) << "a space is a text";
    EXPECT_EQ(ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode("服务器的话", code), Opt("服务器的话"));
  }
  // Codes without a tip give nothing even when the server sent a text: the code decides whether
  // there is a tip, the text only what it says.
  for (PortalErrorCode code : {520, 0, 812, -1, 708, 722, 500}) {
    SCOPED_TRACE(code);
    for (const Opt& message : {Opt(), Opt(""), Opt(" "), Opt("服务器的话")})
      EXPECT_EQ(ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(message, code), std::nullopt);
  }
}

TEST(ToolsFormatters, RatesAtTheirBoundaries) {
  const std::uint64_t max = 18446744073709551615ull;
  // Rates are in bytes and are shown in bits, so one megabit is 131072 bytes (131072 * 8 = 2^20).
  // The remainder rounds up only above one half: 196608 bytes are 1.5 megabits and give 1, 196609
  // give 2. From 2^30 bits on the result is 0, as the value no longer belongs to the megabit
  // range.
  const std::pair<std::uint64_t, std::int32_t> megabits[] = {
      {0, 0},        {131071, 0},      {131072, 1},          {196608, 1} /* remainder exactly half */,
      {196609, 2},   {134217727, 1024} /* 2^30 - 8 bits */,  {134217728, 0} /* 2^30 bits */, {max, 0}};
  for (const auto& [rate, whole] : megabits) EXPECT_EQ(VZTools::formatBandWidthInt(rate), whole) << rate;

  // The unit is chosen before rounding, so 131071 bytes (1048568 bits) stay in K and round up to
  // 1024K instead of becoming 1M. The largest rate expects 2^37 - 1, the whole part of (2^64 - 1)
  // / 2^27: multiplying by 8 in 64 bits would wrap and give a far smaller number, and the fraction
  // is dropped here, not rounded.
  const std::pair<std::uint64_t, const char*> texts[] = {
      {0, "0"},        {1, "8"},        {127, "1016"},       {128, "1K"},
      {192, "1K"} /* 1536 bits: a remainder of 512 */,       {193, "2K"},
      {131071, "1024K"}, {131072, "1M"}, {196608, "1M"},      {196609, "2M"},
      {134217727, "1024M"}, {134217728, "1G"}, {max, "137438953471G"}};
  for (const auto& [rate, text] : texts) EXPECT_EQ(VZTools::formatBandWidth(rate), text) << rate;
}

TEST(ToolsFormatters, SizesAtTheirBoundariesAndBack) {
  const std::uint64_t G = 1073741824ull;
  // Two decimals are rounded after the unit is chosen, so one byte below a megabyte reads
  // 1024.00KB. Zero has a form of its own, with a space before the unit.
  const std::pair<std::uint64_t, const char*> files[] = {
      {0, "0 KB"},           {1, "1bytes"},         {1023, "1023bytes"}, {1024, "1.00KB"},
      {1536, "1.50KB"},      {1048575, "1024.00KB"}, {1048576, "1.00MB"}, {G - 1, "1024.00MB"},
      {G, "1.00GB"},         {5 * G / 2, "2.50GB"}};
  for (const auto& [n, text] : files) EXPECT_EQ(VZTools::formattedFileSize(n), text) << n;

  // Unlike formattedFileSize, this one cuts the fraction off: 2047 bytes are 1KB and 1048575 bytes
  // are 1023KB.
  const std::pair<std::uint64_t, const char*> widths[] = {
      {0, "0 KB"}, {1023, "1023bytes"}, {1024, "1KB"},   {2047, "1KB"},
      {1048575, "1023KB"}, {1048576, "1MB"}, {2097151, "1MB"}, {3 * G, "3GB"}};
  for (const auto& [n, text] : widths) EXPECT_EQ(VZTools::formattedBandWidth(n), text) << n;

  // Parsing accepts the output of both formatters but cannot undo their rounding: G - 1 is written
  // as 1024.00MB, which reads back as G. A missing unit or a negative number gives 0, and a number
  // too large for 64 bits stops at the maximum.
  const std::pair<const char*, std::uint64_t> back[] = {
      {"0 KB", 0},          {"1023bytes", 1023},  {"1.50KB", 1536},   {"1KB", 1024},
      {"2MB", 2097152},     {"1.5GB", 3 * G / 2}, {"1024.00MB", G},  {"abc", 0},
      {"", 0},              {"-5bytes", 0},       {"-1.5KB", 0},     {"1e30GB", 18446744073709551615ull},
      {"3 KB of 2MB", 3072} /* KB is tested first */};
  for (const auto& [text, n] : back) EXPECT_EQ(VZTools::antiFormatBandWith(text), n) << text;
}

TEST(ToolsFacts, ClientTypeDisplayNames) {
  using Opt = std::optional<std::string>;
  // The prefix selects a group and the rest is searched inside it, so zebqo is known under ios_
  // and android_ but not under pc_. Where two names occur, the order of the tests decides:
  // pc_guanwang_zjnetacc takes the guanwang name and ios_marluxejvplugin_zebqo the marluxejvplugin
  // one. Matching is case-sensitive (TV_ against tv_), and the prefix must stand at the start.
  const std::pair<Opt, Opt> table[] = {
      {std::nullopt, std::nullopt},        {"", std::nullopt},
      {"web_guanwang", "墨桥官网"},         {"pc_guanwang_zjnetacc", "墨桥官网"},
      {"pc_zjnetacc_1.0", "墨桥PC端"},      {"pc_unknown", std::nullopt},
      {"pc_zjjvplugin", "岚舟7"},           {"pc_zjjvgsplugin", "岚舟"},
      {"pc_qvrjvplugin", "岚舟影音"},       {"pc_zebqo", std::nullopt} /* the prefix decides the group */,
      {"ios_zebqo", "墨桥iOS端"},           {"ios_marluxejvplugin_zebqo", "砚川iOS端"},
      {"android_marluxejvplugin", "砚川安卓端"}, {"android_zebqo", "墨桥安卓端"},
      {"router_xiaomi", "小米路由"},        {"router_nrvault", "云囤盒"},
      {"router_pfnd", "丰泉盒"},            {"TV_xiaomi", "小米TV"},
      {"tv_xiaomi", std::nullopt},         {"xiaomi_router", std::nullopt}};
  for (const auto& [type, name] : table)
    EXPECT_EQ(VZTools::operateUpdateClientType(type), name) << type.value_or("(nil)");
}

TEST_F(ToolsFixture, NetworkTypePaySwitchAndOtherApplications) {
  // Only a cellular connection has a type. Cellular comes last on purpose of the next loop, which
  // needs that network to be still set.
  const std::pair<NetworkKind, std::optional<std::string>> nets[] = {
      {NetworkKind::None, std::nullopt}, {NetworkKind::WiFi, std::nullopt}, {NetworkKind::Cellular, "4G"}};
  for (const auto& [kind, type] : nets) {
    ASSERT_TRUE(DeviceState::setNetwork(kind));
    EXPECT_EQ(VZTools::getMobileNetType(), type);
  }
  for (const char* generation : {"2G", "3G", "4G"}) {
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_CELLULAR_TYPE", std::string(generation)));
    EXPECT_EQ(VZTools::getMobileNetType(), generation);
  }
  // A generation outside 2G, 3G and 4G gives no type instead of being passed through.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_CELLULAR_TYPE", std::string("5G")));
  EXPECT_EQ(VZTools::getMobileNetType(), std::nullopt);

  // The parameter name is built from the application's own version, so the switch can be set for
  // one version at a time.
  const std::string name =
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString")) +
      "_switch";
  EXPECT_FALSE(VZTools::isPaySwitch());
  // The switch is on only for this exact value; with no parameter, or with "off", it stays off.
  RemoteConfiguration::setParameter(name, "dorvik_velnoria_ios_appstore_switch");
  EXPECT_TRUE(VZTools::isPaySwitch());
  RemoteConfiguration::setParameter(name, "off");
  EXPECT_FALSE(VZTools::isPaySwitch());
  RemoteConfiguration::setParameter("9.9.9_switch", "dorvik_velnoria_ios_appstore_switch");
  EXPECT_FALSE(VZTools::isPaySwitch()) << "another version's switch";

  EXPECT_FALSE(VZTools::isInstallQQApp());
  EXPECT_FALSE(VZTools::isInstallWeiXinAPP());
  // Having the other application is judged by the URL schemes the device can open, and each scheme
  // answers for one application only.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", std::string("mqq")));
  EXPECT_TRUE(VZTools::isInstallQQApp());
  EXPECT_FALSE(VZTools::isInstallWeiXinAPP());
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", std::string("weixin")));
  EXPECT_TRUE(VZTools::isInstallWeiXinAPP());

  EXPECT_FALSE(VZTools::isEnterpriseVersion());
  // The bundle identifier alone turns the answer from false to true.
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleIdentifier", platform::str("com.dorvik.iphone.zebqo"));
  EXPECT_TRUE(VZTools::isEnterpriseVersion());

  // Only plain spaces count as empty. A tab, a line break and the full-width space in the next
  // list are treated as text.
  for (const char* empty : {"", " ", "   "}) EXPECT_TRUE(VZTools::isEmptyString(std::string(empty))) << empty;
  EXPECT_TRUE(VZTools::isEmptyString(std::nullopt));
  for (const char* text : {"\t", " a ", "\n", "　"}) EXPECT_FALSE(VZTools::isEmptyString(std::string(text))) << text;

  auto font = UIFont::systemFontOfSize(14);
  CGSize one = VZTools::textHeightWithFont("墨桥", font), two = VZTools::textHeightWithFont("墨桥墨桥", font);
  EXPECT_GT(one.width, 0);
  EXPECT_DOUBLE_EQ(two.width, 2 * one.width) << "one line, widths add up";
  EXPECT_DOUBLE_EQ(two.height, one.height);
}

// Start and end times live in user defaults; updateTime turns their difference into hours, minutes
// and seconds and then removes them.
TEST_F(ToolsFixture, SpeedUpDurationIsReportedOnce) {
  EXPECT_EQ(VZTools::updateTime(), nullptr) << "nothing stored";
  VZTools::remberUpdateStartTime();
  // 3725 = 1 * 3600 + 2 * 60 + 5, hence the 1, 2 and 5 expected below.
  env.advanceClock(3725);
  VZTools::remberUpdateEndTime();
  env.advanceClock(100);
  // Were the later end stored, the difference would be 3825 seconds, or 1 hour, 3 minutes and 45
  // seconds.
  VZTools::remberUpdateEndTime();  // an end time is kept
  auto d = VZTools::updateTime();
  ASSERT_TRUE(d);
  EXPECT_EQ(platform::integerValue(d->objectForKey("hour")), 1);
  EXPECT_EQ(platform::integerValue(d->objectForKey("minutes")), 2);
  EXPECT_EQ(platform::integerValue(d->objectForKey("second")), 5);
  EXPECT_EQ(VZTools::updateTime(), nullptr) << "reported once";
  EXPECT_EQ(defaults()->objectForKey("startupdatetime"), nullptr);

  // Less than a second: nothing reported, nothing removed.
  VZTools::remberUpdateStartTime();
  env.advanceClock(0.5);
  VZTools::remberUpdateEndTime();
  EXPECT_EQ(VZTools::updateTime(), nullptr);
  // The end time survives an unsuccessful report, and the next case relies on it as the earlier of
  // the two times.
  EXPECT_NE(defaults()->objectForKey("endupdatetime"), nullptr);

  // A start after the end: nil, the entries stay.
  defaults()->setObjectForKey(NSDate::dateWithTimeIntervalSinceNow(10), "startupdatetime");
  EXPECT_EQ(VZTools::updateTime(), nullptr);
  EXPECT_NE(defaults()->objectForKey("startupdatetime"), nullptr);
  // A new start clears the end time.
  VZTools::remberUpdateStartTime();
  // Needed because an existing end time is never overwritten: a stale one would otherwise be
  // paired with the new start.
  EXPECT_EQ(defaults()->objectForKey("endupdatetime"), nullptr);
}

TEST_F(ToolsFixture, DaysInTheDevicesTimeZone) {
  // 2026-01-15 08:00 UTC.
  EXPECT_DOUBLE_EQ(VZTools::todayDate()->timeIntervalSince1970(), env.now() - 8 * 3600);
  // Shanghai is eight hours ahead of UTC, so the same instant is 16:00 there and local midnight
  // lies 16 hours back instead of 8.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai"));  // 16:00 there
  EXPECT_DOUBLE_EQ(VZTools::todayDate()->timeIntervalSince1970(), env.now() - 16 * 3600);

  // The first call of a day answers true and records the day, so asking is not free of effects:
  // the second call already gets false.
  EXPECT_TRUE(VZTools::isTodayFirstLaunch());
  EXPECT_FALSE(VZTools::isTodayFirstLaunch());
  // 16:00 plus 7 hours 59 minutes is the last minute of the local day. In UTC it is 15:59, so the
  // change one minute later shows that the day is counted in the device's zone.
  env.advanceClock(7 * 3600 + 59 * 60);  // 23:59 in Shanghai
  EXPECT_FALSE(VZTools::isTodayFirstLaunch());
  env.advanceClock(60);  // the next day
  EXPECT_TRUE(VZTools::isTodayFirstLaunch());
  EXPECT_FALSE(VZTools::isTodayFirstLaunch());

  auto d = VZTools::DateWithStringWithFormate("2016-08-15 10:23:45", "yyyy-MM-dd HH:mm:ss");
  ASSERT_TRUE(d);
  EXPECT_EQ(VZTools::stringWithDateIthFormate(d, "yyyyMMdd HH:mm"), "20160815 10:23");
  // The text has dashes the pattern lacks; a mismatch gives null, not a partly read date.
  EXPECT_EQ(VZTools::DateWithStringWithFormate("2016-08-15", "yyyyMMdd"), nullptr);
  EXPECT_EQ(VZTools::stringWithDateIthFormate(nullptr, "yyyyMMdd"), std::nullopt);
  // The clock stands in January 2026, outside the 2016 window tested below.
  EXPECT_FALSE(VZTools::isDuringNewYearAct());
}

TEST(ToolsDates, TheNewYearActivityWindowIsOpenAtBothEnds) {
  // The first minute of 18 January and the last minute of 13 February 2016 are both inside the
  // window; midnight on 14 February is already outside.
  const std::pair<const char*, bool> days[] = {
      {"2016-01-17 12:00", false}, {"2016-01-18 00:00", true}, {"2016-02-13 23:59", true}, {"2016-02-14 00:00", false}};
  for (const auto& [day, during] : days) {
    NSDateFormatter f;
    // Both the formatter and the default zone are set to UTC, so the listed times and the window
    // are read on the same clock.
    f.setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    f.setDateFormat("yyyy-MM-dd HH:mm");
    platform::testkit::TestEnvironment env(platform::testkit::TestEnvironment::GlobalQueue::Deterministic,
                                           f.dateFromString(day)->timeIntervalSince1970());
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(VZTools::isDuringNewYearAct(), during) << day;
    NSTimeZone::setDefaultTimeZone(nullptr);
  }
}

TEST_F(ToolsFixture, LocalNotifications) {
  auto app = UIApplication::sharedApplication();
  auto info = NSDictionary::make({{"paysource", platform::str("zbqs_ios_kt_tria_004")}});
  VZTools::pushNotifyUserInfo("active", info);
  // Neither the active nor the inactive state schedules anything, which the empty list after both
  // calls confirms.
  app->setApplicationState(UIApplicationStateInactive);
  VZTools::pushNotifyUserInfo("inactive", info);
  EXPECT_TRUE(app->scheduledLocalNotifications().empty()) << "only in the background";

  app->setApplicationState(UIApplicationStateBackground);
  VZTools::pushNotifyUserInfo("您正在试用墨桥提速", info);
  ASSERT_EQ(app->scheduledLocalNotifications().size(), 1u);
  auto n = app->scheduledLocalNotifications()[0];
  // An immediate notification is still a scheduled one, set to fire one second from now.
  EXPECT_DOUBLE_EQ(n->fireDate->timeIntervalSince1970(), env.now() + 1);
  EXPECT_EQ(n->timeZone->name(), "UTC");
  EXPECT_EQ(n->repeatInterval, 0);
  EXPECT_EQ(n->soundName, UILocalNotificationDefaultSoundName);
  EXPECT_EQ(n->alertBody, "您正在试用墨桥提速");
  EXPECT_EQ(n->applicationIconBadgeNumber, 0);
  EXPECT_TRUE(n->userInfo->isEqual(info.get()));

  // Clears the earlier notification so that the counts below concern the delayed calls alone, and
  // leaves the background so that the state cannot be what lets them through.
  app->cancelAllLocalNotifications();
  app->setApplicationState(UIApplicationStateActive);
  // A missing or empty text schedules nothing, even with a valid delay and user info.
  VZTools::pushNotificationAfterDelayUserInfo(std::nullopt, 60, info);
  VZTools::pushNotificationAfterDelayUserInfo("", 60, info);
  EXPECT_TRUE(app->scheduledLocalNotifications().empty());
  VZTools::pushNotificationAfterDelayUserInfo("later", 60, info);
  ASSERT_EQ(app->scheduledLocalNotifications().size(), 1u) << "whatever the state";
  n = app->scheduledLocalNotifications()[0];
  EXPECT_DOUBLE_EQ(n->fireDate->timeIntervalSince1970(), env.now() + 60);
  EXPECT_EQ(n->alertBody, "later");
}
