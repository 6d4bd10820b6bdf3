#pragma once
// Date helpers: a cached "now", dates built from calendar components, three parsers of time-stamp
// texts, day arithmetic, component getters and day boundaries. All calendar work uses the
// current calendar (Gregorian, NSTimeZone::defaultTimeZone()); every current date reads the
// platform clock.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Values.h"

namespace NSDateX {

// The cached date: the first call takes the current date (sync), once even when several
// threads make the first call together; every later call returns that same date, not the
// current time.
std::shared_ptr<NSDate> now();
// Sets the cache to the current date and returns it.
std::shared_ptr<NSDate> sync();

// 00:00:00 of that day.
std::shared_ptr<NSDate> dateWithYearMonthDay(int year, int month, int day);
// That minute, second 0.
std::shared_ptr<NSDate> dateWithYearMonthDayHourMinute(int year, int month, int day, int hour, int minute);
// The date of the six components in the current calendar (lenient: month 13 is January of the
// next year); null when they name no date the calendar can hold. Calls are serialised.
std::shared_ptr<NSDate> dateWithYearMonthDayHourMinuteSecond(int year, int month, int day, int hour, int minute,
                                                             int second);
// That many whole seconds after 1970-01-01 00:00:00 UTC: a number's value or a text's leading
// integer read as 64 bits; null for anything but a text or a number.
std::shared_ptr<NSDate> dateWithTimestamp(const Id& timestamp);
// "Tue May 31 17:46:55 +0800 2011": month abbreviation (field 1, 0 when unknown), day (field 2),
// hour and minute (field 3), year (the last field), in the current time zone; the zone offset
// and the seconds are not used. Null for fewer than four fields or a time field without ":".
std::shared_ptr<NSDate> dateWithTimestamp2(const std::string& text);
// "2011-05-31 17:46:55" (any blanks between date and time); null for anything else in shape,
// parts that are not numbers read as 0.
std::shared_ptr<NSDate> dateWithTimestamp3(const std::string& text);

// The date days x 86,400 seconds later.
std::shared_ptr<NSDate> dateByAddingDays(const NSDate& date, std::int32_t days);
std::shared_ptr<NSDate> yesterday(const NSDate& date);
std::shared_ptr<NSDate> tomorrow(const NSDate& date);

// Components in the current calendar; weekday 1 = Sunday.
int year(const NSDate& date);
int month(const NSDate& date);
int day(const NSDate& date);
int hour(const NSDate& date);
int minute(const NSDate& date);
int second(const NSDate& date);
int weekday(const NSDate& date);

// Same year, month and day, whatever the time.
bool isEqualToYMD(const NSDate& date, const NSDate& other);
bool isToday(const NSDate& date);
// Whole days from `other` to `date`: the seconds between them / 86,400, truncated toward zero
// (clamped to 32 bits).
std::int32_t dayIntervalSinceDate(const NSDate& date, const NSDate& other);
// 00:00:00 of the date's day.
std::shared_ptr<NSDate> beginningOfDay(const NSDate& date);
// One second before the next day's beginning (23:59:59 on most days).
std::shared_ptr<NSDate> endOfDay(const NSDate& date);

}  // namespace NSDateX
