// The share-for-reward screen: its targets by the installed applications, the buttons' places,
// the share handed to the sharing library, and the four duration cards of the first press.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/NSUserDefaults.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/SocialSharing.h"
#include "promotions/ActivityManager.h"
#include "promotions/DurationCards.h"
#include "promotions/PromotionSettings.h"
#include "promotions/SocailViewController.h"
#include "tests/promotions/InfoPagesTestSupport.h"

namespace {

// Keeps just the recorded statistics calls whose description begins with "event ", in the order
// they were made, so that other calls recorded on the way do not upset a comparison of the whole
// list.
std::vector<std::string> events() {
  std::vector<std::string> out;
  for (const auto& c : UsageStatistics::recordedCalls())
    if (c.description().rfind("event ", 0) == 0) out.push_back(c.description());
  return out;
}

// Opens the screen in a window, with the installed applications given as a list of URL schemes.
// One test may open it several times: each open replaces the held screen, and button() and press()
// then work on the new one.
struct ShareScreen : promotionstest::InfoPageFixture {
  std::shared_ptr<SocailViewController> screen;

  void open(const std::string& schemes, CGFloat width = 320) {
    // Width and schemes are set before the screen is made, so what it reads while building its
    // view already belongs to this case. An ASSERT in a helper leaves the helper alone; the test
    // itself runs on.
    UIScreen::mainScreen()->setSize(CGSizeMake(width, 568));
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", schemes));
    screen = std::make_shared<SocailViewController>();
    showInWindow(screen);
    settle();
  }
  std::shared_ptr<UIButton> button(std::int64_t tag) const {
    for (const auto& b : screen->socailButtons())
      if (b->tag() == tag) return b;
    // A target that is not offered gives nullptr, which press() turns into a test failure instead
    // of a crash.
    return nullptr;
  }
  void press(std::int64_t tag) {
    auto b = button(tag);
    ASSERT_TRUE(b);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
  }
  // The sandbox's list in the shared manager.
  void loadActivities() {
    // The list arrives asynchronously. First the transfers must end, then the main queue is
    // drained so that their handlers have run; only after that can isHaveAct() be asked.
    ActivityManager::sharedInstance()->questActivityInfo();
    ASSERT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
    env.runUntilIdle();
    ASSERT_TRUE(ActivityManager::sharedInstance()->isHaveAct());
  }
  static bool granted() {
    return platform::boolValue(NSUserDefaults::standardUserDefaults()->objectForKey(kCompleteSocail));
  }
};

TEST_F(ShareScreen, TargetsFollowTheInstalledApplicationsWithEqualGaps) {
  struct Case {
    std::string schemes;
    CGFloat width;
    std::vector<std::int64_t> tags;
    std::vector<CGFloat> lefts;
  };
  // Equal gaps mean (width - n * 45) / (n + 1) on both sides of each button. Two buttons on 375
  // give (375 - 90) / 3 = 95, so the second starts at 95 + 45 + 95 = 235; four on 320 give (320 -
  // 180) / 5 = 28. "mqq" adds tag 103, "weixin" adds 101 and 102, and 100 is there without either.
  const std::vector<Case> cases = {
      {"", 320, {100}, {137.5}},  // Weibo alone, centred: (320 - 45) / 2
      {"mqq", 375, {100, 103}, {95, 235}},
      {"weixin", 320, {100, 101, 102}, {46.25, 137.5, 228.75}},
      {"weixin,mqq", 320, {100, 101, 102, 103}, {28, 101, 174, 247}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schemes);
    open(c.schemes, c.width);
    EXPECT_EQ(screen->title(), "分享");
    // Fatal on a mismatch, because the loop below indexes the buttons by the expected count.
    ASSERT_EQ(screen->socailButtons().size(), c.tags.size());
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
      const auto& b = screen->socailButtons()[i];
      EXPECT_EQ(b->tag(), c.tags[i]);
      EXPECT_EQ(b->frame(), CGRectMake(c.lefts[i], 22, 45, 45));
      // socailArr runs parallel to socailButtons: row i must carry the tag and text of button i.
      auto row = cast<NSDictionary>(screen->socailArr()->objectAtIndex(i));
      ASSERT_TRUE(row);
      EXPECT_EQ(platform::integerValue(row->objectForKey("tag")), c.tags[i]);
      EXPECT_EQ(platform::stringValue(row->objectForKey("text")), SocailViewController::targetWithTag(c.tags[i])->text);
    }
    EXPECT_EQ(screen->socailPanel()->frame().size, CGSizeMake(c.width, 105));
  }
  // Each caption centred under its button, 12 below it; QQ's 45 wide.
  for (const auto& v : screen->socailPanel()->subviews()) {
    // The panel holds other subviews besides the captions, the cast picks out the labels.
    auto caption = std::dynamic_pointer_cast<UILabel>(v);
    if (!caption) continue;
    EXPECT_EQ(caption->frame().origin.y, 22 + 45 + 12) << caption->text();
    if (caption->text() == "QQ") {
      EXPECT_EQ(caption->frame().size.width, 45);
    }
    // Exact comparison works here since the middles are binary fractions, such as 137.5 + 22.5 =
    // 160 for a centred button.
    EXPECT_TRUE(std::any_of(screen->socailButtons().begin(), screen->socailButtons().end(), [&](const auto& b) {
      return CGRectGetMidX(b->frame()) == CGRectGetMidX(caption->frame());
    })) << caption->text();
  }
}

TEST_F(ShareScreen, EachPressSharesAndReportsItsEvent) {
  open("weixin,mqq");
  // Pressed in the order of the event numbers, not of the buttons: 101 to 103 report 121 to 123,
  // while 100, the leftmost button, reports 124. The number therefore follows the target and not
  // the position or the count of presses.
  const std::vector<std::pair<std::int64_t, std::string>> presses = {
      {101, "wxsession"}, {102, "wxtimeline"}, {103, "qzone"}, {100, "sina"}};
  for (const auto& [tag, name] : presses) press(tag);
  EXPECT_EQ(events(), (std::vector<std::string>{"event 121", "event 122", "event 123", "event 124"}));
  const auto shares = SocialSharing::postedShares();
  ASSERT_EQ(shares.size(), presses.size());
  for (std::size_t i = 0; i < shares.size(); ++i) {
    EXPECT_EQ(shares[i].platformName, presses[i].second);
    EXPECT_EQ(shares[i].text, SocailViewController::kShareText);
    auto image = cast<UIImage>(shares[i].image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "activity_socail_image");
    // The share refers to its presenter weakly, so the fixture's own pointer has to keep the
    // screen alive for this to match.
    EXPECT_EQ(shares[i].presenter.lock(), screen);
    EXPECT_FALSE(shares[i].outcome);
  }
  // The outcomes end the shares in order; the screen ignores them.
  EXPECT_TRUE(SocialSharing::completeShare(SocialSharing::Outcome::Cancel));
  // Asked for anew, because the list taken above is a copy from before the outcome.
  EXPECT_EQ(SocialSharing::postedShares()[0].outcome, SocialSharing::Outcome::Cancel);
  EXPECT_FALSE(SocialSharing::postedShares()[1].outcome);
}

TEST_F(ShareScreen, TheFirstPressGrantsFourCardsDatedByTheNewYearActivity) {
  // A card held beforehand shows that the grant appends: it must stay at index 0 with the four new
  // ones behind it, five in all.
  const Id held = DurationCardRecord::make(std::string("2026-01-01"), std::string("2026-01-02"));
  DurationCardList::appendCards({held});
  // The activity list has to be there before the press, since the granted cards take their dates
  // from it.
  loadActivities();
  open("");
  press(100);
  const auto dates = operatorSandbox.newYearGiftDates();
  const Id record = DurationCardRecord::make(dates.start, dates.end);
  auto cards = DurationCardList::cards();
  ASSERT_EQ(cards->count(), 5u);
  EXPECT_TRUE(NSObjectEqual(cards->objectAtIndex(0), held));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(NSObjectEqual(cards->objectAtIndex(i), record)) << i;
  EXPECT_TRUE(granted());

  // Later presses share again and grant nothing, whatever the outcome was.
  SocialSharing::completeShare(SocialSharing::Outcome::Fail);
  // The flag set by the first press decides, not the share's result: after a failed share the
  // count stays at five although a second share is posted.
  press(100);
  EXPECT_EQ(DurationCardList::cards()->count(), 5u);
  EXPECT_EQ(SocialSharing::postedShares().size(), 2u);
}

TEST_F(ShareScreen, RecordsFollowTheActivityDates) {
  struct Case {
    const char* name;
    std::optional<std::string> start, end;  // the activity's dates; no activity when both unset and !present
    bool present;
    std::optional<std::string> wantStart, wantEnd;
  };
  // The end date decides whether a record is dated at all. With a start but no end the card is
  // empty; with an end but no start it holds the end alone.
  const std::vector<Case> cases = {
      {"no activity", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"no end date", std::string("2026-12-01"), std::nullopt, true, std::nullopt, std::nullopt},
      {"no start date", std::nullopt, std::string("2027-01-31"), true, std::nullopt, std::string("2027-01-31")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys go before each case. With the flag left, the second case would grant nothing; with
    // the cards left, its four would be added to the earlier four.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kCompleteSocail);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kConstantActivityArr);
    auto list = NSMutableArray::make({});
    if (c.present) {
      auto act = std::make_shared<ActivityInfoMode>();
      act->setPromoteType(std::string("new_year_gift"));
      act->setPromoteStartDate(c.start);
      act->setPromoteEndDate(c.end);
      list->addObject(act);
    }
    // The list is set directly, without asking the sandbox, so that an activity can lack one of
    // its dates.
    ActivityManager::sharedInstance()->setActInfoArr(list);
    open("");
    press(100);
    auto cards = DurationCardList::cards();
    ASSERT_EQ(cards->count(), 4u);
    for (const auto& card : *cards) {
      EXPECT_EQ(DurationCardRecord::startTime(card), c.wantStart);
      EXPECT_EQ(DurationCardRecord::endTime(card), c.wantEnd);
      ASSERT_TRUE(cast<NSDictionary>(card));
      // A missing date must have no key at all, which the reading functions alone would not show.
      // The expected counts are 0, 0 and 1.
      EXPECT_EQ(cast<NSDictionary>(card)->count(), (c.wantStart ? 1u : 0u) + (c.wantEnd ? 1u : 0u));
    }
  }
}

}  // namespace

namespace {

TEST(SocialManagerSetUp, SettingsAndTheShareURL) {
  platform::testkit::TestEnvironment env;
  // No URL and an empty one both fall back to the configured share URL; any other text is used as
  // given.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, service::settings::value(promotions::settings::kShareURL)},
      {std::string(""), service::settings::value(promotions::settings::kShareURL)},
      {std::string("https://share.example/x"), "https://share.example/x"},
  };
  // The cases set up the same global handlers one after another, so the last one also shows that a
  // new URL replaces the one set before.
  for (const auto& [given, used] : cases) {
    SocialManager::initSocailManagerwithUrl(given);
    EXPECT_EQ(SocialSharing::appKey(), service::settings::value(service::settings::kStatsAppKey));
    ASSERT_TRUE(SocialSharing::wechatHandler());
    EXPECT_EQ(SocialSharing::wechatHandler()->appId, service::settings::value(service::settings::kWeChatAppID));
    EXPECT_EQ(SocialSharing::wechatHandler()->appSecret, service::settings::value(promotions::settings::kShareWeChatSecret));
    EXPECT_EQ(SocialSharing::wechatHandler()->url, used);
    ASSERT_TRUE(SocialSharing::qqHandler());
    EXPECT_EQ(SocialSharing::qqHandler()->appId, service::settings::value(promotions::settings::kShareQQAppID));
    EXPECT_EQ(SocialSharing::qqHandler()->appKey, service::settings::value(promotions::settings::kShareQQAppKey));
    EXPECT_EQ(SocialSharing::qqHandler()->url, used);
    EXPECT_TRUE(SocialSharing::qqHandler()->supportWebView);
    EXPECT_EQ(SocialSharing::sinaRedirectURL(), service::settings::value(promotions::settings::kShareRedirectURL));
  }
}

}  // namespace
