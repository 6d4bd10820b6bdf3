#pragma once
// The pay facade: the purchase screens' one entry to the operator's pay service and to the
// platform store. It owns the native pay core (ZjAppStorePay.h) while started, turns the screens'
// calls into core requests, and brings every core answer to the main thread through its embedded
// listener, as a call on its one weak delegate (ZjPayEvents, every message optional) or as a
// message to the facade itself (ReqTransactionDelegate). While the
// core runs the facade also observes the store's payment queue and the WeChat pay notification.
//
//   auto pay = ZjPayAdapter::instance();
//   pay->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
//   pay->setPay_delegate(screen);
//   pay->requestProductIdWithUsrIdAccessTokenBuyTypeVastype("10001", "", 0, 5);
//   // later, on the main thread: screen->onReqProductIdListResultListInfoErrorMsg(...)
//   ...
//   pay->setPay_delegate(nullptr);
//   pay->uninitZjPay();
//
// Threads: every operation runs on the main thread; the listener's slots run on the core's
// worker and only copy what they get and queue its delivery on the main queue. The facade's
// fields are touched on the main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/core/Values.h"

class NSURL;
class UIWebView;
class WebViewPayJavascriptBridge;
#include "purchase/pay/ZjPayListener.h"

namespace zjpay {
class ZjAppStorePay;
}
class SKPayment;
class SKPaymentTransaction;
class SKProduct;
class SKProductsRequest;
class SKProductsResponse;

// The facade's pay state codes (sent with onzjPayStateWithCodeTipMessageWithError).
enum PayStateCode : std::int64_t {
  PayStateAllDone = 0,              // "购买所有流程成功"
  PayStateReReportDone = 1,         // "购买补单成功"
  PayStateNoUser = 801,             // "user不可为空"
  PayStateInitFailed = 803,         // "初始化失败"
  PayStateOrderFailed = 804,        // "生成productid订单错误:(%@)" or "生成productid订单错误"
  PayStateProductInfoFailed = 805,  // "从AppStore请求产品信息失败"
  PayStateProductInfoEnded = 806,   // "请求产品信息结束"
  PayStateRestored = 807,           // "恢复购买..."
  PayStateBuyFailed = 808,          // "购买失败"
  PayStatePurchasing = 809,         // "购买中..."
  PayStateNoReceipt = 810,          // "购买票据为空"
  PayStateVerifying = 811,          // "正在校验购买票据.."
  PayStateReceiptRefused = 812,     // "购买票据校验失败"
  PayStateReceiptNetworkError = 813,  // "校验购买票据时网络错误"
  PayStateOtherPurchase = 814,      // "当前有其他购买任务"
  PayStateCannotPay = 815,          // "当前不可购买（父母限制小孩等原因）"
  PayStateReportLast = 816,         // "上报上次的票据"
  PayStateRetrying = 817,           // "购买票据校验失败，重试中"
  PayStateNoReferFrom = 818,        // "referfrom不可为空"
  PayStateDeferred = 819,           // "购买被暂停，递延购买...."
  PayStateNoOrderId = 820,          // "生成productid订单为空", "渠道订单号为空" or "业务订单号为空"
  PayStateAbnormal = 821,           // "购买异常"
  PayStateHandlingLast = 822,       // "正处理上次购买，稍后"
  PayStateReportLastFailed = 823,   // "上传上次票据失败"
};

// The message sent with a pay state code: the first one of the list above (804 without the
// answer's message, 820 of a store order); empty for a code the table does not have.
std::string payStateMessage(std::int64_t code);

// The delegate's messages, every one optional (nothing unless overridden), on the main thread.
// Field dictionaries are never null (empty when the answer failed).
class ZjPayEvents {
 public:
  virtual ~ZjPayEvents() = default;
  // "product" as an array of {product id: type}.
  virtual void onReqProductIdListResultListInfoErrorMsg(std::int32_t, const std::shared_ptr<NSDictionary>&,
                                                        const std::string&) {}
  // The store's SKProducts.
  virtual void onReqAppleProductInfoResult(const std::shared_ptr<NSArray>&) {}
  // The pay order id.
  virtual void onGenerateOrderidResult(const std::string&) {}
  // (code, message, error or null)
  virtual void onzjPayStateWithCodeTipMessageWithError(std::int64_t, const std::string&,
                                                       const std::shared_ptr<NSError>&) {}
  // (code, package order id)
  virtual void onNoUseridPayStateWithCodePkgOrderId(std::int64_t, const std::string&) {}
  // (code, message, package order id)
  virtual void onUseridRechargeResultErrorInfoPkgOrderId(std::int64_t, const std::string&, const std::string&) {}
  // (code, the order dictionaries or null, message)
  virtual void onReqOrderIdListResultListInfoErrorMsg(std::int32_t, const std::shared_ptr<NSArray>&,
                                                      const std::string&) {}
  // The buyer for a web page's pay way; null: none.
  virtual std::shared_ptr<NSDictionary> userInfoForJavascriptPayway(const std::string&) { return nullptr; }
  // (code, purchase flag, message)
  virtual void onReqIsHaveAppleBuyResultIsHaveErrorMsg(std::int32_t, std::int32_t, const std::string&) {}
  // "prize" as an array of {month: price}.
  virtual void onReqPriceListResultListInfoErrorMsg(std::int32_t, const std::shared_ptr<NSDictionary>&,
                                                    const std::string&) {}
  virtual void onReqUpgradePriceListResultListInfoErrorMsg(std::int32_t, const std::shared_ptr<NSDictionary>&,
                                                           const std::string&) {}
  // (code, platform type, message: a text or null). Sent only to a delegate that hears third-party
  // results; a web page's purchase outcome goes to its page only while the delegate does.
  virtual bool hearsThirdBuyResults() const { return false; }
  virtual void onThirdBuyResultPlatformTypeTipMessage(std::int64_t, std::int64_t, const Id&) {}
  // (code, platform type, message, status)
  virtual void onReqIsHaveSignMonthlyResultPlatformTypeMesssageStatus(std::int32_t, std::int32_t, const std::string&,
                                                                      const std::string&) {}
  // (code, message)
  virtual void onReqUnsignMonthlyBuyResultMesssage(std::int32_t, const std::string&) {}
};

// What the listener hands to its callBackDelegate (the facade while the core runs), by name.
struct ReqTransactionDelegate {
  // (code, NSDictionary order fields, message)
  static constexpr char generateAppleBusnessOrderCallbackListInfoErrorMsg[] =
      "generateAppleBusnessOrderCallback:ListInfo:errorMsg:";
  static constexpr char generateDeviceIdBusnessOrderCallbackListInfoErrorMsg[] =
      "generateDeviceIdBusnessOrderCallback:ListInfo:errorMsg:";
  // (code, NSDictionary order fields, NSDictionary extension fields, message, platform type)
  static constexpr char generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType[] =
      "generateNormalBusnessOrderCallback:listInfo:extInfo:errorMsg:buyType:";
  // (code, platform type, message, status)
  static constexpr char innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus[] =
      "innerCheckHaveMonthlyBuyCallback:platformType:messsage:status:";
  // (code, message, package order id)
  static constexpr char rechargeUseridCallbackErrorMsgOrderid[] = "rechargeUseridCallback:errorMsg:orderid:";
  // (code, NSDictionary fields, message, pay order id)
  static constexpr char reportReceiptCallbackListInfoErrorMsgOrderId[] = "reportReceiptCallback:ListInfo:errorMsg:orderId:";
};

// What the web-page pay bridge asks of the facade, by name.
struct UserBuyInfoDelegate {
  static constexpr char userInfoWithPayWay[] = "userInfoWithPayWay:";
  static constexpr char javascriptPaySetup[] = "javascriptPaySetup";
};

// The record of one store purchase in progress, matched by value (user id and product id, the
// payment's product id, the pay order id).
class BuyOrderInfo : public NSObject {
  VELNORIA_OBJECT(BuyOrderInfo, NSObject)
 public:
  std::optional<std::string> userId;      // nil for a package order
  std::optional<std::string> deviceId;    // package orders only
  std::optional<std::string> orderId;     // the pay order id, once the order answered
  std::optional<std::string> busOrderId;  // package orders: the package order id
  std::optional<std::string> productId;
  std::shared_ptr<SKProduct> productInfo;
  std::shared_ptr<SKPayment> productPayment;  // once added to the store's queue
  std::uint64_t buyCount = 1;
};

class ZjPayAdapter : public NSObject {
  VELNORIA_OBJECT(ZjPayAdapter, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The core's listener: each slot copies the answer on the worker (fields only when the slot's
  // code condition holds, else an empty dictionary) and queues one block on the main queue,
  // which reads the facade's delegate, or this listener's callBackDelegate, only then.
  class ZjAppStorePayListener : public zjpay::ZjPayListener,
                                public std::enable_shared_from_this<ZjAppStorePayListener> {
   public:
    // The facade while its core runs, else null; set and read on the main thread.
    Id callBackDelegate;

    void onReqProductIdResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override;
    void onReqPriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override;
    void onReqUpgradePriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override;
    void onGenerateAppleOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) override;
    void onGenerateOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, zjpay::ZjPayFieldMap extFields,
                               std::string message, int32_t platformType) override;
    void onGenerateDeviceOrderResult(int32_t code, zjpay::ZjPayFieldMap orderFields, std::string message) override;
    void onRechargeUseridResult(int32_t code, std::string message, std::string packageOrderId) override;
    void onReportReceiptResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message,
                               std::string payOrderId) override;
    void onReqOrderListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override;
    void onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, std::string message) override;
    void onCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                  std::string status) override;
    void onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                       std::string status) override;
    void onUnsignMonthlyResult(int32_t code, std::string message) override;

   private:
    void toCallBackDelegate(const char* message, std::vector<Id> args);
  };

  // The shared facade, created on the first call and kept for the process.
  static std::shared_ptr<ZjPayAdapter> instance();
  // Making a facade yields the shared one.
  static std::shared_ptr<ZjPayAdapter> init() { return instance(); }
  explicit ZjPayAdapter(Passkey);
  // Stops a core still running.
  ~ZjPayAdapter() override;

  // "1.1.12.53".
  static std::string VERSION();

  // ---- life cycle
  // Starts the core: only with a source and a client version, neither empty, and no core yet.
  void initZJPayWithSourceClientVersion(const std::string& source, const std::string& clientVersion);
  // Stops and deletes the core (once no task of it runs); without a core nothing.
  void uninitZjPay();
  bool isStarted() const { return m_appStorePay != nullptr; }

  // ---- the delegate (held weakly)
  std::shared_ptr<ZjPayEvents> pay_delegate() const { return pay_delegate_.lock(); }
  void setPay_delegate(const std::shared_ptr<ZjPayEvents>& delegate) { pay_delegate_ = delegate; }

  // ---- queries: NO without a core (or, for the user's lists, without a user id), else YES once
  // the request is posted; the answer comes to the delegate.
  bool requestProductIdWithUsrIdAccessTokenBuyTypeVastype(const std::string& userId, const std::string& accessToken,
                                                          std::int64_t buyType, std::int64_t vastype);
  bool requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway(const std::string& userId,
                                                                const std::string& accessToken, std::int64_t buyType,
                                                                std::int64_t vastype, const std::string& payway);
  bool requestOrderListWithUserId(const std::string& userId);
  bool requestIsHaveAppleBuyOrder(const std::string& userId);
  // Asks the store for these products (nullopt: NO); only the last request's answer counts.
  bool requesstProductInfo(const std::optional<std::set<std::string>>& productIds);

  // ---- the store purchase of a signed-in user: the order on the pay service, the store payment,
  // then the receipt reported to the receipt service. The outcome comes as pay states.
  void buyProductWithProductUseridReferfromVasType(const std::shared_ptr<SKProduct>& product, const std::string& userid,
                                                   const std::string& referfrom, std::int64_t vasType);
  // The order's answer (from the listener): the payment goes to the store's queue.
  void generateAppleBusnessOrderCallbackListInfoErrorMsg(int32_t code, const Id& fields, const std::string& message);
  // Reports a receipt text (nullopt or empty: 810) for the pay order.
  void reportReceiptDataWithOrderIdTransactionId(const std::optional<std::string>& receiptData,
                                                 const std::optional<std::string>& orderId,
                                                 const std::optional<std::string>& transactionId);
  // The report's answer (from the listener): code 200 with the service's text in "zjresult",
  // else -10.
  void reportReceiptCallbackListInfoErrorMsgOrderId(int32_t code, const Id& fields, const std::string& message,
                                                    const std::string& orderId);
  // Reports the unreported-receipt record again (a package order's record is carried on as a
  // package purchase): the one this run's purchase could not write, else the file's.
  void reportLocalReceiptData();
  // Reports the device's receipt when it changed since the last accepted or finally refused
  // report, under the last pay order id that started a payment (carried on as a package purchase
  // when that order was a package order); else ends the re-report at once.
  void uploadLastReceiptData();
  // MD5 of the text's UTF-8 bytes, 32 lower-case hex digits.
  static std::string md5(const std::string& text);
  // The path of the file of that name in the user's Documents folder.
  static std::string getFileDocumentPath(const std::string& name);
  // The device's receipt text: the receipt file in Base64 without line breaks; nullopt without a
  // receipt file.
  static std::optional<std::string> receiptData();

  // ---- the purchase without an account: a package order bound to the device id, paid in the
  // store like any purchase; once its receipt is accepted its package order id is kept,
  // encrypted, in "rechargeOrderList.plist" and announced with
  // onNoUseridPayStateWithCodePkgOrderId (2), until a recharge credits it to an account.
  void buyProductWithProductReferfromVasType(const std::shared_ptr<SKProduct>& product, const std::string& referfrom,
                                             std::int64_t vasType);
  // The package order's answer (from the listener): the payment goes to the store's queue.
  void generateDeviceIdBusnessOrderCallbackListInfoErrorMsg(int32_t code, const Id& fields, const std::string& message);
  // The device id, computed afresh: the member SDK's, from the vendor identifier.
  static std::string currentDeviceId();
  // The package order ids of "rechargeOrderList.plist" (NSArray of NSString) in file order,
  // without entries that do not decrypt to a text; empty without a file.
  std::shared_ptr<NSArray> packageOrderIdList();
  // Appends the encrypted id to the file (also when it is there already).
  void savePackageOrderId(const std::string& pkgOrderId);
  // Drops every entry equal to the encrypted id; other entries, readable or not, stay.
  void removePackageOrderId(const std::string& pkgOrderId);
  // Encrypts (NO) or decrypts (YES) a package order id under the package-order pass phrase;
  // empty when the cipher fails. The same id always gives the same text.
  static std::string rechargeOrderAESIsDecode(const std::string& text, bool isDecode);
  // Credits a package order to the user (unsigned decimal text): an empty user id is refused
  // with 801; without a package order id or without a core nothing is sent or reported.
  void rechargeUseridWithPkgOrderIdReferfrom(const std::string& userid, const std::string& pkgOrderId,
                                             const std::string& referfrom);
  // The recharge's answer (from the listener): 0 and 703 drop the id from the file; the
  // delegate hears onUseridRechargeResultErrorInfoPkgOrderId in every case.
  void rechargeUseridCallbackErrorMsgOrderid(int32_t code, const std::string& message, const std::string& pkgOrderId);

  // ---- pay states to the delegate (onzjPayStateWithCodeTipMessageWithError)
  void buyCallBackWithCodeErrorMessageWithError(std::int64_t code, const std::string& message,
                                                const std::shared_ptr<NSError>& error);
  void buyCallBackWithCodeErrorMessage(std::int64_t code, const std::string& message);

  // ---- the store's product request delegate
  void productsRequestDidReceiveResponse(const Id& request, const std::shared_ptr<SKProductsResponse>& response);
  void requestDidFailWithError(const Id& request, const std::shared_ptr<NSError>& error);
  void requestDidFinish(const Id& request);

  // ---- the store's transaction observer
  // Each transaction in turn: pay states; a purchased or restored one with its purchase record
  // is stored as the unreported-receipt record, reported and finished; one without is left to
  // the store (821).
  void paymentQueueUpdatedTransactions(const Id& queue, const std::shared_ptr<NSArray>& transactions);
  // The facade never asks the store to restore purchases: these do nothing.
  void paymentQueueRemovedTransactions(const Id& queue, const std::shared_ptr<NSArray>& transactions);
  void paymentQueueRestoreCompletedTransactionsFailedWithError(const Id& queue, const std::shared_ptr<NSError>& error);
  void paymentQueueRestoreCompletedTransactionsFinished(const Id& queue);

  // Observes (YES) or stops observing "ZJIOSSDKWeiXinHandleUrlNotification" with "onWeiXinPayCallBack:".
  void addWeiXinCallBackNotification(bool add);

  // ---- Alipay and WeChat Pay for a signed-in user: an order on the pay service, handed to the
  // channel's application; every outcome comes as onThirdBuyResultPlatformTypeTipMessage
  // (code, platform type, message). Pay ways: "weixin_app" (1), "zfb_jijian" (2); "baidu" (3)
  // and "zfb_monthly" (4) have no channel here and are refused like an unknown one (-1).
  // Refused before the order (NO): 900 with the last failing check's message ("payway类型错误",
  // "初始化失败", "参数错误"), 814 while a purchase runs, 822 while the last purchase's report
  // runs. For Alipay paramOne is the application's return scheme; the access token is not sent.
  bool buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
      const std::string& userId, const std::string& accessToken, const std::string& payway, std::int64_t vastype,
      std::int64_t month, const std::string& referfrom, const std::string& paramOne, const std::string& paramTwo,
      const std::string& extOne, const std::string& extTwo);
  // The same for an upgrade order of the remaining days (not checked).
  bool upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
      const std::string& userId, const std::string& accessToken, const std::string& payway, std::int64_t vastype,
      std::uint64_t tDays, const std::string& referfrom, const std::string& paramOne, const std::string& paramTwo);
  // The order's answer (from the listener): a paid-for order goes to WeChat (1, 21) or Alipay
  // (2, 22); a failed one is reported. Clears the purchase-in-progress flag.
  void generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType(int32_t code, const Id& listInfo,
                                                                        const Id& extInfo, const std::string& message,
                                                                        int32_t platformType);
  // WeChat's pay result: the notification's object must be a PayResp, else nothing happens.
  void onWeiXinPayCallBack(const Id& notification);
  // Alipay's result block of a payment: "resultStatus" 9000 gives 0, 4000, 6001, 6002 and 8000
  // stay, any other gives 4000; the message is "memo".
  void onAlipayPayResult(const std::shared_ptr<NSDictionary>& result);
  // The text's UTF-8 bytes: a space as "+", letters, digits and "-._~" as they are, every other
  // byte as "%" and two upper-case hex digits.
  static std::string URLEncode(const std::string& text);

  // ---- monthly sign-up (automatic renewal), which the application does not call
  // YES only for "zfb_monthly" while the handset opens "alipays://".
  bool canUseMonthlyBuy(const std::string& payway) const;
  // "zfb_monthly" (22) or "weixin_monthly" (21), bgUrl the channel's return scheme; the checks of
  // a purchase; then the sign-up check is posted and, when no sign-up exists, the monthly order.
  bool monthlyBuyWithUsrIdAccessTokenPaywayVastypeMonthReferfromSessionIdParamOneParamTwoBgUrl(
      const std::string& userId, const std::string& accessToken, const std::string& payway, std::int64_t vastype,
      std::int64_t month, const std::string& referfrom, const std::string& sessionId, const std::string& paramOne,
      const std::string& paramTwo, const std::string& bgUrl);
  // The sign-up check's answer (from the listener): 1005 when it failed, 1004 when a sign-up
  // exists ("NORMAL"), else the monthly order is posted.
  void innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus(int32_t code, int32_t platformType,
                                                                  const std::string& message,
                                                                  const std::string& status);
  // Asks whether the user has a sign-up (onReqIsHaveSignMonthlyResultPlatformTypeMesssageStatus);
  // NO without a core.
  bool checkIsHaveSignMonthlyBuySessionIdPaywayVasType(const std::string& userId, const std::string& sessionId,
                                                       const std::string& payway, std::int64_t vasType);
  // Cancels the user's sign-up (onReqUnsignMonthlyBuyResultMesssage); NO without a core.
  bool unsignMonthlyBuySessionIdPaywayVasType(const std::string& userId, const std::string& sessionId,
                                              const std::string& payway, std::int64_t vasType);
  // An Alipay sign-up's result URL, beginning with the Alipay return scheme: YES, and on the
  // main queue "is_success" T gives 1000, any other value 1003, none 1003 without a message
  // (platform type 22). Any other URL: NO.
  bool handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                          const std::optional<std::string>& sourceApplication);

  // ---- the web-page pay bridge's receiving end, which the application does not call
  // Installs the process's bridge (WebViewPayJavascriptBridge.h) in the web view's page under
  // `jsBridgeName`, with the facade as its user-info delegate, and keeps it: YES. NO without a
  // core, without a page in the view, or when the page shown is not the pay centre's (nothing
  // is then installed: only the pay centre's pages may buy through the bridge).
  bool javaScriptPayJsBridgeName(const std::shared_ptr<UIWebView>& webView, const std::string& jsBridgeName);
  // Removes that name from the web view's page and lets go of the bridge (its delegate cleared): YES.
  bool removeJavaPayBridgeJsBridgeName(const std::shared_ptr<UIWebView>& webView, const std::string& jsBridgeName);
  // UserBuyInfoDelegate: the buyer for a pay way, from the delegate's userInfoForJavascriptPayway
  // (NSDictionary with "userId", "accessToken", "appId"); nil without a delegate or an answer.
  std::shared_ptr<NSDictionary> userInfoWithPayWay(const std::string& payway);
  // UserBuyInfoDelegate: the bridge has just asked for a purchase or upgrade; its outcome goes to
  // the bridge ("onBuyResult:plantform:tipMsg:") instead of the delegate. The order answer's
  // failure, WeChat's refusal, the Alipay result and WeChat's notification are routed so (the
  // flag then clears), each but WeChat's refusal only when the delegate hearsThirdBuyResults;
  // refusals before the order always go to the delegate. The next purchase or upgrade clears the
  // flag at its start.
  void javascriptPaySetup();
  bool isJavascriptPay() const { return _isJavascriptPay; }
  // The purchase records in progress (`BuyOrderInfo`), oldest first.
  std::shared_ptr<NSArray> buyOrderList() const { return _buyOrderList; }
  const std::shared_ptr<WebViewPayJavascriptBridge>& jsBuyBridge() const { return _jsBuyBridge; }

  // The listener, for the tests that play the core.
  ZjAppStorePayListener& applePayListener() { return *m_applePayListener; }
  // The core, for the tests that stop it under the facade.
  zjpay::ZjAppStorePay* appStorePay() { return m_appStorePay; }

  static void registerMethods(platform::MethodTable<ZjPayAdapter>& t);

 private:
  void handlePurchasedTransaction(const std::shared_ptr<SKPaymentTransaction>& transaction,
                                  const std::shared_ptr<BuyOrderInfo>& record);
  std::shared_ptr<BuyOrderInfo> recordForTransaction(const SKPaymentTransaction& transaction) const;
  // Starts the report of a record left by an earlier purchase: 816, one retry.
  void reReportStoredRecord();
  // The refusals that a store and a package purchase share once the caller's own texts passed
  // (803, 815, 814, 822, and a report still owed); true when the purchase may start.
  bool mayStartPurchase();
  // An order answered with its pay order id: "latestOrderId", the delegate told, the payment
  // into the store's queue.
  void startPayment(const std::shared_ptr<BuyOrderInfo>& record);
  // The package order of an accepted receipt: kept in the file, then announced.
  void packageOrderAccepted(const std::shared_ptr<BuyOrderInfo>& record);
  // A purchase or a report has ended: its flags cleared, its unwritten record forgotten.
  void clearPurchaseFlags();
  // A report of a package order's receipt: the package purchase flag, and the order's record in
  // `_buyOrderList` unless it is there already. Nothing without a package order id.
  void notePackageOrderReport(const std::optional<std::string>& orderId,
                              const std::optional<std::string>& busOrderId);
  // The checks before a channel order, in order, the last failing one's message kept; true when
  // the order may go. `type` is set to the pay way's platform type.
  bool mayStartChannelOrder(const std::string& userId, const std::string& payway, const std::string& referfrom,
                            bool monthsGiven, int32_t type, bool payWayKnown);
  // onThirdBuyResultPlatformTypeTipMessage to the delegate when it hearsThirdBuyResults.
  void thirdBuyResult(std::int64_t code, std::int64_t platformType, const Id& message);
  // A channel's outcome: to the web-page bridge while a bridge purchase runs (see
  // javascriptPaySetup; `needsDelegate` false for WeChat's refusal), else to the delegate.
  void channelOutcome(std::int64_t code, std::int64_t platformType, const Id& message, bool needsDelegate = true);

  // The order request of a purchase was not taken (its task id is not above 0: the core has
  // stopped): the purchase ends with 804 and its record goes.
  void orderNotStarted(const std::shared_ptr<BuyOrderInfo>& record);
  // The same for a pay-channel order: the channel's caller hears the refusal.
  bool channelOrderNotStarted(std::int64_t platformType);

  std::shared_ptr<ZjAppStorePayListener> m_applePayListener = std::make_shared<ZjAppStorePayListener>();
  zjpay::ZjAppStorePay* m_appStorePay = nullptr;  // owned
  std::shared_ptr<SKProductsRequest> _productReq;
  std::shared_ptr<NSMutableArray> _buyOrderList = NSMutableArray::make();
  bool _isBuying = false;
  std::int64_t _remainRetryTimes = 2;
  bool _isUploadingLastInfo = false;
  bool _isNoUseridBuy = false;
  // The unreported-receipt record of the report under way when its file could not be written:
  // the report's retries send it.
  std::shared_ptr<NSDictionary> _unwrittenReceiptRecord;
  bool _isJavascriptPay = false;
  std::string _zhifubaoSchemeUrl;  // the Alipay return scheme
  std::string _weixinSchemeUrl;
  std::shared_ptr<NSMutableDictionary> _signParamInfo;
  std::shared_ptr<WebViewPayJavascriptBridge> _jsBuyBridge;
  std::weak_ptr<ZjPayEvents> pay_delegate_;
};

// The purchase's files in the Documents folder.
inline constexpr char kUnreportReceiptDataFile[] = "unreportReceiptData";
inline constexpr char kReceiptCheckInfoFile[] = "receiptCheckInfo";
inline constexpr char kRechargeOrderListFile[] = "rechargeOrderList.plist";

// The name of the WeChat pay result notification, and the facade's handler of it.
inline constexpr char kZJIOSSDKWeiXinHandleUrlNotification[] = "ZJIOSSDKWeiXinHandleUrlNotification";
inline constexpr char kOnWeiXinPayCallBack[] = "onWeiXinPayCallBack:";
