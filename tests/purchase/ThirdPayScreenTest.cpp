// The Alipay and WeChat Pay purchase screen against the sandbox's pay and member services and the
// pay applications' stand-ins: the pay ways, the price boxes, the upgrade offer, the outcomes of
// a payment and the success view, with the user information asked 3 s after a success.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "platform/core/NSURL.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/UsageStatistics.h"
#include "platform/services/WXApi.h"
#include "purchase/ThirdPayTableViewCell.h"
#include "purchase/ThirdPayViewController.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "tests/purchase/StoreScreenTestSupport.h"
#include "tests/sandbox/LoggedRequest.h"

using namespace storetest;

namespace {

constexpr char kWeChatId[] = "wx0123456789abcdef";
constexpr char kOrderPath[] = "/phonepay/order/";
constexpr char kUpgradePath[] = "/phonepay/upgrade/";
constexpr char kPricePath[] = "/phonepay/getprice/";
// 2026-01-01 08:00 at the operator (UTC+8): the pay service's today.
constexpr int64_t kPayServiceNow = 1767225600;

// A test goes through the fixture in order: SetUp prepares the services, a sign-in or account is
// chosen, open pushes the screen, and the pay helpers tap the button and answer as the channel's
// application. The sign-in comes before open, because the screen picks the prices, title and
// upgrade offer by the member's state.
struct ThirdPayScreen : ScreenWorld {
  std::shared_ptr<ThirdPayViewController> screen;

  void SetUp() override {
    member()->registWeiXinWithAppIDDescription(kWeChatId, "velnoria_ios");
    setWeChatInstalled(false);
    // The clock is fixed before a screen opens because the days left of a membership are counted
    // from it: an expiry of 20260131 gives 30 days, and 20251201 is already past.
    services.clock().set(kPayServiceNow);
    auto state = services.payService().state();
    // The list carries a month the screen has no box for (2) and a price that isn't whole (29.6),
    // so that the filter and the rounding both show in the tests.
    state.prices[204] = {{1, 15}, {2, 28}, {3, 40}, {6, 29.6}, {12, 148}};
    state.prices[5] = {{1, 30}, {3, 88}, {6, 168}, {12, 288}};
    services.payService().setState(state);
  }
  void TearDown() override {
    // The member core settles first, while the screen is still alive to hear its answers. The
    // screen, window and navigation controller go next, and the last idle run drains what their
    // release queued before the environment ends.
    settleMember();
    screen.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }

  static void setWeChatInstalled(bool on) {
    // WeChat counts as installed through the URL schemes the device can open; nullopt clears the
    // setting, which leaves Alipay alone. A screen already open shows the change only after its
    // next refreshPrice.
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES",
                                                          on ? std::optional<std::string>("weixin") : std::nullopt));
  }
  // A member account beside the sandbox's own, signed in with its name and "pass123456".
  void addAccount(uint64_t id, const std::string& name, int isVip, int vasType, const std::string& expireDate) {
    // Copying the sandbox's non-member account fills in the fields that this helper doesn't set.
    sandbox::MemberAccount a = *services.memberService().account(sandbox::MemberService::kNonMemberUserId);
    a.userId = id;
    a.name = name;
    a.password = "pass123456";
    // The nickname differs from the user name by its prefix, so a text that shows "super_user"
    // proves that the user name was taken and not the nickname.
    a.profile["nickName"] = "小" + name;
    a.profile["isVip"] = isVip;
    a.profile["vasType"] = vasType;
    a.profile["expireDate"] = expireDate;
    services.memberService().addAccount(a);
  }
  void signInAs(const std::string& name) { signIn(name, "pass123456"); }

  // Opens a new screen over the root and lets its first requests be answered.
  void open(const std::string& source = "zbqs_test") {
    // The window is built once per test unless the test drops nav itself. A second open therefore
    // pushes its screen above whatever is still on the stack; resetting the pointer gives up only
    // the fixture's hold on the earlier screen.
    if (!nav) showWindow();
    screen.reset();
    env.runUntilIdle();
    screen = std::make_shared<ThirdPayViewController>(source);
    push(screen);
    ASSERT_TRUE(screen->isViewLoaded());
  }
  void openWithPrices(const std::string& source = "zbqs_test") {
    open(source);
    // Waits for exactly four entries, so it suits only a price list that keeps 12, 6, 3 and 1
    // months. Upgrade offers, failed lists and offline tests use open and wait for their own sign.
    ASSERT_TRUE(env.runUntil([&] { return screen->buyPriceArr.size() == 4; })) << "no prices";
  }
  static std::string text(const std::weak_ptr<UILabel>& l) { return l.lock() ? l.lock()->text() : "(none)"; }
  static std::string image(const std::weak_ptr<UIImageView>& v) {
    auto i = v.lock();
    return i && i->image() ? i->image()->name() : "(none)";
  }
  std::vector<std::string> priceTexts() const {
    return {text(screen->priceLb12), text(screen->priceLb6), text(screen->priceLb3), text(screen->priceLb1)};
  }
  std::vector<std::string> months() const {
    std::vector<std::string> out;
    for (const auto& p : screen->buyPriceArr) out.push_back(platform::stringValue(p->objectForKey("month")));
    return out;
  }
  std::shared_ptr<UITableView> table() const { return screen->payWayTable.lock(); }
  std::shared_ptr<ThirdPayTableViewCell> row(std::int64_t r) const {
    return cast<ThirdPayTableViewCell>(table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0)));
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (std::int64_t r = 0; r < table()->numberOfRowsInSection(0); ++r)
      out.push_back(text(row(r)->payNameLabel) + (image(row(r)->selectImage) == "thirdpay_select" ? " *" : ""));
    return out;
  }
  void tapRow(std::int64_t r) { ASSERT_TRUE(table()->simulateTapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0))); }
  void tapBox(std::int64_t box) {
    // Boxes are numbered as the prices are held, longest first: 0 is 12 months, 1 is 6, 2 is 3 and
    // 3 is 1. The number is added to the base tag to find the button.
    auto button = cast<UIButton>(screen->view()->viewWithTag(ThirdPayViewController::kPriceButtonTag + box));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->simulateTap());
  }
  void tapPay() { ASSERT_TRUE(screen->payButton.lock()->simulateTap()); }
  // Both signs must agree: the button takes taps and the spinner has stopped. It is also false
  // after a success, since the button has gone with its view by then.
  bool payButtonReady() const {
    auto button = screen->payButton.lock();
    return button && button->isEnabled() && !screen->activityView->isAnimating();
  }
  std::vector<std::shared_ptr<PayReq>> weChatPayments() const {
    std::vector<std::shared_ptr<PayReq>> out;
    // The list of sent requests can hold other kinds, such as sign-in requests, so only payments
    // are kept.
    for (const auto& r : WXApi::sentRequests())
      if (auto pay = cast<PayReq>(r)) out.push_back(pay);
    return out;
  }
  // Pays the order of a tap on the pay button in the channel's application with its result code.
  void payThroughWeChat(int errCode) {
    // Sent payments pile up over a test, so the wait is for the count to grow past this mark; an
    // earlier payment can't be taken for the new one.
    const std::size_t before = weChatPayments().size();
    tapPay();
    ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() > before; })) << "no WeChat payment";
    EXPECT_FALSE(payButtonReady()) << "the button waits for the outcome";
    // The outcome comes back the way the system delivers it, as a URL opened by the channel's
    // application. Code 0 is a success and -2 a cancel by the user.
    ASSERT_TRUE(member()->handleOpenURLWithSourceApplication(WXApi::answerPayURL(errCode), std::string("com.tencent.xin")));
  }
  void payThroughAlipay(int status) {
    auto alipay = AlipaySDK::defaultService();
    const std::size_t before = alipay->payRequests().size();
    tapPay();
    // The same wait as for WeChat, against Alipay's own list. Status 9000 is a success; 6001 and
    // 6002 stand for a cancel and a connection error.
    ASSERT_TRUE(env.runUntil([&] { return alipay->payRequests().size() > before; })) << "no Alipay payment";
    EXPECT_EQ(alipay->payRequests().back().scheme, "velnoriaalipay");
    ASSERT_TRUE(member()->handleOpenURLWithSourceApplication(alipay->payResultURL(status),
                                                             std::string("com.alipay.iphoneclient")));
  }
  bool showsSuccess() const {
    // A success replaces the screen's whole view, so it isn't enough that the success view exists:
    // it must be the screen's view and be in a window.
    return screen->view() == screen->paySussView && screen->paySussView->window() != nullptr;
  }
  std::vector<std::string> successTexts() const {
    return {text(screen->paySucLabel), text(screen->paySucAccountLabel), text(screen->paySucTimeLabel),
            text(screen->paySucBussLabel), text(screen->paySucProductName)};
  }
  sandbox::RecordedRequest lastRequest(const char* path) { return sandboxtest::lastRequestTo(services.server(), path); }
};

}  // namespace

TEST_F(ThirdPayScreen, PayWaysFollowWeChatAndThePayButtonPaysTheChosenOne) {
  signInNonMember();
  openWithPrices();
  // Without WeChat: Alipay alone, one row high, and Alipay whatever row is held as chosen.
  EXPECT_EQ(rows(), (std::vector<std::string>{"支付宝支付 *"}));
  EXPECT_EQ(screen->payWayTableHeight->constant(), 51);
  EXPECT_EQ(table()->frame().size.height, 51);
  // Row 0 is WeChat when both ways are listed. With one row the index must not be read that way,
  // and the order's payway below shows that Alipay was still used.
  screen->payWayIndex = 0;
  payThroughAlipay(6001);
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "用户中途取消"; })) << toastText();
  EXPECT_TRUE(payButtonReady());
  auto order = lastRequest(kOrderPath);
  EXPECT_EQ(order.param("payway"), "zfb_jijian");
  EXPECT_EQ(order.param("other2"), "0");
  EXPECT_EQ(order.param("month"), "12");
  EXPECT_EQ(order.param("userid"), "10002");
  EXPECT_EQ(order.param("referfrom"), "zbqs_test");

  // With WeChat: two rows, two high, the first chosen at every load; a tap moves the mark.
  setWeChatInstalled(true);
  // A refresh looks for WeChat again and also takes a new source, which the referfrom of the last
  // order in this test confirms.
  screen->refreshPrice("zbqs_again");
  ASSERT_TRUE(env.runUntil([&] { return screen->buyPriceArr.size() == 4; }));
  // The table's height is a constraint, so the frames read below are up to date only after a
  // layout pass.
  screen->view()->layoutIfNeeded();
  EXPECT_EQ(rows(), (std::vector<std::string>{"微信支付 *", "支付宝支付"}));
  EXPECT_EQ(image(row(0)->payImgeView), "thirdpay_weixin");
  EXPECT_EQ(image(row(1)->payImgeView), "thirdpay_zhifubao");
  EXPECT_EQ(table()->frame().size.height, 102);
  const CGRect tableFrame = table()->frame();
  EXPECT_EQ(screen->payButton.lock()->frame().origin.y, tableFrame.origin.y + 102 + 30) << "the button follows the table";
  tapRow(1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"微信支付", "支付宝支付 *"}));
  EXPECT_EQ(screen->payWayIndex, 1);
  // A row asked for again, as a table asks for a row that comes back on screen, shows the choice
  // the screen keeps and leaves it as it is.
  table()->reloadRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRowInSection(0, 0)},
                                                  UITableViewRowAnimationNone);
  EXPECT_EQ(rows(), (std::vector<std::string>{"微信支付", "支付宝支付 *"}));
  EXPECT_EQ(screen->payWayIndex, 1);
  // Each payment in this test ends with a different toast, so a toast left over from the one
  // before can't satisfy the wait that follows.
  payThroughAlipay(6002);
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "网络连接出错"; })) << toastText();
  tapRow(0);
  EXPECT_EQ(screen->payWayIndex, 0);
  payThroughWeChat(-2);
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "用户点击取消并返回"; })) << toastText();
  EXPECT_TRUE(payButtonReady());
  order = lastRequest(kOrderPath);
  EXPECT_EQ(order.param("payway"), "weixin_app");
  // The WeChat order carries the application id registered in SetUp.
  EXPECT_EQ(order.param("other1"), kWeChatId);
  EXPECT_EQ(order.param("referfrom"), "zbqs_again");
  EXPECT_FALSE(showsSuccess());
}

TEST_F(ThirdPayScreen, PricesFillTheFourBoxesAndTheTwelveMonthBoxIsChosenAtEveryLoad) {
  signInNonMember();
  openWithPrices();
  const auto asked = lastRequest(kPricePath);
  EXPECT_EQ(asked.param("type"), "0");
  EXPECT_EQ(asked.param("vastype"), "204");
  EXPECT_EQ(asked.param("userid"), "10002");
  EXPECT_EQ(text(screen->headDiscripLabel), "开通墨桥会员");
  EXPECT_EQ(image(screen->memberTypeImage), "thirdpay_velnoria");
  // 1, 2, 3, 6, 12 months: the 2 months are dropped, the rest reversed; 29.6 rounds to 30.
  EXPECT_EQ(months(), (std::vector<std::string>{"12", "6", "3", "1"}));
  EXPECT_EQ(priceTexts(), (std::vector<std::string>{"￥148", "￥30", "￥40", "￥15"}));
  // 148 / 12 is 12.33, shown as 12.4: the monthly figure is rounded up to a tenth. An even result
  // such as 288 / 12 shows no decimals, as the super member's 24 does.
  EXPECT_EQ(text(screen->descripLB12), "年费会员仅￥12.4元/月");
  EXPECT_FALSE(screen->buyView.lock()->isHidden());
  EXPECT_TRUE(screen->upgradeView.lock()->isHidden());
  // Goes over all four boxes and not just the chosen one, so a box that keeps its highlight after
  // the choice moves on fails too. The arrays follow the order of the price list, so the index is
  // the box number.
  auto chosenIs = [&](std::int64_t chosen) {
    EXPECT_EQ(screen->selectPriceIndex, chosen);
    const std::weak_ptr<UIView> boxes[] = {screen->priceView12, screen->priceView6, screen->priceView3, screen->priceView1};
    const std::weak_ptr<UILabel> prices[] = {screen->priceLb12, screen->priceLb6, screen->priceLb3, screen->priceLb1};
    const std::weak_ptr<UILabel> monthLabels[] = {screen->monthLB12, screen->monthLB6, screen->monthLB3, screen->monthLB1};
    for (std::int64_t i = 0; i < 4; ++i) {
      const bool on = i == chosen;
      EXPECT_EQ(hex(boxes[i].lock()->backgroundColor()), on ? "#FF943D" : "#FFFAF5") << i;
      EXPECT_EQ(hex(prices[i].lock()->textColor()), on ? "#FFFFFF" : "#FF943D") << i;
      EXPECT_EQ(hex(monthLabels[i].lock()->textColor()), on ? "#FFFFFF" : "#94969F") << i;
      EXPECT_EQ(boxes[i].lock()->layer()->borderWidth(), 1) << i;
    }
    EXPECT_EQ(hex(screen->descripLB12.lock()->textColor()), chosen == 0 ? "#FFFFFF" : "#94969F");
  };
  chosenIs(0);
  tapBox(2);
  chosenIs(2);
  screen->refreshPrice("zbqs_test");
  // Checked before the loop runs again, so it is the refresh itself that puts the choice back to
  // 12 months, not the arrival of the new prices.
  chosenIs(0);
  ASSERT_TRUE(env.runUntil([&] { return screen->buyPriceArr.size() == 4; }));

  // Fewer than four prices change no label; a failed list shows its toast and changes none.
  auto fewer = NSDictionary::make(
      {{"prize", NSArray::make({NSDictionary::make({{"1", NSString::make("9.000000")}}),
                                NSDictionary::make({{"3", NSString::make("19.000000")}})})}});
  screen->onReqPriceListResultListInfoErrorMsg(0, fewer, "");
  // The held list does shrink to two entries; only the labels stay at the earlier prices.
  EXPECT_EQ(screen->buyPriceArr.size(), 2u);
  EXPECT_EQ(priceTexts(), (std::vector<std::string>{"￥148", "￥30", "￥40", "￥15"}));
  // Any message passed with the failure is not what the buyer sees: the screen shows its own text
  // for a failed list.
  screen->onReqPriceListResultListInfoErrorMsg(301, NSDictionary::make(), "会员类型错误");
  EXPECT_EQ(toastText(), "请求价格列表失败");
  EXPECT_EQ(priceTexts(), (std::vector<std::string>{"￥148", "￥30", "￥40", "￥15"}));
}

TEST_F(ThirdPayScreen, PayingBeforeAnyPriceSendsMonthZeroWhichTheFacadeRefuses) {
  signInNonMember();
  auto state = services.payService().state();
  // With no prices for type 204 the service answers the list request with a failure, so the screen
  // stays open with an empty list and "￥--" in the boxes.
  state.prices.erase(204);
  services.payService().setState(state);
  open();
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "请求价格列表失败"; })) << toastText();
  EXPECT_TRUE(screen->buyPriceArr.empty());
  EXPECT_EQ(text(screen->priceLb12), "￥--");
  tapPay();
  // Read straight after the tap without a wait, because the refusal comes back within the call,
  // before any order request could be sent.
  EXPECT_EQ(toastText(), "参数错误");
  EXPECT_TRUE(payButtonReady());
  EXPECT_EQ(services.server().requestCount(kOrderPath), 0u);
}

TEST_F(ThirdPayScreen, WithoutANetworkNothingIsAsked) {
  signInNonMember();
  setNetwork(false);
  open();
  env.runUntilIdle();
  EXPECT_EQ(toastText(), ThirdPayViewController::kNoNetwork);
  EXPECT_EQ(services.server().requestCount(kPricePath), 0u);
  EXPECT_EQ(priceTexts(), (std::vector<std::string>{"￥--", "￥--", "￥--", "￥--"}));
  // Opening already showed this same toast. It is removed so that the next check can only be met
  // by the tap on the pay button.
  YJPrivateTools::removeNotify();
  tapPay();
  EXPECT_EQ(toastText(), ThirdPayViewController::kNoNetwork);
  EXPECT_TRUE(payButtonReady());
  EXPECT_EQ(services.server().requestCount(kOrderPath), 0u);
}

TEST_F(ThirdPayScreen, TheToastOfAFailedPaymentIsTheChannelsTextOrTheFacades) {
  signInNonMember();
  open();
  struct Case {
    std::int32_t code, type;
    const char* tip;
    const char* toast;
  };
  // The text is chosen by code and type together, where type 1 is WeChat and 2 is Alipay. Code -3
  // has WeChat's own text under type 1 but passes the tip through under type 2, and 6001 does so
  // under type 1. Codes outside the channel's table, such as 814, show the tip as given.
  const Case cases[] = {
      {900, 2, "参数错误", "参数错误"},           {4000, 2, "x", "支付订单失败"},
      {6001, 2, "x", "用户中途取消"},             {6002, 2, "x", "网络连接出错"},
      {8000, 2, "x", "正在处理中"},               {901, 1, "调起微信失败", "支付错误，未安装微信"},
      {-1, 1, "x", "普通错误类型"},               {-2, 1, "x", "用户点击取消并返回"},
      {-3, 1, "x", "发送失败 "},                  {-4, 1, "x", "授权失败"},
      {-5, 1, "x", "微信不支持"},                 {814, 1, "当前有其他购买任务", "当前有其他购买任务"},
      {-3, 2, "下单订单错误:(x)", "下单订单错误:(x)"}, {6001, 1, "微信的话", "微信的话"},
  };
  for (const Case& c : cases) {
    // Puts the screen by hand in the state of a payment under way, so each case proves that the
    // result handler itself frees the button and stops the spinner.
    screen->payButton.lock()->setEnabled(false);
    screen->activityView->startAnimating();
    screen->onThirdBuyResultPlatformTypeTipMessage(c.code, c.type, NSString::make(c.tip));
    EXPECT_EQ(toastText(), c.toast) << c.code << "/" << c.type;
    EXPECT_TRUE(payButtonReady()) << c.code << "/" << c.type;
  }
  EXPECT_FALSE(showsSuccess());
}

TEST_F(ThirdPayScreen, ASuccessShowsTheSummaryAndTheUserInformationFollowsThreeSecondsLater) {
  // Set before the screen opens, so that WeChat is the first row and chosen without a tap.
  setWeChatInstalled(true);
  signInNonMember();
  openWithPrices();
  EXPECT_FALSE(member()->isVip() == MemberVipStatuses::active);
  const int infosBefore = heard->userInfos;
  payThroughWeChat(0);
  ASSERT_TRUE(env.runUntil([&] { return showsSuccess(); })) << toastText();
  // The purchase views went with the view they were in.
  EXPECT_FALSE(screen->activityView->isAnimating());
  // The screen holds its button weakly, so an empty pointer means that the old view was really
  // released and not just hidden.
  EXPECT_FALSE(screen->payButton.lock());
  EXPECT_EQ(successTexts(), (std::vector<std::string>{"恭喜你，开通成功！", "开通账户：free_user", "开通时长：1年",
                                                      "开通业务：", "岚舟墨桥会员"}));
  const CGRect card = screen->paySucContainView.lock()->frame();
  const CGRect whole = screen->paySussView->bounds();
  EXPECT_EQ(CGRectGetMidX(card), CGRectGetMidX(whole));
  EXPECT_EQ(CGRectGetMidY(card), CGRectGetMidY(whole));
  EXPECT_EQ(platform::stringValue(NSUserDefaults::standardUserDefaults()->objectForKey("PAY")), "1");
  // The paid order is credited at the operator; the member facade knows it only from the user
  // information, asked 3 s later.
  ASSERT_FALSE(services.payService().orders().empty());
  EXPECT_TRUE(services.payService().orders().back().paid);
  // 2.9 s and then 0.2 s more fall on either side of the 3 s delay: nothing may be asked before
  // it, and the request must follow after it.
  env.fastForwardBy(2.9);
  env.runUntilIdle();
  EXPECT_EQ(heard->userInfos, infosBefore);
  EXPECT_NE(member()->isVip(), MemberVipStatuses::active);
  env.fastForwardBy(0.2);
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > infosBefore; })) << "no user information";
  EXPECT_EQ(member()->otherIsVip(), MemberVipStatuses::active);
  EXPECT_EQ(member()->otherVasType(), 204);

  // The success view's button leaves the screen.
  screen->onPressPayCompleButton(nullptr);
  env.runUntilIdle();
  EXPECT_EQ(top(), root);
}

TEST_F(ThirdPayScreen, TheSuccessViewNamesTheVerbTheTimeAndTheProduct) {
  addAccount(10020, "super_user", 1, 5, "20991231");
  struct Case {
    const char* account;  // signs in
    std::int64_t box;
    int alipayStatus;
    std::vector<std::string> texts;
  };
  // The first account already is an active member of type 5, so its purchase is a renewal (续费);
  // the second has no membership and opens one (开通). Box 0 reads as 1年 rather than 12 months, box
  // 2 as 3个月.
  const Case cases[] = {
      {"super_user", 0, 9000,
       {"恭喜你，续费成功！", "续费账户：super_user", "续费时长：1年", "续费业务：", "岚舟超级会员"}},
      {"free_user", 2, 9000, {"恭喜你，开通成功！", "开通账户：free_user", "开通时长：3个月", "开通业务：", "岚舟墨桥会员"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The member facade is shared by both passes, so the first account has to be signed out, and
    // the core settled, before the next one signs in.
    if (member()->isLogined()) {
      ASSERT_TRUE(member()->logout());
      settleMember();
    }
    signIn(c.account, std::string(c.account) == "free_user" ? sandbox::MemberService::kNonMemberPassword : "pass123456");
    openWithPrices();
    if (std::string(c.account) == "super_user") {
      EXPECT_EQ(text(screen->headDiscripLabel), "续费超级会员");
      EXPECT_EQ(image(screen->memberTypeImage), "thirdpay_super");
      EXPECT_EQ(lastRequest(kPricePath).param("vastype"), "5");
      EXPECT_EQ(text(screen->descripLB12), "年费会员仅￥24元/月");
    }
    tapBox(c.box);
    payThroughAlipay(c.alipayStatus);
    ASSERT_TRUE(env.runUntil([&] { return showsSuccess(); })) << toastText();
    EXPECT_EQ(successTexts(), c.texts);
  }
}

TEST_F(ThirdPayScreen, AnActiveMemberOfAnotherTypeUpgradesForTheDaysLeft) {
  // A monthly member until 2026-01-31: 30 days at 0.5 a day.
  addAccount(10030, "normal_member", 1, 2, "20260131");
  signInAs("normal_member");
  open("zbqs_up");
  // An upgrade has no list of four prices to wait for; the days left arrive with the offer, and 30
  // days at 0.5 make the 15.0 shown below.
  ASSERT_TRUE(env.runUntil([&] { return screen->upgradeDay == 30; }));
  EXPECT_TRUE(screen->isUpgrade);
  EXPECT_TRUE(screen->buyView.lock()->isHidden());
  EXPECT_FALSE(screen->upgradeView.lock()->isHidden());
  EXPECT_EQ(text(screen->headDiscripLabel), "升级超级会员");
  EXPECT_EQ(image(screen->memberTypeImage), "thirdpay_super");
  EXPECT_EQ(text(screen->upgradePriceLB), "升级剩余时间30天，需要15.0元");
  EXPECT_EQ(lastRequest(kPricePath).param("type"), "1");
  EXPECT_EQ(lastRequest(kPricePath).param("vastype"), "5");

  payThroughAlipay(9000);
  ASSERT_TRUE(env.runUntil([&] { return showsSuccess(); })) << toastText();
  const auto order = lastRequest(kUpgradePath);
  // An upgrade is ordered by the days left, on its own path, where a purchase sends a month.
  EXPECT_EQ(order.param("tdays"), "30");
  EXPECT_EQ(order.param("payway"), "zfb_jijian");
  EXPECT_EQ(order.param("referfrom"), "zbqs_up");
  EXPECT_EQ(successTexts(), (std::vector<std::string>{"恭喜你，开通成功！", "升级账户：normal_member", "升级时长：30",
                                                      "升级业务：", "岚舟超级会员"}));
}

TEST_F(ThirdPayScreen, AnUpgradeWithoutAnOfferOrANetworkAsksNothingMore) {
  // The membership ended before the pay service's today: no offer.
  addAccount(10031, "lapsed_member", 1, 2, "20251201");
  signInAs("lapsed_member");
  open();
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "暂无升级订单"; })) << toastText();
  EXPECT_EQ(screen->upgradeDay, 0);
  EXPECT_EQ(screen->upgradePrice, 0);
  EXPECT_EQ(text(screen->upgradePriceLB), "升级剩余时间__天，需要__元");

  YJPrivateTools::removeNotify();
  setNetwork(false);
  // Lets everything already under way finish before the requests are counted, so the comparison
  // below sees only what the offline refresh adds.
  env.runUntilIdle();
  const auto asked = services.server().requestCount(kPricePath);
  screen->refreshPrice("zbqs_offline");
  env.runUntilIdle();
  EXPECT_EQ(services.server().requestCount(kPricePath), asked);
  // An upgrade refresh without a network stays silent, unlike the opening of the purchase form,
  // which shows its no-network toast.
  EXPECT_EQ(toastText(), "");
}

TEST_F(ThirdPayScreen, TheBackButtonReturnsToTheRootWhenOpenedFromTheSignInAndThePageViewIsCounted) {
  signInNonMember();
  auto pageViews = [] {
    std::vector<std::string> out;
    for (const auto& call : UsageStatistics::recordedCalls()) {
      if (call.kind == UsageStatistics::Call::Kind::BeginPageView) out.push_back("begin " + call.name);
      if (call.kind == UsageStatistics::Call::Kind::EndPageView) out.push_back("end " + call.name);
    }
    return out;
  };
  for (const bool fromLogin : {false, true}) {
    SCOPED_TRACE(fromLogin);
    screen.reset();
    nav.reset();
    root = std::make_shared<UIViewController>();
    showWindow();
    // A screen between the root and the purchase screen makes the two ways back differ: a plain
    // pop leaves 2 controllers, a return to the root leaves 1.
    push(std::make_shared<UIViewController>());
    open();
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    // Set after the screen has loaded, so the flag has to be read when the back button is tapped.
    screen->setIsFromLogin(fromLogin);
    EXPECT_EQ(screen->isFromLogin(), fromLogin);
    auto back = cast<UIButton>(screen->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->simulateTap());
    env.fastForwardBy(1);
    env.runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), fromLogin ? 1u : 2u);
  }
  // One begin and one end for each pass of the loop: a view that is counted twice, or never
  // closed, breaks the list.
  EXPECT_EQ(pageViews(), (std::vector<std::string>{"begin paymemberpage", "end paymemberpage", "begin paymemberpage",
                                                   "end paymemberpage"}));
}

TEST_F(ThirdPayScreen, AUserSignedInWithoutAUserNameIsNamedByTheNickname) {
  // The account a WeChat user is linked to, without a user name, signed in through WeChat.
  auto helper = LoginHelper::sharedInstance();
  helper->addObserver(heard);
  // Both sign-ins answer as the same WeChat user, so they lead to the same linked account; the
  // user id compared below confirms it.
  auto signInThroughWeChat = [&] {
    const int before = heard->userInfos;
    ASSERT_TRUE(member()->weixinLoginWithController(nullptr));
    ASSERT_TRUE(member()->handleOpenURLWithSourceApplication(WXApi::authoriseURL("alice"), std::string("com.tencent.xin")));
    ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > before; })) << "no user information after the sign-in";
  };
  signInThroughWeChat();
  const uint64_t linked = member()->userId();
  // The name is cleared at the service only. The client learns of it by signing out and in again,
  // which brings the account's information anew.
  services.memberService().updateAccount(linked, [](sandbox::MemberAccount& a) { a.name.clear(); });
  ASSERT_TRUE(member()->logout());
  settleMember();
  signInThroughWeChat();
  ASSERT_EQ(member()->userId(), linked);
  ASSERT_EQ(member()->userName().value_or(""), "");
  const std::string nick = member()->nickName().value_or("");
  // An empty nickname would let the last check pass on the bare label, so the test insists on one.
  ASSERT_FALSE(nick.empty());

  openWithPrices();
  payThroughAlipay(9000);
  ASSERT_TRUE(env.runUntil([&] { return showsSuccess(); })) << toastText();
  EXPECT_EQ(text(screen->paySucAccountLabel), "开通账户：" + nick);
}
