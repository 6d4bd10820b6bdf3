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
// The setters of the order tasks' channel parameters choose the platform type: the product id
// makes a store order (0), param one a WeChat Pay order (1), param two an Alipay order (2).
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

// 1. The store's product ids.
class ZjReqProductIdTask : public ZjPayTask {
 public:
  explicit ZjReqProductIdTask(ZjAppStorePay* owner) : ZjPayTask(owner) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setAccessToken(const std::string& v) { params_.accessToken = v; }
  void setBuyType(int32_t v) { params_.buyType = v; }
  void setVastype(int32_t v) { params_.vastype = v; }

 private:
  ZjProductIdRequest params_;
};

// 2. A price list: buy type 0 the purchase prices, 1 the upgrade offer; any other buy type is
// sent and delivers nothing.
class ZjReqPriceListTask : public ZjPayTask {
 public:
  explicit ZjReqPriceListTask(ZjAppStorePay* owner) : ZjPayTask(owner) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setAccessToken(const std::string& v) { params_.accessToken = v; }
  void setBuyType(int32_t v) { params_.buyType = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }

 private:
  ZjPriceListRequest params_;
};

// 3. An order of a signed-in user: a store order (0) or a WeChat Pay (1) or Alipay (2) order.
class ZjGenerateBuyOrderTask : public ZjPayTask {
 public:
  explicit ZjGenerateBuyOrderTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setAccessToken(const std::string& v) { params_.accessToken = v; }
  void setProductId(const std::string& v) {
    params_.productId = v;
    params_.platformType = ZjPayPlatformStore;
  }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setMonths(int32_t v) { params_.months = v; }
  void setPaySource(const std::string& v) { params_.paySource = v; }
  void setParamOne(const std::string& v) {
    params_.paramOne = v;
    params_.platformType = ZjPayPlatformWeChat;
  }
  void setParamTwo(const std::string& v) {
    params_.paramTwo = v;
    params_.platformType = ZjPayPlatformAlipay;
  }
  void setExtOne(const std::string& v) { params_.extOne = v; }
  void setExtTwo(const std::string& v) { params_.extTwo = v; }
  std::string getProductId() const { return params_.productId; }
  int32_t getPlatformType() const { return params_.platformType; }

 private:
  ZjBuyOrderRequest params_;
};

// 4. A monthly sign-up order: platform type 21 or 22 delivers, any other is sent and delivers
// nothing.
class ZjGenerateMonthlyOrderTask : public ZjPayTask {
 public:
  explicit ZjGenerateMonthlyOrderTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setPlatformType(int32_t v) { params_.platformType = v; }
  void setUserId(const std::string& v) { params_.userId = v; }
  void setSessionId(const std::string& v) { params_.sessionId = v; }
  void setAccessToken(const std::string& v) { params_.accessToken = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setMonths(int32_t v) { params_.months = v; }
  void setPaySource(const std::string& v) { params_.paySource = v; }
  void setParamTwo(const std::string& v) { params_.paramTwo = v; }
  void setBackUrl(const std::string& v) { params_.backUrl = v; }

 private:
  ZjMonthlyOrderRequest params_;
};

// 5. A package order, bound to the device: sent again, as the same GET, while the answer's
// status is not 200, three times at the most; delivers once.
class ZjGenerDeviceBuyOrderTask : public ZjPayTask {
 public:
  explicit ZjGenerDeviceBuyOrderTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setDeviceId(const std::string& v) { params_.deviceId = v; }
  void setProductId(const std::string& v) { params_.productId = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setOther2(const std::string& v) { params_.other2 = v; }
  void setPaySource(const std::string& v) { params_.paySource = v; }

 private:
  int32_t repeats_ = 0;
  int32_t repeatLimit_ = 3;
  ZjDeviceOrderRequest params_;
};

// 6. An upgrade order for the remaining days: platform type 1 or 2 delivers; 0 is sent and
// delivers nothing.
class ZjGenerateUpgradeMemOrderTask : public ZjPayTask {
 public:
  explicit ZjGenerateUpgradeMemOrderTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setAccessToken(const std::string& v) { params_.accessToken = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setDays(int32_t v) { params_.days = v; }
  void setPaySource(const std::string& v) { params_.paySource = v; }
  void setParamOne(const std::string& v) {
    params_.paramOne = v;
    params_.platformType = ZjPayPlatformWeChat;
  }
  void setParamTwo(const std::string& v) {
    params_.paramTwo = v;
    params_.platformType = ZjPayPlatformAlipay;
  }

 private:
  ZjUpgradeOrderRequest params_;
};

// 7. The user's store orders.
class ZjReqOrderIdTask : public ZjPayTask {
 public:
  explicit ZjReqOrderIdTask(ZjAppStorePay* owner) : ZjPayTask(owner) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }

 private:
  ZjOrderListRequest params_;
};

// 8. Whether the user has bought in the store.
class ZjReqIsHaveAppleBuyTask : public ZjPayTask {
 public:
  explicit ZjReqIsHaveAppleBuyTask(ZjAppStorePay* owner) : ZjPayTask(owner) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }

 private:
  ZjIsHaveAppleBuyRequest params_;
};

// 9. Credits a package order to a user, signed with the current time. Always sent once run.
class ZjRechargeUseridTask : public ZjPayTask {
 public:
  explicit ZjRechargeUseridTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setPackageOrderId(const std::string& v) { params_.packageOrderId = v; }
  void setDeviceId(const std::string& v) { params_.deviceId = v; }
  void setPaySource(const std::string& v) { paySource_ = v; }

 private:
  ZjRechargeRequest params_;
  std::string paySource_;  // kept, not sent
};

// 10. Whether the user has a monthly sign-up; the inner flag picks the delivery.
class ZjCheckHaveSignMonthlyTask : public ZjPayTask {
 public:
  explicit ZjCheckHaveSignMonthlyTask(ZjAppStorePay* owner) : ZjPayTask(owner) {}
  void run() override;
  void setInner(bool v) { inner_ = v; }
  void setUserId(const std::string& v) { params_.userId = v; }
  void setSessionId(const std::string& v) { params_.sessionId = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }
  void setPlatformType(int32_t v) { platformType_ = v; }

 private:
  bool inner_ = false;
  ZjCheckSignMonthlyRequest params_;
  int32_t platformType_ = 0;
};

// 11. Cancels a monthly sign-up.
class ZjUnSignMonthlyBuyTask : public ZjPayTask {
 public:
  explicit ZjUnSignMonthlyBuyTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setUserId(const std::string& v) { params_.userId = v; }
  void setSessionId(const std::string& v) { params_.sessionId = v; }
  void setPayWay(const std::string& v) { params_.payWay = v; }
  void setVastype(int32_t v) { params_.vastype = v; }

 private:
  ZjUnsignMonthlyRequest params_;
};

// 12. Reports a store receipt: a form POST. Always sent once run.
class ZjReportAppleReceiptTask : public ZjPayTask {
 public:
  explicit ZjReportAppleReceiptTask(ZjAppStorePay* owner) : ZjPayTask(owner, true) {}
  void run() override;
  void setReceipt(const std::string& v) { params_.receipt = v; }
  void setPayOrderId(const std::string& v) { params_.payOrderId = v; }
  void setTransactionId(const std::string& v) { params_.transactionId = v; }

 private:
  ZjReceiptReportRequest params_;
  zjexternal::ZjHttpReqPostString postRequest_;
};

}  // namespace zjpay
