/*
 * Drives the account drawer, a SliderUserCenterView, over a real navigation stack with the sandbox
 * answering for member accounts. A test chooses an account and the purchase switch, shows or
 * refreshes the drawer, then taps or pans and reads the result from the drawer, the navigation
 * stack, the journal, the toast and the recorded usage events. The usage record, the toast and the
 * signed-in user are shared by the whole process, so they are reset at the points where a test
 * starts measuring. Time is moved by hand through the fixture's environment, which makes the slide
 * and push animations exact.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UIButton+X.h"
#include "foundation/UIView+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "accounts/LoginViewController.h"
#include "accounts/SliderUserCenterView.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/UsageStatistics.h"
#include "promotions/AboutViewController.h"
#include "promotions/FeedBackViewController.h"
#include "promotions/ShichangKaViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "sandbox/MemberService.h"
#include "service/YJPrivateTools.h"
#include "tests/passport/PassportTestSupport.h"

namespace {

// The screen the drawer is shown over; it records the purchase entry's "pushPayView:".
class HostScreen : public UIViewController {
  VELNORIA_OBJECT(HostScreen, UIViewController)
 public:
  // Senders in order of arrival, kept so a test can check both that one tap sends once and that
  // the sender is the entry itself.
  std::vector<Id> payViewSenders;
  void pushPayView(const Id& sender) { payViewSenders.push_back(sender); }
  // Makes the method reachable by its selector name; the purchase entry addresses the screen by
  // that name and not by its C++ type.
  static void registerMethods(platform::MethodTable<HostScreen>& t) { t.method("pushPayView:", &HostScreen::pushPayView); }
};

// Records whether each push or pop was animated.
class NavJournal : public NSObject, public UINavigationControllerDelegate {
  VELNORIA_OBJECT(NavJournal, NSObject)
 public:
  // One element for each screen about to be shown. Comparing the whole vector with a single value
  // therefore proves both the kind of animation and that there was just one push.
  std::vector<bool> animated;
  void navigationControllerWillShowViewControllerAnimated(UINavigationController&, const std::shared_ptr<UIViewController>&,
                                                          bool a) override {
    animated.push_back(a);
  }
};

// Off is stored as no value at all, not as a different string. The tests set the switch before
// showing the drawer, so the drawer is built with it in place.
void setPaySwitch(bool on) {
  RemoteConfiguration::setParameter("3.2.0_switch",
                                    on ? std::optional<std::string>("dorvik_velnoria_ios_appstore_switch") : std::nullopt);
}

// Fields not set here keep their defaults, notably no nickname, no expiry date and no picture. The
// refresh test relies on this: with userId 42 the drawer shows "test_user_42".
MemberTestAccount user(MemberVipStatus isVip, MemberVipType vipType) {
  MemberTestAccount a;
  a.signedIn = true;
  a.userId = 42;
  a.isVip = isVip;
  a.vipType = vipType;
  return a;
}
// Takes the account by value, so the caller's own copy is not turned into a sub-account.
MemberTestAccount subAccount(MemberTestAccount a) {
  a.isSubAccount = true;
  return a;
}
// Both isVip and vipType are 0, so only the "other" fields separate this user from a plain
// non-member, who gets a different button title.
MemberTestAccount productMember() {
  MemberTestAccount a = user(0, 0);
  a.otherIsVip = 1;
  a.otherExpireDate = "20261231";
  return a;
}

// The numbered events reported (page views and the facade's start left out).
std::vector<std::string> events() {
  std::vector<std::string> out;
  // rfind with position 0 matches at the start only, so a description that merely contains "event
  // " further on is not counted.
  for (const auto& call : UsageStatistics::recordedCalls())
    if (call.description().rfind("event ", 0) == 0) out.push_back(call.description());
  return out;
}

// A toast that has been taken off its superview counts as none, even if the tools still hold it.
// An empty result therefore means either no toast or one without text.
std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

// Each test gets a fresh host, stack and drawer. The drawer is created but not shown, so a test
// can set the switch and the account first.
struct SideBar : passporttest::PassportFixture {
  std::shared_ptr<HostScreen> host = std::make_shared<HostScreen>();
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<SliderUserCenterView> bar;
  std::shared_ptr<NavJournal> journal = std::make_shared<NavJournal>();

  SideBar() {
    membertestaccounts::pointMemberSettingsAtServices();
    LoginHelper::sharedInstance();
    // Cleared once the settings and the login helper are in place, so nothing recorded while
    // preparing them reaches a test's event list.
    UsageStatistics::clearRecordedCalls();
    nav = UINavigationController::initWithRootViewController(host);
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    // The journal is attached after the window has shown its root and the queue is idle; otherwise
    // the first display of the host could be journalled as a push.
    nav->setDelegate(journal);
    bar = std::make_shared<SliderUserCenterView>();
  }
  ~SideBar() override {
    // Hiding comes first and is given a full second, longer than the 0.3-second slide, so no
    // animation still refers to the views when the window and the stack are released.
    bar->dismissSideBarView();
    settle();
    window.reset();
    nav.reset();
    env.runUntilIdle();
    signOutForTest();
  }
  void show() {
    // A drawer that is already shown ignores this call, so a test that needs newly built content
    // has to hide the drawer first.
    bar->showInSuperVC(host);
    settle();
  }
  // Lets pushes and animations end.
  void settle() { env.fastForwardBy(1); }
  void backToHost() {
    // The pop reaches the journal as well, which is why the tests clear the journal right before
    // the tap they measure.
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
  void clearToast() {
    // Detaching is enough, because toastText() reads a detached toast as empty.
    if (auto t = YJPrivateTools::currentToastForTesting()) t->removeFromSuperview();
  }
  // Refreshes an open drawer and waits until its avatar download has been answered.
  void refreshAndWaitForAvatar(const std::function<bool()>& done) {
    // The refresh starts the download and the wait follows. The predicate must describe a state
    // the previous picture does not already meet, or the wait ends at once. A timeout ends only
    // this helper, and the calling test goes on to its own checks.
    bar->reFreshView();
    ASSERT_TRUE(env.runUntil(done, 30));
  }
};

bool titleInEveryState(const UIButton& b, const std::string& title) {
  // The states are compared one by one, so a title changed for the normal state alone, leaving an
  // old one for pressed or disabled, is caught.
  for (UIControlState s : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled})
    if (b.titleForState(s) != title) return false;
  return true;
}

}  // namespace

// The cases run on one open drawer and their order matters. The first needs a drawer that has
// never had a source, and the last expects the source and event left by the case before it,
// because signing out changes the title but neither of those.
TEST_F(SideBar, ThePayButtonFollowsTheMembership) {
  show();
  struct Case {
    const char* name;
    std::optional<MemberTestAccount> account;  // nullopt: signed out
    const char* title;
    // No value means that no source was ever set, while an empty string is a source that was set
    // to nothing, as for the sub-account. The comparison keeps the two apart.
    std::optional<std::string> source;
    std::int32_t event;
  };
  // Membership needs both numbers: user(0, 3) has a type but isVip 0, user(1, 0) is active but has
  // type 0, and both get the join title with event 115. With both set, type 5 renews with 117 and
  // types 2 to 4 upgrade with 116. A suspended user (isVip 2) with type 4 is still offered the
  // upgrade.
  const Case cases[] = {
      {"signed out at first", std::nullopt, "登录岚舟账号", std::nullopt, 0},
      {"super member", user(1, 5), "续费超级会员", "zbqs_ios_xf_zs_004", 117},
      {"super member on a sub-account", subAccount(user(1, 5)), "续费超级会员", "", 117},
      {"product member", productMember(), "续费墨桥会员", "zbqs_ios_xf_jv_004", 117},
      {"upgrade user, vipType 2", user(1, 2), "升级超级会员", "zbqs_ios_sj_nor_006", 116},
      {"upgrade user, vipType 3", user(1, 3), "升级超级会员", "zbqs_ios_sj_baijin_006", 116},
      {"suspended, vipType 4", user(2, 4), "升级超级会员", "zbqs_ios_sj_baijin_006", 116},
      {"not a member (isVip 0)", user(0, 3), "开通墨桥会员", "zbqs_ios_kt_tria_006", 115},
      {"not a member (vipType 0)", user(1, 0), "开通墨桥会员", "zbqs_ios_kt_tria_006", 115},
      {"signed out keeps the last source", std::nullopt, "登录岚舟账号", "zbqs_ios_kt_tria_006", 115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInForTest(c.account);
    // The drawer is refreshed by hand, so each case tests the refresh itself and not a drawer
    // built anew.
    bar->reFreshView();
    EXPECT_TRUE(titleInEveryState(*bar->payButton(), c.title)) << bar->payButton()->titleForState(UIControlStateNormal);
    EXPECT_EQ(bar->paySource(), c.source);
    EXPECT_EQ(bar->reportType(), c.event);
  }
}

// A tap ends either in a prompt that leaves the host on top or in one pushed screen. A case names
// a toast or a screen, never both.
TEST_F(SideBar, ThePayButtonSignsInPromptsOrOpensAPurchaseScreen) {
  struct Case {
    const char* name;
    std::optional<MemberTestAccount> account;
    bool paySwitch;
    const char* toast;                 // only a prompt
    const char* opened;                // else this screen, with the source below
    const char* source;
    // The signed-out user and the sub-account report nothing. For the others the membership's
    // event comes first and 134 follows, also when the tap ends in a prompt; the order is part of
    // the comparison.
    std::vector<std::string> events;   // reported by the tap
  };
  // The platinum cases separate the two conditions. With user(1, 3) the switch decides between the
  // prompt and ThirdPayViewController, while user(2, 3) is prompted although the switch is on. The
  // non-member and the super member reach MemberPayViewController with the switch off.
  const Case cases[] = {
      {"signed out", std::nullopt, false, nullptr, "LoginViewController", nullptr, {}},
      {"sub-account", subAccount(user(1, 5)), true, "子账号不支持续费", nullptr, nullptr, {}},
      {"platinum, switch off", user(1, 3), false, "iOS暂不支持付费升级,请到PC端完成会员升级", nullptr, nullptr,
       {"event 116", "event 134"}},
      {"platinum, switch on", user(1, 3), true, nullptr, "ThirdPayViewController", "zbqs_ios_sj_baijin_006",
       {"event 116", "event 134"}},
      {"suspended platinum, switch on", user(2, 3), true, "你是暂停会员，请到网页激活会员后再付费", nullptr, nullptr,
       {"event 116", "event 134"}},
      {"not a member, switch off", user(0, 0), false, nullptr, "MemberPayViewController", "zbqs_ios_kt_tria_006",
       {"event 115", "event 134"}},
      {"super member, switch off", user(1, 5), false, nullptr, "MemberPayViewController", "zbqs_ios_xf_zs_004",
       {"event 117", "event 134"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPaySwitch(c.paySwitch);
    signInForTest(c.account);
    show();
    // Toast, events and journal are emptied after the drawer has settled, so what is read below
    // comes from the tap alone.
    clearToast();
    UsageStatistics::clearRecordedCalls();
    journal->animated.clear();
    ASSERT_TRUE(bar->payButton()->simulateTap());
    EXPECT_EQ(events(), c.events);
    if (c.toast) {
      EXPECT_EQ(toastText(), c.toast);
      EXPECT_EQ(nav->topViewController(), host);
    } else {
      auto top = nav->topViewController();
      // Must stop the test here: with the host still on top, the checks below would describe the
      // wrong screen.
      ASSERT_NE(top, host);
      EXPECT_EQ(journal->animated, std::vector<bool>{false}) << "pushed without animation";
      EXPECT_STREQ(top->className(), c.opened);
      if (auto login = cast<LoginViewController>(top)) {
        EXPECT_FALSE(login->isBuy());
      }
      if (auto pay = cast<ThirdPayViewController>(top)) {
        EXPECT_EQ(pay->framSource(), c.source);
      }
      EXPECT_TRUE(bar->isShown()) << "the drawer stays beneath the pushed screen";
      backToHost();
    }
    // Hidden and settled before the next case, because showing a drawer that is still open would
    // keep this case's content.
    bar->dismissSideBarView();
    settle();
  }
}

TEST_F(SideBar, TheRefreshShowsTheSignedInUser) {
  // The service's own member has a nickname; an account made here has none and shows its name.
  auto member = ZjMemberIosAdapter::instance();
  {
    auto waiter = std::make_shared<membertestaccounts::Waiter>();
    // Observed before the login is sent, so the result cannot arrive unheard.
    member->addObserver(waiter);
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(sandbox::MemberService::kMemberName,
                                                          sandbox::MemberService::kMemberPassword, std::nullopt));
    ASSERT_TRUE(membertestaccounts::pumpUntil([&] { return waiter->loginResult.has_value(); }));
    member->removeObserver(waiter);
  }
  show();
  EXPECT_EQ(bar->userNameLabel()->text(), "会员小明");
  EXPECT_FALSE(bar->logoutButton()->isHidden());

  MemberTestAccount a = user(1, 5);
  a.expireDate = "20261231";
  a.pictureUrl = memberTestServices().accountService().sampleAvatarURL();
  signInForTest(a);
  // A downloaded picture has an empty name while the default one has a name, so an empty name
  // tells that the download has arrived.
  refreshAndWaitForAvatar([&] { return bar->avatarImage()->image()->name().empty(); });
  EXPECT_EQ(bar->userNameLabel()->text(), "test_user_42") << "an empty nickname shows the account name";
  // The date is reformatted from its eight digits: "20261231" becomes 2026, 12 and 31 with the
  // Chinese units between them.
  EXPECT_EQ(bar->expertLabel()->text(), "超级会员到期时间：2026年12月31日");
  EXPECT_EQ(bar->avatarImage()->image()->size(), CGSizeMake(1, 1)) << "the sandbox's picture";

  // A download that fails gives the default picture back.
  MemberTestAccount b = user(1, 3);
  b.pictureUrl = memberTestServices().accountService().sampleAvatarURL() + ".missing";
  signInForTest(b);
  refreshAndWaitForAvatar(
      [&] { return bar->avatarImage()->image()->name() == SliderUserCenterView::kDefaultAvatar; });
  EXPECT_EQ(bar->expertLabel()->text(), "") << "no expiry date";
}

// The purchase entry needs both conditions, nobody signed in and the switch off; changing either
// one hides it. The sign-out button depends on the user alone.
TEST_F(SideBar, ThePurchaseEntryAndSignOutFollowTheUserAndTheSwitch) {
  struct Case {
    const char* name;
    bool signedIn;
    bool paySwitch;
    bool entryShown;
  };
  for (const Case& c : {Case{"signed out, switch off", false, false, true}, Case{"signed out, switch on", false, true, false},
                        Case{"signed in, switch off", true, false, false}}) {
    SCOPED_TRACE(c.name);
    setPaySwitch(c.paySwitch);
    signInForTest(c.signedIn ? std::optional<MemberTestAccount>(user(0, 0)) : std::nullopt);
    show();
    EXPECT_EQ(bar->payEntry()->isHidden(), !c.entryShown);
    EXPECT_EQ(bar->logoutButton()->isHidden(), !c.signedIn);
    if (!c.signedIn) {
      EXPECT_EQ(bar->userNameLabel()->text(), "");
      EXPECT_EQ(bar->expertLabel()->text(), "");
      EXPECT_EQ(bar->avatarImage()->image()->name(), SliderUserCenterView::kDefaultAvatar);
    }
    bar->dismissSideBarView();
    settle();
  }
  // The entry sends "pushPayView:" with itself to the screen shown over.
  setPaySwitch(false);
  // The last case left a user signed in, which hides the entry, so the state is set back before
  // the tap.
  signInForTest(std::nullopt);
  show();
  ASSERT_TRUE(bar->payEntry()->simulateTap());
  ASSERT_EQ(host->payViewSenders.size(), 1u);
  EXPECT_EQ(host->payViewSenders[0], bar->payEntry());
}

// Checks the drawer's life cycle against the clock: shown state changes at once, while the view
// itself stays attached until the slide has ended.
TEST_F(SideBar, ShowingAndHidingSlideThePanelOnce) {
  bar->dismissSideBarView();  // hidden: nothing
  EXPECT_FALSE(bar->superview());

  bar->showInSuperVC(host);
  ASSERT_TRUE(bar->isShown());
  EXPECT_EQ(bar->superview(), host->view());
  auto panel = bar->panel();
  // Called without settling first, so it also covers a second show during the slide in.
  bar->showInSuperVC(host);  // shown: nothing is built again
  EXPECT_EQ(bar->panel(), panel);
  settle();
  EXPECT_EQ(bar->frame(), host->view()->bounds()) << "pinned to the screen's edges";
  EXPECT_EQ(panel->frame(), CGRectMake(0, 0, bar->width(), UIScreen::mainScreen()->bounds().size.height));
  EXPECT_NEAR(bar->overlay()->alpha(), SliderUserCenterView::kOverlayAlpha, 1e-6);
  EXPECT_EQ(bar->overlay()->frame(), bar->bounds());
  EXPECT_EQ(bar->gestureRecognizers().size(), 1u);
  EXPECT_EQ(bar->panRecognizer()->maximumNumberOfTouches(), 1u);
  EXPECT_EQ(bar->rootVC(), host);

  // Hidden at once; the drawer leaves the view when the 0.3-second slide ends.
  bar->dismissSideBarView();
  EXPECT_FALSE(bar->isShown());
  // Just short of the 0.3 seconds, so the drawer must still be attached; the further 0.02 brings
  // the total to 0.31 and past the end.
  env.fastForwardBy(0.29);
  EXPECT_EQ(bar->superview(), host->view());
  // The frame and the alpha already hold their final values while the slide is running, so exact
  // comparison works here.
  EXPECT_EQ(panel->frame().origin.x, -bar->width());
  EXPECT_DOUBLE_EQ(bar->overlay()->alpha(), 0);
  env.fastForwardBy(0.02);
  EXPECT_FALSE(bar->superview());

  // Shown again while the slide out is under way, and again after it: one set of content.
  bar->showInSuperVC(host);
  // No time passes between these calls, so the first slide out is still pending when the drawer is
  // shown again. Its ending must not detach the drawer or leave a second overlay, panel or
  // recognizer behind.
  bar->dismissSideBarView();
  bar->showInSuperVC(host);
  settle();
  EXPECT_EQ(bar->superview(), host->view()) << "the earlier slide out does not remove the shown drawer";
  EXPECT_EQ(bar->subviews().size(), 2u) << "the overlay and the panel";
  EXPECT_EQ(bar->gestureRecognizers().size(), 1u);
  // In contrast to a repeated show, showing after a hide builds a new panel, so a pointer to the
  // old one must not be kept.
  EXPECT_NE(bar->panel(), panel);

  // A tap beside the panel hides it.
  ASSERT_TRUE(bar->overlay()->simulateTap());
  EXPECT_FALSE(bar->isShown());
}

// The end of a pan hides the drawer whatever its direction or length; even the two-point move from
// (100, 300) to (102, 301) does.
TEST_F(SideBar, APanFollowsTheFingerLeftAndAlwaysHides) {
  struct Case {
    const char* name;
    std::vector<CGPoint> points;
  };
  const Case cases[] = {
      {"to the left", {{200, 300}, {120, 300}, {40, 300}}},
      {"to the right", {{100, 300}, {180, 300}, {260, 300}}},
      {"a few points", {{100, 300}, {102, 301}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show();
    ASSERT_TRUE(bar->panRecognizer()->simulatePan(c.points));
    EXPECT_FALSE(bar->isShown());
    settle();
    EXPECT_FALSE(bar->superview());
  }

  // Step by step: the panel follows to the left only; a cancelled pan hides too.
  show();
  auto pan = bar->panRecognizer();
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateBegan, CGPointMake(200, 300)));
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateChanged, CGPointMake(150, 300)));
  // The offset is the distance from the start of the pan: 150 - 200 = -50.
  EXPECT_EQ(bar->panel()->frame().origin.x, -50);
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateChanged, CGPointMake(260, 300)));
  // At 260 the finger is 60 right of the start. The panel neither moves to +60 nor returns to 0
  // but keeps its last position.
  EXPECT_EQ(bar->panel()->frame().origin.x, -50) << "a move right of the start is not followed";
  EXPECT_TRUE(bar->isShown());
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateCancelled, CGPointMake(260, 300)));
  EXPECT_FALSE(bar->isShown());
}

TEST_F(SideBar, TheRowsOpenTheirScreensAndSignOutRefreshes) {
  show();
  auto table = bar->sideBarTable();
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  struct Case {
    std::int64_t row;
    const char* title;
    const char* opened;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {0, "我要吐槽", "FeedBackViewController", {"event 135"}},
      {1, "关于墨桥", "AboutViewController", {"event 137"}},
      {2, "时长卡", "ShichangKaViewController", {"event 129"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto ip = NSIndexPath::indexPathForRowInSection(c.row, 0);
    auto cell = table->cellForRowAtIndexPath(ip);
    ASSERT_TRUE(cell);
    // The title is searched for in the whole subview tree, so the test does not depend on how the
    // cell nests its label.
    EXPECT_TRUE(UIViewX::traverseSubviewsWithProc(*cell, [&](const std::shared_ptr<UIView>& v) {
      auto label = cast<UILabel>(v);
      return label && label->text() == c.title;
    }));
    UsageStatistics::clearRecordedCalls();
    journal->animated.clear();
    ASSERT_TRUE(table->simulateTapRowAtIndexPath(ip));
    settle();
    EXPECT_EQ(events(), c.events);
    // Rows push with animation, unlike the pay button. The push therefore has to settle before the
    // top screen is compared.
    EXPECT_EQ(journal->animated, std::vector<bool>{true});
    EXPECT_STREQ(nav->topViewController()->className(), c.opened);
    backToHost();
  }

  // Sign-out: reported, the user signed out, and the open drawer refreshed.
  signInForTest(user(1, 5));
  bar->reFreshView();
  ASSERT_FALSE(bar->logoutButton()->isHidden());
  UsageStatistics::clearRecordedCalls();
  ASSERT_TRUE(bar->logoutButton()->simulateTap());
  // Only the first event is fixed, so others may follow it. With no event at all, at() throws
  // instead of reading past the end.
  EXPECT_EQ(events().at(0), "event 118");
  EXPECT_FALSE(ZjMemberIosAdapter::instance()->isLogined());
  // No refresh is called between the tap and these checks, so they pass only if the drawer
  // refreshed itself on sign-out.
  EXPECT_TRUE(bar->logoutButton()->isHidden());
  EXPECT_EQ(bar->userNameLabel()->text(), "");
  EXPECT_TRUE(titleInEveryState(*bar->payButton(), "登录岚舟账号"));
  waitForMemberCoreForTest();

  // Hidden, the drawer no longer hears the login helper.
  signInForTest(user(1, 5));
  bar->reFreshView();
  bar->dismissSideBarView();
  // The sign-out goes straight to the helper. The old title and the visible button afterwards show
  // that the hidden drawer was not refreshed; its controls can still be read because the drawer
  // keeps them after hiding.
  LoginHelper::sharedInstance()->logout();
  EXPECT_TRUE(titleInEveryState(*bar->payButton(), "续费超级会员"));
  EXPECT_FALSE(bar->logoutButton()->isHidden());
  waitForMemberCoreForTest();
}
