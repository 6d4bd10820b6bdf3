// The store purchase through the pay facade: the order (a user's, or a package order without an
// account), the store payment, the receipt report with its retries, the two receipt files in
// Documents, and what a later start makes of what an earlier run left behind. Against the
// sandbox's pay and receipt services and the store's stand-in, on the main queue.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "platform/home/InjectedFaults.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSURL.h"
#include "platform/core/PropertyCoding.h"
#include "platform/device/DeviceState.h"
#include "platform/store/StoreKit.h"
#include "platform/store/receipt/StoreReceipt.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjAppStorePay.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/purchase/PayFacadeTestSupport.h"

namespace {

const std::string kMember = "10001";  // the sandbox's member
constexpr char kReceiptPath[] = "/appleIapAsynServlet";
constexpr char kOrderPath[] = "/phonepay/order/";

bool fileExists(const std::string& name) { return ::access(ZjPayAdapter::getFileDocumentPath(name).c_str(), F_OK) == 0; }

std::shared_ptr<NSDictionary> readFile(const std::string& name) {
  std::string bytes;
  if (platform::readWholeFile(ZjPayAdapter::getFileDocumentPath(name), bytes) != platform::FileRead::Read) return nullptr;
  return cast<NSDictionary>(platform::coding::decode(bytes));
}

std::optional<std::string> entry(const std::string& file, const std::string& key) {
  const auto d = readFile(file);
  const auto text = d ? cast<NSString>(d->objectForKey(key)) : nullptr;
  if (!text) return std::nullopt;
  return text->str();
}

void writeFile(const std::string& name, std::shared_ptr<NSDictionary> d) {
  ASSERT_TRUE(platform::writeFileAtomically(ZjPayAdapter::getFileDocumentPath(name), *platform::coding::encode(d)));
}

std::string receiptPath() { return NSBundle::mainBundle()->appStoreReceiptURL()->path(); }

// A receipt file of other bytes than the store's.
void writeReceipt(const std::string& bytes) {
  const std::string path = receiptPath();
  ASSERT_TRUE(platform::AppHome::ensureFolder(path.substr(0, path.rfind('/'))));
  ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
}

// What the delegate heard: pay states (with whether the unreported-receipt record existed at
// that moment) and pay order ids (with the store's transaction count and the latest order id
// on file at that moment).
class StoreDelegate : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(StoreDelegate, NSObject)
 public:
  std::vector<long long> codes;
  std::vector<std::string> messages;
  std::vector<bool> recordThen;
  std::vector<std::string> orderIds;
  std::size_t storeTransactionsAtOrder = 0;
  std::optional<std::string> latestOrderIdAtOrder;

  void state(long long code, std::string message, Id) {
    codes.push_back(code);
    messages.push_back(message);
    recordThen.push_back(fileExists(kUnreportReceiptDataFile));
  }
  void order(std::string id) {
    orderIds.push_back(id);
    storeTransactionsAtOrder = SKPaymentQueue::defaultQueue()->transactions()->count();
    latestOrderIdAtOrder = entry(kReceiptCheckInfoFile, "latestOrderId");
  }
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& message,
                                               const std::shared_ptr<NSError>& error) override {
    state(code, message, error);
  }
  void onGenerateOrderidResult(const std::string& orderId) override {
    order(orderId);
  }
};

using paytest::Codes;

struct StorePurchase : paytest::PayFacadeFixture<StoreDelegate> {
  void buy() { facade->buyProductWithProductUseridReferfromVasType(product, kMember, "main_pay", 5); }
  // Buys and waits until the payment waits for the buyer in the store.
  void buyUntilPurchasing() {
    const std::size_t before = seen(PayStatePurchasing);
    buy();
    ASSERT_TRUE(waitForCode(PayStatePurchasing, before + 1));
  }
  // Buys, and the buyer cancels in the store.
  void buyAndCancel() {
    buyUntilPurchasing();
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->failTransactionWithCode(SKErrorPaymentCancelled));
    ASSERT_TRUE(waitForCode(PayStateBuyFailed));
  }
  // Finishes what the store still holds.
  void clearStore() {
    auto queue = SKPaymentQueue::defaultQueue();
    const auto left = queue->transactions();
    for (const auto& t : *left) queue->finishTransaction(cast<SKPaymentTransaction>(t));
    env.runUntilIdle();
  }
  std::vector<sandbox::PayOrder> paidOrders() {
    std::vector<sandbox::PayOrder> out;
    for (const auto& o : services.payService().orders())
      if (o.paid) out.push_back(o);
    return out;
  }
};

}  // namespace

TEST_F(StorePurchase, AWholePurchaseIsOrderedPaidReportedAndForgotten) {
  start();
  env.runUntilIdle();
  EXPECT_TRUE(delegate->codes.empty()) << "nothing to pick up at the first start";
  buyUntilPurchasing();
  ASSERT_EQ(delegate->orderIds.size(), 1u);
  const std::string orderId = delegate->orderIds[0];
  EXPECT_EQ(delegate->latestOrderIdAtOrder, orderId) << "the order id is on file before the payment exists";
  EXPECT_EQ(delegate->storeTransactionsAtOrder, 0u);

  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(waitForCode(PayStateAllDone));
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateVerifying, PayStateAllDone}));
  EXPECT_EQ(delegate->messages.back(), "购买所有流程成功");
  EXPECT_EQ(delegate->recordThen, (std::vector<bool>{false, true, false}))
      << "the record is written before the report and deleted on Y";
  EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
  const auto receipt = ZjPayAdapter::receiptData();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(entry(kReceiptCheckInfoFile, "receiptMd5"), ZjPayAdapter::md5(*receipt));
  EXPECT_EQ(entry(kReceiptCheckInfoFile, "latestOrderId"), orderId);
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u) << "the transaction is finished";
  ASSERT_EQ(paidOrders().size(), 1u);
  EXPECT_EQ(paidOrders()[0].payOrderId, orderId);
  ASSERT_FALSE(server().requests(kReceiptPath).empty());
  const auto report = server().requests(kReceiptPath).back();
  EXPECT_EQ(report.formParam("orderId"), orderId);
  EXPECT_EQ(report.formParam("receiptData"), *receipt);
  EXPECT_FALSE(report.formParam("transactionId").empty());

  // Owner-only files; the purchase record is gone, so a second purchase is not refused.
  for (const char* name : {kReceiptCheckInfoFile}) {
    struct stat st {};
    ASSERT_EQ(::stat(ZjPayAdapter::getFileDocumentPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  buyUntilPurchasing();
  EXPECT_EQ(delegate->orderIds.size(), 2u);
}

// A subscriber of some years: the receipt lists 99 earlier renewals, so the report of the 100th
// purchase is a form body of more than 16 KB. It is read whole, accepted and pays the order.
TEST_F(StorePurchase, AReceiptOfAHundredTransactionsIsReportedAndAccepted) {
  platform::store::StoreReceipt earlier;
  for (int i = 1; i <= 99; ++i)
    earlier.transactions.push_back({"19000000000" + std::to_string(10000 + i), i == 1 ? "" : "1900000000010001",
                                    product->productIdentifier(), "2016-05-01 10:00:00"});
  writeReceipt(earlier.file());
  start();
  buyUntilPurchasing();
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(waitForCode(PayStateAllDone));
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateVerifying, PayStateAllDone}));

  const auto reports = server().requests(kReceiptPath);
  ASSERT_EQ(reports.size(), 1u) << "accepted at the first report";
  EXPECT_GT(reports[0].body.size(), 16000u);
  EXPECT_EQ(reports[0].answerStatus, 200);
  const auto reported = platform::store::StoreReceipt::read(reports[0].formParam("receiptData"));
  ASSERT_TRUE(reported);
  ASSERT_EQ(reported->transactions.size(), 100u);
  ASSERT_EQ(paidOrders().size(), 1u);
  EXPECT_EQ(paidOrders()[0].payOrderId, delegate->orderIds.at(0));
  EXPECT_EQ(paidOrders()[0].transactionId, reported->transactions.back().transactionId);
}

TEST_F(StorePurchase, RefusalsComeInOrderBeforeAnyRecordOrOrder) {
  struct Case {
    const char* name;
    std::string user, source;
    bool started;
    const char* payments;
    long long code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"no user", "", "", false, "0", PayStateNoUser, "user不可为空"},
      {"no source", kMember, "", false, "0", PayStateNoReferFrom, "referfrom不可为空"},
      {"no core", kMember, "main_pay", false, "0", PayStateInitFailed, "初始化失败"},
      {"payments not allowed", kMember, "main_pay", true, "0", PayStateCannotPay, "当前不可购买（父母限制小孩等原因）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_STORE_PAYMENTS", c.payments));
    start();
    if (!c.started) facade->uninitZjPay();
    facade->buyProductWithProductUseridReferfromVasType(product, c.user, c.source, 5);
    env.runUntilIdle();
    EXPECT_EQ(delegate->codes, Codes{c.code});
    EXPECT_EQ(delegate->messages, std::vector<std::string>{c.message});
    facade->uninitZjPay();
  }
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_STORE_PAYMENTS", "1"));

  // Another purchase running: 814.
  start();
  buyUntilPurchasing();
  buy();
  EXPECT_EQ(delegate->codes.back(), PayStateOtherPurchase);
  EXPECT_EQ(server().requestCount(kOrderPath), 1u);
  end();

  // A receipt re-reported at start: 822 while it runs.
  writeFile(kReceiptCheckInfoFile, NSDictionary::make({{"latestOrderId", platform::str("ZJ-OLD")}}));
  writeReceipt("not the receipt of that purchase");
  start();
  buy();
  EXPECT_EQ(delegate->codes, (Codes{PayStateVerifying, PayStateHandlingLast}));
  ASSERT_FALSE(delegate->messages.empty());
  EXPECT_EQ(delegate->messages.back(), "正处理上次购买，稍后");
  EXPECT_EQ(server().requestCount(kOrderPath), 1u) << "no order for a refused purchase";
  EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
  ASSERT_TRUE(waitForCode(PayStateReportLastFailed));
}

TEST_F(StorePurchase, AnOrderRequestTheCoreDoesNotTakeEndsThePurchase) {
  // The core stopped under the facade: its order request gives no task id. The purchase fails
  // with 804 and is not left running, so the next one is not refused as a second purchase.
  start();
  facade->appStorePay()->uninit();
  buy();
  env.runUntilIdle();
  EXPECT_EQ(delegate->codes, Codes{PayStateOrderFailed});
  buy();
  env.runUntilIdle();
  EXPECT_EQ(delegate->codes, (Codes{PayStateOrderFailed, PayStateOrderFailed}));
  EXPECT_EQ(server().requestCount(kOrderPath), 0u);
}

TEST_F(StorePurchase, OrderAnswersThatStartNoPayment) {
  struct Case {
    const char* name;
    bool package;  // a purchase without an account
    std::string answer;
    long long code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"refused", false, R"({"ret":303,"msg":"用户不存在"})", PayStateOrderFailed, "生成productid订单错误:(用户不存在)"},
      {"empty order id", false, R"({"ret":0,"msg":"ok","userid":"10001","ext":"orderid="})", PayStateNoOrderId,
       "生成productid订单为空"},
      {"no order id", false, R"({"ret":0,"msg":"ok","userid":"10001"})", PayStateNoOrderId, "生成productid订单为空"},
      {"another user's", false, R"({"ret":0,"msg":"ok","userid":"10002","ext":"orderid=ZJ1"})", PayStateOrderFailed,
       "生成productid订单错误"},
      {"package refused", true, R"({"ret":301,"msg":"产品不存在"})", PayStateOrderFailed,
       "生成productid订单错误:(产品不存在)"},
      {"no package order id", true, R"({"ret":0,"msg":"ok","userid":"","ext":"orderid=ZJ1"})", PayStateNoOrderId,
       "业务订单号为空"},
      {"package without pay order id", true, R"({"ret":0,"msg":"ok","userid":"","orderid":"PKG1"})",
       PayStateNoOrderId, "渠道订单号为空"},
      {"package with an empty pay order id", true, R"({"ret":0,"msg":"ok","orderid":"PKG1","ext":"orderid="})",
       PayStateNoOrderId, "渠道订单号为空"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().setHandler(kOrderPath, paytest::jsonpHandler(c.answer));
    delegate->codes.clear();
    delegate->messages.clear();
    if (c.package) {
      facade->buyProductWithProductReferfromVasType(product, "main_pay", 5);
    } else {
      buy();
    }
    ASSERT_TRUE(env.runUntil([&] { return !delegate->codes.empty(); }));
    env.runUntilIdle();
    // One code each: the flags were cleared, so the next purchase is not refused.
    EXPECT_EQ(delegate->codes, Codes{c.code});
    EXPECT_EQ(delegate->messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(delegate->orderIds.empty());
    EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u);
    EXPECT_FALSE(entry(kReceiptCheckInfoFile, "latestOrderId"));
  }
}

TEST_F(StorePurchase, ReportAnswersRetryTwiceThenFailOrGiveUp) {
  struct Case {
    const char* name;
    int failures;
    int status;
    std::string body;
    long long last;
    bool recordKept, digestStored;
  };
  const std::vector<Case> cases{
      {"two network failures", 2, 500, "", PayStateAllDone, false, true},
      {"three network failures", 3, 500, "", PayStateReceiptNetworkError, true, false},
      {"refused with N", 3, 200, "<zjresult>N</zjresult>", PayStateReceiptRefused, false, true},
      {"another text", 3, 200, "<zjresult>Y</zjresult>\n", PayStateReceiptRefused, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    buyUntilPurchasing();
    failReports(c.failures, c.status, c.body);
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    ASSERT_TRUE(waitForCode(c.last));
    env.runUntilIdle();
    // Each attempt says 811; each retry says 817 once it has sent the next attempt.
    EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, 811, 811, 817, 811, 817, c.last}));
    EXPECT_EQ(fileExists(kUnreportReceiptDataFile), c.recordKept);
    EXPECT_EQ(entry(kReceiptCheckInfoFile, "receiptMd5").has_value(), c.digestStored);
    EXPECT_EQ(server().requestCount(kReceiptPath), 3u);
    end();
    // The next start reports a kept record (816) and, on Y, ends the re-report with 1.
    start();
    if (c.recordKept) {
      ASSERT_TRUE(waitForCode(PayStateReReportDone));
      EXPECT_EQ(delegate->codes, (Codes{PayStateReportLast, PayStateVerifying, PayStateReReportDone}));
      EXPECT_EQ(delegate->messages.back(), "购买补单成功");
      EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
    } else {
      env.runUntilIdle();
      EXPECT_TRUE(delegate->codes.empty()) << "an accepted or refused receipt is not reported again";
    }
    end();
    ::unlink(ZjPayAdapter::getFileDocumentPath(kReceiptCheckInfoFile).c_str());
    ::unlink(receiptPath().c_str());
    server().clearLog();
  }
}

TEST_F(StorePurchase, TheReceiptCheckAtStart) {
  // A changed receipt under a known order id that finally fails: 823 at once (no retry).
  writeFile(kReceiptCheckInfoFile, NSDictionary::make({{"latestOrderId", platform::str("ZJ-OLD")}}));
  writeReceipt("receipt bytes");
  failReports(1);
  start();
  ASSERT_TRUE(waitForCode(PayStateReportLastFailed));
  EXPECT_EQ(delegate->codes, (Codes{PayStateVerifying, PayStateReportLastFailed}));
  EXPECT_EQ(delegate->messages.back(), "上传上次票据失败");
  ASSERT_FALSE(server().requests(kReceiptPath).empty());
  const auto report = server().requests(kReceiptPath).back();
  EXPECT_EQ(report.formParam("orderId"), "ZJ-OLD");
  EXPECT_EQ(report.formParam("transactionId"), "");
  end();

  // Nothing is reported without an order id, or when the digest matches.
  for (const auto& info : {NSDictionary::make({{"latestOrderId", platform::str("")}}),
                           NSDictionary::make({{"latestOrderId", platform::str("ZJ-OLD")},
                                               {"receiptMd5", platform::str(ZjPayAdapter::md5(*ZjPayAdapter::receiptData()))}})}) {
    writeFile(kReceiptCheckInfoFile, info);
    start();
    env.runUntilIdle();
    EXPECT_TRUE(delegate->codes.empty());
    buyAndCancel();  // the re-report flag was cleared at once
    end();
  }
  EXPECT_EQ(server().requestCount(kReceiptPath), 1u);
}

TEST_F(StorePurchase, EndingTheApplicationBetweenStepsLosesNoPayment) {
  enum class EndAt { AfterOrder, AfterApproval, AfterRecord };
  for (const auto at : {EndAt::AfterOrder, EndAt::AfterApproval, EndAt::AfterRecord}) {
    SCOPED_TRACE(static_cast<int>(at));
    const auto paidBefore = paidOrders().size();
    start();
    buyUntilPurchasing();
    const std::string orderId = delegate->orderIds.at(0);
    if (at == EndAt::AfterApproval) {
      ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    }
    if (at == EndAt::AfterRecord) {
      // The report is on its way when the application ends: its answer is held.
      server().hold(kReceiptPath);
      ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
      ASSERT_TRUE(waitForCode(PayStateVerifying));
      ASSERT_TRUE(server().waitForHeld(kReceiptPath, 1));
      ASSERT_TRUE(fileExists(kUnreportReceiptDataFile));
    }
    end();
    server().release(kReceiptPath);
    // Approved while the application did not run.
    if (at == EndAt::AfterOrder) {
      ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
      env.runUntilIdle();
    }

    start();
    ASSERT_TRUE(waitForCode(PayStateReReportDone)) << testing::PrintToString(delegate->codes) << " reports "
                                                   << server().requestCount(kReceiptPath);
    env.runUntilIdle();
    if (at == EndAt::AfterRecord) {
      EXPECT_EQ(delegate->codes, (Codes{PayStateReportLast, PayStateVerifying, PayStateReReportDone}));
      EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 0u);
    } else {
      // The receipt check reports the changed receipt; the store's transaction has no record.
      EXPECT_EQ(delegate->codes, (Codes{PayStateVerifying, PayStateAbnormal, PayStateReReportDone}));
      EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactions()->count(), 1u) << "left to the store";
    }
    const auto paid = paidOrders();
    ASSERT_EQ(paid.size(), paidBefore + 1);
    EXPECT_EQ(paid.back().payOrderId, orderId);
    EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
    end();
    // Nothing more at the next start but the store's unmatched transaction.
    start();
    env.runUntilIdle();
    EXPECT_EQ(delegate->codes, at == EndAt::AfterRecord ? Codes{} : Codes{PayStateAbnormal});
    clearStore();
    end();
    ::unlink(ZjPayAdapter::getFileDocumentPath(kReceiptCheckInfoFile).c_str());
    ::unlink(receiptPath().c_str());
  }
}

TEST_F(StorePurchase, AnUnmatchedTransactionDoesNotHoldUpTheNextOne) {
  start();
  buyUntilPurchasing();
  auto queue = SKPaymentQueue::defaultQueue();
  queue->removeTransactionObserver(facade);
  const auto approved = queue->approveTransaction();
  ASSERT_TRUE(approved);
  env.runUntilIdle();
  const auto stranger = std::make_shared<SKPaymentTransaction>(
      "T-STRANGER", std::make_shared<SKPayment>("com.dorvik.velnoria.vas204.month1"), SKPaymentTransactionStatePurchased);
  facade->paymentQueueUpdatedTransactions(queue, NSArray::make({stranger, approved}));
  ASSERT_TRUE(waitForCode(PayStateAllDone));
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateAbnormal, PayStateVerifying, PayStateAllDone}));
  EXPECT_EQ(queue->transactions()->count(), 0u) << "the matched one is finished";
  ASSERT_FALSE(server().requests(kReceiptPath).empty());
  EXPECT_EQ(server().requests(kReceiptPath).back().formParam("transactionId"), approved->transactionIdentifier());
  EXPECT_EQ(paidOrders().size(), 1u);
}

TEST_F(StorePurchase, ATransactionWithoutIdentifierIsStoredUnderItsOriginals) {
  start();
  buyUntilPurchasing();
  auto queue = SKPaymentQueue::defaultQueue();
  queue->removeTransactionObserver(facade);
  const auto approved = queue->approveTransaction();
  env.runUntilIdle();
  failReports(3);
  const auto restored = std::make_shared<SKPaymentTransaction>("", approved->payment(), SKPaymentTransactionStateRestored,
                                                                approved);
  facade->paymentQueueUpdatedTransactions(queue, NSArray::make({restored}));
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateVerifying, PayStateRestored}));
  EXPECT_EQ(entry(kUnreportReceiptDataFile, "transactionId"), approved->transactionIdentifier());
  EXPECT_EQ(entry(kUnreportReceiptDataFile, "orderId"), delegate->orderIds.at(0));
  EXPECT_FALSE(entry(kUnreportReceiptDataFile, "busnessOrderId"));
  ASSERT_TRUE(server().waitForRequests(kReceiptPath, 1));
  EXPECT_EQ(server().requests(kReceiptPath).front().formParam("transactionId"), "");
  ASSERT_TRUE(waitForCode(PayStateReceiptNetworkError));
}

TEST_F(StorePurchase, APurchaseAfterAFinalFailureReportsTheOwedReceiptFirst) {
  // The next purchase asked, by a signed-in user or without an account.
  const std::vector<std::pair<const char*, std::function<void()>>> nextPurchases{
      {"store purchase", [&] { buy(); }},
      {"package purchase", [&] { facade->buyProductWithProductReferfromVasType(product, "main_pay", 5); }},
  };
  for (const auto& [name, purchase] : nextPurchases) {
    SCOPED_TRACE(name);
    const auto paidBefore = paidOrders().size();
    start();
    buyUntilPurchasing();
    failReports(3);
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    ASSERT_TRUE(waitForCode(PayStateReceiptNetworkError)) << testing::PrintToString(delegate->codes);
    const auto orders = server().requestCount(kOrderPath);
    delegate->codes.clear();

    purchase();
    EXPECT_EQ(delegate->codes, (Codes{PayStateReportLast, PayStateVerifying, PayStateHandlingLast}));
    EXPECT_EQ(server().requestCount(kOrderPath), orders) << "refused before any order";
    ASSERT_TRUE(waitForCode(PayStateReReportDone)) << "the owed receipt is the store order's";
    EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
    EXPECT_EQ(paidOrders().size(), paidBefore + 1);
    buyAndCancel();  // the next purchase starts; nothing is left in the store's queue
    end();
  }
}

TEST_F(StorePurchase, ADeviceWithoutAReceiptLeavesNoEmptyRecord) {
  start();
  buyUntilPurchasing();
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  // The store's update is on its way; the receipt goes first.
  ASSERT_EQ(::unlink(receiptPath().c_str()), 0);
  ASSERT_TRUE(waitForCode(PayStateNoReceipt));
  env.runUntilIdle();
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateNoReceipt}));
  EXPECT_EQ(delegate->recordThen.back(), false) << "the empty record is gone";
  EXPECT_EQ(server().requestCount(kReceiptPath), 0u);
  end();

  // The next start runs the receipt check: no receipt, nothing reported, no 816 or 810.
  start();
  env.runUntilIdle();
  EXPECT_TRUE(delegate->codes.empty());
  buyUntilPurchasing();
}

TEST_F(StorePurchase, AFailedFileWriteLeavesTheOldFileWhole) {
  // A full disk at every write of one file: the purchase still ends, the file is as it was.
  for (const char* failing : {kReceiptCheckInfoFile, kUnreportReceiptDataFile}) {
    SCOPED_TRACE(failing);
    const auto old = NSDictionary::make({{"latestOrderId", platform::str("ZJ-OLD")},
                                         {"receiptMd5", platform::str("0123456789abcdef0123456789abcdef")}});
    writeFile(kReceiptCheckInfoFile, old);
    std::string before;
    ASSERT_EQ(platform::readWholeFile(ZjPayAdapter::getFileDocumentPath(kReceiptCheckInfoFile), before),
              platform::FileRead::Read);
    const std::string path = ZjPayAdapter::getFileDocumentPath(failing);
    const auto paidBefore = paidOrders().size();
    int failed = 0;
    platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& p) {
      return site == platform::FaultSite::FileWrite && p == path && ++failed > 0;
    });
    start();
    env.runUntilIdle();
    buyUntilPurchasing();
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    ASSERT_TRUE(waitForCode(PayStateAllDone));
    EXPECT_GT(failed, 0);
    EXPECT_EQ(paidOrders().size(), paidBefore + 1);
    std::string after;
    const auto read = platform::readWholeFile(path, after);
    if (std::string(failing) == kReceiptCheckInfoFile) {
      ASSERT_EQ(read, platform::FileRead::Read);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(read, platform::FileRead::Missing);
    }
    // No temporary file is left beside them.
    const std::string folder = path.substr(0, path.rfind('/'));
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = ::readdir(dir)) EXPECT_EQ(std::string(e->d_name).find(".tmp-"), std::string::npos);
    ::closedir(dir);
    platform::setFaultHookForTesting(nullptr);
    end();
    ::unlink(receiptPath().c_str());
  }
}

// An unreported-receipt record that cannot be written (a full disk, a read-only Documents folder)
// is kept for the run's retries: they send the receipt as they would from the file, and a report
// that still fails ends with its network failure. The next start finds the receipt through the
// receipt check.
TEST_F(StorePurchase, ARecordThatCannotBeWrittenIsStillRetried) {
  struct Case {
    const char* name;
    bool everyDocument;  // every write in Documents fails, else the record's alone
    int dropped;         // reports whose connection closes without an answer
    Codes codes;
  };
  const std::vector<Case> cases{
      {"the record unwritable, one report dropped", false, 1,
       {PayStatePurchasing, 811, 811, 817, PayStateAllDone}},
      {"Documents read-only, one report dropped", true, 1, {PayStatePurchasing, 811, 811, 817, PayStateAllDone}},
      {"the record unwritable, every report dropped", false, 3,
       {PayStatePurchasing, 811, 811, 817, 811, 817, PayStateReceiptNetworkError}},
  };
  const std::string documents = platform::AppHome::documents() + "/";
  const std::string record = ZjPayAdapter::getFileDocumentPath(kUnreportReceiptDataFile);
  // The hook runs on the report's worker thread too (its HTTP start).
  std::atomic<int> failed{0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failed = 0;
    platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& p) {
      const bool fails = site == platform::FaultSite::FileWrite && (c.everyDocument ? p.rfind(documents, 0) == 0 : p == record);
      if (fails) ++failed;
      return fails;
    });
    start();
    env.runUntilIdle();
    buyUntilPurchasing();
    const std::string orderId = delegate->orderIds.at(0);
    for (int i = 0; i < c.dropped; ++i) {
      sandbox::Answer drop;
      drop.dropConnection = true;
      server().enqueue(kReceiptPath, drop);
    }
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    // The end expected, or the empty receipt's.
    ASSERT_TRUE(env.runUntil([&] { return seen(c.codes.back()) + seen(PayStateNoReceipt) > 0; }));
    env.runUntilIdle();
    EXPECT_EQ(delegate->codes, c.codes);
    EXPECT_GT(failed.load(), 0);
    EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
    const auto receipt = ZjPayAdapter::receiptData();
    ASSERT_TRUE(receipt);
    const auto reports = server().requests(kReceiptPath);
    EXPECT_EQ(reports.size(), c.dropped < 3 ? static_cast<std::size_t>(c.dropped) + 1 : 3u);
    for (const auto& r : reports) {
      EXPECT_EQ(r.formParam("receiptData"), *receipt);
      EXPECT_EQ(r.formParam("orderId"), orderId);
      EXPECT_FALSE(r.formParam("transactionId").empty());
    }
    EXPECT_EQ(services.payService().order(orderId)->paid, c.dropped < 3);
    end();

    if (c.dropped == 3) {
      // The order id went on file before the payment; the receipt has changed since its digest.
      start();
      ASSERT_TRUE(waitForCode(PayStateReReportDone));
      EXPECT_EQ(delegate->codes, (Codes{PayStateVerifying, PayStateReReportDone}));
      ASSERT_FALSE(server().requests(kReceiptPath).empty());
      EXPECT_EQ(server().requests(kReceiptPath).back().formParam("orderId"), orderId);
      EXPECT_TRUE(services.payService().order(orderId)->paid);
      end();
    }
    platform::setFaultHookForTesting(nullptr);
    ::unlink(ZjPayAdapter::getFileDocumentPath(kReceiptCheckInfoFile).c_str());
    ::unlink(receiptPath().c_str());
    server().clearLog();
  }
}

TEST_F(StorePurchase, AnUnreadableFileIsSetAsideAndReadAsAbsent) {
  const std::string path = ZjPayAdapter::getFileDocumentPath(kUnreportReceiptDataFile);
  ASSERT_TRUE(platform::writeFileAtomically(path, "{ not a property list"));
  start();
  env.runUntilIdle();
  EXPECT_TRUE(delegate->codes.empty()) << "no record to report";
  EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
  std::string kept;
  ASSERT_EQ(platform::readWholeFile(path + ".unreadable", kept), platform::FileRead::Read);
  EXPECT_EQ(kept, "{ not a property list");
  buyUntilPurchasing();
}
