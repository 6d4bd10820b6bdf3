#pragma once
// Helpers the screens share: rate and size texts, the display name of the client that holds a
// speed-up, the mobile network's generation, the remote pay switch, text sizes, dates, the
// speed-up's start and end times, and local notifications. Class operations only; the state is
// three user-defaults entries ("startupdatetime", "endupdatetime", "app_lauch_time").
//
// Sizes are byte counts; rates are bytes per second shown as bits (x 8); K, M and G are powers
// of 1024. "The localised text" of a key is the main bundle's default string table's entry, or
// the key itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGeometry.h"

class VZTools : public NSObject {
  VELNORIA_OBJECT(VZTools, NSObject)
 public:
  // ---- rates and sizes
  // Whole megabits of 8B: 0 below 2^20 bits and from 2^30; else rounded up only for a
  // remainder above half a megabit.
  static std::int32_t formatBandWidthInt(std::uint64_t bytesPerSecond);
  // 8B as "<n>" (below 1024), "<n>K", "<n>M" (remainder above half rounds up) or "<n>G"
  // (truncated); 0 is the localised "0".
  static std::string formatBandWidth(std::uint64_t bytesPerSecond);
  // "<n>bytes", "%.2fKB", "%.2fMB", "%.2fGB"; 0 is the localised "0 KB".
  static std::string formattedFileSize(std::uint64_t bytes);
  // As formattedFileSize below 1024; then "<n>KB", "<n>MB", "<n>GB", truncated.
  static std::string formattedBandWidth(std::uint64_t bytes);
  // Back to bytes: the localised "0 KB" 0; "<n>bytes" n; a decimal number before "KB", "MB" or
  // "GB" (tested in that order) times its unit, truncated; anything else 0. A negative number
  // gives 0, one beyond 64 bits the largest value.
  static std::uint64_t antiFormatBandWith(const std::string& text);

  // ---- facts
  // The display name of the client that holds the line's speed-up, from the keepalive reply's
  // "client_type"; nil for an unknown one.
  static std::optional<std::string> operateUpdateClientType(const std::optional<std::string>& clientType);
  // "2G", "3G" or "4G", from the status bar's data-network item; nil otherwise.
  static std::optional<std::string> getMobileNetType();
  // The remote configuration's parameter "<short version>_switch" is
  // "dorvik_velnoria_ios_appstore_switch".
  static bool isPaySwitch();
  // The width and height of the text on one line in the font.
  static CGSize textHeightWithFont(const std::string& text, const std::shared_ptr<UIFont>& font);
  // YES (and "app_lauch_time" becomes today's midnight) when the stored date is missing or
  // before today's midnight.
  static bool isTodayFirstLaunch();
  // Today at midnight in the device's time zone.
  static std::shared_ptr<NSDate> todayDate();
  // A new date formatter with the format for each call.
  static std::shared_ptr<NSDate> DateWithStringWithFormate(const std::string& text, const std::string& format);
  static std::optional<std::string> stringWithDateIthFormate(const std::shared_ptr<NSDate>& date,
                                                             const std::string& format);
  // Today lies strictly between 2016-01-17 and 2016-02-14.
  static bool isDuringNewYearAct();
  // The bundle identifier is "com.dorvik.iphone.zebqo".
  static bool isEnterpriseVersion();
  static bool isInstallWeiXinAPP();
  // The application can open "mqq://".
  static bool isInstallQQApp();
  // Nil, the empty text, or only U+0020 spaces (other white space is content).
  static bool isEmptyString(const std::optional<std::string>& text);

  // ---- the speed-up's times
  // Now under "startupdatetime"; "endupdatetime" removed.
  static void remberUpdateStartTime();
  // Now under "endupdatetime" unless an end time is stored already.
  static void remberUpdateEndTime();
  // The last speed-up's duration {"hour", "minutes", "second"}, reported once (both entries
  // are removed); nil when a time is missing, the start is after the end, or it lasted less
  // than a second.
  static std::shared_ptr<NSDictionary> updateTime();

  // ---- local notifications
  // Only while the application is in the background: a notification one second from now (the
  // default time zone, no repeat, the default sound, badge 0) with the text and user info.
  static void pushNotifyUserInfo(const std::string& text, const std::shared_ptr<NSDictionary>& userInfo);
  // For a non-empty text, whatever the application's state: a notification `delay` seconds
  // from now (the system time zone, no repeat, the default sound, badge 0).
  static void pushNotificationAfterDelayUserInfo(const std::optional<std::string>& text, double delay,
                                                 const std::shared_ptr<NSDictionary>& userInfo);
};
