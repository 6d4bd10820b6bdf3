#pragma once
// The page engine: the page host of web views. It loads a page over the platform's HTTP engine
// (TLS checked, the cookie storage's cookies sent and every Set-Cookie kept), follows redirects
// one hop at a time through the view's delegate, reads the HTML, and runs the page's scripts in a
// script context of the page's own with the browser shim (window, document, location, timers on
// the platform clock, console.log to the debug log).
//
//   platform::web::WebPageEngine::install();     // every web view loads through the engine
//
// A program that links platform_web has the engine installed as the default page host before
// main runs; install() is for code that wants to say so.
//
// Loads: http and https over the network; loadHTMLString:baseURL: without a transfer; "about:"
// addresses as empty pages; any other scheme (file:, a page bridge's own) is offered to the
// delegate only. Any HTTP status is a loaded page; a failed transfer fails the load with the HTTP
// client's code (-1001 timed out, -1004 cannot connect, -1202 untrusted certificate, ...); a
// newer load cancels the running one (-999). A navigation the page's scripts ask for (location,
// a link's click, a form's submit, location.reload()) starts after the running script, as in
// browsers; one asked for while another waits to start replaces it, and the delegate never hears
// of the replaced one. Frames are not navigations of the page: each frame load is offered to the
// delegate. Scripts run under a budget: a page script that runs past it, or nests too deep, is
// stopped, the load fails (kWebPageErrorDomain) and the page's timers end; a script error is
// logged and the load goes on.
//
// Native objects are exported to a page only on their allowed origin (JSContext), and leaving
// the page (a new load in the view) removes them.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIWebView.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/JSContext.h"

namespace platform::web {

// The domain of a load stopped by its scripts.
inline constexpr const char kWebPageErrorDomain[] = "VelnoriaWebPageErrorDomain";
enum WebPageError : long long {
  WebPageErrorScriptBudgetExceeded = 1,  // a script ran past its time or memory budget
  WebPageErrorScriptTooDeep = 2,         // a script nested deeper than the engine allows
};

// How deep timers that set timers may nest before their intervals are clamped (as browsers do).
inline constexpr int kUnclampedTimerNesting = 5;

struct WebPageSettings {
  double scriptBudgetSeconds = JSContext::kDefaultScriptBudgetSeconds;
  double loadTimeoutSeconds = 60;
  int maxRedirects = 10;
  std::size_t maxTimersPerPage = 1000;
  // Repeating timers fire at most this often, and so do one-shot timers set by a chain of timers
  // nested deeper than kUnclampedTimerNesting (a setTimeout(f, 0) that f sets again).
  double minimumIntervalSeconds = 0.01;
  std::string userAgent = "Mozilla/5.0 (Linux) Velnoria/1.0";
};

class WebPageEngine {
 public:
  // Makes the engine the default page host of every web view (idempotent).
  static void install();
  // The engine's page host and the addresses it loads (for a test that wants it back after
  // putting its own host in).
  static void hostPage(UIWebView& view, const std::string& url);
  static bool loadsURL(const std::string& url);

  // Process-wide settings, reset when a test ends.
  static WebPageSettings settings();
  static void setSettings(const WebPageSettings& settings);
};

// What the engine keeps in a web view: the loaded page, its document and its script context.
class WebPage : public NSObject, public UIWebViewPage {
  VELNORIA_OBJECT(WebPage, NSObject)
 public:
  explicit WebPage(const std::shared_ptr<UIWebView>& view);
  ~WebPage() override;

  // The engine's page of a view (made at its first load through the engine); null otherwise.
  static std::shared_ptr<WebPage> pageOf(UIWebView& view);

  std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override;
  Id javaScriptContext() override;
  void stopLoading() override;

  const HTMLDocument& document() const { return document_; }
  const std::string& title() const { return title_; }
  const std::shared_ptr<JSContext>& context() const { return context_; }
  // The address of the page shown (after redirects); "" before one.
  const std::string& pageURL() const { return pageURL_; }
  std::size_t activeTimerCount() const { return timers_.size(); }

  struct Impl;

 private:
  friend class WebPageEngine;
  friend struct Impl;
  void begin(UIWebView& view, const std::string& url);

  std::weak_ptr<UIWebView> view_;
  std::uint64_t generation_ = 0;  // the load in progress (or last done)
  std::uint64_t viewLoadId_ = 0;  // the view's identifier of that load
  std::uint64_t transfer_ = 0;    // the HTTP transfer running, 0 for none
  int redirects_ = 0;
  std::shared_ptr<NSURLRequest> request_;
  HTMLDocument document_;
  std::string pageURL_;
  std::string title_;
  std::shared_ptr<JSContext> context_;
  std::size_t nextScript_ = 0;
  bool stopped_ = false;  // the page's scripts were stopped by the budget
  int timerNesting_ = 0;  // the nesting of the timer whose callback runs now (0: none)
  struct Timer;
  std::map<std::uint32_t, std::shared_ptr<Timer>> timers_;
  std::uint32_t nextTimer_ = 1;
  // The navigation the page's scripts asked for that has not started yet (at most one: a newer
  // one replaces it), and whether the main-queue task that starts it is queued.
  struct Navigation;
  std::shared_ptr<Navigation> navigation_;
  bool navigationQueued_ = false;
};

// The native functions the browser shim stands on ("__velnoria_timer", ...), one named function
// each; a page's script context gets every one of the table. A primitive acts for the page whose
// current context calls it (an older context of the page gets nil). Its arguments are checked
// against its kinds before it runs: a missing one or one of another kind is a TypeError in the
// calling script that names the primitive and the argument.
struct WebPagePrimitive {
  const char* name;
  // One letter per argument: 's' a text, 'n' a number (or a boolean), 'a' an array, '*' anything
  // or nothing; '?' after a letter: the argument may be left out.
  const char* arguments;
  Id (*call)(const std::shared_ptr<WebPage>& page, const std::vector<Id>& arguments);
};
const std::vector<WebPagePrimitive>& webPagePrimitives();

// Checks the arguments against the primitive's kinds and calls it for the page: its result, or
// nil with the TypeError's text in `error` ("" after a call).
Id callWebPagePrimitive(const WebPagePrimitive& primitive, const std::shared_ptr<WebPage>& page,
                        const std::vector<Id>& arguments, std::string& error);

}  // namespace platform::web
