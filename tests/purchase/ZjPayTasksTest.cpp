// The pay core's tasks against scripted answers of the sandbox's pay service: the package
// order's repeats, the kinds of request that deliver nothing, failed orders and channel orders.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tests/purchase/PayCoreTestSupport.h"

using namespace zjpay;
using namespace paytest;

namespace {

// Drives the pay core against a scripted pay service and compares two records: the requests the
// service received and the callbacks the listener heard. A test builds a PayWorld, scripts answers
// for a path before it posts, posts through the core, then waits on the listener or drains.
// Package, store, monthly and WeChat orders share one path, so a count on it covers them together.
// drain() ends in an isHaveAppleBuy callback of its own, which the counts and name lists here
// include.
constexpr char kOrderPath[] = "/phonepay/order/";

// The answer the pay service itself gives, after the scripted ones.
sandbox::Answer usual() {
  sandbox::Answer a;
  a.usualAnswer = true;
  return a;
}

}  // namespace

TEST(ZjPayTasks, APackageOrderSendsTheSameGetUntilItGetsStatus200) {
  struct Case {
    const char* name;
    std::vector<sandbox::Answer> answers;  // scripted, in order
    size_t sends;
    int32_t code;
  };
  // The second case scripts a usual answer behind four failures: a fifth send would fetch it and
  // turn the expected -10 into 0, so the limit of four sends is checked by the result as well as
  // by the count.
  const std::vector<Case> cases = {
      {"500, 500, then 200", {raw(500), raw(500), usual()}, 3, 0},
      {"never 200", {raw(500), raw(503), raw(404), raw(500), usual()}, 4, -10},
      {"first answer 200", {usual()}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A world for each case, so that an answer one case leaves unused cannot serve the next.
    PayWorld w;
    for (const auto& a : c.answers) w.server().enqueue(kOrderPath, a);
    ASSERT_GT(w.core->generateDeviceOrder(5, "main_pay", kProduct, "device-1"), 0);
    const Heard h = w.listener.at(0);
    w.drain();
    // Two callbacks: the order's own and the one that drain() brings. A callback for each failed
    // send would raise the count.
    EXPECT_EQ(w.listener.count(), 2u) << "one delivery";
    EXPECT_EQ(h.what, "deviceOrder");
    EXPECT_EQ(h.code, c.code);
    EXPECT_EQ(h.fields.at("productId"), kProduct);
    if (c.code == 0) {
      EXPECT_EQ(h.fields.at("orderid").substr(0, 3), "PKG");
    } else {
      EXPECT_EQ(h.message, "网络错误");
    }

    const auto sends = w.server().requests(kOrderPath);
    // Ends the test on a mismatch, as sends[0] below needs at least one request.
    ASSERT_EQ(sends.size(), c.sends);
    for (const auto& s : sends) {
      EXPECT_EQ(s.method, "GET");
      // The target includes the query, so a repeat with a changed parameter would show here.
      EXPECT_EQ(s.target, sends[0].target);
      EXPECT_EQ(s.body, "");
    }
    EXPECT_EQ(sends[0].param("other4"), "device-1");
  }
}

TEST(ZjPayTasks, PackageOrderRepeatsWaitBehindLaterRequestsAndEndWithTheCore) {
  PayWorld w;
  nativetest::Gate firstAnswer, secondAnswer;
  std::atomic<int> sends{0};
  // The gates hold the first and second answers back until the test opens them, which fixes what
  // the core has queued at each moment. Both sends get a 500, so a repeat is due after each.
  w.server().setHandler(kOrderPath, [&](const sandbox::RecordedRequest&) {
    const int n = ++sends;
    if (n == 1) firstAnswer.pass();
    if (n == 2) secondAnswer.pass();
    return raw(500);
  });
  ASSERT_GT(w.core->generateDeviceOrder(5, "", kProduct, "device-1"), 0);
  ASSERT_TRUE(w.server().waitForRequests(kOrderPath, 1));
  ASSERT_GT(w.core->reqOrderList(kMember), 0);  // posted while the first send is out
  firstAnswer.open();
  // The list is heard first although the order was posted before it: a repeat goes behind the
  // waiting requests instead of holding them up.
  EXPECT_EQ(w.listener.at(0).what, "orderList");
  ASSERT_TRUE(w.server().waitForRequests(kOrderPath, 2));
  std::vector<std::string> paths;
  for (const auto& r : w.server().requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{kOrderPath, "/phonepay/getOrder/", kOrderPath}));

  // Stopped during the second send: no further send, no delivery.
  w.core->uninit();
  // Opened only after uninit(), which therefore has to return while the answer is still held. The
  // 500 then comes too late to cause a third send.
  secondAnswer.open();
  EXPECT_EQ(w.server().requestCount(kOrderPath), 2u);
  EXPECT_EQ(w.listener.names(), std::vector<std::string>{"orderList"});
}

TEST(ZjPayTasks, KindsWithoutACallbackAreSentAndDeliverNothing) {
  PayWorld w;
  ASSERT_GT(w.core->reqPriceList(kMember, "", 2, 5, "zfb_jijian"), 0);
  ASSERT_GT(w.core->generateUpgradeOrder(kMember, "", "apple", 5, 10, "", "one", "two", 0), 0);
  ASSERT_GT(w.core->generateMonthlyOrder(kMember, "", "weixin_app", 5, 1, "", "", "one", "two", "", 1), 0);
  w.drain();
  EXPECT_EQ(w.listener.names(), std::vector<std::string>{"isHaveAppleBuy"});
  EXPECT_EQ(w.server().requests("/phonepay/getprice/").at(0).param("type"), "2");
  EXPECT_EQ(w.server().requestCount("/phonepay/upgrade/"), 1u);
  // The upgrade order has a path of its own, so the order path holds the monthly order alone.
  const auto monthly = w.server().requests(kOrderPath);
  ASSERT_EQ(monthly.size(), 1u);
  EXPECT_EQ(monthly[0].param("month"), "") << "no month tail for platform type 1";
}

TEST(ZjPayTasks, FailedStoreAndPackageOrdersStillCarryTheProductId) {
  struct Case {
    const char* name;
    std::vector<sandbox::Answer> answers;
    int32_t code;
    std::string message;
  };
  // A nonzero ret reaches the listener as it is, with the service's text; the negative codes are
  // the core's own, and of these -12 still passes on the msg it was given. Four 503s cover all the
  // sends of a package order: with three, the fourth send would get the usual answer and succeed.
  const std::vector<Case> cases = {
      {"no answer", {raw(503), raw(503), raw(503), raw(503)}, -10, "网络错误"},
      {"bad JSON", {jsonp("{\"ret\":0,")}, -11, "parse json error!"},
      {"service code", {jsonp(R"({"ret":301,"msg":"产品不存在","orderid":""})")}, 301, "产品不存在"},
      {"no ret", {jsonp(R"({"msg":"?"})")}, -12, "?"},
  };
  for (bool package : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(package ? "package order: " : "store order: ") + c.name);
      PayWorld w;
      for (const auto& a : c.answers) w.server().enqueue(kOrderPath, a);
      const std::string product = "com.dorvik.velnoria.vas204.month3";
      ASSERT_GT(package ? w.core->generateDeviceOrder(204, "", product, "device-1")
                        : w.core->generateAppleOrder(kMember, "", 204, "", product),
                0);
      const Heard h = w.listener.at(0);
      EXPECT_EQ(h.what, package ? "deviceOrder" : "appleOrder");
      EXPECT_EQ(h.code, c.code);
      EXPECT_EQ(h.message, c.message);
      // None of the scripted answers names a product, so the id has to come from the request.
      EXPECT_EQ(h.fields.at("productId"), product);
    }
  }
}

TEST(ZjPayTasks, AWeChatOrderCarriesItsPayParametersOnlyOnSuccess) {
  // Both answers carry this same block, so empty extFields on the second come from how the core
  // treats ret 5, not from missing data.
  const std::string ext =
      R"("ext":{"appId":"a","partnerId":"p","prepayId":"wx1","nonceStr":"n","timeStamp":"1","packageValue":"Sign=WXPay","sign":"s"})";
  PayWorld w;
  w.server().enqueue(kOrderPath, jsonp(R"({"ret":0,"msg":"ok","orderid":"O1",)" + ext + "}"));
  w.server().enqueue(kOrderPath, jsonp(R"({"ret":5,"msg":"refused","orderid":"O2",)" + ext + "}"));
  // Both orders are posted without waiting. Answers are taken in the order they were scripted, so
  // entry 0 of the listener belongs to O1 and entry 1 to O2.
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(w.core->generateOrder(kMember, "", "weixin_app", 5, 1, "", "wxAppId", "", 1, "", ""), 0);
  }
  const Heard ok = w.listener.at(0), refused = w.listener.at(1);
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.extFields.size(), 7u);
  EXPECT_EQ(ok.extFields.at("packageValue"), "Sign=WXPay");
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(refused.message, "refused");
  EXPECT_TRUE(refused.extFields.empty());
  EXPECT_EQ(refused.fields.at("orderid"), "O2");
  EXPECT_EQ(refused.number, 1);
}

// The pay service closes a reused connection without an answer. Orders and payments are sent once
// (the transport does not send them again on a new connection) and end in a failure; a query
// met by the closed connection is sent again and answered.
TEST(ZjPayTasks, OrdersAndPaymentsAreSentOnceWhenTheirConnectionCloses) {
  struct Case {
    const char* name;
    const char* path;
    std::function<int64_t(ZjAppStorePay&)> post;
    const char* heard;
    size_t sends;
  };
  const std::vector<Case> cases = {
      {"store order", kOrderPath, [](ZjAppStorePay& p) { return p.generateAppleOrder(kMember, "", 5, "", kProduct); },
       "appleOrder", 1},
      {"WeChat Pay order", kOrderPath,
       [](ZjAppStorePay& p) { return p.generateOrder(kMember, "", "weixin_app", 5, 1, "", "wxAppId", "", 1, "", ""); },
       "order", 1},
      {"recharge", "/phonepay/usedOrder/",
       [](ZjAppStorePay& p) { return p.rechargeUserid(kMember, "PKG1", "", "device-1"); }, "recharge", 1},
      {"receipt report", "/appleIapAsynServlet",
       [](ZjAppStorePay& p) { return p.reportReceipt("receipt", "O1", "T1"); }, "receipt", 1},
      {"sign-up cancellation", "/channelpay/monthUnsign/",
       [](ZjAppStorePay& p) { return p.unsignMonthly(kMember, "s", "zfb_monthly", 5); }, "unsign", 1},
      {"order list (a query)", "/phonepay/getOrder/", [](ZjAppStorePay& p) { return p.reqOrderList(kMember); },
       "orderList", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PayWorld w;
    w.drain();  // its connection passes to the next task's client
    sandbox::Answer drop;
    drop.dropConnection = true;
    // Scripted after the drain, so that the drop meets the case's own request on a connection
    // already in use.
    w.server().enqueue(c.path, drop);
    ASSERT_GT(c.post(*w.core), 0);
    // Waits by name, since the drain has already left a callback in the listener; for the same
    // reason the last entry is the case's own.
    ASSERT_TRUE(w.listener.waitForCountOf(c.heard, 1));
    const Heard h = w.listener.heard().back();
    // For the query, the first send uses up the scripted drop and the second gets the usual
    // answer, hence two sends and code 0.
    EXPECT_EQ(w.server().requestCount(c.path), c.sends);
    if (c.sends == 1) {
      EXPECT_NE(h.code, 0) << "a failure, not an answer";
    } else {
      EXPECT_EQ(h.code, 0);
    }
  }
}
