/*
 * Puts a RootViewController in a window and checks what a user would see: frames, texts, colours,
 * tags, toasts and the screen on top. Screen size, device settings and stored dates are put in
 * place before show(), because the screen takes them up while it loads and appears. After that a
 * test calls the controller's own callbacks or simulates taps, lets settle() or the fixture's
 * clock run, and then looks at top(), toastText() or the views. Sign-in state, the pay switch and
 * recorded statistics live outside the controller, so tests that depend on them set or clear them
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/MemberTestAccounts.h"
#include "foundation/UIColor+X.h"
#include "interface/ZJFilterView.h"
#include "main/FirstGuideView.h"
#include "main/ZJLaunchingView.h"
#include "accounts/LoginViewController.h"
#include "accounts/SliderUserCenterView.h"
#include "promotions/AdvertisementView.h"
#include "promotions/KnowUseInfoViewController.h"
#include "promotions/MeasurNetViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "service/BandWidthInfoModel.h"
#include "tests/foundation/BlurredTheLongWay.h"
#include "tests/main/MainScreenTestSupport.h"

using namespace maintest;

namespace {

// A missing colour becomes the text "(null)", so a comparison fails with a readable message
// instead of dereferencing a null pointer.
std::string hex(const std::shared_ptr<UIColor>& c) { return c ? UIColorX::toHexString(*c) : "(null)"; }

// The button's colour is carried by a background image, so it is read back from the top left
// pixel. That stands for the whole button only while the image is one flat colour. Alpha is not
// part of the result.
std::string backgroundHex(const UIButton& b) {
  auto image = b.backgroundImageForState(UIControlStateNormal);
  if (!image || !image->CGImage()) return "(none)";
  auto p = image->CGImage()->pixelAt(0, 0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", p.r, p.g, p.b);
  return buf;
}

::testing::AssertionResult frameIs(const UIView& v, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  const CGRect f = v.frame();
  // The tolerance absorbs rounding from the single-precision scale factors: 25 * 0.85f is not
  // exactly 21.25, and an exact comparison could fail on it.
  auto near = [](CGFloat a, CGFloat b) { return std::abs(a - b) < 0.01; };
  if (near(f.origin.x, x) && near(f.origin.y, y) && near(f.size.width, w) && near(f.size.height, h))
    return ::testing::AssertionSuccess();
  // The message carries both the view's own description and the expected frame, since EXPECT_TRUE
  // alone would report just that the check was false.
  return ::testing::AssertionFailure() << v.description() << " is not at (" << x << " " << y << "; " << w << " " << h
                                       << ")";
}

// root is null until show() has run, so the helpers below, which dereference it, must come after
// it. A second show() replaces the controller with a new one.
struct MainScreen : ScreenFixture {
  std::shared_ptr<RootViewController> root;
  void show() {
    root = std::make_shared<RootViewController>();
    showInWindow(root);
  }
  std::shared_ptr<UILabel> unableLabel() const { return cast<UILabel>(root->unableUpdateTipView->viewWithTag(1000)); }
  // Tags are looked up within one container: 1001 is the underline here, but in successView the
  // same number marks the label.
  std::shared_ptr<UIView> underline() const { return root->unableUpdateTipView->viewWithTag(1001); }
  // The portal's bandwidth reply for a line that can be raised from `currentMbit` to `maxMbit`.
  void lineCanRise(int currentMbit, int maxMbit) {
    auto info = std::make_shared<BandWidthInfoModel>();
    info->errorCode = 0;
    info->canUpgrade = true;
    // The model counts in units of 1/1024 of the M shown on screen: 20 is stored as 20480 and is
    // expected to read "20M" in the texts.
    info->bandwidth->downstream = currentMbit * 1024;
    info->maxbandwidth->downstream = maxMbit * 1024;
    // The reply is handed straight to the screen's callback, so no bandwidth query has to be
    // answered first.
    root->onGetBandWidthWithResultInfo(info);
  }
};

}  // namespace

// fw and fh are the expected scale factors for width and height. They shrink the layout on short
// screens and stay at 1 from 667 points up, so the 736 screen gets the same sizes as the 667 one,
// centred in a wider view.
TEST_F(MainScreen, TheLayoutScalesWithTheScreen) {
  struct Case {
    CGFloat w, h, fw, fh;
  };
  for (const Case& c : {Case{320, 480, 0.85f, 0.72f}, Case{320, 568, 0.85f, 0.85f}, Case{375, 667, 1, 1},
                        Case{414, 736, 1, 1}}) {
    SCOPED_TRACE(std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
    UIScreen::mainScreen()->setSize(CGSizeMake(c.w, c.h));
    show();
    const CGFloat fh = static_cast<float>(c.fh), fw = static_cast<float>(c.fw);
    EXPECT_TRUE(frameIs(*root->avatarButton, 25 * fh, 40 * fh, 50 * fh, 50 * fh));
    EXPECT_NEAR(root->avatarButton->layer()->cornerRadius(), 25 * fh, 0.01);
    // The dial stays square because both sides use the height factor. At 320x480 the side is 320 *
    // 0.72 = 230.4 and x is (320 - 230.4) / 2 = 44.8.
    EXPECT_TRUE(frameIs(*root->dialView, (c.w - 320 * fh) / 2, 125 * fh, 320 * fh, 320 * fh));
    // The button mixes the factors: its width follows fw, its height and position fh. At 320x568
    // it is 212 * 0.85 = 180.2 wide, with x = 69.9 and y = 412.25.
    EXPECT_TRUE(frameIs(*root->updateButton, (c.w - 212 * fw) / 2, 485 * fh, 212 * fw, 48 * fh));
    EXPECT_NEAR(root->updateButton->layer()->cornerRadius(), 24 * fh, 0.01);
    EXPECT_NEAR(root->operateTipLB->frame().origin.y, 505 * fh, 0.01);
    // The height of 40 is not scaled, unlike the position; the same holds for the x of 30 on
    // finishTryView below.
    EXPECT_TRUE(frameIs(*root->resultTipLb, 0, 427 * fh, c.w, 40));
    EXPECT_EQ(root->resultTipLb->numberOfLines(), 2);
    EXPECT_NEAR(root->unableUpdateTipView->frame().origin.y, 427 * fh, 0.01);
    EXPECT_NEAR(root->successView->frame().origin.y, 427 * fh, 0.01);
    EXPECT_NEAR(root->finishTryView->frame().origin.x, 30, 0.01);
    EXPECT_NEAR(root->finishTryView->frame().origin.y, 140 * fh, 0.01);
    EXPECT_TRUE(root->finishTryView->isHidden());
    // The bar is pinned to the bottom edge: at 320x480 it is 43.2 high and starts at 436.8.
    EXPECT_TRUE(frameIs(*root->measureNetBar, 0, c.h - 60 * fh, c.w, 60 * fh));
    EXPECT_TRUE(frameIs(*root->measureNetButton, 0, 0, c.w, 60 * fh));
    EXPECT_EQ(hex(root->view()->backgroundColor()), "#105586");
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "hidden while the screen shows";
    // Querying, as the screen starts.
    EXPECT_FALSE(root->operateTipLB->isHidden());
    EXPECT_EQ(root->operateTipLB->text(), "正在查询您的带宽信息......");
    EXPECT_TRUE(root->updateButton->isHidden());
    // Each size needs a fresh fixture. Ending on SetUp() keeps the calls paired, as the framework
    // runs TearDown() once more after the test body.
    TearDown();
    SetUp();
  }
}

TEST_F(MainScreen, TheMainButtonIsColouredByItsTagAndFadedWhenDisabled) {
  show();
  struct Case {
    std::int64_t tag;
    const char* background;
    const char* title;
  };
  for (const Case& c : {Case{101, "#79D440", "#FFFFFF"}, Case{105, "#FDFF49", "#BC3500"}, Case{102, "#FFFFFF", "#105586"},
                        Case{104, "#FFFFFF", "#105586"}}) {
    // Starting each pass from the faded, disabled state proves that refreshUpdateBTWithTag itself
    // restores both enabled and alpha, rather than finding them already right.
    root->updateButtonEnable(false);
    root->refreshUpdateBTWithTag("标题", c.tag);
    EXPECT_FALSE(root->updateButton->isHidden());
    EXPECT_TRUE(root->updateButton->isEnabled()) << "the button is always enabled again";
    EXPECT_EQ(root->updateButton->alpha(), 1.0);
    EXPECT_EQ(root->updateButton->tag(), c.tag);
    EXPECT_EQ(root->updateButton->titleForState(UIControlStateNormal), "标题");
    EXPECT_EQ(backgroundHex(*root->updateButton), c.background) << c.tag;
    EXPECT_EQ(hex(root->updateButton->titleColorForState(UIControlStateNormal)), c.title) << c.tag;
  }
  root->updateButtonEnable(false);
  EXPECT_FALSE(root->updateButton->isEnabled());
  EXPECT_FLOAT_EQ(root->updateButton->alpha(), 0.6f);
  // simulateTap() reports whether the tap was accepted, so false shows that the button is really
  // out of action and not merely pale.
  EXPECT_FALSE(root->updateButton->simulateTap());
}

TEST_F(MainScreen, TheUnableTextEndsInItsLinkAndTheLinkLeadsWhereItsTagSays) {
  // This lets the device open "prefs:" URLs, which the first tap below relies on. The setting is
  // removed again further down to reach the toast branch.
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", "prefs"));
  show();
  // The caller passes just the sentence. The view type decides which link text is appended:
  // "WIFI环境" here, "，查看详情" for the two types further down.
  root->showUnabelUpdateviewViewType("当前网络为4G网络，请连接至", MainScreenStates::notOnWifi);
  EXPECT_EQ(unableLabel()->text(), "当前网络为4G网络，请连接至WIFI环境");
  EXPECT_EQ(root->introduceButton->tag(), TipLinkTags::wifiSettings);
  EXPECT_FALSE(root->unableUpdateTipView->isHidden());
  EXPECT_TRUE(root->resultTipLb->isHidden());
  EXPECT_TRUE(root->operateTipLB->isHidden());
  // The underline and the button cover the link, at the label's end.
  const CGRect label = unableLabel()->frame();
  // The link is the tail of the label's text, so its width is measured alone in the label's own
  // font. With equal right edges and this width, the underline sits exactly beneath the link.
  const CGFloat linkWidth = NSStringDrawing::sizeWithAttributes("WIFI环境", {{NSFontAttributeName, unableLabel()->font()}}).width;
  EXPECT_NEAR(underline()->frame().size.width, linkWidth, 0.01);
  EXPECT_NEAR(CGRectGetMaxX(underline()->frame()), CGRectGetMaxX(label), 0.01);
  EXPECT_NEAR(CGRectGetMaxX(root->introduceButton->frame()), CGRectGetMaxX(label), 0.01);
  EXPECT_EQ(underline()->frame().size.height, 1);

  ASSERT_TRUE(root->introduceButton->simulateTap());
  ASSERT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string>{"prefs:root=WIFI"});

  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", std::nullopt));
  root->introduceButton->simulateTap();
  EXPECT_EQ(toastText(), "请到WIFI设置界面，正确的连接WIFI") << "settings that cannot open give a toast";
  // The count is still one from the first tap: the attempt that ended in a toast recorded no
  // opened URL.
  EXPECT_EQ(UIApplication::sharedApplication()->openedURLs().size(), 1u);

  for (MainScreenState type : {MainScreenStates::subAccount, MainScreenStates::cannotSpeedUp}) {
    root->showUnabelUpdateviewViewType("您的宽带不支持提速", type);
    EXPECT_EQ(unableLabel()->text(), "您的宽带不支持提速，查看详情");
    EXPECT_EQ(root->introduceButton->tag(), TipLinkTags::usageInstructions);
  }
  // Clearing first ensures that the last recorded call comes from this tap. The emptiness check
  // before back() matters because back() on an empty vector is undefined.
  UsageStatistics::clearRecordedCalls();
  root->introduceButton->simulateTap();
  settle();
  EXPECT_TRUE(cast<KnowUseInfoViewController>(top()));
  ASSERT_FALSE(UsageStatistics::recordedCalls().empty());
  EXPECT_EQ(UsageStatistics::recordedCalls().back().description(), "event 141");
}

// The result, success and unable texts sit at the same height, 427 * fh, so showing one has to
// hide the others or they would overlap.
TEST_F(MainScreen, ResultTextsAreYellowForTheCountdownOnlyAndHideTheOtherTexts) {
  show();
  root->showSusseccView();
  EXPECT_FALSE(root->successView->isHidden());
  root->showResultTipLB("试用倒计时：00:04:59");
  EXPECT_EQ(hex(root->resultTipLb->textColor()), "#FFFF00");
  EXPECT_TRUE(root->successView->isHidden());
  // The same label is reused after the countdown, so this checks that the yellow is reset to white
  // and does not stick.
  root->showResultTipLB("带宽可由20M提升至50M");
  EXPECT_EQ(hex(root->resultTipLb->textColor()), "#FFFFFF");
  root->showOperateTipLB("正在查询");
  EXPECT_TRUE(root->resultTipLb->isHidden());
  EXPECT_TRUE(root->updateButton->isHidden());
}

TEST_F(MainScreen, TheSuccessLineIsAsWideAsItsTextAndCentred) {
  show();
  // The success text is built from the bandwidth reply, so the reply must arrive before
  // showSusseccView().
  lineCanRise(20, 50);
  root->showSusseccView();
  auto label = cast<UILabel>(root->successView->viewWithTag(1001));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "当前宽带已由20M提升至50M");
  const CGFloat textWidth = NSStringDrawing::sizeWithAttributes(label->text(), {{NSFontAttributeName, label->font()}}).width;
  // The 26 points are the space to the left of the label. A text 200 wide gives a view 226 wide,
  // which starts at 74.5 in a view 375 wide and so keeps text and space centred together.
  EXPECT_NEAR(root->successView->frame().size.width, textWidth + 26, 0.01);
  EXPECT_NEAR(CGRectGetMidX(root->successView->frame()), root->view()->bounds().size.width / 2, 0.01);
  EXPECT_NEAR(label->frame().origin.x, 26, 0.01);
}

TEST_F(MainScreen, TheTrialEndViewTakesTheDialsPlaceUntilHidden) {
  show();
  // The two numbers surface in different places: 4 as the bandwidth the line falls back to in the
  // result text, 30 as the top mark of the trial-end view.
  lineCanRise(4, 30);
  root->showFinishTryView();
  EXPECT_TRUE(root->readout().isShowFinishTryView);
  EXPECT_EQ(hex(root->view()->backgroundColor()), "#DC5562");
  EXPECT_EQ(root->resultTipLb->text(), "试用结束，非提速会员，带宽回落至4M");
  EXPECT_EQ(root->updateButton->tag(), MainButtonTags::pay);
  EXPECT_EQ(root->updateButton->titleForState(UIControlStateNormal), "立即开通");
  EXPECT_TRUE(root->dialView->isHidden());
  EXPECT_FALSE(root->finishTryView->isHidden());
  EXPECT_EQ(root->finishTryView->mark_max()->text(), "30M");
  // Hiding must undo the flag, the red background and the hidden dial together; leaving one behind
  // would mix the two states of the screen.
  root->hideFinishTryView();
  EXPECT_FALSE(root->readout().isShowFinishTryView);
  EXPECT_EQ(hex(root->view()->backgroundColor()), "#105586");
  EXPECT_FALSE(root->dialView->isHidden());
  EXPECT_TRUE(root->finishTryView->isHidden());
}

TEST_F(MainScreen, ThePayButtonsTitleFollowsMembershipAndThePaySwitch) {
  show();
  // The titles mean open now (立即开通), sign in now (立即登录), renew now (立即续费) and upgrade now (立即升级).
  // Being signed out leads to "sign in now" once the pay switch is on; before that it reads "open
  // now".
  EXPECT_EQ(root->payButtonTitle(), "立即开通");
  setPaySwitch(true);
  EXPECT_EQ(root->payButtonTitle(), "立即登录");
  signInForTest(signedInUser());
  EXPECT_EQ(root->payButtonTitle(), "立即开通");
  // The membership counts once the user information arrives.
  signInForTest(superMember());
  // The callback is called by hand because the title follows the membership the screen has taken
  // over, not just the account that is signed in. onLogout below plays the same part for signing
  // out.
  root->onRequestUserInfo();
  EXPECT_EQ(root->payButtonTitle(), "立即续费");
  signInForTest(signedInUser(MemberVipStatuses::active, 3));
  root->onRequestUserInfo();
  EXPECT_EQ(root->payButtonTitle(), "立即升级");
  signOutForTest();
  root->onLogout(nullptr);
  EXPECT_EQ(root->payButtonTitle(), "立即登录");
}

TEST_F(MainScreen, PayEntriesOpenTheScreenTheirRulesChoose) {
  show();  // nobody signed in: the screen chooses its pay source as it loads
  const std::string source = "zbqs_ios_kt_tria_001";
  struct Case {
    const char* name;
    bool paySwitch;
    std::optional<MemberTestAccount> user;
    const char* toast;      // refused with this toast, or
    const char* opened;     // this screen is pushed
  };
  // Exactly one of toast and opened is set in each row. The first and fourth rows differ just in
  // the sub-account flag, which shows that this refusal comes before the rule that would open
  // ThirdPayViewController. Rows three and four differ in the status, 2 being suspended and 1
  // active.
  const Case cases[] = {
      {"sub-account", true, signedInUser(1, 3, true), "子账户不支持购买会员", nullptr},
      {"switch on, signed out", true, std::nullopt, nullptr, "LoginViewController"},
      {"switch on, suspended upgrade user", true, signedInUser(2, 3), "您是暂停会员，请到网页激活会员后再付费", nullptr},
      {"switch on, active upgrade user", true, signedInUser(1, 3), nullptr, "ThirdPayViewController"},
      {"switch on, non-member", true, signedInUser(), nullptr, "ThirdPayViewController"},
      {"switch off, upgrade user", false, signedInUser(1, 3), "iOS暂不支持付费升级,请到PC端完成会员升级", nullptr},
      {"switch off, signed out", false, std::nullopt, nullptr, "MemberPayViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPaySwitch(c.paySwitch);
    signInForTest(c.user);
    // A toast left over from the previous row could otherwise be read as this row's answer.
    if (auto t = YJPrivateTools::currentToastForTesting()) t->removeFromSuperview();
    root->pushPayView(true);
    settle();
    if (c.toast) {
      EXPECT_EQ(toastText(), c.toast);
      EXPECT_EQ(top(), root);
      // Nothing was pushed in a refused case, so there is nothing to pop.
      continue;
    }
    ASSERT_NE(top(), root);
    EXPECT_STREQ(top()->className(), c.opened);
    if (auto login = cast<LoginViewController>(top())) {
      // A login reached through a purchase is marked as such; the side bar's pay button opens the
      // same class with isBuy() false.
      EXPECT_TRUE(login->isBuy());
    }
    if (auto pay = cast<ThirdPayViewController>(top())) {
      EXPECT_EQ(pay->framSource(), source);
    }
    if (auto store = cast<MemberPayViewController>(top())) {
      EXPECT_EQ(store->source(), source);
    }
    // The next row compares top() with root, so the stack has to be back at the main screen before
    // it starts.
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(MainScreen, ATappedNotificationRefreshesAPurchaseScreenAlreadyOnTop) {
  show();
  signInForTest(signedInUser());
  // With the pay switch off, a signed-in non-member gets MemberPayViewController. Signed out, this
  // call would open nothing, which is why the sign-in comes first.
  root->buyMemberOperate("zbqs_first");
  settle();
  auto pay = cast<MemberPayViewController>(top());
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->source(), "zbqs_first");
  root->buyMemberOperate("zbqs_second");
  settle();
  // Two controllers are the main screen and the one purchase screen. The pointer taken earlier
  // then shows the new source, so the existing screen was updated and not replaced.
  EXPECT_EQ(nav->viewControllers().size(), 2u) << "no second purchase screen";
  EXPECT_EQ(pay->source(), "zbqs_second");

  // With the switch on the other kind is pushed over it.
  setPaySwitch(true);
  root->buyMemberOperate("zbqs_third");
  settle();
  ASSERT_TRUE(cast<ThirdPayViewController>(top()));
  EXPECT_EQ(cast<ThirdPayViewController>(top())->framSource(), "zbqs_third");
}

TEST_F(MainScreen, ATappedNotificationClearsPopUpsAndOpensNothingWhenItMayNot) {
  show();
  // The first three tags mark pop-ups that must go; 7 is an ordinary view that must survive,
  // proving that the clearing goes by tag and does not sweep out every subview. It happens even
  // though no purchase screen follows.
  for (std::int64_t tag : {12001, 1352, 1458, 7}) {
    auto v = std::make_shared<UIView>();
    v->setTag(tag);
    nav->view()->addSubview(v);
  }
  root->buyMemberOperate("zbqs_x");  // signed out: nothing opens
  settle();
  EXPECT_EQ(top(), root);
  EXPECT_FALSE(nav->view()->viewWithTag(12001));
  EXPECT_FALSE(nav->view()->viewWithTag(1352));
  EXPECT_FALSE(nav->view()->viewWithTag(1458));
  EXPECT_TRUE(nav->view()->viewWithTag(7));

  signInForTest(signedInUser(1, 3));  // an upgrade user
  root->buyMemberOperate(std::nullopt);
  // pushPayView() answers the same user and switch setting with a toast; a tapped notification
  // stays silent. The sub-account below is still told why.
  root->buyMemberOperate("zbqs_x");  // switch off: nothing, and no toast
  settle();
  EXPECT_EQ(top(), root);
  EXPECT_EQ(toastText(), "");
  signInForTest(signedInUser(0, 0, true));
  root->buyMemberOperate("zbqs_x");
  EXPECT_EQ(toastText(), "子账户不支持购买会员");
}

TEST_F(MainScreen, TheSideBarOpensFromTheAvatarAndItsEntriesReachTheScreen) {
  show();
  setPaySwitch(true);
  UsageStatistics::clearRecordedCalls();
  // The side bar is opened through the avatar's tap and not by a direct call, so the statistics
  // event and the button's wiring are checked as well.
  ASSERT_TRUE(root->avatarButton->simulateTap());
  ASSERT_FALSE(UsageStatistics::recordedCalls().empty());
  EXPECT_EQ(UsageStatistics::recordedCalls().back().description(), "event 133");
  ASSERT_TRUE(root->sliderView->isShown());
  EXPECT_EQ(root->sliderView->superview(), root->view());
  settle();
  ASSERT_TRUE(root->sliderView->payButton()->simulateTap());
  // The shown state changes at once with the tap, while removal from the view tree is checked
  // after settle(), when the transition has run.
  EXPECT_FALSE(root->sliderView->isShown()) << "leaving the screen hides the side bar";
  settle();
  auto login = cast<LoginViewController>(top());
  ASSERT_TRUE(login) << "signed out";
  EXPECT_FALSE(login->isBuy()) << "the side bar's pay button signs in, not for a purchase";
  EXPECT_FALSE(root->sliderView->superview());
  nav->popToRootViewControllerAnimated(false);
  settle();

  // Signed out with the switch off, the purchase entry sends "pushPayView:" to the main screen.
  setPaySwitch(false);
  ASSERT_TRUE(root->avatarButton->simulateTap());
  settle();
  // The entry must be visible before it is tapped. The screen expected afterwards is the one
  // pushPayView() chooses for a signed-out user with the switch off.
  ASSERT_FALSE(root->sliderView->payEntry()->isHidden());
  ASSERT_TRUE(root->sliderView->payEntry()->simulateTap());
  settle();
  EXPECT_TRUE(cast<MemberPayViewController>(top()));
}

TEST_F(MainScreen, TheBottomBarOpensTheSpeedTest) {
  show();
  ASSERT_TRUE(root->measureNetButton->simulateTap());
  settle();
  EXPECT_TRUE(cast<MeasurNetViewController>(top()));
  EXPECT_FALSE(nav->isNavigationBarHidden()) << "shown again when the screen goes";
}

TEST_F(MainScreen, TheAvatarShowsTheUsersPictureOrTheDefault) {
  show();
  // The image is fetched anew on each call, because a refresh may set a different one on the
  // button.
  auto avatar = [&] { return root->avatarButton->backgroundImageForState(UIControlStateNormal); };
  EXPECT_EQ(avatar()->name(), "root_default_avator");
  auto user = signedInUser();
  user.pictureUrl = "http://127.0.0.1:1/none.png";  // nothing listens: the download fails
  signInForTest(user);
  root->refreshAvatorImage();
  // The failed download has to be reported before the check, or the test would pass merely because
  // nothing had happened yet.
  env.runUntilIdle();
  ASSERT_TRUE(avatar());
  EXPECT_EQ(avatar()->name(), "root_default_avator");
}

TEST_F(MainScreen, TheFirstRunGuideShowsOnceAndClosesFromItsLastPage) {
  show();
  auto guide = cast<FirstGuideView>(nav->view()->viewWithTag(FirstGuideView::kTag));
  ASSERT_TRUE(guide);
  // The flag is already set while the guide is still open, so a user who quits without closing it
  // does not get it again.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(kAppHasInstalled));
  // The guide has three pages side by side: 1125 points of content for a width of 375.
  EXPECT_EQ(guide->scrollView()->contentSize().width, 3 * guide->bounds().size.width);
  ASSERT_TRUE(guide->swipe()->simulateSwipe(UISwipeGestureRecognizerDirectionLeft));
  EXPECT_FALSE(guide->superview());

  // The next appearance shows no guide.
  nav->pushViewControllerAnimated(std::make_shared<JVViewController>(), false);
  // Pushing a screen and popping it makes the main screen appear a second time, which is when the
  // guide would come back if the stored flag were ignored.
  settle();
  nav->popViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(nav->view()->viewWithTag(FirstGuideView::kTag));

  // A new guide closes by its button too.
  nav->view()->addSubview(std::make_shared<FirstGuideView>());
  auto second = cast<FirstGuideView>(nav->view()->viewWithTag(FirstGuideView::kTag));
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->closeButton()->simulateTap());
  EXPECT_FALSE(second->superview());
}

TEST_F(MainScreen, TheLaunchOverlayShowsTheLastDurationForThreeSecondsThenFades) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The two dates are 3903 seconds apart, which is 3600 + 300 + 3 and reads as 1小时05分03秒. They
  // must be stored before show(), which brings up the overlay.
  defaults->setObjectForKey(NSDate::dateWithTimeIntervalSince1970(env.now() - 3903), "startupdatetime");
  defaults->setObjectForKey(NSDate::dateWithTimeIntervalSince1970(env.now()), "endupdatetime");
  const double start = env.now();
  show();
  // The overlay is searched for among the window's own subviews on each call. Holding a pointer
  // would keep the object alive and hide the fact that it has left the window.
  auto overlay = [&]() -> std::shared_ptr<ZJLaunchingView> {
    for (const auto& v : window->subviews())
      if (auto o = cast<ZJLaunchingView>(v)) return o;
    return nullptr;
  };
  ASSERT_TRUE(overlay());
  EXPECT_EQ(overlay()->accLabel()->text(), "墨桥上次为您提速\n1小时05分03秒");
  EXPECT_EQ(overlay()->launchImageView()->image()->name(), "LaunchImage_6");
  // Time that passed inside show() is subtracted, so the clock lands exactly three seconds after
  // start: if 0.2 had gone by, it moves on by 2.8.
  env.fastForwardBy(start + 3.0 - env.now());
  ASSERT_TRUE(overlay()) << "still there until the fade ends";
  env.fastForwardBy(0.3);
  EXPECT_FALSE(overlay());
}

TEST_F(MainScreen, TheLaunchOverlayIsChosenByTheScreenHeight) {
  struct Case {
    CGFloat h;
    const char* image;
    CGFloat font, top;
  };
  // From 568 up the label's top keeps the proportion 289 / 568: 667 * 289 / 568 = 339.37 and 736 *
  // 289 / 568 = 374.48. The 480 screen has its own value, 242, where the proportion would give
  // about 244.2.
  for (const Case& c : {Case{480, "LaunchImage_4s", 13, 242}, Case{568, "LaunchImage_5s", 15, 289},
                        Case{667, "LaunchImage_6", 15, 339.37}, Case{736, "LaunchImage_6p", 15, 374.48}}) {
    // The 667 case runs at a width of 320 and still gets LaunchImage_6, so the height alone
    // settles the choice.
    UIScreen::mainScreen()->setSize(CGSizeMake(c.h == 736 ? 414 : 320, c.h));
    ZJLaunchingView overlay;
    EXPECT_EQ(overlay.launchImageView()->image()->name(), c.image);
    EXPECT_EQ(overlay.accLabel()->font()->pointSize(), c.font);
    EXPECT_NEAR(overlay.accLabel()->frame().origin.y, c.top, 0.01) << c.h;
    EXPECT_EQ(overlay.accLabel()->text(), "") << "without a duration only the picture shows";
    EXPECT_NEAR(overlay.accLabel()->center().x, overlay.bounds().size.width / 2, 0.01);
  }
}

TEST_F(MainScreen, ThePromotionAndDeveloperEntriesOpenTheirScreens) {
  show();
  root->onPressAdverBT();
  auto ad = cast<AdvertisementView>(nav->view()->viewWithTag(AdvertisementView::kTag));
  ASSERT_TRUE(ad);
  // The view is a shared instance, so what is found by tag must be that very object and not a
  // second copy.
  EXPECT_EQ(ad, AdvertisementView::sharedInstance());
  EXPECT_FALSE(ad->isFirstInstall());
  ad->closeButton()->simulateTap();
  EXPECT_FALSE(nav->view()->viewWithTag(AdvertisementView::kTag));

  root->showDevelopperUI();
  settle();
  // The developer menu is presented modally in a navigation controller of its own, so it is
  // reached through presentedViewController() and not through top().
  auto menu = cast<UINavigationController>(root->presentedViewController());
  ASSERT_TRUE(menu);
  EXPECT_STREQ(menu->topViewController()->className(), "InternalTestVC");
}

TEST_F(MainScreen, AFilterOverTheWholeScreenComesOutAsTheBlurDrawnTheLongWay) {
  // The screen as the user meets it before a speed-up: the dial's coloured arcs under its
  // breathing glow, drawn whole at the handset's scale (750 by 1334 pixels).
  show();
  // The reply puts the dial into the state with coloured arcs, giving the blur some detail to work
  // on.
  lineCanRise(20, 50);
  settle();
  auto screen = root->view();
  auto filter = std::make_shared<ZJFilterView>(screen->bounds());
  screen->addSubview(filter);
  std::vector<std::uint8_t> before;
  // Two moments a second apart, half a pulse of the glow (see-through over the arcs at 0.2, then 0.8):
  // the filter's pictures differ between them along the arcs, each is the long way's at its moment.
  for (int moment = 0; moment < 2; ++moment) {
    SCOPED_TRACE(moment);
    env.fastForwardBy(1);
    // The filter's own input: the screen behind it, captured as a refresh captures it.
    const auto capture = filter->captureImageFromTargetView(screen);
    ASSERT_TRUE(capture && capture->CGImage());
    ASSERT_EQ(capture->CGImage()->width(), 750u);
    ASSERT_EQ(capture->CGImage()->height(), 1334u);
    EXPECT_EQ(capture->size(), CGSizeMake(375, 667)) << "its pixels the blur's one for one";
    EXPECT_TRUE(capture->CGImage()->isOpaque());
    ASSERT_EQ(filter->refresh(), 0);
    const auto shown = cast<UIImage>(filter->layer()->contents());
    // The view's own filter (extraLightBlur: 15 points, a nearly white tint, saturation 1.8).
    const auto expected =
        imagetest::blurredTheLongWay(*capture, 15, UIColor::colorWithWhiteAlpha(0.97, 0.82), 1.8, nullptr);
    ASSERT_TRUE(shown && shown->CGImage() && expected);
    EXPECT_EQ(shown->size(), expected->size());
    const auto& made = shown->CGImage()->premultipliedBytes();
    const auto& longWay = expected->CGImage()->premultipliedBytes();
    // The sizes must match before the loop, which indexes both buffers with the same offset.
    ASSERT_EQ(made.size(), longWay.size());
    std::size_t differing = 0, first = 0;
    // Pixels are four bytes each and are walked from the end, so first is left holding the lowest
    // differing index. For i = 3004 the index is 750, which the message turns into (0, 1).
    for (std::size_t i = made.size(); i > 0; i -= 4)
      if (!std::equal(&made[i - 4], &made[i], &longWay[i - 4])) ++differing, first = i / 4 - 1;
    EXPECT_EQ(differing, 0u) << "pixels of " << made.size() / 4 << ", the first at (" << first % 750 << ", "
                             << first / 750 << ")";
    // The first moment has no earlier picture to compare with. In the second, equal pictures would
    // mean that the filter kept showing a stale result.
    if (moment == 1) {
      EXPECT_NE(made, before) << "the glow moved between the moments";
    }
    before = made;
  }
}
