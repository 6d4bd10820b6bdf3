/*
 * Carries JSON messages between native code and the script of a page in a web view. The bridge
 * sits as the view's delegate: the page signals by requesting an address of the bridge's scheme,
 * which is caught and refused as a load, while other requests and load events go on to the
 * application's delegate. One signal installs the page side and sends the calls that were waiting;
 * the other fetches the page's queue and hands each message to a handler or to the callback of an
 * earlier native call. The origin of the page shown decides whether handlers and callbacks run.
 */
#include "platform/web/WebViewScriptBridge.h"

#include <optional>

#include "platform/core/NSJSONSerialization.h"
#include "platform/core/ThreadChecks.h"
#include "platform/web/AsciiText.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebPageEngine.h"
#include "platform/web/WebURL.h"

namespace platform::web {
namespace {

// The signal's name of a bridge address ("velnoria-bridge://NAME"), or nullopt for any other.
std::optional<std::string> bridgeSignal(const std::string& url) {
  const std::string prefix = std::string(WebViewScriptBridge::kScheme) + "://";
  if (url.size() < prefix.size() || asciiLower(url.substr(0, prefix.size())) != prefix) return std::nullopt;
  std::string rest = url.substr(prefix.size());
  // Whatever follows the name is cut off, so NAME/?x gives NAME; the name itself keeps its case,
  // unlike the scheme.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest;
}

// A JSON text as a script string literal: JSON's string form, with the two line separators
// that script strings may not hold escaped.
std::string scriptStringLiteral(const std::string& text) {
  // The text is a bare string, not an object or array, so the fragments option is needed to write
  // it as JSON.
  auto data = NSJSONSerialization::dataWithJSONObjectOptionsError(NSString::make(text), NSJSONWritingFragmentsAllowed);
  std::string out = data ? data->toString() : "\"\"";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\xE2\x80\xA8", "\\u2028"},
                                 std::pair<std::string, std::string>{"\xE2\x80\xA9", "\\u2029"}}) {
    // The search resumes after the six characters just written, so replaced text is not scanned
    // again: a separator found at 2 continues at 8.
    for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

}  // namespace

// Takes the view's delegate slot, so setting another delegate on the view later cuts the bridge
// off from the page's signals. The given delegate is held weakly and must be kept alive by its
// owner. With a null view the bridge still works as a store: native calls wait in the startup
// queue.
std::shared_ptr<WebViewScriptBridge> WebViewScriptBridge::bridgeForWebViewWebViewDelegateHandler(
    const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<UIWebViewDelegate>& webViewDelegate,
    Handler handler) {
  platform::assertMainThread();
  auto bridge = std::make_shared<WebViewScriptBridge>();
  bridge->webView_ = webView;
  bridge->delegate_ = webViewDelegate;
  bridge->defaultHandler_ = std::move(handler);
  if (webView) webView->setDelegate(bridge);
  return bridge;
}

// The engine's page address comes first because it is the one after redirects; the view's own
// address stands in while there is no engine page or it has no address yet.
std::string WebViewScriptBridge::pageURLOf(UIWebView& view) {
  if (auto page = WebPage::pageOf(view); page && !page->pageURL().empty()) return page->pageURL();
  return view.currentURL();
}

// Compares origins only, so the path of an allowed address plays no part: an https entry without a
// port admits any page of that host on 443, but not its http pages on 80. Entries that do not
// parse are skipped, and with an empty list no page is served. The answer is worked out anew at
// each call, as the view may have moved on.
bool WebViewScriptBridge::serves(UIWebView& view) const {
  auto page = WebURL::parse(pageURLOf(view));
  if (!page || !page->isHTTP()) return false;
  for (const auto& allowed : allowedPageURLs_) {
    auto origin = WebURL::parse(allowed);
    if (origin && origin->sameOrigin(*page)) return true;
  }
  return false;
}

bool WebViewScriptBridge::servesCurrentPage() const {
  auto view = webView_.lock();
  return view && serves(*view);
}

// A second registration under a name replaces the first. An empty handler still occupies the name,
// so its messages are logged as unhandled instead of reaching the default handler; removeHandler
// gives them back to the default.
void WebViewScriptBridge::registerHandlerHandler(const std::string& handlerName, Handler handler) {
  handlers_[handlerName] = std::move(handler);
}

void WebViewScriptBridge::removeHandler(const std::string& handlerName) { handlers_.erase(handlerName); }

void WebViewScriptBridge::callHandler(const std::string& handlerName) {
  callHandlerDataResponseCallback(handlerName, nullptr, nullptr);
}

void WebViewScriptBridge::callHandlerData(const std::string& handlerName, const Id& data) {
  callHandlerDataResponseCallback(handlerName, data, nullptr);
}

void WebViewScriptBridge::callHandlerDataResponseCallback(const std::string& handlerName, const Id& data,
                                                          ResponseCallback responseCallback) {
  platform::assertMainThread();
  auto message = NSMutableDictionary::make();
  message->setObjectForKey(NSString::make(handlerName), "handlerName");
  // Null data leaves the key out, and the page's handler then receives undefined.
  if (data) message->setObjectForKey(data, "data");
  if (responseCallback) {
    const std::string callbackId = "native_cb_" + std::to_string(nextCallbackId_++);
    // Stored before the message leaves, so the page's response finds it. With the counter at 7 the
    // id is "native_cb_7", which the page sends back as responseId.
    responseCallbacks_[callbackId] = std::move(responseCallback);
    message->setObjectForKey(NSString::make(callbackId), "callbackId");
  }
  queueOrSend(message);
}

void WebViewScriptBridge::queueOrSend(const std::shared_ptr<NSDictionary>& message) {
  auto view = webView_.lock();
  // A false result means the page cannot take the message yet; it then waits, in call order, for
  // installPageSide.
  if (!view || !sendToPage(*view, message, false)) startupQueue_.push_back(message);
}

// Returns false only when the message should be kept for later: there is no page, or the script
// did not report "sent". True covers delivered and dropped messages alike. anyPage skips the
// origin check, which lets an acknowledgement reach a page that is not served.
bool WebViewScriptBridge::sendToPage(UIWebView& view, const std::shared_ptr<NSDictionary>& message, bool anyPage) {
  if (pageURLOf(view).empty()) return false;  // no page yet: the call waits for one
  if (!anyPage && !serves(view)) {
    webDebugLog("bridge: a call to " + loggableURL(pageURLOf(view)) + " was dropped: the page is not served");
    return true;  // dropped, not kept for later
  }
  auto json = NSJSONSerialization::dataWithJSONObjectOptionsError(message, 0);
  if (!json) {
    webDebugLog("bridge: a message to the page is no JSON value and was dropped");
    return true;
  }
  // The message is encoded twice, as JSON and then as a script string, because the page side
  // parses a text. The comma expression yields 'sent' after the call, and a page without the
  // bridge object yields ''.
  const std::string script = "(window.VelnoriaBridge ? (VelnoriaBridge._handleMessageFromNative(" +
                             scriptStringLiteral(json->toString()) + "), 'sent') : '')";
  return view.stringByEvaluatingJavaScriptFromString(script) == "sent";
}

void WebViewScriptBridge::installPageSide(UIWebView& view) {
  view.stringByEvaluatingJavaScriptFromString(pageBridgeScript());
  // The queue is moved out first: messages that fail again go into the emptied member instead of
  // the list being walked, and calls made meanwhile cannot disturb the loop.
  auto waiting = std::move(startupQueue_);
  startupQueue_.clear();
  for (const auto& message : waiting)
    if (!sendToPage(view, message, false)) startupQueue_.push_back(message);
}

void WebViewScriptBridge::flushMessageQueue(UIWebView& view) {
  // Whether the page is served is decided before its queue is read: the queue belongs to the
  // page shown now.
  const bool served = serves(view);
  // Fetching also empties the page's queue, so each message is read once. If two messages were
  // queued before the first signal was handled, that fetch returns both and the second signal gets
  // "[]", which dispatches nothing.
  const std::string text =
      view.stringByEvaluatingJavaScriptFromString("(window.VelnoriaBridge ? VelnoriaBridge._fetchQueue() : '')");
  if (text.empty()) return;
  auto messages = cast<NSArray>(NSJSONSerialization::JSONObjectWithDataOptionsError(NSData(text), 0));
  if (!messages) {
    webDebugLog("bridge: the page's message queue is no JSON array");
    return;
  }
  for (const auto& item : *messages) {
    auto message = cast<NSDictionary>(item);
    if (!message) {
      webDebugLog("bridge: a message of the page is no object");
      continue;
    }
    dispatchFromPage(view, message, served);
  }
}

void WebViewScriptBridge::dispatchFromPage(UIWebView& view, const std::shared_ptr<NSDictionary>& message,
                                           bool served) {
  auto responseId = cast<NSString>(message->objectForKey("responseId"));
  if (responseId) {
    auto it = responseCallbacks_.find(responseId->str());
    if (it == responseCallbacks_.end()) return;
    // Moved out and erased before it runs, so the callback may make new native calls and a
    // repeated response finds nothing. For a page that is not served the entry goes without the
    // callback running.
    auto callback = std::move(it->second);
    responseCallbacks_.erase(it);
    if (served && callback) callback(message->objectForKey("responseData"));
    return;
  }
  auto callbackId = cast<NSString>(message->objectForKey("callbackId"));
  // Weak references, so a handler that keeps the reply for later does not keep the bridge or the
  // view alive; a reply made after either is gone does nothing.
  std::weak_ptr<WebViewScriptBridge> weak = weakSelfAs<WebViewScriptBridge>();
  std::weak_ptr<UIWebView> weakView = std::static_pointer_cast<UIWebView>(view.self());
  // Without a callbackId the reply does nothing, so handlers can call it without checking whether
  // the page expects an answer.
  ResponseCallback reply = [](const Id&) {};
  if (callbackId) {
    const std::string id = callbackId->str();
    // For a served page the origin is checked again when the reply is made, so a late answer is
    // dropped if the view has moved to a page that is not served.
    reply = [weak, weakView, id, anyPage = !served](const Id& responseData) {
      auto bridge = weak.lock();
      auto v = weakView.lock();
      if (!bridge || !v) return;
      auto response = NSMutableDictionary::make();
      response->setObjectForKey(NSString::make(id), "responseId");
      if (responseData) response->setObjectForKey(responseData, "responseData");
      bridge->sendToPage(*v, response, anyPage);
    };
  }
  auto nameValue = cast<NSString>(message->objectForKey("handlerName"));
  const std::string name = nameValue ? nameValue->str() : "";
  // Handlers, the default one included, do not run for such a page; its callback, if it gave one,
  // gets the fixed acknowledgement at once.
  if (!served) {
    webDebugLog("bridge: message \"" + name + "\" of " + loggableURL(pageURLOf(view)) +
                " acknowledged only: the page is not served");
    reply(NSString::make(kAcknowledgement));
    return;
  }
  auto handler = handlers_.find(name);
  const Handler& h = handler != handlers_.end() ? handler->second : defaultHandler_;
  if (!h) {
    webDebugLog("bridge: no handler for message \"" + name + "\"");
    return;
  }
  // The handler may replace the handlers (or let go of the bridge): it runs on a copy.
  Handler run = h;
  run(message->objectForKey("data"), reply);
}

// Addresses of the bridge's scheme return false even when the signal is unknown, so they neither
// load nor reach the application's delegate. Other requests are that delegate's decision, and go
// ahead when it is gone.
bool WebViewScriptBridge::webViewShouldStartLoadWithRequestNavigationType(UIWebView& webView, const std::string& url,
                                                                          UIWebViewNavigationType type) {
  platform::assertMainThread();
  if (auto signal = bridgeSignal(url)) {
    auto me = selfAs<WebViewScriptBridge>();  // kept through the calls
    if (*signal == kBridgeLoaded) {
      installPageSide(webView);
    } else if (*signal == kQueueHasMessage) {
      flushMessageQueue(webView);
    } else {
      webDebugLog("bridge: unknown signal \"" + *signal + "\"");
    }
    return false;
  }
  auto d = delegate_.lock();
  return d ? d->webViewShouldStartLoadWithRequestNavigationType(webView, url, type) : true;
}

void WebViewScriptBridge::webViewDidStartLoad(UIWebView& webView) {
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(webView);
}

void WebViewScriptBridge::webViewDidFinishLoad(UIWebView& webView) {
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(webView);
}

void WebViewScriptBridge::webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) {
  if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(webView, error);
}

const std::string& WebViewScriptBridge::pageBridgeScript() {
  // QUEUE_SIGNAL must match kScheme and kQueueHasMessage, or the page's messages are not fetched.
  // Pointing the hidden frame at it raises a request without leaving the page. Running the script
  // again returns at once, keeping handlers and queue. The first callHandler with a callback sends
  // callbackId "page_cb_1"; the native reply returns it as responseId, and the callback is removed
  // and run. Functions left in __velnoriaBridgeWaiting are called last, when the bridge object is
  // complete.
  static const std::string source = R"JS(
(function (global) {
  if (global.VelnoriaBridge) return;
  var queue = [], handlers = {}, callbacks = {}, nextId = 1, frame = null;
  var QUEUE_SIGNAL = 'velnoria-bridge://__queue_message__';
  function signal() {
    if (!frame) {
      frame = document.createElement('iframe');
      frame.style.display = 'none';
      document.documentElement.appendChild(frame);
    }
    frame.src = QUEUE_SIGNAL;
  }
  function send(message) {
    queue.push(message);
    signal();
  }
  function noReply() {}
  global.VelnoriaBridge = {
    registerHandler: function (name, handler) { handlers[String(name)] = handler; },
    callHandler: function (name, data, responseCallback) {
      if (arguments.length === 2 && typeof data === 'function') {
        responseCallback = data;
        data = undefined;
      }
      var message = { handlerName: String(name) };
      if (data !== undefined) message.data = data;
      if (typeof responseCallback === 'function') {
        var id = 'page_cb_' + (nextId++);
        callbacks[id] = responseCallback;
        message.callbackId = id;
      }
      send(message);
    },
    _fetchQueue: function () {
      var text = JSON.stringify(queue);
      queue = [];
      return text;
    },
    _handleMessageFromNative: function (text) {
      var message = JSON.parse(text);
      if (message.responseId) {
        var callback = callbacks[message.responseId];
        delete callbacks[message.responseId];
        if (callback) callback(message.responseData);
        return;
      }
      var reply = noReply;
      if (message.callbackId) {
        var callbackId = message.callbackId;
        reply = function (data) { send({ responseId: callbackId, responseData: data }); };
      }
      var handler = handlers[message.handlerName];
      if (handler) handler(message.data, reply);
    }
  };
  var waiting = global.__velnoriaBridgeWaiting || [];
  delete global.__velnoriaBridgeWaiting;
  for (var i = 0; i < waiting.length; i++) waiting[i](global.VelnoriaBridge);
})(this);
)JS";
  return source;
}

}  // namespace platform::web
