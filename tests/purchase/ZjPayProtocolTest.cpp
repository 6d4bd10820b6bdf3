// The pay requests' texts, and canned answers in, results out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
#include "purchase/pay/ZjPayRequests.h"
#include "purchase/pay/ZjPaySettings.h"
#include "zjexternal/src/ZjHttpReq.h"

using namespace zjpay;

namespace {

// The first host ends in a slash and the second does not. The expected texts built from P and C,
// and the receipt address checked further down, each have exactly one slash after the port, so
// forHosts has to accept both spellings.
const ZjPayEndpoints kEndpoints = ZjPayEndpoints::forHosts("http://127.0.0.1:9/", "http://127.0.0.1:10");
// The expected prefixes are written out rather than read from kEndpoints, so a wrong path made by
// forHosts shows up as a mismatch in the table.
const std::string P = "http://127.0.0.1:9/phonepay/";
const std::string C = "http://127.0.0.1:9/channelpay/";
// Source and version are handed to the url calls as arguments, which keeps the expected texts
// independent of the running app.
constexpr char kSource[] = "ios_zebqo";
constexpr char kVersion[] = "3.2.0";

// The signs below were computed apart from the built-in constants.
struct BuiltInConstants : ::testing::Test {
  // The setting store is reached through static calls, so a sign value set elsewhere in the
  // process would change the expected signs. Withholding both names before each test makes the
  // lookups fall back to the built-in values.
  void SetUp() override {
    platform::Settings::withhold(settings::kRechargeSign.name);
    platform::Settings::withhold(settings::kReceiptSign.name);
  }
};

// Fills the members that the order cases have in common. The platform type decides which keys end
// the query, so each case sets only the further members its tail needs, and the rest keep their
// defaults.
ZjBuyOrderRequest order(int32_t platformType, const std::string& payWay, int32_t vastype, int32_t months) {
  ZjBuyOrderRequest r;
  r.platformType = platformType;
  r.userId = "42";
  r.payWay = payWay;
  r.vastype = vastype;
  r.months = months;
  return r;
}

}  // namespace

// Checks the two sign values by length only, then the way endpoints are derived from the settings.
TEST_F(BuiltInConstants, SettingsHaveTheirDefaultsAndLengths) {
  EXPECT_EQ(settings::value(settings::kRechargeSign).size(), 16u);
  EXPECT_EQ(settings::value(settings::kReceiptSign).size(), 15u);
  platform::Settings::set(settings::kPayURL.name, "http://127.0.0.1:7000//");
  platform::Settings::set(settings::kReceiptURL.name, "http://127.0.0.1:7001");
  // The endpoints must be built while the overrides are in place. The result keeps its own texts,
  // so withholding the settings afterwards does not change e.
  const ZjPayEndpoints e = ZjPayEndpoints::fromSettings();
  // Both overrides have to go before the last check, which expects the default address, and before
  // later tests that read the same settings.
  platform::Settings::withhold(settings::kPayURL.name);
  platform::Settings::withhold(settings::kReceiptURL.name);
  EXPECT_EQ(e.phonePayBase, "http://127.0.0.1:7000/phonepay/");
  EXPECT_EQ(e.channelPayBase, "http://127.0.0.1:7000/channelpay/");
  EXPECT_EQ(e.receiptEndpoint, "http://127.0.0.1:7001/appleIapAsynServlet");
  // A fresh call after the withholding shows that the settings are read each time and not
  // remembered from the first call.
  EXPECT_EQ(ZjPayEndpoints::fromSettings().phonePayBase, "http://127.0.0.1:8084/phonepay/");
}

// Every request's text, with the optional keys, the tails by platform type and the encoding.
TEST_F(BuiltInConstants, TableOfRequestTexts) {
  // The texts are compared as a whole, so key order counts as much as content. Pairs are gathered
  // first and compared at the end. A failure gives only the index, counted from 0 in order of
  // push_back: the store order is case 3, and a case inserted earlier shifts those after it.
  std::vector<std::pair<std::string, std::string>> cases;  // built, expected

  // Without a user id and token their keys are left out altogether, not written empty. The pay way
  // "apple" and type=0 appear although the case sets neither.
  ZjProductIdRequest products;
  products.vastype = 5;
  cases.push_back({products.url(kEndpoints, kSource),
                   P + "getprice/?payway=apple&type=0&vastype=5&source=ios_zebqo&callback=callback"});
  // The same object is reused: the earlier text is already stored as a string, so these changes
  // affect only the next case. Here access_token follows vastype, while in an order it comes
  // straight after userid.
  products.userId = "42";
  products.accessToken = "tok";
  products.buyType = 1;
  cases.push_back({products.url(kEndpoints, kSource),
                   P + "getprice/?payway=apple&userid=42&type=1&vastype=5&access_token=tok&source=ios_zebqo&callback=callback"});

  // Shares the getprice path with the product ids, but takes its pay way from the caller.
  ZjPriceListRequest prices;
  prices.payWay = "weixin_app";
  prices.vastype = 204;
  cases.push_back({prices.url(kEndpoints, kSource),
                   P + "getprice/?payway=weixin_app&type=0&vastype=204&source=ios_zebqo&callback=callback"});

  // Platform type 0 sends the product id as other1 and the month count as other2, with no month
  // key.
  ZjBuyOrderRequest store = order(0, "apple", 5, 1);
  store.productId = "com.x.m1";
  cases.push_back({store.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=apple&source=ios_zebqo&clientVersion=3.2.0&vastype=5&other1=com.x.m1&other2=1&callback=callback"});
  // Platform type 1 sends month=3 and takes other1 from paramOne. The pay source goes out as
  // referfrom, ahead of vastype, and extOne as ext1 after the tail.
  ZjBuyOrderRequest weChat = order(1, "weixin_app", 5, 3);
  weChat.paramOne = "wxapp";
  weChat.paySource = "zbqs_1";
  weChat.extOne = "e1";
  cases.push_back({weChat.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=weixin_app&source=ios_zebqo&clientVersion=3.2.0&referfrom=zbqs_1&vastype=5&month=3&other1=wxapp&ext1=e1&callback=callback"});
  // Platform type 2 sends the month count too, but its parameter is paramTwo under other2.
  ZjBuyOrderRequest alipay = order(2, "zfb_jijian", 204, 12);
  alipay.paramTwo = "p2";
  alipay.accessToken = "tok";
  alipay.extTwo = "e2";
  cases.push_back({alipay.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&access_token=tok&payway=zfb_jijian&source=ios_zebqo&clientVersion=3.2.0&vastype=204&month=12&other2=p2&ext2=e2&callback=callback"});
  // A type with no tail of its own still writes other1 and other2, but the product id is dropped:
  // "ignored" must not appear, and other1 stays empty.
  ZjBuyOrderRequest other = order(3, "baidu", 5, 1);
  other.productId = "ignored";
  cases.push_back({other.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=baidu&source=ios_zebqo&clientVersion=3.2.0&vastype=5&other1=&other2=1&callback=callback"});

  // Type 22 adds the return address and session id after other2. The address is percent-encoded,
  // so "://" becomes "%3A%2F%2F".
  ZjMonthlyOrderRequest alipayMonthly;
  alipayMonthly.platformType = 22;
  alipayMonthly.userId = "42";
  alipayMonthly.payWay = "zfb_monthly";
  alipayMonthly.vastype = 5;
  alipayMonthly.months = 1;
  alipayMonthly.paramTwo = "p2";
  alipayMonthly.backUrl = "velnoria://back";
  alipayMonthly.sessionId = "S1";
  cases.push_back({alipayMonthly.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=zfb_monthly&source=ios_zebqo&clientVersion=3.2.0&vastype=5&month=1&other2=p2&bgurl=velnoria%3A%2F%2Fback&sessionid=S1&callback=callback"});
  // The copy keeps the user id, vastype and month count. With the three texts emptied, other2 is
  // still written without a value, while bgurl and sessionid are gone.
  ZjMonthlyOrderRequest weChatMonthly = alipayMonthly;
  weChatMonthly.platformType = 21;
  weChatMonthly.payWay = "weixin_monthly";
  weChatMonthly.paramTwo = weChatMonthly.backUrl = weChatMonthly.sessionId = "";
  cases.push_back({weChatMonthly.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=weixin_monthly&source=ios_zebqo&clientVersion=3.2.0&vastype=5&month=1&other2=&callback=callback"});
  // With platform type 0 a monthly order has no tail: month and other2 both disappear although the
  // month count is still 1.
  weChatMonthly.platformType = 0;
  cases.push_back({weChatMonthly.url(kEndpoints, kSource, kVersion),
                   P + "order/?userid=42&payway=weixin_monthly&source=ios_zebqo&clientVersion=3.2.0&vastype=5&callback=callback"});

  // A device order carries no userid key; the device id goes out as other4. other2=1 is there
  // although the case sets no month count.
  ZjDeviceOrderRequest device;
  device.vastype = 204;
  device.productId = "com.x.m1";
  device.deviceId = "d0";
  cases.push_back({device.url(kEndpoints, kSource, kVersion),
                   P + "order/?payway=apple&source=ios_zebqo&clientVersion=3.2.0&vastype=204&other1=com.x.m1&other2=1&other4=d0&callback=callback"});

  ZjUpgradeOrderRequest upgrade;
  upgrade.userId = "42";
  upgrade.payWay = "zfb_jijian";
  upgrade.vastype = 5;
  upgrade.days = 30;
  upgrade.paramOne = "p1";
  upgrade.paramTwo = "p2";
  // Both parameters stay set for all three types, so each tail shows which one the type picks:
  // other2 for 2, other1 for 1 and neither for 0.
  for (auto [type, tail] : std::vector<std::pair<int32_t, std::string>>{{2, "&other2=p2"}, {1, "&other1=p1"}, {0, ""}}) {
    upgrade.platformType = type;
    cases.push_back({upgrade.url(kEndpoints, kSource, kVersion),
                     P + "upgrade/?userid=42&payway=zfb_jijian&tdays=30&source=ios_zebqo&clientVersion=3.2.0&vastype=5" + tail +
                         "&callback=callback"});
  }

  ZjOrderListRequest list;
  list.userId = "42";
  cases.push_back({list.url(kEndpoints, kSource), P + "getOrder/?userid=42&payway=apple&source=ios_zebqo&callback=callback"});
  // This query has no callback key, and the table of answers accordingly feeds its decoder plain
  // JSON instead of a wrapped text.
  ZjIsHaveAppleBuyRequest bought;
  bought.userId = "42";
  cases.push_back({bought.url(kEndpoints, kSource), P + "isSuccOrder/?userid=42&payway=apple&source=ios_zebqo"});

  // The time is an argument, which makes the text and its sign repeatable. This request also has
  // no callback key and reads plain JSON.
  ZjRechargeRequest recharge;
  recharge.userId = "42";
  recharge.packageOrderId = "PKG1";
  recharge.deviceId = "d0";
  cases.push_back({recharge.url(kEndpoints, 1700000000),
                   P + "usedOrder/?userid=42&orderid=PKG1&deviceId=d0&timestamp=1700000000&sign=aa1bc52a1d57650ebc7cb64d12b08e3c"});
  // Values are encoded in the query; the sign covers them as given.
  recharge.packageOrderId = "a&b=c";
  // A space becomes "%20", not "+". Signing the encoded values instead of the raw ones would give
  // a different sign from the one expected here.
  recharge.deviceId = "d 0";
  cases.push_back({recharge.url(kEndpoints, 1700000000),
                   P + "usedOrder/?userid=42&orderid=a%26b%3Dc&deviceId=d%200&timestamp=1700000000&sign=6986ed4c1c633e0fe0d887b35f006f38"});

  // The monthly queries use the channel pay base. An empty session id is still written as
  // "sessionid=", unlike in the monthly order above.
  ZjCheckSignMonthlyRequest check;
  check.userId = "42";
  check.payWay = "zfb_monthly";
  check.vastype = 5;
  cases.push_back({check.url(kEndpoints, kSource, kVersion),
                   C + "monthQuerysign/?userid=42&sessionid=&payway=zfb_monthly&vastype=5&source=ios_zebqo&clientVersion=3.2.0&callback=callback"});
  ZjUnsignMonthlyRequest unsign;
  unsign.userId = "4 2";
  unsign.sessionId = "S1";
  unsign.payWay = "weixin_monthly";
  unsign.vastype = 204;
  cases.push_back({unsign.url(kEndpoints, kSource, kVersion),
                   C + "monthUnsign/?userid=4%202&sessionid=S1&payway=weixin_monthly&vastype=204&source=ios_zebqo&clientVersion=3.2.0&callback=callback"});

  // The report is a form body, so the "+" of a receipt has to become "%2B"; a form reader would
  // take a bare one for a space. An empty transaction id keeps its key.
  ZjReceiptReportRequest receipt;
  receipt.receipt = "ab+/=";
  receipt.payOrderId = "ZJ1";
  cases.push_back({receipt.body(),
                   "orderId=ZJ1&transactionId=&version=1.0.1&receiptData=ab%2B%2F%3D&signMsg=db905f18beae7d3772b93ce8c1cc821d"});
  // The receipt data is encoded more strictly than the query values: "-" and "_" become "%2D" and
  // "%5F", while "weixin_monthly" keeps its underscore in a URL. Using one encoder for both would
  // break one set of texts.
  receipt.payOrderId = "ZJ 1";
  receipt.transactionId = "T&1";
  receipt.receipt = "A-b_";
  cases.push_back({receipt.body(),
                   "orderId=ZJ%201&transactionId=T%261&version=1.0.1&receiptData=A%2Db%5F&signMsg=53f0ac126216903c7c0f41deacb40cd6"});

  // EXPECT_EQ does not stop the loop, so one run reports all the mismatches.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;

  zjexternal::ZjHttpReqPostString post;
  // prepare has to hand over the same text that body() returns on a separate call, so the body may
  // not depend on the time or on the call.
  receipt.prepare(post, kEndpoints);
  EXPECT_EQ(post.getUrl(), "http://127.0.0.1:10/appleIapAsynServlet");
  EXPECT_EQ(post.getBody(), receipt.body());
  EXPECT_EQ(post.getUserAgent(), "iOS-async-http/zj-acc-sdk/version-1.1.12.53");
}

TEST(ZjPayProtocolTest, ResultMessages) {
  // 703 and 200 have no text of their own and get the general one. The text for -11 differs from
  // the "parse json error!" that readAnswer gives for the same code, so the two are not
  // interchangeable.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "操作成功"},   {1, "无可升级订单"}, {300, "参数缺失"}, {-10, "网络错误"}, {-11, "json解析错误"},
      {-12, "json中不包含 想要的数据"}, {703, "未知错误"}, {200, "未知错误"}};
  for (const auto& [code, message] : cases) EXPECT_EQ(payResultMessage(code), message) << code;
}

namespace {

using Decoder = std::function<ZjPayAnswer(int64_t, const std::string&)>;

// Wraps requests of different types in one signature so that a single table can hold them. The
// lambda captures the request by value, so it outlives this call; the captured copy is const, and
// readAnswer must therefore be a const method.
template <class Request>
Decoder decoder(Request request) {
  return [request](int64_t status, const std::string& body) { return request.readAnswer(status, body); };
}
// Request cannot be deduced from the argument and has to be named, as in
// withPlatform<ZjBuyOrderRequest>(1). It needs a platformType member, the only one set here.
template <class Request>
Decoder withPlatform(int32_t platformType) {
  Request r;
  r.platformType = platformType;
  return decoder(r);
}

// The rows below fill this aggregate by position, so a member added or moved in the middle shifts
// their values. A row may stop early, and the members left out then expect nothing to have been
// read.
struct AnswerCase {
  const char* what;
  Decoder decode;
  int64_t status;
  std::string body;
  int32_t code;
  std::string message;
  ZjPayFieldMap fields = {};
  ZjPayFieldMap ext = {};
  // -1 stands for a purchase flag that was not read, which keeps it apart from a flag of 0.
  int32_t purchaseFlag = -1;
  std::string signStatus = "";
};

}  // namespace

// Canned answers in, results out: the envelope, "ret", the message and every request's members.
TEST(ZjPayProtocolTest, TableOfAnswers) {
  // Product ids and prices ignore "msg" and leave the message empty, even with -12. Their "ret"
  // must be a JSON integer: the text "0" gives -12. The product member is kept as JSON text ending
  // in a line break, whether it is an array or a single object.
  const Decoder products = decoder(ZjProductIdRequest());
  // Each price member is taken only in its own type: monthprice 30 is read as "30" but the text
  // "30" is skipped, while ndays is the reverse. Reals are printed in short form, so 1e7 becomes
  // "1e+07".
  const Decoder prices = decoder(ZjPriceListRequest());
  // Store orders keep only text members, so a numeric userid or an object as "ext" is left out.
  // When "msg" is missing, the message comes from the code and no msg field is made.
  const Decoder storeOrder = withPlatform<ZjBuyOrderRequest>(0);
  // WeChat orders need "ext" as an object and read it into extFields only when "ret" is 0; with
  // ret 5 the same object gives none. An "ext" that is a text is skipped without changing the
  // code.
  const Decoder weChatOrder = withPlatform<ZjBuyOrderRequest>(1);
  // Alipay orders take "ext" as one text, stored under the key "ext" in extFields. Unlike WeChat,
  // it is kept when the order is refused, as with ret 9.
  const Decoder alipayOrder = withPlatform<ZjBuyOrderRequest>(2);
  const Decoder baiduOrder = withPlatform<ZjBuyOrderRequest>(3);
  // Despite its type, a monthly WeChat order reads "ext" as a text, as Alipay does, and not as an
  // object.
  const Decoder weChatMonthly = withPlatform<ZjMonthlyOrderRequest>(21);
  // An upgrade of type 1 reads the object form; a member that is not a text, such as "sign":7, is
  // skipped and the others stay.
  const Decoder weChatUpgrade = withPlatform<ZjUpgradeOrderRequest>(1);
  // An empty text still counts as present: "userid":"" yields a field with an empty value.
  const Decoder device = decoder(ZjDeviceOrderRequest());
  const Decoder list = decoder(ZjOrderListRequest());
  // The purchase flag is read independently of "ret": {"data":0} gives code -12 and flag 0, so
  // callers have to look at the code as well. A flag sent as text stays -1.
  const Decoder bought = decoder(ZjIsHaveAppleBuyRequest());
  const Decoder recharge = decoder(ZjRechargeRequest());
  // The sign-up query and the cancellation also accept "ret" as a text holding a whole number: "0"
  // gives 0 and "-3" gives -3, while "0x" gives -12.
  const Decoder check = decoder(ZjCheckSignMonthlyRequest());
  const Decoder unsign = decoder(ZjUnsignMonthlyRequest());
  // A receipt report is not parsed. The code is the HTTP status 200 and the whole body goes under
  // zjresult, for N as for Y, so acceptance shows only in the text.
  const Decoder receipt = decoder(ZjReceiptReportRequest());
  // This is a piece of an object without outer braces, spliced into the WeChat rows. "extra" and
  // "nonceStr2" are there to be dropped: the expected map holds only the seven known keys.
  const std::string weChatExt =
      R"("ext":{"appId":"wx1","partnerId":"p","prepayId":"pp","nonceStr":"n","timeStamp":"1700000000",)"
      R"("packageValue":"Sign=WXPay","sign":"S","extra":"x","nonceStr2":1})";

  // Only status 200 gets as far as the body. The wrapper is judged by length, not by name:
  // "jsonp_fn(" has nine characters like "callback(" and is accepted. Exactly one character may
  // follow the JSON, so with ");" a bracket is left over and parsing fails with -11. A parsed
  // answer without a usable "ret" gives -12, and so do 0.0, false and 4294967296, which is 2 to
  // the 32nd; cut to 32 bits it would pass for 0, a success.
  const std::vector<AnswerCase> cases = {
      // The envelope.
      {"status 500", products, 500, R"(callback({"ret":0,"product":[]}))", -10, "网络错误"},
      {"no answer", bought, 0, "", -10, "网络错误"},
      {"status 201", storeOrder, 201, R"(callback({"ret":0}))", -10, "网络错误"},
      {"nine characters", unsign, 200, "callback(", -11, "parse json error!"},
      {"shorter than nine", check, 200, "cb()", -11, "parse json error!"},
      {"empty body", recharge, 200, "", -11, "parse json error!"},
      {"another prefix", unsign, 200, R"(jsonp_fn({"ret":0,"msg":"ok"}))", 0, "ok"},
      {"trailing semicolon", unsign, 200, R"(callback({"ret":0});)", -11, "parse json error!"},
      {"trailing line break", products, 200, "callback({\"ret\":0})\n", -11, "parse json error!"},
      {"JSONP where plain JSON belongs", recharge, 200, R"(callback({"ret":0}))", -11, "parse json error!"},
      {"cut short", storeOrder, 200, R"(callback({"ret":0,"msg":"o)", -11, "parse json error!"},
      {"nested too deep", list, 200, "callback(" + std::string(300, '[') + std::string(300, ']') + ")", -11,
       "parse json error!"},
      // "ret".
      {"no ret: fields still read", storeOrder, 200, R"(callback({"msg":"m","orderid":"O","ext":"orderid=P"}))", -12,
       "m", {{"msg", "m"}, {"orderid", "O"}, {"ext", "orderid=P"}}},
      {"no ret, no msg", recharge, 200, R"({"code":0})", -12, "json中不包含 想要的数据"},
      {"ret as text for product ids", products, 200, R"(callback({"ret":"0"}))", -12, ""},
      {"ret as text for an order", storeOrder, 200, R"(callback({"ret":"0"}))", -12, "json中不包含 想要的数据"},
      {"ret as text for the sign-up query", check, 200, R"(callback({"ret":"0","status":"NORMAL"}))", 0, "操作成功",
       {}, {}, -1, "NORMAL"},
      {"negative ret text for the cancellation", unsign, 200, R"(callback({"ret":"-3"}))", -3, "未知错误"},
      {"ret text not a number", unsign, 200, R"(callback({"ret":"0x"}))", -12, "json中不包含 想要的数据"},
      {"ret real", unsign, 200, R"(callback({"ret":0.0}))", -12, "json中不包含 想要的数据"},
      {"ret beyond 32 bits", recharge, 200, R"({"ret":4294967296})", -12, "json中不包含 想要的数据"},
      {"ret boolean", recharge, 200, R"({"ret":false,"msg":"m"})", -12, "m"},
      {"root is an array", products, 200, "callback([1,2])", -12, ""},
      {"root is a text", storeOrder, 200, R"(callback("ret"))", -12, "json中不包含 想要的数据"},
      {"root is null", bought, 200, "null", -12, "json中不包含 想要的数据"},
      // Product ids and prices.
      {"product ids", products, 200, R"(callback({"ret":0,"msg":"unread","product":[{"id":"a","type":"5"}]}))", 0, "",
       {{"product", "[{\"id\":\"a\",\"type\":\"5\"}]\n"}}},
      {"one product object", products, 200, R"(callback({"ret":0,"product":{"id":"a"}}))", 0, "",
       {{"product", "{\"id\":\"a\"}\n"}}},
      {"prices", prices, 200,
       R"(callback({"ret":0,"prize":{"1":30},"monthprice":30,"dismonthprice":19.9,"flag":1,"tdays":30,"ndays":"7","price":1e7}))",
       0, "",
       {{"prize", "{\"1\":30}\n"}, {"monthprice", "30"}, {"dismonthprice", "19.9"}, {"flag", "1"}, {"tdays", "30"},
        {"ndays", "7"}, {"price", "1e+07"}}},
      {"prize as a number", prices, 200, R"(callback({"ret":0,"prize":25.5}))", 0, "", {{"prize", "25.5"}}},
      {"members of other types read as absent", prices, 200,
       R"(callback({"ret":0,"prize":"30","monthprice":"30","flag":1.5,"tdays":true,"ndays":7,"actpay":null,"discount":[1]}))",
       0, ""},
      // Orders: "ext" by platform type.
      {"store order", storeOrder, 200, R"(callback({"ret":0,"msg":"ok","userid":"42","orderid":"O","ext":"orderid=P"}))",
       0, "ok", {{"msg", "ok"}, {"userid", "42"}, {"orderid", "O"}, {"ext", "orderid=P"}}},
      {"store order without msg", storeOrder, 200, R"(callback({"ret":0,"userid":42,"ext":{"a":1}}))", 0, "操作成功"},
      {"kinds without a tail order as the store", baiduOrder, 200, R"(callback({"ret":0,"ext":"orderid=P"}))", 0,
       "操作成功", {{"ext", "orderid=P"}}},
      {"WeChat order", weChatOrder, 200, R"(callback({"ret":0,"orderid":"O",)" + weChatExt + "})", 0, "操作成功",
       {{"orderid", "O"}},
       {{"appId", "wx1"}, {"partnerId", "p"}, {"prepayId", "pp"}, {"nonceStr", "n"}, {"timeStamp", "1700000000"},
        {"packageValue", "Sign=WXPay"}, {"sign", "S"}}},
      {"WeChat order refused", weChatOrder, 200, R"(callback({"ret":5,"msg":"no",)" + weChatExt + "})", 5, "no",
       {{"msg", "no"}}},
      {"WeChat ext as text", weChatOrder, 200, R"(callback({"ret":0,"ext":"x"}))", 0, "操作成功"},
      {"WeChat upgrade", weChatUpgrade, 200, R"(callback({"ret":0,"ext":{"appId":"wx1","sign":7}}))", 0, "操作成功", {},
       {{"appId", "wx1"}}},
      {"Alipay order", alipayOrder, 200, R"(callback({"ret":0,"ext":"out_trade_no=\"O\""}))", 0, "操作成功", {},
       {{"ext", "out_trade_no=\"O\""}}},
      {"Alipay order refused keeps ext", alipayOrder, 200, R"(callback({"ret":9,"ext":"e"}))", 9, "未知错误", {},
       {{"ext", "e"}}},
      {"monthly order", weChatMonthly, 200, R"(callback({"ret":0,"ext":"http://x/sign"}))", 0, "操作成功", {},
       {{"ext", "http://x/sign"}}},
      {"package order", device, 200, R"(callback({"ret":0,"msg":"ok","userid":"","orderid":"PKG","ext":"orderid=P"}))", 0,
       "ok", {{"msg", "ok"}, {"userid", ""}, {"orderid", "PKG"}, {"ext", "orderid=P"}}},
      // The other answers.
      {"order list", list, 200, R"(callback({"ret":0,"msg":"ok","data":[{"zjpayid":"O"}]}))", 0, "ok",
       {{"data", "[{\"zjpayid\":\"O\"}]\n"}}},
      {"purchase query", bought, 200, R"({"ret":0,"msg":"ok","data":1})", 0, "ok", {}, {}, 1},
      {"purchase flag as text", bought, 200, R"({"ret":0,"data":"1"})", 0, "操作成功", {}, {}, -1},
      {"purchase flag without ret", bought, 200, R"({"data":0})", -12, "json中不包含 想要的数据", {}, {}, 0},
      {"recharge used", recharge, 200, R"({"ret":703,"msg":"used"})", 703, "used"},
      {"sign-up query without status", check, 200, R"(callback({"ret":0,"status":1}))", 0, "操作成功"},
      {"cancellation without msg", unsign, 200, R"(callback({"ret":0}))", 0, "操作成功"},
      {"cancellation with msg", unsign, 200, R"(callback({"ret":1,"msg":"none"}))", 1, "none"},
      // The receipt report.
      {"receipt accepted", receipt, 200, "<zjresult>Y</zjresult>", 200, "", {{"zjresult", "<zjresult>Y</zjresult>"}}},
      {"receipt refused", receipt, 200, "<zjresult>N</zjresult>", 200, "", {{"zjresult", "<zjresult>N</zjresult>"}}},
      {"receipt service failed", receipt, 502, "<zjresult>Y</zjresult>", -10, "网络错误"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to each failure in this pass, since the checks themselves look alike for
    // all rows.
    SCOPED_TRACE(c.what);
    const ZjPayAnswer a = c.decode(c.status, c.body);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.message, c.message);
    // The maps are compared whole, so a field read by mistake fails the row just as a missing one
    // does.
    EXPECT_EQ(a.fields, c.fields);
    EXPECT_EQ(a.extFields, c.ext);
    EXPECT_EQ(a.purchaseFlag, c.purchaseFlag);
    EXPECT_EQ(a.status, c.signStatus);
  }
}

// An answer cut at any point is either whole or fails through -11; nothing crashes.
TEST(ZjPayProtocolTest, AnswersCutAnywhereFailCleanly) {
  // Type 1 makes the decoder read "ext" as an object, so the cuts also fall inside nested members.
  ZjBuyOrderRequest weChat;
  weChat.platformType = 1;
  const std::string body =
      R"(callback({"ret":0,"msg":"下单成功","orderid":"O","ext":{"appId":"wx1","prepayId":"pp","timeStamp":"1"}}))";
  // The limit is inclusive, so the last pass sees the uncut body. substr counts bytes, and some
  // cuts therefore split a Chinese character. At n = 0 the body is empty, but the status is still
  // 200, so the result is -11 and not the network error -10.
  for (size_t n = 0; n <= body.size(); ++n) {
    const ZjPayAnswer a = weChat.readAnswer(200, body.substr(0, n));
    if (n == body.size()) {
      EXPECT_EQ(a.code, 0);
      // The three members of "ext" in the body must all arrive; the WeChat keys it lacks add no
      // empty entries.
      EXPECT_EQ(a.extFields.size(), 3u);
    } else if (a.code != -11) {
      // Does not end the test, so each offset with a wrong code is listed. A cut that gave 0 would
      // pass a damaged order off as a good one.
      ADD_FAILURE() << "cut at " << n << " gave " << a.code;
    }
  }
}
