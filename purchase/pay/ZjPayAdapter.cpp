#include "purchase/pay/ZjPayAdapter.h"

#include <json/writer.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/NSData+X.h"
#include "foundation/NSString+X.h"
#include "member/core/ZjMemberStore.h"
#include "platform/home/AtomicFile.h"
#include "platform/home/SharedObject.h"
#include "platform/json/JsonReader.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSFileManager.h"
#include "platform/core/NSURL.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/UIDevice.h"
#include "platform/store/StoreKit.h"
#include "purchase/pay/ZjAppStorePay.h"

namespace {

// ---- reading the JSON texts of answer fields: nothing throws; what cannot be read is absent

bool parseJson(const std::string& text, Json::Value& out) { return platform::json::read(text, out, {.maxDepth = 64}); }

// A member as text: a text as it is, a number or boolean as its JSON text; absent for anything else.
std::optional<std::string> memberText(const Json::Value& object, const char* name) {
  if (!object.isObject() || !object.isMember(name)) return std::nullopt;
  const Json::Value& v = object[name];
  if (v.isString()) return v.asString();
  if (v.isIntegral() || v.isDouble() || v.isBool()) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
  }
  return std::nullopt;
}

// The elements a field's JSON stands for: an array's elements, a null as none, any other value
// as the only one; none when the text is not JSON.
std::vector<Json::Value> elementsOf(const std::string& text) {
  Json::Value v;
  if (!parseJson(text, v) || v.isNull()) return {};
  if (!v.isArray()) return {v};
  return std::vector<Json::Value>(v.begin(), v.end());
}

std::string fieldText(const NSDictionary& fields, const char* key) { return platform::stringValue(fields.objectForKey(key)); }

// "product": each element's "id" and "type" as {id: type}; an element without a readable id is
// left out. Without a usable "product" the fields go as they came.
std::shared_ptr<NSDictionary> convertProducts(const std::shared_ptr<NSMutableDictionary>& fields) {
  const std::string product = fieldText(*fields, "product");
  if (product.empty()) return fields;
  auto list = NSMutableArray::make();
  for (const auto& element : elementsOf(product)) {
    const auto id = memberText(element, "id");
    if (!id) continue;
    list->addObject(NSDictionary::make({{*id, NSString::make(memberText(element, "type").value_or(""))}}));
  }
  fields->setObjectForKey(list, "product");
  return fields;
}

// "prize": for the months 1 to 12 in order, each month the object prices, {month: "%lf"}. Always
// an array (empty for an absent, empty or unreadable "prize").
std::shared_ptr<NSDictionary> convertPrices(const std::shared_ptr<NSMutableDictionary>& fields) {
  auto list = NSMutableArray::make();
  Json::Value prize;
  if (const std::string text = fieldText(*fields, "prize"); !text.empty() && parseJson(text, prize) && prize.isObject()) {
    for (long month = 1; month <= 12; ++month) {
      const std::string key = std::to_string(month);
      if (!prize.isMember(key) || !prize[key].isNumeric()) continue;
      char price[64];
      std::snprintf(price, sizeof price, "%lf", prize[key].asDouble());
      list->addObject(NSDictionary::make({{key, NSString::make(price)}}));
    }
  }
  fields->setObjectForKey(list, "prize");
  return fields;
}

// "data": the orders, each with the texts of its members "zjpayid", "ordertime", "paysucc",
// "bizname" and "month" that it has; nil when "data" is absent or empty.
std::shared_ptr<NSArray> convertOrders(const std::shared_ptr<NSMutableDictionary>& fields) {
  auto data = cast<NSString>(fields->objectForKey("data"));
  if (!data || data->str().empty()) return nullptr;
  auto list = NSMutableArray::make();
  Json::Value orders;
  const bool read = parseJson(data->str(), orders);
  // The text goes once it is read: a long list is not held as text, tree and orders at once.
  fields->removeObjectForKey("data");
  data.reset();
  if (!read || orders.isNull()) return list;
  auto add = [&](const Json::Value& element) {
    if (!element.isObject()) return;
    auto order = NSMutableDictionary::make();
    for (const char* key : {"zjpayid", "ordertime", "paysucc", "bizname", "month"})
      if (auto text = memberText(element, key)) order->setObjectForKey(NSString::make(std::move(*text)), key);
    list->addObject(order);
  };
  if (!orders.isArray()) {
    add(orders);
    return list;
  }
  // Each element read is let go at once: a long list is never held as a tree and as orders whole.
  for (Json::ArrayIndex i = 0; i < orders.size(); ++i) {
    add(orders[i]);
    orders[i] = Json::Value();
  }
  return list;
}

// The fields as texts (none unless `copy`); their texts move into the dictionary.
std::shared_ptr<NSMutableDictionary> dictionaryOf(zjpay::ZjPayFieldMap&& fields, bool copy) {
  auto d = NSMutableDictionary::make();
  if (copy)
    for (auto& [key, value] : fields) d->setObjectForKey(NSString::make(std::move(value)), key);
  return d;
}

Id number(int32_t v) { return platform::num(v); }

// Queues the delivery of an answer: on the main queue, to the shared facade's delegate at that
// moment (the fields are converted there, but for the order list's).
void toDelegate(std::function<void(ZjPayEvents&)> deliver) {
  platform::DispatchQueue::main().async([deliver = std::move(deliver)] {
    if (const auto delegate = ZjPayAdapter::instance()->pay_delegate()) deliver(*delegate);
  });
}

// ---- the purchase's files: property lists in the Documents folder, owner-only

constexpr char kReceiptDataKey[] = "receiptData";
constexpr char kOrderIdKey[] = "orderId";
constexpr char kBusnessOrderIdKey[] = "busnessOrderId";
constexpr char kTransactionIdKey[] = "transactionId";
constexpr char kLatestOrderIdKey[] = "latestOrderId";
// The package order of "latestOrderId", when that order was one: a receipt reported under the
// latest order at start is then credited to it. Readers that do not know the key ignore it.
constexpr char kLatestBusnessOrderIdKey[] = "latestBusnessOrderId";
constexpr char kReceiptMd5Key[] = "receiptMd5";
constexpr char kReceiptYes[] = "<zjresult>Y</zjresult>";
constexpr char kReceiptNo[] = "<zjresult>N</zjresult>";

// The file's value when it is of the kind asked; null when there is none. A file that cannot be
// read or holds another kind is moved aside (kept as "<name>.unreadable") and counts as absent;
// when it cannot be moved aside, `blocked` is set: nothing may be written over it.
template <class T>
std::shared_ptr<T> readStoredFile(const char* name, bool* blocked = nullptr) {
  const std::string path = ZjPayAdapter::getFileDocumentPath(name);
  std::string bytes;
  std::string problem;
  switch (platform::readWholeFile(path, bytes)) {
    case platform::FileRead::Missing:
      return nullptr;
    case platform::FileRead::Read:
      if (auto stored = cast<T>(platform::coding::decode(bytes, &problem))) return stored;
      break;
    case platform::FileRead::Failed:
      break;
  }
  if (!platform::moveFileAside(path)) {
    std::fprintf(stderr, "ZjPayAdapter: %s is unreadable and cannot be set aside\n", path.c_str());
    if (blocked) *blocked = true;
  } else {
    std::fprintf(stderr, "ZjPayAdapter: %s is unreadable; kept as %s.unreadable\n", path.c_str(), path.c_str());
  }
  return nullptr;
}

std::shared_ptr<NSMutableDictionary> readStoredDictionary(const char* name, bool* blocked = nullptr) {
  return readStoredFile<NSMutableDictionary>(name, blocked);
}

// Replaces the file with the value (a complete temporary file renamed over it, owner-only). A
// failed write leaves the old file whole and is reported on standard error (false).
bool writeStoredFile(const char* name, const Id& value) {
  const std::string path = ZjPayAdapter::getFileDocumentPath(name);
  const auto bytes = platform::coding::encode(value);
  if (bytes && platform::writeFileAtomically(path, *bytes, 0600)) return true;
  std::fprintf(stderr, "ZjPayAdapter: %s cannot be written (%s)\n", path.c_str(), std::strerror(errno));
  return false;
}

void removeStoredFile(const char* name) {
  const std::string path = ZjPayAdapter::getFileDocumentPath(name);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "ZjPayAdapter: %s cannot be removed (%s)\n", path.c_str(), std::strerror(errno));
}

std::optional<std::string> textFor(const std::shared_ptr<NSDictionary>& d, const std::string& key) {
  if (!d) return std::nullopt;
  const auto text = cast<NSString>(d->objectForKey(key));
  if (!text) return std::nullopt;
  return text->str();
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Keys of the receipt check record, in one write (nullopt removes the key); the other keys stay
// when present.
void updateReceiptCheck(const std::vector<std::pair<const char*, std::optional<std::string>>>& changes) {
  bool blocked = false;
  auto info = readStoredDictionary(kReceiptCheckInfoFile, &blocked);
  if (blocked) return;
  if (!info) info = NSMutableDictionary::make();
  for (const auto& [key, value] : changes) {
    if (value) {
      info->setObjectForKey(NSString::make(*value), key);
    } else {
      info->removeObjectForKey(key);
    }
  }
  writeStoredFile(kReceiptCheckInfoFile, info);
}
void updateReceiptCheck(const char* key, const std::string& value) { updateReceiptCheck({{key, value}}); }

// The current receipt's digest as "receiptMd5"; nothing without a receipt.
void storeReceiptDigest() {
  if (const auto receipt = ZjPayAdapter::receiptData()) updateReceiptCheck(kReceiptMd5Key, ZjPayAdapter::md5(*receipt));
}

// The unreported-receipt record, key by key in its order; the first missing value ends it.
std::shared_ptr<NSDictionary> unreportedRecord(
    const std::vector<std::pair<const char*, std::optional<std::string>>>& values) {
  auto record = NSMutableDictionary::make();
  for (const auto& [key, value] : values) {
    if (!value) break;
    record->setObjectForKey(NSString::make(*value), key);
  }
  return record;
}

// The encrypted package order ids of "rechargeOrderList.plist", changed by `change` and written
// back whole; nothing is written over a file that could not be set aside.
void changePackageOrderList(const std::function<void(NSMutableArray&)>& change) {
  bool blocked = false;
  auto list = readStoredFile<NSMutableArray>(kRechargeOrderListFile, &blocked);
  if (blocked) return;
  if (!list) list = NSMutableArray::make();
  change(*list);
  writeStoredFile(kRechargeOrderListFile, list);
}

}  // namespace

std::string payStateMessage(std::int64_t code) {
  switch (code) {
    case PayStateAllDone: return "购买所有流程成功";
    case PayStateReReportDone: return "购买补单成功";
    case PayStateNoUser: return "user不可为空";
    case PayStateInitFailed: return "初始化失败";
    case PayStateOrderFailed: return "生成productid订单错误";
    case PayStateProductInfoFailed: return "从AppStore请求产品信息失败";
    case PayStateProductInfoEnded: return "请求产品信息结束";
    case PayStateRestored: return "恢复购买...";
    case PayStateBuyFailed: return "购买失败";
    case PayStatePurchasing: return "购买中...";
    case PayStateNoReceipt: return "购买票据为空";
    case PayStateVerifying: return "正在校验购买票据..";
    case PayStateReceiptRefused: return "购买票据校验失败";
    case PayStateReceiptNetworkError: return "校验购买票据时网络错误";
    case PayStateOtherPurchase: return "当前有其他购买任务";
    case PayStateCannotPay: return "当前不可购买（父母限制小孩等原因）";
    case PayStateReportLast: return "上报上次的票据";
    case PayStateRetrying: return "购买票据校验失败，重试中";
    case PayStateNoReferFrom: return "referfrom不可为空";
    case PayStateDeferred: return "购买被暂停，递延购买....";
    case PayStateNoOrderId: return "生成productid订单为空";
    case PayStateAbnormal: return "购买异常";
    case PayStateHandlingLast: return "正处理上次购买，稍后";
    case PayStateReportLastFailed: return "上传上次票据失败";
    default: return {};
  }
}

// ---- the listener (worker thread)

using Listener = ZjPayAdapter::ZjAppStorePayListener;

void Listener::toCallBackDelegate(const char* message, std::vector<Id> args) {
  platform::DispatchQueue::main().async([self = shared_from_this(), message, args = std::move(args)] {
    const Id target = self->callBackDelegate;
    if (target && target->respondsToSelector(message)) target->performSelector(message, args);
  });
}

void Listener::onReqProductIdResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate([code, fields = dictionaryOf(std::move(fields), code == 0), message = std::move(message)](ZjPayEvents& d) {
    d.onReqProductIdListResultListInfoErrorMsg(code, convertProducts(fields), message);
  });
}

void Listener::onReqPriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate([code, fields = dictionaryOf(std::move(fields), code == 0), message = std::move(message)](ZjPayEvents& d) {
    d.onReqPriceListResultListInfoErrorMsg(code, convertPrices(fields), message);
  });
}

void Listener::onReqUpgradePriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate([code, fields = dictionaryOf(std::move(fields), code == 0 || code == 1), message = std::move(message)](ZjPayEvents& d) {
    d.onReqUpgradePriceListResultListInfoErrorMsg(code, fields, message);
  });
}

void Listener::onGenerateAppleOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) {
  toCallBackDelegate(ReqTransactionDelegate::generateAppleBusnessOrderCallbackListInfoErrorMsg,
                     {number(code), dictionaryOf(std::move(orderFields), code == 0), NSString::make(std::move(message))});
}

void Listener::onGenerateOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, zjpay::ZjPayFieldMap extFields,
                                     std::string message, int32_t platformType) {
  toCallBackDelegate(ReqTransactionDelegate::generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType,
                     {number(code), dictionaryOf(std::move(orderFields), code == 0), dictionaryOf(std::move(extFields), code == 0),
                      NSString::make(std::move(message)), number(platformType)});
}

void Listener::onGenerateDeviceOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) {
  toCallBackDelegate(ReqTransactionDelegate::generateDeviceIdBusnessOrderCallbackListInfoErrorMsg,
                     {number(code), dictionaryOf(std::move(orderFields), code == 0), NSString::make(std::move(message))});
}

void Listener::onRechargeUseridResult(int32_t code, std::string message, std::string packageOrderId) {
  toCallBackDelegate(ReqTransactionDelegate::rechargeUseridCallbackErrorMsgOrderid,
                     {number(code), NSString::make(std::move(message)), NSString::make(std::move(packageOrderId))});
}

void Listener::onReportReceiptResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message,
                                     std::string payOrderId) {
  toCallBackDelegate(ReqTransactionDelegate::reportReceiptCallbackListInfoErrorMsgOrderId,
                     {number(code), dictionaryOf(std::move(fields), code == zjpay::ZjPayResultReceiptAnswered),
                      NSString::make(std::move(message)), NSString::make(std::move(payOrderId))});
}

void Listener::onReqOrderListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  // The orders are made here, on the pay core's thread, from the memory its reading of the answer
  // has just let go: a long list costs the main thread only its delivery.
  auto orders = convertOrders(dictionaryOf(std::move(fields), code == 0));
  toDelegate([code, orders = std::move(orders), message = std::move(message)](ZjPayEvents& d) {
    d.onReqOrderIdListResultListInfoErrorMsg(code, orders, message);
  });
}

void Listener::onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, std::string message) {
  toDelegate([code, purchaseFlag, message = std::move(message)](ZjPayEvents& d) {
    d.onReqIsHaveAppleBuyResultIsHaveErrorMsg(code, purchaseFlag, message);
  });
}

void Listener::onCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message, std::string status) {
  toDelegate([code, platformType, message = std::move(message), status = std::move(status)](ZjPayEvents& d) {
    d.onReqIsHaveSignMonthlyResultPlatformTypeMesssageStatus(code, platformType, message, status);
  });
}

void Listener::onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                             std::string status) {
  toCallBackDelegate(ReqTransactionDelegate::innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus,
                     {number(code), number(platformType), NSString::make(std::move(message)),
                      NSString::make(std::move(status))});
}

void Listener::onUnsignMonthlyResult(int32_t code, std::string message) {
  toDelegate([code, message = std::move(message)](ZjPayEvents& d) { d.onReqUnsignMonthlyBuyResultMesssage(code, message); });
}

// ---- the facade (main thread)

void ZjPayAdapter::registerMethods(platform::MethodTable<ZjPayAdapter>& t) {
  t.method(SKProductsRequestDelegate::productsRequestDidReceiveResponse, &ZjPayAdapter::productsRequestDidReceiveResponse);
  t.method(SKProductsRequestDelegate::requestDidFailWithError, &ZjPayAdapter::requestDidFailWithError);
  t.method(SKProductsRequestDelegate::requestDidFinish, &ZjPayAdapter::requestDidFinish);
  t.method(ReqTransactionDelegate::generateAppleBusnessOrderCallbackListInfoErrorMsg,
           &ZjPayAdapter::generateAppleBusnessOrderCallbackListInfoErrorMsg);
  t.method(ReqTransactionDelegate::reportReceiptCallbackListInfoErrorMsgOrderId,
           &ZjPayAdapter::reportReceiptCallbackListInfoErrorMsgOrderId);
  t.method(ReqTransactionDelegate::generateDeviceIdBusnessOrderCallbackListInfoErrorMsg,
           &ZjPayAdapter::generateDeviceIdBusnessOrderCallbackListInfoErrorMsg);
  t.method(ReqTransactionDelegate::rechargeUseridCallbackErrorMsgOrderid,
           &ZjPayAdapter::rechargeUseridCallbackErrorMsgOrderid);
  t.method(ReqTransactionDelegate::generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType,
           &ZjPayAdapter::generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType);
  t.method(ReqTransactionDelegate::innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus,
           &ZjPayAdapter::innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus);
  t.method(kOnWeiXinPayCallBack, &ZjPayAdapter::onWeiXinPayCallBack);
  t.method(UserBuyInfoDelegate::userInfoWithPayWay, &ZjPayAdapter::userInfoWithPayWay);
  t.method(UserBuyInfoDelegate::javascriptPaySetup, &ZjPayAdapter::javascriptPaySetup);
  t.method(SKPaymentTransactionObserver::paymentQueueUpdatedTransactions, &ZjPayAdapter::paymentQueueUpdatedTransactions);
  t.method(SKPaymentTransactionObserver::paymentQueueRemovedTransactions, &ZjPayAdapter::paymentQueueRemovedTransactions);
  t.method(SKPaymentTransactionObserver::paymentQueueRestoreCompletedTransactionsFailedWithError,
           &ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFailedWithError);
  t.method(SKPaymentTransactionObserver::paymentQueueRestoreCompletedTransactionsFinished,
           &ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFinished);
}

std::shared_ptr<ZjPayAdapter> ZjPayAdapter::instance() {
  static auto& slot =
      platform::SharedObject<ZjPayAdapter>::make([] { return std::make_shared<ZjPayAdapter>(Passkey()); });
  return slot.get();
}

ZjPayAdapter::ZjPayAdapter(Passkey) {}

ZjPayAdapter::~ZjPayAdapter() {
  if (m_appStorePay == nullptr) return;
  m_appStorePay->removeListener(m_applePayListener.get());
  m_appStorePay->uninit();
  delete m_appStorePay;
}

std::string ZjPayAdapter::VERSION() { return zjpay::kPaySdkVersion; }

void ZjPayAdapter::initZJPayWithSourceClientVersion(const std::string& source, const std::string& clientVersion) {
  platform::assertMainThread();
  if (source.empty() || clientVersion.empty() || m_appStorePay != nullptr) return;
  addWeiXinCallBackNotification(true);
  m_appStorePay = new zjpay::ZjAppStorePay();
  m_appStorePay->addListener(m_applePayListener.get());
  m_appStorePay->init(source, clientVersion);
  SKPaymentQueue::defaultQueue()->addTransactionObserver(self());
  m_applePayListener->callBackDelegate = self();
  _buyOrderList = NSMutableArray::make();
  _isBuying = false;
  _isUploadingLastInfo = false;
  _isNoUseridBuy = false;
  // What an earlier run left unreported: the record, else a receipt changed since the last
  // report.
  if (readStoredDictionary(kUnreportReceiptDataFile)) {
    reReportStoredRecord();
  } else {
    _remainRetryTimes = 0;
    _isUploadingLastInfo = true;
    uploadLastReceiptData();
  }
}

void ZjPayAdapter::reReportStoredRecord() {
  // A re-report ends as one: 1 on success, 823 on its final failure.
  _isBuying = true;
  _isUploadingLastInfo = true;
  _remainRetryTimes = 1;
  buyCallBackWithCodeErrorMessage(PayStateReportLast, payStateMessage(PayStateReportLast));
  reportLocalReceiptData();
}

void ZjPayAdapter::uninitZjPay() {
  platform::assertMainThread();
  if (m_appStorePay == nullptr) return;
  addWeiXinCallBackNotification(false);
  m_appStorePay->removeListener(m_applePayListener.get());
  // Returns once no task of the core runs, so the core may go at once.
  m_appStorePay->uninit();
  delete m_appStorePay;
  m_appStorePay = nullptr;
  SKPaymentQueue::defaultQueue()->removeTransactionObserver(self());
  m_applePayListener->callBackDelegate = nullptr;
  _isBuying = false;
  _unwrittenReceiptRecord = nullptr;
}

void ZjPayAdapter::addWeiXinCallBackNotification(bool add) {
  platform::assertMainThread();
  auto center = NSNotificationCenter::defaultCenter();
  if (add) {
    center->addObserverSelectorNameObject(self(), kOnWeiXinPayCallBack, kZJIOSSDKWeiXinHandleUrlNotification, nullptr);
  } else {
    center->removeObserverNameObject(this, kZJIOSSDKWeiXinHandleUrlNotification, nullptr);
  }
}

bool ZjPayAdapter::requestProductIdWithUsrIdAccessTokenBuyTypeVastype(const std::string& userId,
                                                                     const std::string& accessToken,
                                                                     std::int64_t buyType, std::int64_t vastype) {
  platform::assertMainThread();
  if (m_appStorePay == nullptr) return false;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->reqProductIdList(userId, accessToken, static_cast<int32_t>(buyType),
                                        static_cast<int32_t>(vastype));
  return true;
}

bool ZjPayAdapter::requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway(const std::string& userId,
                                                                           const std::string& accessToken,
                                                                           std::int64_t buyType, std::int64_t vastype,
                                                                           const std::string& payway) {
  platform::assertMainThread();
  if (m_appStorePay == nullptr) return false;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->reqPriceList(userId, accessToken, static_cast<int32_t>(buyType), static_cast<int32_t>(vastype),
                                    payway);
  return true;
}

bool ZjPayAdapter::requestOrderListWithUserId(const std::string& userId) {
  platform::assertMainThread();
  if (userId.empty() || m_appStorePay == nullptr) return false;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->reqOrderList(userId);
  return true;
}

bool ZjPayAdapter::requestIsHaveAppleBuyOrder(const std::string& userId) {
  platform::assertMainThread();
  if (userId.empty() || m_appStorePay == nullptr) return false;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->reqIsHaveAppleBuy(userId);
  return true;
}

bool ZjPayAdapter::requesstProductInfo(const std::optional<std::set<std::string>>& productIds) {
  platform::assertMainThread();
  if (!productIds) return false;
  _productReq = std::make_shared<SKProductsRequest>(*productIds);
  _productReq->setDelegate(self());
  _productReq->start();
  return true;
}

void ZjPayAdapter::buyCallBackWithCodeErrorMessageWithError(std::int64_t code, const std::string& message,
                                                            const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  if (const auto delegate = pay_delegate()) delegate->onzjPayStateWithCodeTipMessageWithError(code, message, error);
}

void ZjPayAdapter::buyCallBackWithCodeErrorMessage(std::int64_t code, const std::string& message) {
  buyCallBackWithCodeErrorMessageWithError(code, message, nullptr);
}

void ZjPayAdapter::productsRequestDidReceiveResponse(const Id& request,
                                                     const std::shared_ptr<SKProductsResponse>& response) {
  platform::assertMainThread();
  if (!request || request != _productReq) return;
  const auto products = response ? response->products() : nullptr;
  if (!products || products->count() == 0) {
    buyCallBackWithCodeErrorMessage(PayStateProductInfoFailed, payStateMessage(PayStateProductInfoFailed));
    return;
  }
  if (const auto delegate = pay_delegate()) delegate->onReqAppleProductInfoResult(products);
}

void ZjPayAdapter::requestDidFailWithError(const Id&, const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  buyCallBackWithCodeErrorMessageWithError(PayStateProductInfoFailed, payStateMessage(PayStateProductInfoFailed), error);
}

void ZjPayAdapter::requestDidFinish(const Id&) {
  platform::assertMainThread();
  buyCallBackWithCodeErrorMessage(PayStateProductInfoEnded, payStateMessage(PayStateProductInfoEnded));
}

// ---- the store purchase

std::string ZjPayAdapter::md5(const std::string& text) { return NSStringX::md5String(text); }

std::string ZjPayAdapter::getFileDocumentPath(const std::string& name) {
  const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  const auto folder = folders && folders->count() > 0 ? cast<NSString>(folders->objectAtIndex(0)) : nullptr;
  return (folder ? folder->str() : NSHomeDirectory() + "/Documents") + "/" + name;
}

std::optional<std::string> ZjPayAdapter::receiptData() {
  const auto url = NSBundle::mainBundle()->appStoreReceiptURL();
  if (!url) return std::nullopt;
  std::string bytes;
  if (platform::readWholeFile(url->path(), bytes) != platform::FileRead::Read) return std::nullopt;
  return NSDataX::base64EncodedString(NSData(bytes));
}

void ZjPayAdapter::clearPurchaseFlags() {
  _isBuying = false;
  _isUploadingLastInfo = false;
  _isNoUseridBuy = false;
  _unwrittenReceiptRecord = nullptr;
}

void ZjPayAdapter::buyProductWithProductUseridReferfromVasType(const std::shared_ptr<SKProduct>& product,
                                                               const std::string& userid, const std::string& referfrom,
                                                               std::int64_t vasType) {
  platform::assertMainThread();
  const auto refuse = [this](PayStateCode code) { buyCallBackWithCodeErrorMessage(code, payStateMessage(code)); };
  if (userid.empty()) return refuse(PayStateNoUser);
  if (referfrom.empty()) return refuse(PayStateNoReferFrom);
  if (!mayStartPurchase()) return;

  auto record = std::make_shared<BuyOrderInfo>();
  record->userId = userid;
  record->productId = product ? product->productIdentifier() : std::string();
  record->productInfo = product;
  record->buyCount = 1;
  _buyOrderList->addObject(record);
  _isBuying = true;
  _isNoUseridBuy = false;
  _remainRetryTimes = 2;
  const int64_t order =
      m_appStorePay->generateAppleOrder(userid, "", static_cast<int32_t>(vasType), referfrom, *record->productId);
  if (order <= 0) orderNotStarted(record);
}

void ZjPayAdapter::orderNotStarted(const std::shared_ptr<BuyOrderInfo>& record) {
  _isBuying = false;
  _isNoUseridBuy = false;
  _buyOrderList->removeObjectIdenticalTo(record);
  buyCallBackWithCodeErrorMessage(PayStateOrderFailed, payStateMessage(PayStateOrderFailed));
}

bool ZjPayAdapter::mayStartPurchase() {
  const auto refuse = [this](PayStateCode code) {
    buyCallBackWithCodeErrorMessage(code, payStateMessage(code));
    return false;
  };
  if (m_appStorePay == nullptr) return refuse(PayStateInitFailed);
  if (!SKPaymentQueue::canMakePayments()) return refuse(PayStateCannotPay);
  if (_isBuying) return refuse(PayStateOtherPurchase);
  if (_isUploadingLastInfo) return refuse(PayStateHandlingLast);
  // A report still owed goes first: a new purchase would overwrite its record.
  if (readStoredDictionary(kUnreportReceiptDataFile)) {
    reReportStoredRecord();
    return refuse(PayStateHandlingLast);
  }
  return true;
}

void ZjPayAdapter::generateAppleBusnessOrderCallbackListInfoErrorMsg(int32_t code, const Id& fieldsId,
                                                                     const std::string& message) {
  platform::assertMainThread();
  if (code != 0) {
    _isBuying = false;
    buyCallBackWithCodeErrorMessage(PayStateOrderFailed, payStateMessage(PayStateOrderFailed) + ":(" + message + ")");
    return;
  }
  const auto fields = cast<NSDictionary>(fieldsId);
  const auto userId = textFor(fields, "userid");
  const auto productId = textFor(fields, "productId");
  std::shared_ptr<BuyOrderInfo> record;
  for (const auto& item : *_buyOrderList) {
    auto candidate = cast<BuyOrderInfo>(item);
    if (candidate && candidate->userId == userId && userId && candidate->productId == productId && productId) {
      record = candidate;
      break;
    }
  }
  if (!record) {
    _isBuying = false;
    buyCallBackWithCodeErrorMessage(PayStateOrderFailed, payStateMessage(PayStateOrderFailed));
    return;
  }
  std::string orderId = textFor(fields, "ext").value_or("");
  if (orderId.rfind("orderid=", 0) == 0) orderId.erase(0, 8);
  if (orderId.empty()) {
    _isBuying = false;
    buyCallBackWithCodeErrorMessage(PayStateNoOrderId, payStateMessage(PayStateNoOrderId));
    return;
  }
  record->orderId = orderId;
  startPayment(record);
}

void ZjPayAdapter::startPayment(const std::shared_ptr<BuyOrderInfo>& record) {
  const std::string orderId = record->orderId.value_or("");
  // Known before the payment exists, so that a receipt changed by it can be reported later (and
  // credited to its package order, for a purchase without an account).
  std::optional<std::string> packageOrderId;
  if (present(record->busOrderId)) packageOrderId = record->busOrderId;
  updateReceiptCheck({{kLatestOrderIdKey, orderId}, {kLatestBusnessOrderIdKey, packageOrderId}});
  if (const auto delegate = pay_delegate()) delegate->onGenerateOrderidResult(orderId);
  record->productPayment = record->productInfo ? SKPayment::paymentWithProduct(record->productInfo)
                                               : std::make_shared<SKPayment>(record->productId.value_or(""));
  SKPaymentQueue::defaultQueue()->addPayment(record->productPayment);
}

std::shared_ptr<BuyOrderInfo> ZjPayAdapter::recordForTransaction(const SKPaymentTransaction& transaction) const {
  const auto lastFor = [this](const std::shared_ptr<SKPayment>& payment) -> std::shared_ptr<BuyOrderInfo> {
    if (!payment) return nullptr;
    for (auto i = _buyOrderList->count(); i-- > 0;) {
      auto record = cast<BuyOrderInfo>(_buyOrderList->objectAtIndex(i));
      if (record && record->productPayment && record->productPayment->productIdentifier() == payment->productIdentifier())
        return record;
    }
    return nullptr;
  };
  if (auto record = lastFor(transaction.payment())) return record;
  const auto original = transaction.originalTransaction();
  return original ? lastFor(original->payment()) : nullptr;
}

void ZjPayAdapter::paymentQueueUpdatedTransactions(const Id&, const std::shared_ptr<NSArray>& transactions) {
  platform::assertMainThread();
  if (!transactions) return;
  // One transaction at a time: one without a record does not hold up the others.
  for (const auto& item : *transactions) {
    const auto transaction = cast<SKPaymentTransaction>(item);
    if (!transaction) continue;
    const auto record = recordForTransaction(*transaction);
    switch (transaction->transactionState()) {
      case SKPaymentTransactionStatePurchasing:
        buyCallBackWithCodeErrorMessage(PayStatePurchasing, payStateMessage(PayStatePurchasing));
        break;
      case SKPaymentTransactionStateFailed:
        buyCallBackWithCodeErrorMessageWithError(PayStateBuyFailed, payStateMessage(PayStateBuyFailed),
                                                 transaction->error());
        SKPaymentQueue::defaultQueue()->finishTransaction(transaction);
        _isBuying = false;
        break;
      case SKPaymentTransactionStateDeferred:
        buyCallBackWithCodeErrorMessage(PayStateDeferred, payStateMessage(PayStateDeferred));
        break;
      case SKPaymentTransactionStatePurchased:
      case SKPaymentTransactionStateRestored:
        if (!record) {
          // Left to the store, which delivers it again at the next start.
          buyCallBackWithCodeErrorMessage(PayStateAbnormal, payStateMessage(PayStateAbnormal));
          break;
        }
        handlePurchasedTransaction(transaction, record);
        break;
      default:
        break;
    }
  }
}

void ZjPayAdapter::handlePurchasedTransaction(const std::shared_ptr<SKPaymentTransaction>& transaction,
                                              const std::shared_ptr<BuyOrderInfo>& record) {
  const auto receipt = receiptData();
  // A transaction without an identifier of its own is stored under its original's.
  std::optional<std::string> storedId = transaction->transactionIdentifier();
  if (storedId->empty()) {
    const auto original = transaction->originalTransaction();
    storedId = original ? std::optional<std::string>(original->transactionIdentifier()) : std::nullopt;
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> values{{kReceiptDataKey, receipt},
                                                                          {kOrderIdKey, record->orderId}};
  if (record->busOrderId) values.emplace_back(kBusnessOrderIdKey, record->busOrderId);
  values.emplace_back(kTransactionIdKey, storedId);
  // Written before the report is sent and the transaction finished: a run that ends in between
  // reports it at the next start. A record that cannot be written (a full disk) is kept for this
  // run's retries; a later start finds the receipt through the receipt check.
  const auto unreported = unreportedRecord(values);
  _unwrittenReceiptRecord = writeStoredFile(kUnreportReceiptDataFile, unreported) ? nullptr : unreported;
  reportReceiptDataWithOrderIdTransactionId(receipt, record->orderId, transaction->transactionIdentifier());
  SKPaymentQueue::defaultQueue()->finishTransaction(transaction);
  if (transaction->transactionState() == SKPaymentTransactionStateRestored)
    buyCallBackWithCodeErrorMessage(PayStateRestored, payStateMessage(PayStateRestored));
}

void ZjPayAdapter::reportReceiptDataWithOrderIdTransactionId(const std::optional<std::string>& receipt,
                                                             const std::optional<std::string>& orderId,
                                                             const std::optional<std::string>& transactionId) {
  platform::assertMainThread();
  if (!present(receipt)) {
    // A record without a receipt text would be refused at every start: it goes, and the next
    // start checks the receipt instead.
    const auto stored = readStoredDictionary(kUnreportReceiptDataFile);
    if (stored && !present(textFor(stored, kReceiptDataKey))) removeStoredFile(kUnreportReceiptDataFile);
    buyCallBackWithCodeErrorMessage(PayStateNoReceipt, payStateMessage(PayStateNoReceipt));
    clearPurchaseFlags();
    return;
  }
  buyCallBackWithCodeErrorMessage(PayStateVerifying, payStateMessage(PayStateVerifying));
  if (m_appStorePay == nullptr) return;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->reportReceipt(*receipt, orderId.value_or(""), transactionId.value_or(""));
}

void ZjPayAdapter::notePackageOrderReport(const std::optional<std::string>& orderId,
                                          const std::optional<std::string>& busOrderId) {
  if (!present(busOrderId)) return;
  _isNoUseridBuy = true;
  for (const auto& item : *_buyOrderList) {
    auto known = cast<BuyOrderInfo>(item);
    if (known && known->orderId == orderId && known->busOrderId == busOrderId) return;
  }
  auto record = std::make_shared<BuyOrderInfo>();
  record->orderId = orderId;
  record->busOrderId = busOrderId;
  record->buyCount = 1;
  _buyOrderList->addObject(record);
}

void ZjPayAdapter::reportLocalReceiptData() {
  platform::assertMainThread();
  const std::shared_ptr<NSDictionary> stored =
      _unwrittenReceiptRecord ? _unwrittenReceiptRecord : readStoredDictionary(kUnreportReceiptDataFile);
  notePackageOrderReport(textFor(stored, kOrderIdKey), textFor(stored, kBusnessOrderIdKey));
  reportReceiptDataWithOrderIdTransactionId(textFor(stored, kReceiptDataKey), textFor(stored, kOrderIdKey),
                                            textFor(stored, kTransactionIdKey));
}

void ZjPayAdapter::uploadLastReceiptData() {
  platform::assertMainThread();
  const auto receipt = receiptData();
  const auto info = readStoredDictionary(kReceiptCheckInfoFile);
  const auto latestOrderId = textFor(info, kLatestOrderIdKey);
  if (receipt && info && present(latestOrderId) && md5(*receipt) != textFor(info, kReceiptMd5Key)) {
    // The application stopped after a package payment and before its record was written.
    notePackageOrderReport(latestOrderId, textFor(info, kLatestBusnessOrderIdKey));
    reportReceiptDataWithOrderIdTransactionId(receipt, latestOrderId, std::nullopt);
    return;
  }
  _isUploadingLastInfo = false;
}

void ZjPayAdapter::reportReceiptCallbackListInfoErrorMsgOrderId(int32_t code, const Id& fieldsId, const std::string&,
                                                                const std::string& orderId) {
  platform::assertMainThread();
  const auto answer = textFor(cast<NSDictionary>(fieldsId), "zjresult");
  const bool answered = code == zjpay::ZjPayResultReceiptAnswered;
  if (answered && answer == kReceiptYes) {
    removeStoredFile(kUnreportReceiptDataFile);
    std::shared_ptr<BuyOrderInfo> record;
    for (auto i = _buyOrderList->count(); i-- > 0 && !record;) {
      auto candidate = cast<BuyOrderInfo>(_buyOrderList->objectAtIndex(i));
      if (candidate && candidate->orderId == orderId) record = candidate;
    }
    storeReceiptDigest();
    if (_isNoUseridBuy) {
      packageOrderAccepted(record);
    } else {
      const auto done = _isUploadingLastInfo ? PayStateReReportDone : PayStateAllDone;
      buyCallBackWithCodeErrorMessage(done, payStateMessage(done));
    }
    if (record) _buyOrderList->removeObjectIdenticalTo(record);
    clearPurchaseFlags();
    return;
  }
  if (_remainRetryTimes >= 1) {
    --_remainRetryTimes;
    reportLocalReceiptData();
    buyCallBackWithCodeErrorMessage(PayStateRetrying, payStateMessage(PayStateRetrying));
    return;
  }
  PayStateCode failure = PayStateReceiptNetworkError;
  if (answered) {
    failure = PayStateReceiptRefused;
    if (answer == kReceiptNo) {
      // Refused for good: neither reported again nor re-reported at start.
      storeReceiptDigest();
      removeStoredFile(kUnreportReceiptDataFile);
    }
  }
  if (_isUploadingLastInfo) failure = PayStateReportLastFailed;
  buyCallBackWithCodeErrorMessage(failure, payStateMessage(failure));
  clearPurchaseFlags();
}

void ZjPayAdapter::paymentQueueRemovedTransactions(const Id&, const std::shared_ptr<NSArray>&) {}

void ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFailedWithError(const Id&, const std::shared_ptr<NSError>&) {}

void ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFinished(const Id&) {}

// ---- the purchase without an account

std::string ZjPayAdapter::currentDeviceId() {
  return zjmember::makeDeviceId(UIDevice::currentDevice()->identifierForVendor());
}

void ZjPayAdapter::buyProductWithProductReferfromVasType(const std::shared_ptr<SKProduct>& product,
                                                         const std::string& referfrom, std::int64_t vasType) {
  platform::assertMainThread();
  if (referfrom.empty()) return buyCallBackWithCodeErrorMessage(PayStateNoReferFrom, payStateMessage(PayStateNoReferFrom));
  if (!mayStartPurchase()) return;

  auto record = std::make_shared<BuyOrderInfo>();
  record->deviceId = currentDeviceId();
  record->productId = product ? product->productIdentifier() : std::string();
  record->productInfo = product;
  record->buyCount = 1;
  _buyOrderList->addObject(record);
  _isBuying = true;
  _isNoUseridBuy = true;
  _remainRetryTimes = 2;
  const int64_t order = m_appStorePay->generateDeviceOrder(static_cast<int32_t>(vasType), referfrom,
                                                          *record->productId, *record->deviceId);
  if (order <= 0) orderNotStarted(record);
}

void ZjPayAdapter::generateDeviceIdBusnessOrderCallbackListInfoErrorMsg(int32_t code, const Id& fieldsId,
                                                                       const std::string& message) {
  platform::assertMainThread();
  const auto fields = cast<NSDictionary>(fieldsId);
  const auto productId = textFor(fields, "productId");
  // The package order still waiting for its answer (store orders carry a user id instead).
  std::shared_ptr<BuyOrderInfo> record;
  for (const auto& item : *_buyOrderList) {
    auto candidate = cast<BuyOrderInfo>(item);
    if (candidate && candidate->deviceId && !candidate->orderId && productId && candidate->productId == productId) {
      record = candidate;
      break;
    }
  }
  const auto fail = [&](PayStateCode code, const std::string& text) {
    _isBuying = false;
    _isNoUseridBuy = false;
    if (record) _buyOrderList->removeObjectIdenticalTo(record);
    buyCallBackWithCodeErrorMessage(code, text);
  };
  if (code != 0) return fail(PayStateOrderFailed, payStateMessage(PayStateOrderFailed) + ":(" + message + ")");
  if (!record) return fail(PayStateOrderFailed, payStateMessage(PayStateOrderFailed));
  std::string orderId = textFor(fields, "ext").value_or("");
  if (orderId.rfind("orderid=", 0) == 0) orderId.erase(0, 8);
  if (orderId.empty()) return fail(PayStateNoOrderId, "渠道订单号为空");
  record->orderId = orderId;
  const auto busOrderId = textFor(fields, "orderid");
  if (!present(busOrderId)) return fail(PayStateNoOrderId, "业务订单号为空");
  record->busOrderId = busOrderId;
  startPayment(record);
}

void ZjPayAdapter::packageOrderAccepted(const std::shared_ptr<BuyOrderInfo>& record) {
  const std::string busOrderId = record ? record->busOrderId.value_or("") : std::string();
  if (!busOrderId.empty()) savePackageOrderId(busOrderId);
  // 2 also for a record re-reported at start: the screens take 2 alone for a paid package order.
  if (const auto delegate = pay_delegate()) delegate->onNoUseridPayStateWithCodePkgOrderId(2, busOrderId);
}

std::string ZjPayAdapter::rechargeOrderAESIsDecode(const std::string& text, bool isDecode) {
  return isDecode ? zjmember::decryptStoredText(text) : zjmember::encryptStoredText(text);
}

std::shared_ptr<NSArray> ZjPayAdapter::packageOrderIdList() {
  platform::assertMainThread();
  auto ids = NSMutableArray::make();
  const auto list = readStoredFile<NSMutableArray>(kRechargeOrderListFile);
  if (!list) return ids;
  for (const auto& item : *list) {
    const auto entry = cast<NSString>(item);
    // An entry that does not decrypt (a damaged file) is left out, and left in the file.
    const std::string id = entry ? rechargeOrderAESIsDecode(entry->str(), true) : std::string();
    if (!id.empty()) ids->addObject(NSString::make(id));
  }
  return ids;
}

void ZjPayAdapter::savePackageOrderId(const std::string& pkgOrderId) {
  platform::assertMainThread();
  const std::string encrypted = rechargeOrderAESIsDecode(pkgOrderId, false);
  if (encrypted.empty()) {
    std::fprintf(stderr, "ZjPayAdapter: a package order id cannot be encrypted\n");
    return;
  }
  changePackageOrderList([&](NSMutableArray& list) { list.addObject(NSString::make(encrypted)); });
}

void ZjPayAdapter::removePackageOrderId(const std::string& pkgOrderId) {
  platform::assertMainThread();
  const std::string encrypted = rechargeOrderAESIsDecode(pkgOrderId, false);
  if (encrypted.empty()) return;  // no text can equal it
  changePackageOrderList([&](NSMutableArray& list) { list.removeObject(NSString::make(encrypted)); });
}

void ZjPayAdapter::rechargeUseridWithPkgOrderIdReferfrom(const std::string& userid, const std::string& pkgOrderId,
                                                         const std::string& referfrom) {
  platform::assertMainThread();
  // Asked at every sign-in with whatever the screen holds: no id, no request and no message.
  if (pkgOrderId.empty()) return;
  if (userid.empty()) return buyCallBackWithCodeErrorMessage(PayStateNoUser, payStateMessage(PayStateNoUser));
  if (m_appStorePay == nullptr) return;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->rechargeUserid(userid, pkgOrderId, referfrom, currentDeviceId());
}

void ZjPayAdapter::rechargeUseridCallbackErrorMsgOrderid(int32_t code, const std::string& message,
                                                        const std::string& pkgOrderId) {
  platform::assertMainThread();
  // Credited now (0) or before (703): the id has done its work.
  if (code == 0 || code == zjpay::ZjPayResultOrderUsed) removePackageOrderId(pkgOrderId);
  if (const auto delegate = instance()->pay_delegate())
    delegate->onUseridRechargeResultErrorInfoPkgOrderId(code, message, pkgOrderId);
}
