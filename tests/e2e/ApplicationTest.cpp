// The whole application against the sandbox: the real start-up order (the application delegate's
// launch), the real portal client over loopback, time on the mock clock.
#include <functional>

#include "accounts/SliderUserCenterView.h"
#include "purchase/MemberPayViewController.h"
#include "tests/e2e/ApplicationFixture.h"

namespace {

TEST_F(Application, ASignedOutTrialUserOnWiFiIsSpedUpAndCountedDownToTheTrialsEnd) {
  launch();
  EXPECT_EQ(state(), MainScreenStates::ready);
  EXPECT_EQ(root()->dialView->state(), ZJDialViewState::unaccelerate);
  tapMainButton("立即试用");
  EXPECT_EQ(state(), MainScreenStates::upgraded);
  EXPECT_EQ(requests("/v2/query_try_info"), 1u);
  EXPECT_EQ(requests("/v2/upgrade"), 1u);
  EXPECT_TRUE(services.state().upgraded);
  // The countdown's first second goes at once; the dial takes the state within its standby cycle.
  EXPECT_EQ(root()->readout().trytime, 299);
  wait(3);
  EXPECT_EQ(root()->dialView->state(), ZJDialViewState::accelerated);
  EXPECT_EQ(root()->readout().trytime, 296);

  wait(150);
  EXPECT_EQ(root()->readout().trytime, 146);
  EXPECT_EQ(state(), MainScreenStates::upgraded);
  wait(146);
  EXPECT_EQ(state(), MainScreenStates::upgraded);  // "00:00:00" shows for its second
  wait(1);
  EXPECT_EQ(state(), MainScreenStates::backToNormal);
  EXPECT_TRUE(root()->readout().isShowFinishTryView);
  EXPECT_FALSE(root()->readout().tryTimerValid);
  EXPECT_EQ(requests("/v2/recover"), 0u);  // a trial's end sends no recover
  EXPECT_EQ(states(), (States{1100, 1101, 1102, 1103, 1005}));
}

TEST_F(Application, AMemberIsSpedUpAtOnceKeptAliveEvery300SecondsAndStoppedWithARecover) {
  launch(superMember());
  EXPECT_EQ(state(), MainScreenStates::upgraded);
  EXPECT_EQ(buttonTitle(), "停止加速");
  EXPECT_EQ(requests("/v2/keepalive"), 1u);  // the first at once
  wait(900);
  EXPECT_EQ(requests("/v2/keepalive"), 4u);
  tapMainButton("停止加速");
  EXPECT_EQ(requests("/v2/recover"), 1u);
  EXPECT_EQ(state(), MainScreenStates::backToNormal);
  EXPECT_FALSE(services.state().upgraded);
  wait(900);
  EXPECT_EQ(requests("/v2/keepalive"), 4u);
  EXPECT_EQ(states(), (States{1100, 1102, 1103, 1004, 1005}));
}

TEST_F(Application, ASpeedUpInTheBackgroundWithoutAlwaysAuthorisationClosesItsKeepaliveAndResumesOnReturn) {
  ASSERT_TRUE(CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorizedWhenInUse));
  launch(superMember());
  ASSERT_EQ(state(), MainScreenStates::upgraded);
  const auto sent = requests("/v2/keepalive");
  app->simulateEnterBackground();
  EXPECT_FALSE(root()->readout().keepAliveTimerValid);
  wait(900);
  EXPECT_EQ(requests("/v2/keepalive"), sent);
  app->simulateEnterForeground();
  wait(0);  // the new timer's first keepalive goes at once
  EXPECT_EQ(requests("/v2/keepalive"), sent + 1);
  ASSERT_TRUE(root()->readout().keepAliveTimerValid);
  wait(300);
  EXPECT_EQ(requests("/v2/keepalive"), sent + 2);
  // With "always" the background keeps the speed-up's timer.
  ASSERT_TRUE(CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorizedAlways));
  app->simulateEnterBackground();
  wait(300);
  EXPECT_EQ(requests("/v2/keepalive"), sent + 3);
}

TEST_F(Application, OffWiFiTheLineIsNotQueried) {
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  launch();
  EXPECT_EQ(state(), MainScreenStates::notOnWifi);
  EXPECT_EQ(requests("/v2/bandwidth"), 0u);
  EXPECT_EQ(root()->dialView->state(), ZJDialViewState::disable);
}

TEST_F(Application, APortalFailingFiveTimesShowsThatTheLineCannotBeSpedUpAndQueryAgainAsksAgain) {
  sandbox::Answer failure;
  failure.status = 500;
  failure.body = "{}";
  for (int i = 0; i < 5; ++i) services.server().enqueue("/v2/queryportal", failure);
  launch();
  EXPECT_EQ(state(), MainScreenStates::cannotSpeedUp);
  EXPECT_EQ(requests("/v2/queryportal"), 5u);
  EXPECT_EQ(requests("/v2/bandwidth"), 0u);
  tapMainButton("重新查询");
  EXPECT_EQ(requests("/v2/queryportal"), 6u);
  EXPECT_EQ(state(), MainScreenStates::ready);
  EXPECT_EQ(buttonTitle(), "立即试用");
}

TEST_F(Application, ASuperMemberSigningInThroughTheLoginHelperIsWelcomedAndSpedUpAtOnce) {
  sandbox::MemberAccount account;
  account.userId = 10009;
  account.name = "super_member";
  account.password = "super-pass";
  account.nextSessionId = "s10009";
  account.profile["isVip"] = MemberVipStatuses::active;
  account.profile["vasType"] = 5;
  account.profile["expireDate"] = "20270101";
  services.memberService().addAccount(account);
  launch();
  ASSERT_EQ(state(), MainScreenStates::ready);
  ASSERT_EQ(buttonTitle(), "立即试用");

  LoginHelper::sharedInstance()->loginWithUserNamePassword(account.name, account.password);
  // The sign-in and the user information come from the member core's own thread.
  auto toast = [] {
    auto view = YJPrivateTools::currentToastForTesting();
    return view && view->superview() ? view->text() : std::string();
  };
  ASSERT_TRUE(env.runUntil([&] { return toast() == "登录成功，您是超级会员"; }, 20)) << toast();
  settle();
  EXPECT_EQ(state(), MainScreenStates::upgraded);
  EXPECT_EQ(buttonTitle(), "停止加速");
  EXPECT_EQ(requests("/v2/upgrade"), 1u);
  EXPECT_EQ(requests("/v2/query_try_info"), 0u);
  EXPECT_TRUE(services.state().upgraded);
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->stringForKey(kConstantLoginUserId), "10009");
  EXPECT_EQ(defaults->stringForKey(kConstantLoginSessionId), "s10009");
  EXPECT_EQ(states(), (States{1100, 1101, 1102, 1103}));
}

// What a purchase screen hears of a channel payment.
class ChannelPayListener : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(ChannelPayListener, NSObject)
 public:
  std::vector<std::pair<long long, long long>> results;  // code, platform type
  void third(long long code, long long type, Id) { results.emplace_back(code, type); }
  bool hearsThirdBuyResults() const override { return true; }
  void onThirdBuyResultPlatformTypeTipMessage(std::int64_t code, std::int64_t type, const Id& message) override {
    third(code, type, message);
  }
};

// Paid in WeChat and in Alipay, which return to the application through its URL entry, while
// the channels' servers confirm the orders to the pay service.
TEST_F(Application, ChannelPaymentsReturnThroughTheURLEntryAndAreCredited) {
  launch();
  auto pay = ZjPayAdapter::instance();
  auto listener = std::make_shared<ChannelPayListener>();
  pay->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
  pay->setPay_delegate(listener);
  settle();
  const auto weChatId = WXApi::registeredAppId();
  ASSERT_TRUE(weChatId) << "registered at launch";

  ASSERT_TRUE(pay->buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
      "10002", "", "weixin_app", 5, 1, "main_pay", *weChatId, "", "", ""));
  // The order is answered on the pay core's own thread.
  ASSERT_TRUE(env.runUntil([] { return !WXApi::sentRequests().empty(); }, 20));
  const auto weChatAnswer = WXApi::answerPayURL(0);
  ASSERT_NE(weChatAnswer, nullptr);
  EXPECT_TRUE(app->simulateOpenURL(weChatAnswer, std::string("com.tencent.xin")));
  settle();

  ASSERT_TRUE(pay->buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
      "10002", "", "zfb_jijian", 5, 1, "main_pay", "velnoriaalipay", "", "", ""));
  ASSERT_TRUE(env.runUntil([] { return !AlipaySDK::defaultService()->payRequests().empty(); }, 20));
  const auto alipayAnswer = AlipaySDK::defaultService()->payResultURL(9000);
  ASSERT_NE(alipayAnswer, nullptr);
  EXPECT_TRUE(app->simulateOpenURL(alipayAnswer, std::string("com.alipay.iphoneclient")));
  settle();

  EXPECT_EQ(listener->results, (std::vector<std::pair<long long, long long>>{{0, 1}, {0, 2}}));
  const auto orders = services.payService().orders();
  ASSERT_EQ(orders.size(), 2u);
  for (const auto& o : orders) EXPECT_TRUE(o.paid) << o.payWay;
  EXPECT_EQ(services.memberService().account(10002)->profile["isVip"].asInt(), MemberVipStatuses::active);
  pay->setPay_delegate(nullptr);
  pay->uninitZjPay();
}

TEST_F(Application, ASignedOutBuyerSignsInOnTheSignInScreenAndLandsOnThePurchaseScreen) {
  sandbox::MemberAccount account;
  account.userId = 10010;
  account.name = "new_buyer";
  account.password = "buyer-pass";
  services.memberService().addAccount(account);
  auto login = openSignInToBuy();
  ASSERT_TRUE(login);
  auto nav = root()->navigationController();
  EXPECT_TRUE(login->isBuy());
  ASSERT_TRUE(login->nameText->simulateTyping(account.name));
  ASSERT_TRUE(login->passwordText->simulateTyping(account.password));
  ASSERT_TRUE(login->loginBtn->simulateTap());

  // The sign-in and the user information come from the member core's own thread.
  ASSERT_TRUE(env.runUntil([&] { return cast<ThirdPayViewController>(nav->topViewController()) != nullptr; }, 20));
  settle();
  auto pay = cast<ThirdPayViewController>(nav->topViewController());
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->framSource(), "zbqs_ios_kt_tria_007");
  EXPECT_TRUE(pay->isFromLogin());
  EXPECT_EQ(ZjMemberIosAdapter::instance()->userId(), 10010u);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kConstantLoginUserId), "10010");
  // Back from the purchase screen goes to the main screen, past the sign-in screen.
  ASSERT_TRUE(pay->navigationItem()->leftBarButtonItem()->tap());
  wait(1);
  EXPECT_EQ(nav->topViewController(), root());
}

// Where a page's scroll view stands on the screen: its inset, its offset and where its content
// starts in the window; empty for a page without a scroll view.
std::string scrollPlacement(UIViewController& page) {
  std::shared_ptr<UIScrollView> scroll;
  std::function<void(const std::shared_ptr<UIView>&)> find = [&](const std::shared_ptr<UIView>& v) {
    if (!scroll && (scroll = cast<UIScrollView>(v))) return;
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(page.view());
  if (!scroll) return {};
  const UIEdgeInsets inset = scroll->contentInset();
  const CGPoint offset = scroll->contentOffset();
  return "inset " + NSStringFromCGRect(CGRectMake(inset.top, inset.left, inset.bottom, inset.right)) + ", offset " +
         NSStringFromCGPoint(offset) + ", content at " +
         NSStringFromCGPoint(scroll->convertPointToView(CGPointZero, nullptr));
}

// A page pushed with animation from the side bar or the store is drawn from its first frame as it
// rests once the push has ended: its scroll view's inset under the bar, its offset and its
// content's place in the window do not change when the push ends.
TEST_F(Application, APagePushedFromTheSideBarOrTheStoreIsLaidOutUnderTheBarFromItsFirstFrame) {
  launch(superMember());
  auto nav = root()->navigationController();
  ASSERT_TRUE(nav);
  auto sideBarRow = [this](std::int64_t row) {
    return [this, row] {
      root()->onPressAvatarBT(nullptr);
      wait(1);
      ASSERT_TRUE(root()->sliderView->sideBarTable()->simulateTapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
    };
  };
  struct Case {
    const char* page;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"FeedBackViewController", sideBarRow(0)},
      {"AboutViewController", sideBarRow(1)},
      {"ShichangKaViewController", sideBarRow(2)},
      {"PayOrderViewController",
       [&] {
         root()->pushPayView(true);
         wait(1);
         auto store = cast<MemberPayViewController>(nav->topViewController());
         ASSERT_TRUE(store);
         store->onPressOrderButton(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    c.open();
    env.runUntilIdle();
    auto page = nav->topViewController();
    ASSERT_STREQ(page->className(), c.page);
    ASSERT_EQ(page->appearanceState(), UIViewController::Appearance::Appearing) << "the push runs";
    const std::string atStart = scrollPlacement(*page);
    EXPECT_NE(atStart, "") << "a page with a scroll view";
    wait(1);
    ASSERT_EQ(page->appearanceState(), UIViewController::Appearance::Appeared);
    EXPECT_EQ(scrollPlacement(*page), atStart);
    nav->popToRootViewControllerAnimated(false);
    wait(1);
  }
}

}  // namespace
