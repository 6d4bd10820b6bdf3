/*
 * Carries a purchase from a page's script to the pay facade and the outcome back into the page. A
 * request turns the page's channel name into a pay way, remembers the callback name and user data,
 * asks the delegate for the buyer and starts a buy or an upgrade. The outcome arrives later in a
 * separate call and is matched to the page only through that one remembered pair, so the latest
 * accepted request decides who hears of it. Both directions first compare the page now shown with
 * the pay centre's address.
 */
#include "purchase/pay/WebViewPayJavascriptBridge.h"

#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIWebView.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebURL.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "purchase/pay/ZjPaySettings.h"

namespace {

auto& bridgeSlot() {
  static auto& slot = platform::SharedValue<std::shared_ptr<WebViewPayJavascriptBridge>>::make();
  return slot;
}

// A null dictionary reads like one without the key, so sendMessage needs no check when the page
// passes something other than an object.
Id member(const std::shared_ptr<NSDictionary>& d, const char* key) { return d ? d->objectForKey(key) : nullptr; }

}  // namespace

// The colons in a name must match the number of arguments: "sendMessage::::" stands for the four
// of sendMessage.
void WebViewPayJavascriptBridge::registerMethods(platform::MethodTable<WebViewPayJavascriptBridge>& t) {
  t.method(kSendMessage, &WebViewPayJavascriptBridge::sendMessage);
  t.method(kOnBuyResultPlantformTipMsg, &WebViewPayJavascriptBridge::onBuyResultPlantformTipMsg);
  t.method("webViewSetUp:", &WebViewPayJavascriptBridge::webViewSetUp);
  t.method("setUserInfoDelegate:", &WebViewPayJavascriptBridge::setUserInfoDelegate);
  t.classMethod("instanceBridgeForWebView:", &WebViewPayJavascriptBridge::instanceBridgeForWebView);
}

std::shared_ptr<WebViewPayJavascriptBridge> WebViewPayJavascriptBridge::instanceBridgeForWebView(
    const std::shared_ptr<UIWebView>& webView) {
  platform::assertMainThread();
  bool made = false;
  auto bridge = bridgeSlot().with([&](std::shared_ptr<WebViewPayJavascriptBridge>& b) {
    if (!b) {
      b = std::make_shared<WebViewPayJavascriptBridge>();
      made = true;
    }
    return b;
  });
  // Only the call that made the bridge sets its web view, after the slot has been released; a
  // later call with another view changes nothing.
  if (made) bridge->webViewSetUp(webView);
  return bridge;
}

void WebViewPayJavascriptBridge::webViewSetUp(const std::shared_ptr<UIWebView>& webView) { webView_ = webView; }

std::string WebViewPayJavascriptBridge::payCentreURL() {
  return zjpay::settings::baseURL(zjpay::settings::kPayCentreURL);
}

// Null when the web view is gone or has no script context; callers take both as "no page".
std::shared_ptr<JSContext> WebViewPayJavascriptBridge::pageContext() const {
  auto view = webView_.lock();
  return view ? cast<JSContext>(view->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath)) : nullptr;
}

// Worked out anew on each call, because the view can move to another page between a purchase and
// its outcome. No context, or an address that does not parse on either side, counts as no.
bool WebViewPayJavascriptBridge::servesCurrentPage() const {
  const auto context = pageContext();
  if (!context) return false;
  const auto page = platform::web::WebURL::parse(context->pageURL());
  const auto centre = platform::web::WebURL::parse(payCentreURL());
  return page && centre && page->isHTTP() && page->sameOrigin(*centre);
}

void WebViewPayJavascriptBridge::sendMessage(const std::string& payType, const Id& parameters,
                                             const std::string& callBackHandler, const Id& userData) {
  platform::assertMainThread();
  if (!servesCurrentPage()) {
    platform::web::webDebugLog("pay bridge: a purchase asked by a page outside the pay centre is ignored");
    return;
  }
  // Settled before anything is stored: an unknown channel returns with the previous callback name
  // and user data untouched.
  std::string payway;
  if (payType == "WX_PAY") payway = "weixin_app";
  else if (payType == "ALI_PAY") payway = "zfb_jijian";
  else return;
  // Stored before the facade is called, so an outcome reported during that call already finds its
  // function.
  callBackHandler_ = callBackHandler;
  // Kept as text: a page's object or function is not held (a function would hold the page).
  if (cast<NSString>(userData) || cast<NSNumber>(userData)) userData_ = platform::stringValue(userData);
  else userData_.reset();

  // The delegate is held weakly and may be gone; without it, or without its buyer dictionary, no
  // purchase starts.
  const Id delegate = userInfoDelegate();
  if (!delegate || !delegate->respondsToSelector(UserBuyInfoDelegate::userInfoWithPayWay)) return;
  const auto info = cast<NSDictionary>(
      delegate->performSelector(UserBuyInfoDelegate::userInfoWithPayWay, {NSString::make(payway)}));
  if (!info) return;
  const std::string userId = platform::stringValue(info->objectForKey("userId"));
  const std::string accessToken = platform::stringValue(info->objectForKey("accessToken"));
  const std::string paramOne = platform::stringValue(info->objectForKey("appId"));
  const std::string paramTwo = payway == "zfb_jijian" ? "0" : "";

  const auto params = cast<NSDictionary>(parameters);
  const long long orderType = platform::integerValue(member(params, "orderType"));
  const long long vasType = platform::integerValue(member(params, "vasType"));
  const std::string referfrom = platform::stringValue(member(params, "referfrom"));
  const auto facade = ZjPayAdapter::instance();
  // With {orderType: 0, vasType: 5, month: 1} this buys with vasType 5 and month 1; with orderType
  // 1 "month" is not read and "tDays" is used instead.
  if (orderType == 0) {
    facade->buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
        userId, accessToken, payway, vasType, platform::integerValue(member(params, "month")), referfrom, paramOne,
        paramTwo, "", "");
  } else if (orderType == 1) {
    facade->upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
        userId, accessToken, payway, vasType, static_cast<std::uint64_t>(platform::integerValue(member(params, "tDays"))),
        referfrom, paramOne, paramTwo);
  }
  // Optional for the delegate, and sent after the facade call above has returned.
  if (delegate->respondsToSelector(UserBuyInfoDelegate::javascriptPaySetup))
    delegate->performSelector(UserBuyInfoDelegate::javascriptPaySetup, {});
}

void WebViewPayJavascriptBridge::onBuyResultPlantformTipMsg(std::int64_t code, std::int64_t, const Id& message) {
  platform::assertMainThread();
  // Empty until a page has named a function, or when the last request named none.
  if (callBackHandler_.empty()) return;
  const auto context = pageContext();
  if (!context) return;
  // The outcome belongs to the pay centre's page, not to whatever the view shows since.
  if (!servesCurrentPage()) {
    platform::web::webDebugLog("pay bridge: an outcome for a page outside the pay centre is dropped");
    return;
  }
  // Looked up by name at delivery, so the page's present definition is the one called; a name that
  // is no function there drops the outcome.
  const auto function = context->objectForKeyedSubscript(callBackHandler_);
  const auto setTimeout = context->objectForKeyedSubscript("setTimeout");
  if (!function || !function->isFunction() || !setTimeout || !setTimeout->isFunction()) return;
  std::string text = platform::stringValue(message);
  if (text.empty()) text = kEmptyResultMessage;
  // setTimeout uses up the first two arguments and hands the other four to the function; the last
  // is null when no user data was kept.
  setTimeout->callWithArguments({function, NSNumber::make(0LL), NSNumber::make(static_cast<long long>(code)),
                                 NSString::make(text), NSString::make(callBackHandler_),
                                 userData_ ? Id(NSString::make(*userData_)) : nullptr});
}
