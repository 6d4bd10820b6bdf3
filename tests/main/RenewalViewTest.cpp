// The renewal reminder's pop-up: its marked span, its placement, the 3 s before it can be closed,
// and the renew button's roads to the purchase screens.
#include <gtest/gtest.h>

#include "tests/support/MemberTestAccounts.h"
#include "foundation/UIColor+X.h"
#include "main/RemindMemberRenewView.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;

namespace {


// The highlighted span of a reminder text as shown: its characters, or "" for none.
std::string highlighted(const NSAttributedString& text) {
  std::string out;
  // Runs are joined without a separator, so a second highlighted span would lengthen the result:
  // with both spans of "{{限时}}续费{{8折}}" coloured it would give "限时8折", and the row expecting "限时"
  // would fail.
  for (const auto& run : text.runs()) {
    auto it = run.attributes.find(NSForegroundColorAttributeName);
    auto colour = it == run.attributes.end() ? nullptr : cast<UIColor>(it->second);
    // The colours are compared with isEqual and not by pointer, as the expected one is made afresh
    // here. A run without a colour leaves `colour` null and is passed over.
    if (colour && colour->isEqual(UIColorX::colorWithHexString("#ff6262").get()))
      out += text.attributedSubstringFromRange(run.range)->string();
  }
  return out;
}

// Removal and highlighting are separate rules. In "{{限时}}续费{{8折}}" both pairs of markers go, but
// 8折 stays plain. In "先}}结尾{{再开头}}" the early "}}" is dropped and closes nothing; the span starts
// at the first "{{" and ends at the "}}" after it.
TEST(RenewalViewText, MarkersAreRemovedAndOnlyTheFirstSpanIsHighlighted) {
  platform::testkit::TestEnvironment env;
  struct Row {
    const char* message;
    const char* shown;
    const char* marked;
  } rows[] = {
      {"您的会员服务将在3日后到期", "您的会员服务将在3日后到期", ""},
      {"续费立享{{8折}}优惠", "续费立享8折优惠", "8折"},
      {"{{限时}}续费{{8折}}", "限时续费8折", "限时"},
      {"只有开头{{没有结尾", "只有开头没有结尾", ""},  // no later "}}": no markers, nothing marked
      {"先}}结尾{{再开头}}", "先结尾再开头", "再开头"},
      {"{{}}空的", "空的", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    auto text = RemindMemberRenewView::reminderText(row.message);
    EXPECT_EQ(text->string(), row.shown);
    EXPECT_EQ(highlighted(*text), row.marked);
  }
}

// Puts a plain root screen in the window and makes its host the application delegate, so the
// pop-up is shown over a known screen. That root is also what the renew test expects on top when
// no purchase screen opens.
struct Popup : ScreenFixture {
  std::shared_ptr<MainScreenHost> host = std::make_shared<MainScreenHost>();
  void SetUp() override {
    ScreenFixture::SetUp();
    host->root = std::make_shared<UIViewController>();
    showInWindow(host->root);
    UIApplication::sharedApplication()->setDelegate(host);
    // Setting up may record calls of its own; clearing them last leaves events() with what the
    // pop-up itself causes.
    UsageStatistics::clearRecordedCalls();
  }
  void TearDown() override {
    UIApplication::sharedApplication()->setDelegate(nullptr);
    // The renew test turns the switch on for some rows, and a failed ASSERT can leave it in the
    // middle of one. Turning it off here keeps that from reaching the next test.
    setPaySwitch(false);
    ScreenFixture::TearDown();
  }
  std::shared_ptr<RemindMemberRenewView> show(const std::string& source = "zbqs_ios_xf_super_006") {
    auto view = std::make_shared<RemindMemberRenewView>(source, "续费立享{{8折}}优惠");
    view->show();
    // Runs what is already due without using up the 3 s, so a test still has the whole wait ahead
    // of it when show() returns.
    env.runUntilIdle();
    return view;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& c : UsageStatistics::recordedCalls())
      if (c.description().rfind("event ", 0) == 0) out.push_back(c.description());
    return out;
  }
};

// The waits of 2.9 s and 0.2 s stand on either side of the 3 s mark. Three taps are refused before
// it, and the exact event list at the end shows that none of them was recorded.
TEST_F(Popup, CoversTheWindowAndClosesOnlyAfterTheCloseButtonFadedIn) {
  auto view = show();
  EXPECT_EQ(view->superview(), nav->view());
  EXPECT_EQ(view->frame(), nav->view()->bounds());
  // Placed by its constraints on the 375 × 667 screen.
  EXPECT_EQ(view->deletImage()->frame(), (CGRect{{330, 49}, {24, 128}}));
  // The card is centred across the screen, 21 + 333 + 21 = 375, and starts where the close image
  // ends, 49 + 128 = 177.
  EXPECT_EQ(view->card()->frame(), (CGRect{{21, 177}, {333, 299}}));
  // 65 + 203 + 65 = 333, the card's width, so the button sits in the middle of the card.
  EXPECT_EQ(view->renewButton()->frame(), (CGRect{{65, 222}, {203, 48}}));
  EXPECT_EQ(view->messageLabel()->frame().origin, (CGPoint{24, 35}));

  EXPECT_FALSE(view->backBT()->simulateTap());
  EXPECT_FALSE(view->deletImage()->simulateTap());
  env.fastForwardBy(2.9);
  EXPECT_FALSE(view->backBT()->simulateTap());
  env.fastForwardBy(0.2);
  EXPECT_TRUE(view->backBT()->simulateTap());
  EXPECT_FALSE(view->superview());
  EXPECT_EQ(events(), (std::vector<std::string>{"event 150", "event 152"}));
}

// Each row signs in and sets the switch before the pop-up is shown. The pop-up must go away in
// every row, also where the user gets a prompt and stays on the root screen.
TEST_F(Popup, RenewGoesToThePurchaseScreenThePaySwitchChooses) {
  struct Row {
    const char* name;
    MemberTestAccount user;
    bool paySwitch;
    const char* prompt;
    const char* screen;  // "third", "member" or null
  } rows[] = {
      {"sub-account", signedInUser(1, 5, true), true, "子账户不支持购买会员", nullptr},
      {"upgrade user, switch off", signedInUser(1, 3), false, "iOS暂不支持付费升级,请到PC端完成会员升级", nullptr},
      {"upgrade user, switch on", signedInUser(1, 3), true, "", "third"},
      {"suspended upgrade user, switch on", signedInUser(2, 3), true, "您是暂停会员，请到网页激活会员后再付费", nullptr},
      {"super member, switch off", superMember(), false, "", "member"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    signInForTest(row.user);
    setPaySwitch(row.paySwitch);
    auto view = show();
    EXPECT_TRUE(view->renewButton()->simulateTap());
    // The pop-up's own prompt, read before the store screen's product request (no pay service
    // here) can put up its failure.
    EXPECT_EQ(toastText(), row.prompt);
    settle();
    EXPECT_FALSE(view->superview());
    auto pushed = top();
    if (!row.screen) {
      EXPECT_EQ(pushed, host->root);
    } else if (std::string(row.screen) == "third") {
      // The ASSERT guards the next line, which would otherwise follow a null pointer if another
      // screen had been pushed.
      ASSERT_TRUE(cast<ThirdPayViewController>(pushed));
      EXPECT_EQ(cast<ThirdPayViewController>(pushed)->framSource(), "zbqs_ios_xf_super_006");
    } else {
      EXPECT_TRUE(cast<MemberPayViewController>(pushed));
    }
    // Back to the root screen, so that a screen left from this row can't pass for the result of
    // the next.
    if (pushed != host->root) nav->popToRootViewControllerAnimated(false);
    settle();
    // The third row expects no prompt right after the second has shown one, so the notice is taken
    // down between rows.
    YJPrivateTools::removeNotify();
  }
}

}  // namespace
