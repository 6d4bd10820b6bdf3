// The purchase without an account through the pay facade: the package order bound to the device
// id, the store payment, the accepted receipt kept as an encrypted package order id in
// "rechargeOrderList.plist", and the recharge that credits it to an account. Against the
// sandbox's pay, receipt and registration services and the store's stand-in, on the main queue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NSString+X.h"
#include "member/MemberVipStatus.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "platform/home/AtomicFile.h"
#include "platform/home/InjectedFaults.h"
#include "platform/core/PropertyCoding.h"
#include "platform/device/DeviceState.h"
#include "platform/device/UIDevice.h"
#include "platform/store/StoreKit.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/purchase/PayFacadeTestSupport.h"

namespace {

// Runs package purchases through the pay facade and compares what the recording delegate heard,
// what the files hold and what the sandbox received. The usual path is to start, buy, wait for the
// purchasing state, approve or fail the store payment, and wait for the package state that brings
// the package order id. A recharge then uses that id and, once it is credited, drops it from the
// list. The file helpers decode the stored bytes themselves, so a test can tell what is on disk
// from what the facade reports. Ending and starting the facade within a test plays an application
// restart.
const std::string kMember = "10001";  // the sandbox's member
constexpr char kOrderPath[] = "/phonepay/order/";
constexpr char kRechargePath[] = "/phonepay/usedOrder/";

std::string listPath() { return ZjPayAdapter::getFileDocumentPath(kRechargeOrderListFile); }
// Tests only that the file exists, not that it can be read or decoded.
bool fileExists(const std::string& name) { return ::access(ZjPayAdapter::getFileDocumentPath(name).c_str(), F_OK) == 0; }

// The texts of "rechargeOrderList.plist" as stored; nullopt without a readable array.
std::optional<std::vector<std::string>> storedEntries() {
  std::string bytes;
  if (platform::readWholeFile(listPath(), bytes) != platform::FileRead::Read) return std::nullopt;
  const auto list = cast<NSArray>(platform::coding::decode(bytes));
  if (!list) return std::nullopt;
  // A stored empty array gives an empty vector and not nullopt, so a test can tell an emptied list
  // from a missing file.
  std::vector<std::string> out;
  for (const auto& e : *list) out.push_back(platform::stringValue(e));
  return out;
}

// Stores the texts exactly as given, without encrypting them, so that a test can plant damaged
// entries among good ones.
void writeEntries(const std::vector<std::string>& entries) {
  auto list = NSMutableArray::make();
  for (const auto& e : entries) list->addObject(NSString::make(e));
  ASSERT_TRUE(platform::writeFileAtomically(listPath(), *platform::coding::encode(list)));
}

// A null array gives an empty vector, so an empty result does not tell the two apart.
std::vector<std::string> texts(const std::shared_ptr<NSArray>& array) {
  std::vector<std::string> out;
  if (array)
    for (const auto& e : *array) out.push_back(platform::stringValue(e));
  return out;
}

// The flag picks the direction: false encrypts, true decrypts. Comparing stored entries with this
// result relies on the same id encrypting to the same text each time.
std::string encrypted(const std::string& id) { return ZjPayAdapter::rechargeOrderAESIsDecode(id, false); }

// A text entry of one of the pay facade's dictionary files.
std::optional<std::string> fileEntry(const char* file, const std::string& key) {
  std::string bytes;
  if (platform::readWholeFile(ZjPayAdapter::getFileDocumentPath(file), bytes) != platform::FileRead::Read)
    return std::nullopt;
  const auto d = cast<NSDictionary>(platform::coding::decode(bytes));
  // A file that is no dictionary, a missing key and a value that is no text all end in nullopt.
  const auto text = d ? cast<NSString>(d->objectForKey(key)) : nullptr;
  if (!text) return std::nullopt;
  return text->str();
}

std::optional<std::string> unreportedEntry(const std::string& key) { return fileEntry(kUnreportReceiptDataFile, key); }
std::optional<std::string> receiptCheckEntry(const std::string& key) { return fileEntry(kReceiptCheckInfoFile, key); }

// What the delegate heard.
class PackageDelegate : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(PackageDelegate, NSObject)
 public:
  // Codes and messages are added in pairs, but some tests clear only the codes; after that an
  // index in one no longer fits the other.
  std::vector<long long> codes;
  std::vector<std::string> messages;
  std::vector<std::string> orderIds;
  std::vector<std::pair<long long, std::string>> packageStates;
  struct Recharge {
    long long code;
    std::string message, pkgOrderId;
  };
  std::vector<Recharge> recharges;
  // The package order id in the unreported-receipt record while the receipt was verified.
  std::optional<std::string> recordedPackageIdWhileVerifying;

  // Records the call in the order heard; the error object is ignored.
  void state(long long code, std::string message, Id) {
    codes.push_back(code);
    messages.push_back(message);
    // Has to be read inside the callback: the record is deleted once the receipt is accepted, so a
    // look after the purchase would find nothing.
    if (code == PayStateVerifying) recordedPackageIdWhileVerifying = unreportedEntry("busnessOrderId");
  }
  void order(std::string id) { orderIds.push_back(id); }
  void packageState(long long code, std::string id) { packageStates.emplace_back(code, id); }
  // Keeps the three values of one answer together, so a test can check that the id belongs to the
  // code it came with.
  void recharge(long long code, std::string message, std::string id) { recharges.push_back({code, message, id}); }
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& message,
                                               const std::shared_ptr<NSError>& error) override {
    state(code, message, error);
  }
  void onGenerateOrderidResult(const std::string& orderId) override {
    order(orderId);
  }
  void onNoUseridPayStateWithCodePkgOrderId(std::int64_t code, const std::string& packageOrderId) override {
    packageState(code, packageOrderId);
  }
  void onUseridRechargeResultErrorInfoPkgOrderId(std::int64_t code, const std::string& message,
                                                 const std::string& packageOrderId) override {
    recharge(code, message, packageOrderId);
  }
};

using paytest::Codes;
using paytest::plainAnswer;

struct PackagePurchase : paytest::PayFacadeFixture<PackageDelegate> {
  // The overload without a user id is what makes this a package order; the one with a user id buys
  // for an account.
  void buyPackage() { facade->buyProductWithProductReferfromVasType(product, "main_pay", 5); }
  void buyPackageUntilPurchasing() {
    // Counts the states heard so far, so that a second purchase in the same test waits for its own
    // state and is not satisfied by the first one's.
    const auto before = seen(PayStatePurchasing);
    buyPackage();
    ASSERT_TRUE(waitForCode(PayStatePurchasing, before + 1));
  }
  // Pays the package order and waits for its acceptance: the package order id.
  std::string buyPackageToAcceptance() {
    const auto before = delegate->packageStates.size();
    buyPackageUntilPurchasing();
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    EXPECT_TRUE(env.runUntil([&] { return delegate->packageStates.size() > before; }));
    // Without any package state the result is empty, which the caller has to check.
    return delegate->packageStates.empty() ? std::string() : delegate->packageStates.back().second;
  }
  // Waits for a total, not for new answers: after earlier recharges pass the size before the call
  // plus one.
  bool waitForRecharges(std::size_t n) { return env.runUntil([&] { return delegate->recharges.size() >= n; }); }
  // Gives a copy of the order as it is now, so look it up again after a step that changes it. An
  // unknown id gives nullopt.
  std::optional<sandbox::PayOrder> packageOrder(const std::string& packageOrderId) {
    for (const auto& o : services.payService().orders())
      if (o.kind == sandbox::PayOrderKind::Package && o.packageOrderId == packageOrderId) return o;
    return std::nullopt;
  }
};

}  // namespace

TEST_F(PackagePurchase, APaidPackageOrderIsKeptEncryptedAnnouncedAndRechargedOnce) {
  start();
  env.runUntilIdle();
  buyPackageUntilPurchasing();
  ASSERT_FALSE(server().requests(kOrderPath).empty());
  const auto order = server().requests(kOrderPath).back();
  EXPECT_EQ(order.param("other4"), ZjPayAdapter::currentDeviceId());
  // Goes through the raw query items because the key itself must be absent; an empty value would
  // not do.
  for (const auto& [key, value] : order.queryItems()) EXPECT_NE(key, "userid") << "a package order names no user";
  ASSERT_EQ(delegate->orderIds.size(), 1u);

  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(env.runUntil([&] { return !delegate->packageStates.empty(); }));
  // Gives a second announcement the chance to arrive before the count is checked.
  env.runUntilIdle();
  ASSERT_EQ(delegate->packageStates.size(), 1u);
  const auto [code, pkgOrderId] = delegate->packageStates[0];
  EXPECT_EQ(code, 2);
  const auto sold = packageOrder(pkgOrderId);
  ASSERT_TRUE(sold);
  EXPECT_TRUE(sold->paid);
  EXPECT_EQ(sold->payOrderId, delegate->orderIds[0]);
  EXPECT_EQ(sold->deviceId, ZjPayAdapter::currentDeviceId());
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateVerifying})) << "no pay state 0 for a package order";
  // The id was already on disk before the delegate was told of the acceptance, so a stop in
  // between would not lose it.
  EXPECT_EQ(delegate->recordedPackageIdWhileVerifying, pkgOrderId);
  // Once the receipt is accepted nothing is owed any more, so the record is gone.
  EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));

  // Kept encrypted, owner-only.
  const auto entries = storedEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_NE((*entries)[0], pkgOrderId);
  EXPECT_EQ(ZjPayAdapter::rechargeOrderAESIsDecode((*entries)[0], true), pkgOrderId);
  EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{pkgOrderId});
  struct stat st {};
  ASSERT_EQ(::stat(listPath().c_str(), &st), 0);
  // The mask removes the file type bits from the mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Credited to the user once: the sandbox checks the sign and the device.
  facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, pkgOrderId, "main_pay");
  ASSERT_TRUE(waitForRecharges(1));
  EXPECT_EQ(delegate->recharges[0].code, 0);
  EXPECT_EQ(delegate->recharges[0].pkgOrderId, pkgOrderId);
  EXPECT_TRUE(texts(facade->packageOrderIdList()).empty());
  // The copy fetched before the recharge would still show the order as not recharged.
  const auto credited = packageOrder(pkgOrderId);
  EXPECT_TRUE(credited->recharged);
  EXPECT_EQ(credited->userId, 10001u);
  EXPECT_EQ(services.memberService().account(10001)->profile["isVip"].asInt(), MemberVipStatuses::active);

  // The credited recharge removed the id, so it is put back by hand; otherwise the list would be
  // empty whatever 703 does.
  facade->savePackageOrderId(pkgOrderId);
  facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, pkgOrderId, "main_pay");
  ASSERT_TRUE(waitForRecharges(2));
  EXPECT_EQ(delegate->recharges[1].code, 703);
  EXPECT_EQ(delegate->recharges[1].message, "订单已使用");
  EXPECT_TRUE(texts(facade->packageOrderIdList()).empty()) << "703 drops the id as 0 does";
}

TEST_F(PackagePurchase, RefusalsComeInOrderBeforeAnyOrder) {
  struct Case {
    const char* name;
    std::string source;
    bool started;
    const char* payments;
    long long code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"no source", "", true, "1", PayStateNoReferFrom, "referfrom不可为空"},
      {"no core", "main_pay", false, "1", PayStateInitFailed, "初始化失败"},
      {"payments not allowed", "main_pay", true, "0", PayStateCannotPay, "当前不可购买（父母限制小孩等原因）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the start of each round, so the facade already runs under this setting when it is
    // asked to buy.
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_STORE_PAYMENTS", c.payments));
    start();
    env.runUntilIdle();
    // The facade object and its delegate stay in use without the core, which is how the refusal
    // can still be heard.
    if (!c.started) facade->uninitZjPay();
    facade->buyProductWithProductReferfromVasType(product, c.source, 5);
    env.runUntilIdle();
    // Each round expects exactly one code and clears nothing, so start has to leave the delegate's
    // lists empty.
    EXPECT_EQ(delegate->codes, Codes{c.code});
    EXPECT_EQ(delegate->messages, std::vector<std::string>{c.message});
    facade->uninitZjPay();
  }
  // The last case switched payments off; the purchases below need them again.
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_STORE_PAYMENTS", "1"));
  // All three refusals came before the pay service was asked for an order.
  EXPECT_EQ(server().requestCount(kOrderPath), 0u);

  // Another purchase running, a store one or a package one: 814.
  start();
  buyPackageUntilPurchasing();
  buyPackage();
  facade->buyProductWithProductUseridReferfromVasType(product, kMember, "main_pay", 5);
  // Nothing is run between the calls and this check, so both refusals must be heard within the
  // calls themselves.
  EXPECT_EQ(delegate->codes, (Codes{PayStatePurchasing, PayStateOtherPurchase, PayStateOtherPurchase}));
  // Only the first purchase reached the pay service.
  EXPECT_EQ(server().requestCount(kOrderPath), 1u);
}

TEST_F(PackagePurchase, AFailedStorePaymentStoresNothingAndTheNextPurchaseGoesThrough) {
  start();
  env.runUntilIdle();
  buyPackageUntilPurchasing();
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->failTransactionWithCode(SKErrorPaymentCancelled));
  ASSERT_TRUE(waitForCode(PayStateBuyFailed));
  env.runUntilIdle();
  EXPECT_TRUE(delegate->packageStates.empty());
  EXPECT_FALSE(fileExists(kRechargeOrderListFile));

  // Shows that the failed payment no longer counts as a running purchase, which would refuse this
  // one with 814.
  const std::string pkgOrderId = buyPackageToAcceptance();
  EXPECT_FALSE(pkgOrderId.empty());
  EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{pkgOrderId});
}

TEST_F(PackagePurchase, AnOwedPackageReceiptIsAcceptedAsAPackageOrder) {
  // The record is reported again at the next start, or when the next purchase is asked.
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "at start" : "at the next purchase");
    ::unlink(listPath().c_str());
    start();
    env.runUntilIdle();
    buyPackageUntilPurchasing();
    // Three failures use up the first report and both retries, which ends in the network error.
    // With two failures, as in the retry test below, the third report still succeeds.
    failReports(3);
    ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    ASSERT_TRUE(waitForCode(PayStateReceiptNetworkError));
    env.runUntilIdle();
    // The delegate has not heard the id yet, so the record is the only local place to read it
    // from.
    const auto pkgOrderId = unreportedEntry("busnessOrderId");
    ASSERT_TRUE(pkgOrderId);
    EXPECT_TRUE(delegate->packageStates.empty());
    EXPECT_FALSE(fileExists(kRechargeOrderListFile));
    const auto orders = server().requestCount(kOrderPath);
    if (atStart) {
      end();
      start();
    } else {
      // The delegate stays the same without a restart and still holds the codes of the first
      // purchase.
      delegate->codes.clear();
      // Asks for an account purchase on purpose: the owed receipt must still be accepted as a
      // package order and not be taken for this member's.
      facade->buyProductWithProductUseridReferfromVasType(product, kMember, "main_pay", 5);
    }
    ASSERT_TRUE(env.runUntil([&] { return !delegate->packageStates.empty(); }));
    env.runUntilIdle();
    // The purchase that triggered the report is itself turned away with the extra last code; at a
    // start there is no such purchase.
    const Codes heard = atStart ? Codes{PayStateReportLast, PayStateVerifying}
                                : Codes{PayStateReportLast, PayStateVerifying, PayStateHandlingLast};
    EXPECT_EQ(delegate->codes, heard);
    EXPECT_EQ(delegate->packageStates, (std::vector<std::pair<long long, std::string>>{{2, *pkgOrderId}}));
    EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{*pkgOrderId});
    EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));
    EXPECT_TRUE(packageOrder(*pkgOrderId)->paid);
    // Settling the owed receipt asked for no new order, and neither did the purchase that was
    // turned away.
    EXPECT_EQ(server().requestCount(kOrderPath), orders);
    end();
  }
}

TEST_F(PackagePurchase, APaymentTheApplicationNeverHeardOfIsCreditedToItsPackageOrderAtTheNextStart) {
  start();
  env.runUntilIdle();
  buyPackageUntilPurchasing();
  ASSERT_EQ(delegate->orderIds.size(), 1u);
  // Copied now, because the delegate is checked again only after a restart, when its lists start
  // afresh.
  const std::string payOrderId = delegate->orderIds[0];
  // The application stops while the store takes the payment: no unreported-receipt record.
  end();
  // Approved while the facade is ended, so no delegate hears of it and the store keeps the
  // transaction for the next start.
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  EXPECT_FALSE(fileExists(kUnreportReceiptDataFile));

  start();
  ASSERT_TRUE(env.runUntil([&] { return !delegate->packageStates.empty(); })) << "reported as a package order";
  env.runUntilIdle();
  std::optional<sandbox::PayOrder> sold;
  // Searched by pay order id, the only id known from before the stop; the package order id is then
  // read from the order found.
  for (const auto& o : services.payService().orders())
    if (o.kind == sandbox::PayOrderKind::Package && o.payOrderId == payOrderId) sold = o;
  ASSERT_TRUE(sold);
  EXPECT_TRUE(sold->paid);
  EXPECT_EQ(delegate->packageStates, (std::vector<std::pair<long long, std::string>>{{2, sold->packageOrderId}}));
  EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{sold->packageOrderId});
  // The recovered payment leaves no purchase record behind.
  EXPECT_EQ(facade->buyOrderList()->count(), 0u);

  // The package order stands beside its pay order until an order for an account replaces both.
  EXPECT_EQ(receiptCheckEntry("latestOrderId"), payOrderId);
  EXPECT_EQ(receiptCheckEntry("latestBusnessOrderId"), sold->packageOrderId);
  facade->buyProductWithProductUseridReferfromVasType(product, kMember, "main_pay", 5);
  ASSERT_TRUE(waitForCode(PayStatePurchasing));
  EXPECT_EQ(receiptCheckEntry("latestOrderId"), delegate->orderIds.back());
  // The entry must be gone and not merely outdated: kept beside the new pay order, it would tie an
  // account purchase to the old package order.
  EXPECT_EQ(receiptCheckEntry("latestBusnessOrderId"), std::nullopt);
}

TEST_F(PackagePurchase, RetriesOfAPackageReportKeepOneRecordOfTheOrder) {
  start();
  env.runUntilIdle();
  buyPackageUntilPurchasing();
  failReports(2);
  // The third report, which succeeds, waits in the server until the record has been looked at:
  // its answer would otherwise race the look from the pay core's thread.
  auto reports = std::make_shared<std::atomic<int>>(0);
  // The counter is raised before the comparison: reports 1 and 2 give false and pass to their
  // scripted failures, report 3 gives true and is held. The hold must be set before the payment is
  // approved, as that starts the reports.
  server().hold("/appleIapAsynServlet", [reports](const sandbox::RecordedRequest&) { return ++*reports > 2; });
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
  ASSERT_TRUE(waitForCode(PayStateRetrying, 2));
  ASSERT_TRUE(server().waitForHeld("/appleIapAsynServlet", 1));
  // A retry that made a record of its own would raise this to 2 or 3.
  EXPECT_EQ(facade->buyOrderList()->count(), 1u) << "the retries found the purchase's own record";
  server().release("/appleIapAsynServlet");
  ASSERT_TRUE(env.runUntil([&] { return !delegate->packageStates.empty(); }));
  env.runUntilIdle();
  EXPECT_EQ(delegate->packageStates.size(), 1u);
  EXPECT_EQ(facade->buyOrderList()->count(), 0u) << "nothing left behind";
}

TEST_F(PackagePurchase, TheOrderListFile) {
  // The core is not started: saving, listing and removing ids works on the file alone.
  facade = ZjPayAdapter::instance();
  EXPECT_TRUE(texts(facade->packageOrderIdList()).empty()) << "no file, no ids";

  // The same id twice gives two equal entries; one removal drops both and keeps the others.
  facade->savePackageOrderId("PKG-A");
  facade->savePackageOrderId("PKG-A");
  facade->savePackageOrderId("PKG-B");
  // Entries are added at the end without a check for duplicates, so the stored order is the order
  // of the saves.
  EXPECT_EQ(storedEntries(), (std::vector<std::string>{encrypted("PKG-A"), encrypted("PKG-A"), encrypted("PKG-B")}));
  EXPECT_EQ(texts(facade->packageOrderIdList()), (std::vector<std::string>{"PKG-A", "PKG-A", "PKG-B"}));
  facade->removePackageOrderId("PKG-A");
  EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{"PKG-B"});
  facade->removePackageOrderId("PKG-B");
  EXPECT_EQ(storedEntries(), std::vector<std::string>{}) << "an empty array, not a missing file";

  // Entries that do not decrypt are left out of the list and kept by saves and removals.
  const std::vector<std::string> damaged{"not base64 at all", encrypted("PKG-A").substr(0, 8), ""};
  writeEntries({damaged[0], encrypted("PKG-A"), damaged[1], damaged[2], encrypted("PKG-B")});
  EXPECT_EQ(texts(facade->packageOrderIdList()), (std::vector<std::string>{"PKG-A", "PKG-B"}));
  facade->removePackageOrderId("PKG-A");
  facade->savePackageOrderId("PKG-C");
  // Of the five entries written, only PKG-A goes. The damaged ones stay where they were before
  // PKG-B, and PKG-C is added at the end.
  EXPECT_EQ(storedEntries(),
            (std::vector<std::string>{damaged[0], damaged[1], damaged[2], encrypted("PKG-B"), encrypted("PKG-C")}));
  struct stat st {};
  ASSERT_EQ(::stat(listPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A failed write keeps the old file whole.
  std::string before;
  ASSERT_EQ(platform::readWholeFile(listPath(), before), platform::FileRead::Read);
  int failed = 0;
  const std::string path = listPath();
  platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& p) {
    // The counter rises only for writes to this path, as the earlier conditions stop the
    // evaluation for others. The last comparison is then true, which makes the write fail.
    return site == platform::FaultSite::FileWrite && p == path && ++failed > 0;
  });
  facade->savePackageOrderId("PKG-D");
  facade->removePackageOrderId("PKG-B");
  // Taken out before the next write of the list; the hook also refers to locals of this test.
  platform::setFaultHookForTesting(nullptr);
  // One attempt for the save and one for the removal: a failed write is not tried again.
  EXPECT_EQ(failed, 2);
  std::string after;
  ASSERT_EQ(platform::readWholeFile(listPath(), after), platform::FileRead::Read);
  EXPECT_EQ(after, before);

  // A file that is no array is set aside, read as absent and never written over.
  ASSERT_TRUE(platform::writeFileAtomically(listPath(), "{ not a property list"));
  // This read is what moves the damaged file to the ".unreadable" name checked below.
  EXPECT_TRUE(texts(facade->packageOrderIdList()).empty());
  std::string kept;
  ASSERT_EQ(platform::readWholeFile(listPath() + ".unreadable", kept), platform::FileRead::Read);
  EXPECT_EQ(kept, "{ not a property list");
  facade->savePackageOrderId("PKG-E");
  // With the damaged file moved away, the save begins a new list that holds just this id.
  EXPECT_EQ(texts(facade->packageOrderIdList()), std::vector<std::string>{"PKG-E"});
}

TEST_F(PackagePurchase, RechargeAnswersAndRefusals) {
  start();
  env.runUntilIdle();
  struct Case {
    const char* name;
    std::string answer;
    long long code;
    std::string message;
    bool kept;
  };
  const std::vector<Case> cases{
      {"credited", R"({"ret":0,"msg":"操作成功"})", 0, "操作成功", false},
      {"credited before", R"({"ret":703,"msg":"订单已使用"})", 703, "订单已使用", false},
      {"refused", R"({"ret":1,"msg":"充值失败"})", 1, "充值失败", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removal first, because a save does not look for duplicates: an id left from an earlier round
    // would give two entries.
    facade->removePackageOrderId("PKG-R");
    facade->savePackageOrderId("PKG-R");
    // Used by the next recharge request, so it is queued just before the call in each round.
    server().enqueue(kRechargePath, plainAnswer(200, "application/json", c.answer));
    const auto n = delegate->recharges.size();
    facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, "PKG-R", "main_pay");
    ASSERT_TRUE(waitForRecharges(n + 1));
    const auto& heard = delegate->recharges.back();
    EXPECT_EQ(heard.code, c.code);
    EXPECT_EQ(heard.message, c.message);
    EXPECT_EQ(heard.pkgOrderId, "PKG-R");
    // The id is dropped for 0 and 703, where the order is used up. After a refusal it stays, so
    // the recharge can be tried again.
    EXPECT_EQ(texts(facade->packageOrderIdList()), c.kept ? std::vector<std::string>{"PKG-R"} : std::vector<std::string>{});
  }
  // The baseline for the calls below, which must not add a request.
  const auto sent = server().requestCount(kRechargePath);
  ASSERT_FALSE(server().requests(kRechargePath).empty());
  const auto request = server().requests(kRechargePath).back();
  EXPECT_EQ(request.param("userid"), kMember);
  EXPECT_EQ(request.param("orderid"), "PKG-R");
  EXPECT_EQ(request.param("deviceId"), ZjPayAdapter::currentDeviceId());

  // An empty user id: 801, nothing sent. No package order id, or no core: nothing at all.
  delegate->codes.clear();
  facade->rechargeUseridWithPkgOrderIdReferfrom("", "PKG-R", "main_pay");
  // Heard as a pay state and within the call itself, not as a recharge answer.
  EXPECT_EQ(delegate->codes, Codes{PayStateNoUser});
  ASSERT_FALSE(delegate->messages.empty());
  EXPECT_EQ(delegate->messages.back(), "user不可为空");
  facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, "", "main_pay");
  // With both ids empty the missing package order id decides: not even 801 is heard.
  facade->rechargeUseridWithPkgOrderIdReferfrom("", "", "main_pay");
  facade->uninitZjPay();
  facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, "PKG-R", "main_pay");
  env.runUntilIdle();
  // Still the single code from the first call, after an idle run that would have brought any late
  // answer.
  EXPECT_EQ(delegate->codes, Codes{PayStateNoUser});
  // One answer for each case above and none for the four calls after them.
  EXPECT_EQ(delegate->recharges.size(), cases.size());
  EXPECT_EQ(server().requestCount(kRechargePath), sent);
}

TEST_F(PackagePurchase, TheDeviceIdIsTheRegistrationCoresAndTheVendorsDigest) {
  const std::string vendor = UIDevice::currentDevice()->identifierForVendor();
  for (const char* constant : {"", "ABCDEF0123456789abcdef0"}) {
    SCOPED_TRACE(constant);
    // The setting changes while the process runs, so the device id has to be worked out from it at
    // each call; an id kept from the first round would fail the second.
    settings.set("VELNORIA_DEVICE_CONSTANT", constant);
    const std::string expectedConstant = *constant ? constant : "0123456789abcdefghijklm";
    // The digest is taken over the vendor id followed directly by the constant, with nothing
    // between them.
    EXPECT_EQ(ZjPayAdapter::currentDeviceId(), NSStringX::md5String(vendor + expectedConstant));
  }

  // The device account registered for a package order carries the same id.
  auto registration = ZjMemberRegistorIosAdapter::instance();
  registration->initZJMemberRegisteFrom(75, "velnoria_ios");
  ASSERT_TRUE(registration->registeByDeviceIdPkgOrderId("PKG-9"));
  // The registration goes out on its own after the call returns, so the request is waited for
  // before its parameters are read.
  ASSERT_TRUE(services.secureServer().waitForRequests("/regapi", 1));
  EXPECT_EQ(services.secureServer().requests("/regapi").back().param("deviceid"), ZjPayAdapter::currentDeviceId());
  // The registration core is a shared instance, so it is shut down here and not left running for
  // the next test.
  registration->uninitZjMemberRegiste();
}
