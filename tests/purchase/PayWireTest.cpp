// The pay requests against the sandbox's pay and receipt services, over loopback HTTP.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <utility>

#include "member/MemberVipStatus.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjPayRequests.h"
#include "sandbox/OperatorSandbox.h"
#include "platform/store/receipt/StoreReceipt.h"
#include "zjexternal/src/CurlHttp.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjUtils.h"

using namespace zjpay;

namespace {

constexpr char kSource[] = "ios_zebqo";
constexpr char kVersion[] = "3.2.0";
const std::string kMember = "10001";     // the sandbox's member
const std::string kNonMember = "10002";  // and its non-member
const std::string kProduct = "com.dorvik.velnoria.vas5.month1";

// The parse result is dropped, so a text that is not JSON shows up in the caller's checks of sizes
// and members, not here.
Json::Value json(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// Each test gets its own sandbox and talks to it without the pay core: a request object builds the
// URL or body, the real HTTP client carries it, and the same object decodes what came back. The
// member order matters, since endpoints is initialised from operatorServices and must stay
// declared after it.
struct PayWire : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  ZjPayEndpoints endpoints = ZjPayEndpoints::forHosts(operatorServices.baseURL(), operatorServices.baseURL());

  // Hands back the status and body unjudged, also for a failed transfer, so that turning failures
  // into codes is left to the readAnswer under test.
  std::pair<int64_t, std::string> perform(zjexternal::ZjHttpReq& request) {
    std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
    zjexternal::ZjHttpResString response;
    http->perform(&request, &response);
    return {response.getResponseCode(), response.getBody()};
  }
  // The context is whatever the request's url() takes after the endpoints: the source for queries
  // such as the price list, source and version for orders, the time in seconds for a recharge. A
  // wrong set of arguments fails to compile.
  template <class Request, class... Context>
  ZjPayAnswer send(const Request& r, Context... context) {
    zjexternal::ZjHttpReq request;
    preparePayRequest(request, r.url(endpoints, context...));
    auto [status, body] = perform(request);
    return r.readAnswer(status, body);
  }
  // Posts a receipt report. A non-empty body replaces the one prepare() set, so the override has
  // to come after prepare(); an empty one means the request's own body is sent.
  ZjPayAnswer report(const ZjReceiptReportRequest& r, const std::string& body = "") {
    zjexternal::ZjHttpReqPostString request;
    r.prepare(request, endpoints);
    if (!body.empty()) request.setBody(body);
    auto [status, text] = perform(request);
    return r.readAnswer(status, text);
  }

  // A store order of the member for the product; its pay order id.
  std::string storeOrder(const std::string& product = kProduct) {
    ZjBuyOrderRequest r;
    r.userId = kMember;
    r.payWay = "apple";
    r.vastype = 5;
    r.months = 1;
    r.productId = product;
    ZjPayAnswer a = send(r, kSource, kVersion);
    EXPECT_EQ(a.code, 0) << a.message;
    EXPECT_EQ(a.fields["ext"].substr(0, 8), "orderid=");
    // The ext field reads "orderid=" followed by the pay order id; dropping those 8 characters
    // turns "orderid=A1" into "A1".
    return a.fields["ext"].substr(8);
  }
  // Builds a receipt of a single transaction. The transaction id goes into both the receipt and
  // the request, but the product goes into the receipt alone, which lets a test report a product
  // that differs from the one ordered.
  static ZjReceiptReportRequest receiptFor(const std::string& payOrderId, const std::string& transactionId,
                                           const std::string& product = kProduct) {
    platform::store::StoreReceipt receipt;
    receipt.transactions.push_back({transactionId, "", product, "2016-05-01 10:00:00"});
    ZjReceiptReportRequest r;
    r.receipt = receipt.text();
    r.payOrderId = payOrderId;
    r.transactionId = transactionId;
    return r;
  }
  // A receipt report that got through has code 200, not the 0 of the other requests, and that
  // holds for refusals too: whether the order was accepted is told by the Y or N in this field.
  static std::string zjresult(const ZjPayAnswer& a) {
    EXPECT_EQ(a.code, 200);
    // The answer is const, so the field is looked up with find; a missing one becomes an empty
    // text, which matches neither Y nor N.
    auto it = a.fields.find("zjresult");
    return it == a.fields.end() ? "" : it->second;
  }
};

}  // namespace

// Every default answer of the sandbox decodes into what the pay facade reads.
TEST_F(PayWire, EveryDefaultAnswerDecodes) {
  for (int32_t vastype : {5, 204}) {
    ZjProductIdRequest products;
    products.userId = "0";
    products.vastype = vastype;
    ZjPayAnswer a = send(products, kSource);
    ASSERT_EQ(a.code, 0);
    // The field holds a JSON text of its own, which needs a second parse. The last of its four
    // entries is the twelve-month product, for vastype 5 "com.dorvik.velnoria.vas5.month12".
    const Json::Value list = json(a.fields["product"]);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3]["id"].asString(), "com.dorvik.velnoria.vas" + std::to_string(vastype) + ".month12");
    EXPECT_EQ(list[3]["type"].asString(), std::to_string(vastype));

    ZjPriceListRequest prices;
    prices.payWay = "zfb_jijian";
    prices.vastype = vastype;
    a = send(prices, kSource);
    ASSERT_EQ(a.code, 0);
    const Json::Value prize = json(a.fields["prize"]);
    for (const char* months : {"1", "3", "6", "12"}) EXPECT_TRUE(prize[months].isNumeric()) << months;
    EXPECT_EQ(a.fields["monthprice"], vastype == 5 ? "30" : "15");
  }

  // A normal membership alone can be upgraded.
  operatorServices.memberService().updateAccount(
      10001, [](sandbox::MemberAccount& a) { a.profile["other_isVip"] = MemberVipStatuses::notMember; });
  ZjPriceListRequest upgrade;
  upgrade.payWay = "weixin_app";
  upgrade.buyType = 1;
  upgrade.vastype = 5;
  upgrade.userId = kMember;
  ZjPayAnswer a = send(upgrade, kSource);
  EXPECT_EQ(a.code, 0);
  EXPECT_GT(zjexternal::stringToLong(a.fields["tdays"]), 0);
  EXPECT_FALSE(a.fields["price"].empty());
  upgrade.userId = kNonMember;
  a = send(upgrade, kSource);
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.message, "");  // price lists carry no message

  // The order list further down expects exactly these two, so another store order placed in this
  // test would change its count.
  const std::string first = storeOrder(), second = storeOrder();
  EXPECT_NE(first, second) << "every order has a fresh pay order id";

  ZjBuyOrderRequest weChat;
  weChat.platformType = 1;
  weChat.userId = kMember;
  weChat.payWay = "weixin_app";
  weChat.vastype = 204;
  weChat.months = 3;
  weChat.paramOne = "wxAppId";
  a = send(weChat, kSource, kVersion);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.extFields.size(), 7u);
  EXPECT_EQ(a.extFields["appId"], "wxAppId");
  // The prepay id is derived from the order id: order "A1" would give "wxA1". The app id is the
  // one sent as paramOne.
  EXPECT_EQ(a.extFields["prepayId"], "wx" + a.fields["orderid"]);

  // Copied from the WeChat order, so the user, vastype 204 and the 3 months carry over and just
  // the platform type and pay way differ.
  ZjBuyOrderRequest alipay = weChat;
  alipay.platformType = 2;
  alipay.payWay = "zfb_jijian";
  a = send(alipay, kSource, kVersion);
  EXPECT_EQ(a.code, 0);
  // The quotes are part of the searched text, so a longer id that merely begins with this one does
  // not match.
  EXPECT_NE(a.extFields["ext"].find("out_trade_no=\"" + a.fields["orderid"] + "\""), std::string::npos);

  for (auto [type, payWay] : {std::pair{21, "weixin_monthly"}, std::pair{22, "zfb_monthly"}}) {
    ZjMonthlyOrderRequest monthly;
    monthly.platformType = type;
    monthly.userId = kMember;
    monthly.payWay = payWay;
    monthly.vastype = 5;
    monthly.months = 1;
    a = send(monthly, kSource, kVersion);
    EXPECT_EQ(a.code, 0);
    // For a monthly order, ext is the address of a signing page that carries the order id.
    EXPECT_EQ(a.extFields["ext"], operatorServices.baseURL() + "/channelpay/monthsign/?orderid=" + a.fields["orderid"]);
  }

  ZjDeviceOrderRequest device;
  device.vastype = 5;
  device.productId = kProduct;
  device.deviceId = "d0";
  a = send(device, kSource, kVersion);
  EXPECT_EQ(a.code, 0);
  // A device order names no user and yields two ids: the package order id in orderid, used later
  // to recharge a user, and the store's pay order id in ext, used to report the receipt.
  EXPECT_EQ(a.fields["orderid"].substr(0, 3), "PKG");
  EXPECT_EQ(a.fields["ext"].substr(0, 8), "orderid=");

  ZjUpgradeOrderRequest upgradeOrder;
  upgradeOrder.platformType = 2;
  upgradeOrder.userId = kMember;
  upgradeOrder.payWay = "zfb_jijian";
  upgradeOrder.vastype = 5;
  upgradeOrder.days = 10;
  a = send(upgradeOrder, kSource, kVersion);
  EXPECT_EQ(a.code, 0);
  EXPECT_FALSE(a.extFields["ext"].empty());

  ZjOrderListRequest list;
  list.userId = kMember;
  a = send(list, kSource);
  EXPECT_EQ(a.code, 0);
  const Json::Value orders = json(a.fields["data"]);
  ASSERT_EQ(orders.size(), 2u) << "the store orders";
  // The newest order comes first. The WeChat, Alipay, monthly, device and upgrade orders made
  // above are not in the list.
  EXPECT_EQ(orders[0]["zjpayid"].asString(), second);
  EXPECT_EQ(orders[0]["paysucc"].asString(), "0");
  EXPECT_EQ(orders[0]["bizname"].asString(), "超级会员");
  EXPECT_EQ(orders[0]["month"].asString(), "1");

  ZjIsHaveAppleBuyRequest bought;
  bought.userId = kMember;
  a = send(bought, kSource);
  EXPECT_EQ(a.code, 0);
  // The member has store orders by now, but none is paid; the flag turns 1 only after an accepted
  // receipt, as the next test shows.
  EXPECT_EQ(a.purchaseFlag, 0);

  ZjCheckSignMonthlyRequest check;
  check.userId = kMember;
  check.vastype = 5;
  a = send(check, kSource, kVersion);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.status, "UNSIGN");
  ZjUnsignMonthlyRequest unsign;
  unsign.userId = kMember;
  unsign.vastype = 5;
  // The status just read is UNSIGN, so there is nothing to cancel and the answer is 305 instead of
  // 0.
  EXPECT_EQ(send(unsign, kSource, kVersion).code, 305);
}

TEST_F(PayWire, ReceiptReportsAreAcceptedOnceAndTransactionsBelongToOneOrder) {
  const std::string first = storeOrder(), second = storeOrder();
  ZjReceiptReportRequest good = receiptFor(first, "T1");

  // A bad sign is refused before anything is looked at.
  std::string forged = good.body();
  // The sign is the last 32 characters of the body. Overwriting them with as many zeros leaves the
  // rest of the report intact, so the sign alone can be the cause of the refusal.
  forged.replace(forged.size() - 32, 32, std::string(32, '0'));
  EXPECT_EQ(zjresult(report(good, forged)), "<zjresult>N</zjresult>");
  EXPECT_FALSE(operatorServices.payService().order(first)->paid);

  EXPECT_EQ(zjresult(report(good)), "<zjresult>Y</zjresult>");
  EXPECT_EQ(zjresult(report(good)), "<zjresult>Y</zjresult>") << "a repeated report of a paid order";
  EXPECT_EQ(zjresult(report(receiptFor(second, "T1"))), "<zjresult>N</zjresult>") << "T1 paid the first order";
  EXPECT_EQ(zjresult(report(receiptFor("ZJ-NONE", "T9"))), "<zjresult>N</zjresult>") << "no such order";
  EXPECT_EQ(zjresult(report(receiptFor(second, "T2", "com.dorvik.velnoria.vas5.month3"))), "<zjresult>N</zjresult>")
      << "a transaction of another product";
  // The refused report above did not use up T2: with the right product the same transaction still
  // pays the second order.
  EXPECT_EQ(zjresult(report(receiptFor(second, "T2"))), "<zjresult>Y</zjresult>");

  auto paid = operatorServices.payService().order(first);
  ASSERT_TRUE(paid);
  EXPECT_TRUE(paid->paid);
  EXPECT_EQ(paid->transactionId, "T1");

  ZjIsHaveAppleBuyRequest bought;
  bought.userId = kMember;
  EXPECT_EQ(send(bought, kSource).purchaseFlag, 1);
}

TEST_F(PayWire, APackageOrderIsRechargedToTheFirstUserOnly) {
  ZjDeviceOrderRequest device;
  device.vastype = 204;
  device.productId = "com.dorvik.velnoria.vas204.month3";
  device.deviceId = "device-1";
  ZjPayAnswer order = send(device, kSource, kVersion);
  ASSERT_EQ(order.code, 0);
  const std::string packageOrderId = order.fields["orderid"], payOrderId = order.fields["ext"].substr(8);

  ZjRechargeRequest recharge;
  recharge.userId = kNonMember;
  recharge.packageOrderId = packageOrderId;
  recharge.deviceId = "device-1";
  // One time serves all recharges of this test, and the forged sign below is made with it too, so
  // that the constant is the only thing that differs there.
  const int64_t now = zjexternal::currentTimeSeconds();
  EXPECT_EQ(send(recharge, now).code, 702) << "not paid yet";

  // The receipt is reported under the pay order id, while the recharge names the package order id;
  // paying the one unlocks the other.
  EXPECT_EQ(zjresult(report(receiptFor(payOrderId, "T7", device.productId))), "<zjresult>Y</zjresult>");

  // A bad sign: the query signed under another constant.
  zjexternal::ZjHttpReq request;
  std::string url = recharge.url(endpoints, now);
  // The sign ends the URL and is 32 characters long, so it can be swapped in place. The request is
  // built by hand because send() would make its own, correctly signed URL.
  url.replace(url.size() - 32, 32, recharge.sign(now, "another-constant"));
  preparePayRequest(request, url);
  auto [status, body] = perform(request);
  ZjPayAnswer refused = recharge.readAnswer(status, body);
  EXPECT_EQ(refused.code, 304);
  EXPECT_EQ(refused.message, "签名错误");

  recharge.deviceId = "device-2";
  EXPECT_EQ(send(recharge, now).code, 704) << "another device";
  recharge.deviceId = "device-1";
  // The refusal for the other device left the package order unspent, so the right device can still
  // use it.
  EXPECT_EQ(send(recharge, now).code, 0);
  EXPECT_EQ(operatorServices.memberService().account(10002)->profile["other_isVip"].asInt(), MemberVipStatuses::active);
  recharge.userId = kMember;
  EXPECT_EQ(send(recharge, now).code, 703);
  recharge.userId = kNonMember;
  EXPECT_EQ(send(recharge, now).code, 703) << "the same user again";
}

// Scripted answers come before the service's own; the decoders meet them as the tasks would.
TEST_F(PayWire, ScriptedFailuresReachTheDecoders) {
  auto& server = operatorServices.server();
  auto scripted = [](int status, const std::string& body, bool drop) {
    sandbox::Answer a;
    a.status = status;
    a.body = body;
    a.dropConnection = drop;
    return a;
  };
  // Scripted answers are used up one per request in this order: a 500 and a dropped connection
  // both decode to -10, a 200 with broken JSON to -11, and the fourth query finds the queue empty.
  server.enqueue("/phonepay/getprice/", scripted(500, "", false));
  server.enqueue("/phonepay/getprice/", scripted(200, "", true));
  server.enqueue("/phonepay/getprice/", scripted(200, "callback({\"ret\":0,\"product\":[}", false));
  ZjProductIdRequest products;
  products.vastype = 5;
  EXPECT_EQ(send(products, kSource).code, -10);
  // On a new connection, where the drop is the transfer's failure: a query met by a reused
  // connection's drop is sent again on a new one.
  zjexternal::CurlHttp::closeIdleConnections();
  EXPECT_EQ(send(products, kSource).code, -10);
  ZjPayAnswer a = send(products, kSource);
  EXPECT_EQ(a.code, -11);
  EXPECT_EQ(a.message, "parse json error!");
  EXPECT_EQ(send(products, kSource).code, 0) << "the service answers again";

  server.enqueue("/appleIapAsynServlet", scripted(503, "", false));
  // The store order is placed through another path, so it does not take the scripted 503, which
  // stays for the report.
  EXPECT_EQ(report(receiptFor(storeOrder(), "T1")).code, -10);

  const auto requests = server.requests("/phonepay/getprice/");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].header("User-Agent"), "iOS-async-http/zj-acc-sdk/version-1.1.12.53");
}
