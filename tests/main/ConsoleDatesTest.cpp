// The console's dates, written and read with the C library's local time. This binary runs with
// TZ=Europe/Berlin in its environment from its start (tests/main/CMakeLists.txt): the C library
// reads the zone from the environment, which a test never changes while threads of the process
// read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "main/console/VelnoriaConsole.h"
#include "platform/core/NSDateFormatter.h"

namespace {

// The platform's zone for a test; back to the machine's at the end.
class PlatformZone {
 public:
  explicit PlatformZone(const char* zone) { NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(zone)); }
  ~PlatformZone() { NSTimeZone::setDefaultTimeZone(nullptr); }
  PlatformZone(const PlatformZone&) = delete;
  PlatformZone& operator=(const PlatformZone&) = delete;
};

// The console writes and reads its dates with the C library's local time, as the platform's date
// formatter wrote and read them before (in the same zone, daylight saving time included).
TEST(ConsoleDates, AreWrittenAndReadAsThePlatformsFormatterDidInTheLocalZone) {
  ASSERT_STREQ(std::getenv("TZ"), "Europe/Berlin") << "the binary runs with TZ set (tests/main/CMakeLists.txt)";
  const PlatformZone berlin("Europe/Berlin");
  auto formatter = [](const char* pattern) {
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateFormat(pattern);
    return f;
  };
  const auto withSeconds = formatter("yyyy-MM-dd HH:mm:ss");
  const auto withoutSeconds = formatter("yyyy-MM-dd HH:mm");
  const double times[] = {
      0,                // 1970-01-01 01:00:00, winter time
      1735689599.999,   // 2024-12-31 23:59:59 (a fraction is not rounded up)
      1751364000,       // 2025-07-01 12:00:00, summer time
      1743296400,       // 2025-03-30 03:00:00: summer time has just begun
      1761438600,       // 2025-10-26 02:30:00 the first time, in summer time
      1761442200,       // 2025-10-26 02:30:00 the second time, in winter time
      253402297199,     // 9999-12-31 23:59:59
      -86400.5,         // before 1970
  };
  for (double t : times) {
    SCOPED_TRACE(t);
    const std::string old = withSeconds->stringFromDate(NSDate::dateWithTimeIntervalSince1970(t));
    EXPECT_EQ(velnoria::dateText(t), old);
  }
  // `clock`'s texts, each read as the formatter read it (with seconds when they are given): the
  // hour the clocks go back through as its second time; none in the hour they skip, on a day the
  // month lacks, or in another form.
  const char* texts[] = {"1970-01-01 01:00", "2025-07-01 12:00:30", "2025-03-30 03:00", "2025-03-30 02:30",
                         "2025-10-26 02:30", "2025-10-26 03:30:00", "2024-02-29 23:59:59", "9999-12-31 22:00",
                         "2025-02-29 10:00", "2025-13-01 10:00", "2025-06-31 10:00", "2025-06-01 24:00",
                         "2025-06-01 10:60", "2025-06-01 10:00:60", "2025-7-1 9:05", "2025-06-01 10:00:", "2025-06-01 10:00:00:00", "2025-06-01T10:00", "2025-06-01  10:00",
                         "2025-06-01 10:00 ", "２０２５-06-01 10:00"};
  for (const std::string text : texts) {
    SCOPED_TRACE(text);
    const auto old = (text.size() > 16 ? withSeconds : withoutSeconds)->dateFromString(text);
    const auto read = velnoria::dateFromText(text);
    EXPECT_EQ(read.has_value(), old != nullptr);
    if (read && old) {
      EXPECT_EQ(static_cast<long long>(*read), static_cast<long long>(old->timeIntervalSince1970()));
    }
  }
  // The year has its four digits (the formatter read "25" as the year 25).
  EXPECT_EQ(velnoria::dateFromText("25-06-01 10:00"), std::nullopt);
  EXPECT_EQ(velnoria::dateFromText(""), std::nullopt);
}

}  // namespace
