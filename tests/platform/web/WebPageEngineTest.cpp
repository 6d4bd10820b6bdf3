#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "platform/home/InjectedFaults.h"

#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/web/NSHTTPCookieStorage.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebPageEngine.h"
#include "sandbox/TestCA.h"
#include "sandbox/WebPages.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/ScriptBudget.h"
#include "tests/support/RefusedAddress.h"

using platform::testkit::TestEnvironment;
using platform::web::HTMLDocument;
using platform::web::WebPage;
using platform::web::WebPageEngine;
using sandbox::Answer;

namespace {
class PageDelegate : public NSObject, public UIWebViewDelegate {
  VELNORIA_OBJECT(PageDelegate, NSObject)
 public:
  std::vector<std::string> log;
  std::string refuse;  // addresses holding this text are refused
  std::function<void(UIWebView&)> onFinish;
  // The view's address and its request's whenever the delegate is asked.
  std::vector<std::string> addresses;
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& w, const std::string& url,
                                                       UIWebViewNavigationType type) override {
    log.push_back("should " + url + " " + std::to_string(type));
    addresses.push_back(w.currentURL() + " | " + (w.request() ? w.request()->URL : std::string()));
    return refuse.empty() || url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(UIWebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(UIWebView& w) override {
    log.push_back("finish " + w.currentURL());
    if (onFinish) onFinish(w);
  }
  void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& e) override {
    log.push_back("fail " + e->domain() + " " + std::to_string(e->code()));
    lastError = e;
  }
  std::shared_ptr<NSError> lastError;
};

double threadSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Answer page(const std::string& html, int status = 200) {
  Answer a;
  a.status = status;
  a.contentType = "text/html; charset=utf-8";
  a.body = html;
  return a;
}

Answer redirect(int status, const std::string& to) {
  Answer a = page("<title>moved</title>", status);
  a.headers["Location"] = to;
  return a;
}

// A native object as a screen exports it.
class Callback : public NSObject, public JSExport {
  VELNORIA_OBJECT(Callback, NSObject)
 public:
  std::vector<std::pair<long long, Id>> calls;
  std::vector<std::string> exportedSelectors() const override { return {"call:Back:"}; }
  void callBack(long long code, Id value) { calls.emplace_back(code, value); }
  static void registerMethods(platform::MethodTable<Callback>& t) { t.method("call:Back:", &Callback::callBack); }
};

struct EngineFixture : ::testing::Test {
  TestEnvironment env;
  sandbox::WebPages pages;
  std::shared_ptr<UIWebView> web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<PageDelegate> delegate = std::make_shared<PageDelegate>();
  std::vector<std::string> debugLog;

  EngineFixture() {
    web->setDelegate(delegate);
    platform::web::setWebDebugLogSink([this](const std::string& line) { debugLog.push_back(line); });
    auto s = WebPageEngine::settings();
    // The budget runs on the wall clock: a short one would stop a page's plain scripts on a busy
    // machine. The runaway cases wait it out.
    s.scriptBudgetSeconds = JSContext::kDefaultScriptBudgetSeconds;
    s.loadTimeoutSeconds = 5;
    WebPageEngine::setSettings(s);
  }
  ~EngineFixture() override {
    platform::Settings::withhold("VELNORIA_CA_FILE");
    if (HasFailure())
      for (const auto& l : debugLog) std::fprintf(stderr, "web: %s\n", l.c_str());
  }

  std::string plain(const std::string& path) const { return pages.plain().baseURL() + path; }
  void waitForLoad() { ASSERT_TRUE(env.runUntil([&] { return !web->isLoading(); })); }
  void load(const std::string& url) {
    web->loadRequestURL(url);
    waitForLoad();
  }
  void loadHTML(const std::string& html, const std::string& base = "http://127.0.0.1:1/page.html") {
    web->loadHTMLStringBaseURL(html, base);
    waitForLoad();
  }
  std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
  // The delegate's last event; "(none)" when it heard nothing.
  std::string lastEvent() const { return delegate->log.empty() ? "(none)" : delegate->log.back(); }
  bool logged(const std::string& part) const {
    for (const auto& l : debugLog)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string cookieHeaderOf(const std::string& path) const {
    auto rs = pages.plain().requests(path);
    return rs.empty() ? "<no request>" : rs.back().header("Cookie");
  }
};
}  // namespace

TEST_F(EngineFixture, RedirectsGoOneHopAtATimeThroughTheDelegate) {
  pages.plain().setDefault("/r1", redirect(302, "/r2"));
  pages.plain().setDefault("/r2", redirect(301, plain("/pages/index.html")));
  load(plain("/r1"));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + plain("/r1") + " 5", "start",
                                                     "should " + plain("/r2") + " 5",
                                                     "should " + plain("/pages/index.html") + " 5",
                                                     "finish " + plain("/pages/index.html")}));
  EXPECT_EQ(js("document.title"), "岚舟 sandbox pages");
  EXPECT_EQ(js("location.pathname"), "/pages/index.html");

  // A refusal on the way ends the load as cancelled; the next hop is never requested.
  delegate->log.clear();
  pages.plain().clearLog();
  delegate->refuse = "/r2";
  load(plain("/r1"));
  EXPECT_EQ(lastEvent(), "fail NSURLErrorDomain -999");
  EXPECT_EQ(pages.plain().requestCount("/r2"), 0u);

  // A hop to a scheme the engine does not load reaches the delegate, then fails the load.
  delegate->log.clear();
  delegate->refuse.clear();
  pages.plain().setDefault("/r3", redirect(302, "velnoria://done?code=1"));
  load(plain("/r3"));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + plain("/r3") + " 5", "start",
                                                     "should velnoria://done?code=1 5",
                                                     "fail NSURLErrorDomain -1002"}));

  // A loop ends after the redirect limit.
  pages.plain().setDefault("/loop", redirect(302, "/loop"));
  load(plain("/loop"));
  EXPECT_EQ(lastEvent(), "fail NSURLErrorDomain -1007");
}

TEST_F(EngineFixture, EachRedirectStepMakesTheNewAddressTheViewsAddress) {
  pages.plain().setDefault("/r1", redirect(302, "/r2"));
  pages.plain().setDefault("/r2", redirect(302, plain("/pages/index.html")));
  std::string finished;
  delegate->onFinish = [&](UIWebView& w) { finished = w.currentURL() + " | " + w.request()->URL; };
  load(plain("/r1"));
  // The delegate is asked about each hop while the view still shows the hop before it.
  EXPECT_EQ(delegate->addresses, (std::vector<std::string>{" | ", plain("/r1") + " | " + plain("/r1"),
                                                          plain("/r2") + " | " + plain("/r2")}));
  EXPECT_EQ(finished, plain("/pages/index.html") + " | " + plain("/pages/index.html"));
}

TEST_F(EngineFixture, CookiesAreKeptFromEveryHopAndSent) {
  Answer set = redirect(302, "/echo");
  set.setCookies = {"sid=abc123; HttpOnly", "lang=zh; Path=/", "wide=1; Domain=example.com"};
  pages.plain().setDefault("/login", set);
  pages.plain().setDefault("/echo", page("<title>echo</title>"));
  load(plain("/login"));
  EXPECT_EQ(cookieHeaderOf("/echo"), "sid=abc123; lang=zh");
  // The page's scripts see only what is not HttpOnly; what they write is sent next time.
  EXPECT_EQ(js("document.cookie"), "lang=zh");
  js("document.cookie = 'theme=dark; path=/'");
  load(plain("/echo"));
  EXPECT_EQ(cookieHeaderOf("/echo"), "sid=abc123; lang=zh; theme=dark");
  // The other domain's cookie was never kept; no log line shows a value.
  EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(), 3u);
  EXPECT_TRUE(logged("may not set cookie \"wide\""));
  for (const auto& l : debugLog) EXPECT_EQ(l.find("abc123"), std::string::npos) << l;
}

// A page that prints its own cookies logs them masked by the logs' rule: a value of 4 characters
// shows none of it, and a value that stands inside a longer one leaves the longer one's mask whole.
TEST_F(EngineFixture, APagesLogLinesMaskItsCookieValuesWhateverTheirLengths) {
  Answer set = page("<title>cookies</title>");
  set.setCookies = {"short=Q7f3; Path=/", "long=Z9y8Q7f3Kp; Path=/"};
  pages.plain().setDefault("/cookies", set);
  load(plain("/cookies"));
  js("console.log('short ' + 'Q7f3' + ', long ' + 'Z9y8Q7f3Kp')");
  ASSERT_TRUE(logged("console.log (" + plain("/cookies") + "): short ***, long Z9y8***")) << ::testing::PrintToString(debugLog);
  for (const auto& l : debugLog)
    for (const char* shown : {"Q7f3", "Kp"}) EXPECT_EQ(l.find(shown), std::string::npos) << l;
}

TEST_F(EngineFixture, AnyStatusIsAPageAndFailedTransfersFailWithTheClientsCode) {
  pages.plain().setDefault("/missing", page("<title>Not Found</title><script>document.title += '!'</script>", 404));
  load(plain("/missing"));
  EXPECT_EQ(lastEvent(), "finish " + plain("/missing"));
  EXPECT_EQ(js("document.title"), "Not Found!");

  struct Case {
    const char* what;
    std::string url;
    double timeoutSeconds;
    long long code;
  };
  const testsupport::RefusedAddress closed;
  const std::string closedURL = closed.baseURL() + "/";
  pages.plain().setDefault("/slow", page("<title>slow</title>"));
  pages.plain().hold("/slow");  // answered never: the engine's time-out ends the load
  const Case cases[] = {
      {"refused connection", closedURL, 5, -1004},
      {"time-out", plain("/slow"), 0.3, -1001},
      {"certificate not trusted", pages.secureURL("index.html"), 5, -1202},
  };
  for (const auto& c : cases) {
    auto s = WebPageEngine::settings();
    s.loadTimeoutSeconds = c.timeoutSeconds;
    WebPageEngine::setSettings(s);
    load(c.url);
    EXPECT_EQ(lastEvent(), "fail NSURLErrorDomain " + std::to_string(c.code)) << c.what;
  }
}

TEST_F(EngineFixture, ANewerLoadCancelsTheRunningOne) {
  pages.plain().setDefault("/slow", page("<title>slow</title>"));
  pages.plain().hold("/slow");
  web->loadRequestURL(plain("/slow"));
  env.runUntilIdle();
  ASSERT_TRUE(pages.plain().waitForRequests("/slow", 1));
  load(plain("/pages/index.html"));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + plain("/slow") + " 5", "start",
                                                     "should " + plain("/pages/index.html") + " 5",
                                                     "fail NSURLErrorDomain -999", "start",
                                                     "finish " + plain("/pages/index.html")}));
  // The cancelled transfer's answer, were it to come, changes nothing.
  env.runUntilIdle();
  EXPECT_EQ(js("document.title"), "岚舟 sandbox pages");
}

TEST_F(EngineFixture, ScriptsRunInOrderWithSameHostSourcesAndTimersOnThePlatformClock) {
  pages.plain().setDefault("/lib.js", page("var order = (window.order || '') + 'lib;';"));
  pages.plain().setDefault("/other.js", page("var order = 'other host';"));
  pages.plain().setDefault(
      "/timers", page(R"JS(<title>t</title><script>var order = 'inline;';</script><script src="/lib.js"></script>
        <script src="http://localhost:)JS" + std::to_string(pages.plain().port()) + R"JS(/other.js"></script>
        <script>
          order += 'last;';
          var ticks = 0;
          var interval = setInterval(function (step) { ticks += step; if (ticks >= 3) clearInterval(interval); }, 1000, 1);
          setTimeout(function (a, b) { document.title = a + b; }, 5000, 'la', 'ter');
          setTimeout("console.log('string timer')", 1);
          function onPay(code, msg, name, data) { payResult = [code, msg, name, data].join('|'); }
        </script>)JS"));
  load(plain("/timers"));
  EXPECT_EQ(js("order"), "inline;lib;last;");
  EXPECT_TRUE(logged("not on the page's own host"));
  EXPECT_EQ(js("document.title"), "t");
  env.fastForwardBy(4.9);
  EXPECT_EQ(js("ticks"), "3");
  EXPECT_EQ(js("document.title"), "t");
  env.fastForwardBy(0.2);
  EXPECT_EQ(js("document.title"), "later");
  EXPECT_EQ(WebPage::pageOf(*web)->title(), "later");
  EXPECT_TRUE(logged("console.log (" + plain("/timers") + "): string timer"));
  EXPECT_EQ(WebPage::pageOf(*web)->activeTimerCount(), 0u);
  // Native code hands a page function to the page's own setTimeout (as a pay bridge reports).
  auto context = cast<JSContext>(web->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  ASSERT_TRUE(context);
  context->objectForKeyedSubscript("setTimeout")
      ->callWithArguments({context->objectForKeyedSubscript("onPay"), platform::num(0), platform::num(-1),
                           platform::str("微信支付失败"), platform::str("onPay"), platform::str("u1")});
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Normal) << context->lastErrorMessage();
  EXPECT_EQ(js("typeof payResult"), "undefined");
  env.fastForwardBy(0.001);
  EXPECT_EQ(js("payResult"), "-1|微信支付失败|onPay|u1");
  // Evaluation answers text, "" for undefined and for errors.
  EXPECT_EQ(js("1 + 1"), "2");
  EXPECT_EQ(js("undefined"), "");
  EXPECT_EQ(js("no such thing"), "");
}

TEST_F(EngineFixture, AZeroTimeoutIsQueuedOnTheMainQueueAndCanBeCleared) {
  loadHTML("<script>var calls = [];</script>", "http://127.0.0.1:1/pages/zero.html");
  EXPECT_EQ(js("setTimeout(function () { calls.push('first'); }, 0);"
               "var cleared = setTimeout(function () { calls.push('cleared'); }, 0);"
               "clearTimeout(cleared);"
               "setTimeout(function (a) { calls.push(a); }, -5, 'negative');"
               "setTimeout(function () { calls.push('later'); }, 10);"
               "calls.push('script'); calls.join()"),
            "script")
      << "not inside the script";
  // Time stands still: the queued calls run in order, the timer waits for its time.
  env.runUntilIdle();
  EXPECT_EQ(js("calls.join()"), "script,first,negative");
  env.fastForwardBy(0.01);
  EXPECT_EQ(js("calls.join()"), "script,first,negative,later");
  EXPECT_EQ(WebPage::pageOf(*web)->activeTimerCount(), 0u);
}

// A timer that keeps setting itself with no delay gets the minimum interval once it has nested a
// few deep, as in browsers: the main queue goes idle between its runs.
TEST_F(EngineFixture, NestedZeroTimeoutsWaitTheMinimumInterval) {
  loadHTML("<script>var runs = 0; function f() { runs++; setTimeout(f, 0); } f();</script>");
  env.runUntilIdle();
  // The script's call and the chain's first kUnclampedTimerNesting + 1 timers ran at once.
  EXPECT_EQ(js("runs"), std::to_string(platform::web::kUnclampedTimerNesting + 2));
  EXPECT_EQ(WebPage::pageOf(*web)->activeTimerCount(), 1u);
  env.fastForwardBy(1);
  EXPECT_EQ(js("runs"), std::to_string(platform::web::kUnclampedTimerNesting + 2 + 100));
  // Timers set outside a timer keep their zero delay.
  EXPECT_EQ(js("var direct = 0; setTimeout(function () { direct = 1; }, 0); direct"), "0");
  env.runUntilIdle();
  EXPECT_EQ(js("direct"), "1");
}

// Every cookie a page's script turn sets reaches the cookie file in one write, and a script
// that sets cookies without end is stopped by its budget like any other.
TEST_F(EngineFixture, AScriptTurnWritesTheCookieFileOnce) {
  int writes = 0;
  platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& path) {
    if (site == platform::FaultSite::FileWrite && path == NSHTTPCookieStorage::storagePath()) ++writes;
    return false;
  });
  loadHTML("<script>for (var i = 0; i < 1000; i++) document.cookie = 'c' + i + '=v; Max-Age=600';</script>");
  EXPECT_EQ(lastEvent(), "finish http://127.0.0.1:1/page.html");
  EXPECT_EQ(writes, 1);
  js("document.cookie = 'one=1; Max-Age=600'; document.cookie = 'two=2; Max-Age=600';");
  EXPECT_EQ(writes, 2);
  env.fastForwardBy(1);
  js("setTimeout(function () { document.cookie = 'a=1; Max-Age=600'; document.cookie = 'b=1; Max-Age=600'; }, 10)");
  env.fastForwardBy(1);
  EXPECT_EQ(writes, 3);

  // Long work through the page's own primitives ends within a few times the budget.
  auto s = WebPageEngine::settings();
  s.scriptBudgetSeconds = 0.2;
  WebPageEngine::setSettings(s);
  for (const char* script : {"for (var i = 0; i < 100000; i++) document.cookie = 'c' + i + '=v; Max-Age=600';",
                             "document.title = new Array(1 << 25).join('t');"}) {
    // Measured on this thread's processor time (the scripts run here): a busy machine's waits
    // are no part of what the page did.
    const double start = threadSeconds();
    loadHTML(std::string("<script>") + script + "</script>");
    EXPECT_LT(threadSeconds() - start, scriptbudget::kSlack * s.scriptBudgetSeconds) << script;
  }
  EXPECT_EQ(writes, 4);
}

// Scripts find every element by its id; a page past one of the engine's bounds fails to load
// with the reason, rather than loading in part.
TEST_F(EngineFixture, EveryIdIsFoundAndPagesPastTheBoundsFailWithTheReason) {
  std::string html;
  for (int i = 0; i < 10000; ++i) html += "<p id=\"e" + std::to_string(i) + "\">" + std::to_string(i) + "</p>";
  loadHTML(html + "<form name=\"last\"><input name=\"q\" value=\"1\"></form>");
  EXPECT_EQ(lastEvent(), "finish http://127.0.0.1:1/page.html");
  EXPECT_EQ(js("document.getElementById('e9999').textContent"), "9999");
  EXPECT_EQ(js("document.getElementById('e0').textContent"), "0");
  EXPECT_EQ(js("document.last.elements[0].value"), "1");

  std::string scripts;
  for (std::size_t i = 0; i <= HTMLDocument::kMaxScripts; ++i) scripts += "<script>var ran = " + std::to_string(i) + ";</script>";
  loadHTML(scripts);
  EXPECT_EQ(lastEvent(), "fail " + std::string(NSURLError::kDomain) + " " +
                                      std::to_string(NSURLError::DataLengthExceedsMaximum));
  ASSERT_TRUE(delegate->lastError);
  EXPECT_EQ(platform::stringValue(delegate->lastError->userInfo()->objectForKey("NSLocalizedFailureReason")),
            "The page was not read: more than 256 scripts.");
  EXPECT_EQ(js("typeof ran"), "undefined") << "no script of the page ran";
}

// Each primitive of the shim, called alone: arguments of another kind, or missing, are a clear
// error and the primitive does not run; good ones act on the page.
TEST_F(EngineFixture, PrimitivesCheckTheirArgumentsAndActOnThePage) {
  loadHTML("<title>first</title><p id=\"p1\" class=\"x\">hello</p><a id=\"l1\" href=\"/next\">next</a>",
           "http://127.0.0.1:1/dir/page.html?q=1#top");
  auto page = WebPage::pageOf(*web);
  ASSERT_TRUE(page);
  auto primitive = [](const std::string& name) {
    for (const auto& p : platform::web::webPagePrimitives())
      if (name == p.name) return p;
    ADD_FAILURE() << "no primitive " << name;
    return platform::web::webPagePrimitives().front();
  };
  using platform::num;
  using platform::str;
  const Id nothing;
  struct Case {
    const char* name;
    std::vector<Id> arguments;
    std::string error;  // "": the call is made
  };
  const Case cases[] = {
      {"__velnoria_title", {}, "__velnoria_title: argument 1 must be a text, not missing"},
      {"__velnoria_title", {num(3)}, "__velnoria_title: argument 1 must be a text, not a number"},
      {"__velnoria_title", {NSNull::null()}, "__velnoria_title: argument 1 must be a text, not null"},
      {"__velnoria_element", {platform::arr({})}, "__velnoria_element: argument 1 must be a text, not an array"},
      {"__velnoria_clear", {str("1")}, "__velnoria_clear: argument 1 must be a number, not a text"},
      {"__velnoria_timer", {str("x"), num(1), num(0)}, "__velnoria_timer: argument 4 must be an array, not missing"},
      {"__velnoria_timer", {nothing, str("1"), num(0), platform::arr({})},
       "__velnoria_timer: argument 2 must be a number, not a text"},
      {"__velnoria_navigate", {str("/x"), nothing}, "__velnoria_navigate: argument 2 must be a number, not missing"},
      {"__velnoria_navigate", {str("/x"), num(1), num(2)}, "__velnoria_navigate: argument 3 must be a text, not a number"},
      {"__velnoria_navigate", {str("/x"), num(1), str("post"), str("a=b")},
       "__velnoria_navigate: argument 4 must be an array, not a text"},
      {"__velnoria_title", {str("second"), num(1)}, ""},  // more arguments than it takes: left alone
      {"__velnoria_clear", {num(12345)}, ""},
      {"__velnoria_page", {str("ignored")}, ""},
  };
  for (const auto& c : cases) {
    std::string error = "not set";
    Id result = platform::web::callWebPagePrimitive(primitive(c.name), page, c.arguments, error);
    EXPECT_EQ(error, c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_FALSE(result) << c.name;
    }
  }
  EXPECT_EQ(page->title(), "second") << "only the good call changed the title";
  EXPECT_EQ(page->activeTimerCount(), 0u) << "no refused timer was set";

  std::string error;
  auto element = cast<NSDictionary>(callWebPagePrimitive(primitive("__velnoria_element"), page, {str("p1")}, error));
  ASSERT_TRUE(element);
  EXPECT_EQ(platform::stringValue(element->objectForKey("tag")), "p");
  EXPECT_EQ(platform::stringValue(element->objectForKey("text")), "hello");
  EXPECT_FALSE(callWebPagePrimitive(primitive("__velnoria_element"), page, {str("none")}, error));
  auto location = cast<NSDictionary>(callWebPagePrimitive(primitive("__velnoria_page"), page, {}, error));
  ASSERT_TRUE(location);
  EXPECT_EQ(platform::stringValue(location->objectForKey("host")), "127.0.0.1:1");
  EXPECT_EQ(platform::stringValue(location->objectForKey("search")), "?q=1");
  EXPECT_EQ(platform::stringValue(location->objectForKey("hash")), "#top");
  auto links = cast<NSArray>(callWebPagePrimitive(primitive("__velnoria_links"), page, {}, error));
  ASSERT_TRUE(links);
  EXPECT_EQ(links->count(), 1u);
  auto id = callWebPagePrimitive(primitive("__velnoria_timer"), page,
                                 {str("document.title = 'timed'"), num(10), num(0), platform::arr({})}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(page->activeTimerCount(), 1u);
  callWebPagePrimitive(primitive("__velnoria_clear"), page, {id}, error);
  EXPECT_EQ(page->activeTimerCount(), 0u);
  // Without a page, nothing runs.
  EXPECT_FALSE(callWebPagePrimitive(primitive("__velnoria_links"), nullptr, {}, error));
}

TEST_F(EngineFixture, PageNavigationsAndBridgeSignalsAskTheDelegate) {
  const std::string base = "http://127.0.0.1:1/pages/unbind.html";
  loadHTML(R"(<form action="/search"><input name="q" value="a b"></form><script>
      var frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = 'wvjbscheme://__BRIDGE_LOADED__';
      document.documentElement.appendChild(frame);
      frame.src = 'wvjbscheme://__WVJB_QUEUE_MESSAGE__';
    </script>)",
           base);
  env.runUntilIdle();
  // Frames only ask, after the script that set them; they load nothing.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + base + " 5", "start", "finish " + base,
                                                     "should wvjbscheme://__BRIDGE_LOADED__ 5",
                                                     "should wvjbscheme://__WVJB_QUEUE_MESSAGE__ 5"}));
  EXPECT_FALSE(web->isLoading());

  // location changes are link clicks; a scheme the engine does not load stops at the delegate.
  delegate->log.clear();
  js("location.href = 'velnoria://close'");
  env.runUntilIdle();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should velnoria://close 0"}));
  EXPECT_EQ(web->currentURL(), base);

  delegate->log.clear();
  delegate->refuse = "/search";
  js("document.forms[0].submit()");
  env.runUntilIdle();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should http://127.0.0.1:1/search?q=a+b 1"}));

  delegate->log.clear();
  delegate->refuse = "next";
  js("location.assign('next.html')");
  env.runUntilIdle();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should http://127.0.0.1:1/pages/next.html 0"}));
}

// A page that sets its location again and again before the first navigation started leaves one
// navigation waiting, the newest: the replaced ones never reach the delegate or the network, and
// the main queue holds one task for it, not one per set.
TEST_F(EngineFixture, ANewNavigationReplacesTheOneNotYetStarted) {
  // A million sets (a set costs some microseconds, most of it resolving the address), in turns
  // of the page's script that each fit well within a budget of their own on a loaded machine.
  // Under a sanitizer, whose instrumented code runs several times slower, a tenth of them: what
  // is tested does not depend on the count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kTurns = 10;
#else
  constexpr int kTurns = 100;
#endif
  constexpr int kSetsPerTurn = 10000;
  auto s = WebPageEngine::settings();
  s.scriptBudgetSeconds = 60;
  WebPageEngine::setSettings(s);
  pages.plain().setDefault("/next", page("<title>next</title>"));
  loadHTML("<title>start</title><script>var n = 0;</script>", plain("/pages/start.html"));
  env.runUntilIdle();
  delegate->log.clear();
  const std::size_t idle = env.pendingTaskCount();
  const std::string turn =
      "for (var k = 0; k < " + std::to_string(kSetsPerTurn) + "; k++) location.href = '/next?n=' + n++; n";
  for (int t = 1; t <= kTurns; ++t) ASSERT_EQ(js(turn), std::to_string(t * kSetsPerTurn));
  EXPECT_LE(env.pendingTaskCount(), idle + 1);
  ASSERT_TRUE(env.runUntil([&] { return !delegate->log.empty() && delegate->log.back().rfind("finish", 0) == 0; }));
  const std::string last = plain("/next?n=" + std::to_string(kTurns * kSetsPerTurn - 1));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + last + " 0", "start", "finish " + last}));
  EXPECT_EQ(js("document.title"), "next");
  const auto requests = pages.plain().requests("/next");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/next?n=" + std::to_string(kTurns * kSetsPerTurn - 1));
}

// Which loads share the one waiting navigation: every navigation of the page (location, a form's
// submit, a reload) replaces the one not yet started; frames are not navigations of the page and
// each one is offered; a navigation that started (was offered) is replaced by nothing later.
TEST_F(EngineFixture, PageNavigationsShareOneWaitingPlaceAndFramesAreEachOffered) {
  const std::string base = "http://127.0.0.1:1/pages/nav.html";
  const std::string dir = "http://127.0.0.1:1/pages/";
  loadHTML(R"(<form action="/search"><input name="q" value="a b"></form><script>
      var frame = document.createElement('iframe');
      document.documentElement.appendChild(frame);
    </script>)",
           base);
  env.runUntilIdle();
  delegate->refuse = "127.0.0.1:1";  // the page stays: every case runs on it
  struct Case {
    const char* script;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"location.href = 'a.html'; location.replace('b.html'); location.assign('c.html')",
       {"should " + dir + "c.html 0"}},
      {"location.href = 'a.html'; document.forms[0].submit()", {"should http://127.0.0.1:1/search?q=a+b 1"}},
      {"document.forms[0].submit(); location.reload()", {"should " + base + " 3"}},
      {"location.reload(); window.location = 'd.html'", {"should " + dir + "d.html 0"}},
      // An address that cannot be read is no navigation: it replaces nothing.
      {"location.href = 'a.html'; location.href = 'http://[no'", {"should " + dir + "a.html 0"}},
      // The navigation is offered where the first of those it replaced was asked for.
      {"frame.src = 'velnoria-signal://1'; location.href = 'a.html'; frame.src = 'velnoria-signal://2';"
       "location.href = 'b.html'; frame.src = 'velnoria-signal://3'",
       {"should velnoria-signal://1 5", "should " + dir + "b.html 0", "should velnoria-signal://2 5",
        "should velnoria-signal://3 5"}},
      {"location.href = 'a.html'; setTimeout(function () { location.href = 'b.html'; }, 0)",
       {"should " + dir + "a.html 0", "should " + dir + "b.html 0"}},
  };
  for (const auto& c : cases) {
    delegate->log.clear();
    js(c.script);
    env.runUntilIdle();
    EXPECT_EQ(delegate->log, c.offered) << c.script;
    EXPECT_EQ(web->currentURL(), base) << c.script;
  }
}

TEST_F(EngineFixture, RunawayPageScriptsFailTheLoadAndTheApplicationGoesOn) {
  struct Case {
    const char* script;
    long long code;
  };
  const Case cases[] = {{"while (true) {}", 1}, {"(function f() { f(); })()", 2}};
  for (const auto& c : cases) {
    delegate->log.clear();
    loadHTML(std::string("<script>var before = 1;</script><script>") + c.script + "</script><script>var after = 1;</script>");
    EXPECT_EQ(lastEvent(), "fail VelnoriaWebPageErrorDomain " + std::to_string(c.code)) << c.script;
    EXPECT_EQ(js("typeof after"), "undefined") << c.script;
    EXPECT_EQ(js("before + 41"), "42") << c.script;
  }
  EXPECT_TRUE(logged("ran past its time budget"));
  EXPECT_TRUE(logged("nested too deep"));

  // A runaway timer after the load stops the page's timers; nothing else fails.
  delegate->log.clear();
  loadHTML("<script>setInterval(function () { while (true) {} }, 100); setTimeout(function () { late = 1; }, 500);</script>");
  EXPECT_EQ(lastEvent(), "finish http://127.0.0.1:1/page.html");
  env.fastForwardBy(1);
  EXPECT_EQ(WebPage::pageOf(*web)->activeTimerCount(), 0u);
  EXPECT_EQ(js("typeof late"), "undefined");
  EXPECT_EQ(lastEvent(), "finish http://127.0.0.1:1/page.html");

  // A script error is logged and the load finishes.
  delegate->log.clear();
  loadHTML("<script>var = ;</script><script>var fine = 'yes';</script>");
  EXPECT_EQ(lastEvent(), "finish http://127.0.0.1:1/page.html");
  EXPECT_EQ(js("fine"), "yes");
  EXPECT_TRUE(logged("JavaScript error in http://127.0.0.1:1/page.html: SyntaxError"));
}

TEST_F(EngineFixture, ExportsFollowTheAllowedHostAndEndWhenThePageIsLeft) {
  auto callback = std::make_shared<Callback>();
  const std::string allowed = "https://pay.test/";
  loadHTML("<script>function ask() { JsCallBack.callBack(5, 'x'); }</script>", "https://pay.test/center?sessionid=S3CRET");
  auto context = cast<JSContext>(web->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  ASSERT_TRUE(context);
  ASSERT_TRUE(context->setObjectForKeyedSubscriptAllowedOrigin(callback, "JsCallBack", allowed));
  js("ask()");
  ASSERT_EQ(callback->calls.size(), 1u);
  EXPECT_EQ(callback->calls[0].first, 5);
  EXPECT_EQ(platform::stringValue(callback->calls[0].second), "x");

  // Another page (even by script) starts without it, and the old context lost it too.
  loadHTML("<title>other</title>", "https://evil.test/");
  EXPECT_TRUE(context->exportedNames().empty());
  EXPECT_EQ(context->evaluateScript("typeof JsCallBack")->toString(), "undefined");
  auto now = cast<JSContext>(web->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  ASSERT_TRUE(now);
  EXPECT_NE(now, context);
  EXPECT_FALSE(now->setObjectForKeyedSubscriptAllowedOrigin(callback, "JsCallBack", allowed));
  EXPECT_EQ(js("typeof JsCallBack"), "undefined");
  EXPECT_EQ(web->valueForKeyPath("documentView.other"), nullptr);
  for (const auto& l : debugLog) EXPECT_EQ(l.find("S3CRET"), std::string::npos) << l;
}

TEST_F(EngineFixture, SandboxPageSetsACookieRetitlesItselfAndCallsTheExportedObjectOverBothListeners) {
  testsupport::trustTestCA();
  auto callback = std::make_shared<Callback>();
  std::string origin;
  delegate->onFinish = [&](UIWebView& w) {
    auto context = cast<JSContext>(w.valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->setObjectForKeyedSubscriptAllowedOrigin(callback, "JsCallBack", origin));
  };
  int visit = 0;
  for (const std::string& url : {pages.plainURL("engine-demo.html"), pages.secureURL("engine-demo.html")}) {
    ++visit;
    origin = url;
    load(url);
    EXPECT_EQ(lastEvent(), "finish " + url);
    env.fastForwardBy(1);
    ASSERT_EQ(callback->calls.size(), static_cast<std::size_t>(visit)) << url;
    EXPECT_EQ(callback->calls.back().first, visit);
    auto seen = cast<NSDictionary>(callback->calls.back().second);
    ASSERT_TRUE(seen);
    EXPECT_EQ(platform::stringValue(seen->objectForKey("title")), "Engine demo " + std::to_string(visit));
    EXPECT_EQ(platform::stringValue(seen->objectForKey("cookie")), "demo_visit=" + std::to_string(visit));
    ASSERT_TRUE(cast<NSArray>(seen->objectForKey("items")));
    EXPECT_EQ(cast<NSArray>(seen->objectForKey("items"))->count(), 3u);
    EXPECT_EQ(js("document.title"), "Engine demo " + std::to_string(visit));
  }
  // The page's cookie is in the shared storage, for its host only.
  auto kept = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(pages.plainURL("index.html"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]->name(), "demo_visit");
  EXPECT_TRUE(kept[0]->isHostOnly());
}
