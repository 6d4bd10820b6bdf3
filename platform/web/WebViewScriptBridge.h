#pragma once
// A message bridge between a web view's page and the application. The page and the application
// call each other's handlers by name, with data (a value tree: a dictionary as a rule) and an
// optional reply.
//
//   auto bridge = WebViewScriptBridge::bridgeForWebViewWebViewDelegateHandler(webView, screen,
//       [](const Id& data, const WebViewScriptBridge::ResponseCallback& reply) { reply(NSString::make("...")); });
//   bridge->setAllowedPageURLs({"http://accounts.example:8080"});
//   bridge->registerHandlerHandler("showDialog", [](const Id& data, const auto& reply) { ... });
//   bridge->callHandler("delete");
//
// In the page (after the page asked for the bridge, see below):
//
//   VelnoriaBridge.registerHandler("delete", function (data, reply) { ... });
//   VelnoriaBridge.callHandler("showDialog", {msg: "..."}, function (answer) { ... });
//
// How the two sides talk: the page keeps its messages in a queue and signals by setting a
// frame's address to "velnoria-bridge://__queue_message__"; the web view offers that address to
// its delegate, which is the bridge: it refuses the load, reads the queue by evaluating script
// in the page and hands each message to its handler. Messages to the page are evaluated in it.
// A page asks for its side of the bridge by signalling "velnoria-bridge://__bridge_loaded__"
// (the operator's pages carry a few lines that do so); the bridge then installs it and runs the page's waiting
// set-up callbacks. Every other delegate call goes on to the delegate given at creation.
//
// The bridge serves only the pages it is told to: a message acts only while the page shown is
// on one of the allowed origins (scheme, host and port). A message from any other page gets the
// acknowledgement (kAcknowledgement) when it asked for a reply, and reaches no handler; the
// application's calls reach no handler of such a page. With no allowed origin set, no page is
// served. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIWebView.h"

namespace platform::web {

class WebViewScriptBridge : public NSObject, public UIWebViewDelegate {
  VELNORIA_OBJECT(WebViewScriptBridge, NSObject)
 public:
  using ResponseCallback = std::function<void(const Id& responseData)>;
  using Handler = std::function<void(const Id& data, const ResponseCallback& responseCallback)>;

  // The scheme of the page's signals, and the two signals.
  static constexpr const char* kScheme = "velnoria-bridge";
  static constexpr const char* kQueueHasMessage = "__queue_message__";
  static constexpr const char* kBridgeLoaded = "__bridge_loaded__";
  // What a page's message gets when nothing is there to answer it.
  static constexpr const char* kAcknowledgement = "message received";

  // A bridge for the web view (which it becomes the delegate of; `webViewDelegate`, not kept,
  // hears every other delegate call). `handler` answers the page's messages of names without a
  // handler of their own (none: they are dropped).
  static std::shared_ptr<WebViewScriptBridge> bridgeForWebViewWebViewDelegateHandler(
      const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<UIWebViewDelegate>& webViewDelegate,
      Handler handler);

  // The origins whose pages the bridge serves: each an address whose scheme, host and port count.
  void setAllowedPageURLs(std::vector<std::string> urls) { allowedPageURLs_ = std::move(urls); }
  const std::vector<std::string>& allowedPageURLs() const { return allowedPageURLs_; }
  // Whether the page shown in the web view is on an allowed origin.
  bool servesCurrentPage() const;

  // A handler for the page's messages of that name (replaces one of the same name).
  void registerHandlerHandler(const std::string& handlerName, Handler handler);
  void removeHandler(const std::string& handlerName);
  // Calls the page's handler by name, without data, with data, and with a callback for the
  // page's reply. Nothing reaches a page that the bridge does not serve. Calls made before the
  // page's side is installed wait for it.
  void callHandler(const std::string& handlerName);
  void callHandlerData(const std::string& handlerName, const Id& data);
  void callHandlerDataResponseCallback(const std::string& handlerName, const Id& data,
                                       ResponseCallback responseCallback);

  // The page's side of the bridge, which the bridge installs when the page asks for it. (A page
  // asks with a few lines of its own, `setupVelnoriaBridge(function (bridge) { ... })`, as the
  // sandbox's pages/velnoria-bridge-setup.js has them.)
  static const std::string& pageBridgeScript();

  // ---- UIWebViewDelegate
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& webView, const std::string& url,
                                                       UIWebViewNavigationType type) override;
  void webViewDidStartLoad(UIWebView& webView) override;
  void webViewDidFinishLoad(UIWebView& webView) override;
  void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

  std::shared_ptr<UIWebView> webView() const { return webView_.lock(); }

 private:
  // The address of the page whose scripts run in the view.
  static std::string pageURLOf(UIWebView& view);
  bool serves(UIWebView& view) const;
  void installPageSide(UIWebView& view);
  void flushMessageQueue(UIWebView& view);
  void dispatchFromPage(UIWebView& view, const std::shared_ptr<NSDictionary>& message, bool served);
  // Sends one message to the page: false when the page has no side of the bridge yet. `anyPage`:
  // also to a page the bridge does not serve (an acknowledgement).
  bool sendToPage(UIWebView& view, const std::shared_ptr<NSDictionary>& message, bool anyPage);
  void queueOrSend(const std::shared_ptr<NSDictionary>& message);

  std::weak_ptr<UIWebView> webView_;
  std::weak_ptr<UIWebViewDelegate> delegate_;
  Handler defaultHandler_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, ResponseCallback> responseCallbacks_;
  std::vector<std::shared_ptr<NSDictionary>> startupQueue_;
  std::uint64_t nextCallbackId_ = 1;
  std::vector<std::string> allowedPageURLs_;
};

}  // namespace platform::web
