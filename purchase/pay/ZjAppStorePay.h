#pragma once
// The pay SDK's native core: the two texts every pay request carries (source and client
// version), one executor whose worker thread runs each request as a task (ZjPayTasks.h), and the
// listeners that hear every answer. The facade owns it:
//
//   zjpay::ZjAppStorePay core;
//   core.addListener(&listener);
//   core.init("ios_zebqo", "3.2.0");
//   int64_t id = core.reqProductIdList("42", "", 0, 5);   // the task id; 0 when not started
//   ...
//   core.removeListener(&listener);
//   core.uninit();   // returns once no task of the core runs: the core may be deleted at once
//
// Threads: construction, init, uninit, the listener operations and the request operations come
// from the application's main thread (any one thread will do; the request operations check that
// they stay on one sequence, and `detachRequests` lets a core be handed over). Tasks and the delivery
// operations run on the worker, one task at a time in the order posted; each delivery calls the
// listeners of a copy of the set, in ascending address order, outside the set's lock. A listener
// that blocks holds up every later task of the core.
#include <cstdint>
#include <mutex>
#include <string>

#include "purchase/pay/ZjPayListener.h"
#include "platform/core/ThreadChecks.h"
#include "purchase/pay/ZjPayProtocol.h"
#include "zjtasks/ZjCoreExecutor.h"
#include "zjtasks/ZjExecutorObserver.h"
#include "zjtasks/ZjListenerSet.h"

namespace zjpay {

class ZjGenerateBuyOrderTask;

class ZjAppStorePay : public zjtasks::ZjExecutorObserver {
 public:
  // Not started, empty texts, no listener, no executor.
  ZjAppStorePay();
  // Runs uninit; the listeners are not deleted.
  ~ZjAppStorePay() override;
  ZjAppStorePay(const ZjAppStorePay&) = delete;
  ZjAppStorePay& operator=(const ZjAppStorePay&) = delete;

  // Called by the executor after each task; nothing to do.
  void onTaskFinished(zjtasks::ZjTask* task) override;

  // ---- lifecycle and listeners
  // Keeps the texts and makes a new executor (no thread yet). Started already: nothing, the new
  // texts are ignored.
  void init(const std::string& source, const std::string& clientVersion);
  // Cancels every task (queued ones never run, the running one's transfer is aborted and it
  // delivers nothing), stops observing the executor, waits until the running task has returned
  // and hands the executor to the registry. Not started: nothing. The texts stay; a later init
  // starts again with a new executor.
  void uninit();
  // Each listener at most once; not owned. Listeners stay across uninit.
  void addListener(ZjPayListener* listener);
  void removeListener(ZjPayListener* listener);

  // The request operations bind to the sequence of the next one called (for a core handed over
  // to another thread).
  void detachRequests() { requests_.detach(); }

  // ---- requests: each posts one task and returns its id (process-wide, never 0); a core that is
  // not started posts nothing and returns 0. Numbers are sent as decimal text.
  int64_t reqProductIdList(const std::string& userId, const std::string& accessToken, int32_t buyType,
                           int32_t vastype);
  // buyType 0 answers through onReqPriceListResult, 1 through onReqUpgradePriceListResult, any
  // other is sent and answers nothing.
  int64_t reqPriceList(const std::string& userId, const std::string& accessToken, int32_t buyType, int32_t vastype,
                       const std::string& payWay);
  // A store order of one month, pay way "apple".
  int64_t generateAppleOrder(const std::string& userId, const std::string& accessToken, int32_t vastype,
                             const std::string& paySource, const std::string& productId);
  // platformType 1 sends paramOne (WeChat Pay), 2 paramTwo (Alipay); any other orders as the
  // store does, without a product id.
  int64_t generateOrder(const std::string& userId, const std::string& accessToken, const std::string& payWay,
                        int32_t vastype, int32_t months, const std::string& paySource, const std::string& paramOne,
                        const std::string& paramTwo, int32_t platformType, const std::string& extOne,
                        const std::string& extTwo);
  // platformType 21 or 22 (paramTwo is sent for 22 only, paramOne never); any other is sent and
  // answers nothing.
  int64_t generateMonthlyOrder(const std::string& userId, const std::string& accessToken, const std::string& payWay,
                               int32_t vastype, int32_t months, const std::string& paySource,
                               const std::string& sessionId, const std::string& paramOne, const std::string& paramTwo,
                               const std::string& backUrl, int32_t platformType);
  // A package order bound to the device; a send without status 200 is repeated up to three times.
  int64_t generateDeviceOrder(int32_t vastype, const std::string& paySource, const std::string& productId,
                              const std::string& deviceId);
  // platformType 1 or 2 as for generateOrder; any other is sent and answers nothing.
  int64_t generateUpgradeOrder(const std::string& userId, const std::string& accessToken, const std::string& payWay,
                               int32_t vastype, int32_t days, const std::string& paySource,
                               const std::string& paramOne, const std::string& paramTwo, int32_t platformType);
  int64_t reqOrderList(const std::string& userId);
  int64_t reqIsHaveAppleBuy(const std::string& userId);
  // Credits a package order to the user; the pay source is kept, not sent.
  int64_t rechargeUserid(const std::string& userId, const std::string& packageOrderId, const std::string& paySource,
                         const std::string& deviceId);
  int64_t checkSignMonthly(const std::string& userId, const std::string& sessionId, const std::string& payWay,
                           int32_t vastype, int32_t platformType);
  // The same query, answered through onInnerCheckSignMonthlyResult.
  int64_t innerCheckSignMonthly(const std::string& userId, const std::string& sessionId, const std::string& payWay,
                                int32_t vastype, int32_t platformType);
  int64_t unsignMonthly(const std::string& userId, const std::string& sessionId, const std::string& payWay,
                        int32_t vastype);
  int64_t reportReceipt(const std::string& receipt, const std::string& payOrderId, const std::string& transactionId);

  // ---- what the tasks read (on the worker; unchanged while tasks of the core exist)
  std::string getSource() const;
  std::string getClientVersion() const;

  // ---- deliveries, called by the tasks on the worker: every listener of a copy of the set
  void onReqProductIdResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message);
  void onReqPriceListResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message);
  void onReqUpgradePriceListResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message);
  // Sets "productId" of the order fields to the task's product id first.
  void onGenerateAppleOrderResult(int32_t code, const ZjPayFieldMap& orderFields, const std::string& message,
                                  const ZjGenerateBuyOrderTask& task);
  void onGenerateOrderResult(int32_t code, const ZjPayFieldMap& orderFields, const ZjPayFieldMap& extFields,
                             const std::string& message, int32_t platformType);
  // Sets "productId" of the order fields to the product id first.
  void onGenerateDeviceOrderResult(int32_t code, const ZjPayFieldMap& orderFields, const std::string& message,
                                   const std::string& productId);
  void onRechargeUseridResult(int32_t code, const std::string& message, const std::string& packageOrderId);
  void onReportReceiptResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message,
                             const std::string& payOrderId);
  void onReqOrderListResult(int32_t code, const ZjPayFieldMap& fields, const std::string& message);
  void onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, const std::string& message);
  void onCheckSignMonthlyResult(int32_t code, int32_t platformType, const std::string& message,
                                const std::string& status);
  void onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, const std::string& message,
                                     const std::string& status);
  void onUnsignMonthlyResult(int32_t code, const std::string& message);

 private:
  // Makes a task of the core, lets `fill` set its parameters and posts it: its id, or 0 when
  // the core is not started.
  template <class Task, class Fill>
  int64_t post(Fill fill);

  // Guards the texts and the decision to start.
  platform::SequenceChecker requests_;  // the request operations' sequence
  mutable std::mutex config_;
  std::string source_;
  std::string clientVersion_;

  zjtasks::ZjCoreExecutor executor_;
  zjtasks::ZjListenerSet<ZjPayListener> listeners_;
};

}  // namespace zjpay
