/*
 * Does calendar arithmetic through one ICU Gregorian calendar per NSCalendar. That ICU object is
 * mutable scratch space: under lock_, an operation loads a date or a set of fields into it and
 * reads the result back, which is why even the const methods lock. Dates are in seconds since 1970
 * outside and in milliseconds inside ICU. If ICU could not create the calendar, the methods give
 * undefined components or null.
 */
#include "platform/core/NSCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <climits>
#include <cmath>

struct NSCalendar::Engine {
  std::unique_ptr<icu::Calendar> calendar;
};

namespace {
// ICU fields are 32 bits wide; without this check 4294967297 would be narrowed to 1 and give a
// plausible but wrong date.
bool fitsInt32(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }

std::shared_ptr<NSDate> dateOf(const icu::Calendar& calendar) {
  UErrorCode st = U_ZERO_ERROR;
  // ICU resolves fields that were set only when the time is asked for, so out-of-range values roll
  // over here.
  const UDate ms = calendar.getTime(st);
  if (U_FAILURE(st) || !std::isfinite(ms)) return nullptr;
  return NSDate::dateWithTimeIntervalSince1970(ms / 1000.0);
}
}  // namespace

std::shared_ptr<NSCalendar> NSCalendar::currentCalendar() {
  return std::make_shared<NSCalendar>(NSTimeZone::defaultTimeZone());
}

NSCalendar::NSCalendar(std::shared_ptr<NSTimeZone> zone)
    : zone_(zone ? std::move(zone) : NSTimeZone::defaultTimeZone()), engine_(std::make_unique<Engine>()) {
  UErrorCode st = U_ZERO_ERROR;
  // ICU answers an unknown zone name with a zone that behaves as GMT, not with null.
  auto* icuZone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone_->name()));
  engine_->calendar = std::make_unique<icu::GregorianCalendar>(icuZone, st);  // adopts the zone
  if (U_FAILURE(st)) engine_->calendar.reset();
}

NSCalendar::~NSCalendar() = default;

std::shared_ptr<NSDateComponents> NSCalendar::componentsFromDate(unsigned units, const NSDate& date) const {
  auto out = std::make_shared<NSDateComponents>();
  std::lock_guard<std::mutex> g(lock_);
  auto& cal = engine_->calendar;
  UErrorCode st = U_ZERO_ERROR;
  if (!cal) return out;
  cal->setTime(date.timeIntervalSince1970() * 1000.0, st);
  auto field = [&](UCalendarDateFields f, long long add = 0) -> long long {
    // Each field has its own status, so one failure leaves the others readable. The undefined
    // marker is returned without the addition, which would overflow it.
    UErrorCode fst = U_ZERO_ERROR;
    const int32_t v = cal->get(f, fst);
    return U_FAILURE(fst) ? NSDateComponentUndefined : v + add;
  };
  if (U_FAILURE(st)) return out;
  if (units & NSCalendarUnitYear) out->setYear(field(UCAL_YEAR));
  if (units & NSCalendarUnitMonth) out->setMonth(field(UCAL_MONTH, 1));
  if (units & NSCalendarUnitDay) out->setDay(field(UCAL_DATE));
  if (units & NSCalendarUnitHour) out->setHour(field(UCAL_HOUR_OF_DAY));
  if (units & NSCalendarUnitMinute) out->setMinute(field(UCAL_MINUTE));
  if (units & NSCalendarUnitSecond) out->setSecond(field(UCAL_SECOND));
  if (units & NSCalendarUnitWeekday) out->setWeekday(field(UCAL_DAY_OF_WEEK));
  return out;
}

std::shared_ptr<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c) const {
  // Defaults replace the undefined marker before the range check, which the marker itself would
  // fail.
  auto given = [](long long v, long long fallback) { return v == NSDateComponentUndefined ? fallback : v; };
  const long long year = given(c.year(), 1), month = given(c.month(), 1), day = given(c.day(), 1);
  const long long hour = given(c.hour(), 0), minute = given(c.minute(), 0), second = given(c.second(), 0);
  for (long long v : {year, month - 1, day, hour, minute, second})
    if (!fitsInt32(v)) return nullptr;
  std::lock_guard<std::mutex> g(lock_);
  auto& cal = engine_->calendar;
  if (!cal) return nullptr;
  // Drops the fields left by the previous operation, which could otherwise compete with the new
  // ones.
  cal->clear();
  cal->set(UCAL_ERA, icu::GregorianCalendar::AD);
  cal->set(UCAL_YEAR, static_cast<int32_t>(year));
  // ICU counts months from 0: month 13 of 2024 is set as 12 and resolves to January 2025.
  cal->set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  cal->set(UCAL_DATE, static_cast<int32_t>(day));
  cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
  cal->set(UCAL_MINUTE, static_cast<int32_t>(minute));
  cal->set(UCAL_SECOND, static_cast<int32_t>(second));
  cal->set(UCAL_MILLISECOND, 0);
  return dateOf(*cal);
}

std::shared_ptr<NSDate> NSCalendar::dateByAddingUnitValueToDateOptions(NSCalendarUnit unit, long long value,
                                                                       const NSDate& date, unsigned) const {
  UCalendarDateFields field;
  // Units are bit flags, so a combination such as year and month (4 | 8 = 12) matches no case and
  // gives null.
  switch (unit) {
    case NSCalendarUnitYear: field = UCAL_YEAR; break;
    case NSCalendarUnitMonth: field = UCAL_MONTH; break;
    case NSCalendarUnitDay: field = UCAL_DATE; break;
    case NSCalendarUnitHour: field = UCAL_HOUR_OF_DAY; break;
    case NSCalendarUnitMinute: field = UCAL_MINUTE; break;
    case NSCalendarUnitSecond: field = UCAL_SECOND; break;
    default: return nullptr;
  }
  if (!fitsInt32(value)) return nullptr;
  std::lock_guard<std::mutex> g(lock_);
  auto& cal = engine_->calendar;
  if (!cal) return nullptr;
  UErrorCode st = U_ZERO_ERROR;
  cal->setTime(date.timeIntervalSince1970() * 1000.0, st);
  // Adding a month pins the day to the new month's length: 31 January 2023 plus one is 28
  // February. If setTime failed, add does nothing, so one check covers both calls.
  cal->add(field, static_cast<int32_t>(value), st);
  if (U_FAILURE(st)) return nullptr;
  return dateOf(*cal);
}
