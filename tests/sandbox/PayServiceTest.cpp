// The sandbox's pay and receipt services: orders, payments, and what they credit to the member
// service's records.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <stdlib.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "member/MemberVipStatus.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/store/receipt/StoreReceipt.h"
#include "sandbox/Digests.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/SandboxSettings.h"
#include "tests/support/Base64Rows.h"
#include "zjexternal/src/ZjCrypto.h"

namespace {

constexpr int64_t kNow = 1700000000;  // 2023-11-15 06:13:20 in UTC+8
constexpr uint64_t kMember = sandbox::MemberService::kMemberUserId;        // vasType 2 until 20991231, and 204
constexpr uint64_t kNonMember = sandbox::MemberService::kNonMemberUserId;  // no membership
// Begins with "&", so it can only follow a query that already has a parameter. Its callback makes
// the service answer in JSONP, which get unwraps.
constexpr char kCommon[] = "&source=ios_zebqo&clientVersion=3.2.0&callback=callback";

// The receipt report's sign constant and the store's receipt key of both sides are the built-in ones.
void withholdReceiptKeys() {
  // Both sides are set alike because the tests build receipts and signs with the client's values
  // while the service checks them with its own. The constant written out in reportText matches
  // only while the built-in one is in force.
  for (const char* name : {"VELNORIA_PAY_RECEIPT_SIGN", "VELNORIA_STORE_RECEIPT_KEY"}) {
    platform::Settings::withhold(name);
    sandbox::SandboxSettings::withhold(name);
  }
}

// Tests place an order, pay it by a store receipt (report) or a channel's confirmation (notify),
// then read the member's profile to see what was credited. Orders, accounts and the clock live in
// the one sandbox, so each step builds on those before it.
struct PayServiceTest : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  // Members are initialized in the order they are declared, so this reference has to stay below
  // operatorServices.
  sandbox::PayService& pay = operatorServices.payService();

  void SetUp() override {
    withholdReceiptKeys();
    setNow(kNow);
  }
  // The sandbox's clock, which the services date by.
  void setNow(int64_t now) { operatorServices.clock().set(static_cast<double>(now)); }

  // Any method but "GET" is sent as a POST, and form is used only then. A request without a
  // response gives status 0 and an empty body, so a status check fails instead of a null response
  // being read.
  std::pair<int, std::string> raw(const std::string& method, const std::string& target, const std::string& form = "") {
    httplib::Client client("127.0.0.1", operatorServices.server().port());
    auto res = method == "GET" ? client.Get(target) : client.Post(target, form, "application/x-www-form-urlencoded");
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  }
  // A JSONP or plain JSON answer's object.
  Json::Value get(const std::string& target) {
    auto [status, body] = raw("GET", target);
    EXPECT_EQ(status, 200) << target;
    // The prefix "callback(" has 9 characters and the closing parenthesis 1. For
    // callback({"ret":0}), 19 characters long, this keeps 9 from position 9: {"ret":0}. A body
    // without the prefix is parsed as it stands.
    if (body.rfind("callback(", 0) == 0) body = body.substr(9, body.size() - 10);
    Json::Value v;
    Json::Reader().parse(body, v);
    return v;
  }
  // Plays the pay channel confirming a payment. Refusals also come with status 200; the outcome is
  // in the answer's ret.
  Json::Value notify(const std::string& orderId, const std::string& payWay) {
    auto [status, body] = raw("POST", "/channelpay/notify", "orderid=" + orderId + "&payway=" + payWay);
    EXPECT_EQ(status, 200);
    Json::Value v;
    Json::Reader().parse(body, v);
    return v;
  }
  // payWayAndTail is the pay way followed by any further parameters already joined with "&", such
  // as "weixin_app&month=1&other1=wx", so it must be given in its encoded form. Returns the new
  // order's id.
  std::string order(uint64_t user, const std::string& payWayAndTail, int vastype) {
    Json::Value v = get("/phonepay/order/?userid=" + std::to_string(user) + "&payway=" + payWayAndTail +
                        "&vastype=" + std::to_string(vastype) + kCommon);
    EXPECT_EQ(v["ret"].asInt(), 0) << v;
    return v["orderid"].asString();
  }
  // A store order names its product in other1 instead of a month parameter, so the number of
  // months is carried by the product's name.
  std::string storeOrder(uint64_t user, int vastype, int months) {
    return order(user, "apple&other1=" + product(vastype, months) + "&other2=1", vastype);
  }
  // The kind and the length are both part of the name: product(5, 3) ends in "vas5.month3".
  static std::string product(int vastype, int months) {
    return "com.dorvik.velnoria.vas" + std::to_string(vastype) + ".month" + std::to_string(months);
  }
  // The receipt service's answer to a report of the order with a receipt of these transactions.
  std::string report(const std::string& orderId, const std::string& transactionId,
                     const std::vector<platform::store::StoreTransaction>& transactions,
                     const std::string& key = platform::store::StoreReceipt::key()) {
    // The key seals the receipt text; passing a different one yields a receipt the service cannot
    // accept as the store's.
    platform::store::StoreReceipt receipt;
    receipt.transactions = transactions;
    return reportText(orderId, transactionId, receipt.text(key));
  }
  // The receipt service's answer to a report of the order with this receipt text.
  std::string reportText(const std::string& orderId, const std::string& transactionId, const std::string& text) {
    std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
    // The sign covers the order, the transaction and the version, but not receiptData. That lets
    // reportText send a malformed receipt under a valid sign, so a refusal comes from the receipt
    // and not from the sign.
    const std::string sign =
        crypto->md5Hex("orderId=" + orderId + "&transactionId=" + transactionId + "&version=1.0.1" + "0123456789abcde");
    std::string encoded;  // every mark percent-encoded, as the client sends Base64's "+", "/" and "="
    for (char c : text) {
      // isalnum is undefined for a negative char, hence the cast to unsigned first.
      if (std::isalnum(static_cast<unsigned char>(c))) {
        encoded += c;
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        encoded += '%';
        // Without the cast, a byte of 0x80 or more could shift to a negative index where char is
        // signed. As an example, "+" is 0x2B and becomes "%2B".
        encoded += kHex[static_cast<unsigned char>(c) >> 4];
        encoded += kHex[c & 15];
      }
    }
    auto [status, body] = raw("POST", "/appleIapAsynServlet",
                              "orderId=" + orderId + "&transactionId=" + transactionId +
                                  "&version=1.0.1&receiptData=" + encoded + "&signMsg=" + sign);
    // Accepted and refused reports both come with status 200; only the Y or N in the body tells
    // them apart.
    EXPECT_EQ(status, 200);
    return body;
  }
  // The account is dereferenced unchecked, so user must be one the member service holds.
  Json::Value profile(uint64_t user) { return operatorServices.memberService().account(user)->profile; }
};

}  // namespace

TEST_F(PayServiceTest, StorePurchasesCreditMembershipsFromTheLaterOfTodayAndTheirEnd) {
  const std::string first = storeOrder(kNonMember, 5, 3);
  EXPECT_EQ(report(first, "T1", {{"T1", "", product(5, 3), ""}}), "<zjresult>Y</zjresult>");
  Json::Value p = profile(kNonMember);
  EXPECT_EQ(p["isVip"].asInt(), MemberVipStatuses::active);
  EXPECT_EQ(p["vasType"].asInt(), 5);
  // With no membership to extend, the three months run from today, 2023-11-15.
  EXPECT_EQ(p["expireDate"].asString(), "20240215");

  const std::string second = storeOrder(kNonMember, 5, 12);
  // The receipt still lists the spent T1 beside the new one, and the transaction id picks T2. The
  // twelve months are added to the current end, 2024-02-15, not to today.
  EXPECT_EQ(report(second, "T2", {{"T1", "", product(5, 3), ""}, {"T2", "", product(5, 12), ""}}),
            "<zjresult>Y</zjresult>");
  EXPECT_EQ(profile(kNonMember)["expireDate"].asString(), "20250215");
  // Reporting a paid order again is answered Y, so a client may repeat a report, but the end date
  // does not move.
  EXPECT_EQ(report(second, "T2", {{"T2", "", product(5, 12), ""}}), "<zjresult>Y</zjresult>");
  EXPECT_EQ(profile(kNonMember)["expireDate"].asString(), "20250215") << "paid once";

  // The product membership, from the last day of a month.
  setNow(1706652000);  // 2024-01-31 06:00 in UTC+8
  const std::string third = storeOrder(kNonMember, 204, 1);
  EXPECT_EQ(report(third, "", {{"T1", "", product(5, 3), ""}, {"T3", "", product(204, 1), ""}}),
            "<zjresult>Y</zjresult>")
      << "without a transaction id the receipt's free transaction of the product pays it";
  EXPECT_EQ(pay.order(third)->transactionId, "T3");
  p = profile(kNonMember);
  EXPECT_EQ(p["other_isVip"].asInt(), MemberVipStatuses::active);
  EXPECT_EQ(p["other_vasType"].asInt(), 204);
  // A month after January 31 would be February 31, so the end falls on the month's last day, the
  // 29th in the leap year 2024.
  EXPECT_EQ(p["other_expireDate"].asString(), "20240229");
  // The product membership is kept in the other_ fields, so buying it leaves the end of the first
  // membership alone.
  EXPECT_EQ(p["expireDate"].asString(), "20250215");
}

// A credit runs from the later of today and the current end even when the record held another
// kind of membership in those fields: the member's normal membership to 2099-12-31 bought as a
// super one for 6 months ends half a year later, not 6 months from today.
TEST_F(PayServiceTest, ACreditNeverShortensAMembershipOfAnotherKind) {
  ASSERT_EQ(profile(kMember)["vasType"].asInt(), 2);
  const std::string super = storeOrder(kMember, 5, 6);
  EXPECT_EQ(report(super, "T1", {{"T1", "", product(5, 6), ""}}), "<zjresult>Y</zjresult>");
  Json::Value p = profile(kMember);
  EXPECT_EQ(p["vasType"].asInt(), 5);
  // Six months after 2099-12-31 would be 2100-06-31; June has 30 days, so the end is the 30th.
  EXPECT_EQ(p["expireDate"].asString(), "21000630");

  // An end already past counts from today, whatever its kind.
  operatorServices.memberService().updateAccount(kMember, [](sandbox::MemberAccount& a) {
    // Replaces the 204 membership with one of another kind that ended before the clock's
    // 2023-11-15, so the month bought below runs to 2023-12-15.
    a.profile["other_vasType"] = 3;
    a.profile["other_expireDate"] = "20230101";
  });
  const std::string product204 = storeOrder(kMember, 204, 1);
  EXPECT_EQ(report(product204, "T2", {{"T2", "", product(204, 1), ""}}), "<zjresult>Y</zjresult>");
  EXPECT_EQ(profile(kMember)["other_expireDate"].asString(), "20231215");
}

TEST_F(PayServiceTest, ReceiptsMustBeTheStoresAndHoldTheOrdersProduct) {
  const std::string id = storeOrder(kMember, 5, 1);
  // Each report below differs from a good one in a single respect: the key, the transaction id,
  // the product or the pay way of the order. Every refusal has to leave the order unpaid.
  EXPECT_EQ(report(id, "T1", {{"T1", "", product(5, 1), ""}}, "another key"), "<zjresult>N</zjresult>");
  EXPECT_EQ(report(id, "T1", {{"T2", "", product(5, 1), ""}}), "<zjresult>N</zjresult>") << "T1 is not in it";
  EXPECT_EQ(report(id, "", {{"T2", "", product(5, 6), ""}}), "<zjresult>N</zjresult>") << "no transaction of the product";
  const std::string channel = order(kMember, "weixin_app&month=1&other1=wx", 5);
  EXPECT_EQ(report(channel, "T1", {{"T1", "", "", ""}}), "<zjresult>N</zjresult>") << "not a store order";
  EXPECT_FALSE(pay.order(id)->paid);

  // A report without transaction id, version and sign still gets the service's own N rather than
  // an error page.
  auto [status, body] = raw("POST", "/appleIapAsynServlet", "orderId=" + id + "&receiptData=x");
  EXPECT_EQ(body, "<zjresult>N</zjresult>");
  EXPECT_EQ(raw("GET", "/appleIapAsynServlet?orderId=" + id).first, 405);
}

// A receipt text that is no strict Base64 is refused with the service's answer, never an error
// of the server.
TEST_F(PayServiceTest, ReceiptTextsAreReadAsStrictBase64) {
  const std::string id = storeOrder(kMember, 5, 1);
  // A row without bytes stands for a text that must not decode. Every row is tried on the decoder,
  // but only those refused ones are sent to the service, all against the same order.
  for (const auto& row : testsupport::base64Rows()) {
    EXPECT_EQ(sandbox::fromBase64(row.text), row.bytes) << "'" << row.text << "'";
    if (!row.bytes) {
      EXPECT_EQ(reportText(id, "T1", row.text), "<zjresult>N</zjresult>") << "'" << row.text << "'";
    }
  }
  EXPECT_FALSE(pay.order(id)->paid);
  // The refused reports have not used up the order or the transaction: a good receipt still pays
  // it.
  EXPECT_EQ(report(id, "T1", {{"T1", "", product(5, 1), ""}}), "<zjresult>Y</zjresult>");
}

TEST_F(PayServiceTest, ChannelOrdersArePaidByTheirChannelsConfirmation) {
  // A channel order gives its length in month, unlike a store order. Both orders belong to the
  // same member, which the list and the purchase check at the end rely on.
  const std::string id = order(kNonMember, "zfb_jijian&month=6&other2=x", 204);
  const std::string store = storeOrder(kNonMember, 5, 1);
  EXPECT_EQ(notify(id, "weixin_app")["ret"].asInt(), 302) << "another pay way";
  EXPECT_EQ(notify(store, "apple")["ret"].asInt(), 302) << "store orders are paid by receipts";
  // The codes tell the refusals apart: 302 for a pay way that does not fit, 701 for an unknown
  // order and 300 for an empty order id.
  EXPECT_EQ(notify("ZJ0", "zfb_jijian")["ret"].asInt(), 701);
  EXPECT_EQ(notify("", "zfb_jijian")["ret"].asInt(), 300);
  EXPECT_EQ(raw("GET", "/channelpay/notify?orderid=" + id + "&payway=zfb_jijian").first, 405);
  EXPECT_FALSE(pay.order(id)->paid);

  EXPECT_EQ(notify(id, "zfb_jijian")["ret"].asInt(), 0);
  EXPECT_EQ(notify(id, "zfb_jijian")["ret"].asInt(), 0) << "confirmed again";
  EXPECT_TRUE(pay.order(id)->paid);
  // Six months from 2023-11-15, counted once although the order was confirmed twice; a second
  // credit would have ended on 2024-11-15.
  EXPECT_EQ(profile(kNonMember)["other_expireDate"].asString(), "20240515");

  Json::Value list = get("/phonepay/getOrder/?userid=10002&payway=zfb_jijian&source=ios_zebqo&callback=callback");
  // The member has two orders, but the list is limited to the pay way asked for, so the store
  // order is not in it.
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["paysucc"].asString(), "1");
  EXPECT_EQ(list["data"][0]["bizname"].asString(), "墨桥会员");
  EXPECT_EQ(list["data"][0]["month"].asString(), "6");
  EXPECT_EQ(list["data"][0]["ordertime"].asString(), "2023-11-15 06:13:20");
  // The store order exists but was never paid, and only a paid one would count as a purchase.
  EXPECT_EQ(get("/phonepay/isSuccOrder/?userid=10002&payway=apple&source=ios_zebqo")["data"].asInt(), 0)
      << "no store purchase";
}

// The sandbox's clock before any time is handed to it.
struct PayServiceOnTheRealClock : PayServiceTest {
  void SetUp() override {
    withholdReceiptKeys();
  }
};

// The service dates by the sandbox's clock: the real one, until a time is handed to it (the
// application's clock, which its console hands over), and from then on the time handed,
// standing: the order's time and the membership's end follow it.
TEST_F(PayServiceOnTheRealClock, TheServiceDatesByTheSandboxsClock) {
  ASSERT_FALSE(operatorServices.clock().handed());
  const std::string real = order(kNonMember, "zfb_jijian&month=1&other2=x", 204);
  // Read after the order is made, so the order's second is this one or slightly earlier.
  const int64_t orderedAt = static_cast<int64_t>(std::time(nullptr));
  const std::string realTime = pay.order(real)->orderTime;
  char expected[32];
  // The second may turn between the order and the reading of the clock, so the one before is tried
  // too. When neither matches, expected keeps the last try for the failure message.
  for (int64_t t : {orderedAt - 1, orderedAt}) {  // the order was made just before
    // Adding eight hours and formatting with gmtime_r gives UTC+8 whatever time zone the machine
    // is set to.
    const std::time_t local = static_cast<std::time_t>(t + 8 * 3600);
    std::tm tm{};
    ::gmtime_r(&local, &tm);
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
    if (realTime == expected) break;
  }
  EXPECT_EQ(realTime, expected) << "the real clock, in UTC+8";

  operatorServices.clock().set(1901160000.75);  // 2030-03-31 12:00:00.75 in UTC+8
  const std::string handed = order(kNonMember, "zfb_jijian&month=1&other2=x", 204);
  EXPECT_EQ(notify(handed, "zfb_jijian")["ret"].asInt(), 0);
  // The fraction of the handed time is dropped, not rounded.
  EXPECT_EQ(pay.order(handed)->orderTime, "2030-03-31 12:00:00");
  // The first order was never confirmed, so it credited nothing and the month runs from the handed
  // day alone.
  EXPECT_EQ(profile(kNonMember)["other_expireDate"].asString(), "20300430") << "a month on, at the month's end";
}

TEST_F(PayServiceTest, AnUpgradeTurnsANormalMembershipIntoASuperOneUntilItsEnd) {
  // The same request is sent after each change to the account, so the differing answers come from
  // the member's record alone. Here type=1 asks for an upgrade's price.
  const std::string offer = "/phonepay/getprice/?payway=weixin_app&userid=10001&type=1&vastype=5&source=ios_zebqo&callback=callback";
  EXPECT_EQ(get(offer)["ret"].asInt(), 1) << "a product member has nothing to upgrade";
  // The clock stands at 2023-11-15, so this end date is one day past. The other_isVip field is
  // left as it was, which shows that the date decides here.
  operatorServices.memberService().updateAccount(
      kMember, [](sandbox::MemberAccount& a) { a.profile["other_expireDate"] = "20231114"; });
  EXPECT_EQ(get(offer)["ret"].asInt(), 0) << "a product membership that ended yesterday is in the way no more";
  operatorServices.memberService().updateAccount(
      kMember, [](sandbox::MemberAccount& a) { a.profile["other_isVip"] = MemberVipStatuses::notMember; });
  Json::Value v = get(offer);
  EXPECT_EQ(v["ret"].asInt(), 0);
  // The days from 2023-11-15 to 2099-12-31: 76 years of 365 days make 27740, 19 leap days bring
  // 27759, and 46 more days lead from November 15 to December 31. Each day costs 0.5.
  EXPECT_EQ(v["tdays"].asInt(), 27805);
  EXPECT_DOUBLE_EQ(v["price"].asDouble(), 27805 * 0.5);

  v = get("/phonepay/upgrade/?userid=10001&payway=weixin_app&tdays=27805&source=ios_zebqo&clientVersion=3.2.0&vastype=5&other1=wx&callback=callback");
  ASSERT_EQ(v["ret"].asInt(), 0);
  EXPECT_EQ(v["ext"]["appId"].asString(), "wx");
  EXPECT_EQ(v["ext"]["sign"].asString().size(), 32u);
  EXPECT_EQ(notify(v["orderid"].asString(), "weixin_app")["ret"].asInt(), 0);
  Json::Value p = profile(kMember);
  EXPECT_EQ(p["vasType"].asInt(), 5);
  EXPECT_EQ(p["isVip"].asInt(), MemberVipStatuses::active);
  // The upgrade changes the kind of membership and keeps its end, since the price covered exactly
  // the days left.
  EXPECT_EQ(p["expireDate"].asString(), "20991231");

  EXPECT_EQ(get(offer)["ret"].asInt(), 1) << "a super member has nothing to upgrade";
  EXPECT_EQ(get(offer)["msg"].asString(), "无可升级订单");
  // A member without any membership has no normal one to turn into a super one.
  EXPECT_EQ(get("/phonepay/upgrade/?userid=10002&payway=weixin_app&tdays=1&source=ios_zebqo&clientVersion=3.2.0&vastype=5&other1=wx&callback=callback")["ret"].asInt(), 1);
}

TEST_F(PayServiceTest, MonthlySignUpsAreMadeByTheirConfirmationAndCancelled) {
  const std::string query = "/channelpay/monthQuerysign/?userid=10002&sessionid=&payway=&vastype=5" + std::string(kCommon);
  EXPECT_EQ(get(query)["status"].asString(), "UNSIGN");
  const std::string id = order(kNonMember, "zfb_monthly&month=1&other2=", 5);
  // The sign-up page opens only for a known order. The sign-up itself comes from the confirmation
  // below, which also credits the first month, to 2023-12-15.
  EXPECT_EQ(raw("GET", "/channelpay/monthsign/?orderid=" + id).first, 200);
  EXPECT_EQ(raw("GET", "/channelpay/monthsign/?orderid=ZJ0").first, 404);
  EXPECT_EQ(notify(id, "zfb_monthly")["ret"].asInt(), 0);
  EXPECT_EQ(get(query)["status"].asString(), "NORMAL");
  EXPECT_EQ(profile(kNonMember)["expireDate"].asString(), "20231215");

  Json::Value again = get("/phonepay/order/?userid=10002&payway=zfb_monthly&vastype=5&month=1" + std::string(kCommon));
  EXPECT_EQ(again["ret"].asInt(), 0);
  // A member already signed up still gets ret 0 and an order, but no ext. Sign-ups are kept per
  // channel, so the other pay way's answer has one.
  EXPECT_FALSE(again.isMember("ext")) << "already signed up";
  EXPECT_TRUE(get("/phonepay/order/?userid=10002&payway=weixin_monthly&vastype=5&month=1" + std::string(kCommon))
                  .isMember("ext"))
      << "the other channel may still sign up";

  const std::string cancel = "/channelpay/monthUnsign/?userid=10002&sessionid=S&payway=zfb_monthly&vastype=5" + std::string(kCommon);
  EXPECT_EQ(get(cancel)["ret"].asInt(), 0);
  EXPECT_EQ(get(query)["status"].asString(), "UNSIGN");
  // The first cancel removed the sign-up, so repeating it finds none and is answered 305.
  EXPECT_EQ(get(cancel)["ret"].asInt(), 305);
}

TEST_F(PayServiceTest, MalformedRequestsAreRefusedWithTheServicesCodes) {
  // Each target is paired with the ret expected. In these rows 300 answers a missing or malformed
  // parameter, 301 a kind of membership that is unknown or does not match the product, 302 a pay
  // way that cannot be used for the request and 303 an unknown user. Targets with and without a
  // callback are mixed, since get reads both forms.
  const std::vector<std::pair<std::string, int>> cases = {
      {"/phonepay/getprice/?payway=apple&type=0&source=ios_zebqo", 300},
      {"/phonepay/getprice/?payway=apple&type=2&vastype=5&source=ios_zebqo", 300},
      {"/phonepay/getprice/?payway=apple&type=0&vastype=7&source=ios_zebqo", 301},
      {"/phonepay/order/?userid=99999&payway=apple&vastype=5&other1=x" + std::string(kCommon), 303},
      {"/phonepay/order/?userid=abc&payway=apple&vastype=5" + std::string(kCommon), 300},
      {"/phonepay/order/?userid=10001&payway=baidu&vastype=5&month=1" + std::string(kCommon), 302},
      {"/phonepay/order/?userid=10001&payway=weixin_app&vastype=5&month=0" + std::string(kCommon), 300},
      {"/phonepay/order/?userid=10001&payway=apple&vastype=204&other1=com.dorvik.velnoria.vas5.month1" + std::string(kCommon), 301},
      {"/phonepay/order/?payway=apple&vastype=5&other1=com.dorvik.velnoria.vas5.month1&other2=1" + std::string(kCommon), 300},
      {"/phonepay/order/?payway=zfb_jijian&vastype=5&other1=com.dorvik.velnoria.vas5.month1&other4=d" + std::string(kCommon), 302},
      {"/phonepay/upgrade/?userid=10001&payway=apple&tdays=1&vastype=5" + std::string(kCommon), 302},
      {"/phonepay/usedOrder/?userid=10001&orderid=PKG&deviceId=d&timestamp=1", 300},
      {"/phonepay/getOrder/?userid=0&payway=apple&source=ios_zebqo&callback=callback", 300},
  };
  for (const auto& [target, ret] : cases) EXPECT_EQ(get(target)["ret"].asInt(), ret) << target;

  // The bodies are read raw from here on because get would strip the wrapper being tested. The
  // callback decodes to <b>, and the answer falls back to the name "callback".
  auto [status, body] = raw("GET", "/phonepay/getprice/?payway=apple&type=0&vastype=5&source=s&callback=%3Cb%3E");
  EXPECT_EQ(body.substr(0, 9), "callback(") << "only a plain name is echoed";
  std::tie(status, body) = raw("GET", "/phonepay/getprice/?payway=apple&type=0&vastype=5&source=s&callback=cb_1");
  EXPECT_EQ(body.substr(0, 5), "cb_1(");
  std::tie(status, body) = raw("GET", "/phonepay/isSuccOrder/?userid=10001&payway=apple&source=s");
  EXPECT_EQ(body.substr(0, 1), "{") << "plain JSON";
}
