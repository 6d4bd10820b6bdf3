#include "purchase/pay/ZjPayAdapter.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "platform/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/StoreKit.h"
#include "purchase/pay/ZjAppStorePay.h"

namespace {

using Events = ZjPayEvents;
using Conversion = std::function<Id(const std::shared_ptr<NSMutableDictionary>&)>;

// ---- reading the JSON texts of answer fields: nothing throws; what cannot be read is absent

bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  b["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
  } catch (const Json::Exception&) {
    return false;
  }
}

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
Id convertProducts(const std::shared_ptr<NSMutableDictionary>& fields) {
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
Id convertPrices(const std::shared_ptr<NSMutableDictionary>& fields) {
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
Id convertOrders(const std::shared_ptr<NSMutableDictionary>& fields) {
  const std::string data = fieldText(*fields, "data");
  if (data.empty()) return nullptr;
  auto list = NSMutableArray::make();
  for (const auto& element : elementsOf(data)) {
    if (!element.isObject()) continue;
    auto order = NSMutableDictionary::make();
    for (const char* key : {"zjpayid", "ordertime", "paysucc", "bizname", "month"})
      if (auto text = memberText(element, key)) order->setObjectForKey(NSString::make(*text), key);
    list->addObject(order);
  }
  return list;
}

std::shared_ptr<NSMutableDictionary> dictionaryOf(const zjpay::ZjPayFieldMap& fields, bool copy) {
  auto d = NSMutableDictionary::make();
  if (copy)
    for (const auto& [key, value] : fields) d->setObjectForKey(NSString::make(value), key);
  return d;
}

Id number(int32_t v) { return platform::num(v); }

// Queues the delivery of an answer with fields: on the main queue, the shared facade's delegate
// at that moment gets (code, the converted fields, message) when it answers the message.
void toDelegate(const char* message, int32_t code, std::shared_ptr<NSMutableDictionary> fields, std::string text,
                Conversion convert = nullptr) {
  platform::DispatchQueue::main().async([message, code, fields = std::move(fields), text = std::move(text),
                                         convert = std::move(convert)] {
    const Id delegate = ZjPayAdapter::instance()->pay_delegate();
    if (!delegate || !delegate->respondsToSelector(message)) return;
    delegate->performSelector(message, {number(code), convert ? convert(fields) : Id(fields), NSString::make(text)});
  });
}

// The same for an answer without fields.
void toDelegate(const char* message, std::vector<Id> args) {
  platform::DispatchQueue::main().async([message, args = std::move(args)] {
    const Id delegate = ZjPayAdapter::instance()->pay_delegate();
    if (delegate && delegate->respondsToSelector(message)) delegate->performSelector(message, args);
  });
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
  toDelegate(Events::onReqProductIdListResultListInfoErrorMsg, code, dictionaryOf(fields, code == 0), std::move(message),
             convertProducts);
}

void Listener::onReqPriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate(Events::onReqPriceListResultListInfoErrorMsg, code, dictionaryOf(fields, code == 0), std::move(message),
             convertPrices);
}

void Listener::onReqUpgradePriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate(Events::onReqUpgradePriceListResultListInfoErrorMsg, code, dictionaryOf(fields, code == 0 || code == 1),
             std::move(message));
}

void Listener::onGenerateAppleOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) {
  toCallBackDelegate(ReqTransactionDelegate::generateAppleBusnessOrderCallbackListInfoErrorMsg,
                     {number(code), dictionaryOf(orderFields, code == 0), NSString::make(std::move(message))});
}

void Listener::onGenerateOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, zjpay::ZjPayFieldMap extFields,
                                     std::string message, int32_t platformType) {
  toCallBackDelegate(ReqTransactionDelegate::generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType,
                     {number(code), dictionaryOf(orderFields, code == 0), dictionaryOf(extFields, code == 0),
                      NSString::make(std::move(message)), number(platformType)});
}

void Listener::onGenerateDeviceOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) {
  toCallBackDelegate(ReqTransactionDelegate::generateDeviceIdBusnessOrderCallbackListInfoErrorMsg,
                     {number(code), dictionaryOf(orderFields, code == 0), NSString::make(std::move(message))});
}

void Listener::onRechargeUseridResult(int32_t code, std::string message, std::string packageOrderId) {
  toCallBackDelegate(ReqTransactionDelegate::rechargeUseridCallbackErrorMsgOrderid,
                     {number(code), NSString::make(std::move(message)), NSString::make(std::move(packageOrderId))});
}

void Listener::onReportReceiptResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message,
                                     std::string payOrderId) {
  toCallBackDelegate(ReqTransactionDelegate::reportReceiptCallbackListInfoErrorMsgOrderId,
                     {number(code), dictionaryOf(fields, code == zjpay::ZjPayResultReceiptAnswered),
                      NSString::make(std::move(message)), NSString::make(std::move(payOrderId))});
}

void Listener::onReqOrderListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) {
  toDelegate(Events::onReqOrderIdListResultListInfoErrorMsg, code, dictionaryOf(fields, code == 0), std::move(message),
             convertOrders);
}

void Listener::onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, std::string message) {
  toDelegate(Events::onReqIsHaveAppleBuyResultIsHaveErrorMsg,
             {number(code), number(purchaseFlag), NSString::make(std::move(message))});
}

void Listener::onCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message, std::string status) {
  toDelegate(Events::onReqIsHaveSignMonthlyResultPlatformTypeMesssageStatus,
             {number(code), number(platformType), NSString::make(std::move(message)), NSString::make(std::move(status))});
}

void Listener::onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                             std::string status) {
  toCallBackDelegate(ReqTransactionDelegate::innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus,
                     {number(code), number(platformType), NSString::make(std::move(message)),
                      NSString::make(std::move(status))});
}

void Listener::onUnsignMonthlyResult(int32_t code, std::string message) {
  toDelegate(Events::onReqUnsignMonthlyBuyResultMesssage, {number(code), NSString::make(std::move(message))});
}

// ---- the facade (main thread)

void ZjPayAdapter::registerMethods(platform::MethodTable<ZjPayAdapter>& t) {
  t.method(SKProductsRequestDelegate::productsRequestDidReceiveResponse, &ZjPayAdapter::productsRequestDidReceiveResponse);
  t.method(SKProductsRequestDelegate::requestDidFailWithError, &ZjPayAdapter::requestDidFailWithError);
  t.method(SKProductsRequestDelegate::requestDidFinish, &ZjPayAdapter::requestDidFinish);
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
  // The store purchase picks up here what an earlier run left unreported.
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
  (void)m_appStorePay->reqPriceList(userId, accessToken, static_cast<int32_t>(buyType), static_cast<int32_t>(vastype),
                                    payway);
  return true;
}

bool ZjPayAdapter::requestOrderListWithUserId(const std::string& userId) {
  platform::assertMainThread();
  if (userId.empty() || m_appStorePay == nullptr) return false;
  (void)m_appStorePay->reqOrderList(userId);
  return true;
}

bool ZjPayAdapter::requestIsHaveAppleBuyOrder(const std::string& userId) {
  platform::assertMainThread();
  if (userId.empty() || m_appStorePay == nullptr) return false;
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
  const Id delegate = pay_delegate();
  if (!delegate || !delegate->respondsToSelector(Events::onzjPayStateWithCodeTipMessageWithError)) return;
  delegate->performSelector(Events::onzjPayStateWithCodeTipMessageWithError,
                            {platform::num(static_cast<long long>(code)), NSString::make(message), error});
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
  const Id delegate = pay_delegate();
  if (delegate && delegate->respondsToSelector(Events::onReqAppleProductInfoResult))
    delegate->performSelector(Events::onReqAppleProductInfoResult, {products});
}

void ZjPayAdapter::requestDidFailWithError(const Id&, const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  buyCallBackWithCodeErrorMessageWithError(PayStateProductInfoFailed, payStateMessage(PayStateProductInfoFailed), error);
}

void ZjPayAdapter::requestDidFinish(const Id&) {
  platform::assertMainThread();
  buyCallBackWithCodeErrorMessage(PayStateProductInfoEnded, payStateMessage(PayStateProductInfoEnded));
}

void ZjPayAdapter::paymentQueueUpdatedTransactions(const Id&, const std::shared_ptr<NSArray>&) {
  platform::assertMainThread();
}

void ZjPayAdapter::paymentQueueRemovedTransactions(const Id&, const std::shared_ptr<NSArray>&) {}

void ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFailedWithError(const Id&, const std::shared_ptr<NSError>&) {}

void ZjPayAdapter::paymentQueueRestoreCompletedTransactionsFinished(const Id&) {}
