/*
 * Plays an in-app store: a replaceable catalogue, a payment queue kept on disk and product
 * requests answered from the catalogue. A payment becomes a transaction that waits until approve,
 * fail or defer passes it to settle, which updates the receipt if it was purchased, saves the
 * queue and tells the observers. Observers and delegates are called on a later turn of the main
 * queue, so callers get control back first. The queue's list is the live state and the file its
 * copy, which is why each change is followed by save before observers are told. A transaction
 * stays in both until finishTransaction removes it.
 */
#include "platform/store/StoreKit.h"

#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "platform/home/SharedObject.h"
#include "platform/json/JsonReader.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/DeviceState.h"
#include "platform/store/receipt/StoreReceipt.h"

namespace {

using platform::store::CatalogueProduct;

// Pairs months and prices by index, so the two arrays must keep the same length and order. For
// vastype 5 and i = 1 the identifier ends in "vas5.month3" and the price is "88.00".
std::vector<CatalogueProduct> defaultCatalogue() {
  std::vector<CatalogueProduct> products;
  const struct {
    int vastype;
    const char* name;
    const char* prices[4];
  } kinds[] = {{5, "超级会员", {"30.00", "88.00", "168.00", "298.00"}},
               {204, "产品会员", {"15.00", "43.00", "84.00", "158.00"}}};
  const int months[] = {1, 3, 6, 12};
  for (const auto& kind : kinds) {
    for (int i = 0; i < 4; ++i) {
      products.push_back({"com.dorvik.velnoria.vas" + std::to_string(kind.vastype) + ".month" + std::to_string(months[i]),
                          std::string(kind.name) + std::to_string(months[i]) + "个月", kind.prices[i]});
    }
  }
  return products;
}

platform::SharedValue<std::vector<CatalogueProduct>>& catalogueSlot() {
  static auto& slot = platform::SharedValue<std::vector<CatalogueProduct>>::make(defaultCatalogue());
  return slot;
}

// Searches a fresh copy of the catalogue and returns the first match by value, so the result
// outlives a later setCatalogue.
std::optional<CatalogueProduct> productNamed(const std::string& identifier) {
  for (auto& p : platform::store::catalogue())
    if (p.identifier == identifier) return p;
  return std::nullopt;
}

std::string storeFolder() { return platform::AppHome::root() + "/StoreKit"; }
std::string transactionsPath() { return storeFolder() + "/transactions.json"; }

// Codes without a case of their own, SKErrorUnknown among them, share the connection text but keep
// their number in the error.
std::shared_ptr<NSError> storeError(std::int64_t code) {
  std::string text;
  switch (code) {
    case SKErrorPaymentCancelled: text = "Payment cancelled"; break;
    case SKErrorPaymentInvalid: text = "Payment invalid"; break;
    case SKErrorPaymentNotAllowed: text = "Payment not allowed"; break;
    default: text = "Cannot connect to the store"; break;
  }
  return NSError::make(SKErrorDomain, code,
                       NSDictionary::make({{"NSLocalizedDescription", NSString::make(std::move(text))}}));
}

// The depth limit leaves ample room: the transactions file nests three levels, the root object,
// its array and each entry.
bool parseJson(const std::string& text, Json::Value& out) { return platform::json::read(text, out, {.maxDepth = 16}); }

// A missing or non-string member reads as empty text. The value passed must be a JSON object,
// which load checks before calling.
std::string textOf(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string();
}

// Now on the platform clock, as the receipt writes dates.
std::string purchaseDateNow() { return NSDate::date()->description().substr(0, 19); }

// Adds a purchased transaction to the application's receipt (a receipt that does not read under
// the store's key is set aside and a new one begun).
void addToReceipt(const SKPaymentTransaction& t) {
  const std::string path = NSBundle::mainBundle()->appStoreReceiptURL()->path();
  platform::store::StoreReceipt receipt;
  std::string bytes;
  // Without a receipt to read, the empty one above is filled and written, so the first purchase
  // creates the file.
  if (platform::readWholeFile(path, bytes) == platform::FileRead::Read) {
    if (auto old = platform::store::StoreReceipt::readFile(bytes)) {
      receipt = *old;
    } else {
      // One that cannot be moved is written over: it could not be read either way.
      (void)platform::moveFileAside(path);
    }
  }
  // Set on an old receipt as well as a new one, so the file names the running bundle.
  receipt.bundleId = NSBundle::mainBundle()->bundleIdentifier();
  const auto original = t.originalTransaction();
  // The original identifier is empty for a purchase that has no earlier transaction behind it.
  receipt.transactions.push_back({t.transactionIdentifier(), original ? original->transactionIdentifier() : "",
                                  t.payment() ? t.payment()->productIdentifier() : "", purchaseDateNow()});
  // A failed write is only journalled: the transaction still becomes purchased in settle.
  if (!platform::AppHome::ensureFolder(storeFolder()) || !platform::writeFileAtomically(path, receipt.file())) {
    platform::noteStandInCall("SKPaymentQueue cannot write the receipt " + path);
  }
}

}  // namespace

// ---- products and payments

SKProduct::SKProduct(std::string identifier, std::string title, double price, std::string priceLocale)
    : identifier_(std::move(identifier)), title_(std::move(title)), price_(price), priceLocale_(std::move(priceLocale)) {}

// A null product gives a payment with an empty identifier. addPayment then fails it as invalid,
// unless the catalogue lists a product with an empty identifier.
std::shared_ptr<SKPayment> SKPayment::paymentWithProduct(const std::shared_ptr<SKProduct>& product) {
  return std::make_shared<SKPayment>(product ? product->productIdentifier() : std::string());
}

SKPaymentTransaction::SKPaymentTransaction(std::string identifier, std::shared_ptr<SKPayment> payment,
                                           std::int64_t state, std::shared_ptr<SKPaymentTransaction> originalTransaction,
                                           std::shared_ptr<NSError> error)
    : identifier_(std::move(identifier)),
      payment_(std::move(payment)),
      state_(state),
      original_(std::move(originalTransaction)),
      error_(std::move(error)) {}

// Reads like "1000000000000001 some.product failed (error 2)"; the last part appears only when an
// error is set.
std::string SKPaymentTransaction::description() const {
  std::string s = identifier_ + " " + (payment_ ? payment_->productIdentifier() : std::string("(no payment)")) + " " +
                  platform::store::transactionStateName(state_);
  if (error_) s += " (error " + std::to_string(error_->code()) + ")";
  return s;
}

// ---- the payment queue

SKPaymentQueue::SKPaymentQueue(Passkey) { load(); }

// The factory is a lambda inside a member function because Passkey is private: make_shared needs a
// public constructor, and the key keeps other code from calling it.
platform::SharedObject<SKPaymentQueue>& SKPaymentQueue::defaultQueueSlot() {
  static auto& slot =
      platform::SharedObject<SKPaymentQueue>::make([] { return std::make_shared<SKPaymentQueue>(Passkey()); });
  return slot;
}

std::shared_ptr<SKPaymentQueue> SKPaymentQueue::defaultQueue() { return defaultQueueSlot().get(); }

std::shared_ptr<SKPaymentQueue> SKPaymentQueue::defaultQueueIfMade() { return defaultQueueSlot().peek(); }

// An unset setting allows payments, as does any value outside the four words. Lower-casing first
// makes "OFF" and "No" count as well.
bool SKPaymentQueue::canMakePayments() {
  std::string v = platform::device::DeviceState::setting("VELNORIA_STORE_PAYMENTS").value_or("");
  // Taken as unsigned char because tolower is undefined for negative values, which a plain char
  // can hold for bytes above 127.
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return v != "0" && v != "no" && v != "off" && v != "false";
}

// Rebuilds the queue from what save wrote. A missing file is the normal first launch and leaves
// the queue empty with its numbering at zero.
void SKPaymentQueue::load() {
  std::string bytes;
  const auto read = platform::readWholeFile(transactionsPath(), bytes);
  if (read == platform::FileRead::Missing) return;
  Json::Value root;
  if (read == platform::FileRead::Failed || !parseJson(bytes, root) || !root.isObject() ||
      !root["transactions"].isArray()) {
    // One that cannot be moved is written over at the next save: it could not be read either way.
    (void)platform::moveFileAside(transactionsPath());
    return;
  }
  // Restored so that new identifiers continue after those of earlier launches, including
  // transactions already finished and no longer listed.
  if (root["last"].isInt64()) lastNumber_ = root["last"].asInt64();
  for (const auto& entry : root["transactions"]) {
    // An entry without a usable state is skipped alone; the others still load, and the next save
    // leaves it out.
    if (!entry.isObject() || !entry["state"].isInt64()) continue;
    const std::int64_t state = entry["state"].asInt64();
    std::shared_ptr<NSError> error;
    // Only the code is stored, so the error and its text are made anew from it.
    if (entry["error"].isInt64()) error = storeError(entry["error"].asInt64());
    std::shared_ptr<SKPaymentTransaction> original;
    // The file holds just the original's identifier. It comes back as a purchased transaction for
    // the same product as the entry.
    if (const std::string id = textOf(entry, "original"); !id.empty()) {
      original = std::make_shared<SKPaymentTransaction>(id, std::make_shared<SKPayment>(textOf(entry, "productId")),
                                                        SKPaymentTransactionStatePurchased);
    }
    // Appending keeps the file's order, oldest first, which waiting relies on when no identifier
    // is named.
    transactions_.push_back(std::make_shared<SKPaymentTransaction>(
        textOf(entry, "id"), std::make_shared<SKPayment>(textOf(entry, "productId")), state, original, error));
  }
}

// Writes the whole queue anew each time, not just the change. When the write fails the queue
// carries on in memory, and the next successful save catches up.
void SKPaymentQueue::save() const {
  Json::Value root(Json::objectValue);
  root["last"] = Json::Int64(lastNumber_);
  root["transactions"] = Json::Value(Json::arrayValue);
  for (const auto& t : transactions_) {
    Json::Value entry(Json::objectValue);
    entry["id"] = t->identifier_;
    entry["productId"] = t->payment_ ? t->payment_->productIdentifier() : "";
    entry["state"] = Json::Int64(t->state_);
    // The original and error members are left out when not set, and load takes their absence as
    // null.
    if (t->original_) entry["original"] = t->original_->identifier_;
    if (t->error_) entry["error"] = Json::Int64(t->error_->code());
    root["transactions"].append(entry);
  }
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  if (!platform::AppHome::ensureFolder(storeFolder()) ||
      !platform::writeFileAtomically(transactionsPath(), Json::writeString(w, root))) {
    platform::noteStandInCall("SKPaymentQueue cannot write " + transactionsPath());
  }
}

// Counts up before adding, so the first identifier of an empty store is "1000000000000001". The
// new count reaches the disk only with the caller's next save.
std::string SKPaymentQueue::nextIdentifier() { return std::to_string(1000000000000000LL + ++lastNumber_); }

// Delivers in two stages: the transactions and the list of observers are captured now, and the
// messages are sent when the main queue runs the block.
void SKPaymentQueue::tellObservers(const char* message, const std::vector<Id>& transactions) {
  // Captured as a shared pointer, which keeps the queue alive until the block has run.
  auto queue = selfAs<SKPaymentQueue>();
  // Each observer sees the transactions as they are now, not as a later change leaves them.
  std::vector<Id> copies;
  // A payment added and approved in the same turn thus reaches observers twice, first as
  // purchasing and then as purchased. The copies share payment, original and error with the
  // queue's object; the state is their own.
  for (const auto& item : transactions) {
    const auto t = cast<SKPaymentTransaction>(item);
    copies.push_back(std::make_shared<SKPaymentTransaction>(t->identifier_, t->payment_, t->state_, t->original_, t->error_));
  }
  auto list = NSArray::make(std::move(copies));
  // The change goes to the observers there are now (an observer added before the delivery runs
  // hears of it otherwise, through the first observer's delivery), each only if it still
  // observes when the delivery runs.
  auto addressed = observers_;
  platform::DispatchQueue::main().async([queue, message, list, addressed] {
    std::vector<Id> observers;
    for (const auto& entry : addressed) {
      // Compares ownership as well as address, because a new object may be allocated where a dead
      // observer was; neither owning before the other means the same object.
      const bool observing = std::any_of(queue->observers_.begin(), queue->observers_.end(), [&](const auto& e) {
        return e.first == entry.first && !e.second.owner_before(entry.second) && !entry.second.owner_before(e.second);
      });
      if (!observing) continue;
      if (auto o = entry.second.lock()) observers.push_back(o);
    }
    // Sent from a separate list of strong pointers, so an observer may add or remove observers
    // while it is being told without upsetting this loop.
    for (const auto& o : observers)
      if (o->respondsToSelector(message)) o->performSelector(message, {queue, list});
  });
}

void SKPaymentQueue::addPayment(const std::shared_ptr<SKPayment>& payment) {
  platform::assertMainThread();
  if (!payment) return;
  platform::noteStandInCall("SKPaymentQueue addPayment: " + payment->productIdentifier());
  // A rejected payment gets an identifier too and stays in the queue as failed until it is
  // finished.
  auto t = std::make_shared<SKPaymentTransaction>(nextIdentifier(), payment, SKPaymentTransactionStatePurchasing);
  // Tested ahead of the catalogue, so on a device that forbids payments an unknown product reports
  // SKErrorPaymentNotAllowed and not SKErrorPaymentInvalid.
  if (!canMakePayments()) {
    t->state_ = SKPaymentTransactionStateFailed;
    t->error_ = storeError(SKErrorPaymentNotAllowed);
  } else if (!productNamed(payment->productIdentifier())) {
    t->state_ = SKPaymentTransactionStateFailed;
    t->error_ = storeError(SKErrorPaymentInvalid);
  }
  transactions_.push_back(t);
  save();
  tellObservers(SKPaymentTransactionObserver::paymentQueueUpdatedTransactions, {t});
}

void SKPaymentQueue::finishTransaction(const std::shared_ptr<SKPaymentTransaction>& transaction) {
  platform::assertMainThread();
  if (!transaction) return;
  // Matched by identifier, not by pointer, because observers are handed copies made by
  // tellObservers.
  const auto it = std::find_if(transactions_.begin(), transactions_.end(),
                               [&](const auto& t) { return t->identifier_ == transaction->transactionIdentifier(); });
  // Only purchasing is held back: a deferred transaction can be finished and is then gone before
  // the buyer decides.
  if (it == transactions_.end() || (*it)->state_ == SKPaymentTransactionStatePurchasing) return;
  // Keeps the transaction alive past the erase, since the observers are still to be told about it.
  const Id removed = *it;
  transactions_.erase(it);
  save();
  tellObservers(SKPaymentTransactionObserver::paymentQueueRemovedTransactions, {removed});
}

void SKPaymentQueue::addTransactionObserver(const Id& observer) {
  platform::assertMainThread();
  if (!observer) return;
  observers_.emplace_back(observer.get(), observer);
  // Set on the first registration even if nothing waits, so later observers get no catch-up
  // delivery. Payments added before any observer existed are covered here, as their own delivery
  // had nobody to address.
  if (redelivered_) return;
  redelivered_ = true;
  // The first observer of the launch hears what earlier launches left unfinished.
  if (transactions_.empty()) return;
  tellObservers(SKPaymentTransactionObserver::paymentQueueUpdatedTransactions,
                std::vector<Id>(transactions_.begin(), transactions_.end()));
}

void SKPaymentQueue::removeTransactionObserver(const Id& observer) {
  platform::assertMainThread();
  // Also clears out entries whose observer has died, which otherwise stay in the list and are
  // merely passed over.
  std::erase_if(observers_, [&](const auto& entry) { return entry.first == observer.get() || entry.second.expired(); });
}

std::size_t SKPaymentQueue::transactionObserverCount() const {
  return static_cast<std::size_t>(
      std::count_if(observers_.begin(), observers_.end(), [](const auto& entry) { return !entry.second.expired(); }));
}

// A new array around the queue's own transactions: a later settle shows through in their state,
// unlike in the copies given to observers.
std::shared_ptr<NSArray> SKPaymentQueue::transactions() const {
  return NSArray::make(std::vector<Id>(transactions_.begin(), transactions_.end()));
}

// New transactions are appended, so the first match is the oldest. Naming one that is purchased or
// failed gives null, which stops it from being settled again.
std::shared_ptr<SKPaymentTransaction> SKPaymentQueue::waiting(const std::optional<std::string>& identifier) const {
  for (const auto& t : transactions_) {
    const bool waits = t->state_ == SKPaymentTransactionStatePurchasing || t->state_ == SKPaymentTransactionStateDeferred;
    if (waits && (!identifier || t->identifier_ == *identifier)) return t;
  }
  return nullptr;
}

// The common end of approve, fail and defer; the caller must have picked the transaction through
// waiting.
std::shared_ptr<SKPaymentTransaction> SKPaymentQueue::settle(const std::shared_ptr<SKPaymentTransaction>& t,
                                                             std::int64_t state, std::shared_ptr<NSError> error) {
  t->state_ = state;
  // Replaces whatever was there, so approving or deferring leaves no error on the transaction.
  t->error_ = std::move(error);
  // Done before the observers are told, so that one hearing of the purchase can already look for
  // it in the receipt.
  if (state == SKPaymentTransactionStatePurchased) addToReceipt(*t);
  save();
  platform::noteStandInCall("SKPaymentQueue " + t->description());
  tellObservers(SKPaymentTransactionObserver::paymentQueueUpdatedTransactions, {t});
  return t;
}

// Takes a deferred transaction as well as a purchasing one. A second call for the same identifier
// returns null, so the receipt gains one entry for it.
std::shared_ptr<SKPaymentTransaction> SKPaymentQueue::approveTransaction(const std::optional<std::string>& identifier) {
  platform::assertMainThread();
  auto t = waiting(identifier);
  return t ? settle(t, SKPaymentTransactionStatePurchased, nullptr) : nullptr;
}

// The code is not checked against SKErrorCode; storeError keeps an unlisted one as it is.
std::shared_ptr<SKPaymentTransaction> SKPaymentQueue::failTransactionWithCode(std::int64_t code,
                                                                              const std::optional<std::string>& identifier) {
  platform::assertMainThread();
  auto t = waiting(identifier);
  return t ? settle(t, SKPaymentTransactionStateFailed, storeError(code)) : nullptr;
}

// A deferred transaction keeps its place in the queue, so an approve without an identifier picks
// it again if it is the oldest.
std::shared_ptr<SKPaymentTransaction> SKPaymentQueue::deferTransaction(const std::optional<std::string>& identifier) {
  platform::assertMainThread();
  auto t = waiting(identifier);
  return t ? settle(t, SKPaymentTransactionStateDeferred, nullptr) : nullptr;
}

// ---- product requests

void SKProductsRequest::start() {
  platform::assertMainThread();
  // Null when no shared pointer owns the request; without one the block below could not keep it
  // alive.
  auto request = selfAs<SKProductsRequest>();
  if (!request) return;
  std::string names;
  for (const auto& id : identifiers_) names += (names.empty() ? "" : ",") + id;
  platform::noteStandInCall("SKProductsRequest start: " + names);
  platform::DispatchQueue::main().async([request] {
    // Read when the block runs, so a cancel made after start but before this turn suppresses the
    // whole answer.
    if (request->cancelled_) return;
    // Locked once for the whole turn: the delegate cannot disappear between the response and the
    // finish message, and one already gone simply hears nothing.
    const Id delegate = request->delegate();
    auto tell = [&](const char* message, std::vector<Id> args) {
      if (delegate && delegate->respondsToSelector(message)) delegate->performSelector(message, args);
    };
    // The network is judged at delivery, not at start, so a change in between counts.
    if (platform::device::DeviceState::network().kind == platform::device::NetworkKind::None) {
      tell(SKProductsRequestDelegate::requestDidFailWithError, {request, storeError(SKErrorUnknown)});
      return;
    }
    std::vector<Id> products;
    // Collects what the catalogue could supply; the loop after it reports the rest. Asking for "a"
    // and "b" when only "a" is sold gives one product and "b" as invalid.
    std::set<std::string> found;
    for (const auto& p : platform::store::catalogue()) {
      if (!request->identifiers_.count(p.identifier)) continue;
      // The catalogue's text becomes a number here, "30.00" turning into 30.0; text that is no
      // number gives 0.
      products.push_back(std::make_shared<SKProduct>(p.identifier, p.title, std::strtod(p.price.c_str(), nullptr)));
      found.insert(p.identifier);
    }
    std::vector<std::string> invalid;
    // Walks a sorted set, so the invalid identifiers come out in alphabetical order, whatever
    // order the caller listed them in.
    for (const auto& id : request->identifiers_)
      if (!found.count(id)) invalid.push_back(id);
    tell(SKProductsRequestDelegate::productsRequestDidReceiveResponse,
         {request, std::make_shared<SKProductsResponse>(NSArray::make(std::move(products)), std::move(invalid))});
    tell(SKProductsRequestDelegate::requestDidFinish, {request});
  });
}

// ---- the catalogue

namespace platform::store {

// Hands out a copy, so a caller can loop over it while setCatalogue replaces the stored list.
std::vector<CatalogueProduct> catalogue() { return catalogueSlot().copy(); }

// A product request still waiting for its turn sees the new list, while transactions already in
// the queue are not checked against it again.
void setCatalogue(std::vector<CatalogueProduct> products) {
  catalogueSlot().with([&](std::vector<CatalogueProduct>& v) { v = std::move(products); });
}

std::string transactionStateName(std::int64_t state) {
  switch (state) {
    case SKPaymentTransactionStatePurchasing: return "purchasing";
    case SKPaymentTransactionStatePurchased: return "purchased";
    case SKPaymentTransactionStateFailed: return "failed";
    case SKPaymentTransactionStateRestored: return "restored";
    case SKPaymentTransactionStateDeferred: return "deferred";
    // Reached for numbers outside the enum, which load accepts from the file: 9 gives "state 9".
    default: return "state " + std::to_string(state);
  }
}

}  // namespace platform::store
