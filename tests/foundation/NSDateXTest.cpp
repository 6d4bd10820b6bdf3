/*
 * Checks the NSDateX helpers against fixed instants, once per time zone, and then the current date
 * they hold on to. The zone tests run through a parameterised fixture that sets the process-wide
 * default zone before the body and clears it afterwards, so parsing, components and day boundaries
 * are read in that zone. Two further tests control the clock to show that now() keeps one date
 * until sync() replaces it, even when several threads ask for it first. The last one turns numbers
 * and texts into dates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "foundation/NSDate+X.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {

// One zone without daylight saving, one with; the expected instants are the zone's own.
struct Zone {
  const char* name;
  double timestamp3;         // 2016-02-29 08:00:01
  double timestamp2;         // 2011-05-31 17:46:00
  double unknownMonth;       // 2010-12-31 17:46:00 (month 0 is December of the year before)
  // In New York this day lasts 23 hours and the autumn one 25: 1457927999 - 1457845200 is 82,799
  // seconds, 1478494799 - 1478404800 is 89,999. In Shanghai both differences are 86,399.
  double springBegin, springEnd;  // 2016-03-13 00:00:00 and 23:59:59
  double fallBegin, fallEnd;      // 2016-11-06 00:00:00 and 23:59:59
  double noonMarch12;        // 2016-03-12 12:00:00
  int hourAfterAddingADay;   // of noonMarch12 plus one day of 86,400 seconds
};

// The zone's name is what a test's name and its failures show of it.
void PrintTo(const Zone& zone, std::ostream* os) { *os << zone.name; }

const Zone kZones[] = {
    {"Asia/Shanghai", 1456704001, 1306835160, 1293788760, 1457798400, 1457884799, 1478361600, 1478447999,
     1457755200, 12},
    {"America/New_York", 1456750801, 1306878360, 1293835560, 1457845200, 1457927999, 1478404800, 1478494799,
     1457802000, 13},
};

class NSDateXZones : public ::testing::TestWithParam<Zone> {
 protected:
  // The default zone is shared by the whole process, so TearDown has to undo this or a later test
  // would read its dates in this zone.
  void SetUp() override { NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(GetParam().name)); }
  void TearDown() override { NSTimeZone::setDefaultTimeZone(nullptr); }
  TestEnvironment env;
};

// A null date becomes -1, which no entry of the zone table equals, so a refused text shows up as a
// failed comparison instead of a null dereference.
double at(const std::shared_ptr<NSDate>& d) { return d ? d->timeIntervalSince1970() : -1; }

TEST_P(NSDateXZones, TheDateHelpersOfAZone) {
  const Zone& z = GetParam();
  using namespace NSDateX;

  // The time-stamp parsers.
  EXPECT_EQ(at(dateWithTimestamp3("2016-02-29  08:00:01")), z.timestamp3) << "two spaces";
  EXPECT_EQ(at(dateWithTimestamp3("2016-02-29\t08:00:01")), z.timestamp3) << "a tab";
  for (const char* refused : {"2016-02-29T08:00:01", "2016-02-29 08:00", "", "2016-02 08:00:01",
                              "2016-02-29 08:00:01 x", "   "})
    EXPECT_FALSE(dateWithTimestamp3(refused)) << refused;
  EXPECT_EQ(at(dateWithTimestamp3("2016-02-xx 08:00:01")), at(dateWithYearMonthDayHourMinuteSecond(2016, 2, 0, 8, 0, 1)))
      << "a part that is no number reads as 0";
  // 17:46:55 +0800 gives 17:46:00 of the default zone, so the same text means two different
  // instants: 1306835160 in Shanghai and 1306878360 in New York.
  EXPECT_EQ(at(dateWithTimestamp2("Tue May 31 17:46:55 +0800 2011")), z.timestamp2)
      << "the offset and the seconds are not used";
  // An unknown month name counts as month 0, which rolls back from 2011 to 31 December 2010.
  EXPECT_EQ(at(dateWithTimestamp2("Fri Foo 31 17:46:55 +0800 2011")), z.unknownMonth);
  for (const char* refused : {"Tue May 31", "Tue May", "", "Tue May 31 17"})
    EXPECT_FALSE(dateWithTimestamp2(refused)) << refused;

  // Constructors and components.
  auto date = dateWithYearMonthDayHourMinuteSecond(2016, 2, 29, 8, 0, 1);
  // Stops the test here on null, because the component checks below dereference the date.
  ASSERT_TRUE(date);
  EXPECT_EQ(at(date), z.timestamp3);
  EXPECT_EQ(at(dateWithYearMonthDayHourMinute(2016, 2, 29, 8, 0)), z.timestamp3 - 1);
  EXPECT_EQ(at(dateWithYearMonthDay(2016, 3, 13)), z.springBegin);
  EXPECT_EQ((std::vector<int>{year(*date), month(*date), day(*date), hour(*date), minute(*date), second(*date),
                              weekday(*date)}),
            (std::vector<int>{2016, 2, 29, 8, 0, 1, 2}))
      << "a Monday is weekday 2";

  // Day arithmetic and day boundaries.
  const NSDate noon(z.noonMarch12);
  EXPECT_EQ(hour(*dateByAddingDays(noon, 1)), z.hourAfterAddingADay) << "a day is 86,400 seconds";
  EXPECT_EQ(at(tomorrow(noon)) - at(yesterday(noon)), 2 * 86400);
  // Twelve hours after midnight is 13:00 on New York's spring day and 11:00 on its autumn day, so
  // both instants lie well inside the day under test.
  const NSDate spring(z.springBegin + 12 * 3600), fall(z.fallBegin + 12 * 3600);
  EXPECT_EQ(at(beginningOfDay(spring)), z.springBegin);
  EXPECT_EQ(at(endOfDay(spring)), z.springEnd);
  EXPECT_EQ(at(beginningOfDay(fall)), z.fallBegin);
  EXPECT_EQ(at(endOfDay(fall)), z.fallEnd);
  EXPECT_EQ(at(endOfDay(NSDate(z.springEnd))), z.springEnd) << "the last second is still that day";

  const NSDate base(z.timestamp3);
  // Thirty-six hours are 1.5 days and the fraction is cut towards zero, giving 1 and, in the next
  // check, -1 rather than -2.
  EXPECT_EQ(dayIntervalSinceDate(*base.dateByAddingTimeInterval(36 * 3600), base), 1);
  EXPECT_EQ(dayIntervalSinceDate(*base.dateByAddingTimeInterval(-36 * 3600), base), -1);
  // A gap of 2e300 seconds is far beyond an int, and the result stops at the largest value instead
  // of overflowing.
  EXPECT_EQ(dayIntervalSinceDate(NSDate(1e300), NSDate(-1e300)), INT32_MAX);
  EXPECT_TRUE(isEqualToYMD(*beginningOfDay(spring), *endOfDay(spring))) << "the time of day does not count";
  EXPECT_FALSE(isEqualToYMD(*endOfDay(spring), *endOfDay(spring)->dateByAddingTimeInterval(1)));
}

// Test name suffixes may hold only letters, digits and underscores, so a zone name with its slash
// cannot serve as one.
INSTANTIATE_TEST_SUITE_P(Zones, NSDateXZones, ::testing::ValuesIn(kZones),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 4) == "Asia" ? "Fixed" : "DaylightSaving"; });

TEST(NSDateX, NowKeepsItsFirstDate) {
  TestEnvironment env;
  auto first = NSDateX::now();
  env.advanceClock(60);
  EXPECT_EQ(NSDateX::now()->timeIntervalSince1970(), first->timeIntervalSince1970());
  EXPECT_TRUE(NSDateX::isToday(*first));
  EXPECT_FALSE(NSDateX::isToday(*NSDateX::yesterday(*first)));
  // sync() reads the clock again and also replaces the kept date, which is why the now() after it
  // has moved by the same 60 seconds.
  EXPECT_EQ(NSDateX::sync()->timeIntervalSince1970(), first->timeIntervalSince1970() + 60);
  EXPECT_EQ(NSDateX::now()->timeIntervalSince1970(), first->timeIntervalSince1970() + 60);
}

// A clock that moves a second every time it is read, so two reads never agree.
class TickingClock final : public platform::Clock {
 public:
  // fetch_add returns the count before the increment, so the first read gives 1,700,000,000 and
  // the second one second more. The counter doubles as the number of reads, and it is mutable
  // because now() is const.
  double now() const override { return 1'700'000'000.0 + ticks_.fetch_add(1); }
  mutable std::atomic<int> ticks_{0};
};

TEST(NSDateX, FirstNowFromManyThreadsGivesOneDate) {
  TestEnvironment env;
  auto clock = std::make_shared<TickingClock>();
  platform::Clock::install(clock);
  constexpr int kThreads = 8;
  // Sized before the threads start, so each one writes its own element and the vector does not
  // reallocate under them.
  std::vector<std::shared_ptr<NSDate>> seen(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so that their calls to now() compete for
      // the first date.
      start.arrive_and_wait();
      seen[i] = NSDateX::now();
    });
  for (auto& t : threads) t.join();
  // Compares the pointers, not the times: all threads must have received the same object.
  for (const auto& date : seen) EXPECT_EQ(date, seen[0]);
  EXPECT_EQ(clock->ticks_.load(), 1) << "the clock was read once";
}

TEST(NSDateX, TimestampsInSeconds) {
  EXPECT_EQ(NSDateX::dateWithTimestamp(platform::num(1456704001LL))->timeIntervalSince1970(), 1456704001);
  // The fraction is cut, so -5.9 becomes -5 and not -6. Texts are read leniently below: leading
  // blanks and trailing letters are passed over, and a text without digits gives the epoch, while
  // the null marker and a null pointer give no date.
  EXPECT_EQ(NSDateX::dateWithTimestamp(platform::num(-5.9))->timeIntervalSince1970(), -5) << "whole seconds";
  EXPECT_EQ(NSDateX::dateWithTimestamp(platform::str(" 1456704001xyz"))->timeIntervalSince1970(), 1456704001);
  EXPECT_EQ(NSDateX::dateWithTimestamp(platform::str("none"))->timeIntervalSince1970(), 0);
  EXPECT_FALSE(NSDateX::dateWithTimestamp(NSNull::null()));
  EXPECT_FALSE(NSDateX::dateWithTimestamp(nullptr));
}

}  // namespace
