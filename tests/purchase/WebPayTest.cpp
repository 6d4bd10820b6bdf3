// The web pay page and the web-page pay bridge against the sandbox: the page's address for each
// kind of membership, the pay centre's pages in the web engine and what the screen does on them,
// the bridge a pay-centre page buys through (orders at the pay service, outcomes back in the
// page's own script) and the facade's routing of channel outcomes to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/CurlEngine.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/WXApi.h"
#include "platform/web/JSContext.h"
#include "platform/web/NSURLCache.h"
#include "purchase/WebMemberPayViewController.h"
#include "purchase/pay/WebViewPayJavascriptBridge.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/PayCentre.h"
#include "tests/purchase/StoreScreenTestSupport.h"

using storetest::ScreenWorld;

namespace {

constexpr char kAlipayScheme[] = "velnoriaalipay";
constexpr char kBridgeName[] = "VelnoriaPay";

// The facade's delegate: the buyer for the bridge, and the outcomes it hears itself.
class PageBuyer : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(PageBuyer, NSObject)
 public:
  std::string userId = "10002";
  std::vector<long long> outcomes;
  std::shared_ptr<NSDictionary> userInfoForJavascriptPayway(const std::string& payway) override {
    return NSDictionary::make({{"userId", NSString::make(userId)},
                               {"accessToken", NSString::make("")},
                               {"appId", NSString::make(payway == "zfb_jijian" ? kAlipayScheme : "wx0123456789abcdef")}});
  }
  bool hearsThirdBuyResults() const override { return true; }
  void onThirdBuyResultPlatformTypeTipMessage(std::int64_t code, std::int64_t, const Id&) override {
    outcomes.push_back(code);
  }
};

// A delegate that hears nothing of channel purchases.
class Bystander : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(Bystander, NSObject)
 public:
  std::shared_ptr<NSDictionary> userInfoForJavascriptPayway(const std::string&) override {
    return NSDictionary::make({{"userId", NSString::make("10002")}, {"appId", NSString::make(kAlipayScheme)}});
  }
};

struct WebPay : ScreenWorld {
  std::shared_ptr<ZjPayAdapter> facade;
  std::shared_ptr<PageBuyer> buyer = std::make_shared<PageBuyer>();
  std::shared_ptr<UIWebView> web;
  std::shared_ptr<WebMemberPayViewController> screen;

  void TearDown() override {
    if (facade) {
      facade->setPay_delegate(nullptr);
      facade->uninitZjPay();
    }
    settle();
    settleMember();
    screen.reset();
    web.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }

  std::string centre() const { return services.baseURL(); }
  void startFacade(const std::shared_ptr<ZjPayEvents>& delegate) {
    facade = ZjPayAdapter::instance();
    facade->setPay_delegate(delegate);
    facade->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
    env.runUntilIdle();
  }
  // Waits until nothing is loading and no transfer runs.
  void settle() {
    env.runUntil([&] {
      const bool loading = (web && web->isLoading()) || (screen && screen->webview.lock() &&
                                                         screen->webview.lock()->isLoading());
      return platform::net::CurlEngine::instance().activeCount() == 0 && !loading;
    });
    env.runUntilIdle();
  }
  // A web view showing the address, loaded.
  void show(const std::string& url) {
    if (!web) web = std::make_shared<UIWebView>(CGRectMake(0, 0, 375, 603));
    web->loadRequestURL(url);
    settle();
    ASSERT_EQ(web->currentURL(), url);
  }
  std::shared_ptr<JSContext> context(const std::shared_ptr<UIWebView>& view) const {
    return cast<JSContext>(view->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  }
  std::string eval(const std::shared_ptr<UIWebView>& view, const std::string& script) const {
    return context(view)->evaluateScript(script)->toString();
  }
  // The pay-centre page in `web` with the bridge installed.
  void payCentrePageWithBridge() {
    startFacade(buyer);
    show(centre() + "/pages/paycentre.html?referfrom=web_pay");
    ASSERT_TRUE(facade->javaScriptPayJsBridgeName(web, kBridgeName));
  }
  std::size_t orders() { return services.server().requestCount("/phonepay/order/") + upgrades(); }
  std::size_t upgrades() { return services.server().requestCount("/phonepay/upgrade/"); }

  // ---- the screen
  void open(const std::string& source = "web_pay") {
    if (!nav) showWindow();
    screen = std::make_shared<WebMemberPayViewController>(source);
    push(screen);
    settle();
  }
  bool refreshShown() const { return !screen->refreshView.lock()->isHidden() && screen->webview.lock()->isHidden(); }
  bool pageShown() const { return screen->refreshView.lock()->isHidden() && !screen->webview.lock()->isHidden(); }
  std::string pay() const { return platform::stringValue(NSUserDefaults::standardUserDefaults()->objectForKey("PAY")); }
  // The non-member's record changed, and a fresh sign-in that reads it.
  void signInWithProfile(const std::function<void(Json::Value&)>& change) {
    services.memberService().updateAccount(sandbox::MemberService::kNonMemberUserId,
                                           [&](sandbox::MemberAccount& a) {
                                             a.profile.removeMember("innerErrDes");
                                             change(a.profile);
                                           });
    if (member()->isLogined()) {
      LoginHelper::sharedInstance()->logout();
      settleMember();
    }
    signInNonMember();
  }
};

// ---------------------------------------------------------------- the page's address

TEST_F(WebPay, TheAddressCarriesTheUserAndTheMembershipOnSale) {
  struct Row {
    const char* name;
    int isVip, vipType, otherIsVip;
    const char* bizno;
  };
  const Row rows[] = {
      {"super member", 1, 5, 0, "supervip"},     {"normal", 1, 2, 0, "supervip"},
      {"platinum", 1, 3, 0, "supervip"},         {"diamond", 1, 4, 0, "supervip"},
      {"suspended normal", 2, 2, 0, "supervip"}, {"mini", 1, 1, 0, "tarnovale"},
      {"product member", 1, 2, 1, "tarnovale"},  {"none", 0, 0, 0, "tarnovale"},
  };
  for (const Row& r : rows) {
    signInWithProfile([&](Json::Value& p) {
      p["isVip"] = r.isVip;
      p["vasType"] = r.vipType;
      p["other_isVip"] = r.otherIsVip;
    });
    ASSERT_EQ(member()->otherIsVip(), r.otherIsVip) << r.name;
    const std::string url = WebMemberPayViewController("a b&c").payPageURL();
    EXPECT_EQ(url, centre() + "/login/verify2?clientoperationid=75&referfrom=a%20b%26c&userid=10002&sessionid=" +
                       *member()->sessionId() + "&bizno=" + r.bizno)
        << r.name;
  }
}

TEST_F(WebPay, AUserIdAbove2To63IsPrintedWhole) {
  sandbox::MemberAccount big;
  big.userId = 9223372036854775813ull;
  big.name = "big_user";
  big.password = "big123456";
  services.memberService().addAccount(big);
  signIn("big_user", "big123456");
  ASSERT_EQ(member()->userId(), 9223372036854775813ull);
  EXPECT_NE(WebMemberPayViewController("web_pay").payPageURL().find("&userid=9223372036854775813&"), std::string::npos);
}

// ---------------------------------------------------------------- the screen on the pay centre

TEST_F(WebPay, TheScreenShowsThePayCentreForTheSignedInUser) {
  signInNonMember();
  const auto emptied = NSURLCache::sharedURLCache()->removalCount();
  open("zbqs_web");
  EXPECT_EQ(screen->title(), "岚舟支付中心");
  EXPECT_EQ(screen->loglabel.lock()->text(), "zbqs_web");
  EXPECT_EQ(NSURLCache::sharedURLCache()->removalCount(), emptied + 1);
  const auto asked = services.server().requests(sandbox::PayCentre::kLoginPath);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("userid"), "10002");
  EXPECT_EQ(asked[0].param("sessionid"), *member()->sessionId());
  EXPECT_EQ(asked[0].param("referfrom"), "zbqs_web");
  EXPECT_TRUE(pageShown());
  EXPECT_FALSE(screen->loadingView()->isShown());
  EXPECT_EQ(eval(screen->webview.lock(), "document.title"), "岚舟支付中心");
  EXPECT_TRUE(screen->webview.lock()->scalesPageToFit());
  EXPECT_EQ(pay(), "");
}

TEST_F(WebPay, TheSignInPageAndAFailedLoadShowTheRefreshView) {
  signInNonMember();
  // A start at exactly the pay centre's sign-in page; another address of that path is a page.
  open();
  auto view = screen->webview.lock();
  ASSERT_TRUE(view);
  view->loadRequestURL(centre() + "/login.html");
  settle();
  EXPECT_TRUE(refreshShown());
  EXPECT_FALSE(screen->loadingView()->isShown());
  view->loadRequestURL(centre() + "/login.html?again=1");
  settle();
  EXPECT_TRUE(pageShown());

  // The load fails: the refresh view; its button loads the page again.
  settings.set("VELNORIA_PAY_CENTRE_URL", "http://127.0.0.1:9");
  screen->onPressRefreshButton(nullptr);
  EXPECT_TRUE(screen->loadingView()->isShown());
  settle();
  EXPECT_TRUE(refreshShown());
  EXPECT_FALSE(screen->loadingView()->isShown());
  settings.set("VELNORIA_PAY_CENTRE_URL", centre());
  ASSERT_TRUE(screen->refreshButton.lock()->simulateTap());
  settle();
  EXPECT_TRUE(pageShown());
  EXPECT_EQ(view->currentURL().rfind(centre() + sandbox::PayCentre::kLoginPath, 0), 0u);
}

TEST_F(WebPay, WithoutANetworkTheOverlayCoversTheScreenAndNothingLoads) {
  signInNonMember();
  services.server().clearLog();
  setNetwork(false);
  open();
  ASSERT_TRUE(screen->noNetView()->superview());
  EXPECT_TRUE(refreshShown());
  EXPECT_EQ(services.server().requestCount(sandbox::PayCentre::kLoginPath), 0u);
  auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(screen->noNetView()->gestureRecognizers().at(0));
  ASSERT_TRUE(tap && tap->simulateTap());
  EXPECT_FALSE(screen->noNetView()->superview());
}

TEST_F(WebPay, ThePaymentPageRefreshesTheMembershipFiveSecondsLater) {
  signInNonMember();
  open();
  const int before = heard->userInfos;
  screen->webview.lock()->loadRequestURL(centre() + sandbox::PayCentre::kPaySuccessPath);
  settle();
  env.fastForwardBy(4.9);
  EXPECT_EQ(pay(), "");
  EXPECT_EQ(heard->userInfos, before);
  env.fastForwardBy(0.2);
  EXPECT_EQ(pay(), "1");
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos == before + 1; }));
}

TEST_F(WebPay, LeavingAfterTheCashiersPageRefreshesTheMembershipOnce) {
  signInNonMember();
  open();
  const int before = heard->userInfos;
  // An address on the cashier's host outside its pay pages is nothing.
  screen->webview.lock()->loadRequestURL(services.secureBaseURL() + "/pages/index.html");
  settle();
  EXPECT_FALSE(screen->isPayed());
  screen->webview.lock()->loadRequestURL(services.secureBaseURL() + sandbox::PayCentre::kCashierPayPath + "?x=1");
  settle();
  EXPECT_TRUE(screen->isPayed());
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  EXPECT_FALSE(screen->isPayed());
  env.fastForwardBy(5.1);
  EXPECT_EQ(pay(), "1");
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos == before + 1; }));
  env.fastForwardBy(10);
  EXPECT_EQ(heard->userInfos, before + 1) << "once";
}

TEST_F(WebPay, APageBuysThroughTheBridgeAndThePayCentreRefreshesTheMembership) {
  signInNonMember();
  open("zbqs_web");
  buyer->userId = "10002";
  startFacade(buyer);
  auto view = screen->webview.lock();
  ASSERT_TRUE(view);
  ASSERT_TRUE(facade->javaScriptPayJsBridgeName(view, kBridgeName));
  const int before = heard->userInfos;

  ASSERT_EQ(eval(view, "buy('ALI_PAY', 0, 5, 1, 'alipay-1')"), "true");
  auto alipay = AlipaySDK::defaultService();
  ASSERT_TRUE(env.runUntil([&] { return alipay->payRequests().size() == 1; }));
  ASSERT_FALSE(services.payService().orders().empty());
  const auto order = services.payService().orders().back();
  EXPECT_EQ(order.payWay, "zfb_jijian");
  EXPECT_EQ(order.paySource, "zbqs_web") << "the page's own pay source";
  EXPECT_EQ(alipay->payRequests()[0].scheme, kAlipayScheme);
  EXPECT_TRUE(facade->isJavascriptPay());

  // Alipay answers; the outcome is the page's, on a later turn, and the page moves on.
  EXPECT_TRUE(member()->handleOpenURLWithSourceApplication(alipay->payResultURL(9000), std::nullopt));
  ASSERT_TRUE(env.runUntil([&] { return view->currentURL() == centre() + sandbox::PayCentre::kPaySuccessPath; }));
  settle();
  EXPECT_TRUE(buyer->outcomes.empty()) << "the delegate hears nothing of the page's purchase";
  EXPECT_FALSE(facade->isJavascriptPay());
  env.fastForwardBy(5.1);
  EXPECT_EQ(pay(), "1");
  ASSERT_TRUE(env.runUntil([&] { return heard->userInfos > before; }));
  EXPECT_EQ(member()->vipType(), 5) << "the pay service credited the paid order";
}

// ---------------------------------------------------------------- the bridge

TEST_F(WebPay, PurchasesAskedByThePage) {
  payCentrePageWithBridge();
  // An upgrade by Alipay: the remaining days, the pay way, the second parameter "0".
  ASSERT_EQ(eval(web, "VelnoriaPay.sendMessage('ALI_PAY', {orderType: 1, tDays: 30, vasType: 5, referfrom: 'web_pay'},"
                      " 'onPayResult', 'u1'); 1"),
            "1");
  EXPECT_TRUE(facade->isJavascriptPay()) << "the outcome is the page's";
  ASSERT_TRUE(env.runUntil([&] { return upgrades() == 1; }));
  const auto upgrade = services.server().requests("/phonepay/upgrade/").back();
  EXPECT_EQ(upgrade.param("payway"), "zfb_jijian");
  EXPECT_EQ(upgrade.param("tdays"), "30");
  EXPECT_EQ(upgrade.param("vastype"), "5");
  EXPECT_EQ(upgrade.param("other2"), "0");
  EXPECT_EQ(upgrade.param("userid"), "10002");
  // The pay service refuses a user without a membership to upgrade: the page hears it.
  ASSERT_TRUE(env.runUntil([&] { return eval(web, "payResults.length") == "1"; }));
  EXPECT_EQ(eval(web, "payResults[0].userData"), "u1");
  ASSERT_FALSE(facade->isJavascriptPay());
  const std::size_t sent = orders();
  // An unknown pay type ends the call: no order, no set-up.
  eval(web, "VelnoriaPay.sendMessage('CARD', {orderType: 0, month: 1}, 'onPayResult', 'x')");
  env.runUntilIdle();
  EXPECT_EQ(orders(), sent);
  EXPECT_FALSE(facade->isJavascriptPay());
  // WeChat Pay with another order type: no order, but the set-up all the same.
  eval(web, "VelnoriaPay.sendMessage('WX_PAY', {orderType: 2}, 'onPayResult', 'x')");
  env.runUntilIdle();
  EXPECT_EQ(orders(), sent);
  EXPECT_TRUE(facade->isJavascriptPay());
}

TEST_F(WebPay, WithoutTheBuyerNothingStarts) {
  auto bystander = std::make_shared<ZjPayEvents>();  // hears nothing, gives no buyer
  startFacade(bystander);
  show(centre() + "/pages/paycentre.html");
  ASSERT_TRUE(facade->javaScriptPayJsBridgeName(web, kBridgeName));
  eval(web, "buy('ALI_PAY', 0, 5, 1, 'a')");
  env.runUntilIdle();
  EXPECT_EQ(orders(), 0u);
  EXPECT_FALSE(facade->isJavascriptPay());
  EXPECT_EQ(facade->userInfoWithPayWay("zfb_jijian"), nullptr);
}

TEST_F(WebPay, OutcomesReachThePagesFunctionOnALaterTurn) {
  payCentrePageWithBridge();
  ASSERT_EQ(eval(web, "buy('ALI_PAY', 0, 5, 1, 'order-7')"), "true");
  ASSERT_TRUE(env.runUntil([&] { return AlipaySDK::defaultService()->payRequests().size() == 1; }));
  const auto bridge = facade->jsBuyBridge();
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->callBackHandler(), "onPayResult");

  struct Case {
    const char* status;
    const char* memo;
    const char* expected;  // code and message as the page saw them
  };
  for (const Case& c : {Case{"6001", "用户中途取消", "6001 用户中途取消 onPayResult order-7"},
                        Case{"4000", "", "4000 微信支付失败 onPayResult order-7"}}) {
    facade->javascriptPaySetup();
    eval(web, "payResults = []");
    facade->onAlipayPayResult(
        NSDictionary::make({{"resultStatus", NSString::make(c.status)}, {"memo", NSString::make(c.memo)}}));
    EXPECT_EQ(eval(web, "payResults.length"), "0") << "not inside the facade's call";
    env.runUntilIdle();
    EXPECT_EQ(eval(web, "var r = payResults[0]; [r.code, r.message, r.name, r.userData].join(' ')"), c.expected);
    EXPECT_FALSE(facade->isJavascriptPay());
  }
  // No function named: nothing reaches the page.
  eval(web, "payResults = []");
  bridge->sendMessage("CARD", nullptr, "", nullptr);
  EXPECT_EQ(bridge->callBackHandler(), "onPayResult") << "an unknown pay type keeps the last function";
}

TEST_F(WebPay, TheBridgeKeepsItsFirstWebView) {
  payCentrePageWithBridge();
  auto first = web;
  auto second = std::make_shared<UIWebView>(CGRectMake(0, 0, 375, 603));
  EXPECT_EQ(WebViewPayJavascriptBridge::instanceBridgeForWebView(second), facade->jsBuyBridge());
  EXPECT_EQ(facade->jsBuyBridge()->webView(), first);
  eval(first, "buy('ALI_PAY', 0, 5, 1, 'first')");
  ASSERT_TRUE(env.runUntil([&] { return AlipaySDK::defaultService()->payRequests().size() == 1; }));
  facade->jsBuyBridge()->onBuyResultPlantformTipMsg(6001, 2, NSString::make("cancelled"));
  env.runUntilIdle();
  EXPECT_EQ(eval(first, "payResults[0].userData"), "first");

  // Removed: the name goes from the page and the facade lets the bridge go.
  EXPECT_TRUE(facade->removeJavaPayBridgeJsBridgeName(first, kBridgeName));
  EXPECT_EQ(facade->jsBuyBridge(), nullptr);
  EXPECT_EQ(eval(first, "typeof VelnoriaPay"), "undefined");
}

TEST_F(WebPay, OnlyThePayCentresPagesBuy) {
  startFacade(buyer);
  // The same page on another scheme and port is not the pay centre: nothing is installed.
  show(services.secureBaseURL() + "/pages/paycentre.html");
  EXPECT_FALSE(facade->javaScriptPayJsBridgeName(web, kBridgeName));
  EXPECT_EQ(eval(web, "buy('ALI_PAY', 0, 5, 1, 'x')"), "false");

  // A bridge made for the pay centre ignores calls while its view shows another page, and the
  // page it left loses it.
  show(centre() + "/pages/paycentre.html");
  ASSERT_TRUE(facade->javaScriptPayJsBridgeName(web, kBridgeName));
  auto bridge = facade->jsBuyBridge();
  show(services.secureBaseURL() + "/pages/paycentre.html");
  EXPECT_EQ(eval(web, "typeof VelnoriaPay"), "undefined");
  bridge->sendMessage("ALI_PAY", NSDictionary::make({{"month", NSNumber::make(1LL)}, {"vasType", NSNumber::make(5LL)},
                                                    {"referfrom", NSString::make("x")}}),
                      "onPayResult", NSString::make("x"));
  env.runUntilIdle();
  EXPECT_EQ(orders(), 0u);
  EXPECT_FALSE(facade->isJavascriptPay());
  // Nor does an outcome reach such a page.
  facade->javascriptPaySetup();
  facade->onAlipayPayResult(NSDictionary::make({{"resultStatus", NSString::make("9000")}}));
  env.runUntilIdle();
  EXPECT_EQ(eval(web, "payResults.length"), "0");
}

// ---------------------------------------------------------------- the facade's routing

TEST_F(WebPay, ChannelOutcomesOfAPagesPurchaseGoToTheBridge) {
  payCentrePageWithBridge();
  // The page names its function (WeChat Pay of an order type that sends no order).
  eval(web, "VelnoriaPay.sendMessage('WX_PAY', {orderType: 9}, 'onPayResult', 'n')");
  const auto seen = [&] { return eval(web, "payResults.map(function (r) { return r.code; }).join(',')"); };

  // The Alipay result: to the page while the delegate answers the outcome message.
  facade->javascriptPaySetup();
  facade->onAlipayPayResult(NSDictionary::make({{"resultStatus", NSString::make("6002")}}));
  env.runUntilIdle();
  EXPECT_EQ(seen(), "6002");
  EXPECT_TRUE(buyer->outcomes.empty());
  EXPECT_FALSE(facade->isJavascriptPay());
  // Once the flag is gone, outcomes are the delegate's again.
  facade->onAlipayPayResult(NSDictionary::make({{"resultStatus", NSString::make("6001")}}));
  EXPECT_EQ(buyer->outcomes, std::vector<long long>{6001});

  // Without a delegate that answers it, the Alipay result goes nowhere and the flag stays.
  auto bystander = std::make_shared<Bystander>();
  facade->setPay_delegate(bystander);
  facade->javascriptPaySetup();
  facade->onAlipayPayResult(NSDictionary::make({{"resultStatus", NSString::make("8000")}}));
  env.runUntilIdle();
  EXPECT_EQ(seen(), "6002");
  EXPECT_TRUE(facade->isJavascriptPay());

  // WeChat's refusal of a page's order goes to the page whatever the delegate.
  eval(web, "payResults = []");
  WXApi::setRefusesRequests(true);
  eval(web, "buy('WX_PAY', 0, 5, 1, 'w')");
  ASSERT_TRUE(env.runUntil([&] { return eval(web, "payResults.length") == "1"; }));
  EXPECT_EQ(eval(web, "payResults[0].code + ' ' + payResults[0].message"), "901 调起微信失败");
  EXPECT_FALSE(facade->isJavascriptPay());
  WXApi::setRefusesRequests(false);

  // A refusal before the order always goes to the delegate.
  facade->setPay_delegate(buyer);
  buyer->userId = "";
  eval(web, "payResults = []");
  eval(web, "buy('ALI_PAY', 0, 5, 1, 'e')");
  env.runUntilIdle();
  ASSERT_FALSE(buyer->outcomes.empty());
  EXPECT_EQ(buyer->outcomes.back(), 900);
  EXPECT_EQ(seen(), "");
}

}  // namespace
