#pragma once
// The operator's pay service and receipt service as the sandbox runs them, on its plain
// listener, speaking the pay SDK's protocol (plain HTTP, as the peers speak):
//
//   GET  /phonepay/getprice/            product ids (payway "apple") and price lists; type 1: the
//                                       upgrade offer ("tdays", "price"), else ret 1
//   GET  /phonepay/order/               orders: the store's and the pay channels' for a user, the
//                                       monthly sign-ups, and package orders bound to a device id
//   GET  /phonepay/upgrade/             upgrade orders for the remaining days
//   GET  /phonepay/getOrder/            the user's orders
//   GET  /phonepay/isSuccOrder/         whether the user has a paid store order (plain JSON)
//   GET  /phonepay/usedOrder/           credits a paid package order to a user, signed (plain JSON)
//   GET  /channelpay/monthQuerysign/    whether the user has a monthly sign-up
//   GET  /channelpay/monthUnsign/       cancels it
//   POST /channelpay/notify             a pay channel confirms a channel or sign-up order's payment
//                                       (form body "orderid", or WeChat's "prepayid", and
//                                       "payway"; plain JSON)
//   GET  /channelpay/monthsign/         the sign-up page an order's "ext" names
//   POST /appleIapAsynServlet           the receipt report: "<zjresult>Y</zjresult>" or
//                                       "<zjresult>N</zjresult>"
//
// Other GET answers are JSONP ("callback(" JSON ")"). Every answer object carries "ret" and
// "msg"; the service's own codes: 300 a parameter missing or malformed, 301 an unknown value-
// added-service type or product, 302 a pay way the request does not take, 303 an unknown user,
// 304 a wrong sign, 305 no sign-up to cancel, 701 an unknown order, 702 an order not paid, 703
// a package order already credited, 704 a package order of another device.
//
// The receipt service says Y when the report's sign holds (VELNORIA_PAY_RECEIPT_SIGN), the order is
// a store or package order, the receipt is the store's (signed under VELNORIA_STORE_RECEIPT_KEY,
// sandbox/StoreReceipt.h) and holds a transaction of the order's product (the reported one when one
// is named) that belongs to no other order. The order is then paid once; a repeated report of a
// paid order is Y again. A paid order of a user credits its membership in the member service's
// records: vastype 5 the super membership ("isVip", "vasType", "expireDate"), 204 the product
// membership ("other_isVip", "other_vasType", "other_expireDate"), for the order's months from the
// later of today and the current end; an upgrade makes the membership a vastype 5 one until its
// end. A paid package order is credited to the first user who recharges it. Dates are the
// operator's (UTC+8), "yyyyMMdd".
//
// Tests change the state, read the orders, and script single answers on the listener (queued
// answers come first).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "sandbox/MemberService.h"
#include "sandbox/SandboxClock.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

struct PayProduct {
  std::string id;  // the store's product id
  int32_t vastype = 0;
  int32_t months = 0;
};

enum class PayOrderKind { Store, Package, Channel, Monthly, Upgrade };

struct PayOrder {
  std::string payOrderId;       // "orderid=" in a store order's "ext", "zjpayid" in the lists
  std::string packageOrderId;   // package orders: the business order id that is recharged
  PayOrderKind kind = PayOrderKind::Store;
  std::string payWay;
  int32_t platformType = 0;  // 0 store, 1 WeChat Pay, 2 Alipay, 21 and 22 the monthly sign-ups
  uint64_t userId = 0;       // package orders: 0 until recharged
  std::string deviceId;      // package orders
  std::string productId;     // store and package orders
  int32_t vastype = 0;
  int32_t months = 0;
  int32_t days = 0;  // upgrade orders
  double price = 0;
  std::string paySource;
  std::string orderTime;  // "yyyy-MM-dd HH:mm:ss"
  bool paid = false;
  std::string transactionId;  // the store transaction that paid it
  bool recharged = false;     // package orders
};

struct MonthlySignUp {
  uint64_t userId = 0;
  int32_t vastype = 0;
  std::string payWay;  // "weixin_monthly" or "zfb_monthly"
};

struct PayState {
  // The store's products, in the order answered: 1, 3, 6 and 12 months of vastype 5 and 204.
  std::vector<PayProduct> products;
  // Prices by vastype and months ("prize"; "monthprice" is the one month's).
  std::map<int32_t, std::map<int32_t, double>> prices;
  double upgradePricePerDay = 0.5;
  std::vector<MonthlySignUp> signUps;

  static PayState defaults();
};

class PayService {
 public:
  // Dates what it writes by `clock`; both outlive it.
  PayService(MemberService& members, const SandboxClock& clock);
  PayService(const PayService&) = delete;
  PayService& operator=(const PayService&) = delete;

  // Serves the paths above on the listener (the pay host and the receipt host both name it).
  void attach(ScriptedServer& listener);

  PayState state();
  void setState(const PayState& state);
  std::vector<PayOrder> orders();
  std::optional<PayOrder> order(const std::string& payOrderId);

  // The answers, for any listener.
  Answer handle(const RecordedRequest& request);

 private:
  Json::Value getPrice(const RecordedRequest& r);
  Json::Value makeOrder(const RecordedRequest& r);
  Json::Value packageOrder(const RecordedRequest& r);
  Json::Value upgradeOrder(const RecordedRequest& r);
  Json::Value orderList(const RecordedRequest& r);
  Json::Value purchaseQuery(const RecordedRequest& r);
  Json::Value recharge(const RecordedRequest& r);
  Json::Value signUpQuery(const RecordedRequest& r);
  Json::Value unsign(const RecordedRequest& r);
  Json::Value channelNotify(const RecordedRequest& r);
  bool receiptReport(const RecordedRequest& r);
  Json::Value channelOrderAnswer(PayOrder& order, const std::string& paramOne);
  PayOrder& newOrder(PayOrderKind kind, const RecordedRequest& r);
  void pay(PayOrder& order);
  void credit(const PayOrder& order, uint64_t userId);
  PayOrder* findOrder(const std::string& payOrderId);
  std::optional<int32_t> upgradeDays(uint64_t userId);
  int64_t now() const;

  MemberService& members_;
  const SandboxClock& clock_;
  int port_ = 0;
  std::mutex m_;  // guards what follows; taken before the member service's
  PayState state_;
  std::vector<PayOrder> orders_;
};

}  // namespace sandbox
