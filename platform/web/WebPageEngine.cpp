#include "platform/web/WebPageEngine.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/LogSecrets.h"
#include "platform/net/CurlEngine.h"
#include "platform/web/AsciiText.h"
#include "platform/web/BrowserShim.h"
#include "platform/web/NSHTTPCookieStorage.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebDocumentView.h"
#include "platform/web/WebURL.h"

// A program that links platform_web gets the engine as the default page host: the library's link
// options name this symbol, so the linker keeps this file and runs its initialiser.
extern "C" {
extern const int velnoria_web_engine_default;
const int velnoria_web_engine_default = (platform::web::WebPageEngine::install(), 1);
}

namespace platform::web {
namespace {

auto& settingsSlot() {
  static auto& slot = SharedValue<WebPageSettings>::make();
  return slot;
}

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  return colon == std::string::npos ? std::string() : asciiLower(url.substr(0, colon));
}

// A log line with the page's cookie values masked by the logs' rule (a page may print its own
// cookies): one of 4 characters shows none of them. The longest values are masked first, so that
// a value standing inside a longer one cannot cut the longer one's mask short. A value of fewer
// than 4 bytes is left, since replacing each place it stands would garble the line.
std::string maskCookies(std::string line, const std::string& pageURL) {
  if (pageURL.empty()) return line;
  std::vector<std::string> values;
  for (const auto& c : NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(pageURL))
    if (c->value().size() >= 4) values.push_back(c->value());
  std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& v : values) {
    const std::string masked = platform::log::maskedSecret(v);
    for (auto at = line.find(v); at != std::string::npos; at = line.find(v, at + masked.size()))
      line.replace(at, v.size(), masked);
  }
  return line;
}

std::string formEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::shared_ptr<NSError> pageError(long long code, const std::string& text) {
  auto info = NSMutableDictionary::make();
  info->setObjectForKey(NSString::make(text), "NSLocalizedDescription");
  return NSError::make(kWebPageErrorDomain, code, info);
}

std::shared_ptr<NSURLRequest> requestFor(const std::string& url) {
  auto r = std::make_shared<NSURLRequest>();
  r->URL = url;
  return r;
}

// A primitive's argument, nil when the call left it out.
Id argument(const std::vector<Id>& a, std::size_t i) { return i < a.size() ? a[i] : nullptr; }

// An argument's text ("" when left out).
std::string text(const std::vector<Id>& a, std::size_t i) {
  auto v = argument(a, i);
  return v ? v->description() : std::string();
}

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string header(const platform::net::TransferResult& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (asciiLower(k) == name) return v;
  return {};
}
}  // namespace

// ---------------------------------------------------------------- the engine

void WebPageEngine::install() { UIWebView::setDefaultPageHost(&WebPageEngine::hostPage, &WebPageEngine::loadsURL); }

bool WebPageEngine::loadsURL(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return scheme == "http" || scheme == "https" || scheme == "about";
}

WebPageSettings WebPageEngine::settings() { return settingsSlot().copy(); }

void WebPageEngine::setSettings(const WebPageSettings& settings) {
  settingsSlot().with([&](WebPageSettings& s) { s = settings; });
}

void WebPageEngine::hostPage(UIWebView& view, const std::string& url) {
  auto page = WebPage::pageOf(view);
  if (!page) {
    auto me = std::static_pointer_cast<UIWebView>(view.self());
    if (!me) return;
    page = std::make_shared<WebPage>(me);
    view.setPage(page);
  }
  page->begin(view, url);
}

// ---------------------------------------------------------------- the page

struct WebPage::Timer {
  std::shared_ptr<JSContext> context;
  std::shared_ptr<JSValue> function;  // or, when null, code to evaluate
  std::string code;
  std::vector<Id> arguments;
  double seconds = 0;
  bool repeats = false;
  int nesting = 0;  // how deep in timers that set timers it was set (1: by no timer)
  std::shared_ptr<platform::Cancelable> handle;
};

// A navigation a page's script asked for: a request to load, or a reload when it holds none.
struct WebPage::Navigation {
  std::weak_ptr<JSContext> context;  // the context whose script asked
  std::shared_ptr<NSURLRequest> request;
  UIWebViewNavigationType type = UIWebViewNavigationTypeReload;
};

struct WebPage::Impl {
  using Page = std::shared_ptr<WebPage>;

  // One turn of a page's scripts: the cookies it sets reach the cookie file once, at its end.
  template <class Body>
  static void scriptTurn(Body&& body) {
    NSHTTPCookieStorage::WriteBatch batch;
    body();
  }

  static bool current(const Page& p, std::uint64_t generation) {
    auto view = p->view_.lock();
    return view && p->generation_ == generation && view->isLoading() && view->loadIdentifier() == p->viewLoadId_;
  }

  static void fail(const Page& p, std::uint64_t generation, const std::shared_ptr<NSError>& error) {
    if (!current(p, generation)) return;
    webDebugLog("load of " + loggableURL(p->request_ ? p->request_->URL : p->pageURL_) + " failed: " +
                error->domain() + " " + std::to_string(error->code()));
    if (auto view = p->view_.lock()) view->failLoadWithError(error);
  }

  static void endTimers(const Page& p) {
    for (auto& [id, t] : p->timers_)
      if (t->handle) t->handle->cancel();
    p->timers_.clear();
  }

  // Leaving the page: the transfer ends, timers stop, exported objects are removed.
  static void leave(const Page& p) {
    if (p->transfer_) platform::net::CurlEngine::instance().cancel(p->transfer_);
    p->transfer_ = 0;
    endTimers(p);
    if (p->context_) p->context_->removeExportedObjects();
  }

  static platform::net::TransferRequest transferFor(const NSURLRequest& request, const WebPageSettings& settings) {
    platform::net::TransferRequest t;
    t.method = request.HTTPMethod.empty() ? "GET" : request.HTTPMethod;
    t.url = request.URL;
    t.body = request.HTTPBody;
    t.timeoutSeconds = settings.loadTimeoutSeconds;
    t.maxResponseBytes = HTMLDocument::kMaxBytes;
    t.followRedirects = false;
    bool agent = false, cookie = false;
    for (const auto& [k, v] : request.headers) {
      agent |= asciiLower(k) == "user-agent";
      cookie |= asciiLower(k) == "cookie";
      t.headers.emplace_back(k, v);
    }
    if (!agent) t.headers.emplace_back("User-Agent", settings.userAgent);
    if (!cookie) {
      const std::string value =
          NSHTTPCookie::cookieHeaderValue(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(request.URL));
      if (!value.empty()) t.headers.emplace_back("Cookie", value);
    }
    return t;
  }

  static void keepCookies(const platform::net::TransferResult& r, const std::string& url, const std::string& mainURL) {
    std::vector<std::string> lines;
    for (const auto& [k, v] : r.headers)
      if (asciiLower(k) == "set-cookie") lines.push_back(v);
    if (!lines.empty())
      NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(lines, url,
                                                                                                          mainURL);
  }

  static void fetch(const Page& p, std::uint64_t generation) {
    std::weak_ptr<WebPage> weak = p;
    p->transfer_ = platform::net::CurlEngine::instance().submit(
        transferFor(*p->request_, WebPageEngine::settings()), [weak, generation](platform::net::TransferResult r) {
          platform::DispatchQueue::main().async([weak, generation, r = std::move(r)]() mutable {
            if (auto page = weak.lock()) response(page, generation, std::move(r));
          });
        });
  }

  static void response(const Page& p, std::uint64_t generation, platform::net::TransferResult r) {
    if (p->generation_ != generation) return;
    p->transfer_ = 0;
    if (!current(p, generation)) return;
    const std::string url = p->request_->URL;
    if (long long code = NSURLErrorCodeForTransfer(r)) return fail(p, generation, makeURLError(code, url));
    keepCookies(r, url, url);
    const std::string location = header(r, "location");
    if (isRedirect(r.status) && !location.empty()) {
      auto next = WebURL::resolve(url, location);
      if (next) {
        if (++p->redirects_ > WebPageEngine::settings().maxRedirects)
          return fail(p, generation, makeURLError(NSURLError::HTTPTooManyRedirects, url));
        auto view = p->view_.lock();
        // The delegate decides on each hop; a refusal ends the load as cancelled.
        if (!view || !view->redirectLoad(*next) || !current(p, generation)) return;
        if (!WebPageEngine::loadsURL(*next) || schemeOf(*next) == "about")
          return fail(p, generation, makeURLError(NSURLError::UnsupportedURL, *next));
        auto request = requestFor(*next);
        request->headers = p->request_->headers;
        if (r.status == 307 || r.status == 308) {
          request->HTTPMethod = p->request_->HTTPMethod;
          request->HTTPBody = p->request_->HTTPBody;
        }
        // A cookie header the caller set belonged to the first address only.
        request->headers.erase(std::remove_if(request->headers.begin(), request->headers.end(),
                                              [](const auto& h) { return asciiLower(h.first) == "cookie"; }),
                               request->headers.end());
        p->request_ = request;
        return fetch(p, generation);
      }
    }
    commit(p, generation, r.body, url);
  }

  static void commit(const Page& p, std::uint64_t generation, const std::string& html, const std::string& url) {
    std::string error;
    auto document = HTMLDocument::parse(html, url, &error);
    if (!document) {
      webDebugLog("page " + loggableURL(url) + " not read: " + error);
      // Past what the engine reads (its size, or one of HTMLDocument's bounds): the reason goes
      // with the error.
      auto base = makeURLError(NSURLError::DataLengthExceedsMaximum, url);
      auto info = NSMutableDictionary::make();
      if (auto old = base->userInfo())
        for (const auto& [k, v] : *old) info->setObjectForKey(v, k);
      info->setObjectForKey(NSString::make("The page was not read: " + error + "."), "NSLocalizedFailureReason");
      return fail(p, generation, NSError::make(base->domain(), base->code(), info));
    }
    p->document_ = std::move(*document);
    // What the view shows: the page's blocks as it arrived.
    if (auto view = p->view_.lock()) view->setDocumentView(std::make_shared<WebDocumentView>(readPageBlocks(html)));
    p->pageURL_ = url;
    p->title_ = p->document_.title;
    p->stopped_ = false;
    p->context_ = makeContext(p);
    p->nextScript_ = 0;
    runScripts(p, generation);
  }

  // True when the page may go on; false when its scripts were stopped (the load then failed).
  static bool checkOutcome(const Page& p, std::uint64_t generation, const std::shared_ptr<JSContext>& context) {
    const auto outcome = context->lastOutcome();
    if (outcome != JSContext::Outcome::BudgetExceeded && outcome != JSContext::Outcome::TooDeep) return true;
    p->stopped_ = true;
    endTimers(p);
    const bool budget = outcome == JSContext::Outcome::BudgetExceeded;
    fail(p, generation,
         pageError(budget ? WebPageErrorScriptBudgetExceeded : WebPageErrorScriptTooDeep,
                   budget ? "A script on the page ran past its budget and was stopped."
                          : "A script on the page nested too deep and was stopped."));
    return false;
  }

  static void runScripts(const Page& p, std::uint64_t generation) {
    auto context = p->context_;
    while (p->nextScript_ < p->document_.scripts.size()) {
      if (!current(p, generation) || p->context_ != context) return;
      const HTMLScript script = p->document_.scripts[p->nextScript_];
      if (script.external()) {
        auto src = WebURL::parse(script.src);
        auto page = WebURL::parse(p->pageURL_);
        if (src && page && src->isHTTP() && src->sameOrigin(*page)) return fetchScript(p, generation, script.src);
        webDebugLog("script " + loggableURL(script.src) + " skipped: not on the page's own host");
        ++p->nextScript_;
        continue;
      }
      ++p->nextScript_;
      scriptTurn([&] { context->evaluateScript(script.text, p->pageURL_); });
      if (!checkOutcome(p, generation, context)) return;
    }
    if (!current(p, generation) || p->context_ != context) return;
    if (auto view = p->view_.lock()) view->finishLoad();
  }

  static void fetchScript(const Page& p, std::uint64_t generation, const std::string& src) {
    std::weak_ptr<WebPage> weak = p;
    auto request = requestFor(src);
    if (p->request_)
      for (const auto& [k, v] : p->request_->headers)
        if (asciiLower(k) == "user-agent") request->headers.emplace_back(k, v);
    auto transfer = transferFor(*request, WebPageEngine::settings());
    transfer.method = "GET";
    transfer.body.clear();
    p->transfer_ = platform::net::CurlEngine::instance().submit(
        std::move(transfer), [weak, generation, src](platform::net::TransferResult r) {
          platform::DispatchQueue::main().async([weak, generation, src, r = std::move(r)] {
            auto p = weak.lock();
            if (!p || p->generation_ != generation) return;
            p->transfer_ = 0;
            if (!current(p, generation)) return;
            ++p->nextScript_;
            if (NSURLErrorCodeForTransfer(r) == 0) keepCookies(r, src, p->pageURL_);
            if (NSURLErrorCodeForTransfer(r) != 0 || r.status != 200) {
              webDebugLog("script " + loggableURL(src) + " not loaded (status " + std::to_string(r.status) + ")");
            } else {
              auto context = p->context_;
              scriptTurn([&] { context->evaluateScript(r.body, src); });
              if (!checkOutcome(p, generation, context)) return;
            }
            runScripts(p, generation);
          });
        });
  }

  // ---- the shim's primitives (the table webPagePrimitives() lists them)

  // Makes the page's new script context (it becomes the page's current one).
  static std::shared_ptr<JSContext> makeContext(const Page& p) {
    const auto settings = WebPageEngine::settings();
    auto context = std::make_shared<JSContext>();
    const std::string url = p->pageURL_;
    context->setPageURL(url);
    context->setScriptBudgetSeconds(settings.scriptBudgetSeconds);
    context->setLogFilter([url](const std::string& line) { return maskCookies(line, url); });
    std::weak_ptr<WebPage> weak = p;
    JSContext* raw = context.get();
    for (const WebPagePrimitive& primitive : webPagePrimitives()) {
      context->setNativeFunction(primitive.name, [weak, raw, &primitive](const std::vector<Id>& a) -> Id {
        // A primitive acts only while its context is the page's current one.
        auto page = weak.lock();
        if (!page || page->context_.get() != raw) return nullptr;
        std::string error;
        Id result = callWebPagePrimitive(primitive, page, a, error);
        if (!error.empty()) raw->throwTypeErrorFromNative(error);
        return result;
      });
    }
    std::string agent = settings.userAgent;
    if (p->request_)
      for (const auto& [k, v] : p->request_->headers)
        if (asciiLower(k) == "user-agent") agent = v;
    // The page's context from here on: the primitives act for it while the shim installs.
    p->context_ = context;
    context->setObjectForKeyedSubscript(NSString::make(agent), "__velnoria_userAgent");
    context->setObjectForKeyedSubscript(NSString::make(p->title_), "__velnoria_initialTitle");
    context->evaluateScript(browserShimSource(), "about:shim");
    if (context->lastOutcome() != JSContext::Outcome::Normal)
      webDebugLog("the browser shim did not install: " + context->lastErrorMessage());
    return context;
  }

  // The page navigates after the script that asked for it, if the page still shows the context
  // that asked. As in browsers, one navigation waits at a time: a newer one (location, a form's
  // submit, a reload) replaces the one not yet started, in the place of the main queue where that
  // one waited, and the view's delegate is asked only about the one that starts. A script that
  // sets its location a million times leaves one task and one request, not a million.
  static void navigateAfterScript(const Page& page, std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type) {
    if (!page->navigation_) page->navigation_ = std::make_shared<Navigation>();
    Navigation& waiting = *page->navigation_;
    waiting.context = page->context_;
    waiting.request = std::move(request);
    waiting.type = type;
    if (page->navigationQueued_) return;
    page->navigationQueued_ = true;
    std::weak_ptr<WebPage> weakPage = page;
    platform::DispatchQueue::main().async([weakPage] {
      auto p = weakPage.lock();
      if (!p) return;
      // Taken before it runs: a navigation asked for while the delegate decides on this one (the
      // delegate runs script in the page) waits for a task of its own.
      p->navigationQueued_ = false;
      auto n = std::move(p->navigation_);
      p->navigation_.reset();
      auto context = n ? n->context.lock() : nullptr;
      if (!context || context != p->context_) return;
      auto view = p->view_.lock();
      if (!view) return;
      if (n->request) view->navigateToRequest(n->request, n->type);
      else view->reload();
    });
  }

  // After the script that asked for it, as browsers do: `act` with the page's view, if the page
  // still shows the context that asked.
  static void afterScript(const Page& page, std::function<void(UIWebView&)> act) {
    std::weak_ptr<WebPage> weakPage = page;
    JSContext* context = page->context_.get();
    platform::DispatchQueue::main().async([weakPage, context, act = std::move(act)] {
      auto p = weakPage.lock();
      if (!p || p->context_.get() != context) return;
      if (auto view = p->view_.lock()) act(*view);
    });
  }

  // timer(function or code, milliseconds, repeats, [arguments]): the timer's id, 0 when the page
  // may set no more.
  static Id timer(const Page& page, const std::vector<Id>& a) {
    const auto s = WebPageEngine::settings();
    if (page->stopped_ || page->timers_.size() >= s.maxTimersPerPage) return NSNumber::make(0);
    auto t = std::make_shared<Timer>();
    t->context = page->context_;
    t->function = cast<JSValue>(argument(a, 0));
    if (!t->function) t->code = text(a, 0);
    t->repeats = platform::boolValue(argument(a, 2));
    t->seconds = platform::doubleValue(argument(a, 1)) / 1000.0;
    if (!(t->seconds >= 0)) t->seconds = 0;
    // As browsers do: repeating timers, and timers set by timers nested deeper than a few, wait
    // at least the minimum interval, so a timer that keeps setting itself never keeps the main
    // queue busy for ever.
    if (t->repeats || page->timerNesting_ > kUnclampedTimerNesting) t->seconds = std::max(t->seconds, s.minimumIntervalSeconds);
    t->nesting = page->timerNesting_ + 1;
    if (auto list = cast<NSArray>(argument(a, 3))) t->arguments.assign(list->begin(), list->end());
    const std::uint32_t id = page->nextTimer_++;
    page->timers_[id] = t;
    schedule(page, id, t);
    return NSNumber::make(static_cast<long long>(id));
  }

  // clear(id)
  static Id clear(const Page& page, const std::vector<Id>& a) {
    auto it = page->timers_.find(static_cast<std::uint32_t>(platform::integerValue(argument(a, 0))));
    if (it != page->timers_.end()) {
      if (it->second->handle) it->second->handle->cancel();
      page->timers_.erase(it);
    }
    return nullptr;
  }

  // log(line): to the debug log, the page's cookie values masked.
  static Id log(const Page& page, const std::vector<Id>& a) {
    const std::string& url = page->pageURL_;
    webDebugLog(maskCookies("console.log (" + loggableURL(url) + "): " + text(a, 0), url));
    return nullptr;
  }

  // navigate(address, navigation type[, form method, [[name, value], ...]])
  static Id navigate(const Page& page, const std::vector<Id>& a) {
    auto target = WebURL::resolve(page->pageURL_, text(a, 0));
    if (!target) return nullptr;
    auto type = static_cast<UIWebViewNavigationType>(platform::integerValue(argument(a, 1)));
    auto request = requestFor(*target);
    if (type == UIWebViewNavigationTypeFormSubmitted) {
      std::string body;
      if (auto pairs = cast<NSArray>(argument(a, 3))) {
        for (const auto& pair : *pairs) {
          auto kv = cast<NSArray>(pair);
          if (!kv || kv->count() != 2) continue;
          if (!body.empty()) body += '&';
          body += formEncode(platform::stringValue(kv->objectAtIndex(0))) + "=" +
                  formEncode(platform::stringValue(kv->objectAtIndex(1)));
        }
      }
      if (asciiLower(text(a, 2)) == "post") {
        request->HTTPMethod = "POST";
        request->HTTPBody = body;
        request->headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      } else {
        std::string u = *target;
        u = u.substr(0, u.find_first_of("?#"));
        request->URL = u + "?" + body;
      }
    }
    navigateAfterScript(page, std::move(request), type);
    return nullptr;
  }

  // frame(address): a frame's load, offered to the view's delegate. Frames are not collapsed:
  // every one is offered, in order (a page bridge signals each of its messages so).
  static Id frame(const Page& page, const std::vector<Id>& a) {
    auto target = WebURL::resolve(page->pageURL_, text(a, 0));
    if (!target) return nullptr;
    afterScript(page, [url = *target](UIWebView& view) { view.shouldStartLoad(url, UIWebViewNavigationTypeOther); });
    return nullptr;
  }

  // reload(): a navigation of the page like any other (it replaces one waiting, and is replaced).
  static Id reload(const Page& page, const std::vector<Id>&) {
    navigateAfterScript(page, nullptr, UIWebViewNavigationTypeReload);
    return nullptr;
  }

  // page(): the parts of the page's address, as location names them.
  static Id pageLocation(const Page& page, const std::vector<Id>&) {
    auto d = NSMutableDictionary::make();
    const std::string& href = page->pageURL_;
    auto u = WebURL::parse(href);
    auto hashAt = href.find('#');
    const std::string hash = hashAt == std::string::npos ? "" : href.substr(hashAt);
    const bool defaultPort = !u || (u->scheme == "http" && u->port == 80) || (u->scheme == "https" && u->port == 443);
    const std::string port = u && !defaultPort && u->port ? std::to_string(u->port) : "";
    const std::string host = u ? u->host + (port.empty() ? "" : ":" + port) : "";
    d->setObjectForKey(NSString::make(href), "href");
    d->setObjectForKey(NSString::make(u ? u->scheme + ":" : ""), "protocol");
    d->setObjectForKey(NSString::make(host), "host");
    d->setObjectForKey(NSString::make(u ? u->host : ""), "hostname");
    d->setObjectForKey(NSString::make(port), "port");
    d->setObjectForKey(NSString::make(u ? u->path : ""), "pathname");
    d->setObjectForKey(NSString::make(u && !u->query.empty() ? "?" + u->query : ""), "search");
    d->setObjectForKey(NSString::make(hash), "hash");
    d->setObjectForKey(NSString::make(u && u->isHTTP() ? u->scheme + "://" + host : "null"), "origin");
    return d;
  }

  // cookieGet(): the cookies a script of the page sees.
  static Id cookieGet(const Page& page, const std::vector<Id>&) {
    return NSString::make(NSHTTPCookieStorage::sharedHTTPCookieStorage()->scriptCookieStringForURL(page->pageURL_));
  }

  // cookieSet(line): a cookie as document.cookie sets it.
  static Id cookieSet(const Page& page, const std::vector<Id>& a) {
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setScriptCookieForURL(text(a, 0), page->pageURL_);
    return nullptr;
  }

  // title(text)
  static Id title(const Page& page, const std::vector<Id>& a) {
    page->title_ = text(a, 0);
    return nullptr;
  }

  // element(id): the page's element of that id as it arrived ({tag, attributes, text}), nil for none.
  static Id element(const Page& page, const std::vector<Id>& a) {
    auto it = page->document_.elementsById.find(text(a, 0));
    if (it == page->document_.elementsById.end()) return nullptr;
    auto attributes = NSMutableDictionary::make();
    for (const auto& [k, v] : it->second.attributes) attributes->setObjectForKey(NSString::make(v), k);
    return platform::dict(
        {{"tag", NSString::make(it->second.tag)}, {"attributes", attributes}, {"text", NSString::make(it->second.text)}});
  }

  // links(): [{href, text, id}, ...]
  static Id links(const Page& page, const std::vector<Id>&) {
    auto list = NSMutableArray::make();
    for (const auto& l : page->document_.links)
      list->addObject(
          platform::dict({{"href", NSString::make(l.href)}, {"text", NSString::make(l.text)}, {"id", NSString::make(l.id)}}));
    return list;
  }

  // forms(): [{action, method, id, name, fields: [[name, value], ...]}, ...]
  static Id forms(const Page& page, const std::vector<Id>&) {
    auto list = NSMutableArray::make();
    for (const auto& f : page->document_.forms) {
      auto fields = NSMutableArray::make();
      for (const auto& [k, v] : f.fields) fields->addObject(platform::arr({NSString::make(k), NSString::make(v)}));
      list->addObject(platform::dict({{"action", NSString::make(f.action)},
                                      {"method", NSString::make(f.method)},
                                      {"id", NSString::make(f.id)},
                                      {"name", NSString::make(f.name)},
                                      {"fields", fields}}));
    }
    return list;
  }

  static void schedule(const Page& p, std::uint32_t id, const std::shared_ptr<Timer>& t) {
    std::weak_ptr<WebPage> weak = p;
    // A timeout of 0 is a call queued on the main queue, after what is queued already; clearing
    // it takes it from the page's timers, which the call then no longer finds.
    if (!t->repeats && t->seconds <= 0) {
      platform::DispatchQueue::main().async([weak, id] {
        if (auto page = weak.lock()) fire(page, id);
      });
      return;
    }
    t->handle = platform::DispatchQueue::main().afterCancelable(t->seconds, [weak, id] {
      if (auto page = weak.lock()) fire(page, id);
    });
  }

  static void fire(const Page& p, std::uint32_t id) {
    auto it = p->timers_.find(id);
    if (it == p->timers_.end()) return;
    auto t = it->second;
    if (p->stopped_ || t->context != p->context_) {
      p->timers_.erase(it);
      return;
    }
    if (!t->repeats) p->timers_.erase(it);
    const int outerNesting = p->timerNesting_;
    p->timerNesting_ = t->nesting;
    scriptTurn([&] {
      if (t->function) t->function->callWithArguments(t->arguments);
      else t->context->evaluateScript(t->code, p->pageURL_);
    });
    p->timerNesting_ = outerNesting;
    const auto outcome = t->context->lastOutcome();
    if (outcome == JSContext::Outcome::BudgetExceeded || outcome == JSContext::Outcome::TooDeep) {
      // A runaway timer stops the page's scripts; a load still running fails with it.
      checkOutcome(p, p->generation_, t->context);
      p->stopped_ = true;
      endTimers(p);
      return;
    }
    if (t->repeats && p->timers_.count(id) && p->timers_[id] == t) schedule(p, id, t);
  }
};

// ---------------------------------------------------------------- the primitives' table

const std::vector<WebPagePrimitive>& webPagePrimitives() {
  using I = WebPage::Impl;
  static const std::vector<WebPagePrimitive> table = {
      {"__velnoria_timer", "*nna", &I::timer},
      {"__velnoria_clear", "n", &I::clear},
      {"__velnoria_log", "s", &I::log},
      {"__velnoria_navigate", "sns?a?", &I::navigate},
      {"__velnoria_frame", "s", &I::frame},
      {"__velnoria_reload", "", &I::reload},
      {"__velnoria_page", "", &I::pageLocation},
      {"__velnoria_cookieGet", "", &I::cookieGet},
      {"__velnoria_cookieSet", "s", &I::cookieSet},
      {"__velnoria_title", "s", &I::title},
      {"__velnoria_element", "s", &I::element},
      {"__velnoria_links", "", &I::links},
      {"__velnoria_forms", "", &I::forms},
  };
  return table;
}

namespace {
// "" when `value` is of the kind ('s', 'n', 'a' or '*'), else what it is instead.
std::string kindMismatch(char kind, const Id& value) {
  const bool fits = kind == '*' || (kind == 's' && cast<NSString>(value)) || (kind == 'n' && cast<NSNumber>(value)) ||
                    (kind == 'a' && cast<NSArray>(value));
  if (fits) return {};
  if (!value) return "missing";
  if (isNSNull(value)) return "null";
  if (cast<NSString>(value)) return "a text";
  if (cast<NSNumber>(value)) return "a number";
  if (cast<NSArray>(value)) return "an array";
  if (cast<JSValue>(value)) return "a function";
  return "an object";
}

const char* kindName(char kind) {
  switch (kind) {
    case 's': return "a text";
    case 'n': return "a number";
    case 'a': return "an array";
    default: return "a value";
  }
}
}  // namespace

Id callWebPagePrimitive(const WebPagePrimitive& primitive, const std::shared_ptr<WebPage>& page,
                        const std::vector<Id>& arguments, std::string& error) {
  error.clear();
  std::size_t index = 0;
  for (const char* k = primitive.arguments; *k; ++k) {
    if (*k == '?') continue;
    const bool optional = k[1] == '?';
    const Id value = index < arguments.size() ? arguments[index] : nullptr;
    ++index;
    if (optional && !value) continue;
    const std::string instead = kindMismatch(*k, value);
    if (instead.empty()) continue;
    error = std::string(primitive.name) + ": argument " + std::to_string(index) + " must be " + kindName(*k) + ", not " +
            instead;
    return nullptr;
  }
  if (!page) return nullptr;
  return primitive.call(page, arguments);
}

WebPage::WebPage(const std::shared_ptr<UIWebView>& view) : view_(view) {}

WebPage::~WebPage() {
  if (transfer_) platform::net::CurlEngine::instance().cancel(transfer_);
  for (auto& [id, t] : timers_)
    if (t->handle) t->handle->cancel();
}

std::shared_ptr<WebPage> WebPage::pageOf(UIWebView& view) { return std::dynamic_pointer_cast<WebPage>(view.page()); }

void WebPage::begin(UIWebView& view, const std::string& url) {
  auto me = selfAs<WebPage>();
  Impl::leave(me);
  const std::uint64_t generation = ++generation_;
  viewLoadId_ = view.loadIdentifier();
  redirects_ = 0;
  auto request = view.request();
  request_ = requestFor(url);
  if (request && request->URL == url) {
    request_->HTTPMethod = request->HTTPMethod;
    request_->headers = request->headers;
    request_->HTTPBody = request->HTTPBody;
  }
  if (view.isHTMLStringLoad()) return Impl::commit(me, generation, view.loadedHTML(), url);
  const std::string scheme = schemeOf(url);
  if (scheme == "about") return Impl::commit(me, generation, "", url);
  if (scheme != "http" && scheme != "https")
    return Impl::fail(me, generation, makeURLError(NSURLError::UnsupportedURL, url));
  Impl::fetch(me, generation);
}

std::string WebPage::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  auto context = context_;
  if (!context) return {};
  std::shared_ptr<JSValue> value;
  Impl::scriptTurn([&] { value = context->evaluateScript(script); });
  if (context->lastOutcome() != JSContext::Outcome::Normal || !value || value->isUndefined() || value->isNull())
    return {};
  return value->toString();
}

Id WebPage::javaScriptContext() {
  if (!context_) context_ = Impl::makeContext(selfAs<WebPage>());
  return context_;
}

void WebPage::stopLoading() {
  if (transfer_) platform::net::CurlEngine::instance().cancel(transfer_);
  transfer_ = 0;
  ++generation_;
}

}  // namespace platform::web
