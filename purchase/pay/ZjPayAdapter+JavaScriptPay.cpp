// The pay facade's side of the web-page pay bridge: installing the bridge in a pay-centre page,
// removing it, and what the bridge asks of the facade (the buyer, and the routing of the
// purchase's outcome back to the page).
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIWebView.h"
#include "platform/web/JSContext.h"
#include "purchase/pay/WebViewPayJavascriptBridge.h"
#include "purchase/pay/ZjPayAdapter.h"

bool ZjPayAdapter::javaScriptPayJsBridgeName(const std::shared_ptr<UIWebView>& webView,
                                             const std::string& jsBridgeName) {
  platform::assertMainThread();
  if (m_appStorePay == nullptr || !webView) return false;
  auto bridge = WebViewPayJavascriptBridge::instanceBridgeForWebView(webView);
  const auto context = cast<JSContext>(webView->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  if (!context) return false;
  // Any page loaded in the view could otherwise buy in the user's name.
  if (!context->setObjectForKeyedSubscriptAllowedOrigin(bridge, jsBridgeName,
                                                        WebViewPayJavascriptBridge::payCentreURL()))
    return false;
  bridge->setUserInfoDelegate(self());
  _jsBuyBridge = bridge;
  return true;
}

bool ZjPayAdapter::removeJavaPayBridgeJsBridgeName(const std::shared_ptr<UIWebView>& webView,
                                                   const std::string& jsBridgeName) {
  platform::assertMainThread();
  if (webView)
    if (const auto context = cast<JSContext>(webView->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath)))
      context->setObjectForKeyedSubscript(nullptr, jsBridgeName);
  if (_jsBuyBridge) _jsBuyBridge->setUserInfoDelegate(nullptr);
  _jsBuyBridge.reset();
  return true;
}

std::shared_ptr<NSDictionary> ZjPayAdapter::userInfoWithPayWay(const std::string& payway) {
  platform::assertMainThread();
  const auto delegate = pay_delegate();
  return delegate ? delegate->userInfoForJavascriptPayway(payway) : nullptr;
}

void ZjPayAdapter::javascriptPaySetup() {
  platform::assertMainThread();
  _isJavascriptPay = true;
}
