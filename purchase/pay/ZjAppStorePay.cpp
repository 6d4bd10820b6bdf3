/*
 * Turns each pay request into a task for a background executor and hands the results to the
 * registered listeners. A request method fills its task through post and returns the task's id, or
 * 0 when nothing was queued; the outcome comes back later through the on... methods, which pass it
 * to a copy of the listener set. init has to run before the first request, since post refuses work
 * while the executor is not started. The source and client version are shared with running tasks
 * and are therefore read and written under config_.
 */
#include "purchase/pay/ZjAppStorePay.h"

#include "purchase/pay/ZjPayTasks.h"

namespace zjpay {
namespace {

// The pay way of every store request.
constexpr char kStorePayWay[] = "apple";

}  // namespace

ZjAppStorePay::ZjAppStorePay() = default;

// The order matters: uninit waits for the running task, which may still read the texts or deliver
// to listeners, and only then is the listener set emptied.
ZjAppStorePay::~ZjAppStorePay() {
  uninit();
  listeners_.clear();
}

// Nothing is left to do when a task ends, as results travel through the on... methods below.
void ZjAppStorePay::onTaskFinished(zjtasks::ZjTask*) {}

// ---- lifecycle and listeners

void ZjAppStorePay::init(const std::string& source, const std::string& clientVersion) {
  std::lock_guard<std::mutex> guard(config_);
  // A second init while the executor runs changes nothing: after init("a", "1"), init("b", "2")
  // leaves source "a" and version "1". New texts need an uninit first.
  if (executor_.isStarted()) return;
  clientVersion_ = clientVersion;
  source_ = source;
  // Started last, so that the first task already finds both texts set.
  executor_.start(0, this);
}

void ZjAppStorePay::uninit() {
  // Not under config_: the running task reads the texts while this waits for it.
  executor_.stop(this);
}

// The set holds plain pointers, so a listener has to be removed before it is destroyed.
void ZjAppStorePay::addListener(ZjPayListener* listener) { listeners_.add(listener); }

// A delivery already under way works on its own copy of the set, so a removed listener can still
// receive that one call.
void ZjAppStorePay::removeListener(ZjPayListener* listener) { listeners_.remove(listener); }

// Returns a copy made under the lock, so the caller's string does not change when a later init
// writes a new one.
std::string ZjAppStorePay::getSource() const {
  std::lock_guard<std::mutex> guard(config_);
  return source_;
}

std::string ZjAppStorePay::getClientVersion() const {
  std::lock_guard<std::mutex> guard(config_);
  return clientVersion_;
}

// ---- requests

template <class Task, class Fill>
int64_t ZjAppStorePay::post(Fill fill) {
  // Checked before the task is built, so a request made before init costs no allocation and
  // returns 0.
  if (!executor_.isStarted()) return 0;
  auto* task = new Task(this);
  // The task is filled completely before it is queued, so the executor never sees half of its
  // fields. It also runs before the request method returns, which is why the callers' lambdas may
  // capture their arguments by reference.
  fill(*task);
  // Read before the task is handed over, since it may have run and been deleted by the time post
  // returns.
  const int64_t id = task->getId();
  // From here on the executor owns the task (or it was deleted: the core stopped meanwhile).
  return executor_.post(task) ? id : 0;
}

int64_t ZjAppStorePay::reqProductIdList(const std::string& userId, const std::string& accessToken, int32_t buyType,
                                        int32_t vastype) {
  requests_.check();
  return post<ZjReqProductIdTask>([&](ZjReqProductIdTask& task) {
    task.setUserId(userId);
    task.setAccessToken(accessToken);
    task.setBuyType(buyType);
    task.setVastype(vastype);
  });
}

// The caller chooses the pay way here, whereas reqProductIdList sends none.
int64_t ZjAppStorePay::reqPriceList(const std::string& userId, const std::string& accessToken, int32_t buyType,
                                    int32_t vastype, const std::string& payWay) {
  requests_.check();
  return post<ZjReqPriceListTask>([&](ZjReqPriceListTask& task) {
    task.setUserId(userId);
    task.setAccessToken(accessToken);
    task.setBuyType(buyType);
    task.setVastype(vastype);
    task.setPayWay(payWay);
  });
}

// Uses the same task class as generateOrder, but with a product id and a fixed pay way. The
// product id returns to the listeners in onGenerateAppleOrderResult.
int64_t ZjAppStorePay::generateAppleOrder(const std::string& userId, const std::string& accessToken, int32_t vastype,
                                          const std::string& paySource, const std::string& productId) {
  requests_.check();
  return post<ZjGenerateBuyOrderTask>([&](ZjGenerateBuyOrderTask& task) {
    task.setUserId(userId);
    task.setAccessToken(accessToken);
    task.setVastype(vastype);
    task.setPaySource(paySource);
    task.setProductId(productId);  // a store order
    task.setPayWay(kStorePayWay);
    // The caller passes no month count for a store order; it goes out as 1 whatever the product.
    task.setMonths(1);
  });
}

int64_t ZjAppStorePay::generateOrder(const std::string& userId, const std::string& accessToken,
                                     const std::string& payWay, int32_t vastype, int32_t months,
                                     const std::string& paySource, const std::string& paramOne,
                                     const std::string& paramTwo, int32_t platformType, const std::string& extOne,
                                     const std::string& extTwo) {
  requests_.check();
  return post<ZjGenerateBuyOrderTask>([&](ZjGenerateBuyOrderTask& task) {
    task.setUserId(userId);
    task.setAccessToken(accessToken);
    task.setPayWay(payWay);
    task.setVastype(vastype);
    task.setMonths(months);
    task.setPaySource(paySource);
    // The platform decides which parameter is sent: with paramOne "x" and paramTwo "0", Alipay
    // sends only "0" and WeChat only "x". For any other platform neither is set, and the values
    // are dropped without an error.
    if (platformType == ZjPayPlatformAlipay) task.setParamTwo(paramTwo);
    if (platformType == ZjPayPlatformWeChat) task.setParamOne(paramOne);
    task.setExtOne(extOne);
    task.setExtTwo(extTwo);
  });
}

int64_t ZjAppStorePay::generateMonthlyOrder(const std::string& userId, const std::string& accessToken,
                                            const std::string& payWay, int32_t vastype, int32_t months,
                                            const std::string& paySource, const std::string& sessionId,
                                            const std::string& /*paramOne: not sent*/, const std::string& paramTwo,
                                            const std::string& backUrl, int32_t platformType) {
  requests_.check();
  return post<ZjGenerateMonthlyOrderTask>([&](ZjGenerateMonthlyOrderTask& task) {
    // Unlike generateOrder, this puts the platform on the task itself, along with the session id
    // and the return address.
    task.setPlatformType(platformType);
    task.setUserId(userId);
    task.setSessionId(sessionId);
    task.setAccessToken(accessToken);
    task.setPayWay(payWay);
    task.setVastype(vastype);
    task.setMonths(months);
    task.setPaySource(paySource);
    // The test is for the monthly Alipay value; for every other platform paramTwo stays unset.
    if (platformType == ZjPayPlatformAlipayMonthly) task.setParamTwo(paramTwo);
    task.setBackUrl(backUrl);
  });
}

// The order names a device instead of a buyer: neither user id nor access token is sent.
int64_t ZjAppStorePay::generateDeviceOrder(int32_t vastype, const std::string& paySource, const std::string& productId,
                                           const std::string& deviceId) {
  requests_.check();
  return post<ZjGenerDeviceBuyOrderTask>([&](ZjGenerDeviceBuyOrderTask& task) {
    task.setDeviceId(deviceId);
    task.setProductId(productId);
    task.setPayWay(kStorePayWay);
    task.setVastype(vastype);
    // Fixed for every device order; no argument feeds it.
    task.setOther2("1");
    task.setPaySource(paySource);
  });
}

// Counts in days where generateOrder counts in months. The platform picks between paramOne and
// paramTwo in the same way, so a change to that choice belongs in both methods.
int64_t ZjAppStorePay::generateUpgradeOrder(const std::string& userId, const std::string& accessToken,
                                            const std::string& payWay, int32_t vastype, int32_t days,
                                            const std::string& paySource, const std::string& paramOne,
                                            const std::string& paramTwo, int32_t platformType) {
  requests_.check();
  return post<ZjGenerateUpgradeMemOrderTask>([&](ZjGenerateUpgradeMemOrderTask& task) {
    task.setUserId(userId);
    task.setAccessToken(accessToken);
    task.setPayWay(payWay);
    task.setVastype(vastype);
    task.setDays(days);
    task.setPaySource(paySource);
    if (platformType == ZjPayPlatformAlipay) task.setParamTwo(paramTwo);
    if (platformType == ZjPayPlatformWeChat) task.setParamOne(paramOne);
  });
}

// Asks for store orders only, since the pay way is fixed; the user id is all the caller supplies.
int64_t ZjAppStorePay::reqOrderList(const std::string& userId) {
  requests_.check();
  return post<ZjReqOrderIdTask>([&](ZjReqOrderIdTask& task) {
    task.setUserId(userId);
    task.setPayWay(kStorePayWay);
  });
}

int64_t ZjAppStorePay::reqIsHaveAppleBuy(const std::string& userId) {
  requests_.check();
  return post<ZjReqIsHaveAppleBuyTask>([&](ZjReqIsHaveAppleBuyTask& task) {
    task.setUserId(userId);
    task.setPayWay(kStorePayWay);
  });
}

// The package order id is handed to the listeners again with the result. It is what ties an answer
// to its request, because the delivery does not carry the id returned here.
int64_t ZjAppStorePay::rechargeUserid(const std::string& userId, const std::string& packageOrderId,
                                      const std::string& paySource, const std::string& deviceId) {
  requests_.check();
  return post<ZjRechargeUseridTask>([&](ZjRechargeUseridTask& task) {
    task.setUserId(userId);
    task.setPackageOrderId(packageOrderId);
    task.setPaySource(paySource);
    task.setDeviceId(deviceId);
  });
}

namespace {

// Shared by both sign-up checks, so that they differ in nothing but the inner flag; a field added
// for one belongs here to reach the other.
void fillSignUpCheck(ZjCheckHaveSignMonthlyTask& task, bool inner, const std::string& userId,
                     const std::string& sessionId, const std::string& payWay, int32_t vastype, int32_t platformType) {
  task.setInner(inner);
  task.setUserId(userId);
  task.setSessionId(sessionId);
  task.setPayWay(payWay);
  task.setVastype(vastype);
  task.setPlatformType(platformType);
}

}  // namespace

int64_t ZjAppStorePay::checkSignMonthly(const std::string& userId, const std::string& sessionId,
                                        const std::string& payWay, int32_t vastype, int32_t platformType) {
  requests_.check();
  return post<ZjCheckHaveSignMonthlyTask>([&](ZjCheckHaveSignMonthlyTask& task) {
    fillSignUpCheck(task, false, userId, sessionId, payWay, vastype, platformType);
  });
}

// Sends the same fields as checkSignMonthly with inner set. The listeners have a separate callback
// for inner checks, so the two kinds of answer can be told apart.
int64_t ZjAppStorePay::innerCheckSignMonthly(const std::string& userId, const std::string& sessionId,
                                             const std::string& payWay, int32_t vastype, int32_t platformType) {
  requests_.check();
  return post<ZjCheckHaveSignMonthlyTask>([&](ZjCheckHaveSignMonthlyTask& task) {
    fillSignUpCheck(task, true, userId, sessionId, payWay, vastype, platformType);
  });
}

// Takes a session id and no access token, like the sign-up checks, but no platform: the pay way
// alone names the channel.
int64_t ZjAppStorePay::unsignMonthly(const std::string& userId, const std::string& sessionId,
                                     const std::string& payWay, int32_t vastype) {
  requests_.check();
  return post<ZjUnSignMonthlyBuyTask>([&](ZjUnSignMonthlyBuyTask& task) {
    task.setUserId(userId);
    task.setSessionId(sessionId);
    task.setPayWay(payWay);
    task.setVastype(vastype);
  });
}

// Carries no user id. The pay order id is passed on with the result, which lets a listener match
// the answer when several receipts are out.
int64_t ZjAppStorePay::reportReceipt(const std::string& receipt, const std::string& payOrderId,
                                     const std::string& transactionId) {
  requests_.check();
  return post<ZjReportAppleReceiptTask>([&](ZjReportAppleReceiptTask& task) {
    task.setReceipt(receipt);
    task.setPayOrderId(payOrderId);
    task.setTransactionId(transactionId);
  });
}

// ---- deliveries: every listener of a copy of the set gets its own copies of the arguments

void ZjAppStorePay::onReqProductIdResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message) {
  // Looping over a copy lets a listener add or remove listeners from inside its callback without
  // disturbing the loop; one added there hears only later results. The other deliveries follow the
  // same pattern.
  for (ZjPayListener* listener : listeners_.copy()) listener->onReqProductIdResult(code, fields, message);
}

void ZjAppStorePay::onReqPriceListResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onReqPriceListResult(code, fields, message);
}

void ZjAppStorePay::onReqUpgradePriceListResult(int32_t code, const ZjPayFieldMap& fields,
                                                const std::string& message) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onReqUpgradePriceListResult(code, fields, message);
}

void ZjAppStorePay::onGenerateAppleOrderResult(int32_t code, const ZjPayFieldMap& orderFields,
                                               const std::string& message, const ZjGenerateBuyOrderTask& task) {
  // Copied before the fields are built, so the listeners are those registered when the result came
  // in.
  const auto listeners = listeners_.copy();
  ZjPayFieldMap fields = orderFields;
  // The product id is taken from the task that asked, and it replaces any "productId" in the
  // answer. Fields {"orderId": "A1"} for product "p1" reach the listeners as {"orderId": "A1",
  // "productId": "p1"}. The answer is a const reference, hence the copy above.
  fields["productId"] = task.getProductId();
  for (ZjPayListener* listener : listeners) listener->onGenerateAppleOrderResult(code, fields, message);
}

// The order fields and the extra fields stay two maps, so a key present in both does not collide.
// The platform goes along because the listener has no task to ask for it.
void ZjAppStorePay::onGenerateOrderResult(int32_t code, const ZjPayFieldMap& orderFields,
                                          const ZjPayFieldMap& extFields, const std::string& message,
                                          int32_t platformType) {
  for (ZjPayListener* listener : listeners_.copy()) {
    listener->onGenerateOrderResult(code, orderFields, extFields, message, platformType);
  }
}

void ZjAppStorePay::onGenerateDeviceOrderResult(int32_t code, const ZjPayFieldMap& orderFields,
                                                const std::string& message, const std::string& productId) {
  const auto listeners = listeners_.copy();
  ZjPayFieldMap fields = orderFields;
  // Added as for a store order, except that the caller passes the product id itself rather than
  // the task.
  fields["productId"] = productId;
  for (ZjPayListener* listener : listeners) listener->onGenerateDeviceOrderResult(code, fields, message);
}

void ZjAppStorePay::onRechargeUseridResult(int32_t code, const std::string& message,
                                           const std::string& packageOrderId) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onRechargeUseridResult(code, message, packageOrderId);
}

// The code and fields go on unchanged, for failures too; judging the code is left to the listener.
void ZjAppStorePay::onReportReceiptResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message,
                                          const std::string& payOrderId) {
  for (ZjPayListener* listener : listeners_.copy()) {
    listener->onReportReceiptResult(code, fields, message, payOrderId);
  }
}

void ZjAppStorePay::onReqOrderListResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onReqOrderListResult(code, fields, message);
}

void ZjAppStorePay::onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, const std::string& message) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onReqIsHaveAppleBuyResult(code, purchaseFlag, message);
}

// Passes the platform with the status, so a listener that checked several channels knows which one
// is answered.
void ZjAppStorePay::onCheckSignMonthlyResult(int32_t code, int32_t platformType, const std::string& message,
                                             const std::string& status) {
  for (ZjPayListener* listener : listeners_.copy()) {
    listener->onCheckSignMonthlyResult(code, platformType, message, status);
  }
}

void ZjAppStorePay::onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, const std::string& message,
                                                  const std::string& status) {
  for (ZjPayListener* listener : listeners_.copy()) {
    listener->onInnerCheckSignMonthlyResult(code, platformType, message, status);
  }
}

// Carries neither pay way nor vastype, so a listener with more than one cancellation under way
// cannot tell them apart from the arguments.
void ZjAppStorePay::onUnsignMonthlyResult(int32_t code, const std::string& message) {
  for (ZjPayListener* listener : listeners_.copy()) listener->onUnsignMonthlyResult(code, message);
}

}  // namespace zjpay
