// The membership renewal reminder: the day count across midnight and time zones, the decision on
// the day table and the user's record, the renewal service's answers, and the delivery as the
// pop-up or, in the background, as a local notification.
#include <gtest/gtest.h>

#include "platform/home/Settings.h"
#include "tests/support/MemberTestAccounts.h"
#include "main/AppDelegate.h"
#include "main/RemindMemberRenewManager.h"
#include "main/RemindMemberRenewView.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/net/CurlEngine.h"
#include "sandbox/ScriptedServer.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;

namespace {

// Checks the shared renewal manager against a scripted HTTP service on the mock clock. The first
// two tests only set the time zone, the time and the signed-in member, then read the day count.
// The fixture's tests sign in a member a given number of days from expiry and run one whole check,
// from request to delivery. They then compare what was shown with the band kept per user in the
// user defaults. Checks within a test share those defaults, so their order matters. Dates are
// written in the default time zone, which therefore has to be set first.
std::string yyyymmdd(double when) {
  auto f = std::make_shared<NSDateFormatter>();
  f->setDateFormat("yyyyMMdd");
  return f->stringFromDate(NSDate::dateWithTimeIntervalSince1970(when));
}

// Only the user id and the expiry change: the session id stays "s42" whichever id is passed.
MemberTestAccount superMemberExpiring(const std::string& date, std::uint64_t userId = 42) {
  auto r = superMember();
  r.userId = userId;
  r.expireDate = date;
  return r;
}

// Counts calendar dates, not spans of 24 hours: one second before midnight still gives 1. From
// noon on 7 March to the start of 9 March in New York is only 35 hours, as the day between has 23,
// yet the count is 2.
TEST(RenewalDayCount, CalendarDaysAcrossMidnightAndTimeZones) {
  struct Row {
    const char* zone;
    const char* now;  // local wall time
    const char* expiry;
    // -20468 is the distance back to 1 January 1970: 56 years of 365 days and 14 leap days make
    // 20454, and 14 more days reach 15 January 2026.
    std::int32_t days;
  } rows[] = {
      {"UTC", "2026-01-15 08:00:00", "20260116", 1},
      {"UTC", "2026-01-15 23:59:59", "20260116", 1},
      {"UTC", "2026-01-16 00:00:00", "20260116", 0},
      {"UTC", "2026-01-16 23:59:59", "20260116", 0},
      {"UTC", "2026-01-17 00:00:00", "20260116", -1},
      {"UTC", "2026-01-15 00:00:00", "20260130", 15},
      {"UTC", "2026-01-15 00:00:01", "20260131", 16},
      // East of Greenwich: local midnight passes while UTC is still on the day before.
      {"Asia/Shanghai", "2026-01-15 23:30:00", "20260116", 1},
      {"Asia/Shanghai", "2026-01-16 00:30:00", "20260116", 0},
      {"Asia/Shanghai", "2026-01-17 07:59:00", "20260116", -1},
      // West, across the spring change of daylight-saving time (8 March 2026).
      {"America/New_York", "2026-03-07 12:00:00", "20260309", 2},
      {"America/New_York", "2026-03-08 23:59:00", "20260309", 1},
      {"America/New_York", "2026-03-09 00:00:00", "20260309", 0},
      // No date, or one that does not parse: far in the past.
      {"UTC", "2026-01-15 08:00:00", "", -20468},
      {"UTC", "2026-01-15 08:00:00", "abcdefgh", -20468},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.now + " -> " + row.expiry);
    platform::testkit::TestEnvironment env;
    // Has to come before the parse below, which reads the row's wall time in the default zone.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(row.zone));
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateFormat("yyyy-MM-dd HH:mm:ss");
    env.clock().set(f->dateFromString(row.now)->timeIntervalSince1970());
    signInForTest(superMemberExpiring(row.expiry));
    EXPECT_EQ(RemindMemberRenewManager::sharedInstance()->expireByDay(), row.days);
    NSTimeZone::setDefaultTimeZone(nullptr);
  }
}

// The two expiries, 40 and 3 days off, lie far apart so that reading the member's own date instead
// of the product's cannot pass.
TEST(RenewalDayCount, AProductMemberCountsTheProductsOwnExpiry) {
  platform::testkit::TestEnvironment env;
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  auto r = signedInUser(0, 2);
  r.expireDate = yyyymmdd(env.now() + 40 * 86400.0);
  r.otherIsVip = 1;
  r.otherExpireDate = yyyymmdd(env.now() + 3 * 86400.0);
  signInForTest(r);
  EXPECT_EQ(RemindMemberRenewManager::sharedInstance()->expireByDay(), 3);
  NSTimeZone::setDefaultTimeZone(nullptr);
}


// The body is a valid JSON object, so it is the status alone that makes this a failure.
sandbox::Answer failing() {
  sandbox::Answer a;
  a.status = 500;
  a.body = "{}";
  return a;
}
sandbox::Answer replying(const std::string& body) {
  sandbox::Answer a;
  a.body = body;
  return a;
}

struct Reminder : ScreenFixture {
  sandbox::ScriptedServer service;
  std::shared_ptr<MainScreenHost> host = std::make_shared<MainScreenHost>();
  std::shared_ptr<RemindMemberRenewManager> renew = RemindMemberRenewManager::sharedInstance();

  void SetUp() override {
    ScreenFixture::SetUp();
    platform::Settings::set("VELNORIA_EXTENSION_API_URL", service.baseURL());
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    // Unless a test scripts another answer, the service fails and the manager decides by its own
    // day table.
    service.setDefault("/renewal", failing());
    host->root = std::make_shared<UIViewController>();
    showInWindow(host->root);
    UIApplication::sharedApplication()->setDelegate(host);
  }
  void TearDown() override {
    UIApplication::sharedApplication()->setDelegate(nullptr);
    platform::Settings::withhold("VELNORIA_EXTENSION_API_URL");
    NSTimeZone::setDefaultTimeZone(nullptr);
    // Runs last because it drops the window and resets the user defaults, so no stored band
    // reaches the next test.
    ScreenFixture::TearDown();
  }
  // Works from the clock's present time, which each check moves on; a negative number gives an
  // expiry already past.
  void expiringIn(int days, std::uint64_t userId = 42) {
    signInForTest(superMemberExpiring(yyyymmdd(env.now() + days * 86400.0), userId));
  }
  // One check: the request answered, then the 5 s until the delivery. Answers the pop-up shown.
  std::shared_ptr<RemindMemberRenewView> check() {
    // The server's count grows through the whole test, so only a rise above this value shows that
    // this check's request arrived. An idle engine alone would also be true before anything was
    // sent.
    const auto before = service.requestCount("/renewal");
    renew->remindMemberRenew();
    auto& engine = platform::net::CurlEngine::instance();
    EXPECT_TRUE(env.runUntil([&] { return service.requestCount("/renewal") > before && engine.activeCount() == 0; }));
    env.runUntilIdle();
    env.fastForwardBy(6);
    auto popup = cast<RemindMemberRenewView>(nav->view()->viewWithTag(RemindMemberRenewView::kTag));
    // Taken down so that the next check cannot find this one by its tag; the returned pointer
    // still lets the caller read its texts.
    if (popup) popup->removeFromSuperview();
    return popup;
  }
  // The records are an array of dictionaries, each keyed by user id. "(none)" stands both for no
  // array and for no entry of this user.
  std::string stored(const std::string& user = "42") {
    auto records = cast<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey(kUserIdAndExpireTagArray));
    if (!records) return "(none)";
    for (const auto& r : records->items())
      if (auto d = cast<NSDictionary>(r); d && d->objectForKey(user)) return platform::stringValue(d->objectForKey(user));
    return "(none)";
  }
  // Replaces the whole array, so records of other users go too.
  void storeBand(const std::string& band) {
    NSUserDefaults::standardUserDefaults()->setObjectForKey(
        NSArray::make({NSDictionary::make({{"42", NSString::make(band)}})}), kUserIdAndExpireTagArray);
  }
};

// Each step builds on the record the one before it left. Day 15 shows and stores "15*7", which
// keeps days 14 and 7 quiet; day 6 lies outside it, shows and stores "6*6", and a second check on
// day 6 is quiet. Day -8 is past the window and removes the record.
TEST_F(Reminder, WithoutTheServicesWordOncePerBandFrom15DaysBeforeTo7DaysAfter) {
  struct Step {
    int days;
    const char* shown;  // the text, or null for nothing
    const char* band;
  } steps[] = {
      {16, nullptr, "(none)"},
      {15, "您的会员服务将在15日后到期，过期后将失去现有会员特权。", "15*7"},
      {14, nullptr, "15*7"},
      {7, nullptr, "15*7"},
      {6, "您的会员服务将在6日后到期，过期后将失去现有会员特权。", "6*6"},
      {6, nullptr, "6*6"},
      {0, "您的会员服务将在今日到期，过期后将失去现有会员特权。", "0*0"},
      {-3, "您的会员服务已到期，现在回归，继续享受会员超值特权。", "-3*-3"},
      {-7, "您的会员服务已到期，现在回归，继续享受会员超值特权。", "-7*-7"},
      {-8, nullptr, "(none)"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.days);
    expiringIn(step.days);
    auto popup = check();
    EXPECT_EQ(popup != nullptr, step.shown != nullptr);
    if (popup && step.shown) {
      EXPECT_EQ(popup->messsage(), step.shown);
      EXPECT_EQ(popup->payfromsorce(), "zbqs_ios_xf_super_006");
    }
    EXPECT_EQ(stored(), step.band);
    EXPECT_EQ(renew->isRemind(), step.shown != nullptr);
  }
  // The request named the member as the service expects.
  ASSERT_FALSE(service.requests("/renewal").empty());
  // This is the request of the -8 step: the service is asked even outside the window, hence the
  // limit date 8 days back.
  const auto last = service.requests("/renewal").back();
  // The target is compared up to the peerid and again from the userid on, leaving the peerid's
  // value out.
  EXPECT_EQ(last.target.substr(0, last.target.find("&peerid=")), "/renewal?sequence=513");
  EXPECT_NE(last.target.find("&userid=42&user_type=2&limitdate=" + yyyymmdd(env.now() - 8 * 86400.0) +
                             "&client_type=ios-zebqo-3.2.0&client_version=3.2.0"),
            std::string::npos);
}

// With "3*3" stored, the manager's own reminder would have been used up for day 3; two rounds show
// that the service's word neither heeds nor changes the record.
TEST_F(Reminder, TheServicesWordShowsInEveryCheckWithinTheWindowAndKeepsTheBand) {
  service.setDefault("/renewal", replying(R"({"isshow":"1","tipmsg":"续费立享{{8折}}优惠"})"));
  expiringIn(3);
  storeBand("3*3");
  for (int i = 0; i < 2; ++i) {
    auto popup = check();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->messageLabel()->text(), "续费立享8折优惠");
    EXPECT_EQ(stored(), "3*3");
  }
  // 16 days left: the record goes, even with the service's word.
  expiringIn(16);
  EXPECT_FALSE(check());
  EXPECT_EQ(stored(), "(none)");
  // "isshow" other than 1: nothing, record untouched.
  service.setDefault("/renewal", replying(R"({"isshow":0,"tipmsg":"x"})"));
  // A refusal is an answer and not a failure, so the manager's own text does not step in.
  expiringIn(5);
  storeBand("6*6");
  EXPECT_FALSE(check());
  EXPECT_EQ(stored(), "6*6");
}

TEST_F(Reminder, AReplyThatIsNotAnObjectIsAFailure) {
  for (const char* body : {"[1]", "\"isshow\"", "17"}) {
    SCOPED_TRACE(body);
    // Without this, the reminder recorded for the previous body would silence the next one, which
    // has the same 2 days left.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kUserIdAndExpireTagArray);
    service.setDefault("/renewal", replying(body));
    expiringIn(2);
    auto popup = check();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->messsage(), "您的会员服务将在2日后到期，过期后将失去现有会员特权。");
  }
}

// Day 10 belongs to the band "15*7", but the stored "-1*-1" lies later in the countdown, so
// nothing shows and the record is not set back.
TEST_F(Reminder, ALaterStoredBandBlocksTheLocalReminderAndUsersKeepTheirOwnRecords) {
  storeBand("-1*-1");
  expiringIn(10);
  EXPECT_FALSE(check());
  EXPECT_EQ(stored(), "-1*-1");
  // Another user on the device: a record of its own, appended.
  expiringIn(6, 7);
  ASSERT_TRUE(check());
  EXPECT_EQ(stored("7"), "6*6");
  EXPECT_EQ(stored("42"), "-1*-1");
  // Neither a super member nor a product member: no request at all.
  signInForTest(signedInUser(1, 3));
  const auto before = service.requestCount("/renewal");
  // Called directly because check() waits for a request to arrive, and here none may.
  renew->remindMemberRenew();
  env.fastForwardBy(6);
  EXPECT_EQ(service.requestCount("/renewal"), before);
}

TEST_F(Reminder, InTheBackgroundALocalNotificationWithoutMarkers) {
  service.setDefault("/renewal", replying(R"({"isshow":1,"tipmsg":"还剩{{1}}天"})"));
  expiringIn(1);
  auto app = UIApplication::sharedApplication();
  app->setApplicationState(UIApplicationStateBackground);
  // Leaves only this check's calls in the list, so the comparison below proves exactly one event.
  UsageStatistics::clearRecordedCalls();
  EXPECT_FALSE(check());
  auto notices = app->scheduledLocalNotifications();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->alertBody, "还剩1天");
  EXPECT_EQ(platform::stringValue(notices[0]->userInfo->objectForKey("notificationMark")), "remendRenew");
  EXPECT_EQ(platform::stringValue(notices[0]->userInfo->objectForKey("paysource")), "zbqs_ios_xf_super_006");
  std::vector<std::string> events;
  for (const auto& c : UsageStatistics::recordedCalls())
    if (c.description().rfind("event ", 0) == 0) events.push_back(c.description());
  EXPECT_EQ(events, std::vector<std::string>{"event 153"});
  // The application object is shared, so the state is put back for tests that expect the pop-up.
  app->setApplicationState(UIApplicationStateActive);
}

}  // namespace
