/*
 * Prices memberships, takes orders for them, marks the orders paid and writes the bought time into
 * the member's account. A request enters through handle(), which picks the method by path and
 * holds the mutex while that method works on the orders and the pay state. An order starts unpaid;
 * a channel's confirmation or a store receipt leads to pay(), and credit() then changes the
 * member's profile. Package orders are the exception: they are bought without a user, so their
 * time is credited when recharge() names one. Dates come from the sandbox's clock.
 */
#include "sandbox/PayService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/OperatorCalendar.h"
#include "sandbox/PeerSettings.h"
#include "sandbox/StoreReceipt.h"

namespace sandbox {
namespace {

constexpr char kAccepted[] = "<zjresult>Y</zjresult>";
constexpr char kRefused[] = "<zjresult>N</zjresult>";

Json::Value answer(int ret, const std::string& msg) {
  Json::Value v(Json::objectValue);
  v["ret"] = ret;
  v["msg"] = msg;
  return v;
}
Json::Value success() { return answer(0, "操作成功"); }
Json::Value missing() { return answer(300, "参数缺失"); }

std::optional<uint64_t> parsedUserId(const std::string& text) {
  // Twenty digits is the length of the largest 64-bit number, but not each such text fits:
  // 18446744073709551615 is read, while 18446744073709551616 makes stoull throw and gives no id.
  // Zero is no user id either.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    const uint64_t id = std::stoull(text);
    if (id == 0) return std::nullopt;
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int32_t> intOf(const std::string& text) {
  const size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  // Nine digits at most, so stoi cannot overflow: 999999999 is below the 32-bit limit of
  // 2147483647. A lone "-" and an empty text both have nothing after the sign position and are
  // refused.
  if (text.size() == at || text.size() - at > 9 || text.find_first_not_of("0123456789", at) != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text);
}

// The type is tested before the value, so a missing field or a number written as text, such as
// "1", does not match.
bool intIs(const Json::Value& value, int expected) { return value.isInt() && value.asInt() == expected; }

std::string bizName(const PayOrder& order) {
  if (order.kind == PayOrderKind::Upgrade) return "超级会员升级";
  return order.vastype == 5 ? "超级会员" : "墨桥会员";
}

bool isChannelPayWay(const std::string& payWay) { return payWay == "weixin_app" || payWay == "zfb_jijian"; }
bool isMonthlyPayWay(const std::string& payWay) { return payWay == "weixin_monthly" || payWay == "zfb_monthly"; }

// The JSONP function: the request's "callback" when it is a plain name, else "callback".
std::string callbackName(const RecordedRequest& r) {
  const std::string name = r.param("callback");
  // The name is written in front of the JSON as script, so it is held to identifier characters and
  // 64 of them; anything else falls back to the default name.
  const bool plain = !name.empty() && name.size() <= 64 &&
                     name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$") ==
                         std::string::npos;
  return plain ? name : "callback";
}

Answer textAnswer(int status, const std::string& contentType, const std::string& body) {
  Answer a;
  a.status = status;
  a.contentType = contentType;
  a.body = body;
  return a;
}

}  // namespace

PayState PayState::defaults() {
  PayState s;
  // Each membership type gets a product for each of the four lengths, and the price tables below
  // use the same types and lengths. A product id ends in both numbers, as in "vas5.month3".
  for (int32_t vastype : {5, 204}) {
    for (int32_t months : {1, 3, 6, 12}) {
      s.products.push_back({"com.dorvik.velnoria.vas" + std::to_string(vastype) + ".month" + std::to_string(months),
                            vastype, months});
    }
  }
  s.prices[5] = {{1, 30}, {3, 88}, {6, 168}, {12, 298}};
  s.prices[204] = {{1, 15}, {3, 43}, {6, 84}, {12, 158}};
  return s;
}

PayService::PayService(MemberService& members, const SandboxClock& clock)
    : members_(members), clock_(clock), state_(PayState::defaults()) {}

void PayService::attach(ScriptedServer& listener) {
  // The port is kept because order answers hand out full addresses on this listener, for the
  // confirmation and the sign-up page; see channelOrderAnswer().
  port_ = listener.port();
  for (const char* path :
       {"/phonepay/getprice/", "/phonepay/order/", "/phonepay/upgrade/", "/phonepay/getOrder/",
        "/phonepay/isSuccOrder/", "/phonepay/usedOrder/", "/channelpay/monthQuerysign/", "/channelpay/monthUnsign/",
        "/channelpay/notify", "/channelpay/monthsign/", "/appleIapAsynServlet"}) {
    listener.setHandler(path, [this](const RecordedRequest& r) { return handle(r); });
  }
}

PayState PayService::state() {
  std::lock_guard<std::mutex> g(m_);
  return state_;
}

void PayService::setState(const PayState& state) {
  std::lock_guard<std::mutex> g(m_);
  // The whole state is replaced, the monthly sign-ups included. The orders are kept apart from it
  // and stay as they are.
  state_ = state;
}

std::vector<PayOrder> PayService::orders() {
  std::lock_guard<std::mutex> g(m_);
  return orders_;
}

std::optional<PayOrder> PayService::order(const std::string& payOrderId) {
  std::lock_guard<std::mutex> g(m_);
  // The caller gets a copy, since the order found may change as soon as the lock is released.
  if (auto* o = findOrder(payOrderId)) return *o;
  return std::nullopt;
}

int64_t PayService::now() const { return clock_.now(); }

PayOrder* PayService::findOrder(const std::string& payOrderId) {
  // The pointer leads into orders_ itself, so callers can change the order through it. They must
  // hold the mutex and be done with it before another order is added, which may move the elements.
  for (auto& o : orders_)
    if (!payOrderId.empty() && o.payOrderId == payOrderId) return &o;
  return nullptr;
}

Answer PayService::handle(const RecordedRequest& r) {
  const std::string& path = r.path;
  if (path == "/appleIapAsynServlet") {
    if (r.method != "POST") return textAnswer(405, "text/plain", "a receipt report is a form POST");
    // The lock is taken here for the methods called below, which take none themselves. The mutex
    // is not recursive, so such a method must use findOrder() and state_ directly; calling order()
    // or state() from it would lock the mutex a second time.
    std::lock_guard<std::mutex> g(m_);
    return textAnswer(200, "text/plain", receiptReport(r) ? kAccepted : kRefused);
  }
  if (path == "/channelpay/monthsign/") {
    std::lock_guard<std::mutex> g(m_);
    PayOrder* o = findOrder(r.param("orderid"));
    // Only a monthly order has a sign-up page; the id of another kind of order is answered like an
    // unknown one.
    if (!o || o->kind != PayOrderKind::Monthly) return textAnswer(404, "text/plain", "no such sign-up order");
    return textAnswer(200, "text/html; charset=utf-8",
                      "<html><body><p>包月签约 " + o->payOrderId + "</p></body></html>");
  }
  Json::Value v;
  // Answers are wrapped in a callback unless a branch below turns this off. The purchase query,
  // the recharge and the channels' confirmation answer in plain JSON.
  bool jsonp = true;
  {
    std::lock_guard<std::mutex> g(m_);
    if (path == "/phonepay/getprice/") {
      v = getPrice(r);
    } else if (path == "/phonepay/order/") {
      // The same path serves both kinds of purchase: without a user id the order is a package for
      // a device, to be credited later, and with one it belongs to that user from the start.
      v = r.param("userid").empty() ? packageOrder(r) : makeOrder(r);
    } else if (path == "/phonepay/upgrade/") {
      v = upgradeOrder(r);
    } else if (path == "/phonepay/getOrder/") {
      v = orderList(r);
    } else if (path == "/phonepay/isSuccOrder/") {
      v = purchaseQuery(r);
      jsonp = false;
    } else if (path == "/phonepay/usedOrder/") {
      v = recharge(r);
      jsonp = false;
    } else if (path == "/channelpay/monthQuerysign/") {
      v = signUpQuery(r);
    } else if (path == "/channelpay/monthUnsign/") {
      v = unsign(r);
    } else if (path == "/channelpay/notify") {
      if (r.method != "POST") return textAnswer(405, "text/plain", "a confirmation is a form POST");
      v = channelNotify(r);
      jsonp = false;
    } else {
      return textAnswer(404, "text/plain", "not found");
    }
  }
  if (!jsonp) return textAnswer(200, "application/json", compactJson(v));
  return textAnswer(200, "application/javascript", callbackName(r) + "(" + compactJson(v) + ")");
}

// ---- prices ------------------------------------------------------------------------------

std::optional<int32_t> PayService::upgradeDays(uint64_t userId) {
  auto account = members_.accountAsAnswered(userId);
  if (!account) return std::nullopt;
  const Json::Value& p = account->profile;
  // An upgrade is open to an active member of type 1 to 4 who does not hold the other membership
  // as well. The profile is read through a const reference, so a field that is missing reads as
  // null and fails the test without being added.
  const bool normalMember = intIs(p["isVip"], peer::vip::kActive) && p["vasType"].isInt() &&
                            p["vasType"].asInt() >= 1 && p["vasType"].asInt() <= 4 &&
                            !intIs(p["other_isVip"], peer::vip::kActive);
  const auto end = dayFromText(p["expireDate"]);
  const int64_t today = dayOf(now());
  // The last day must lie after today. A membership that ends in 10 days gives 10, and one that
  // ends today gives nothing to upgrade. The cap of 100000 keeps a far-off date within the 32-bit
  // result.
  if (!normalMember || !end || *end <= today) return std::nullopt;
  return static_cast<int32_t>(std::min<int64_t>(*end - today, 100000));
}

Json::Value PayService::getPrice(const RecordedRequest& r) {
  const auto type = intOf(r.param("type"));
  const auto vastype = intOf(r.param("vastype"));
  const std::string payWay = r.param("payway");
  // The pay way may be empty: the channel purchase screen asks for its prices without one.
  if (!type || !vastype || r.param("source").empty() || (*type != 0 && *type != 1)) return missing();
  // Type 1 asks for the price of an upgrade, which is the days left times the price of a day. Type
  // 0, further down, lists the prices of a membership type and needs no user.
  if (*type == 1) {
    const auto userId = parsedUserId(r.param("userid"));
    const auto days = userId ? upgradeDays(*userId) : std::nullopt;
    if (!days) return answer(1, "无可升级订单");
    Json::Value v = success();
    v["tdays"] = *days;
    v["price"] = *days * state_.upgradePricePerDay;
    return v;
  }
  auto prices = state_.prices.find(*vastype);
  if (prices == state_.prices.end()) return answer(301, "会员类型错误");
  Json::Value v = success();
  v["flag"] = 0;
  v["prize"] = Json::Value(Json::objectValue);
  // The lengths become text keys. With the default state, type 5 gives "1": 30, "3": 88, "6": 168
  // and "12": 298, and "monthprice" repeats the 30. A table without a one-month price has no
  // "monthprice".
  for (const auto& [months, price] : prices->second) v["prize"][std::to_string(months)] = price;
  if (prices->second.count(1)) v["monthprice"] = prices->second.at(1);
  if (payWay == "apple") {
    v["product"] = Json::Value(Json::arrayValue);
    for (const auto& product : state_.products) {
      if (product.vastype != *vastype) continue;
      Json::Value entry(Json::objectValue);
      entry["id"] = product.id;
      entry["type"] = std::to_string(product.vastype);
      v["product"].append(entry);
    }
  }
  return v;
}

// ---- orders ------------------------------------------------------------------------------

PayOrder& PayService::newOrder(PayOrderKind kind, const RecordedRequest& r) {
  // The order is on record as soon as this returns, and the caller fills in the rest through the
  // reference. So callers finish their checks first, as a refusal after this point would leave a
  // half-filled order behind, and they use the reference before another order is added.
  PayOrder o;
  o.payOrderId = "ZJ" + randomHex(8);
  o.kind = kind;
  o.payWay = r.param("payway");
  o.paySource = r.param("referfrom");
  o.orderTime = timeText(now());
  orders_.push_back(o);
  return orders_.back();
}

Json::Value PayService::makeOrder(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  const auto vastype = intOf(r.param("vastype"));
  const std::string payWay = r.param("payway");
  if (!userId || !vastype || payWay.empty() || r.param("source").empty() || r.param("clientVersion").empty()) {
    return missing();
  }
  if (!members_.account(*userId)) return answer(303, "用户不存在");
  auto prices = state_.prices.find(*vastype);
  if (prices == state_.prices.end()) return answer(301, "会员类型错误");
  // A length without a price of its own costs that many single months: two months of type 5 come
  // to 2 * 30 = 60 by default, while three have their own price of 88. Without a one-month price
  // the result is 0.
  const auto priceOf = [&](int32_t months) {
    auto p = prices->second.find(months);
    if (p != prices->second.end()) return p->second;
    auto one = prices->second.find(1);
    return one == prices->second.end() ? 0.0 : one->second * months;
  };

  if (payWay == "apple") {
    auto product = std::find_if(state_.products.begin(), state_.products.end(),
                                [&](const PayProduct& p) { return p.id == r.param("other1"); });
    // The product decides the length and the type of the order, so the type sent has to agree with
    // it. No "month" parameter is read on this path.
    if (product == state_.products.end() || product->vastype != *vastype) return answer(301, "产品不存在");
    PayOrder& o = newOrder(PayOrderKind::Store, r);
    o.userId = *userId;
    o.productId = product->id;
    o.vastype = product->vastype;
    o.months = product->months;
    o.price = priceOf(o.months);
    Json::Value v = success();
    v["userid"] = std::to_string(o.userId);
    v["orderid"] = o.payOrderId;
    v["ext"] = "orderid=" + o.payOrderId;
    return v;
  }
  if (!isChannelPayWay(payWay) && !isMonthlyPayWay(payWay)) return answer(302, "支付方式错误");
  const auto months = intOf(r.param("month"));
  if (!months || *months < 1 || *months > 120) return missing();
  if (isMonthlyPayWay(payWay)) {
    // A user signed up for this type and pay way gets a success answer without "orderid" or "ext",
    // and no new order is made. The same user may still sign up through the other pay way.
    for (const auto& s : state_.signUps) {
      if (s.userId == *userId && s.vastype == *vastype && s.payWay == payWay) {
        Json::Value v = answer(0, "已经签约");
        v["userid"] = std::to_string(*userId);
        return v;
      }
    }
  }
  PayOrder& o = newOrder(isMonthlyPayWay(payWay) ? PayOrderKind::Monthly : PayOrderKind::Channel, r);
  o.userId = *userId;
  o.vastype = *vastype;
  o.months = *months;
  o.price = priceOf(*months);
  // This number selects the form of the "ext" field in channelOrderAnswer(): 1 is the WeChat
  // object, 2 the Alipay order text, and 21 and 22, the monthly pay ways, get the address of the
  // sign-up page.
  o.platformType = payWay == "weixin_app" ? 1 : payWay == "zfb_jijian" ? 2 : payWay == "weixin_monthly" ? 21 : 22;
  return channelOrderAnswer(o, r.param("other1"));
}

Json::Value PayService::channelOrderAnswer(PayOrder& o, const std::string& paramOne) {
  Json::Value v = success();
  v["userid"] = std::to_string(o.userId);
  v["orderid"] = o.payOrderId;
  const std::string base = "http://127.0.0.1:" + std::to_string(port_);
  char price[32];
  std::snprintf(price, sizeof price, "%.2f", o.price);
  switch (o.platformType) {
    case 1: {
      Json::Value ext(Json::objectValue);
      ext["appId"] = paramOne;
      ext["partnerId"] = "1230000109";
      // The prepay id is the order id behind "wx". channelNotify() relies on this form, as it cuts
      // the two letters off to find the order again.
      ext["prepayId"] = "wx" + o.payOrderId;
      ext["nonceStr"] = randomHex(8);
      ext["timeStamp"] = std::to_string(now());
      ext["packageValue"] = "Sign=WXPay";
      std::string signed_;
      // The signature covers these fields in alphabetical order, joined as "appId=..&nonceStr=.."
      // and hashed with MD5 in capitals. A changed order or a value altered after this loop would
      // no longer fit the signature.
      for (const char* key : {"appId", "nonceStr", "packageValue", "partnerId", "prepayId", "timeStamp"}) {
        signed_ += std::string(signed_.empty() ? "" : "&") + key + "=" + ext[key].asString();
      }
      std::string sign = md5Hex(signed_);
      for (char& c : sign) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ext["sign"] = sign;
      v["ext"] = ext;
      break;
    }
    case 2:
      // The amount is written with two decimals, so a price of 30 is sent as "30.00".
      v["ext"] = "out_trade_no=\"" + o.payOrderId + "\"&subject=\"" + bizName(o) + std::to_string(o.months) +
                 "个月\"&total_fee=\"" + price + "\"&notify_url=\"" + base + "/channelpay/notify\"";
      break;
    default:  // the monthly sign-ups
      v["ext"] = base + "/channelpay/monthsign/?orderid=" + o.payOrderId;
      break;
  }
  return v;
}

Json::Value PayService::packageOrder(const RecordedRequest& r) {
  const auto vastype = intOf(r.param("vastype"));
  if (!vastype || r.param("source").empty() || r.param("clientVersion").empty() || r.param("other4").empty()) {
    return missing();
  }
  if (r.param("payway") != "apple") return answer(302, "支付方式错误");
  auto product = std::find_if(state_.products.begin(), state_.products.end(),
                              [&](const PayProduct& p) { return p.id == r.param("other1"); });
  if (product == state_.products.end() || product->vastype != *vastype) return answer(301, "产品不存在");
  PayOrder& o = newOrder(PayOrderKind::Package, r);
  // A package order has two ids. The client receives this one as "orderid" and gives it to
  // recharge(), while the pay order id travels in "ext" and is the one the receipt report looks
  // up. The device id kept below is compared at the recharge.
  o.packageOrderId = "PKG" + randomHex(8);
  o.deviceId = r.param("other4");
  o.productId = product->id;
  o.vastype = product->vastype;
  o.months = product->months;
  auto prices = state_.prices.find(o.vastype);
  if (prices != state_.prices.end() && prices->second.count(o.months)) o.price = prices->second.at(o.months);
  Json::Value v = success();
  v["userid"] = "";
  v["orderid"] = o.packageOrderId;
  v["ext"] = "orderid=" + o.payOrderId;
  return v;
}

Json::Value PayService::upgradeOrder(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  const auto vastype = intOf(r.param("vastype"));
  const std::string payWay = r.param("payway");
  // "tdays" only has to be a number. The days charged and stored come from the account through
  // upgradeDays(), so they match what getPrice() quotes for the same day.
  if (!userId || !vastype || !intOf(r.param("tdays")) || r.param("source").empty() ||
      r.param("clientVersion").empty()) {
    return missing();
  }
  if (!members_.account(*userId)) return answer(303, "用户不存在");
  if (!isChannelPayWay(payWay)) return answer(302, "支付方式错误");
  if (*vastype != 5) return answer(301, "会员类型错误");
  const auto days = upgradeDays(*userId);
  if (!days) return answer(1, "无可升级订单");
  PayOrder& o = newOrder(PayOrderKind::Upgrade, r);
  o.userId = *userId;
  o.vastype = 5;
  o.days = *days;
  // The days are rounded up to months of 30 days for the order list: 30 days give 59 / 30 = 1, and
  // 31 give 60 / 30 = 2. The price goes by the days.
  o.months = (*days + 29) / 30;
  o.price = *days * state_.upgradePricePerDay;
  o.platformType = payWay == "weixin_app" ? 1 : 2;
  return channelOrderAnswer(o, r.param("other1"));
}

Json::Value PayService::orderList(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  if (!userId || r.param("source").empty()) return missing();
  const std::string payWay = r.param("payway");
  Json::Value v = success();
  v["data"] = Json::Value(Json::arrayValue);
  // Orders are added at the end, so walking backwards lists the newest first. An empty pay way
  // lists the orders of each pay way, paid or not.
  for (auto o = orders_.rbegin(); o != orders_.rend(); ++o) {
    if (o->userId != *userId || (!payWay.empty() && o->payWay != payWay)) continue;
    Json::Value entry(Json::objectValue);
    entry["zjpayid"] = o->payOrderId;
    entry["ordertime"] = o->orderTime;
    entry["paysucc"] = o->paid ? "1" : "0";
    entry["bizname"] = bizName(*o);
    entry["month"] = std::to_string(o->months);
    v["data"].append(entry);
  }
  return v;
}

Json::Value PayService::purchaseQuery(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  if (!userId || r.param("source").empty()) return missing();
  // Only paid store purchases count here; a package order does once recharge() has given it this
  // user.
  const bool bought = std::any_of(orders_.begin(), orders_.end(), [&](const PayOrder& o) {
    return o.userId == *userId && o.paid && o.payWay == "apple";
  });
  Json::Value v = success();
  v["data"] = bought ? 1 : 0;
  return v;
}

Json::Value PayService::recharge(const RecordedRequest& r) {
  const std::string userText = r.param("userid"), packageOrderId = r.param("orderid"), deviceId = r.param("deviceId"),
                    timestamp = r.param("timestamp"), sign = r.param("sign");
  const auto userId = parsedUserId(userText);
  if (!userId || packageOrderId.empty() || deviceId.empty() || timestamp.empty() || sign.empty()) return missing();
  // The user id is signed as it was sent, not as the parsed number: "007" stands for user 7, but
  // its signature has to be made over "007". The fields are joined in this order with the shared
  // key from the settings at the end.
  const std::string expected =
      md5Hex("deviceId=" + deviceId + "&orderid=" + packageOrderId + "&timestamp=" + timestamp + "&userid=" +
             userText + peer::value(peer::kRechargeSign));
  if (sign != expected) return answer(304, "签名错误");
  if (!members_.account(*userId)) return answer(303, "用户不存在");
  auto o = std::find_if(orders_.begin(), orders_.end(), [&](const PayOrder& order) {
    return order.kind == PayOrderKind::Package && order.packageOrderId == packageOrderId;
  });
  if (o == orders_.end()) return answer(701, "订单不存在");
  if (o->deviceId != deviceId) return answer(704, "订单不属于此设备");
  if (!o->paid) return answer(702, "订单未支付");
  if (o->recharged) return answer(703, "订单已使用");
  // Marked before the credit, so the same package sent again gets 703 and its months are added
  // once. The order also takes the user here, which brings it into that user's order list.
  o->recharged = true;
  o->userId = *userId;
  credit(*o, *userId);
  return success();
}

// ---- monthly sign-ups and the channels' confirmations --------------------------------------

Json::Value PayService::signUpQuery(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  const auto vastype = intOf(r.param("vastype"));
  if (!userId || !vastype) return missing();
  const std::string payWay = r.param("payway");
  // Without a pay way a sign-up through either one counts. unsign() matches in the same way, so a
  // request without a pay way ends each sign-up of that user and type.
  const bool signedUp = std::any_of(state_.signUps.begin(), state_.signUps.end(), [&](const MonthlySignUp& s) {
    return s.userId == *userId && s.vastype == *vastype && (payWay.empty() || s.payWay == payWay);
  });
  Json::Value v = success();
  v["status"] = signedUp ? "NORMAL" : "UNSIGN";
  return v;
}

Json::Value PayService::unsign(const RecordedRequest& r) {
  const auto userId = parsedUserId(r.param("userid"));
  const auto vastype = intOf(r.param("vastype"));
  if (!userId || !vastype) return missing();
  const std::string payWay = r.param("payway");
  const auto before = state_.signUps.size();
  std::erase_if(state_.signUps, [&](const MonthlySignUp& s) {
    return s.userId == *userId && s.vastype == *vastype && (payWay.empty() || s.payWay == payWay);
  });
  // The list has shrunk only if a sign-up matched. Ending one leaves the membership already
  // credited as it is.
  return state_.signUps.size() == before ? answer(305, "未签约") : success();
}

Json::Value PayService::channelNotify(const RecordedRequest& r) {
  std::string payOrderId = r.formParam("orderid");
  const std::string payWay = r.formParam("payway");
  // WeChat's server names the order by the prepay id it was handed ("wx" and the order id).
  const std::string prepayId = r.formParam("prepayid");
  // The order id itself comes first, and the prepay id is used only when it is empty: "wxZJ12"
  // then leads to the order "ZJ12". A bare "wx" names no order and ends as a missing parameter.
  if (payOrderId.empty() && prepayId.size() > 2 && prepayId.compare(0, 2, "wx") == 0) payOrderId = prepayId.substr(2);
  if (payOrderId.empty() || payWay.empty()) return missing();
  PayOrder* o = findOrder(payOrderId);
  if (!o) return answer(701, "订单不存在");
  // Store and package orders are paid only through their receipts.
  if (o->kind == PayOrderKind::Store || o->kind == PayOrderKind::Package || o->payWay != payWay) {
    return answer(302, "支付方式错误");
  }
  // A confirmation sent again is answered with success but does not pay again, as pay() would
  // credit the months a second time.
  if (!o->paid) pay(*o);
  return success();
}

// ---- the receipt service ------------------------------------------------------------------

bool PayService::receiptReport(const RecordedRequest& r) {
  const std::string payOrderId = r.formParam("orderId"), version = r.formParam("version");
  std::string transactionId = r.formParam("transactionId");
  // The transaction id may be empty and is signed as such, giving "..&transactionId=&version=..".
  // It is the value sent that is signed, so this has to come before a transaction is picked from
  // the receipt below.
  const std::string expected = md5Hex("orderId=" + payOrderId + "&transactionId=" + transactionId + "&version=" +
                                      version + peer::value(peer::kReceiptSign));
  if (payOrderId.empty() || r.formParam("signMsg") != expected) return false;
  PayOrder* o = findOrder(payOrderId);
  if (!o || (o->kind != PayOrderKind::Store && o->kind != PayOrderKind::Package)) return false;
  const auto receipt = StoreReceipt::read(r.formParam("receiptData"), peer::value(peer::kStoreReceiptKey));
  if (!receipt) return false;
  // One store transaction pays for one order. The order at hand is left out of the search, so a
  // repeated report with its own transaction is not taken for a clash.
  const auto boundElsewhere = [&](const std::string& id) {
    return std::any_of(orders_.begin(), orders_.end(),
                       [&](const PayOrder& other) { return &other != o && other.transactionId == id; });
  };
  if (!transactionId.empty()) {
    // A named transaction has to be in the receipt and be for the product ordered; one bought for
    // three months cannot pay an order for twelve.
    const bool inReceipt = std::any_of(receipt->transactions.begin(), receipt->transactions.end(), [&](const auto& t) {
      return t.transactionId == transactionId && t.productId == o->productId;
    });
    if (!inReceipt || boundElsewhere(transactionId)) return false;
  } else if (!o->paid) {
    // A report without a transaction takes the receipt's first transaction of the product that no
    // order holds.
    for (const auto& t : receipt->transactions) {
      if (t.productId == o->productId && !t.transactionId.empty() && !boundElsewhere(t.transactionId)) {
        transactionId = t.transactionId;
        break;
      }
    }
    // The receipt holds no unused transaction of the product, so the order stays unpaid. An order
    // already paid does not reach this branch and is accepted below.
    if (transactionId.empty()) return false;
  }
  if (o->paid) return true;  // reported again: accepted again, paid once
  // Stored before the order is paid, so that boundElsewhere() finds the transaction taken when a
  // later report for another order names it.
  o->transactionId = transactionId;
  pay(*o);
  return true;
}

// ---- paying and crediting -----------------------------------------------------------------

void PayService::pay(PayOrder& o) {
  // Callers test that the order is unpaid, since nothing here does: a second call would add the
  // sign-up and the months again. A package order is only marked, as it has no user until
  // recharge().
  o.paid = true;
  if (o.kind == PayOrderKind::Monthly) state_.signUps.push_back({o.userId, o.vastype, o.payWay});
  if (o.kind != PayOrderKind::Package) credit(o, o.userId);
}

void PayService::credit(const PayOrder& o, uint64_t userId) {
  const int64_t today = dayOf(now());
  members_.updateAccount(userId, [&](MemberAccount& account) {
    Json::Value& p = account.profile;
    // The record has value-added membership information from now on.
    p.removeMember("innerErrDes");
    if (o.kind == PayOrderKind::Upgrade) {
      const auto end = dayFromText(p["expireDate"]);
      // An end that is still ahead stays, since an upgrade changes the kind of membership and not
      // its length. If it has passed by the time of payment, the days paid for start today: an
      // order for 10 days then ends 10 days from now.
      if (!end || *end <= today) p["expireDate"] = dateText(today + o.days);
      p["isVip"] = peer::vip::kActive;
      p["vasType"] = 5;
      return;
    }
    // vastype 5: the super membership of the main record; 204: the product membership.
    const bool super = o.vastype == 5;
    // The two memberships have their own fields in the profile, so buying one leaves the state and
    // the end of the other alone.
    const char* isVip = super ? "isVip" : "other_isVip";
    const char* vasType = super ? "vasType" : "other_vasType";
    const char* expireDate = super ? "expireDate" : "other_expireDate";
    // The months run on from the later of today and the membership's current end, whatever
    // kind of membership the record held: a credit never shortens what was paid for.
    int64_t start = today;
    // With 20 days left, three months bought now end three months after that date, not after
    // today. An end that is missing, unreadable, past or today itself makes the months start
    // today.
    if (auto end = dayFromText(p[expireDate]); end && *end > today) start = *end;
    p[isVip] = peer::vip::kActive;
    p[vasType] = o.vastype;
    p[expireDate] = dateText(addMonths(start, o.months));
  });
}

}  // namespace sandbox
