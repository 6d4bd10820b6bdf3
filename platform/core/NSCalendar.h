#pragma once
// The platform's calendar: the Gregorian calendar in a time zone, over ICU. It splits a date
// into its components (year to second, weekday), builds a date from components (those not
// given take their defaults: year 1, month 1, day 1, 00:00:00) and adds calendar units. Like
// the platform's calendar it is lenient: a month 13 is January of the next year, a day 0 the
// last day of the month before.
//
//   auto cal = NSCalendar::currentCalendar();   // Gregorian, in NSTimeZone::defaultTimeZone()
//   auto parts = cal->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth, *date);
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/core/NSDateFormatter.h"
#include "platform/core/Values.h"

// Calendar units, combinable (the platform's values).
enum NSCalendarUnit : unsigned {
  NSCalendarUnitYear = 1u << 2,
  NSCalendarUnitMonth = 1u << 3,
  NSCalendarUnitDay = 1u << 4,
  NSCalendarUnitHour = 1u << 5,
  NSCalendarUnitMinute = 1u << 6,
  NSCalendarUnitSecond = 1u << 7,
  NSCalendarUnitWeekday = 1u << 9,
};

// A component that is not set.
constexpr long long NSDateComponentUndefined = std::numeric_limits<long long>::max();

class NSDateComponents : public NSObject {
  VELNORIA_OBJECT(NSDateComponents, NSObject)
 public:
  long long year() const { return year_; }
  void setYear(long long v) { year_ = v; }
  long long month() const { return month_; }
  void setMonth(long long v) { month_ = v; }
  long long day() const { return day_; }
  void setDay(long long v) { day_ = v; }
  long long hour() const { return hour_; }
  void setHour(long long v) { hour_ = v; }
  long long minute() const { return minute_; }
  void setMinute(long long v) { minute_ = v; }
  long long second() const { return second_; }
  void setSecond(long long v) { second_ = v; }
  // 1 = Sunday to 7 = Saturday.
  long long weekday() const { return weekday_; }
  void setWeekday(long long v) { weekday_ = v; }

 private:
  long long year_ = NSDateComponentUndefined;
  long long month_ = NSDateComponentUndefined;
  long long day_ = NSDateComponentUndefined;
  long long hour_ = NSDateComponentUndefined;
  long long minute_ = NSDateComponentUndefined;
  long long second_ = NSDateComponentUndefined;
  long long weekday_ = NSDateComponentUndefined;
};

class NSCalendar : public NSObject {
  VELNORIA_OBJECT(NSCalendar, NSObject)
 public:
  // The Gregorian calendar in the default time zone as it is at the call.
  static std::shared_ptr<NSCalendar> currentCalendar();

  // The Gregorian calendar in `zone` (null: the default zone at the call).
  explicit NSCalendar(std::shared_ptr<NSTimeZone> zone);
  ~NSCalendar() override;
  std::shared_ptr<NSTimeZone> timeZone() const { return zone_; }

  // The date's components of the given units (the others stay undefined).
  std::shared_ptr<NSDateComponents> componentsFromDate(unsigned units, const NSDate& date) const;
  // The date of the components, weekday ignored; null when they name no date the calendar
  // can hold (a component beyond 32 bits, a year far outside the calendar's range).
  std::shared_ptr<NSDate> dateFromComponents(const NSDateComponents& components) const;
  // The date `value` units later (earlier when negative), by the calendar (adding a day keeps
  // the time of day across a daylight-saving change); one unit only; null as above.
  std::shared_ptr<NSDate> dateByAddingUnitValueToDateOptions(NSCalendarUnit unit, long long value, const NSDate& date,
                                                             unsigned options = 0) const;

 private:
  struct Engine;
  std::shared_ptr<NSTimeZone> zone_;
  mutable std::mutex lock_;
  std::unique_ptr<Engine> engine_;  // under lock_
};
