#pragma once
// The web-page pay bridge: a page in a web view starts an Alipay or WeChat Pay purchase through
// the pay facade and gets the outcome back in its own script. The pay facade installs it in a
// page's script context under a name of the caller's choice (ZjPayAdapter::
// javaScriptPayJsBridgeName); the page then calls
//
//   VelnoriaPay.sendMessage("ALI_PAY", {orderType: 0, vasType: 5, month: 1, referfrom: "web_pay"},
//                           "onPayResult", "order-1");
//
// and, once the channel's outcome is in, its function runs on a later turn of the page's timers
// (setTimeout(fn, 0, ...)) as onPayResult(code, message, "onPayResult", "order-1"). "WX_PAY" is
// pay way "weixin_app", "ALI_PAY" "zfb_jijian"; "orderType" 0 (or none) buys "month" months,
// 1 upgrades for "tDays" remaining days, any other starts nothing. The buyer (user id, access
// token, the channel's "appId") comes from the user-info delegate (UserBuyInfoDelegate), which
// is the pay facade.
//
// There is one bridge for the process, made by the first instanceBridgeForWebView with that
// web view; it keeps reporting to that web view whatever later calls pass.
//
// Only the operator's pay centre may buy through it: a purchase starts, and an outcome reaches
// a page, only while the bridge's web view shows a page whose address has the pay centre's
// scheme, host and port (zjpay::settings::kPayCentreURL); a call from any other page is
// ignored. The facade exports the bridge only to such pages, and a page that is left loses it.
//
// The web view and the user-info delegate are not kept alive by the bridge: the web view belongs
// to its screen (the bridge's outcomes end with it), the delegate is the process-long facade.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/web/JSContext.h"

class UIWebView;

class WebViewPayJavascriptBridge : public NSObject, public JSExport {
  VELNORIA_OBJECT(WebViewPayJavascriptBridge, NSObject)
 public:
  // The message pages call (sendMessage in script) and the facade's outcome message.
  static constexpr char kSendMessage[] = "sendMessage::::";
  static constexpr char kOnBuyResultPlantformTipMsg[] = "onBuyResult:plantform:tipMsg:";
  // What the page's function gets for an empty or missing message, whichever channel paid.
  static constexpr char kEmptyResultMessage[] = "微信支付失败";

  WebViewPayJavascriptBridge() = default;

  // The process's bridge: the first call makes it with this web view; later calls return it as
  // it is.
  static std::shared_ptr<WebViewPayJavascriptBridge> instanceBridgeForWebView(const std::shared_ptr<UIWebView>& webView);

  void webViewSetUp(const std::shared_ptr<UIWebView>& webView);
  std::shared_ptr<UIWebView> webView() const { return webView_.lock(); }
  void setUserInfoDelegate(const Id& delegate) { userInfoDelegate_ = delegate; }
  Id userInfoDelegate() const { return userInfoDelegate_.lock(); }

  // From the page: starts the purchase (see above). `parameters` is the page's object
  // (NSDictionary), `userData` the page's own text (a number is kept as its text, anything else
  // as none), handed back with the outcome.
  void sendMessage(const std::string& payType, const Id& parameters, const std::string& callBackHandler,
                   const Id& userData);
  // From the facade: the outcome goes to the last sendMessage's function, when it named one.
  void onBuyResultPlantformTipMsg(std::int64_t code, std::int64_t platform, const Id& message);

  const std::string& callBackHandler() const { return callBackHandler_; }
  const std::optional<std::string>& userData() const { return userData_; }

  // Whether the bridge's web view shows a page of the pay centre.
  bool servesCurrentPage() const;
  // The pay centre's address, from the settings (read when asked).
  static std::string payCentreURL();

  // ---- JSExport
  std::vector<std::string> exportedSelectors() const override { return {kSendMessage}; }

  static void registerMethods(platform::MethodTable<WebViewPayJavascriptBridge>& t);

 private:
  std::shared_ptr<JSContext> pageContext() const;

  std::weak_ptr<UIWebView> webView_;
  std::string callBackHandler_;
  std::optional<std::string> userData_;
  std::weak_ptr<NSObject> userInfoDelegate_;
};
