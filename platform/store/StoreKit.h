#pragma once
// The platform store's in-app purchase as this machine plays it: products and product requests,
// payments, the default payment queue with its transaction observers, and the application's
// receipt (NSBundle::appStoreReceiptURL, format in StoreReceipt.h).
//
//   auto request = std::make_shared<SKProductsRequest>(std::set<std::string>{"com.dorvik.velnoria.vas5.month1"});
//   request->setDelegate(self);   // "productsRequest:didReceiveResponse:", then "requestDidFinish:"
//   request->start();
//   SKPaymentQueue::defaultQueue()->addTransactionObserver(self);
//   SKPaymentQueue::defaultQueue()->addPayment(SKPayment::paymentWithProduct(product));
//   // observer: "paymentQueue:updatedTransactions:" with the purchasing transaction
//
// The store itself is the stand-in: its products come from a built-in catalogue (the eight
// products the operator's pay service names; tests replace it). An added payment becomes a
// purchasing transaction and waits for the buyer, whom a test or the console plays through the
// queue's approve, fail and defer operations: an approved transaction is purchased and joins the
// receipt; a failed one carries an error of SKErrorDomain; a deferred one waits for approval
// (which may come while no observer listens: the application not running). Every transaction
// that is not finished is kept in "<home>/StoreKit/transactions.json" and delivered again to the
// observers when the first observer of the next launch (a new process, or a test's reset of
// the shared objects) is added.
//
// Callbacks (by message name, to receivers that answer them) come on the main queue; every
// operation is called on the main thread. A product request fails (code 0) while the device has
// no network (VELNORIA_NETWORK). The device allows payments unless its setting
// VELNORIA_STORE_PAYMENTS is "0", "no", "off" or "false".
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Values.h"

namespace platform {
template <class T>
class SharedObject;
}

inline constexpr char SKErrorDomain[] = "SKErrorDomain";
enum SKErrorCode : std::int64_t {
  SKErrorUnknown = 0,
  SKErrorPaymentCancelled = 2,
  SKErrorPaymentInvalid = 3,
  SKErrorPaymentNotAllowed = 4,
};

enum SKPaymentTransactionState : std::int64_t {
  SKPaymentTransactionStatePurchasing = 0,
  SKPaymentTransactionStatePurchased = 1,
  SKPaymentTransactionStateFailed = 2,
  SKPaymentTransactionStateRestored = 3,
  SKPaymentTransactionStateDeferred = 4,
};

class SKProduct : public NSObject {
  VELNORIA_OBJECT(SKProduct, NSObject)
 public:
  SKProduct(std::string identifier, std::string title, double price, std::string priceLocale = "zh_CN@currency=CNY");
  const std::string& productIdentifier() const { return identifier_; }
  const std::string& localizedTitle() const { return title_; }
  // The price in the price locale's currency.
  double price() const { return price_; }
  // The price locale's identifier.
  const std::string& priceLocale() const { return priceLocale_; }
  std::string description() const override { return identifier_; }

 private:
  std::string identifier_;
  std::string title_;
  double price_;
  std::string priceLocale_;
};

class SKPayment : public NSObject {
  VELNORIA_OBJECT(SKPayment, NSObject)
 public:
  explicit SKPayment(std::string productIdentifier, std::int64_t quantity = 1)
      : productIdentifier_(std::move(productIdentifier)), quantity_(quantity) {}
  static std::shared_ptr<SKPayment> paymentWithProduct(const std::shared_ptr<SKProduct>& product);
  const std::string& productIdentifier() const { return productIdentifier_; }
  std::int64_t quantity() const { return quantity_; }

 private:
  std::string productIdentifier_;
  std::int64_t quantity_;
};

class SKPaymentTransaction : public NSObject {
  VELNORIA_OBJECT(SKPaymentTransaction, NSObject)
 public:
  // The store makes its transactions; tests may make their own to hand to an observer.
  SKPaymentTransaction(std::string identifier, std::shared_ptr<SKPayment> payment, std::int64_t state,
                       std::shared_ptr<SKPaymentTransaction> originalTransaction = nullptr,
                       std::shared_ptr<NSError> error = nullptr);
  std::int64_t transactionState() const { return state_; }
  std::shared_ptr<SKPayment> payment() const { return payment_; }
  const std::string& transactionIdentifier() const { return identifier_; }
  std::shared_ptr<SKPaymentTransaction> originalTransaction() const { return original_; }
  // Set for a failed transaction.
  std::shared_ptr<NSError> error() const { return error_; }
  std::string description() const override;

 private:
  friend class SKPaymentQueue;
  std::string identifier_;
  std::shared_ptr<SKPayment> payment_;
  std::int64_t state_;
  std::shared_ptr<SKPaymentTransaction> original_;
  std::shared_ptr<NSError> error_;
};

// The messages a transaction observer may answer (arguments: the queue, then the array or error).
struct SKPaymentTransactionObserver {
  static constexpr char paymentQueueUpdatedTransactions[] = "paymentQueue:updatedTransactions:";
  static constexpr char paymentQueueRemovedTransactions[] = "paymentQueue:removedTransactions:";
  static constexpr char paymentQueueRestoreCompletedTransactionsFailedWithError[] =
      "paymentQueue:restoreCompletedTransactionsFailedWithError:";
  static constexpr char paymentQueueRestoreCompletedTransactionsFinished[] =
      "paymentQueueRestoreCompletedTransactionsFinished:";
};

class SKPaymentQueue : public NSObject {
  VELNORIA_OBJECT(SKPaymentQueue, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  explicit SKPaymentQueue(Passkey);
  // The shared queue of the launch; it reads the transactions kept by earlier launches.
  static std::shared_ptr<SKPaymentQueue> defaultQueue();
  // The shared queue when something has made it, else null (made for this, it would read the
  // kept transactions).
  static std::shared_ptr<SKPaymentQueue> defaultQueueIfMade();
  // Whether this device allows payments (VELNORIA_STORE_PAYMENTS).
  static bool canMakePayments();

  // A new purchasing transaction for the payment, told to the observers. A product the store
  // does not sell fails at once (SKErrorPaymentInvalid), as does any payment on a device that
  // does not allow payments (SKErrorPaymentNotAllowed).
  void addPayment(const std::shared_ptr<SKPayment>& payment);
  // Forgets a transaction that is no longer purchasing (observers hear
  // "paymentQueue:removedTransactions:"); a purchasing one, or one the queue does not hold,
  // stays as it is.
  void finishTransaction(const std::shared_ptr<SKPaymentTransaction>& transaction);
  // Observers are held weakly, in the order added; adding one twice tells it twice.
  void addTransactionObserver(const Id& observer);
  // Removes every registration of the observer.
  void removeTransactionObserver(const Id& observer);
  std::size_t transactionObserverCount() const;
  // The transactions not finished yet, oldest first.
  std::shared_ptr<NSArray> transactions() const;

  // ---- the buyer (tests and the console). Each acts on the transaction of that identifier, or
  // on the oldest one that waits for the buyer (purchasing or deferred) when none is named, and
  // answers it; null when there is no such waiting transaction.
  // Purchased: it joins the receipt.
  std::shared_ptr<SKPaymentTransaction> approveTransaction(const std::optional<std::string>& identifier = std::nullopt);
  // Failed with the error code (SKErrorCode).
  std::shared_ptr<SKPaymentTransaction> failTransactionWithCode(std::int64_t code,
                                                                const std::optional<std::string>& identifier = std::nullopt);
  // Deferred (Ask to Buy): it waits for approval.
  std::shared_ptr<SKPaymentTransaction> deferTransaction(const std::optional<std::string>& identifier = std::nullopt);

 private:
  static platform::SharedObject<SKPaymentQueue>& defaultQueueSlot();
  void load();
  void save() const;
  std::shared_ptr<SKPaymentTransaction> waiting(const std::optional<std::string>& identifier) const;
  std::shared_ptr<SKPaymentTransaction> settle(const std::shared_ptr<SKPaymentTransaction>& t, std::int64_t state,
                                               std::shared_ptr<NSError> error);
  std::string nextIdentifier();
  void tellObservers(const char* message, const std::vector<Id>& transactions);

  std::vector<std::pair<const NSObject*, WeakId>> observers_;
  std::vector<std::shared_ptr<SKPaymentTransaction>> transactions_;
  std::int64_t lastNumber_ = 0;
  bool redelivered_ = false;
};

class SKProductsResponse : public NSObject {
  VELNORIA_OBJECT(SKProductsResponse, NSObject)
 public:
  SKProductsResponse(std::shared_ptr<NSArray> products, std::vector<std::string> invalidProductIdentifiers)
      : products_(std::move(products)), invalid_(std::move(invalidProductIdentifiers)) {}
  // The SKProduct objects found, in the catalogue's order.
  std::shared_ptr<NSArray> products() const { return products_; }
  const std::vector<std::string>& invalidProductIdentifiers() const { return invalid_; }

 private:
  std::shared_ptr<NSArray> products_;
  std::vector<std::string> invalid_;
};

// The messages a product request's delegate may answer.
struct SKProductsRequestDelegate {
  static constexpr char productsRequestDidReceiveResponse[] = "productsRequest:didReceiveResponse:";
  static constexpr char requestDidFailWithError[] = "request:didFailWithError:";
  static constexpr char requestDidFinish[] = "requestDidFinish:";
};

class SKProductsRequest : public NSObject {
  VELNORIA_OBJECT(SKProductsRequest, NSObject)
 public:
  explicit SKProductsRequest(std::set<std::string> productIdentifiers) : identifiers_(std::move(productIdentifiers)) {}
  const std::set<std::string>& productIdentifiers() const { return identifiers_; }
  // The delegate is held weakly; the request keeps itself alive until it has answered.
  void setDelegate(const Id& delegate) { delegate_ = delegate; }
  Id delegate() const { return delegate_.lock(); }
  // Answers on a later turn of the main queue: the response, then "requestDidFinish:"; or, with
  // no network, "request:didFailWithError:". Must be held by a shared pointer.
  void start();
  // No answer comes after it.
  void cancel() { cancelled_ = true; }

 private:
  std::set<std::string> identifiers_;
  WeakId delegate_;
  bool cancelled_ = false;
};

namespace platform::store {

// One product of the store's catalogue.
struct CatalogueProduct {
  std::string identifier;
  std::string title;
  std::string price;  // decimal text, "30.00"
};

// The store's products: by default the eight membership products (vastype 5 and 204, 1, 3, 6 and
// 12 months).
std::vector<CatalogueProduct> catalogue();
// Tests: replaces the catalogue (the test environment's end brings the default back).
void setCatalogue(std::vector<CatalogueProduct> products);

// The state names the console prints: "purchasing", "purchased", "failed", "restored", "deferred".
std::string transactionStateName(std::int64_t state);

}  // namespace platform::store
