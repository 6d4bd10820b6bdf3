#pragma once
// The pay core's request tasks: one task per request of the pay service (ZjPayRequests.h). The
// core (ZjAppStorePay) makes a task, fills it through its setters and posts it; the executor's
// worker runs it once: the task builds its request from its parameters and the core's source and
// client version, performs it with its own HTTP client, decodes the answer and hands the result
// to a delivery operation of the core, then finishes.
//
// Cancelling (from any thread) sets the cancelled state and aborts the transfer in progress. A
// task that finds itself cancelled before its send sends nothing (but the recharge and the
// receipt report, which always send), and one cancelled by the end of its transfer delivers
// nothing. The package order alone repeats: a send without status 200 is posted again, behind
// what was posted meanwhile, up to three times; every send is the same GET.
//
// The setters of the store and channel orders' parameters choose the platform type: the product
// id makes a store order (0), param one a WeChat Pay order (1), param two an Alipay order (2).
// A setter that fills a field of the task's request is ZjPayRequestTask's, one for each field.
#include <cstdint>
#include <memory>
#include <string>

#include "purchase/pay/ZjPayProtocol.h"
#include "purchase/pay/ZjPayRequests.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjtasks/ZjTask.h"

namespace zjpay {

class ZjAppStorePay;

// What every pay task has: the core it reports to (not owned; the core outlives its tasks), the
// endpoints, its HTTP client, its request and the response.
class ZjPayTask : public zjtasks::ZjTask {
 public:
  ~ZjPayTask() override;
  void cancel() override;

 protected:
  // `atMostOnce`: the task's request changes something on the pay service (an order, a payment,
  // a cancelled sign-up) and is never sent a second time by the HTTP client; its query
  // counterparts may be.
  explicit ZjPayTask(ZjAppStorePay* owner, bool atMostOnce = false);
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }
  void finish() { setState(zjtasks::ZjTaskFinished); }
  // Performs the request and waits for its end: the HTTP status, 0 when the transfer did not
  // complete (no answer, an answer cut short, a cancel).
  int64_t perform(zjexternal::ZjHttpReq& request);
  // A GET of the URL with the SDK's user agent, from a fresh request object.
  int64_t get(const std::string& url);
  // The body of the last answer, as received.
  const std::string& body() const { return response_.body; }
  // The core's texts that every request carries.
  std::string source() const;
  std::string clientVersion() const;
  // The run of a GET task: unless cancelled before the send or by the end of the transfer,
  // hands the answer decoded by `request` to `deliver` and finishes.
  template <class Request, class Deliver>
  void exchange(const Request& request, const std::string& url, Deliver deliver) {
    if (isCancelled()) return;
    const int64_t status = get(url);
    if (isCancelled()) return;
    deliver(request.readAnswer(status, body()));
    finish();
  }

  ZjAppStorePay* const owner_;
  const ZjPayEndpoints endpoints_;

 private:
  const bool atMostOnce_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
  zjexternal::ZjHttpReq request_;
  zjexternal::ZjHttpResString response_;
};

// A pay task with its request's parameters (`params_`). The core fills them through the setters
// below, named as the core calls them; each setter exists only on the tasks whose request has
// its field (a ZjProductIdRequest task has setBuyType, not setMonths). In the store and channel
// orders (the requests with kPaySetterChoosesPlatform) the product id, param one and param two
// also choose the platform type, the last one set holding; the monthly order's platform type is
// set as it stands.
template <class Request>
inline constexpr bool kPaySetterChoosesPlatform = false;
template <>
inline constexpr bool kPaySetterChoosesPlatform<ZjBuyOrderRequest> = true;
template <>
inline constexpr bool kPaySetterChoosesPlatform<ZjUpgradeOrderRequest> = true;

template <class Request>
class ZjPayRequestTask : public ZjPayTask {
 public:
  using ZjPayTask::ZjPayTask;

  void setUserId(const std::string& v) requires requires(Request r) { r.userId; } { params_.userId = v; }
  void setAccessToken(const std::string& v) requires requires(Request r) { r.accessToken; } { params_.accessToken = v; }
  void setSessionId(const std::string& v) requires requires(Request r) { r.sessionId; } { params_.sessionId = v; }
  void setDeviceId(const std::string& v) requires requires(Request r) { r.deviceId; } { params_.deviceId = v; }
  void setBuyType(int32_t v) requires requires(Request r) { r.buyType; } { params_.buyType = v; }
  void setVastype(int32_t v) requires requires(Request r) { r.vastype; } { params_.vastype = v; }
  void setPayWay(const std::string& v) requires requires(Request r) { r.payWay; } { params_.payWay = v; }
  void setMonths(int32_t v) requires requires(Request r) { r.months; } { params_.months = v; }
  void setDays(int32_t v) requires requires(Request r) { r.days; } { params_.days = v; }
  void setPaySource(const std::string& v) requires requires(Request r) { r.paySource; } { params_.paySource = v; }
  void setBackUrl(const std::string& v) requires requires(Request r) { r.backUrl; } { params_.backUrl = v; }
  void setOther2(const std::string& v) requires requires(Request r) { r.other2; } { params_.other2 = v; }
  void setExtOne(const std::string& v) requires requires(Request r) { r.extOne; } { params_.extOne = v; }
  void setExtTwo(const std::string& v) requires requires(Request r) { r.extTwo; } { params_.extTwo = v; }
  void setPackageOrderId(const std::string& v) requires requires(Request r) { r.packageOrderId; } {
    params_.packageOrderId = v;
  }
  void setReceipt(const std::string& v) requires requires(Request r) { r.receipt; } { params_.receipt = v; }
  void setPayOrderId(const std::string& v) requires requires(Request r) { r.payOrderId; } { params_.payOrderId = v; }
  void setTransactionId(const std::string& v) requires requires(Request r) { r.transactionId; } {
    params_.transactionId = v;
  }
  void setPlatformType(int32_t v) requires(requires(Request r) { r.platformType; } &&
                                           !kPaySetterChoosesPlatform<Request>) {
    params_.platformType = v;
  }
  void setProductId(const std::string& v) requires requires(Request r) { r.productId; } {
    params_.productId = v;
    choosePlatform(ZjPayPlatformStore);
  }
  void setParamOne(const std::string& v) requires requires(Request r) { r.paramOne; } {
    params_.paramOne = v;
    choosePlatform(ZjPayPlatformWeChat);
  }
  void setParamTwo(const std::string& v) requires requires(Request r) { r.paramTwo; } {
    params_.paramTwo = v;
    choosePlatform(ZjPayPlatformAlipay);
  }

 protected:
  Request params_;

 private:
  void choosePlatform(int32_t platformType) {
    if constexpr (kPaySetterChoosesPlatform<Request>) params_.platformType = platformType;
  }
};

// 1. The store's product ids.
class ZjReqProductIdTask : public ZjPayRequestTask<ZjProductIdRequest> {
 public:
  explicit ZjReqProductIdTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner) {}
  void run() override;
};

// 2. A price list: buy type 0 the purchase prices, 1 the upgrade offer; any other buy type is
// sent and delivers nothing.
class ZjReqPriceListTask : public ZjPayRequestTask<ZjPriceListRequest> {
 public:
  explicit ZjReqPriceListTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner) {}
  void run() override;
};

// 3. An order of a signed-in user: a store order (0) or a WeChat Pay (1) or Alipay (2) order.
class ZjGenerateBuyOrderTask : public ZjPayRequestTask<ZjBuyOrderRequest> {
 public:
  explicit ZjGenerateBuyOrderTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;
  std::string getProductId() const { return params_.productId; }
  int32_t getPlatformType() const { return params_.platformType; }
};

// 4. A monthly sign-up order: platform type 21 or 22 delivers, any other is sent and delivers
// nothing.
class ZjGenerateMonthlyOrderTask : public ZjPayRequestTask<ZjMonthlyOrderRequest> {
 public:
  explicit ZjGenerateMonthlyOrderTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;
};

// 5. A package order, bound to the device: sent again, as the same GET, while the answer's
// status is not 200, three times at the most; delivers once.
class ZjGenerDeviceBuyOrderTask : public ZjPayRequestTask<ZjDeviceOrderRequest> {
 public:
  explicit ZjGenerDeviceBuyOrderTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;

 private:
  int32_t repeats_ = 0;
  int32_t repeatLimit_ = 3;
};

// 6. An upgrade order for the remaining days: platform type 1 or 2 delivers; 0 is sent and
// delivers nothing.
class ZjGenerateUpgradeMemOrderTask : public ZjPayRequestTask<ZjUpgradeOrderRequest> {
 public:
  explicit ZjGenerateUpgradeMemOrderTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;
};

// 7. The user's store orders.
class ZjReqOrderIdTask : public ZjPayRequestTask<ZjOrderListRequest> {
 public:
  explicit ZjReqOrderIdTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner) {}
  void run() override;
};

// 8. Whether the user has bought in the store.
class ZjReqIsHaveAppleBuyTask : public ZjPayRequestTask<ZjIsHaveAppleBuyRequest> {
 public:
  explicit ZjReqIsHaveAppleBuyTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner) {}
  void run() override;
};

// 9. Credits a package order to a user, signed with the current time. Always sent once run.
class ZjRechargeUseridTask : public ZjPayRequestTask<ZjRechargeRequest> {
 public:
  explicit ZjRechargeUseridTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;
  void setPaySource(const std::string& v) { paySource_ = v; }

 private:
  std::string paySource_;  // kept, not sent
};

// 10. Whether the user has a monthly sign-up; the inner flag picks the delivery.
class ZjCheckHaveSignMonthlyTask : public ZjPayRequestTask<ZjCheckSignMonthlyRequest> {
 public:
  explicit ZjCheckHaveSignMonthlyTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner) {}
  void run() override;
  void setInner(bool v) { inner_ = v; }
  void setPlatformType(int32_t v) { platformType_ = v; }

 private:
  bool inner_ = false;
  int32_t platformType_ = 0;
};

// 11. Cancels a monthly sign-up.
class ZjUnSignMonthlyBuyTask : public ZjPayRequestTask<ZjUnsignMonthlyRequest> {
 public:
  explicit ZjUnSignMonthlyBuyTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;
};

// 12. Reports a store receipt: a form POST. Always sent once run.
class ZjReportAppleReceiptTask : public ZjPayRequestTask<ZjReceiptReportRequest> {
 public:
  explicit ZjReportAppleReceiptTask(ZjAppStorePay* owner) : ZjPayRequestTask(owner, true) {}
  void run() override;

 private:
  zjexternal::ZjHttpReqPostString postRequest_;
};

}  // namespace zjpay
