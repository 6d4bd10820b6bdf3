// The second-generation main screen in a window, on the mock clock: driven by the speed-up
// service against the sandbox's portal over loopback, or by view models handed in where a case
// needs one.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/support/ClientSettings.h"
#include "tests/support/CoreServiceSettling.h"
#include "tests/support/MemberTestAccounts.h"
#include "main/AppDelegate.h"
#include "main/RootViewController_v2.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "accounts/LoginViewController.h"
#include "platform/net/CurlEngine.h"
#include "promotions/KnowUseInfoViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/api/ZJPortalServer.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;

namespace {

constexpr const char* kReadyText = "当前带宽可由20M提升至50M";
// A picture inside attributed text takes up one such character, so a label that begins with it has
// the picture in front.
const std::string kPicture = NSTextAttachment::kAttachmentCharacter;

// Without a tip argument the model gets none. Tests give a tip to models that are shown too
// briefly to catch their label, and read it back from the toast.
std::shared_ptr<RootViewModel> made(RootViewModelState state, const std::string& label,
                                    std::optional<std::string> tip = std::nullopt) {
  auto m = RootViewModel::modelWithState(state);
  m->setLabelString(label);
  m->setTip(std::move(tip));
  return m;
}

// The sandbox answers over a real connection while timers follow the mock clock, so a test has to
// drive two things: net() for requests, and the clock for the needle, countdowns and fades. Tests
// with several cases call TearDown() and SetUp() between them on this same fixture object.
struct SecondScreen : ScreenFixture {
  sandbox::OperatorSandbox portal;
  std::shared_ptr<RootViewController_v2> root;

  void SetUp() override {
    ScreenFixture::SetUp();
    testsupport::applyClientSettings(portal);
    // A fixed zone keeps results independent of the machine's own; TearDown() gives the default
    // back.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    portal.setState(sandbox::LineState{});
    // The sandbox is kept from case to case within a test, so its log is emptied here. Request
    // counts in a test then cover the current case.
    portal.server().clearLog();
  }
  void TearDown() override {
    // The screen is let go while the environment it runs on is still in place, before the base
    // class takes that down.
    root.reset();
    ScreenFixture::TearDown();
    NSTimeZone::setDefaultTimeZone(nullptr);
  }

  // The portal's address set and this user signed in; a case after the first starts with fresh
  // shared objects.
  void prepare(std::optional<MemberTestAccount> user) {
    // The reset comes first because the lines after it set up shared objects, the portal server
    // among them, which it would otherwise undo.
    if (prepared_) env.resetSharedObjects();
    prepared_ = true;
    ZJServer::isOnline(false);
    auto portalServer = ZJPortalServer::sharedServer();
    // Both addresses lead to the sandbox, so no request goes elsewhere whichever of the two is
    // used.
    portalServer->setOnlineURL(portal.baseURL());
    portalServer->setOfflineURL(portal.baseURL());
    signInForTest(user);
  }
  // The screen shown for this user, the line read (state 1) and the dial settled in state 1.
  void start(std::optional<MemberTestAccount> user = std::nullopt) {
    prepare(user);
    root = std::make_shared<RootViewController_v2>();
    showInWindow(root);
    net();
    // net() brings the reply, but the needle then needs time of its own to reach its place. Tests
    // that measure dial movement rely on starting from rest.
    env.fastForwardBy(3);
    // An ASSERT in a helper ends the helper and not the test that called it.
    ASSERT_TRUE(root->model());
    ASSERT_EQ(root->model()->state(), RootViewModelStateReady);
    ASSERT_EQ(root->dialView->state(), ZJDialViewState::unaccelerate);
    // What starting the screen recorded is dropped, so events() begins with the test's own
    // actions.
    UsageStatistics::clearRecordedCalls();
  }

  bool settled() { return testsupport::coreServiceSettled(*JVCoreService::sharedService()); }
  // Runs until every request sent is answered and handled, and what that sends too.
  void net() { testsupport::settleCoreService(env, *JVCoreService::sharedService()); }
  // Settles the requests after the clock has moved, since timers that fire on the way may send
  // some.
  void after(double seconds) {
    env.fastForwardBy(seconds);
    net();
  }
  // Moves the clock in small steps until `done` (at most `limit` seconds).
  ::testing::AssertionResult until(const std::function<bool()>& done, double limit = 5) {
    // The condition is looked at before each step, so one that already holds costs no time. Small
    // steps stop the clock within about 0.05 s of the change, which lets a test see states that
    // one long jump would pass. Requests aren't settled here.
    for (double t = 0; t <= limit; t += 0.05) {
      if (done()) return ::testing::AssertionSuccess();
      env.fastForwardBy(0.05);
    }
    return ::testing::AssertionFailure() << "not within " << limit << " s";
  }
  std::string label() const { return root->descriptionLabel->text(); }
  std::string title() const { return root->bigButton->titleForState(UIControlStateNormal); }
  // The statistics events (page views left out).
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& call : UsageStatistics::recordedCalls())
      if (call.description().rfind("event ", 0) == 0) out.push_back(call.description());
    return out;
  }
  std::size_t notifications() const { return UIApplication::sharedApplication()->scheduledLocalNotifications().size(); }
  // Stays true through TearDown() and SetUp(), as the fixture object is the same; this is how
  // prepare() knows that a later case has begun.
  bool prepared_ = false;
  // Returns after the reply has been handled. A test that needs the moment before the reply taps
  // the button itself.
  bool tapBigButton() {
    const bool tapped = root->bigButton->simulateTap();
    net();
    return tapped;
  }
};

}  // namespace

// A model that must wait for the needle stays in statesQueue, and model() keeps returning the one
// on show. Whatever arrives meanwhile joins the end of the queue, whether or not it would have to
// wait by itself.
TEST_F(SecondScreen, ASpedUpModelWaitsForTheDialAndLaterModelsKeepTheirOrder) {
  start();
  ASSERT_EQ(label(), kReadyText);
  ASSERT_EQ(title(), "立即试用");

  auto held = made(RootViewModelStateUpgraded, "H", "tip H");
  root->setModel(held);
  EXPECT_TRUE(root->needWait);
  EXPECT_EQ(label(), kReadyText) << "the text waits for the dial";
  EXPECT_EQ(title(), "立即试用");
  EXPECT_EQ(root->model()->state(), RootViewModelStateReady);

  // Two arriving meanwhile: behind it. The first is in state 3 already (no needle movement), so
  // the second follows it at once.
  auto sameState = made(RootViewModelStateUpgraded, "A", "tip A");
  auto moving = made(RootViewModelStateUpgrading, "B");
  auto last = made(RootViewModelStateFailed, "D");
  for (const auto& m : {sameState, moving, last}) root->setModel(m);
  // The held model counts too: H, A, B and D.
  EXPECT_EQ(root->statesQueue.size(), 4u);
  EXPECT_EQ(label(), kReadyText);

  // When the needle arrives, H, A and B are shown in one go, which leaves D. The label has already
  // moved on to B by then, so A is known by its tip.
  ASSERT_TRUE(until([&] { return root->model() == moving; }));
  EXPECT_FALSE(root->needWait);
  EXPECT_EQ(label(), "B");
  EXPECT_EQ(toastText(), "tip A") << "the held model, then the one behind it";
  EXPECT_EQ(root->statesQueue.size(), 1u) << "the last waits for the needle";

  // A ready model now, while one is still held: it does not overtake it.
  auto overtaking = made(RootViewModelStateReady, "C");
  // needWait is false at this point, so the flag alone doesn't say that a new model may be shown:
  // D is still in the queue and C has to line up behind it.
  root->setModel(overtaking);
  EXPECT_EQ(label(), "B");
  ASSERT_TRUE(until([&] { return root->model() == last; }));
  EXPECT_EQ(label(), "D");
  ASSERT_TRUE(until([&] { return root->model() == overtaking; }));
  EXPECT_EQ(label(), "C");
  EXPECT_TRUE(root->statesQueue.empty());
  // More time than the needle needs, to show that no late report changes the model and that the
  // dial ends where the last model puts it.
  env.fastForwardBy(3);
  EXPECT_EQ(root->dialView->state(), ZJDialViewState::unaccelerate);
  EXPECT_EQ(root->model(), overtaking);
}

TEST_F(SecondScreen, HeldModelsNeverStallNorChangeOrderOnTheWayToState3) {
  start();
  // From standby the dial passes 1 and 2 before 3, reporting each: the held ones keep waiting
  // in their order.
  root->setModel(made(RootViewModelStateQuerying, "querying"));
  // Gives the dial time to reach standby, so that its way to state 3 leads through the states
  // between.
  env.fastForwardBy(1);
  auto held = made(RootViewModelStateUpgraded, "H", "tip H");
  auto second = made(RootViewModelStateUpgraded, "X", "tip X");
  auto third = made(RootViewModelStateReady, "Y");
  for (const auto& m : {held, second, third}) root->setModel(m);
  ASSERT_TRUE(until([&] { return root->model() == third; }));
  // H and X both carry tips and X's is the one left, so X was shown after H. Y has none and leaves
  // the toast alone.
  EXPECT_EQ(toastText(), "tip X");
  EXPECT_EQ(label(), "Y");

  // From the disabled state the dial takes state 3 at once and reports nothing: the model is
  // shown at once and the next is not held up.
  root->setModel(made(RootViewModelStateFailed, "F"));
  // The dial has to be at rest in the disabled state first; the ASSERT below makes sure the next
  // step starts from there.
  env.fastForwardBy(3);
  ASSERT_EQ(root->dialView->state(), ZJDialViewState::disable);
  root->setModel(made(RootViewModelStateUpgraded, "at once"));
  // The clock isn't moved between setModel and this line, so the text can't have waited for a dial
  // report.
  EXPECT_EQ(label(), kPicture + "at once");
  EXPECT_FALSE(root->needWait);
  root->setModel(made(RootViewModelStateReady, "next"));
  EXPECT_EQ(label(), "next");
}

TEST_F(SecondScreen, LinksOpenTheirPagesAndASpedUpTextShowsTheSuccessPicture) {
  start();
  struct Case {
    std::int32_t moreInfoType;
    std::string text;
  };
  for (const Case& c : {Case{0, "L"}, Case{1, "L，查看详情"}, Case{2, "L，连接Wifi"}}) {
    SCOPED_TRACE(c.moreInfoType);
    auto m = made(RootViewModelStateReady, "L");
    m->setMoreInfoType(c.moreInfoType);
    root->setModel(m);
    EXPECT_EQ(label(), c.text);
    const auto& recognisers = root->descriptionLabel->gestureRecognizers();
    // The second linked model follows the first and there is still one recogniser, so they don't
    // pile up on the label.
    EXPECT_EQ(recognisers.size(), c.moreInfoType == 0 ? 0u : 1u) << "attached only with a link";
    if (c.moreInfoType != 0) {
      auto text = root->descriptionLabel->attributedText();
      // The last character belongs to the link and the first to the model's own text, so these two
      // places show that the underline covers the link and not the whole label.
      EXPECT_EQ(platform::integerValue(text->attributeAtIndexEffectiveRange(NSUnderlineStyleAttributeName,
                                                                            text->length() - 1, nullptr)),
                1)
          << "the link is underlined";
      EXPECT_FALSE(text->attributeAtIndexEffectiveRange(NSUnderlineStyleAttributeName, 0, nullptr));
    }
  }

  // The usage instructions, with event 141.
  auto details = made(RootViewModelStateReady, "L");
  details->setMoreInfoType(1);
  root->setModel(details);
  ASSERT_TRUE(root->clickLabel()->simulateTap());
  settle();
  EXPECT_TRUE(cast<KnowUseInfoViewController>(top()));
  EXPECT_EQ(events(), std::vector<std::string>{"event 141"});
  // Back to the main screen, as the Wi-Fi case below checks that it stays on top.
  nav->popViewControllerAnimated(false);
  settle();

  // The Wi-Fi settings cannot be opened here: the prompt instead.
  auto wifi = made(RootViewModelStateReady, "L");
  wifi->setMoreInfoType(2);
  root->setModel(wifi);
  ASSERT_TRUE(root->clickLabel()->simulateTap());
  EXPECT_EQ(toastText(), "请到系统设置中连接Wifi");
  EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());
  EXPECT_EQ(top(), root);

  // State 3: the picture in front, lowered by a fifth of its height; the link is gone.
  root->setModel(made(RootViewModelStateUpgraded, "已提速"));
  // The label keeps the old text until the dial reaches state 3, so it can't be read straight
  // after setModel.
  ASSERT_TRUE(until([&] { return !root->needWait; }));
  EXPECT_EQ(label(), kPicture + "已提速");
  auto text = root->descriptionLabel->attributedText();
  auto attachment = cast<NSTextAttachment>(text->attributeAtIndexEffectiveRange(NSAttachmentAttributeName, 0, nullptr));
  ASSERT_TRUE(attachment);
  ASSERT_TRUE(attachment->image());
  EXPECT_EQ(attachment->image()->name(), "root_update_success");
  const CGSize size = attachment->image()->size();
  // A negative y puts the picture below the baseline: one 20 high would sit 4 lower.
  EXPECT_EQ(attachment->bounds().origin.y, -size.height / 5);
  EXPECT_EQ(attachment->bounds().size.width, size.width);
  // The model before this one had a link, so its recogniser must have been removed.
  EXPECT_TRUE(root->descriptionLabel->gestureRecognizers().empty());
}

// The notification needs three things together: 60 s since the stop, the app in the background and
// the model still ready. Two of the rounds each take one of the last two away and expect nothing.
TEST_F(SecondScreen, AStopFallsBackAtOnceAndTellsInTheBackgroundOnlyWhileStillReady) {
  enum class Then { StaysReady, ModelChanges, StaysActive };
  for (Then then : {Then::StaysReady, Then::ModelChanges, Then::StaysActive}) {
    SCOPED_TRACE(static_cast<int>(then));
    start(superMember());
    ASSERT_EQ(title(), "立即加速");
    ASSERT_TRUE(tapBigButton());
    ASSERT_TRUE(until([&] { return root->model()->state() == RootViewModelStateUpgraded; }));
    EXPECT_EQ(label(), kPicture + "当前带宽已由20M提升至50M");
    EXPECT_EQ(title(), "停止加速");

    if (then != Then::StaysActive)
      UIApplication::sharedApplication()->setApplicationState(UIApplicationStateBackground);
    // The count is compared with this value later, so notifications scheduled earlier don't
    // matter.
    const std::size_t before = notifications();
    // Tapped directly and not through tapBigButton(), which would settle the recover reply before
    // the falling-back text could be read.
    ASSERT_TRUE(root->bigButton->simulateTap());
    EXPECT_EQ(label(), "带宽正由50M回落至20M...") << "at once";
    net();
    // Counted once the transfer has settled: the request leaves on the transfer thread.
    EXPECT_EQ(portal.server().requestCount("/v2/recover"), 1u);
    EXPECT_EQ(root->model()->state(), RootViewModelStateReady) << "the recover reply";
    // One model in another state is enough to cancel the notice; it comes well before the 60 s are
    // over.
    if (then == Then::ModelChanges) root->setModel(made(RootViewModelStateQuerying, "again"));
    // 59 s and then 1 s, to show that the notice comes at the full minute and not earlier.
    after(59);
    EXPECT_EQ(notifications(), before);
    after(1);
    if (then == Then::StaysReady) {
      ASSERT_EQ(notifications(), before + 1);
      auto notice = MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(2, 20, 50);
      auto note = UIApplication::sharedApplication()->scheduledLocalNotifications().back();
      EXPECT_EQ(note->alertBody, platform::stringValue(notice->objectForKey("message")));
      // The pay source travels under two different keys: "notiypaysouce" in the notice,
      // "paysource" in the notification's userInfo.
      EXPECT_EQ(platform::stringValue(note->userInfo->objectForKey("paysource")),
                platform::stringValue(notice->objectForKey("notiypaysouce")));
    } else {
      EXPECT_EQ(notifications(), before);
    }
    // Run by hand for a fresh screen in each round. The last SetUp() is matched by the TearDown()
    // the test framework calls at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(SecondScreen, AFiveMinuteTrialCountsDownThenEndsInTheTrialOverView) {
  start();
  ASSERT_TRUE(tapBigButton());
  const auto tapEvents = events();
  // The two events looked at below must exist before they are indexed; later ones are left open.
  ASSERT_GE(tapEvents.size(), 2u);
  EXPECT_EQ(tapEvents[0], "event 104");
  EXPECT_EQ(tapEvents[1], "event 143") << "a trial user";
  ASSERT_TRUE(until([&] { return root->trailTimer != nullptr; }));
  EXPECT_EQ(label(), "试用倒计时：00:05:00");
  EXPECT_TRUE(root->isTrail);
  EXPECT_EQ(title(), "立即登录");
  auto service = JVCoreService::sharedService();
  ASSERT_TRUE(service->timer()) << "the heartbeat runs";

  std::string previous = label();
  // Goes second by second, so a skipped or doubled tick fails where it happens. For 299 the parts
  // are 0 hours, 299 / 60 = 4 minutes and 59 seconds: 00:04:59. after() also settles what the
  // heartbeat sends on the way.
  for (int left = 299; left >= 1; --left) {
    after(1);
    char expected[64];
    std::snprintf(expected, sizeof expected, "试用倒计时：%02d:%02d:%02d", left / 3600, left % 3600 / 60, left % 60);
    ASSERT_EQ(label(), expected) << "after " << previous;
    previous = label();
  }
  EXPECT_FALSE(root->trailOverView);
  // The 300th second. At 00:00:01 the trial-over view wasn't there yet.
  after(1);
  EXPECT_FALSE(root->trailTimer);
  EXPECT_FALSE(service->timer()) << "the heartbeat closed";
  EXPECT_EQ(root->model()->state(), RootViewModelStateReady);
  EXPECT_FALSE(root->isTrail);
  ASSERT_TRUE(root->trailOverView);
  // The two views cross-fade, so their alphas are read once the fade is over.
  env.fastForwardBy(1);
  EXPECT_EQ(root->trailOverView->alpha(), 1);
  EXPECT_EQ(root->dialView->alpha(), 0);
  EXPECT_EQ(label(), "试用结束，非提速会员，带宽回落至20M");
  EXPECT_EQ(title(), "立即登录");
  EXPECT_EQ(root->paySource, MemberInfo::memberPayStatistics(2));
  // The trial runs out without the app asking the portal to recover; a stop by the user does send
  // that request.
  EXPECT_EQ(portal.server().requestCount("/v2/recover"), 0u);

  // The big button opens the pay entry instead of speeding up.
  UsageStatistics::clearRecordedCalls();
  ASSERT_TRUE(tapBigButton());
  settle();
  auto login = cast<LoginViewController>(top());
  ASSERT_TRUE(login);
  EXPECT_FALSE(login->isBuy()) << "the pay switch is off";
  // The one request is from the tap that began the trial, so this second tap sent none.
  EXPECT_EQ(portal.server().requestCount("/v2/upgrade"), 1u);
  // Event 104 goes with a tap on the big button in both places. After it come 112 and 145, the
  // pair the pay entry records for a signed-out user, instead of the trial's 143.
  EXPECT_EQ(events(), (std::vector<std::string>{"event 104", "event 112", "event 145"}));

  // The next model takes the trial-over view away.
  nav->popViewControllerAnimated(false);
  root->setModel(made(RootViewModelStateReady, "back"));
  env.fastForwardBy(1);
  EXPECT_FALSE(root->trailOverView);
  EXPECT_EQ(root->dialView->alpha(), 1);
}

// The account and the switch together decide the screen, the prompt and the events. The events are
// recorded also when no screen opens: a suspended upgrade user gets the prompt and still leaves
// 113 and 145.
TEST_F(SecondScreen, ThePayEntryFollowsTheAccountAndThePaySwitch) {
  enum class Shows { Nothing, ThirdPay, MemberPay, LoginForPurchase, Login };
  struct Case {
    const char* name;
    std::optional<MemberTestAccount> user;
    bool paySwitch;
    Shows shows;
    const char* prompt;
    const char* events;
  };
  const Case cases[] = {
      {"sub-account", signedInUser(0, 0, true), true, Shows::Nothing, "子账户不支持购买会员", "event 112 event 145"},
      {"switch on", signedInUser(), true, Shows::ThirdPay, "", "event 112 event 145"},
      {"switch on, suspended upgrade user", signedInUser(2, 2), true, Shows::Nothing,
       "您是暂停会员，请到网页激活会员后再付费", "event 113 event 145"},
      {"switch on, signed out", std::nullopt, true, Shows::LoginForPurchase, "", "event 112 event 145"},
      {"switch off, upgrade user", signedInUser(1, 2), false, Shows::Nothing,
       "iOS暂不支持付费升级,请到PC端完成会员升级", "event 113 event 145"},
      {"switch off, renew user", signedInUser(1, 5), false, Shows::MemberPay, "", "event 114 event 146"},
      {"switch off, signed out", std::nullopt, false, Shows::Login, "", "event 112 event 145"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.user);
    // Set after start(), which makes a new screen and, from the second case on, resets the shared
    // objects.
    setPaySwitch(c.paySwitch);
    root->paySource = "src";
    root->pushToPayView();
    settle();
    std::string seen;
    // Joined into one string, so that a missing, extra or misplaced event shows up in a single
    // comparison.
    for (const auto& e : events()) seen += (seen.empty() ? "" : " ") + e;
    EXPECT_EQ(seen, c.events);
    EXPECT_EQ(toastText(), c.prompt);
    auto screen = top();
    switch (c.shows) {
      case Shows::Nothing:
        EXPECT_EQ(screen, root);
        break;
      case Shows::ThirdPay:
        ASSERT_TRUE(cast<ThirdPayViewController>(screen));
        EXPECT_EQ(cast<ThirdPayViewController>(screen)->framSource(), "src");
        break;
      case Shows::MemberPay:
        ASSERT_TRUE(cast<MemberPayViewController>(screen));
        EXPECT_EQ(cast<MemberPayViewController>(screen)->source(), "src");
        break;
      case Shows::LoginForPurchase:
      // Both cases open the same login screen; what differs is isBuy, which is true when the
      // switch is on.
      case Shows::Login:
        ASSERT_TRUE(cast<LoginViewController>(screen));
        EXPECT_EQ(cast<LoginViewController>(screen)->isBuy(), c.shows == Shows::LoginForPurchase);
        break;
    }
    TearDown();
    SetUp();
  }
}

// What matters is the screen on top. If it is already the purchase screen the switch calls for, it
// takes the new source; otherwise one is pushed.
TEST_F(SecondScreen, ATappedNotificationPushesThePurchaseScreenOrRefreshesTheOneOnTop) {
  start(signedInUser());
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationNameObject(kClickNotification, nullptr);
  settle();
  EXPECT_EQ(top(), root) << "no pay source, no screen";

  center->postNotificationNameObject(kClickNotification, NSString::make("src1"));
  settle();
  auto pay = cast<MemberPayViewController>(top());
  ASSERT_TRUE(pay) << "the pay switch is off";
  EXPECT_EQ(pay->source(), "src1");

  center->postNotificationNameObject(kClickNotification, NSString::make("src2"));
  settle();
  EXPECT_EQ(top(), pay) << "refreshed, not pushed again";
  // The root screen and one purchase screen: the second notification added none.
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(pay->source(), "src2");

  // With the switch on the other purchase screen is pushed over it.
  setPaySwitch(true);
  center->postNotificationNameObject(kClickNotification, NSString::make("src3"));
  settle();
  ASSERT_TRUE(cast<ThirdPayViewController>(top()));
  EXPECT_EQ(cast<ThirdPayViewController>(top())->framSource(), "src3");
}

// Stricter than the pay entry for the same accounts: a signed-out user gets no login screen here,
// and an upgrade user with the switch off gets no prompt.
TEST_F(SecondScreen, ATappedNotificationForSomeoneWhoCannotBuyOpensNothing) {
  struct Case {
    const char* name;
    std::optional<MemberTestAccount> user;
    bool paySwitch;
    const char* prompt;
  };
  const Case cases[] = {
      {"signed out", std::nullopt, true, ""},
      {"sub-account", signedInUser(0, 0, true), true, "子账户不支持购买会员"},
      {"suspended upgrade user", signedInUser(2, 2), true, "您是暂停会员，请到网页激活会员后再付费"},
      {"upgrade user, switch off", signedInUser(1, 2), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.user);
    setPaySwitch(c.paySwitch);
    NSNotificationCenter::defaultCenter()->postNotificationNameObject(kClickNotification, NSString::make("src"));
    settle();
    EXPECT_EQ(top(), root);
    EXPECT_EQ(toastText(), c.prompt);
    TearDown();
    SetUp();
  }
}

TEST_F(SecondScreen, ASignInRefreshesTheAvatarAndSaysSo) {
  start();
  // Another picture is put in first. The default one may be there from the start, and finding it
  // again would then prove nothing.
  root->avatarButton->setBackgroundImageForState(UIImage::imageWithSize(CGSizeMake(1, 1), 1, "other"),
                                                 UIControlStateNormal);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kLoginSuccessNotification, nullptr);
  settle();
  EXPECT_EQ(toastText(), "登录成功");
  auto avatar = root->avatarButton->backgroundImageForState(UIControlStateNormal);
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->name(), "root_default_avator") << "no picture URL: the default picture";
}

TEST_F(SecondScreen, TheScreenIsLaidOutUnderTheDialAndStartsQuerying) {
  // prepare() and not start(), which would run on until the query is answered. Here the screen
  // size and the held query must be in place before the screen is made.
  prepare(std::nullopt);
  UIScreen::mainScreen()->setSize(CGSizeMake(375, 667));
  // The query's answer waits until the querying state has been looked at.
  portal.server().hold("/v2/queryportal");
  root = std::make_shared<RootViewController_v2>();
  showInWindow(root);
  // The request is sent on another thread, so the test waits until the sandbox holds it. The clock
  // doesn't move meanwhile.
  ASSERT_TRUE(portal.server().waitForHeld("/v2/queryportal", 1));
  EXPECT_EQ(label(), "正在查询您的带宽信息...");
  EXPECT_EQ(title(), "立即试用");
  EXPECT_FALSE(root->bigButton->isEnabled());
  const CGRect dial = root->dialView->frame();
  EXPECT_EQ(dial.origin.x, 20);
  EXPECT_EQ(dial.origin.y, 125);
  // 375 − 2 · 20 = 335, and the dial is square. It ends at 125 + 335 = 460; the text starts 25
  // higher at 435 and ends at 475, and the button starts at 490.
  EXPECT_EQ(dial.size.width, 335);
  EXPECT_EQ(dial.size.height, 335);
  const CGRect text = root->descriptionLabel->frame();
  EXPECT_EQ(text.origin.y, CGRectGetMaxY(dial) - 25);
  EXPECT_EQ(text.size.width, 335);
  EXPECT_EQ(text.size.height, 40);
  const CGRect button = root->bigButton->frame();
  EXPECT_EQ(button.origin.x, 40);
  EXPECT_EQ(button.origin.y, CGRectGetMaxY(text) + 15);
  EXPECT_EQ(button.size.width, 295);
  EXPECT_EQ(button.size.height, 54);
  EXPECT_EQ(root->netSpeedButton->frame().origin.y, 667 - 60);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // Lets the held answer go; net() then waits until the screen has dealt with it, which fills in
  // the text and enables the button.
  portal.server().release("/v2/queryportal");
  net();
  EXPECT_EQ(label(), kReadyText);
  EXPECT_TRUE(root->bigButton->isEnabled());
}
