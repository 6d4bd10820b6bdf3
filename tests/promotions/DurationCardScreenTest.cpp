// The duration-card screen over a main screen in a navigation controller: its rows, its layout,
// the rules panel sliding on the mock clock, and using a card against the sandbox's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UIButton+X.h"
#include "main/RootViewController.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/net/CurlEngine.h"
#include "promotions/ShichangKaViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "service/VZTools.h"
#include "tests/main/MainScreenTestSupport.h"
#include "tests/support/ClientSettings.h"

using namespace maintest;

namespace {


// Stands for the main screen: takes the cards handed to it.
class CardTaker : public UIViewController {
  VELNORIA_OBJECT(CardTaker, UIViewController)
 public:
  // The indexes in the order they arrived; a second call for one tap would show up as a second
  // element.
  std::vector<std::int64_t> used;
  void useShichangkaUpdate(std::int64_t index) { used.push_back(index); }
  // Offers the handler under its selector name. The class has nothing else in common with the real
  // main screen than its UIViewController base and this entry.
  static void registerMethods(platform::MethodTable<CardTaker>& t) {
    t.method("useShichangkaUpdate:", &CardTaker::useShichangkaUpdate);
  }
};

// An nullopt date leaves the field absent from the record, which is not the same as an empty
// string.
Id card(const std::optional<std::string>& start, const std::optional<std::string>& end) {
  return DurationCardRecord::make(start, end);
}

// Keeps the recorded calls whose description starts with "event ", in order of recording; rfind
// with position 0 can match only at the start, so it works as a prefix test.
std::vector<std::string> events() {
  std::vector<std::string> out;
  for (const auto& c : UsageStatistics::recordedCalls())
    if (c.description().rfind("event ", 0) == 0) out.push_back(c.description());
  return out;
}
// Compares the whole description, so "event 130" is not satisfied by a longer text that merely
// begins that way.
bool reported(const std::string& event) {
  auto all = events();
  return std::find(all.begin(), all.end(), event) != all.end();
}

// Looks at the direct subviews of `host` only. It returns the views themselves, so a test can
// check which overlay is there as well as how many.
std::vector<std::shared_ptr<UIView>> overlays(const std::shared_ptr<UIView>& host) {
  std::vector<std::shared_ptr<UIView>> out;
  for (const auto& v : host->subviews())
    if (v->tag() == ShichangKaViewController::kIntroduceOverlayTag) out.push_back(v);
  return out;
}

// The first label below `view` (depth first) with more than one line allowed.
std::shared_ptr<UILabel> wrappedLabel(const std::shared_ptr<UIView>& view) {
  // Zero is UIKit's value for no line limit. A label with a fixed limit, even of two lines, is
  // passed over and the search goes on below it.
  if (auto label = cast<UILabel>(view); label && label->numberOfLines() == 0) return label;
  for (const auto& sub : view->subviews())
    if (auto found = wrappedLabel(sub)) return found;
  return nullptr;
}

// Sets the stage for the card screen: a root controller known to the application's delegate, with
// the card screen pushed over it. Tests store their cards and set the clock or screen size first
// and then call open(), because the screen reads these as it comes up.
struct CardScreen : ScreenFixture {
  std::shared_ptr<ShichangKaViewController> screen;
  std::shared_ptr<MainScreenHost> host = std::make_shared<MainScreenHost>();

  void SetUp() override {
    ScreenFixture::SetUp();
    UIApplication::sharedApplication()->setDelegate(host);
  }
  void TearDown() override {
    // The test's own reference goes before the base fixture takes its environment down.
    screen.reset();
    ScreenFixture::TearDown();
  }
  // Sets the zone before parsing, since the formatter has no zone of its own and reads the text in
  // the default one. "2016-01-20 10:00" in Asia/Shanghai becomes 02:00 UTC on the clock. The text
  // must fit the pattern, as the parsed date is used unchecked.
  void setLocalTime(const char* zone, const char* wallTime) {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(zone));
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm");
    env.clock().set(f.dateFromString(wallTime)->timeIntervalSince1970());
  }
  // Replaces the whole stored list and does not append to it.
  void storeCards(std::vector<Id> cards) {
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSMutableArray::make(std::move(cards)),
                                                            kConstantActivityArr);
  }
  std::shared_ptr<NSArray> storedCards() {
    return NSUserDefaults::standardUserDefaults()->arrayForKey(kConstantActivityArr);
  }
  // The main screen (or its stand-in) as the root, the card screen pushed over it.
  void open(const std::shared_ptr<UIViewController>& root) {
    // The delegate knows the root before the window shows it. A failing ASSERT in this helper ends
    // only the helper, and the calling test goes on.
    host->root = root;
    showInWindow(root);
    screen = std::make_shared<ShichangKaViewController>();
    nav->pushViewControllerAnimated(screen, true);
    settle();
    ASSERT_EQ(top(), screen);
  }
  // A table view gives no cell for a row that is not on screen, so tests check the result before
  // reaching into it.
  std::shared_ptr<UITableViewCell> cell(std::int64_t row) {
    return screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
  }
  // A row's card picture and what is on it: the use button, "有效期至：" and the date.
  std::shared_ptr<UIView> cardOf(std::int64_t row) { return cell(row)->contentView()->subviews().at(0); }
  // The children are found by position: 0 is the button, 1 the caption and 2 the date. Adding a
  // view to the card ahead of them shifts these lookups.
  std::shared_ptr<UIButton> useButton(std::int64_t row) { return cast<UIButton>(cardOf(row)->subviews().at(0)); }
  std::shared_ptr<UILabel> dateLabel(std::int64_t row) { return cast<UILabel>(cardOf(row)->subviews().at(2)); }
  std::shared_ptr<UIView> navView() { return nav->view(); }
};

// With the clock at 20 January 2016, the card ending on the 19th is dropped. The record without
// dates and the one written with slashes cannot be judged expired, so they stay as rows 1 and 2.
TEST_F(CardScreen, RowsShowTheLastDayAndTheirButtonsHandTheIndexToTheMainScreen) {
  setLocalTime("Asia/Shanghai", "2016-01-20 10:00");
  storeCards({card("2016-01-17", "2016-02-14"), card(std::nullopt, std::nullopt), card("2016-01-17", "2016/02/20"),
              card("2016-01-17", "2016-01-19")});
  auto taker = std::make_shared<CardTaker>();
  open(taker);

  ASSERT_TRUE(screen->tableView());
  EXPECT_FALSE(screen->emptyView());
  EXPECT_EQ(screen->title(), "时长卡");
  ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3) << "the expired card was dropped";
  EXPECT_EQ(storedCards()->count(), 3u);
  // An end date in the yyyy-MM-dd form is shown with dots. An absent date and "2016/02/20" both
  // give an empty label, yet their rows keep a working button.
  const std::vector<std::string> dates = {"2016.02.14", "", ""};
  // Measured with the caption's text and font, so the expected start of the date follows the
  // font's metrics instead of a fixed number.
  const CGFloat labelWidth = VZTools::textHeightWithFont("有效期至：", UIFont::systemFontOfSize(12)).width;
  for (std::int64_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(cell(row));
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)).size.height,
              screen->cellHeight);
    EXPECT_EQ(UIButtonX::title(*useButton(row)), "立即使用");
    EXPECT_EQ(useButton(row)->tag(), row);
    ASSERT_TRUE(cast<UILabel>(cardOf(row)->subviews().at(1)));
    EXPECT_EQ(cast<UILabel>(cardOf(row)->subviews().at(1))->text(), "有效期至：");
    EXPECT_EQ(dateLabel(row)->text(), dates[static_cast<std::size_t>(row)]);
    EXPECT_EQ(dateLabel(row)->frame().origin.x, 153 + labelWidth);
    // The picture has a fixed size and is centred: on a screen 375 points wide its left edge is at
    // (375 - 300) / 2 = 37.5.
    EXPECT_EQ(cardOf(row)->frame(),
              CGRectMake((UIScreen::mainScreen()->bounds().size.width - 300) / 2, 0, 300, 96));
  }
  // Only the gap of 27 scales with the screen height; the 96 of the picture does not. A ratio of
  // 0.5 would give 13.5 + 96 = 109.5.
  EXPECT_EQ(screen->cellHeight, 27 * screen->fitHeightRatio() + 96);

  // The comparison below is against the complete list of events, so those recorded while opening
  // the screen must go first.
  UsageStatistics::clearRecordedCalls();
  // Row 2 follows a row with no dates, so the index handed over has to count such rows too.
  ASSERT_TRUE(useButton(2)->simulateTap());
  settle();
  EXPECT_EQ(top(), taker) << "popped to the main screen";
  EXPECT_EQ(taker->used, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(events(), (std::vector<std::string>{"event 130"}));
  EXPECT_EQ(storedCards()->count(), 3u) << "the card stays until the main screen's upgrade succeeds";
}

// Runs the same screen without and with cards, at a size where both scale factors differ from 1,
// and compares the frames with the scaled numbers.
TEST_F(CardScreen, TheListAndTheEmptyViewStandWhereTheyShouldOnASmallScreen) {
  // The size must be set before open(), because the layout is worked out from the screen's bounds.
  UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
  const CGSize title = VZTools::textHeightWithFont("活动细则", UIFont::systemFontOfSize(12));
  for (bool withCards : {false, true}) {
    SCOPED_TRACE(withCards ? "list" : "empty");
    // No clock is set here, so these end dates must not lie before the environment's starting day;
    // otherwise the cards would be pruned and the empty view would appear in the second round.
    storeCards(withCards ? std::vector<Id>{card("2026-01-01", "2026-02-01"), card("2026-01-01", "2026-02-02")}
                         : std::vector<Id>{});
    open(std::make_shared<CardTaker>());
    const CGFloat h = screen->fitHeightRatio(), w = screen->fitWidthRatio();
    // At a factor of 1 a scaled and an unscaled distance are equal, and the expectations below
    // could not tell 35 * h from 35.
    ASSERT_LT(h, 1);
    ASSERT_LT(w, 1);
    auto view = screen->view();
    // Forces the layout now, so the frames read below are final.
    view->layoutIfNeeded();
    const CGRect bounds = view->bounds();
    auto button = screen->introduceButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame().size, CGSizeMake(title.width + 42, title.height + 20));
    EXPECT_EQ(CGRectGetMidX(button->frame()), CGRectGetMidX(bounds));
    // The button's distance from the bottom scales when the list is shown and stays at 35 points
    // over the empty view.
    EXPECT_EQ(CGRectGetMaxY(button->frame()), bounds.size.height - (withCards ? 35 * h : 35));
    if (withCards) {
      auto table = screen->tableView();
      EXPECT_EQ(table->frame().origin.y, 32 * h);
      EXPECT_EQ(table->frame().size.width, 320);
      // The space kept below the table is the button's margin, 35 * h, plus its height,
      // title.height + 20. Changing either one in the screen means changing the table's height
      // with it.
      EXPECT_EQ(CGRectGetMaxY(table->frame()), bounds.size.height - (35 * h + title.height + 20));
      EXPECT_EQ(CGRectGetMaxY(table->frame()), button->frame().origin.y) << "the table ends where the button starts";
    } else {
      auto empty = screen->emptyView();
      ASSERT_TRUE(empty);
      EXPECT_FALSE(screen->tableView());
      EXPECT_EQ(empty->frame(), bounds);
      auto bird = empty->subviews().at(0);
      auto note = cast<UILabel>(empty->subviews().at(1));
      ASSERT_TRUE(note);
      // Width and height scale by their own factors, so the picture may be stretched. With w = 0.8
      // it would be 100 wide and start at x = (320 - 100) / 2 = 110.
      EXPECT_EQ(bird->frame(), CGRectMake((320 - 125 * w) / 2, 165 * h, 125 * w, 114 * h));
      EXPECT_EQ(note->text(), "暂无体验时长卡");
      EXPECT_EQ(note->frame().origin.y, 316 * h);
    }
    // Both rounds share one fixture, so the window, navigation controller and screen of this round
    // are released, and pending work is run, before open() builds the next set.
    window.reset();
    nav.reset();
    screen.reset();
    env.runUntilIdle();
  }
}

// Follows isShow and the overlay separately: the flag changes inside the call, while the overlay
// leaves the navigation view only when the slide down has ended.
TEST_F(CardScreen, TheRulesPanelSlidesUpAndDownOverOneSecondAndOpensOnlyOnce) {
  open(std::make_shared<CardTaker>());
  const CGRect area = navView()->bounds();
  ASSERT_FALSE(screen->isShow);
  screen->onPressIntroduceDomnBT();  // closing while down: nothing
  EXPECT_TRUE(overlays(navView()).empty());

  ASSERT_TRUE(screen->introduceButton()->simulateTap());
  EXPECT_TRUE(screen->isShow);
  auto overlay = screen->actIntroduceVeiw();
  auto panel = screen->introduceView();
  ASSERT_TRUE(overlay && panel);
  EXPECT_EQ(overlays(navView()).size(), 1u) << "on the navigation view, over the bar";
  EXPECT_EQ(overlay->frame(), area);
  env.fastForwardBy(1.0);
  // The panel rests on the bottom edge when up and just below it when down. In an area 667 high
  // its y is 417 when open and 667 when closed.
  EXPECT_EQ(panel->frame(), CGRectMake(0, area.size.height - 250, area.size.width, 250));

  screen->onPressIntroduceUPBT();  // a second open while up: nothing
  // Comparing the pointers shows that the same overlay is still there, neither replaced nor
  // doubled.
  EXPECT_EQ(overlays(navView()), (std::vector<std::shared_ptr<UIView>>{overlay}));

  screen->onPressIntroduceDomnBT();
  EXPECT_FALSE(screen->isShow) << "at once, not when the slide ends";
  // The two steps stand on either side of the end of the slide: at 0.9 seconds the overlay is
  // still attached, at 1.1 it is gone.
  env.fastForwardBy(0.9);
  EXPECT_EQ(overlays(navView()).size(), 1u) << "still sliding";
  env.fastForwardBy(0.2);
  // `panel` is held by this test, so its final frame can be read after the overlay has left the
  // view tree.
  EXPECT_EQ(panel->frame(), CGRectMake(0, area.size.height, area.size.width, 250));
  EXPECT_TRUE(overlays(navView()).empty());

  // Open again from the dimmed area's tap away: a new overlay each time.
  screen->onPressIntroduceUPBT();
  env.fastForwardBy(1.0);
  auto again = screen->actIntroduceVeiw();
  ASSERT_TRUE(again);
  // The first overlay is still held here, so the new one cannot have been given the same address
  // and the comparison is meaningful.
  EXPECT_NE(again, overlay);
  // The first subview is the rearmost, so the dimming button lies behind the panel and takes the
  // taps that miss it.
  auto dimming = cast<UIButton>(again->subviews().at(0));
  ASSERT_TRUE(dimming->simulateTap());
  EXPECT_FALSE(screen->isShow);
  env.fastForwardBy(1.0);
  EXPECT_TRUE(overlays(navView()).empty());
}

// The screen trusts its own isShow flag and does not look at the view tree. Closing the panel or
// leaving the screen lowers the flag; removing the overlay from outside does not.
TEST_F(CardScreen, LeavingTheScreenClosesThePanelButTheMainScreensRemovalLeavesItMarkedUp) {
  auto taker = std::make_shared<CardTaker>();
  open(taker);
  screen->onPressIntroduceUPBT();
  settle();
  // The main screen clears pop-ups by the overlay's tag before it opens a purchase screen.
  navView()->viewWithTag(ShichangKaViewController::kIntroduceOverlayTag)->removeFromSuperview();
  EXPECT_TRUE(screen->isShow);
  // The flag is still up, so this call returns without building an overlay.
  screen->onPressIntroduceUPBT();
  EXPECT_TRUE(overlays(navView()).empty()) << "the rules button does nothing until the screen is left";

  nav->popViewControllerAnimated(true);
  settle();
  EXPECT_FALSE(screen->isShow);

  // Leaving with the panel up slides it away.
  nav->pushViewControllerAnimated(screen, true);
  // The same screen object is pushed again, so its state carries over; the panel can open below
  // only because leaving lowered the flag.
  settle();
  screen->onPressIntroduceUPBT();
  settle();
  ASSERT_EQ(overlays(navView()).size(), 1u);
  nav->popViewControllerAnimated(true);
  // Read before any time passes: the pop itself lowers the flag, and the slide then needs its
  // second to remove the overlay.
  EXPECT_FALSE(screen->isShow);
  env.fastForwardBy(1.0);
  EXPECT_TRUE(overlays(navView()).empty());
}

// Only the first stored record counts, and each of its two dates falls back to its default on its
// own.
TEST_F(CardScreen, TheRulesTextTakesTheFirstCardsDatesOrTheDefaults) {
  struct Case {
    const char* what;
    std::vector<Id> cards;
    const char* validity;
  };
  // An empty first record is not skipped in favour of the second. In the last case "2026.01.10"
  // does not fit the pattern, so the default start of 17 January 2016 is paired with the card's
  // own end of 1 February 2026.
  const std::vector<Case> cases = {
      {"no cards", {}, "有效期为2016年01月17日-2016年02月14日。"},
      {"an empty first record", {card(std::nullopt, std::nullopt), card("2026-01-10", "2026-02-01")},
       "有效期为2016年01月17日-2016年02月14日。"},
      {"the first card's dates", {card("2026-01-10", "2026-02-01"), card("2026-01-11", "2026-02-02")},
       "有效期为2026年01月10日-2026年02月01日。"},
      {"a start date in another pattern", {card("2026.01.10", "2026-02-01")}, "有效期为2016年01月17日-2026年02月01日。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    storeCards(c.cards);
    open(std::make_shared<CardTaker>());
    ASSERT_TRUE(screen->introduceButton()->simulateTap());
    auto rules = wrappedLabel(screen->introduceView());
    ASSERT_TRUE(rules);
    const std::string text = rules->text();
    EXPECT_EQ(text.rfind("分享即刻获得2小时免费体验时长卡", 0), 0u);
    // The search text includes the blank line before the validity sentence and the sentence after
    // it, so a match also proves its place between them.
    EXPECT_NE(text.find(std::string("\n\n") + c.validity + "\n每个家庭宽带每天可以发起2次试用提速。\n"), std::string::npos)
        << text;
    // Both lengths count UTF-8 bytes, so the tail lines up although the text is Chinese. A text
    // shorter than this ending would make substr throw.
    EXPECT_EQ(text.substr(text.size() - std::string("最终解释权归岚舟公司所有。").size()), "最终解释权归岚舟公司所有。");
    // Asks for the style at the first character; the null pointer means that the range it covers
    // is not wanted.
    auto style = cast<NSParagraphStyle>(rules->attributedText()->attributeAtIndexEffectiveRange(NSParagraphStyleAttributeName, 0, nullptr));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->lineSpacing(), 5);
    // Each case needs a screen that is opened after its cards were stored.
    window.reset();
    nav.reset();
    screen.reset();
    env.runUntilIdle();
  }
}

// Using a card on the real main screen against the sandbox's line.
struct CardUse : CardScreen {
  sandbox::OperatorSandbox portal;
  std::shared_ptr<RootViewController> root;

  void SetUp() override {
    CardScreen::SetUp();
    // The client's settings are applied before a main screen exists, because start() makes it send
    // requests at once.
    testsupport::applyClientSettings(portal);
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    portal.setState(sandbox::LineState{});
  }
  void TearDown() override {
    root.reset();
    CardScreen::TearDown();
  }
  // Runs until every request sent is answered and its reply handled, and what that sends too.
  void net() {
    auto& engine = platform::net::CurlEngine::instance();
    // Handling a reply may send a further request. Each round waits until none is active, runs the
    // work that is due now and returns if that started nothing new. The limit of 100 rounds turns
    // an endless exchange into a failure.
    for (int round = 0; round < 100; ++round) {
      ASSERT_TRUE(env.runUntil([&] { return engine.activeCount() == 0; }));
      env.fastForwardBy(0);
      if (engine.activeCount() == 0) return;
    }
    FAIL() << "the requests never settled";
  }
  // The main screen started for the user, its first requests answered, the card screen over it.
  void start(const std::optional<MemberTestAccount>& user, std::vector<Id> cards) {
    // Cards and account are in place before the main screen is made, so its first requests already
    // go out for this user.
    storeCards(std::move(cards));
    signInForTest(user);
    root = RootViewController::init();
    host->root = root;
    showInWindow(root);
    // The first replies must be handled before the card screen covers the main screen, so that a
    // card is used on a main screen that has finished starting.
    net();
    screen = std::make_shared<ShichangKaViewController>();
    nav->pushViewControllerAnimated(screen, true);
    settle();
    ASSERT_EQ(top(), screen);
    // Drops what was recorded during the start, so reported() sees only what using a card adds.
    UsageStatistics::clearRecordedCalls();
  }
  std::vector<std::string> storedEnds() {
    std::vector<std::string> out;
    // There may be no list under the key, which reads here as no cards.
    auto list = storedCards();
    if (list)
      for (const auto& r : list->items()) out.push_back(DurationCardRecord::endTime(r).value_or("-"));
    return out;
  }
};

// Covers the whole path of a card: the tap pops to the main screen and hands it the index, the
// main screen sends its upgrade, and the card is removed only after the reply. Event 130 belongs
// to the tap and event 131 to the success.
TEST_F(CardUse, TheMainScreenSpeedsUpOnTheCardAndRemovesItOnceTheUpgradeSucceeds) {
  start(std::nullopt, {card("2026-01-01", "2026-02-01"), card("2026-01-01", "2026-02-02"),
                       card("2026-01-01", "2026-02-03")});
  ASSERT_FALSE(root->readout().recentScreenStates.empty());
  // The upgrade is expected to start straight from the tap, so the main screen has to be ready
  // first.
  ASSERT_EQ(root->readout().recentScreenStates.back(), MainScreenStates::ready);
  ASSERT_TRUE(useButton(1)->simulateTap());
  EXPECT_EQ(top(), root);
  // Read before net(), so the flag and the index were set within the tap, without waiting for a
  // reply.
  EXPECT_TRUE(root->readout().isUseShichangka);
  EXPECT_EQ(root->readout().shichangkaIndex, 1);
  EXPECT_TRUE(reported("event 130"));
  net();
  EXPECT_EQ(root->readout().recentScreenStates.back(), MainScreenStates::upgraded);
  // The start dates are equal, so the end dates tell which card went: the middle one, at index 1.
  EXPECT_EQ(storedEnds(), (std::vector<std::string>{"2026-02-01", "2026-02-03"}));
  EXPECT_TRUE(reported("event 131"));
  EXPECT_EQ(root->readout().useShichangkaCount, 1);
}

// The card ending on 2 February is chosen at index 1. After the insertion index 1 holds the one
// ending on 1 February, so removing by index alone would take the wrong card.
TEST_F(CardUse, ACardAddedInFrontBeforeTheUpgradeSucceedsLeavesTheChosenCardToBeRemoved) {
  start(std::nullopt, {card("2026-01-01", "2026-02-01"), card("2026-01-01", "2026-02-02")});
  ASSERT_TRUE(useButton(1)->simulateTap());
  // These are newly made records, so the chosen card has to be found again by its content and not
  // by object identity.
  storeCards({card("2026-01-01", "2026-03-01"), card("2026-01-01", "2026-02-01"), card("2026-01-01", "2026-02-02")});
  net();
  ASSERT_FALSE(root->readout().recentScreenStates.empty());
  EXPECT_EQ(root->readout().recentScreenStates.back(), MainScreenStates::upgraded);
  EXPECT_EQ(storedEnds(), (std::vector<std::string>{"2026-03-01", "2026-02-01"}));
}

// The refusal comes after the tap has been counted: event 130 is there, event 131 is not, and the
// flag set for the use is lowered again, so a later upgrade does not count as one on a card.
TEST_F(CardUse, ASubAccountIsRefusedTheCardIsKeptAndTheUseStillCounted) {
  start(signedInUser(0, 0, true), {card("2026-01-01", "2026-02-01")});
  ASSERT_TRUE(useButton(0)->simulateTap());
  net();
  EXPECT_EQ(top(), root);
  EXPECT_EQ(toastText(), "子账号,不支持提速!");
  EXPECT_FALSE(root->readout().isUseShichangka);
  EXPECT_TRUE(reported("event 130"));
  EXPECT_FALSE(reported("event 131"));
  EXPECT_EQ(storedEnds(), (std::vector<std::string>{"2026-02-01"}));
}

}  // namespace
