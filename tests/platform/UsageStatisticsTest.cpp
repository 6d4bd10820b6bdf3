/*
 * Makes ten statistics calls and checks them twice: as descriptions held in memory, then as lines
 * of JSON written to a file under the test's home folder. The recorded calls are static state
 * shared by the process, so the test clears them before and after.
 */
#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "platform/core/PropertyCoding.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"

using namespace platform;

TEST(UsageStatistics, RecordsEveryCallInOrderAndWritesThemUnderTheHomeFolder) {
  testkit::TestEnvironment env;
  // The checks below compare the full list and use fixed line indexes, so an earlier call left in
  // it would shift them.
  UsageStatistics::clearRecordedCalls();
  UsageStatistics::setCrashReportEnabled(true);
  UsageStatistics::setAppVersion("3.2.0");
  UsageStatistics::start("0123456789abcdef01234567", 0, std::nullopt);
  UsageStatistics::event("104");
  UsageStatistics::event("102", NSDictionary::make({{"result", str("fail:-1")}}));
  UsageStatistics::beginEvent("105");
  // An empty dictionary is not the same as none: it is recorded as {}, while event 104 shows no
  // attributes.
  UsageStatistics::beginEvent("106", "106", NSDictionary::make());
  UsageStatistics::endEvent("105");
  UsageStatistics::beginPageView("RootPage");
  UsageStatistics::endPageView("RootPage");
  std::vector<std::string> seen;
  for (auto& c : UsageStatistics::recordedCalls()) seen.push_back(c.description());
  EXPECT_EQ(seen, (std::vector<std::string>{"setCrashReportEnabled YES", "setAppVersion 3.2.0",
                                            "start 0123456789abcdef01234567 policy=0 channel=nil", "event 104",
                                            "event 102 {result = fail:-1}", "beginEvent 105",
                                            "beginEvent 106 key=106 {}", "endEvent 105", "beginPageView RootPage",
                                            "endPageView RootPage"}));

  ASSERT_TRUE(UsageStatistics::writeRecordedCallsToFile());
  EXPECT_EQ(UsageStatistics::defaultRecordPath(), env.homeFolder() + "/Library/Caches/usage-statistics.jsonl");
  auto text = coding::readFile(UsageStatistics::defaultRecordPath());
  ASSERT_TRUE(text);
  std::vector<std::string> lines;
  // Takes only text that ends in a newline, so the count of 10 also proves that the last record is
  // terminated.
  for (std::size_t pos = 0, end; (end = text->find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(text->substr(pos, end - pos));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], R"({"call":"setCrashReportEnabled","enabled":true})");
  // The absent channel is written as null, not left out, and the keys come in alphabetical order,
  // not in argument order.
  EXPECT_EQ(lines[2], R"({"appKey":"0123456789abcdef01234567","call":"start","channelId":null,"reportPolicy":0})");
  EXPECT_EQ(lines[4], R"({"attributes":{"result":"fail:-1"},"call":"event","name":"102"})");
  EXPECT_EQ(lines[6], R"({"attributes":{},"call":"beginEvent","name":"106","primaryKey":"106"})");

  UsageStatistics::clearRecordedCalls();
  EXPECT_TRUE(UsageStatistics::recordedCalls().empty());
}
