// The pay halves of the WeChat and Alipay stand-ins: the requests they record (and WeChat's
// refusal), the result URLs a test or the console gives back, the Alipay result reaching the
// payment's own block, and the confirmation that a paid answer sends the pay service first.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSURL.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/PayChannels.h"
#include "platform/services/WXApi.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "tests/support/ScopedSettings.h"

namespace {

// The server's scripted answer, its request log and the address in the setting must all use this
// one path.
constexpr char kNotifyPath[] = "/channelpay/notify";

// A pay service's confirmation address on a loopback server, for the test's lifetime.
struct NotifyServer {
  sandbox::ScriptedServer server;
  // Has to stay below server: members are initialised in order of declaration, and this one reads
  // the server's base URL.
  testsupport::ScopedSettings setting{{{platform::paychannels::kNotifyURLSetting, server.baseURL() + kNotifyPath}}};
  NotifyServer() { answer(R"({"ret":0,"msg":"ok"})"); }
  // Changes the reply to later requests only. Those already recorded stay, so a test can switch
  // answers and go on counting.
  void answer(const std::string& json, int status = 200) {
    sandbox::Answer a;
    a.status = status;
    a.contentType = "application/json";
    a.body = json;
    server.setDefault(kNotifyPath, a);
  }
  // Holds the requests since the server was made, oldest first, not just those since the last
  // change of answer.
  std::vector<sandbox::RecordedRequest> confirmations() const { return server.requests(kNotifyPath); }
};

class Delegate : public NSObject {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  std::vector<Id> responses;
  void onResp(Id resp) { responses.push_back(resp); }
  static void registerMethods(platform::MethodTable<Delegate>& t) { t.method(WXApiDelegate::onResp, &Delegate::onResp); }
};

// Only the prepay id is filled in, as it is what the tests look for again in the confirmation.
std::shared_ptr<PayReq> payReq(const std::string& prepayId) {
  auto req = std::make_shared<PayReq>();
  req->prepayId = prepayId;
  return req;
}

TEST(PayChannels, WeChatRecordsRequestsAndAnswersTheOldestPayment) {
  platform::testkit::TestEnvironment env;
  NotifyServer notify;
  EXPECT_FALSE(WXApi::sendReq(payReq("wxP1"))) << "not registered";
  ASSERT_TRUE(WXApi::registerAppWithDescription("wx0123456789abcdef", "velnoria_ios"));
  EXPECT_EQ(WXApi::answerPayURL(0), nullptr) << "no payment waits";

  // A refused request is not recorded: wxP0 is missing from the three counted below.
  WXApi::setRefusesRequests(true);
  EXPECT_FALSE(WXApi::sendReq(payReq("wxP0")));
  WXApi::setRefusesRequests(false);
  auto page = std::make_shared<OpenWebviewReq>();
  page->url = "http%3A%2F%2Fpage";
  ASSERT_TRUE(WXApi::sendReq(payReq("wxP1")));
  // Sent between the two payments to show that answering payments passes over a request of another
  // kind.
  ASSERT_TRUE(WXApi::sendReq(page));
  ASSERT_TRUE(WXApi::sendReq(payReq("wxP2")));
  ASSERT_EQ(WXApi::sentRequests().size(), 3u);
  // Compares pointers, so the record holds the very object that was sent.
  EXPECT_EQ(WXApi::sentRequests()[1], page);

  // The user cancels the first: nothing is confirmed; the second is paid and confirmed first.
  auto delegate = std::make_shared<Delegate>();
  const auto cancelled = WXApi::answerPayURL(-2);
  ASSERT_NE(cancelled, nullptr);
  EXPECT_TRUE(notify.confirmations().empty());
  // A paid answer is confirmed while the URL is being built. The server has the request before the
  // application sees the result, hence the count of 1 ahead of any handleOpenURLDelegate call.
  const auto paid = WXApi::answerPayURL(0);
  ASSERT_NE(paid, nullptr);
  EXPECT_EQ(WXApi::answerPayURL(0), nullptr) << "the page is no payment";
  ASSERT_EQ(notify.confirmations().size(), 1u);
  EXPECT_EQ(notify.confirmations()[0].method, "POST");
  EXPECT_EQ(notify.confirmations()[0].formParam("prepayid"), "wxP2");
  EXPECT_EQ(notify.confirmations()[0].formParam("payway"), "weixin_app");

  // Only now do the results reach the delegate, in the order they are handed over.
  ASSERT_TRUE(WXApi::handleOpenURLDelegate(cancelled, delegate));
  ASSERT_TRUE(WXApi::handleOpenURLDelegate(paid, delegate));
  ASSERT_EQ(delegate->responses.size(), 2u);
  const auto first = cast<PayResp>(delegate->responses[0]);
  const auto second = cast<PayResp>(delegate->responses[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->errCode, -2);
  EXPECT_EQ(first->errStr, "用户取消支付");
  EXPECT_EQ(second->errCode, 0);
  EXPECT_EQ(second->errStr, "");
}

TEST(PayChannels, AlipayHandsTheResultToThePaymentsBlock) {
  platform::testkit::TestEnvironment env;
  NotifyServer notify;
  auto alipay = AlipaySDK::defaultService();
  EXPECT_EQ(alipay->payResultURL(9000), nullptr) << "no payment waits";
  std::vector<std::shared_ptr<NSDictionary>> heard, standby;
  // The order id P7 in the confirmation below is taken from out_trade_no in this string, and the
  // scheme is the one the result URL comes back on.
  alipay->payOrderFromSchemeCallback(R"(out_trade_no="P7"&subject="a&b"&total_fee="30.00")", "velnoriaalipay",
                                     [&](const std::shared_ptr<NSDictionary>& r) { heard.push_back(r); });
  ASSERT_EQ(alipay->payRequests().size(), 1u);
  EXPECT_EQ(alipay->payRequests()[0].scheme, "velnoriaalipay");

  const auto url = alipay->payResultURL(9000);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->scheme(), "velnoriaalipay");
  EXPECT_EQ(url->host(), "safepay");
  // Already confirmed, although the payment's block has not been called yet.
  ASSERT_EQ(notify.confirmations().size(), 1u);
  EXPECT_EQ(notify.confirmations()[0].formParam("orderid"), "P7");
  EXPECT_EQ(notify.confirmations()[0].formParam("payway"), "zfb_jijian");

  const auto toStandby = [&](const std::shared_ptr<NSDictionary>& r) { standby.push_back(r); };
  // The payment's own block comes first; the standby callback is only a fallback for when no block
  // waits.
  alipay->processOrderWithPaymentResultStandbyCallback(url, toStandby);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(platform::stringValue(heard[0]->objectForKey("resultStatus")), "9000");
  EXPECT_EQ(platform::stringValue(heard[0]->objectForKey("memo")), "支付成功");
  // The block is spent: a second result goes to the standby callback; other URLs to nobody.
  alipay->processOrderWithPaymentResultStandbyCallback(url, toStandby);
  alipay->processOrderWithPaymentResultStandbyCallback(NSURL::URLWithString("velnoriaalipay://other/?resultStatus=1"),
                                                       toStandby);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(standby.size(), 1u);

  // A cancelled payment is not confirmed.
  alipay->payOrderFromSchemeCallback(R"(out_trade_no="P8")", "velnoriaalipay", nullptr);
  const auto cancelled = alipay->payResultURL(6001);
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(notify.confirmations().size(), 1u);
  EXPECT_EQ(platform::stringValue(clientLibraryAnswerOfURL(cancelled)->objectForKey("memo")), "用户中途取消");
}

TEST(PayChannels, AConfirmationTheServiceRefusesIsReportedAsNotTaken) {
  platform::testkit::TestEnvironment env;
  NotifyServer notify;
  // Taken means HTTP status 200 and a JSON body whose ret is 0. Each answer below breaks one part
  // of that: a ret of 701, a body that is not JSON, a status of 500.
  EXPECT_TRUE(platform::paychannels::confirmChannelPayment({{"orderid", "P1"}, {"payway", "zfb_jijian"}}));
  notify.answer(R"({"ret":701,"msg":"订单不存在"})");
  EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P2"}, {"payway", "zfb_jijian"}}));
  notify.answer("not json", 200);
  EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P3"}, {"payway", "zfb_jijian"}}));
  notify.answer(R"({"ret":0})", 500);
  EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P4"}, {"payway", "zfb_jijian"}}));
  // One request for each call. Refused confirmations are sent again only as time passes, and the
  // clock is not moved here.
  EXPECT_EQ(notify.confirmations().size(), 4u);
}

TEST(PayChannels, AHostileAnswerIsNoConfirmation) {
  platform::testkit::TestEnvironment env;
  NotifyServer notify;
  // The last two bodies could fool a lenient reader: one that keeps the last of two equal keys
  // would see ret 0, and so would one that stops at the NUL. The NUL is added as a string of its
  // own because a literal passed to std::string would end at it.
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"nested past the reader's limit", std::string(17, '[') + std::string(17, ']')},
      {"nested far past it", std::string(100000, '[')},
      {"a refusal followed by a 0", R"({"ret":701,"ret":0})"},
      {"bytes after a NUL", std::string(R"({"ret":0})") + std::string(1, '\0') + R"({"ret":701})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notify.answer(c.body);
    EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P1"}, {"payway", "zfb_jijian"}}));
  }
  // A good answer for the same order is still taken afterwards, so the refusals above come from
  // the bodies alone.
  notify.answer(R"({"ret":0})");
  EXPECT_TRUE(platform::paychannels::confirmChannelPayment({{"orderid", "P1"}, {"payway", "zfb_jijian"}}));
}

TEST(PayChannels, AConfirmationNotTakenIsSentAgainOverMinutesUntilTaken) {
  platform::testkit::TestEnvironment env;
  NotifyServer notify;
  notify.answer(R"({"ret":0})", 500);
  EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P5"}, {"payway", "zfb_jijian"}}));
  // Counts the requests since the start of the test, the first attempt included.
  const auto sent = [&] { return notify.confirmations().size(); };
  ASSERT_EQ(sent(), 1u);
  // Again after 15 s, then 1 and 3 minutes after each attempt before; taken the third time.
  struct Step {
    double wait;
    std::size_t sent;
  };
  // Each pair of waits stops just short of the due time and then reaches it: 14.9 s leaves 1
  // request and 15.0 s brings the 2nd; 59.9 s more leaves 2 and 60.0 s brings the 3rd.
  const Step steps[] = {{14.9, 1}, {0.1, 2}, {59.9, 2}, {0.1, 3}};
  for (const auto& step : steps) {
    env.fastForwardBy(step.wait);
    // Returns as soon as the count is reached, which for a step that expects nothing new is at
    // once. The exact comparison after it catches a request sent too early.
    ASSERT_TRUE(env.runUntil([&] { return sent() >= step.sent; })) << step.wait;
    EXPECT_EQ(sent(), step.sent);
  }
  // Set before the clock reaches the next attempt, so the fourth request is the one that is taken.
  notify.answer(R"({"ret":0,"msg":"ok"})");
  env.fastForwardBy(180);
  ASSERT_TRUE(env.runUntil([&] { return sent() >= 4u; }));
  // An hour is well past the longest gap between attempts, so a repeat still planned would show up
  // here.
  env.fastForwardBy(3600);
  env.runUntilIdle();
  EXPECT_EQ(sent(), 4u) << "nothing once taken";
  for (const auto& c : notify.confirmations()) EXPECT_EQ(c.formParam("orderid"), "P5");

  // A pay service that never takes it hears it five times in all, then no more.
  notify.answer(R"({"ret":701,"msg":"订单不存在"})");
  // This call is the first of the five attempts. The waits of 15, 60, 180 and 600 seconds bring
  // the other four, and the last hour brings none.
  EXPECT_FALSE(platform::paychannels::confirmChannelPayment({{"orderid", "P6"}, {"payway", "zfb_jijian"}}));
  for (double wait : {15.0, 60.0, 180.0, 600.0, 3600.0}) {
    env.fastForwardBy(wait);
    env.runUntilIdle();
  }
  std::size_t p6 = 0;
  // Adds 1 for each match. The P5 requests are in the same list, so the total size would not do.
  for (const auto& c : notify.confirmations()) p6 += c.formParam("orderid") == "P6";
  EXPECT_EQ(p6, 5u);
}

}  // namespace
