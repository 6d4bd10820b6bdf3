/*
 * Gathers stateless helpers for formatting, client names, dates, switches and notifications. Rates
 * arrive in bytes per second and are shown in bits, while sizes stay in bytes; both use steps of
 * 1024. What must last between calls lives in the user defaults: the day of the last launch, and
 * the start and end of a speed-up. For the latter, remberUpdateStartTime opens a run,
 * remberUpdateEndTime closes it, and updateTime turns it into a duration and clears it.
 */
#include "service/VZTools.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "member/ZjMemberIosAdapter.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSURL.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UIApplication.h"
#include "service/NSString+Categories.h"

namespace {
constexpr const char* kStartUpdateTime = "startupdatetime";
constexpr const char* kEndUpdateTime = "endupdatetime";
constexpr const char* kAppLaunchTime = "app_lauch_time";

constexpr std::uint64_t kK = 1024;
constexpr std::uint64_t kM = kK * kK;
constexpr std::uint64_t kG = kM * kK;

// Bits of a rate; 128 bits, so that no byte count overflows.
using Bits = unsigned __int128;
Bits bitsOf(std::uint64_t bytesPerSecond) { return static_cast<Bits>(bytesPerSecond) * 8; }

std::string localised(const std::string& key) {
  return NSBundle::mainBundle()->localizedStringForKeyValueTable(key, "", "");
}

// The pattern must hold exactly one conversion for an unsigned long long. A 64-bit count has at
// most 20 digits, so 64 characters leave room for the unit.
std::string format(const char* pattern, unsigned long long value) {
  char out[64];
  std::snprintf(out, sizeof out, pattern, value);
  return out;
}

std::string formatReal(const char* pattern, double value) {
  char out[64];
  std::snprintf(out, sizeof out, pattern, value);
  return out;
}

// The unit count, plus 1 when the remainder is more than half a unit.
unsigned long long rounded(Bits value, std::uint64_t unit) {
  // An exact half rounds down: 1572864 bits are 1.5M and give 1, while 1572872 bits give 2.
  return static_cast<unsigned long long>(value / unit + (value % unit > unit / 2 ? 1 : 0));
}

// Bytes from a number read before a unit; negative and undefined values give 0, huge ones the
// largest count.
std::uint64_t clampedBytes(double value) {
  // Written as a negated comparison because NaN fails every comparison and must end here too.
  if (!(value > 0)) return 0;
  // The literal is 2 to the power 64. Casting a double of that size or more to a 64-bit integer is
  // undefined, so the limit is applied before the cast.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::shared_ptr<UILocalNotification> notification(const std::string& text, double delay,
                                                  std::shared_ptr<NSTimeZone> zone,
                                                  const std::shared_ptr<NSDictionary>& userInfo) {
  auto n = UILocalNotification::make();
  n->fireDate = NSDate::dateWithTimeIntervalSinceNow(delay);
  n->timeZone = std::move(zone);
  // In UIKit terms, interval 0 means the notification fires once, and badge number 0 leaves the
  // icon's badge unchanged.
  n->repeatInterval = 0;
  n->soundName = UILocalNotificationDefaultSoundName;
  n->alertBody = text;
  n->applicationIconBadgeNumber = 0;
  n->userInfo = userInfo;
  return n;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
}  // namespace

// Gives the rate as whole megabits, and 0 for rates outside 1M up to, but not including, 1G. For
// example, 1310720 bytes per second are 10485760 bits and give 10. Just below 1G the rounding can
// yield 1024.
std::int32_t VZTools::formatBandWidthInt(std::uint64_t bytesPerSecond) {
  const Bits b = bitsOf(bytesPerSecond);
  if (b < kM || b >= kG) return 0;
  return static_cast<std::int32_t>(rounded(b, kM));
}

std::string VZTools::formatBandWidth(std::uint64_t bytesPerSecond) {
  const Bits b = bitsOf(bytesPerSecond);
  if (b == 0) return localised("0");
  // Below 1K the bit count appears without a unit: 125 bytes per second give "1000".
  if (b < kK) return format("%llu", static_cast<unsigned long long>(b));
  if (b < kM) return format("%lluK", rounded(b, kK));
  if (b < kG) return format("%lluM", rounded(b, kM));
  // Gigabits are cut off, not rounded as K and M are, so 1.9G shows as "1G".
  return format("%lluG", static_cast<unsigned long long>(b / kG));
}

// The unit is chosen before rounding to two decimals, so 1536 gives "1.50KB" and 1048575 gives
// "1024.00KB" instead of moving up to MB.
std::string VZTools::formattedFileSize(std::uint64_t bytes) {
  if (bytes == 0) return localised("0 KB");
  if (bytes < kK) return format("%llubytes", bytes);
  if (bytes < kM) return formatReal("%.2fKB", static_cast<double>(bytes) / kK);
  if (bytes < kG) return formatReal("%.2fMB", static_cast<double>(bytes) / kM);
  return formatReal("%.2fGB", static_cast<double>(bytes) / kG);
}

// Whole units only, cut off: 1536 gives "1KB". Despite the similar name, this works in bytes,
// unlike formatBandWidth.
std::string VZTools::formattedBandWidth(std::uint64_t bytes) {
  if (bytes < kK) return formattedFileSize(bytes);
  if (bytes < kM) return format("%lluKB", bytes / kK);
  if (bytes < kG) return format("%lluMB", bytes / kM);
  return format("%lluGB", bytes / kG);
}

// Reads back the texts of formattedFileSize and formattedBandWidth, as far as their rounding
// allows: "1.50KB" gives 1536, but 1000000 is written as "976.56KB" and comes back as 999997.
std::uint64_t VZTools::antiFormatBandWith(const std::string& text) {
  // The zero text is compared as a whole because its translation need not contain a number or a
  // known unit.
  if (text == localised("0 KB")) return 0;
  if (auto at = text.find("bytes"); at != std::string::npos) {
    const long long n = std::strtoll(text.substr(0, at).c_str(), nullptr, 10);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
  }
  const std::pair<const char*, std::uint64_t> units[] = {{"KB", kK}, {"MB", kM}, {"GB", kG}};
  for (const auto& [unit, size] : units) {
    if (auto at = text.find(unit); at != std::string::npos)
      return clampedBytes(std::strtod(text.substr(0, at).c_str(), nullptr) * static_cast<double>(size));
  }
  // Texts without a byte unit end here, including those of formatBandWidth such as "10M".
  return 0;
}

std::optional<std::string> VZTools::operateUpdateClientType(const std::optional<std::string>& clientType) {
  if (!clientType) return std::nullopt;
  const std::string& t = *clientType;
  // Checked before the prefixes, so this code wins whatever the text starts with.
  if (contains(t, "guanwang")) return "墨桥官网";
  // A prefix decides the group; within it, the first code that the text contains.
  struct Rule {
    std::string_view prefix;
    const char* part;
    const char* name;
  };
  // The same part may stand under several prefixes with different names, as "zebqo" does for ios
  // and android. Within one prefix, order matters only when a text contains more than one part.
  static constexpr Rule kRules[] = {
      {"pc", "zjnetacc", "墨桥PC端"},           {"pc", "zjjvplugin", "岚舟7"},
      {"pc", "zjjvgsplugin", "岚舟"},           {"pc", "qvrjvplugin", "岚舟影音"},
      {"ios", "marluxejvplugin", "砚川iOS端"},  {"ios", "zebqo", "墨桥iOS端"},
      {"android", "marluxejvplugin", "砚川安卓端"}, {"android", "zebqo", "墨桥安卓端"},
      {"router", "xiaomi", "小米路由"},         {"router", "nrvault", "云囤盒"},
      {"router", "pfnd", "丰泉盒"},             {"TV", "xiaomi", "小米TV"},
  };
  std::string_view group;
  // Matching is case-sensitive, so "tv" finds no group. No prefix here begins another, so their
  // order does not affect the result.
  for (std::string_view prefix : {"pc", "ios", "android", "router", "TV"}) {
    if (t.starts_with(prefix)) {
      group = prefix;
      break;
    }
  }
  for (const Rule& rule : kRules)
    if (!group.empty() && rule.prefix == group && contains(t, rule.part)) return rule.name;
  return std::nullopt;
}

std::optional<std::string> VZTools::getMobileNetType() {
  // An absent network type becomes 0 and so falls to the default, like any unlisted type.
  switch (UIApplication::sharedApplication()->statusBarDataNetworkType().value_or(0)) {
    case 1: return "2G";
    case 2: return "3G";
    case 3: return "4G";
    default: return std::nullopt;
  }
}

bool VZTools::isPaySwitch() {
  const std::string version =
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  // The parameter name is built from the bundle's short version, so each version has its own
  // switch. Only this exact value turns it on.
  return RemoteConfiguration::parameter(version + "_switch") == "dorvik_velnoria_ios_appstore_switch";
}

CGSize VZTools::textHeightWithFont(const std::string& text, const std::shared_ptr<UIFont>& font) {
  NSAttributedString::Attributes attributes;
  if (font) attributes[NSFontAttributeName] = font;
  return NSStringDrawing::sizeWithAttributes(text, attributes);
}

// Asking also records the answer: the first call of a day stores that day and returns true, and
// later calls that day return false. Call it once per launch and pass the result on.
bool VZTools::isTodayFirstLaunch() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto today = todayDate();
  auto stored = cast<NSDate>(defaults->objectForKey(kAppLaunchTime));
  // A stored day later than today, as after the clock was set back, also counts as already
  // launched.
  if (stored && today && stored->compare(*today) >= 0) return false;
  defaults->setObjectForKey(today, kAppLaunchTime);
  defaults->synchronize();
  return true;
}

std::shared_ptr<NSDate> VZTools::todayDate() {
  NSDateFormatter formatter;
  formatter.setDateFormat("yyyy-MM-dd");
  // Formatting and parsing with a day-only pattern drops the time, so two calls on the same day
  // give equal dates and can be compared by day.
  return formatter.dateFromString(formatter.stringFromDate(NSDate::date()));
}

std::shared_ptr<NSDate> VZTools::DateWithStringWithFormate(const std::string& text, const std::string& format) {
  NSDateFormatter formatter;
  formatter.setDateFormat(format);
  return formatter.dateFromString(text);
}

std::optional<std::string> VZTools::stringWithDateIthFormate(const std::shared_ptr<NSDate>& date,
                                                             const std::string& format) {
  if (!date) return std::nullopt;
  NSDateFormatter formatter;
  formatter.setDateFormat(format);
  return formatter.stringFromDate(date);
}

bool VZTools::isDuringNewYearAct() {
  auto today = todayDate();
  auto begin = DateWithStringWithFormate("2016-01-17", "yyyy-MM-dd");
  auto end = DateWithStringWithFormate("2016-02-14", "yyyy-MM-dd");
  // Both bounds are exclusive: the period runs from the day after begin to the day before end.
  return today && begin && end && today->compare(*begin) > 0 && today->compare(*end) < 0;
}

bool VZTools::isEnterpriseVersion() { return NSBundle::mainBundle()->bundleIdentifier() == "com.dorvik.iphone.zebqo"; }

bool VZTools::isInstallWeiXinAPP() { return ZjMemberIosAdapter::instance()->isWeixinAppInstalled(); }

bool VZTools::isInstallQQApp() { return UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString("mqq://")); }

bool VZTools::isEmptyString(const std::optional<std::string>& text) {
  // Only the space character is ignored, so a tab or line break makes the text non-empty.
  // NSStringCategories::notEmpty differs in counting spaces as content.
  return !text || text->find_first_not_of(' ') == std::string::npos;
}

void VZTools::remberUpdateStartTime() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSDate::date(), kStartUpdateTime);
  // The old end must go, since remberUpdateEndTime keeps an end that is already stored and the new
  // run would otherwise be measured against it.
  defaults->removeObjectForKey(kEndUpdateTime);
  defaults->synchronize();
}

void VZTools::remberUpdateEndTime() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The first end of a run stands, so repeated stop signals do not lengthen it.
  if (defaults->objectForKey(kEndUpdateTime)) return;
  defaults->setObjectForKey(NSDate::date(), kEndUpdateTime);
  defaults->synchronize();
}

// Returns the finished run's length split into hours, minutes and seconds, and clears the run so
// that it is handed out once. Null means there is nothing to show; in that case the stored dates
// stay.
std::shared_ptr<NSDictionary> VZTools::updateTime() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto start = cast<NSDate>(defaults->objectForKey(kStartUpdateTime));
  auto end = cast<NSDate>(defaults->objectForKey(kEndUpdateTime));
  // A start after the end, possible when the clock was changed, gives no duration.
  if (!start || !end || start->compare(*end) > 0) return nullptr;
  const double x = end->timeIntervalSinceDate(*start);
  // Each step takes off the larger units and cuts the fraction: 3725.8 seconds give 1 hour, then
  // 125.8 / 60 gives 2 minutes, then 5 seconds.
  const auto hours = static_cast<long long>(x / 3600);
  const auto minutes = static_cast<long long>((x - static_cast<double>(hours) * 3600) / 60);
  const auto seconds = static_cast<long long>(x - static_cast<double>(hours * 3600 + minutes * 60));
  // Runs shorter than one second stop here, before the entries are removed.
  if (hours == 0 && minutes == 0 && seconds == 0) return nullptr;
  defaults->removeObjectForKey(kStartUpdateTime);
  defaults->removeObjectForKey(kEndUpdateTime);
  defaults->synchronize();
  return NSDictionary::make(
      {{"hour", NSNumber::make(hours)}, {"minutes", NSNumber::make(minutes)}, {"second", NSNumber::make(seconds)}});
}

void VZTools::pushNotifyUserInfo(const std::string& text, const std::shared_ptr<NSDictionary>& userInfo) {
  auto app = UIApplication::sharedApplication();
  // In the foreground or inactive state the message is dropped, not kept for later.
  if (app->applicationState() != UIApplicationStateBackground) return;
  app->scheduleLocalNotification(notification(text, 1, NSTimeZone::defaultTimeZone(), userInfo));
}

void VZTools::pushNotificationAfterDelayUserInfo(const std::optional<std::string>& text, double delay,
                                                 const std::shared_ptr<NSDictionary>& userInfo) {
  // Nil or empty text schedules nothing. Unlike pushNotifyUserInfo, this one schedules in any
  // application state, and the caller sets the delay in seconds.
  if (!NSStringCategories::notEmpty(text)) return;
  UIApplication::sharedApplication()->scheduleLocalNotification(
      notification(*text, delay, NSTimeZone::systemTimeZone(), userInfo));
}
