/*
 * Checks which calls a report facade makes on the usage-statistics client by reading back the
 * calls that the client recorded. The fixture withholds the application-key setting and owns a
 * test environment; a test then asks for the shared manager, whose creation starts the client with
 * three calls. Event tests skip those three through eventCalls() and compare the rest as text, in
 * order. Where the text is not enough, they look at the fields of single recorded calls.
 */
#include <gtest/gtest.h>
#include <stdlib.h>


#include "platform/Foundation.h"
#include "platform/home/Settings.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"

using namespace platform;

namespace {
struct ReportFixture : ::testing::Test {
  // Members are built before this body runs, so the setting is withheld with env already in place.
  // Without a set value, the key falls back to the built-in one.
  ReportFixture() { platform::Settings::withhold("VELNORIA_STATS_APP_KEY"); }
  testkit::TestEnvironment env;

  // The calls made since the facade started (the three start calls left out).
  static std::vector<std::string> eventCalls() {
    std::vector<std::string> out;
    auto calls = UsageStatistics::recordedCalls();
    // Indices shift by three: eventCalls()[0] is recordedCalls()[3]. With three calls or fewer the
    // result is empty.
    for (std::size_t i = 3; i < calls.size(); ++i) out.push_back(calls[i].description());
    return out;
  }
};
}  // namespace

TEST_F(ReportFixture, CreatingTheFacadeStartsTheClientOnceInOrder) {
  // Set before the first sharedInstance(), because the version is sent while the facade starts.
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleShortVersionString", str("1.2.0"));
  auto manager = ReportManager::sharedInstance();
  // A second request must not start the client again; the count of 3 below would show it.
  EXPECT_EQ(ReportManager::sharedInstance(), manager);
  auto calls = UsageStatistics::recordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].description(), "setCrashReportEnabled YES");
  EXPECT_EQ(calls[1].description(), "setAppVersion 1.2.0");
  EXPECT_EQ(calls[2].kind, UsageStatistics::Call::Kind::Start);
  EXPECT_EQ(calls[2].reportPolicy, 0);
  EXPECT_EQ(calls[2].channelId, std::nullopt);
  EXPECT_EQ(calls[2].name.size(), 24u);
  // npos means that no character lies outside the lower-case hex digits.
  EXPECT_EQ(calls[2].name.find_first_not_of("0123456789abcdef"), std::string::npos) << calls[2].name;
  EXPECT_EQ(calls[2].name, service::settings::kStatsAppKey.builtIn);
}

TEST_F(ReportFixture, TheApplicationKeyComesFromItsSetting) {
  // This has to come before sharedInstance(): the key goes out with the start call, at index 2.
  platform::Settings::set("VELNORIA_STATS_APP_KEY", "00112233445566778899aabb");
  ReportManager::sharedInstance();
  EXPECT_EQ(UsageStatistics::recordedCalls().at(2).name, "00112233445566778899aabb");
  platform::Settings::withhold("VELNORIA_STATS_APP_KEY");
}

TEST_F(ReportFixture, PlainAndAttributedEventsGoOutAsDecimalText) {
  auto m = ReportManager::sharedInstance();
  EXPECT_TRUE(m->report(104));
  EXPECT_TRUE(m->reportWithUserData(102, NSDictionary::make({{"result", str("success")}})));
  EXPECT_TRUE(m->reportWithUserData(103, NSDictionary::make()));
  EXPECT_TRUE(m->reportWithUserData(101, nullptr));
  auto attrs = NSMutableDictionary::make({{"original_upstream", num(4096)}, {"max_dowmstream", num(51200)}});
  m->reportWithUserData(101, attrs);
  attrs->setObjectForKey(str("later"), "changed");  // the report holds what was sent
  m->report(-7);
  ASSERT_EQ(eventCalls(), (std::vector<std::string>{
                              "event 104",
                              "event 102 {result = success}",
                              "event 103",
                              "event 101",
                              "event 101 {max_dowmstream = 51200; original_upstream = 4096}",
                              "event -7",
                          }));
  auto calls = UsageStatistics::recordedCalls();
  // Index 5 is event 103: three start calls, then 104 at index 3 and 102 at index 4.
  EXPECT_EQ(calls[5].attributes, nullptr) << "an empty dictionary sends a plain event";
}

TEST_F(ReportFixture, TimedEventsAndPageViews) {
  auto m = ReportManager::sharedInstance();
  m->beginEventWithUserData(105, nullptr);
  m->endEvent(105);
  m->endEvent(105);  // ended again when the recover then fails: harmless
  // Unlike nullptr, an empty dictionary still begins the event under a primary key, with {} as its
  // attributes.
  m->beginEventWithUserData(105, NSDictionary::make());
  m->beginEventWithUserData(106, NSDictionary::make({{"sp", str("1")}}));
  m->endEvent(106);
  m->beginLogPageView("RootPage");
  m->endLogPageView("RootPage");
  ASSERT_EQ(eventCalls(), (std::vector<std::string>{
                              "beginEvent 105",
                              "endEvent 105",
                              "endEvent 105",
                              "beginEvent 105 key=105 {}",
                              "beginEvent 106 key=106 {sp = 1}",
                              "endEvent 106",
                              "beginPageView RootPage",
                              "endPageView RootPage",
                          }));
  // A timed event begun under a primary key is not the one a plain end names.
  auto calls = UsageStatistics::recordedCalls();
  // Index 6 is the begin of 105 with the empty dictionary. Index 8 is the end of 106, which names
  // no key although its begin had one.
  EXPECT_EQ(calls[6].primaryKey, "105");
  EXPECT_EQ(calls[8].primaryKey, std::nullopt);
}

TEST_F(ReportFixture, CheckDataAcceptsTheClassAndItsSubclasses) {
  auto m = ReportManager::sharedInstance();
  EXPECT_TRUE(m->checkDataClassType(str("x"), NSString::staticClass()));
  // The relation runs one way: a mutable array passes as an NSArray, but a plain array is refused
  // as an NSMutableArray.
  EXPECT_TRUE(m->checkDataClassType(NSMutableArray::make(), NSArray::staticClass()));
  EXPECT_FALSE(m->checkDataClassType(NSArray::make(), NSMutableArray::staticClass()));
  EXPECT_FALSE(m->checkDataClassType(num(1), NSString::staticClass()));
  EXPECT_FALSE(m->checkDataClassType(nullptr, NSObject::staticClass()));
}
