#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

TEST(DateFormatter, PatternsAndZones) {
  platform::testkit::TestEnvironment env;  // 2026-01-15 08:00:00 UTC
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
    f.setTimeZone(c.zone ? NSTimeZone::timeZoneWithName(c.zone) : nullptr);
    EXPECT_EQ(f.stringFromDate(NSDate::date()), c.text) << c.pattern;
    auto back = f.dateFromString(c.text);
    ASSERT_TRUE(back) << c.pattern;
    if (std::string(c.pattern).find("HH") != std::string::npos) {
      EXPECT_DOUBLE_EQ(back->timeIntervalSince1970(), env.now());
    }
  }
  f.setTimeZone(nullptr);
  f.setDateFormat("yyyyMMdd");
  EXPECT_EQ(f.dateFromString("2026011"), nullptr);
  EXPECT_EQ(f.dateFromString("20261340"), nullptr);
  EXPECT_EQ(f.dateFromString("20260115x"), nullptr);
  EXPECT_EQ(f.dateFromString(""), nullptr) << "an empty text holds no date";
  EXPECT_EQ(NSTimeZone::timeZoneWithName("Not/AZone"), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(28800)->secondsFromGMT(), 28800);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->secondsFromGMT(), 28800);
  NSTimeZone::setDefaultTimeZone(nullptr);
}
