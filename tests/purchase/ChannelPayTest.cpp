// Membership bought through Alipay and WeChat Pay with the pay facade: the refusals before an
// order, the order answers handed to the channels' stand-ins, the outcomes they bring back, the
// monthly sign-up road, and whole purchases paid through the channels and the URL entry. Against
// the sandbox's pay service, on the main queue.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "platform/home/AtomicFile.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/NSURL.h"
#include "platform/device/DeviceState.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/PayChannels.h"
#include "platform/services/WXApi.h"
#include "platform/ui/UIApplication.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/MemberService.h"
#include "tests/purchase/PayFacadeTestSupport.h"

namespace {

const std::string kMember = "10001";
// Account 10002 has no active membership at the start, which the crediting tests check before they
// buy; one test makes it a normal member by hand.
const std::string kNonMember = "10002";
constexpr char kWeChatId[] = "wx0123456789abcdef";
constexpr char kAlipayScheme[] = "velnoriaalipay";
constexpr char kOrderPath[] = "/phonepay/order/";
constexpr char kSignQueryPath[] = "/channelpay/monthQuerysign/";

// What the delegate heard through onThirdBuyResultPlatformTypeTipMessage.
class ChannelDelegate : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(ChannelDelegate, NSObject)
 public:
  struct Result {
    long long code;
    long long type;
    Id message;  // nil when the facade sent none
    std::string text() const { return platform::stringValue(message); }
  };
  std::vector<Result> results;
  std::vector<long long> codes;  // pay states, which the fixture counts
  bool hearsThirdBuyResults() const override { return true; }
  void onThirdBuyResultPlatformTypeTipMessage(std::int64_t code, std::int64_t type, const Id& message) override {
    results.push_back({code, type, message});
  }
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string&,
                                               const std::shared_ptr<NSError>&) override {
    codes.push_back(code);
  }
};

struct ChannelPay : paytest::PayFacadeFixture<ChannelDelegate> {
  void SetUp() override {
    PayFacadeFixture::SetUp();
    ASSERT_TRUE(WXApi::registerAppWithDescription(kWeChatId, "velnoria_ios"));
  }
  bool buy(const std::string& payway, const std::string& user = kMember, long long months = 1,
           const std::string& referfrom = "main_pay") {
    // The first parameter means a different thing for each channel: for Alipay the scheme by which
    // it returns to the application, for WeChat the application's id. Pay ways that no channel
    // serves get the id too, as they are refused anyway.
    const std::string paramOne = payway == "zfb_jijian" ? kAlipayScheme : kWeChatId;
    return facade->buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
        user, "token", payway, 5, months, referfrom, paramOne, "", "", "");
  }
  // The last argument is the return scheme of the sign-up; handleOpenURL later recognises the
  // result URLs by it.
  bool signUp(const std::string& payway, const std::string& bgUrl = "velnoriamonthly://") {
    return facade->monthlyBuyWithUsrIdAccessTokenPaywayVastypeMonthReferfromSessionIdParamOneParamTwoBgUrl(
        kMember, "", payway, 5, 1, "main_pay", "session-1", "", "", bgUrl);
  }
  // Counts from the last time results was emptied, not from the call, so the numbers rise through
  // a test.
  bool waitForResults(std::size_t n) { return env.runUntil([&] { return delegate->results.size() >= n; }); }
  const ChannelDelegate::Result& last() const { return delegate->results.back(); }
  // The next order answers this JSON.
  void answerOrder(const std::string& json) {
    // The order service answers in a "callback(...)" wrapper, not in bare JSON. The queued answer
    // serves one request; after it the sandbox's pay service answers again.
    server().enqueue(kOrderPath, paytest::plainAnswer(200, "application/javascript", "callback(" + json + ")"));
  }
  std::vector<std::shared_ptr<PayReq>> weChatPayments() const {
    std::vector<std::shared_ptr<PayReq>> out;
    // WeChat also receives requests to open a sign-up page, so the payments are picked out by
    // type. The list keeps earlier ones, and waits compare with the running total.
    for (const auto& r : WXApi::sentRequests())
      if (auto pay = cast<PayReq>(r)) out.push_back(pay);
    return out;
  }
  std::optional<sandbox::PayOrder> onlyOrder() {
    const auto orders = services.payService().orders();
    // No order and several orders both give nothing, so the caller's ASSERT catches a doubled
    // order as well as a missing one.
    if (orders.size() != 1) return std::nullopt;
    return orders[0];
  }
};

TEST_F(ChannelPay, RefusalsBeforeTheOrderKeepTheLastFailingChecksMessage) {
  // Fetched by hand without start(), because the first cases need a facade that has a delegate but
  // no core.
  facade = ZjPayAdapter::instance();
  delegate = std::make_shared<ChannelDelegate>();
  facade->setPay_delegate(delegate);
  struct Case {
    const char* payway;
    std::string user;
    long long code;
    long long type;
    const char* message;
  };
  // Without a core.
  for (const Case& c : {Case{"card", kMember, 900, -1, "初始化失败"}, Case{"card", "", 900, -1, "参数错误"},
                        Case{"weixin_app", kMember, 900, 1, "初始化失败"}}) {
    delegate->results.clear();
    EXPECT_FALSE(buy(c.payway, c.user)) << c.payway;
    ASSERT_EQ(delegate->results.size(), 1u) << c.payway;
    EXPECT_EQ(last().code, c.code) << c.payway;
    EXPECT_EQ(last().type, c.type) << c.payway;
    EXPECT_EQ(last().text(), c.message) << c.payway << " " << c.user;
  }
  start();
  env.runUntilIdle();
  // With one: the arguments, and the pay ways no channel pays.
  for (const Case& c : {Case{"baidu", kMember, 900, 3, "payway类型错误"}, Case{"zfb_monthly", kMember, 900, 4, "payway类型错误"},
                        Case{"card", kMember, 900, -1, "payway类型错误"}, Case{"zfb_jijian", "", 900, 2, "参数错误"}}) {
    delegate->results.clear();
    EXPECT_FALSE(buy(c.payway, c.user)) << c.payway;
    ASSERT_EQ(delegate->results.size(), 1u) << c.payway;
    EXPECT_EQ(last().code, c.code) << c.payway;
    EXPECT_EQ(last().type, c.type) << c.payway;
    EXPECT_EQ(last().text(), c.message) << c.payway;
  }
  delegate->results.clear();
  // No months and an empty referfrom are argument errors like a missing user; an upgrade checks
  // its pay way just as a purchase does.
  EXPECT_FALSE(buy("weixin_app", kMember, 0));
  EXPECT_FALSE(buy("weixin_app", kMember, 1, ""));
  EXPECT_FALSE(facade->upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
      kMember, "", "baidu", 5, 10, "main_pay", "", ""));
  ASSERT_EQ(delegate->results.size(), 3u);
  EXPECT_EQ(delegate->results[0].text(), "参数错误");
  EXPECT_EQ(delegate->results[1].text(), "参数错误");
  EXPECT_EQ(delegate->results[2].type, 3);
  EXPECT_EQ(delegate->results[2].text(), "payway类型错误");
  EXPECT_TRUE(services.payService().orders().empty()) << "no refusal reaches the pay service";

  // A purchase under way: 814 until its order answers.
  delegate->results.clear();
  ASSERT_TRUE(buy("weixin_app"));
  // No event loop runs between the two calls, so the first order cannot have been answered yet.
  EXPECT_FALSE(buy("zfb_jijian"));
  ASSERT_EQ(delegate->results.size(), 1u);
  EXPECT_EQ(last().code, 814);
  EXPECT_EQ(last().type, 2);
  EXPECT_EQ(last().text(), "当前有其他购买任务");
  ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() == 1; }));
  // Waiting for WeChat's request proved that the order was answered. The user may never come back
  // from WeChat, so its outcome must not hold up the next purchase.
  EXPECT_TRUE(buy("zfb_jijian")) << "the flag goes with the order's answer, before WeChat's outcome";
  // Lets the Alipay order finish inside this test.
  env.runUntilIdle();
}

TEST_F(ChannelPay, TheLastPurchasesReportRefusesWithItsCodeWhateverCameBefore) {
  // A receipt record left by an earlier run: the start reports it again.
  auto record = NSMutableDictionary::make();
  // The three fields of a saved receipt record. It must be on disk before start(), which reads it.
  record->setObjectForKey(NSString::make("cmVjZWlwdA=="), "receiptData");
  record->setObjectForKey(NSString::make("P0"), "orderId");
  record->setObjectForKey(NSString::make("T0"), "transactionId");
  ASSERT_TRUE(platform::writeFileAtomically(ZjPayAdapter::getFileDocumentPath(kUnreportReceiptDataFile),
                                            *platform::coding::encode(record)));
  start();
  // A missing user alone would give 900 and the argument message. The report's 822 replaces both,
  // so this check comes after the others. The loop must not run between start() and here, or the
  // report could be over.
  EXPECT_FALSE(buy("weixin_app", ""));
  ASSERT_EQ(delegate->results.size(), 1u);
  EXPECT_EQ(last().code, 822);
  EXPECT_EQ(last().type, 1);
  EXPECT_EQ(last().text(), "正处理上次购买，稍后");
  // The report is allowed to end before the fixture is torn down.
  env.runUntilIdle();
}

TEST_F(ChannelPay, OrderAnswersGoToTheChannels) {
  start();
  env.runUntilIdle();
  // WeChat: the request filled from the answer's extension fields.
  ASSERT_TRUE(buy("weixin_app"));
  ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() == 1; }));
  const auto order = onlyOrder();
  ASSERT_TRUE(order);
  const auto req = weChatPayments()[0];
  EXPECT_EQ(req->appId, kWeChatId);
  // The prepay id is derived from the order's own id, which ties the request to the order just
  // made and not merely to some order.
  EXPECT_EQ(req->prepayId, "wx" + order->payOrderId);
  EXPECT_EQ(req->partnerId, "1230000109");
  EXPECT_EQ(req->package, "Sign=WXPay");
  EXPECT_EQ(req->nonceStr.size(), 16u);
  EXPECT_EQ(req->sign.size(), 32u);
  EXPECT_GT(req->timeStamp, 1600000000u) << "the time stamp's text as a number";
  EXPECT_TRUE(delegate->results.empty()) << "the outcome comes with WeChat's answer";

  // WeChat refuses the request.
  WXApi::setRefusesRequests(true);
  // The purchase is still accepted: WeChat is only called once the order has been answered, so its
  // refusal can reach the caller through the delegate alone.
  ASSERT_TRUE(buy("weixin_app"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(last().code, 901);
  EXPECT_EQ(last().type, 1);
  EXPECT_EQ(last().text(), "调起微信失败");
  // Switched back, since the upgrade further down goes through WeChat again.
  WXApi::setRefusesRequests(false);

  // The pay service refuses the order.
  answerOrder(R"({"ret":303,"msg":"用户不存在"})");
  ASSERT_TRUE(buy("zfb_jijian"));
  ASSERT_TRUE(waitForResults(2));
  // The service's own code is passed on unchanged, while its message is set into the facade's
  // text.
  EXPECT_EQ(last().code, 303);
  EXPECT_EQ(last().type, 2);
  EXPECT_EQ(last().text(), "下单订单错误:(用户不存在)");

  // Alipay: the order text paid with the return scheme.
  ASSERT_TRUE(buy("zfb_jijian"));
  auto alipay = AlipaySDK::defaultService();
  // Exactly one request, although two Alipay purchases were started: the refused order never got
  // as far as the channel.
  ASSERT_TRUE(env.runUntil([&] { return alipay->payRequests().size() == 1; }));
  const auto paid = alipay->payRequests()[0];
  EXPECT_EQ(paid.scheme, kAlipayScheme);
  const auto orders = services.payService().orders();
  ASSERT_FALSE(orders.empty());
  // The orders from the WeChat part are still listed, so the newest is the one to look for in the
  // text.
  EXPECT_NE(paid.orderString.find("out_trade_no=\"" + orders.back().payOrderId + "\""), std::string::npos)
      << paid.orderString;
  // Still the two failures from above; handing an order to a channel is not an outcome.
  EXPECT_EQ(delegate->results.size(), 2u);

  // An upgrade of a normal membership goes the same road with its remaining days.
  services.memberService().updateAccount(10002, [](sandbox::MemberAccount& a) {
    a.profile["isVip"] = MemberVipStatuses::active;
    a.profile["vasType"] = 2;
    a.profile["other_isVip"] = MemberVipStatuses::notMember;
    a.profile["expireDate"] = "20991231";
  });
  ASSERT_TRUE(facade->upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
      kNonMember, "token", "weixin_app", 5, 40, "main_pay", kWeChatId, ""));
  // The second payment in the list, though three went towards WeChat: the one it refused is not
  // recorded as sent.
  ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() == 2; }));
  ASSERT_FALSE(services.payService().orders().empty());
  const auto upgrade = services.payService().orders().back();
  EXPECT_EQ(upgrade.kind, sandbox::PayOrderKind::Upgrade);
  EXPECT_EQ(weChatPayments()[1]->prepayId, "wx" + upgrade.payOrderId);
  ASSERT_FALSE(server().requests("/phonepay/upgrade/").empty());
  // The remaining days must arrive at the service as they were given.
  EXPECT_EQ(server().requests("/phonepay/upgrade/").back().param("tdays"), "40");
  EXPECT_EQ(delegate->results.size(), 2u);
}

TEST_F(ChannelPay, OutcomesOfTheChannelsReachTheDelegate) {
  start();
  env.runUntilIdle();
  struct Case {
    const char* status;
    long long code;
    const char* message;
  };
  // 9000 becomes code 0 with the facade's own message. The four known failures keep their number
  // and the channel's memo, while an unknown or empty status is reported as 4000.
  for (const Case& c : {Case{"9000", 0, "支付宝支付成功"}, Case{"4000", 4000, "m"}, Case{"6001", 6001, "m"},
                        Case{"6002", 6002, "m"}, Case{"8000", 8000, "m"}, Case{"1234", 4000, "m"},
                        Case{"", 4000, "m"}}) {
    facade->onAlipayPayResult(NSDictionary::make({{"resultStatus", NSString::make(c.status)}, {"memo", NSString::make("m")}}));
    // Read without running the loop, since this call reports to the delegate at once.
    EXPECT_EQ(last().code, c.code) << c.status;
    EXPECT_EQ(last().type, 2) << c.status;
    EXPECT_EQ(last().text(), c.message) << c.status;
  }

  delegate->results.clear();
  auto center = NSNotificationCenter::defaultCenter();
  // A fresh response has error code 0, which is what WeChat sends for a paid order.
  auto paid = std::make_shared<PayResp>();
  auto cancelled = std::make_shared<PayResp>();
  cancelled->errCode = -2;
  cancelled->errStr = "用户取消支付";
  center->postNotificationNameObject(kZJIOSSDKWeiXinHandleUrlNotification, paid);
  center->postNotificationNameObject(kZJIOSSDKWeiXinHandleUrlNotification, cancelled);
  // The notification's object may be anything. A text that looks like a success and a login
  // response both have to be passed over, which leaves two results from four posts.
  center->postNotificationNameObject(kZJIOSSDKWeiXinHandleUrlNotification, NSString::make("errCode=0"));
  center->postNotificationNameObject(kZJIOSSDKWeiXinHandleUrlNotification, std::make_shared<SendAuthResp>());
  env.runUntilIdle();
  ASSERT_EQ(delegate->results.size(), 2u) << "only pay responses count";
  EXPECT_EQ(delegate->results[0].code, 0);
  EXPECT_EQ(delegate->results[0].type, 1);
  EXPECT_EQ(delegate->results[0].text(), "微信支付成功");
  EXPECT_EQ(delegate->results[1].code, -2);
  EXPECT_EQ(delegate->results[1].text(), "用户取消支付");

  // Once the core stops the facade no longer listens.
  facade->uninitZjPay();
  // The same response that counted above must now add nothing.
  center->postNotificationNameObject(kZJIOSSDKWeiXinHandleUrlNotification, paid);
  env.runUntilIdle();
  EXPECT_EQ(delegate->results.size(), 2u);
}

TEST(ChannelPayEncoding, URLEncodeKeepsUnreservedCharactersOnly) {
  struct Case {
    std::string in, out;
  };
  // A space becomes "+", and "~" is escaped although RFC 3986 lists it as unreserved. Other
  // characters are written as their UTF-8 bytes in capital hex digits. The text with a zero byte
  // is built with its length, because a plain literal would end at that byte.
  for (const Case& c : {Case{"a b&c~", "a+b%26c~"}, Case{"é", "%C3%A9"}, Case{"支", "%E6%94%AF"},
                        Case{"A-z_0.9", "A-z_0.9"}, Case{"http://h/p?q=1", "http%3A%2F%2Fh%2Fp%3Fq%3D1"},
                        Case{std::string("\0+", 2), "%00%2B"}, Case{"", ""}})
    EXPECT_EQ(ZjPayAdapter::URLEncode(c.in), c.out) << c.in;
}

TEST_F(ChannelPay, MonthlySignUp) {
  start();
  env.runUntilIdle();
  // Only Alipay's sign-up, and only where the Alipay application opens "alipays://".
  EXPECT_FALSE(facade->canUseMonthlyBuy("zfb_monthly"));
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", "alipays"));
  EXPECT_TRUE(facade->canUseMonthlyBuy("zfb_monthly"));
  EXPECT_FALSE(facade->canUseMonthlyBuy("weixin_monthly"));
  EXPECT_FALSE(facade->canUseMonthlyBuy("zfb_jijian"));

  // The check fails; then a sign-up exists already.
  server().enqueue(kSignQueryPath, paytest::plainAnswer(200, "application/javascript",
                                                        R"(callback({"ret":300,"msg":"参数缺失"}))"));
  ASSERT_TRUE(signUp("zfb_monthly"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(last().code, 1005);
  EXPECT_EQ(last().type, 22);
  EXPECT_EQ(last().text(), "参数缺失");
  // state() gives a copy to be changed and set back. The entry names the same user, membership
  // type and pay way as the sign-up that follows, so the question finds it.
  auto state = services.payService().state();
  state.signUps.push_back({10001, 5, "weixin_monthly"});
  services.payService().setState(state);
  ASSERT_TRUE(signUp("weixin_monthly"));
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(last().code, 1004);
  EXPECT_EQ(last().type, 21);
  EXPECT_EQ(last().text(), "签约已经存在，无法继续签约");
  // Taken out again, or the later sign-ups would also end with 1004.
  state.signUps.clear();
  services.payService().setState(state);

  // Alipay's sign-up page opens in Alipay's web container.
  ASSERT_TRUE(signUp("zfb_monthly"));
  auto app = UIApplication::sharedApplication();
  ASSERT_TRUE(env.runUntil([&] { return !app->openedURLs().empty(); }));
  ASSERT_FALSE(services.payService().orders().empty());
  const auto order = services.payService().orders().back();
  EXPECT_EQ(order.payWay, "zfb_monthly");
  EXPECT_EQ(order.platformType, 22);
  // The page is itself a parameter of the outer URL, so it has to be encoded whole; otherwise its
  // own "?" and "=" would be read as part of the outer query.
  const std::string page = services.baseURL() + "/channelpay/monthsign/?orderid=" + order.payOrderId;
  EXPECT_EQ(app->openedURLs().back(),
            "alipays://platformapi/startapp?appId=12345678&url=" + ZjPayAdapter::URLEncode(page));
  EXPECT_EQ(delegate->results.size(), 2u);

  // Answers without "ext": Alipay's 1001, WeChat's 2001 (ret 0) or its own code and message.
  answerOrder(R"({"ret":0,"msg":"已经签约"})");
  ASSERT_TRUE(signUp("zfb_monthly"));
  ASSERT_TRUE(waitForResults(3));
  // Each sign-up is waited for before the next begins, so that the queued answer goes to the one
  // it was meant for.
  EXPECT_EQ(last().code, 1001);
  EXPECT_EQ(last().type, 22);
  EXPECT_EQ(last().text(), "已经签约支付宝包月支付");
  answerOrder(R"({"ret":0,"msg":"已经签约"})");
  ASSERT_TRUE(signUp("weixin_monthly"));
  ASSERT_TRUE(waitForResults(4));
  EXPECT_EQ(last().code, 2001);
  EXPECT_EQ(last().type, 21);
  EXPECT_EQ(last().text(), "已经签约微信包月支付");
  answerOrder(R"({"ret":303,"msg":"用户不存在"})");
  ASSERT_TRUE(signUp("weixin_monthly"));
  ASSERT_TRUE(waitForResults(5));
  EXPECT_EQ(last().code, 303);
  EXPECT_EQ(last().type, 21);
  EXPECT_EQ(last().text(), "用户不存在");

  // WeChat's sign-up page goes to WeChat.
  ASSERT_TRUE(signUp("weixin_monthly"));
  // No WeChat payment was made in this test, so the first request that appears is the sign-up
  // page.
  ASSERT_TRUE(env.runUntil([&] { return !WXApi::sentRequests().empty(); }));
  const auto pageReq = cast<OpenWebviewReq>(WXApi::sentRequests().back());
  ASSERT_TRUE(pageReq);
  EXPECT_NE(pageReq->url.find("%2Fchannelpay%2Fmonthsign%2F"), std::string::npos) << pageReq->url;
  EXPECT_EQ(delegate->results.size(), 5u);

  // The Alipay sign-up's result URLs, under the return scheme the last sign-up gave.
  ASSERT_TRUE(signUp("zfb_monthly", "velnoriamonthly://"));
  env.runUntilIdle();
  delegate->results.clear();
  // A URL under another scheme is not taken, which leaves it to other handlers.
  EXPECT_FALSE(facade->handleOpenURLWithSourceApplication(NSURL::URLWithString("other://?is_success=T"), std::nullopt));
  // The flag is found among other parameters, even beside one without a value. Only "T" is a
  // success; "F" and a missing flag both give 1003, the missing one with no message.
  for (const char* url : {"velnoriamonthly://?is_success=T", "velnoriamonthly://?a=1&is_success=F&b",
                          "velnoriamonthly://?result=x"})
    EXPECT_TRUE(facade->handleOpenURLWithSourceApplication(NSURL::URLWithString(url), std::nullopt)) << url;
  EXPECT_TRUE(delegate->results.empty()) << "queued on the main queue";
  env.runUntilIdle();
  ASSERT_EQ(delegate->results.size(), 3u);
  EXPECT_EQ(delegate->results[0].code, 1000);
  EXPECT_EQ(delegate->results[0].text(), "支付宝包月成功");
  EXPECT_EQ(delegate->results[1].code, 1003);
  EXPECT_EQ(delegate->results[1].text(), "支付宝包月失败");
  EXPECT_EQ(delegate->results[2].code, 1003);
  EXPECT_EQ(delegate->results[2].message, nullptr);
  for (const auto& r : delegate->results) EXPECT_EQ(r.type, 22);
}

TEST_F(ChannelPay, TheSignUpQueryAndCancellationAnswerTheDelegate) {
  facade = ZjPayAdapter::instance();
  // Without a core both calls refuse straight away and send nothing, as the single query counted
  // at the end confirms.
  EXPECT_FALSE(facade->checkIsHaveSignMonthlyBuySessionIdPaywayVasType(kMember, "s", "zfb_monthly", 5));
  EXPECT_FALSE(facade->unsignMonthlyBuySessionIdPaywayVasType(kMember, "s", "zfb_monthly", 5));
  start();
  auto state = services.payService().state();
  // Gives the cancellation something to remove; its effect is read from the service's own state.
  state.signUps.push_back({10001, 5, "zfb_monthly"});
  services.payService().setState(state);
  EXPECT_TRUE(facade->checkIsHaveSignMonthlyBuySessionIdPaywayVasType(kMember, "s", "zfb_monthly", 5));
  EXPECT_TRUE(facade->unsignMonthlyBuySessionIdPaywayVasType(kMember, "s", "zfb_monthly", 5));
  EXPECT_TRUE(env.runUntil([&] { return services.payService().state().signUps.empty(); }));
  const auto queries = server().requests(kSignQueryPath);
  // The cancellation must not go through the query's path, so only the first call shows up here.
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].param("payway"), "zfb_monthly");
  env.runUntilIdle();
}

// Paid in the channel's application, which returns to ours through the URL entry (the member
// facade's routing), while the channel's server confirms the order to the pay service.
TEST_F(ChannelPay, PurchasesPaidThroughTheChannelsAreCredited) {
  start();
  env.runUntilIdle();
  auto member = ZjMemberIosAdapter::instance();
  // A copy from before the purchase. The check after it makes sure that an active membership later
  // on really comes from this payment.
  const auto before = services.memberService().account(10002)->profile;
  ASSERT_NE(before["isVip"].asInt(), MemberVipStatuses::active);

  ASSERT_TRUE(buy("weixin_app", kNonMember));
  ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() == 1; }));
  const auto url = WXApi::answerPayURL(0);
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(member->handleOpenURLWithSourceApplication(url, std::string("com.tencent.xin")));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(last().code, 0);
  EXPECT_EQ(last().type, 1);
  ASSERT_FALSE(services.payService().orders().empty());
  const auto weChatOrder = services.payService().orders().back();
  // The delegate's success is the channel's word only; the paid order and the changed profile show
  // that the service was told as well.
  EXPECT_TRUE(weChatOrder.paid);
  EXPECT_EQ(weChatOrder.payWay, "weixin_app");
  const auto afterWeChat = services.memberService().account(10002)->profile;
  EXPECT_EQ(afterWeChat["isVip"].asInt(), MemberVipStatuses::active);
  // The type that buy() asks for. Since the account was not active before, it must come from this
  // order.
  EXPECT_EQ(afterWeChat["vasType"].asInt(), 5);

  ASSERT_TRUE(buy("zfb_jijian", kNonMember, 3));
  auto alipay = AlipaySDK::defaultService();
  ASSERT_TRUE(env.runUntil([&] { return alipay->payRequests().size() == 1; }));
  const auto alipayURL = alipay->payResultURL(9000);
  ASSERT_NE(alipayURL, nullptr);
  EXPECT_TRUE(member->handleOpenURLWithSourceApplication(alipayURL, std::string("com.alipay.iphoneclient")));
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(last().code, 0);
  EXPECT_EQ(last().type, 2);
  EXPECT_EQ(last().text(), "支付宝支付成功");
  const auto alipayOrder = services.payService().orders().back();
  EXPECT_TRUE(alipayOrder.paid);
  EXPECT_EQ(alipayOrder.payWay, "zfb_jijian");
  // The dates are text with the year first, as in "20991231", so comparing them as text also
  // orders them by time.
  EXPECT_GT(services.memberService().account(10002)->profile["expireDate"].asString(),
            afterWeChat["expireDate"].asString())
      << "three more months";

  // A cancelled payment is neither confirmed nor credited.
  ASSERT_TRUE(buy("zfb_jijian", kNonMember));
  // The earlier Alipay payment is still in the list, so the new one is the second.
  ASSERT_TRUE(env.runUntil([&] { return alipay->payRequests().size() == 2; }));
  // 6001 is the status for a cancelled payment. The URL comes without a source application here
  // and has to be routed all the same.
  EXPECT_TRUE(member->handleOpenURLWithSourceApplication(alipay->payResultURL(6001), std::nullopt));
  ASSERT_TRUE(waitForResults(3));
  EXPECT_EQ(last().code, 6001);
  EXPECT_FALSE(services.payService().orders().back().paid);
}

TEST_F(ChannelPay, AWeChatPaymentThePayServiceFirstRefusesIsCreditedOnceLater) {
  start();
  env.runUntilIdle();
  auto member = ZjMemberIosAdapter::instance();
  ASSERT_NE(services.memberService().account(10002)->profile["isVip"].asInt(), MemberVipStatuses::active);
  ASSERT_TRUE(buy("weixin_app", kNonMember));
  ASSERT_TRUE(env.runUntil([&] { return weChatPayments().size() == 1; }));
  // The pay service is down for WeChat's first two notifications.
  for (int i = 0; i < 2; ++i) server().enqueue("/channelpay/notify", paytest::plainAnswer(500, "text/plain", "down"));
  // Paid on WeChat's side, while the two answers queued above make the pay service turn down the
  // news of it.
  const auto url = WXApi::answerPayURL(0);
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(member->handleOpenURLWithSourceApplication(url, std::string("com.tencent.xin")));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(last().code, 0) << "WeChat's own answer: paid";
  ASSERT_FALSE(services.payService().orders().empty());
  EXPECT_FALSE(services.payService().orders().back().paid);

  // Counts every notification that arrived, the refused ones included.
  const auto notified = [&] { return server().requestCount("/channelpay/notify"); };
  // Far enough for WeChat to try again and use up the second refusal, so the order must still be
  // open.
  env.fastForwardBy(15);
  ASSERT_TRUE(env.runUntil([&] { return notified() >= 2u; }));
  EXPECT_FALSE(services.payService().orders().back().paid);
  // The next attempt meets the service's normal answer. The expiry read afterwards is the mark for
  // the check that nothing is credited twice.
  env.fastForwardBy(60);
  ASSERT_TRUE(env.runUntil([&] { return services.payService().orders().back().paid; })) << "credited at last";
  const std::string expiry = services.memberService().account(10002)->profile["expireDate"].asString();
  EXPECT_EQ(services.memberService().account(10002)->profile["isVip"].asInt(), MemberVipStatuses::active);

  // A channel that tells the pay service again changes nothing: one payment, one month.
  ASSERT_TRUE(platform::paychannels::confirmChannelPayment(
      {{"prepayid", weChatPayments()[0]->prepayId}, {"payway", "weixin_app"}}));
  // An hour more would bring out any further attempt, and none may follow an accepted one. That
  // makes four in all: two refused, one accepted and the repeat just sent.
  env.fastForwardBy(3600);
  env.runUntilIdle();
  EXPECT_EQ(notified(), 4u);
  EXPECT_EQ(services.memberService().account(10002)->profile["expireDate"].asString(), expiry);
}

}  // namespace
