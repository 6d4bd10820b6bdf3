/*
 * Builds, parses and takes apart dates through the current calendar, and keeps one shared "now".
 * The two field-splitting parsers and the shorter constructors all end in
 * dateWithYearMonthDayHourMinuteSecond, which holds a lock while the calendar works. now and sync
 * share one cached slot: now fills it only when empty, so the cached time moves on only when sync
 * is called. isToday ignores that cache and reads the clock afresh. Adding days uses a fixed
 * number of seconds, while the day boundaries ask the calendar.
 */
#include "foundation/NSDate+X.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/NSDictionary+X.h"
#include "foundation/NSMutableDictionary+NSMutableDictionaryx.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSCalendar.h"
#include "platform/core/NSScanner.h"
#include "platform/core/TextSearch.h"

namespace NSDateX {
namespace {

// A fixed length: adding a day across a daylight-saving change keeps the elapsed time but shifts
// the hour on the clock.
constexpr double kSecondsPerDay = 86400.0;

// A function-local static is made on first use, so it does not depend on the order in which other
// statics are initialised.
auto& cachedNow() {
  static auto& slot = platform::SharedValue<std::shared_ptr<NSDate>>::make();
  return slot;
}

// "Jan" to "Dec" -> 1 to 12, built once.
const NSDictionary& monthTable() {
  static const std::shared_ptr<NSDictionary> table = [] {
    auto months = NSMutableDictionary::make();
    static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Counting from 1 keeps every month apart from the 0 that intForKey returns for an unknown
    // name.
    for (int i = 0; i < 12; ++i) NSMutableDictionaryx::setIntForKey(*months, i + 1, kNames[i]);
    return months;
  }();
  return *table;
}

// A text's integer value as the platform reads it: leading blanks skipped, an optional sign and
// digits, clamped to 32 bits; 0 when it does not start with a number.
int intValue(const std::string& text) {
  int v = 0;
  return NSScanner(text).scanInt(&v) ? v : 0;
}

// The pieces between runs of blanks (spaces of every kind and tabs), empty pieces dropped.
std::vector<std::string> splitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // The ICU macro below indexes with 32-bit integers, so bytes beyond INT32_MAX are not read.
  const int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    const int32_t from = i;
    UChar32 c;
    // Moves i past one whole character and makes c negative for ill-formed bytes, which then count
    // as part of a piece. Remembering the start in from lets the original bytes be copied
    // unchanged.
    U8_NEXT(s, i, length, c);
    if (c >= 0 && u_isblank(c)) {
      // Further blanks in a run find piece empty and add nothing. The clear is needed because a
      // moved-from string has no guaranteed content.
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::shared_ptr<NSDateComponents> components(const NSDate& date, unsigned units) {
  return NSCalendar::currentCalendar()->componentsFromDate(units, date);
}

// Turns the calendar's marker for an unset field into 0, so that the narrowing cast does not
// produce a meaningless number.
int component(long long v) { return v == NSDateComponentUndefined ? 0 : static_cast<int>(v); }

}  // namespace

std::shared_ptr<NSDate> now() {
  // Test and fill belong in one with call: split in two, they would let two first callers store
  // different dates.
  return cachedNow().with([](std::shared_ptr<NSDate>& cached) {
    if (!cached) cached = NSDate::date();
    return cached;
  });
}

std::shared_ptr<NSDate> sync() {
  return cachedNow().with([](std::shared_ptr<NSDate>& cached) {
    cached = NSDate::date();
    return cached;
  });
}

std::shared_ptr<NSDate> dateWithYearMonthDay(int year, int month, int day) {
  return dateWithYearMonthDayHourMinuteSecond(year, month, day, 0, 0, 0);
}

std::shared_ptr<NSDate> dateWithYearMonthDayHourMinute(int year, int month, int day, int hour, int minute) {
  return dateWithYearMonthDayHourMinuteSecond(year, month, day, hour, minute, 0);
}

std::shared_ptr<NSDate> dateWithYearMonthDayHourMinuteSecond(int year, int month, int day, int hour, int minute,
                                                             int second) {
  // Allocated and not deleted, so the lock still exists for code that runs while statics are
  // destroyed at exit.
  static auto* classLock = new std::mutex();
  std::lock_guard<std::mutex> g(*classLock);
  NSDateComponents parts;
  parts.setYear(year);
  parts.setMonth(month);
  parts.setDay(day);
  parts.setHour(hour);
  parts.setMinute(minute);
  parts.setSecond(second);
  return NSCalendar::currentCalendar()->dateFromComponents(parts);
}

std::shared_ptr<NSDate> dateWithTimestamp(const Id& timestamp) {
  long long seconds = 0;
  if (auto number = cast<NSNumber>(timestamp)) {
    seconds = number->longLongValue();
  } else if (auto text = cast<NSString>(timestamp)) {
    // The scan's result is not tested: seconds starts at 0, so a text without a leading number
    // stands for the start of 1970, not for null.
    NSScanner(text->str()).scanLongLong(&seconds);
  } else {
    return nullptr;
  }
  return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(seconds));
}

std::shared_ptr<NSDate> dateWithTimestamp2(const std::string& text) {
  const auto fields = platform::text::componentsSeparatedByString(text, " ");
  if (fields.size() < 4) return nullptr;
  const auto time = platform::text::componentsSeparatedByString(fields[3], ":");
  if (time.size() < 2) return nullptr;
  const int month = NSDictionaryX::intForKey(monthTable(), fields[1]);
  // The year is taken from the end, so "Tue May 31 17:46:55 +0800 2011" yields 2011, 5, 31, 17 and
  // 46, whatever stands between time and year.
  return dateWithYearMonthDayHourMinute(intValue(fields.back()), month, intValue(fields[2]), intValue(time[0]),
                                        intValue(time[1]));
}

std::shared_ptr<NSDate> dateWithTimestamp3(const std::string& text) {
  if (text.empty()) return nullptr;
  // A run of blanks counts as one separator here, unlike the split at single spaces in
  // dateWithTimestamp2.
  const auto pieces = splitAtBlanks(text);
  if (pieces.size() != 2) return nullptr;
  const auto date = platform::text::componentsSeparatedByString(pieces[0], "-");
  // Only the number of parts is checked, not their width, so "2011-5-1 7:06:09" is read as well.
  if (date.size() != 3) return nullptr;
  const auto time = platform::text::componentsSeparatedByString(pieces[1], ":");
  if (time.size() != 3) return nullptr;
  return dateWithYearMonthDayHourMinuteSecond(intValue(date[0]), intValue(date[1]), intValue(date[2]),
                                              intValue(time[0]), intValue(time[1]), intValue(time[2]));
}

std::shared_ptr<NSDate> dateByAddingDays(const NSDate& date, std::int32_t days) {
  // Multiplying as double avoids 32-bit overflow: 30,000 days are already 2,592,000,000 seconds.
  return date.dateByAddingTimeInterval(static_cast<double>(days) * kSecondsPerDay);
}

std::shared_ptr<NSDate> yesterday(const NSDate& date) { return dateByAddingDays(date, -1); }
std::shared_ptr<NSDate> tomorrow(const NSDate& date) { return dateByAddingDays(date, 1); }

// Each getter makes its own calendar request for a single unit. To compare several fields, request
// them together as isEqualToYMD does.
int year(const NSDate& date) { return component(components(date, NSCalendarUnitYear)->year()); }
int month(const NSDate& date) { return component(components(date, NSCalendarUnitMonth)->month()); }
int day(const NSDate& date) { return component(components(date, NSCalendarUnitDay)->day()); }
int hour(const NSDate& date) { return component(components(date, NSCalendarUnitHour)->hour()); }
int minute(const NSDate& date) { return component(components(date, NSCalendarUnitMinute)->minute()); }
int second(const NSDate& date) { return component(components(date, NSCalendarUnitSecond)->second()); }
int weekday(const NSDate& date) { return component(components(date, NSCalendarUnitWeekday)->weekday()); }

// Compares calendar fields, not elapsed time: 23:59 and 00:01 the next day are two minutes apart
// but not equal.
bool isEqualToYMD(const NSDate& date, const NSDate& other) {
  constexpr unsigned kYMD = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
  const auto a = components(date, kYMD);
  const auto b = components(other, kYMD);
  return a->year() == b->year() && a->month() == b->month() && a->day() == b->day();
}

bool isToday(const NSDate& date) { return isEqualToYMD(date, *NSDate::date()); }

std::int32_t dayIntervalSinceDate(const NSDate& date, const NSDate& other) {
  // 36 hours give 1 and -36 hours give -1. Anything under 24 hours gives 0, even across midnight.
  const double days = std::trunc(date.timeIntervalSinceDate(other) / kSecondsPerDay);
  // NaN would pass both limit tests below, and casting NaN or an out-of-range double to an integer
  // is undefined, so all three checks must precede the cast.
  if (std::isnan(days)) return 0;
  if (days >= INT32_MAX) return INT32_MAX;
  if (days <= INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(days);
}

std::shared_ptr<NSDate> beginningOfDay(const NSDate& date) {
  const auto calendar = NSCalendar::currentCalendar();
  const auto parts =
      calendar->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, date);
  return calendar->dateFromComponents(*parts);
}

std::shared_ptr<NSDate> endOfDay(const NSDate& date) {
  const auto calendar = NSCalendar::currentCalendar();
  const auto begin = beginningOfDay(date);
  if (!begin) return nullptr;
  // The calendar finds the next day, so a day of 23 or 25 hours still ends one second before its
  // successor begins.
  const auto next = calendar->dateByAddingUnitValueToDateOptions(NSCalendarUnitDay, 1, *begin);
  return next ? next->dateByAddingTimeInterval(-1) : nullptr;
}

}  // namespace NSDateX
