// The pay facade's purchases through the two pay channels, Alipay and WeChat Pay: the order on
// the pay service, its hand-over to the channel's application, the outcome when that application
// returns to ours, and the monthly sign-up with its check and cancellation.
//
// A channel's result reaches the delegate as a hint only: the membership changes when the member
// service's user information says so, after the channel's server has confirmed the order to the
// pay service.
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/WXApi.h"
#include "platform/ui/UIApplication.h"
#include "purchase/pay/ZjAppStorePay.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "purchase/pay/ZjPaySettings.h"
#include "purchase/pay/WebViewPayJavascriptBridge.h"
#include "zjexternal/src/ZjUtils.h"

namespace {

// These numbers travel to the pay core with an order and come back in its answer, where the switch
// in generateNormalBusnessOrderCallback... picks the hand-over by them. The core also chooses by
// them which of paramOne and paramTwo it sends, so a value changed here must change there too.
constexpr int32_t kWeiXinPay = 1;
constexpr int32_t kAlipay = 2;
constexpr int32_t kBaidu = 3;
constexpr int32_t kAlipayMonthlyInPurchase = 4;
constexpr int32_t kWeiXinMonthly = 21;
constexpr int32_t kAlipayMonthly = 22;
constexpr int32_t kUnknownPayWay = -1;

// These codes share one result callback with the codes of the pay service, of Alipay and of WeChat
// Pay, so a listener has to read a code together with the platform type reported beside it.
constexpr std::int64_t kRefused = 900;
constexpr std::int64_t kWeiXinRefused = 901;
constexpr std::int64_t kAlipayMonthlySigned = 1000;
constexpr std::int64_t kAlipayAlreadySigned = 1001;
constexpr std::int64_t kAlipayMonthlyFailed = 1003;
constexpr std::int64_t kSignUpExists = 1004;
constexpr std::int64_t kSignUpCheckFailed = 1005;
constexpr std::int64_t kWeiXinAlreadySigned = 2001;

constexpr char kPayWayWrong[] = "payway类型错误";
constexpr char kInitFailed[] = "初始化失败";
constexpr char kParameterWrong[] = "参数错误";
constexpr char kWeiXinRefusedText[] = "调起微信失败";

// A null dictionary reads as empty text, so the result of a failed cast can be passed straight in.
std::string text(const std::shared_ptr<NSDictionary>& d, const char* key) {
  return d ? platform::stringValue(d->objectForKey(key)) : std::string();
}

// The leading integer of a text, as the platform's intValue reads it (0 when there is none).
long long integerOf(const std::string& value) { return std::strtoll(value.c_str(), nullptr, 10); }

// A channel purchase's pay way: its platform type, and whether a channel pays it ("baidu" and
// "zfb_monthly" have a type but no channel, so they are refused before an order that nothing
// could ever answer).
struct ChannelPayWay {
  // The defaults describe an unknown pay way: type -1, not payable. The empty braces that end
  // channelPayWayOf return exactly this.
  int32_t type = kUnknownPayWay;
  bool payable = false;
};
// Names are compared exactly. "zfb_monthly" gives type 4 here and is refused, while the monthly
// sign-up maps the same name to 22 by itself.
ChannelPayWay channelPayWayOf(const std::string& payway) {
  if (payway == "weixin_app") return {kWeiXinPay, true};
  if (payway == "zfb_jijian") return {kAlipay, true};
  if (payway == "baidu") return {kBaidu, false};
  if (payway == "zfb_monthly") return {kAlipayMonthlyInPurchase, false};
  return {};
}

}  // namespace

// Reports to the application's delegate and bypasses the web page. Without a delegate, or with one
// that does not hear channel results, the result is dropped.
void ZjPayAdapter::thirdBuyResult(std::int64_t code, std::int64_t platformType, const Id& message) {
  const auto delegate = pay_delegate();
  if (delegate && delegate->hearsThirdBuyResults())
    delegate->onThirdBuyResultPlatformTypeTipMessage(code, platformType, message);
}

// Sends an outcome either to the web page that started the purchase or to the delegate. With
// needsDelegate set, the page hears it only while a delegate that hears channel results exists.
void ZjPayAdapter::channelOutcome(std::int64_t code, std::int64_t platformType, const Id& message,
                                  bool needsDelegate) {
  if (!_isJavascriptPay) return thirdBuyResult(code, platformType, message);
  if (needsDelegate) {
    const auto delegate = pay_delegate();
    if (!delegate || !delegate->hearsThirdBuyResults()) return;
  }
  // The mark serves one outcome. It goes before the bridge is called, because a javascriptPaySetup
  // made during that call would otherwise be wiped out afterwards.
  _isJavascriptPay = false;
  if (_jsBuyBridge) _jsBuyBridge->onBuyResultPlantformTipMsg(code, platformType, message);
}

// Shared gate of the purchase, the upgrade and the monthly sign-up. It runs through every check
// without an early return and reports a refusal itself, so the callers just return false. With an
// empty user id while another purchase runs, the caller hears PayStateOtherPurchase, not the
// parameter error, because the busy checks come later.
bool ZjPayAdapter::mayStartChannelOrder(const std::string& userId, const std::string& payway,
                                        const std::string& referfrom, bool monthsGiven, int32_t type,
                                        bool payWayKnown) {
  // Each failing check replaces the message: the last one's is reported.
  bool failed = !payWayKnown;
  // The first three failures share 900 and differ only in their message; the two busy checks below
  // replace the code as well.
  std::int64_t code = kRefused;
  std::string message = payWayKnown ? "" : kPayWayWrong;
  if (m_appStorePay == nullptr) {
    failed = true;
    message = kInitFailed;
  }
  // An empty pay way is also an unknown one, but this check comes later, so it is reported as a
  // wrong parameter rather than a wrong pay way.
  if (userId.empty() || payway.empty() || referfrom.empty() || !monthsGiven) {
    failed = true;
    message = kParameterWrong;
  }
  // The store purchase sets and tests the same flag, so a store purchase and a channel order
  // cannot wait for their orders at the same time.
  if (_isBuying) {
    failed = true;
    code = PayStateOtherPurchase;
    message = payStateMessage(PayStateOtherPurchase);
  }
  if (_isUploadingLastInfo) {
    failed = true;
    code = PayStateHandlingLast;
    message = payStateMessage(PayStateHandlingLast);
  }
  if (failed) thirdBuyResult(code, type, NSString::make(message));
  return !failed;
}

// Posts the order and returns; true means it was posted, not paid. The answer arrives in
// generateNormalBusnessOrderCallback..., which hands it to the channel. The caller's access token
// is ignored and an empty one is sent. Of the month just zero counts as missing.
bool ZjPayAdapter::buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
    const std::string& userId, const std::string&, const std::string& payway, std::int64_t vastype,
    std::int64_t month, const std::string& referfrom, const std::string& paramOne, const std::string& paramTwo,
    const std::string& extOne, const std::string& extTwo) {
  platform::assertMainThread();
  const ChannelPayWay way = channelPayWayOf(payway);
  // The order's answer does not bring the scheme back, so it is kept here until payOrder needs it.
  // Alipay orders send paramTwo to the service, which leaves paramOne free to carry the scheme.
  if (way.type == kAlipay) _zhifubaoSchemeUrl = paramOne;
  const int32_t type = way.type;
  const bool known = way.payable;
  if (!mayStartChannelOrder(userId, payway, referfrom, month != 0, type, known)) return false;
  // Set before posting, so that a second purchase is refused while the order is on its way. The
  // order's answer or channelOrderNotStarted clears it.
  _isBuying = true;
  // A purchase starts as the application's own. javascriptPaySetup marks it as the page's and has
  // to come after this line to take effect.
  _isJavascriptPay = false;
  const int64_t order = m_appStorePay->generateOrder(userId, "", payway, static_cast<int32_t>(vastype),
                                                    static_cast<int32_t>(month), referfrom, paramOne, paramTwo, type,
                                                    extOne, extTwo);
  // The right side runs only for the id 0; it reports the failure and yields false.
  return order > 0 || channelOrderNotStarted(type);
}

// Takes back the busy flag set before posting, without which later purchases would be refused. It
// returns false so that a caller can return its result directly.
bool ZjPayAdapter::channelOrderNotStarted(std::int64_t platformType) {
  _isBuying = false;
  thirdBuyResult(kRefused, platformType, NSString::make(kInitFailed));
  return false;
}

// Same course as the channel purchase, but counted in days. The gate is told that the period is
// given, so zero days pass it.
bool ZjPayAdapter::upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
    const std::string& userId, const std::string&, const std::string& payway, std::int64_t vastype,
    std::uint64_t tDays, const std::string& referfrom, const std::string& paramOne, const std::string& paramTwo) {
  platform::assertMainThread();
  const ChannelPayWay way = channelPayWayOf(payway);
  if (way.type == kAlipay) _zhifubaoSchemeUrl = paramOne;
  const int32_t type = way.type;
  const bool known = way.payable;
  if (!mayStartChannelOrder(userId, payway, referfrom, true, type, known)) return false;
  _isBuying = true;
  _isJavascriptPay = false;
  const int64_t order = m_appStorePay->generateUpgradeOrder(userId, "", payway, static_cast<int32_t>(vastype),
                                                           static_cast<int32_t>(tDays), referfrom, paramOne, paramTwo,
                                                           type);
  return order > 0 || channelOrderNotStarted(type);
}

// Receives the answers to purchase, upgrade and monthly orders on the main thread. The busy flag
// covers just the order: the cases below release it before the channel's application opens, so a
// user who never comes back from there does not block the next purchase.
void ZjPayAdapter::generateNormalBusnessOrderCallbackListInfoExtInfoErrorMsgBuyType(int32_t code, const Id&,
                                                                                   const Id& extInfo,
                                                                                   const std::string& message,
                                                                                   int32_t platformType) {
  platform::assertMainThread();
  const auto ext = cast<NSDictionary>(extInfo);
  // The flag is cleared before the report, so a listener may start a new purchase from inside its
  // callback. A service message "x" is reported as "下单订单错误:(x)" under the service's own code.
  const auto orderFailed = [&] {
    _isBuying = false;
    channelOutcome(code, platformType, NSString::make("下单订单错误:(" + message + ")"));
  };
  switch (platformType) {
    case kWeiXinPay: {
      if (code != 0) return orderFailed();
      auto req = std::make_shared<PayReq>();
      req->appId = text(ext, "appId");
      req->partnerId = text(ext, "partnerId");
      req->prepayId = text(ext, "prepayId");
      req->nonceStr = text(ext, "nonceStr");
      // The service sends the time as text and WeChat's request wants a 32-bit number; a text
      // without leading digits becomes 0.
      req->timeStamp = static_cast<uint32_t>(integerOf(text(ext, "timeStamp")));
      req->package = text(ext, "packageValue");
      req->sign = text(ext, "sign");
      _isBuying = false;
      // Taken: the outcome comes with WeChat's notification.
      if (!WXApi::sendReq(req)) channelOutcome(kWeiXinRefused, kWeiXinPay, NSString::make(kWeiXinRefusedText), false);
      return;
    }
    case kAlipay: {
      if (code != 0) return orderFailed();
      _isBuying = false;
      // Alipay keeps the callback until the user returns. The weak pointer lets the facade go in
      // the meantime, and the result is then dropped.
      std::weak_ptr<ZjPayAdapter> weak = weakSelfAs<ZjPayAdapter>();
      AlipaySDK::defaultService()->payOrderFromSchemeCallback(
          text(ext, "ext"), _zhifubaoSchemeUrl, [weak](const std::shared_ptr<NSDictionary>& result) {
            if (auto me = weak.lock()) me->onAlipayPayResult(result);
          });
      return;
    }
    case kAlipayMonthly: {
      if (code != 0) return orderFailed();
      _isBuying = false;
      const std::string page = text(ext, "ext");
      // A successful order without a sign-up page means that the contract exists already, so
      // Alipay is not opened.
      if (page.empty()) {
        thirdBuyResult(kAlipayAlreadySigned, kAlipayMonthly, NSString::make("已经签约支付宝包月支付"));
        return;
      }
      // The page address becomes the value of one parameter inside another address. Unencoded, its
      // own "&" and "=" would be read as parameters of the outer one. The outcome comes back
      // through handleOpenURLWithSourceApplication.
      const std::string url = "alipays://platformapi/startapp?appId=" +
                              zjpay::settings::value(zjpay::settings::kAlipayWebContainerId) +
                              "&url=" + URLEncode(page);
      // False when Alipay is not installed: the sign-up page does not open and nothing is charged.
      (void)UIApplication::sharedApplication()->openURL(NSURL::URLWithString(url));
      return;
    }
    // A failed order needs no check of its own here, because the listener passes the fields on
    // only for code 0. Code 5 thus finds no page and is reported as 5 with the service's message,
    // code 0 without a page becomes 2001, and a page that WeChat does not take becomes 901.
    case kWeiXinMonthly: {
      _isBuying = false;
      std::int64_t result = code;
      std::string tip = message;
      const std::string page = text(ext, "ext");
      if (!page.empty()) {
        auto req = std::make_shared<OpenWebviewReq>();
        req->url = URLEncode(page);
        if (WXApi::sendReq(req)) return;
        result = kWeiXinRefused;
        tip = kWeiXinRefusedText;
      } else if (code == 0) {
        result = kWeiXinAlreadySigned;
        tip = "已经签约微信包月支付";
      }
      thirdBuyResult(result, kWeiXinMonthly, NSString::make(tip));
      return;
    }
    default:
      // No order of another platform type is posted.
      return;
  }
}

// Turns Alipay's status into the reported code: 9000 becomes 0, four known statuses pass unchanged
// and everything else becomes 4000. A status 5000 is therefore reported as 4000, still with
// Alipay's own memo as its text.
void ZjPayAdapter::onAlipayPayResult(const std::shared_ptr<NSDictionary>& result) {
  platform::assertMainThread();
  // A null result or a missing status reads as 0, which ends as 4000 below and never as a success.
  long long status = integerOf(text(result, "resultStatus"));
  if (status == 9000) {
    channelOutcome(0, kAlipay, NSString::make("支付宝支付成功"));
    return;
  }
  if (status != 4000 && status != 6001 && status != 6002 && status != 8000) status = 4000;
  channelOutcome(status, kAlipay, NSString::make(text(result, "memo")));
}

// Called through the notification observer that initZJPayWithSourceClientVersion registers. A
// notification whose object is not a payment answer is ignored. The error code is passed on
// unchanged, with 0 as success.
void ZjPayAdapter::onWeiXinPayCallBack(const Id& notification) {
  platform::assertMainThread();
  const auto note = cast<NSNotification>(notification);
  const auto resp = note ? cast<PayResp>(note->object()) : nullptr;
  if (!resp) return;
  channelOutcome(resp->errCode, kWeiXinPay, NSString::make(resp->errCode == 0 ? "微信支付成功" : resp->errStr));
}

// Encodes a text as a query value, with "+" for a space. "a b%20c" is first encoded to
// "a%20b%2520c" and then becomes "a+b%2520c": the "%20" that was already in the text survives.
std::string ZjPayAdapter::URLEncode(const std::string& value) {
  // Only a space comes out as "%20" ("%" itself becomes "%25"), so each one stands for a space.
  std::string out = zjexternal::percentEncode(value);
  for (auto at = out.find("%20"); at != std::string::npos; at = out.find("%20", at + 1)) out.replace(at, 3, "+");
  return out;
}

// ---- monthly sign-up

bool ZjPayAdapter::canUseMonthlyBuy(const std::string& payway) const {
  // On iOS canOpenURL also answers false when the application does not declare the scheme in its
  // Info.plist, even with Alipay installed.
  return payway == "zfb_monthly" && UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString("alipays://"));
}

// First of two steps: it asks whether a contract exists and keeps the parameters, and
// innerCheckHaveMonthlyBuyCallback... posts the order once the answer allows it. True therefore
// means that the check was asked, not that a sign-up has begun.
bool ZjPayAdapter::monthlyBuyWithUsrIdAccessTokenPaywayVastypeMonthReferfromSessionIdParamOneParamTwoBgUrl(
    const std::string& userId, const std::string& accessToken, const std::string& payway, std::int64_t vastype,
    std::int64_t month, const std::string& referfrom, const std::string& sessionId, const std::string& paramOne,
    const std::string& paramTwo, const std::string& bgUrl) {
  platform::assertMainThread();
  int32_t type = kUnknownPayWay;
  bool known = true;
  if (payway == "zfb_monthly") {
    type = kAlipayMonthly;
    // One channel's return address is kept and the other's cleared. After a WeChat sign-up the
    // empty Alipay scheme makes handleOpenURLWithSourceApplication turn every address away.
    _weixinSchemeUrl.clear();
    _zhifubaoSchemeUrl = bgUrl;
  } else if (payway == "weixin_monthly") {
    type = kWeiXinMonthly;
    _zhifubaoSchemeUrl.clear();
    _weixinSchemeUrl = bgUrl;
  } else {
    known = false;
  }
  if (!mayStartChannelOrder(userId, payway, referfrom, month != 0, type, known)) return false;
  // The second step reads these keys back by the same spelling, "refrom" included, so a key has to
  // be changed in both places.
  auto info = NSMutableDictionary::make();
  info->setObjectForKey(NSString::make(userId), "userid");
  info->setObjectForKey(NSString::make(""), "acToken");
  info->setObjectForKey(NSString::make(payway), "payway");
  info->setObjectForKey(platform::num(static_cast<long long>(vastype)), "vastype");
  info->setObjectForKey(platform::num(static_cast<long long>(month)), "month");
  info->setObjectForKey(NSString::make(referfrom), "refrom");
  info->setObjectForKey(NSString::make(sessionId), "sessionId");
  info->setObjectForKey(platform::num(static_cast<long long>(type)), "orderType");
  if (!paramOne.empty()) info->setObjectForKey(NSString::make(paramOne), "other1");
  if (!paramTwo.empty()) info->setObjectForKey(NSString::make(paramTwo), "other2");
  if (!bgUrl.empty()) info->setObjectForKey(NSString::make(bgUrl), "backUrl");
  (void)accessToken;  // the sign-up goes with an empty access token
  // Stored before the check is posted, because its answer builds the order from this. A later
  // sign-up replaces it.
  _signParamInfo = info;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->innerCheckSignMonthly(userId, sessionId, "", static_cast<int32_t>(vastype), type);
  return true;
}

// Second step of the monthly sign-up. A failed check ends with 1005 and the service's message, its
// own code being dropped; the status "NORMAL" ends with 1004. Other statuses, an empty one
// included, lead to the order. The busy flag is not yet set on the early exits, so they have
// nothing to release.
void ZjPayAdapter::innerCheckHaveMonthlyBuyCallbackPlatformTypeMesssageStatus(int32_t code, int32_t platformType,
                                                                             const std::string& message,
                                                                             const std::string& status) {
  platform::assertMainThread();
  if (code != 0) return thirdBuyResult(kSignUpCheckFailed, platformType, NSString::make(message));
  if (status == "NORMAL")
    return thirdBuyResult(kSignUpExists, platformType, NSString::make("签约已经存在，无法继续签约"));
  if (m_appStorePay == nullptr) return;
  // The empty dictionary stands in when no sign-up was kept, so that the number reader below has
  // an object to ask.
  const auto info = _signParamInfo ? _signParamInfo : NSMutableDictionary::make();
  const auto number = [&](const char* key) {
    return static_cast<int32_t>(platform::integerValue(info->objectForKey(key)));
  };
  // From here on the sign-up counts as a running purchase, until the order's answer or
  // channelOrderNotStarted releases it.
  _isBuying = true;
  const int64_t order = m_appStorePay->generateMonthlyOrder(
      text(info, "userid"), text(info, "acToken"), text(info, "payway"), number("vastype"), number("month"),
      text(info, "refrom"), text(info, "sessionId"), text(info, "other1"), text(info, "other2"), text(info, "backUrl"),
      number("orderType"));
  // Always false; the caller has heard the refusal.
  if (order <= 0) (void)channelOrderNotStarted(platformType);
}

// The application's own question about a contract, which starts no order. The answer reaches the
// delegate through onReqIsHaveSignMonthlyResult...; the return value says just whether the
// question was asked. A pay way other than the two monthly ones is sent with type 0.
bool ZjPayAdapter::checkIsHaveSignMonthlyBuySessionIdPaywayVasType(const std::string& userId,
                                                                  const std::string& sessionId,
                                                                  const std::string& payway, std::int64_t vasType) {
  platform::assertMainThread();
  if (m_appStorePay == nullptr) return false;
  const int32_t type = payway == "zfb_monthly" ? kAlipayMonthly : payway == "weixin_monthly" ? kWeiXinMonthly : 0;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->checkSignMonthly(userId, sessionId, payway, static_cast<int32_t>(vasType), type);
  return true;
}

// Asks for the cancellation; whether it succeeded comes later through the delegate's
// onReqUnsignMonthlyBuyResultMesssage.
bool ZjPayAdapter::unsignMonthlyBuySessionIdPaywayVasType(const std::string& userId, const std::string& sessionId,
                                                         const std::string& payway, std::int64_t vasType) {
  platform::assertMainThread();
  if (m_appStorePay == nullptr) return false;
  // No task id (0) only once the core has stopped, which a core here has not.
  (void)m_appStorePay->unsignMonthly(userId, sessionId, payway, static_cast<int32_t>(vasType));
  return true;
}

bool ZjPayAdapter::handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                                      const std::optional<std::string>&) {
  if (!url || _zhifubaoSchemeUrl.empty()) return false;
  const std::string whole = url->absoluteString();
  // An address shorter than the scheme compares as different too, so it is not taken.
  if (whole.compare(0, _zhifubaoSchemeUrl.size(), _zhifubaoSchemeUrl) != 0) return false;
  // The scheme and the one character after it go; the rest is "key=value" pairs joined by "&".
  const std::string rest = whole.size() > _zhifubaoSchemeUrl.size() ? whole.substr(_zhifubaoSchemeUrl.size() + 1) : "";
  std::weak_ptr<ZjPayAdapter> weak = weakSelfAs<ZjPayAdapter>();
  // The report is queued, so the caller gets its answer about the address before the delegate
  // hears the outcome.
  platform::DispatchQueue::main().async([weak, rest] {
    const auto me = weak.lock();
    if (!me) return;
    std::optional<std::string> success;
    std::size_t start = 0;
    // The loop ends because the last pair sets start to one past the size. An empty rest gives a
    // single empty pair without "=", which is skipped.
    while (start <= rest.size()) {
      std::size_t end = rest.find('&', start);
      if (end == std::string::npos) end = rest.size();
      const std::string pair = rest.substr(start, end - start);
      const std::size_t eq = pair.find('=');
      // The name must match whole and the value is taken as it stands, without decoding. If the
      // name occurs twice, the last value counts.
      if (eq != std::string::npos && pair.substr(0, eq) == "is_success") success = pair.substr(eq + 1);
      start = end + 1;
    }
    // A missing is_success and a value other than "T" share the code 1003; the null message tells
    // the first case from the second.
    if (!success) return me->thirdBuyResult(kAlipayMonthlyFailed, kAlipayMonthly, nullptr);
    if (*success == "T") return me->thirdBuyResult(kAlipayMonthlySigned, kAlipayMonthly, NSString::make("支付宝包月成功"));
    me->thirdBuyResult(kAlipayMonthlyFailed, kAlipayMonthly, NSString::make("支付宝包月失败"));
  });
  return true;
}
