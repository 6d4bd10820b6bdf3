// The platform store's stand-in: payments that wait for the buyer, the receipt the operator's
// receipt service verifies, transactions kept across launches, and product requests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "platform/core/Crypto.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSURL.h"
#include "platform/device/DeviceState.h"
#include "platform/home/Settings.h"
#include "platform/store/StoreKit.h"
#include "platform/store/receipt/StoreReceipt.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/SandboxSettings.h"
#include "tests/support/Base64Rows.h"

namespace {

// Plays the buyer and the application against the payment queue, and checks what observers hear,
// what the receipt file holds and what product requests answer. A test buys a product, decides the
// payment's fate and runs the pending work before it reads the listener, because notifications
// arrive on a later turn. A relaunch drops the shared objects but keeps the home folder, so what
// is still there afterwards was stored. One test also sends the receipt over HTTP to the sandbox's
// pay service and watches the order become paid.
const std::string kMonth1 = "com.dorvik.velnoria.vas5.month1";
const std::string kMonth3 = "com.dorvik.velnoria.vas5.month3";

// What a transaction observer or a product request's delegate heard.
class Listener : public NSObject {
  VELNORIA_OBJECT(Listener, NSObject)
 public:
  // Values are copied when a notification arrives, so an earlier entry keeps its state whatever
  // happens to the transaction later. An errorCode of -1 means the transaction carried no error.
  struct Update {
    std::string id;
    std::string productId;
    std::int64_t state = -1;
    std::int64_t errorCode = -1;
  };
  std::vector<Update> updates;
  std::vector<std::string> removed;
  std::vector<std::string> products;
  std::vector<std::string> invalid;
  std::vector<std::string> requestEvents;
  std::shared_ptr<NSError> error;

  // Appends one entry for each transaction, so indexes into updates follow the order of delivery.
  // A failed ASSERT_TRUE returns from this method alone: the rest of the batch is not recorded,
  // and the test that caused the delivery goes on.
  void updated(Id, std::shared_ptr<NSArray> transactions) {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    for (const auto& item : *transactions) {
      auto t = cast<SKPaymentTransaction>(item);
      ASSERT_TRUE(t);
      updates.push_back({t->transactionIdentifier(), t->payment()->productIdentifier(), t->transactionState(),
                         t->error() ? t->error()->code() : -1});
    }
  }
  void removedTransactions(Id, std::shared_ptr<NSArray> transactions) {
    for (const auto& item : *transactions) {
      auto t = cast<SKPaymentTransaction>(item);
      ASSERT_TRUE(t);
      removed.push_back(t->transactionIdentifier());
    }
  }
  // The event is noted before the products are read, so requestEvents shows the response's place
  // relative to the finish. Products add up over several responses, while the invalid names are
  // replaced by the latest ones.
  void response(Id, std::shared_ptr<SKProductsResponse> r) {
    requestEvents.push_back("response");
    for (const auto& p : *r->products()) {
      auto product = cast<SKProduct>(p);
      ASSERT_TRUE(product);
      products.push_back(product->productIdentifier());
    }
    invalid = r->invalidProductIdentifiers();
  }
  void failed(Id, std::shared_ptr<NSError> e) {
    requestEvents.push_back("failed");
    error = e;
  }
  void finished(Id) { requestEvents.push_back("finished"); }

  // Queue notifications and product request callbacks are bound on the same class, so one listener
  // can serve as observer and as delegate.
  static void registerMethods(platform::MethodTable<Listener>& t) {
    t.method(SKPaymentTransactionObserver::paymentQueueUpdatedTransactions, &Listener::updated);
    t.method(SKPaymentTransactionObserver::paymentQueueRemovedTransactions, &Listener::removedTransactions);
    t.method(SKProductsRequestDelegate::productsRequestDidReceiveResponse, &Listener::response);
    t.method(SKProductsRequestDelegate::requestDidFailWithError, &Listener::failed);
    t.method(SKProductsRequestDelegate::requestDidFinish, &Listener::finished);
  }
};

// EVP_EncodeBlock writes four characters for every three bytes begun, plus a closing NUL, which is
// what the extra byte is for. Four input bytes need 4 * 2 + 1 = 9; the call returns 8 and the
// resize drops the NUL. Empty input gives an empty string.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Escapes everything but letters and digits. Base64 text needs this, since a bare "+" in a form
// body is read as a space; here it becomes "%2B", and "=" becomes "%3D". The loop takes unsigned
// characters because isalnum is undefined for negative values.
std::string formEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Gives 32 lower-case digits, or an empty string when no digest could be made. Each byte is padded
// to two digits, so 0x0a becomes "0a" and the length stays fixed.
std::string md5Hex(const std::string& text) {
  const auto digest = platform::crypto::digest(platform::crypto::Digest::MD5, platform::crypto::bytesOf(text));
  std::string out;
  if (!digest) return out;
  for (auto b : *digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// The environment is declared before the observer, so it is constructed first and destroyed last.
struct StoreKitTest : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<Listener> observer = std::make_shared<Listener>();

  // Product requests fail when the network is "none", so a known setting is put in place first. If
  // that is refused, the test body does not run.
  void SetUp() override { ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "wifi")); }

  static std::shared_ptr<SKPaymentQueue> queue() { return SKPaymentQueue::defaultQueue(); }
  static std::string receiptPath() { return NSBundle::mainBundle()->appStoreReceiptURL()->path(); }
  // A missing file, an unreadable one and an empty one all give an empty string, so a comparison
  // with "" cannot tell them apart.
  static std::string receiptFile() {
    std::string bytes;
    return platform::readWholeFile(receiptPath(), bytes) == platform::FileRead::Read ? bytes : std::string();
  }
  // A new launch of the application: the shared objects go, the home folder stays.
  void relaunch() {
    // Pending deliveries run while the old launch's objects still exist, so none is left over for
    // the next launch. Observers have to be added again afterwards.
    env.runUntilIdle();
    env.resetSharedObjects();
  }
  // Relies on the queue appending new transactions: the last one is taken as the one just bought.
  // Pending work has run on return, so observers have already heard its first state. That state
  // may be a failure, for an unknown product or when payments are not allowed; the identifier is
  // returned all the same.
  std::string buy(const std::string& productId) {
    queue()->addPayment(std::make_shared<SKPayment>(productId));
    env.runUntilIdle();
    auto added = cast<SKPaymentTransaction>(queue()->transactions()->lastObject());
    if (!added) {
      ADD_FAILURE() << "no transaction for " << productId;
      return "";
    }
    return added->transactionIdentifier();
  }
};

}  // namespace

TEST_F(StoreKitTest, AnApprovedPurchaseJoinsTheReceiptThatTheReceiptServiceAccepts) {
  // The store signs the receipt and the sandbox checks it, each with its own settings table.
  // Withholding a name in just one of them could leave the two sides with different keys.
  for (const char* name : {"VELNORIA_PAY_RECEIPT_SIGN", "VELNORIA_STORE_RECEIPT_KEY"}) {
    platform::Settings::withhold(name);  // both sides' built-in keys
    sandbox::SandboxSettings::withhold(name);
  }
  sandbox::OperatorSandbox services;
  httplib::Client client("127.0.0.1", services.server().port());
  auto order = client.Get("/phonepay/order/?userid=10002&payway=apple&other1=" + kMonth1 +
                          "&other2=1&vastype=5&source=ios_zebqo&clientVersion=3.2.0&callback=callback");
  ASSERT_TRUE(order);
  Json::Value answer;
  // The answer is wrapped as callback(...): nine characters before the JSON and one after it, ten
  // in all. For "callback({})", twelve characters long, substr(9, 2) leaves "{}".
  ASSERT_TRUE(Json::Reader().parse(order->body.substr(9, order->body.size() - 10), answer)) << order->body;
  const std::string orderId = answer["orderid"].asString();
  ASSERT_FALSE(orderId.empty());
  // The sign covers the order, the transaction and the version, not the receipt. An edited receipt
  // is therefore sent with a matching sign, and its refusal comes from the receipt itself. The
  // fields are signed as plain text, in this order.
  auto report = [&](const std::string& receiptText, const std::string& transactionId) {
    const std::string sign = md5Hex("orderId=" + orderId + "&transactionId=" + transactionId + "&version=1.0.1" +
                                    "0123456789abcde");
    auto res = client.Post("/appleIapAsynServlet",
                           "orderId=" + orderId + "&transactionId=" + transactionId +
                               "&version=1.0.1&receiptData=" + formEncoded(receiptText) + "&signMsg=" + sign,
                           "application/x-www-form-urlencoded");
    return res ? res->body : std::string("(no answer)");
  };

  EXPECT_EQ(receiptFile(), "") << "no purchase, no receipt";
  queue()->addTransactionObserver(observer);
  const std::string id = buy(kMonth1);
  ASSERT_EQ(observer->updates.size(), 1u);
  EXPECT_EQ(observer->updates[0].state, SKPaymentTransactionStatePurchasing);
  EXPECT_EQ(observer->updates[0].productId, kMonth1);
  EXPECT_EQ(receiptFile(), "") << "a purchasing transaction is not in the receipt";

  ASSERT_TRUE(queue()->approveTransaction());
  env.runUntilIdle();
  ASSERT_EQ(observer->updates.size(), 2u);
  EXPECT_EQ(observer->updates[1].id, id);
  EXPECT_EQ(observer->updates[1].state, SKPaymentTransactionStatePurchased);
  const auto receipt = platform::store::StoreReceipt::readFile(receiptFile());
  ASSERT_TRUE(receipt);
  ASSERT_EQ(receipt->transactions.size(), 1u);
  EXPECT_EQ(receipt->transactions[0].transactionId, id);
  EXPECT_EQ(receipt->transactions[0].productId, kMonth1);
  EXPECT_EQ(receipt->transactions[0].purchaseDate, "2026-01-15 08:00:00");

  // One byte changed anywhere in the payload breaks its signature.
  std::string edited = receiptFile();
  const auto at = edited.find(id);
  ASSERT_NE(at, std::string::npos);
  // The new character differs from the old one in either case, and the length stays the same.
  edited[at] = edited[at] == '1' ? '2' : '1';
  // The edited receipt goes first, while the order is still unpaid. The same order and identifier
  // are then accepted with the intact file, so the changed byte is the sole difference between the
  // two reports.
  EXPECT_EQ(report(base64(edited), id), "<zjresult>N</zjresult>");
  EXPECT_FALSE(services.payService().order(orderId)->paid);
  EXPECT_EQ(report(base64(receiptFile()), id), "<zjresult>Y</zjresult>");
  EXPECT_TRUE(services.payService().order(orderId)->paid);

  // Finished, the transaction leaves the queue; the receipt keeps it.
  queue()->finishTransaction(cast<SKPaymentTransaction>(queue()->transactions()->firstObject()));
  // The removal is also told on a later turn, so it has to run before the listener is read.
  env.runUntilIdle();
  EXPECT_EQ(observer->removed, std::vector<std::string>{id});
  EXPECT_EQ(queue()->transactions()->count(), 0u);
  const std::string second = buy(kMonth3);
  ASSERT_TRUE(queue()->approveTransaction(second));
  // No pending work is run after the approval: the receipt file is already up to date when
  // approveTransaction returns.
  EXPECT_EQ(platform::store::StoreReceipt::readFile(receiptFile())->transactions.size(), 2u);
}

// The receipt a report carries is read as strict Base64, so padding alone or padding inside
// the text is no receipt.
TEST(StoreReceiptText, IsReadAsStrictBase64) {
  for (const auto& row : testsupport::base64Rows()) {
    EXPECT_EQ(platform::store::fromBase64(row.text), row.bytes) << "'" << row.text << "'";
  }
  platform::store::StoreReceipt receipt;
  receipt.transactions = {{"T1", "", kMonth1, "2026-01-15 08:00:00"}};
  const auto read = platform::store::StoreReceipt::read(receipt.text());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->transactions.size(), 1u);
  EXPECT_EQ(read->transactions[0].transactionId, "T1");
  // The same text was read successfully just above, so the added padding is the one reason for the
  // refusal.
  EXPECT_FALSE(platform::store::StoreReceipt::read(receipt.text() + "===="));
}

TEST_F(StoreKitTest, TheBuyerFailsDefersOrLeavesAPayment) {
  queue()->addTransactionObserver(observer);
  const std::string first = buy(kMonth1);
  const std::string second = buy(kMonth3);
  // An unknown identifier does not fall back to the oldest waiting transaction; both purchases are
  // still there for the steps below.
  EXPECT_FALSE(queue()->approveTransaction("no such id"));

  // Finishing a purchasing transaction is refused.
  queue()->finishTransaction(cast<SKPaymentTransaction>(queue()->transactions()->firstObject()));
  EXPECT_EQ(queue()->transactions()->count(), 2u);

  // Without a name, the oldest waiting transaction: deferred, it still waits.
  ASSERT_EQ(queue()->deferTransaction()->transactionIdentifier(), first);
  // A deferred transaction keeps its place, so the first is chosen again here. Once it has failed
  // it no longer waits, and the next call reaches the second.
  ASSERT_EQ(queue()->failTransactionWithCode(SKErrorPaymentCancelled)->transactionIdentifier(), first);
  ASSERT_EQ(queue()->failTransactionWithCode(SKErrorPaymentInvalid)->transactionIdentifier(), second);
  EXPECT_FALSE(queue()->approveTransaction()) << "nothing waits any more";
  env.runUntilIdle();
  // Two purchasing updates from the buys and three from the changes make five. All three changes
  // came before the pending work ran, yet entry 2 still says deferred for a transaction that has
  // failed since: a delivery carries the state from the time of its change.
  ASSERT_EQ(observer->updates.size(), 5u);
  EXPECT_EQ(observer->updates[2].state, SKPaymentTransactionStateDeferred);
  EXPECT_EQ(observer->updates[3].state, SKPaymentTransactionStateFailed);
  EXPECT_EQ(observer->updates[3].errorCode, SKErrorPaymentCancelled);
  EXPECT_EQ(observer->updates[4].errorCode, SKErrorPaymentInvalid);
  // A failed transaction stays in the queue until it is finished, so the first one can still be
  // looked up here.
  auto failed = cast<SKPaymentTransaction>(queue()->transactions()->firstObject());
  ASSERT_TRUE(failed && failed->error());
  EXPECT_EQ(failed->error()->domain(), SKErrorDomain);
  EXPECT_EQ(receiptFile(), "") << "failed payments stay out of the receipt";

  // A product the store does not sell fails at once.
  buy("com.dorvik.velnoria.unknown");
  EXPECT_EQ(observer->updates.back().state, SKPaymentTransactionStateFailed);
  EXPECT_EQ(observer->updates.back().errorCode, SKErrorPaymentInvalid);
}

TEST_F(StoreKitTest, UnfinishedTransactionsReachTheFirstObserverOfTheNextLaunch) {
  queue()->addTransactionObserver(observer);
  const std::string bought = buy(kMonth1);
  ASSERT_TRUE(queue()->approveTransaction());
  const std::string deferred = buy(kMonth3);
  ASSERT_TRUE(queue()->deferTransaction());
  const std::string finished = buy(kMonth1);
  // The identifier is needed: without it the oldest waiting transaction, the deferred one, would
  // be failed instead.
  ASSERT_TRUE(queue()->failTransactionWithCode(SKErrorPaymentCancelled, finished));
  env.runUntilIdle();
  // The failed purchase was added last, so this finishes that one. The approved and the deferred
  // ones stay unfinished for the next launches.
  queue()->finishTransaction(cast<SKPaymentTransaction>(queue()->transactions()->lastObject()));

  // The application is not running: the deferred purchase is approved meanwhile.
  relaunch();
  ASSERT_EQ(queue()->transactionObserverCount(), 0u);
  ASSERT_TRUE(queue()->approveTransaction(deferred));
  // The approved and the deferred purchase are counted; the cancelled one was not paid and is
  // absent. The deferred one was found by its old identifier, so identifiers outlive a launch.
  EXPECT_EQ(platform::store::StoreReceipt::readFile(receiptFile())->transactions.size(), 2u);

  // A second launch makes the approval itself come from storage, rather than from the objects that
  // made it.
  relaunch();
  auto next = std::make_shared<Listener>();
  queue()->addTransactionObserver(next);
  env.runUntilIdle();
  // The finished transaction is not repeated, and the other two come in the order they were
  // bought, although the second was approved a launch later.
  ASSERT_EQ(next->updates.size(), 2u);
  EXPECT_EQ(next->updates[0].id, bought);
  EXPECT_EQ(next->updates[0].state, SKPaymentTransactionStatePurchased);
  EXPECT_EQ(next->updates[1].id, deferred);
  EXPECT_EQ(next->updates[1].state, SKPaymentTransactionStatePurchased);
  EXPECT_EQ(next->updates[1].productId, kMonth3);

  // Only the first observer of a launch hears them; new identifiers never repeat old ones.
  auto later = std::make_shared<Listener>();
  queue()->addTransactionObserver(later);
  const std::string fresh = buy(kMonth1);
  // This one update is the new purchase's own; the backlog would have made it three.
  EXPECT_EQ(later->updates.size(), 1u);
  EXPECT_NE(fresh, bought);
  EXPECT_NE(fresh, deferred);
  // The finished transaction has left the queue, so a new identifier cannot be chosen by looking
  // at the remaining ones alone.
  EXPECT_NE(fresh, finished);
}

TEST_F(StoreKitTest, AChangeReachesTheObserversThereWereWhenItHappenedOnce) {
  // Approved while nobody observes, then the launch's first observer comes before the main queue
  // runs: it hears the transaction once, through the first observer's delivery.
  const std::string bought = buy(kMonth1);
  relaunch();
  // The order matters: the change happens with no observer present, and one is added before any
  // pending work runs. If both the change and the arrival led to a delivery, the count below would
  // be two.
  ASSERT_TRUE(queue()->approveTransaction(bought));
  queue()->addTransactionObserver(observer);
  env.runUntilIdle();
  ASSERT_EQ(observer->updates.size(), 1u);
  EXPECT_EQ(observer->updates[0].id, bought);
  EXPECT_EQ(observer->updates[0].state, SKPaymentTransactionStatePurchased);

  // An observer that leaves before the delivery runs hears nothing; one that stays hears it once.
  auto leaving = std::make_shared<Listener>();
  queue()->addTransactionObserver(leaving);
  // buy runs the pending work, so both observers hear the purchasing state before one of them is
  // removed.
  const std::string next = buy(kMonth3);
  queue()->removeTransactionObserver(leaving);
  ASSERT_TRUE(queue()->approveTransaction(next));
  env.runUntilIdle();
  EXPECT_TRUE(leaving->updates.size() == 1u && leaving->updates[0].state == SKPaymentTransactionStatePurchasing);
  // One update from the first purchase and two from this one.
  ASSERT_EQ(observer->updates.size(), 3u);
  EXPECT_EQ(observer->updates[1].state, SKPaymentTransactionStatePurchasing);
  EXPECT_EQ(observer->updates[2].state, SKPaymentTransactionStatePurchased);
}

TEST_F(StoreKitTest, AnUnreadableTransactionsFileIsSetAside) {
  ASSERT_TRUE(platform::AppHome::ensureFolder(env.homeFolder() + "/StoreKit"));
  // The text stops before the value, so it cannot be parsed. It has to be in place before the
  // first call to queue() in this test, which loads it.
  ASSERT_TRUE(platform::writeFileAtomically(env.homeFolder() + "/StoreKit/transactions.json", "{\"transactions\":"));
  EXPECT_EQ(queue()->transactions()->count(), 0u);
  std::string kept;
  EXPECT_EQ(platform::readWholeFile(env.homeFolder() + "/StoreKit/transactions.json.unreadable", kept),
            platform::FileRead::Read);
  EXPECT_EQ(kept, "{\"transactions\":");
  // With the bad file out of the way, the queue takes new purchases as usual.
  buy(kMonth1);
  EXPECT_EQ(queue()->transactions()->count(), 1u);
}

TEST_F(StoreKitTest, WhetherTheDeviceAllowsPayments) {
  const struct {
    std::optional<std::string> setting;
    bool allowed;
  } cases[] = {{std::nullopt, true}, {"1", true}, {"yes", true}, {"0", false}, {"no", false}, {"OFF", false}, {"false", false}};
  // An absent setting allows payments, and "OFF" shows that upper case is understood. The order of
  // the cases matters: the last one leaves payments forbidden for the purchase below.
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_STORE_PAYMENTS", c.setting));
    EXPECT_EQ(SKPaymentQueue::canMakePayments(), c.allowed) << c.setting.value_or("(none)");
  }
  queue()->addTransactionObserver(observer);
  buy(kMonth1);
  // A forbidden payment still enters the queue, but as already failed: there is one update, with
  // no purchasing state before it.
  ASSERT_EQ(observer->updates.size(), 1u);
  EXPECT_EQ(observer->updates[0].state, SKPaymentTransactionStateFailed);
  EXPECT_EQ(observer->updates[0].errorCode, SKErrorPaymentNotAllowed);
}

TEST_F(StoreKitTest, ProductRequestsAnswerFromTheCatalogue) {
  ASSERT_EQ(platform::store::catalogue().size(), 8u);
  auto request = std::make_shared<SKProductsRequest>(std::set<std::string>{kMonth3, "nope", kMonth1});
  request->setDelegate(observer);
  request->start();
  EXPECT_TRUE(observer->requestEvents.empty()) << "answers come on a later turn";
  env.runUntilIdle();
  EXPECT_EQ(observer->requestEvents, (std::vector<std::string>{"response", "finished"}));
  EXPECT_EQ(observer->products, (std::vector<std::string>{kMonth1, kMonth3})) << "in the catalogue's order";
  EXPECT_EQ(observer->invalid, std::vector<std::string>{"nope"});

  // The new list replaces the whole catalogue. A fresh listener is used because products from an
  // earlier response would still be in the old one.
  platform::store::setCatalogue({{"only.one", "One", "6.00"}});
  auto replaced = std::make_shared<Listener>();
  request = std::make_shared<SKProductsRequest>(std::set<std::string>{"only.one"});
  request->setDelegate(replaced);
  request->start();
  env.runUntilIdle();
  EXPECT_EQ(replaced->products, std::vector<std::string>{"only.one"});

  // Without network the request fails; a cancelled one says nothing.
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "none"));
  auto offline = std::make_shared<Listener>();
  request = std::make_shared<SKProductsRequest>(std::set<std::string>{"only.one"});
  request->setDelegate(offline);
  request->start();
  auto cancelled = std::make_shared<SKProductsRequest>(std::set<std::string>{"only.one"});
  // This delegate already holds the two events of its own request, so a count that stays at two
  // shows that the cancelled request added nothing.
  cancelled->setDelegate(replaced);
  cancelled->start();
  cancelled->cancel();
  env.runUntilIdle();
  // A failure ends the request by itself; no finish follows it.
  EXPECT_EQ(offline->requestEvents, std::vector<std::string>{"failed"});
  ASSERT_TRUE(offline->error);
  EXPECT_EQ(offline->error->domain(), SKErrorDomain);
  EXPECT_EQ(replaced->requestEvents.size(), 2u);
}
