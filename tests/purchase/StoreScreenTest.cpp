// The store purchase screen against the sandbox's pay, receipt, member and registration services
// and the store's stand-in: the price rows, a purchase for the account and its outcomes, the
// purchase without an account that ends in a device account credited with it, the crediting of
// package orders left from before, and the no-network overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UIButton+X.h"
#include "member/core/ZjRegisteProtocol.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "tests/purchase/StoreScreenTestSupport.h"

using namespace storetest;

namespace {

constexpr char kRechargePath[] = "/phonepay/usedOrder/";
constexpr char kOrderPath[] = "/phonepay/order/";

struct StoreScreen : ScreenWorld {
  std::shared_ptr<MemberPayViewController> screen;

  void TearDown() override {
    if (screen) screen->dismissBuyingView();
    settleMember();
    screen.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }

  // Opens the screen over the root and waits for its price rows.
  void open(const std::string& source = "zbqs_test") {
    if (!nav) showWindow();
    // One screen at a time: a screen that goes stops the shared facade.
    screen.reset();
    env.runUntilIdle();
    screen = std::make_shared<MemberPayViewController>(source);
    push(screen);
    ASSERT_TRUE(screen->isViewLoaded());
  }
  void openWithRows(const std::string& source = "zbqs_test") {
    open(source);
    ASSERT_TRUE(env.runUntil([&] { return !screen->buyView.lock()->isHidden(); })) << "no price rows";
  }
  std::shared_ptr<UITableView> table() const { return screen->priceTableView.lock(); }
  std::shared_ptr<UITableViewCell> row(std::int64_t r) const {
    return table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0));
  }
  std::shared_ptr<UILabel> label(std::int64_t r, std::int64_t tag) const { return cast<UILabel>(row(r)->viewWithTag(tag)); }
  std::string checkImage(std::int64_t r) const {
    auto check = cast<UIImageView>(row(r)->viewWithTag(MemberPayViewController::kCheckTag));
    return check && check->image() ? check->image()->name() : "(none)";
  }
  std::vector<std::string> column(std::int64_t tag) const {
    std::vector<std::string> out;
    for (std::int64_t r = 0; r < table()->numberOfRowsInSection(0); ++r) out.push_back(label(r, tag)->text());
    return out;
  }
  // Every label text of the row.
  std::vector<std::string> rowTexts(std::int64_t r) const {
    std::vector<std::string> out;
    for (const auto& v : row(r)->contentView()->subviews())
      if (auto l = cast<UILabel>(v); l && !l->text().empty()) out.push_back(l->text());
    return out;
  }
  bool overlayUp() const { return screen->buyingView->superview() != nullptr; }
  void tapBuy() { ASSERT_TRUE(screen->buyButton.lock()->simulateTap()); }
  // The store holds a payment that waits for the buyer.
  bool waitForPayment() {
    return env.runUntil([] {
      const auto transactions = SKPaymentQueue::defaultQueue()->transactions();
      for (const auto& t : *transactions)
        if (auto tr = cast<SKPaymentTransaction>(t); tr && tr->transactionState() == SKPaymentTransactionStatePurchasing)
          return true;
      return false;
    });
  }
  std::optional<sandbox::PayOrder> packageOrder(const std::string& id) {
    for (const auto& o : services.payService().orders())
      if (o.kind == sandbox::PayOrderKind::Package && o.packageOrderId == id) return o;
    return std::nullopt;
  }
  std::vector<std::string> keptPackageOrders() {
    std::vector<std::string> out;
    const auto kept = ZjPayAdapter::instance()->packageOrderIdList();
    for (const auto& id : *kept) out.push_back(platform::stringValue(id));
    return out;
  }
  // A purchase without an account whose device registration the gateway refuses (402): the paid
  // package order stays kept, never credited. Its id, empty when the purchase did not get there.
  std::string keepAPaidOrder() {
    openWithRows();
    if (HasFatalFailure()) return "";
    services.secureServer().enqueue("/regapi", sandbox::reply(200, R"({"result":402})", "application/json"));
    tapBuy();
    auto warning = UIModalAlert::topmostAlert();
    if (!warning || !warning->tapButtonWithTitle("确定") || !waitForPayment() ||
        !SKPaymentQueue::defaultQueue()->approveTransaction() || !env.runUntil([&] { return !overlayUp(); }))
      return "";
    return screen->pkgOrderId;
  }
  static std::shared_ptr<NSArray> products(const std::vector<std::pair<std::string, std::string>>& idsAndTitles) {
    std::vector<Id> list;
    for (const auto& [id, title] : idsAndTitles) list.push_back(std::make_shared<SKProduct>(id, title, 12.0));
    return NSArray::make(std::move(list));
  }
};

}  // namespace

TEST_F(StoreScreen, RowsPutTheStoresFirstProductLastAndChooseRowOneAtEveryReload) {
  platform::store::setCatalogue(
      {{"a", "A套餐", "10.00"}, {"b", "B套餐", "11.00"}, {"c", "", "12.00"}, {"d", "D套餐", "13.50"}});
  auto state = services.payService().state();
  state.products = {{"a", 204, 1}, {"b", 204, 3}, {"c", 204, 6}, {"d", 204, 12}, {"x", 5, 1}};
  services.payService().setState(state);
  openWithRows();

  const auto asked = services.server().requests("/phonepay/getprice/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("userid"), "0") << "signed out";
  EXPECT_EQ(asked[0].param("vastype"), "204");
  EXPECT_EQ(screen->title(), "墨桥会员");
  EXPECT_EQ(screen->reqSet, (std::set<std::string>{"a", "b", "c", "d"}));
  // b, c, d, a; the untitled c takes its row's name; prices in whole yuan, rounded half to even.
  EXPECT_EQ(column(MemberPayViewController::kNameTag), (std::vector<std::string>{"B套餐", "3个月", "D套餐", "A套餐"}));
  EXPECT_EQ(column(MemberPayViewController::kPriceTag), (std::vector<std::string>{"￥11元", "￥12元", "￥14元", "￥10元"}));
  // Row 3 alone shows the crossed-out list price.
  for (std::int64_t r = 0; r < 4; ++r) {
    const auto texts = rowTexts(r);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "￥180.0元"), r == 3 ? 1 : 0) << r;
  }
  auto chosenIs = [&](std::int64_t chosen) {
    EXPECT_EQ(screen->selectIndex, chosen);
    for (std::int64_t r = 0; r < 4; ++r) {
      const char* colour = r == chosen ? "#C80000" : "#000000";
      EXPECT_EQ(hex(label(r, MemberPayViewController::kNameTag)->textColor()), colour) << r;
      EXPECT_EQ(hex(label(r, MemberPayViewController::kPriceTag)->textColor()), colour) << r;
      EXPECT_EQ(checkImage(r), r == chosen ? "meberPay_Selected" : "meberPay_Unselect") << r;
    }
  };
  chosenIs(1);
  ASSERT_TRUE(table()->simulateTapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(3, 0)));
  chosenIs(3);
  // Rows asked for again, as a table asks for rows that come back on screen, show the choice the
  // screen keeps and leave it as it is.
  table()->reloadRowsAtIndexPathsWithRowAnimation(
      {NSIndexPath::indexPathForRowInSection(1, 0), NSIndexPath::indexPathForRowInSection(3, 0)},
      UITableViewRowAnimationNone);
  chosenIs(3);

  // A retry asks the store again for the ids it has: row 1 again.
  screen->onPressLoad(nullptr);
  EXPECT_TRUE(screen->buyView.lock()->isHidden());
  EXPECT_EQ(UIButtonX::title(*screen->tipButton.lock()), "全力加载中...");
  ASSERT_TRUE(env.runUntil([&] { return !screen->buyView.lock()->isHidden(); }));
  EXPECT_EQ(services.server().requests("/phonepay/getprice/").size(), 1u);
  chosenIs(1);
}

TEST_F(StoreScreen, OtherProductCountsKeepTheStoresOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> products;
    std::vector<std::string> rows;
    std::int64_t chosen;
  } cases[] = {
      {"one", {{"a", "A"}}, {"A"}, -1},
      {"three", {{"a", ""}, {"b", "B"}, {"c", "C"}}, {"1个月", "B", "C"}, 1},
      {"five", {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", ""}}, {"B", "C", "D", "A", "e"}, 1},
  };
  openWithRows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->onReqAppleProductInfoResult(products(c.products));
    EXPECT_EQ(column(MemberPayViewController::kNameTag), c.rows);
    EXPECT_EQ(screen->selectIndex, c.chosen);
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(c.rows.size()); ++r) {
      const auto texts = rowTexts(r);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "￥180.0元"), r == 3 ? 1 : 0) << r;
    }
  }
  // With no row chosen a tap on the buy button does nothing.
  screen->onReqAppleProductInfoResult(products({{"a", "A"}}));
  tapBuy();
  EXPECT_FALSE(overlayUp());
  EXPECT_TRUE(UIModalAlert::shownAlerts().empty());
}

TEST_F(StoreScreen, AnAccountsPurchaseShowsItsProgressAndPopsAfterSuccess) {
  signInNonMember();
  openWithRows("zbqs_src");
  const int userInfosBefore = heard->userInfos;
  tapBuy();
  // Up before any answer.
  EXPECT_TRUE(overlayUp());
  EXPECT_EQ(screen->buyingView->superview(), nav->view()) << "over the navigation bar too";
  EXPECT_EQ(screen->alertLable->text(), "购买中");
  ASSERT_TRUE(waitForPayment());
  ASSERT_FALSE(services.server().requests(kOrderPath).empty());
  const auto order = services.server().requests(kOrderPath).back();
  EXPECT_EQ(order.param("userid"), "10002");
  EXPECT_EQ(order.param("referfrom"), "zbqs_src");
  EXPECT_EQ(order.param("vastype"), "204");

  // The receipt's answer waits until the verifying state has been looked at.
  services.server().hold("/appleIapAsynServlet");
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(env.runUntil([&] { return services.server().heldCount("/appleIapAsynServlet") == 1; }));
  EXPECT_EQ(screen->alertLable->text(), "正在校验购买票据...");
  // a = (375 - 80) / 2
  EXPECT_FLOAT_EQ(screen->alertLable->frame().origin.x, 147.5f - 45);
  EXPECT_FLOAT_EQ(screen->alertLable->frame().size.width, 147.5f + 45);
  EXPECT_FLOAT_EQ(screen->activityView->frame().origin.x, 147.5f - 70);
  services.server().release("/appleIapAsynServlet");

  ASSERT_TRUE(env.runUntil([&] { return toastText() == "购买成功"; }));
  EXPECT_FALSE(overlayUp());
  EXPECT_EQ(platform::stringValue(NSUserDefaults::standardUserDefaults()->objectForKey("PAY")), "1");
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > userInfosBefore; })) << "the user information again";
  EXPECT_EQ(services.memberService().account(10002)->profile["other_isVip"].asInt(), MemberVipStatuses::active);
  env.fastForwardBy(2.9);
  EXPECT_EQ(top(), screen);
  env.fastForwardBy(0.2);
  EXPECT_EQ(top(), root);
}

TEST_F(StoreScreen, AFailedStorePaymentToastsByTheStoresError) {
  signInNonMember();
  openWithRows();
  struct Case {
    std::int64_t storeError;
    const char* toast;
  } cases[] = {{SKErrorPaymentCancelled, "用户取消"}, {SKErrorPaymentInvalid, "交易不合法"}, {SKErrorUnknown, "购买失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    YJPrivateTools::removeNotify();
    tapBuy();
    ASSERT_TRUE(waitForPayment());
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->failTransactionWithCode(c.storeError));
    ASSERT_TRUE(env.runUntil([&] { return !overlayUp(); }));
    EXPECT_EQ(toastText(), c.toast);
  }
}

TEST_F(StoreScreen, EveryCodeThatEndsAnAttemptTakesTheOverlayAway) {
  openWithRows();
  struct Case {
    std::int64_t code;
    bool overlayStays;
    const char* toast;
  } cases[] = {
      {PayStateNoUser, false, "tip"},          {PayStateInitFailed, false, "tip"},
      {PayStateOtherPurchase, false, "tip"},   {PayStateHandlingLast, false, "tip"},
      {PayStateReceiptNetworkError, false, "tip"}, {PayStateReportLastFailed, false, ""},
      {PayStateProductInfoFailed, false, "从AppStore请求产品信息失败"},
      {PayStateReReportDone, true, ""},        {PayStatePurchasing, true, ""},
      {PayStateReportLast, true, ""},          {PayStateRetrying, true, ""},
      {PayStateVerifying, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    YJPrivateTools::removeNotify();
    screen->showBuyingView();
    screen->onzjPayStateWithCodeTipMessageWithError(c.code, "tip", nullptr);
    EXPECT_EQ(overlayUp(), c.overlayStays);
    EXPECT_EQ(toastText(), c.toast);
    screen->dismissBuyingView();
  }
  // 805: loading failed, with the retry button.
  EXPECT_TRUE(screen->buyView.lock()->isHidden());
  EXPECT_EQ(UIButtonX::title(*screen->tipButton.lock()), "点击重试");
  EXPECT_TRUE(screen->tipButton.lock()->isEnabled());
}

TEST_F(StoreScreen, WithoutAUserIdTheWarningComesFirst) {
  sandbox::MemberAccount zero;
  zero.userId = 0;
  zero.name = "zero_user";
  zero.password = "zero123456";
  services.memberService().addAccount(zero);
  for (bool triedZero : {false, true}) {
    SCOPED_TRACE(triedZero ? "a sign-in answered with user id 0" : "signed out");
    if (triedZero) {
      // Such an answer is no sign-in: the buyer stays signed out.
      auto helper = LoginHelper::sharedInstance();
      helper->addObserver(heard);
      const std::size_t before = heard->signIns.size();
      helper->loginWithUserNamePassword("zero_user", "zero123456");
      ASSERT_TRUE(env.runUntil([&] { return heard->signIns.size() > before; }));
      EXPECT_TRUE(heard->signIns.back()) << "a failure";
      EXPECT_FALSE(member()->isLogined());
    }
    openWithRows();
    tapBuy();
    auto alert = cast<UIAlertView>(UIModalAlert::topmostAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "未登录岚舟账户");
    EXPECT_EQ(alert->message(), "登录之后购买记录会在其他设备同步，否则卸载应用后无法恢复，确认不需要登录后购买吗？");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_FALSE(overlayUp());
    ASSERT_TRUE(alert->tapButtonWithTitle("取消"));
    env.runUntilIdle();
    EXPECT_FALSE(overlayUp());
    EXPECT_EQ(services.server().requestCount(kOrderPath), 0u);
    nav->popViewControllerAnimated(false);
    env.runUntilIdle();
  }
}

TEST_F(StoreScreen, ADevicePurchaseEndsInADeviceAccountCreditedWithIt) {
  openWithRows();
  tapBuy();
  ASSERT_TRUE(UIModalAlert::topmostAlert()->tapButtonWithTitle("确定"));
  EXPECT_TRUE(overlayUp());
  ASSERT_TRUE(waitForPayment());
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "购买成功"; }));
  EXPECT_FALSE(overlayUp());

  const std::string packageId = screen->pkgOrderId;
  ASSERT_FALSE(packageId.empty());
  const auto account = services.registerGateway().deviceAccount(packageId);
  ASSERT_TRUE(account) << "a device account for the order";
  EXPECT_TRUE(member()->isLogined());
  EXPECT_EQ(member()->userId(), *account) << "signed in by device information";
  const auto order = packageOrder(packageId);
  ASSERT_TRUE(order);
  EXPECT_TRUE(order->recharged);
  EXPECT_EQ(order->userId, *account);
  EXPECT_EQ(services.server().requestCount(kRechargePath), 1u);
  EXPECT_TRUE(keptPackageOrders().empty());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("PAY")) << "this road writes no PAY";
  env.fastForwardBy(3.1);
  EXPECT_EQ(top(), root);
}

TEST_F(StoreScreen, AnOrderWhoseRegistrationFailedIsCreditedOnceAtTheNextLaunch) {
  const std::string packageId = keepAPaidOrder();
  ASSERT_FALSE(packageId.empty());
  EXPECT_EQ(toastText(), zjmember::registeResultMessage(402));
  EXPECT_EQ(keptPackageOrders(), std::vector<std::string>{packageId});
  EXPECT_FALSE(member()->isLogined());

  // The application ends there.
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  screen.reset();
  window.reset();
  nav.reset();
  settleMember();
  env.resetSharedObjects();

  // The next launch, signed in: opening the screen credits the order, once, with the reaction of
  // any recharge: the toast, the membership asked again, the screen gone 3 s later.
  signInNonMember();
  const int userInfos = heard->userInfos;
  YJPrivateTools::removeNotify();
  openWithRows();
  ASSERT_TRUE(env.runUntil([&] { return packageOrder(packageId)->recharged; }));
  EXPECT_EQ(packageOrder(packageId)->userId, sandbox::MemberService::kNonMemberUserId);
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "购买成功"; })) << toastText();
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > userInfos; })) << "the membership asked again";
  EXPECT_TRUE(keptPackageOrders().empty());
  EXPECT_EQ(top(), screen) << "until the pop";
  ZjPayAdapter::instance()->savePackageOrderId(packageId);  // as if it were still kept
  LoginHelper::sharedInstance()->logout();
  settleMember();
  signInNonMember();
  env.runUntilIdle();
  EXPECT_EQ(services.server().requestCount(kRechargePath), 1u) << "each order at most once per screen";
  env.fastForwardBy(3.1);
  EXPECT_EQ(top(), root);
}

// A kept order's recharge sent at a sign-in that fails shows its error as a toast and the screen
// stays; the next screen, opened signed in, credits the order with the success reaction.
TEST_F(StoreScreen, AKeptOrdersRechargeAtASignInReactsAsTheAttemptsOwnDoes) {
  const std::string packageId = keepAPaidOrder();
  ASSERT_FALSE(packageId.empty());
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  screen.reset();
  env.runUntilIdle();

  // A new screen for a signed-out user; the sign-in while it is open sends the recharge, which the
  // pay service refuses once.
  openWithRows();
  services.server().enqueue(kRechargePath, sandbox::reply(200, R"({"ret":-1,"msg":"充值失败"})", "application/json"));
  YJPrivateTools::removeNotify();
  signInNonMember();
  ASSERT_TRUE(env.runUntil([&] { return services.server().requestCount(kRechargePath) == 1u; }));
  ASSERT_TRUE(env.runUntil([&] { return !toastText().empty(); }));
  EXPECT_NE(toastText(), "购买成功");
  env.fastForwardBy(3.1);
  EXPECT_EQ(top(), screen) << "a failed recharge leaves the screen open";
  EXPECT_FALSE(packageOrder(packageId)->recharged);

  // The next screen, opened signed in, credits it with the success reaction.
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  YJPrivateTools::removeNotify();
  openWithRows();
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "购买成功"; })) << toastText();
  EXPECT_TRUE(packageOrder(packageId)->recharged);
  env.fastForwardBy(3.1);
  EXPECT_EQ(top(), root);
}

TEST_F(StoreScreen, ARefusedDeviceRegistrationTakesTheOverlayDownWithItsTip) {
  struct Case {
    const char* what;
    sandbox::Answer answer;
    std::string tip;
  };
  const Case cases[] = {
      {"the gateway's failure", sandbox::reply(200, R"({"result":500})", "application/json"),
       zjmember::registeResultMessage(500)},
      {"no answer but HTTP 500", sandbox::reply(500, "down", "text/plain"), zjmember::registeResultMessage(-10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    YJPrivateTools::removeNotify();
    openWithRows();
    services.secureServer().enqueue("/regapi", c.answer);
    tapBuy();
    ASSERT_TRUE(UIModalAlert::topmostAlert()->tapButtonWithTitle("确定"));
    ASSERT_TRUE(waitForPayment());
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    ASSERT_TRUE(env.runUntil([&] { return !overlayUp(); })) << screen->alertLable->text();
    EXPECT_EQ(toastText(), c.tip);
    EXPECT_FALSE(member()->isLogined());
    const auto kept = keptPackageOrders();
    EXPECT_NE(std::find(kept.begin(), kept.end(), screen->pkgOrderId), kept.end()) << "the paid order is kept";
    nav->popViewControllerAnimated(false);
    env.runUntilIdle();
    EXPECT_EQ(top(), root) << "the user can leave";
  }
}

TEST_F(StoreScreen, APurchaseScreenThatGoesLeavesTheSharedFacadeToTheOnesStillOpen) {
  signInNonMember();
  openWithRows();
  // Another purchase screen over this one (of either kind), then back.
  for (bool storeScreen : {true, false}) {
    SCOPED_TRACE(storeScreen ? "a store screen over it" : "the channel screen over it");
    std::shared_ptr<UIViewController> upper;
    if (storeScreen) upper = std::make_shared<MemberPayViewController>("zbqs_upper");
    else upper = std::make_shared<ThirdPayViewController>("zbqs_upper");
    push(upper);
    nav->popViewControllerAnimated(false);
    env.runUntilIdle();
    std::weak_ptr<UIViewController> gone = upper;
    upper.reset();
    env.runUntilIdle();
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(ZjPayAdapter::instance()->isStarted());
  }
  // The screen below still buys.
  tapBuy();
  ASSERT_TRUE(waitForPayment()) << toastText();
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "购买成功"; }));

  // The last one going stops it.
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  screen.reset();
  env.runUntilIdle();
  EXPECT_FALSE(ZjPayAdapter::instance()->isStarted());
}

TEST_F(StoreScreen, ASignInWhileOpenWithNothingKeptSendsNoRecharge) {
  openWithRows();
  signInNonMember();
  env.runUntilIdle();
  EXPECT_EQ(services.server().requestCount(kRechargePath), 0u);
}

TEST_F(StoreScreen, WithoutANetworkTheOverlayShowsUntilTapped) {
  setNetwork(false);
  open();
  env.runUntilIdle();
  ASSERT_TRUE(screen->noNetView->superview());
  EXPECT_TRUE(screen->buyView.lock()->isHidden());
  EXPECT_EQ(UIButtonX::title(*screen->tipButton.lock()), "网络异常");
  EXPECT_EQ(services.server().requestCount("/phonepay/getprice/"), 0u);
  auto tap = cast<UITapGestureRecognizer>(screen->noNetView->gestureRecognizers().at(0));
  ASSERT_TRUE(tap && tap->simulateTap());
  EXPECT_FALSE(screen->noNetView->superview());

  // The retry button finds the overlay again while there is no network, and loads once there is.
  ASSERT_TRUE(screen->tipButton.lock()->simulateTap());
  EXPECT_TRUE(screen->noNetView->superview());
  screen->dismissNoNetView(nullptr);
  setNetwork(true);
  ASSERT_TRUE(screen->tipButton.lock()->simulateTap());
  EXPECT_FALSE(screen->noNetView->superview());
  ASSERT_TRUE(env.runUntil([&] { return !screen->buyView.lock()->isHidden(); }));
  EXPECT_EQ(table()->numberOfRowsInSection(0), 4);

  // Buying without a network shows the overlay and nothing else.
  setNetwork(false);
  tapBuy();
  EXPECT_TRUE(screen->noNetView->superview());
  EXPECT_FALSE(overlayUp());
  EXPECT_EQ(services.server().requestCount(kOrderPath), 0u);
}
