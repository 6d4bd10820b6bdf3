/*
 * Checks date formatting, parsing and calendar arithmetic against fixed instants. The formatter
 * test takes its current time from the test environment and sends each text both ways, from date
 * to text and back. It changes the default time zone and resets it at the end, since the zone
 * outlives the formatter. The calendar test names its own zone and so does not depend on that
 * default.
 */
#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

TEST(DateFormatter, PatternsAndZones) {
  platform::testkit::TestEnvironment env;  // 2026-01-15 08:00:00 UTC
  // Shanghai is eight hours ahead of UTC, so the environment's 08:00 is 16:00 in the rows without
  // a zone.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai"));
  NSDateFormatter f;
  struct Case {
    const char* pattern;
    const char* zone;  // null: the default zone
    const char* text;
  } cases[] = {
      {"yyyy-MM-dd HH:mm:ss", nullptr, "2026-01-15 16:00:00"},
      {"yyyy-MM-dd HH:mm:ss", "GMT", "2026-01-15 08:00:00"},
      {"yyyyMMdd", nullptr, "20260115"},
      {"yyyy年MM月dd日", nullptr, "2026年01月15日"},
  };
  for (const auto& c : cases) {
    f.setDateFormat(c.pattern);
    // The formatter is shared by all rows, so the zone is set every time; null drops the previous
    // row's zone.
    f.setTimeZone(c.zone ? NSTimeZone::timeZoneWithName(c.zone) : nullptr);
    EXPECT_EQ(f.stringFromDate(NSDate::date()), c.text) << c.pattern;
    auto back = f.dateFromString(c.text);
    ASSERT_TRUE(back) << c.pattern;
    // A pattern without hours loses the time of day, so only the others can give back the exact
    // instant.
    if (std::string(c.pattern).find("HH") != std::string::npos) {
      EXPECT_DOUBLE_EQ(back->timeIntervalSince1970(), env.now());
    }
  }
  f.setTimeZone(nullptr);
  f.setDateFormat("yyyyMMdd");
  // Parsing is strict: one digit short, month 13 with day 40, and a trailing letter each give
  // null.
  EXPECT_EQ(f.dateFromString("2026011"), nullptr);
  EXPECT_EQ(f.dateFromString("20261340"), nullptr);
  EXPECT_EQ(f.dateFromString("20260115x"), nullptr);
  EXPECT_EQ(f.dateFromString(""), nullptr) << "an empty text holds no date";
  EXPECT_EQ(NSTimeZone::timeZoneWithName("Not/AZone"), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(28800)->secondsFromGMT(), 28800);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->secondsFromGMT(), 28800);
  NSTimeZone::setDefaultTimeZone(nullptr);
}

TEST(Calendar, ComponentsDatesAndDays) {
  auto newYork = std::make_shared<NSCalendar>(NSTimeZone::timeZoneWithName("America/New_York"));
  // 2016-03-13 01:30 EST, half an hour before the clocks went forward.
  const NSDate beforeChange(1457850600);
  auto parts = newYork->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitDay | NSCalendarUnitHour |
                                               NSCalendarUnitMinute | NSCalendarUnitWeekday,
                                           beforeChange);
  EXPECT_EQ(parts->year(), 2016);
  EXPECT_EQ(parts->day(), 13);
  EXPECT_EQ(parts->hour(), 1);
  EXPECT_EQ(parts->minute(), 30);
  EXPECT_EQ(parts->weekday(), 1) << "a Sunday";
  EXPECT_EQ(parts->month(), NSDateComponentUndefined) << "not asked for";
  // From 01:30 EST to 01:30 EDT the next day is 23 hours, or 82800 seconds; adding a flat 86400
  // would give 02:30.
  auto nextDay = newYork->dateByAddingUnitValueToDateOptions(NSCalendarUnitDay, 1, beforeChange);
  EXPECT_EQ(nextDay->timeIntervalSince1970() - beforeChange.timeIntervalSince1970(), 23 * 3600)
      << "a calendar day keeps the time of day";

  // Month 13 of 2016 is January 2017, and its day 0 is the day before the 1st, so 2016-12-31.
  // Midnight there is 05:00 UTC.
  NSDateComponents c;
  c.setYear(2016);
  c.setMonth(13);
  c.setDay(0);
  EXPECT_EQ(newYork->dateFromComponents(c)->timeIntervalSince1970(), 1483160400) << "lenient: 2016-12-31 00:00";
  NSDateComponents onlyHour;
  onlyHour.setHour(5);
  auto early = newYork->dateFromComponents(onlyHour);
  EXPECT_EQ(newYork->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, *early)->year(), 1)
      << "the components not given take their defaults";
  NSDateComponents huge;
  // 2 to the power of 40, far above what a 32-bit year can hold.
  huge.setYear(1LL << 40);
  EXPECT_FALSE(newYork->dateFromComponents(huge)) << "beyond 32 bits";
}
