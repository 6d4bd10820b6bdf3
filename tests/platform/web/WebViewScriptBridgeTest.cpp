// The web view's message bridge with real pages in the page engine: the page asks for its side
// of the bridge, messages both ways, replies, and pages the bridge does not serve.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/NSJSONSerialization.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebPageEngine.h"
#include "platform/web/WebViewScriptBridge.h"
#include "sandbox/WebPages.h"

using platform::testkit::TestEnvironment;
using platform::web::WebViewScriptBridge;

namespace {

// The lines with which the operator's pages ask for the bridge.
std::string bridgeSetup() {
  std::ifstream in(sandbox::WebPages::folder() + "/velnoria-bridge-setup.js");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kServed = "http://127.0.0.1:1";
constexpr const char* kOther = "http://127.0.0.1:2";

class Delegate : public NSObject, public UIWebViewDelegate {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  std::vector<std::string> log;
  std::string refuse;  // addresses holding this text are refused
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string& url,
                                                       UIWebViewNavigationType) override {
    log.push_back("should " + url);
    return refuse.empty() || url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(UIWebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(UIWebView&) override { log.push_back("finish"); }
  void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& e) override {
    log.push_back("fail " + std::to_string(e->code()));
  }
};

// A page that asks for the bridge, records what it hears in `heard` and offers the handler
// "pageHandler", which answers with what it got.
std::string pageWith(const std::string& onReady) {
  return "<html><head><title>bridge</title><script>" + bridgeSetup() +
         "var heard = [];\n"
         "function note(x) { heard.push(JSON.stringify(x === undefined ? null : x)); }\n"
         "setupVelnoriaBridge(function (bridge) {\n"
         "  bridge.registerHandler('pageHandler', function (data, reply) { note(data); reply({got: data}); });\n" +
         onReady + "\n});</script></head><body></body></html>";
}

struct Bridge : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<UIWebView> web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<WebViewScriptBridge> bridge;
  std::vector<std::string> defaultHeard;  // data the default handler got, as JSON
  std::vector<std::string> debugLog;

  void SetUp() override {
    ASSERT_NE(bridgeSetup().find("setupVelnoriaBridge"), std::string::npos);
    platform::web::setWebDebugLogSink([this](const std::string& line) { debugLog.push_back(line); });
    bridge = WebViewScriptBridge::bridgeForWebViewWebViewDelegateHandler(
        web, delegate, [this](const Id& data, const WebViewScriptBridge::ResponseCallback& reply) {
          defaultHeard.push_back(json(data));
          reply(NSString::make(WebViewScriptBridge::kAcknowledgement));
        });
    bridge->setAllowedPageURLs({kServed});
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : debugLog) std::fprintf(stderr, "web: %s\n", l.c_str());
  }
  static std::string json(const Id& v) {
    if (!v) return "null";
    auto d = NSJSONSerialization::dataWithJSONObjectOptionsError(v, NSJSONWritingFragmentsAllowed);
    return d ? d->toString() : "?";
  }
  void load(const std::string& html, const std::string& origin = kServed) {
    web->loadHTMLStringBaseURL(html, origin + std::string("/page.html"));
    ASSERT_TRUE(env.runUntil([&] { return !web->isLoading(); }));
    env.runUntilIdle();
  }
  std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
  std::string heard() { return js("heard.join('|')"); }
};

TEST_F(Bridge, ARegisteredHandlerGetsThePagesDataAndItsReplyReachesThePage) {
  std::vector<std::string> got;
  bridge->registerHandlerHandler("showDialog", [&](const Id& data, const WebViewScriptBridge::ResponseCallback& reply) {
    got.push_back(json(data));
    reply(NSDictionary::make({{"ok", NSNumber::make(1)}}));
  });
  load(pageWith("bridge.callHandler('showDialog', {msg: '确认解绑吗？', n: 2}, function (r) { note(r); });"
                "bridge.callHandler('showDialog', {msg: 'no reply asked'});"));
  EXPECT_EQ(got, (std::vector<std::string>{R"({"msg":"确认解绑吗？","n":2})", R"({"msg":"no reply asked"})"}));
  EXPECT_EQ(heard(), R"({"ok":1})");
  EXPECT_TRUE(defaultHeard.empty());
  // The bridge's signals never reach the screen's delegate; the page's load does.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + std::string(kServed) + "/page.html", "start", "finish"}));
}

TEST_F(Bridge, AnUnknownNameGoesToTheDefaultHandlerAndGetsTheAcknowledgement) {
  load(pageWith("bridge.callHandler('noSuchHandler', {a: [1, 'two']}, function (r) { note(r); });"
                "bridge.callHandler('noData', function (r) { note(r); });"));
  EXPECT_EQ(defaultHeard, (std::vector<std::string>{R"({"a":[1,"two"]})", "null"}));
  EXPECT_EQ(heard(), std::string("\"") + WebViewScriptBridge::kAcknowledgement + "\"|\"" +
                         WebViewScriptBridge::kAcknowledgement + "\"");
}

TEST_F(Bridge, TheApplicationCallsAPageHandlerWithAndWithoutData) {
  load(pageWith(""));
  bridge->callHandler("pageHandler");
  bridge->callHandlerData("pageHandler", NSDictionary::make({{"id", NSString::make("a\u2028b\"c")}}));
  std::vector<std::string> replies;
  bridge->callHandlerDataResponseCallback("pageHandler", NSNumber::make(7),
                                          [&](const Id& r) { replies.push_back(json(r)); });
  env.runUntilIdle();
  EXPECT_EQ(heard(), "null|{\"id\":\"a\\u2028b\\\"c\"}|7");
  EXPECT_EQ(replies, (std::vector<std::string>{R"({"got":7})"}));
  // A page without such a handler hears the call and nothing happens.
  bridge->callHandler("missing");
  env.runUntilIdle();
  EXPECT_EQ(heard(), "null|{\"id\":\"a\\u2028b\\\"c\"}|7");
}

TEST_F(Bridge, CallsMadeBeforeThePageHasItsSideWaitForIt) {
  // The page asks for the bridge only later, from a timer.
  bridge->callHandlerData("pageHandler", NSString::make("early"));
  load("<html><script>" + bridgeSetup() +
       "var heard = [];"
       "setTimeout(function () { setupVelnoriaBridge(function (b) {"
       "  b.registerHandler('pageHandler', function (d) { heard.push(d); }); }); }, 100);</script></html>");
  EXPECT_EQ(heard(), "");
  env.fastForwardBy(1);
  EXPECT_EQ(heard(), "early");
}

// A page that reports and navigates in one turn, again and again: every message reaches the
// application, in order, and only the last navigation is offered to the screen.
TEST_F(Bridge, MessagesBetweenNavigationsAllArriveInOrder) {
  delegate->refuse = "/done";
  load(pageWith("for (var i = 1; i <= 3; i++) {"
                "  bridge.callHandler('step', i);"
                "  location.href = '/done' + i + '.html';"
                "}"
                "bridge.callHandler('step', 4);"));
  EXPECT_EQ(defaultHeard, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should " + std::string(kServed) + "/page.html", "start", "finish",
                                                     "should " + std::string(kServed) + "/done3.html"}));
  // Later messages go on arriving, each turn's in order.
  js("VelnoriaBridge.callHandler('step', 5); location.href = '/done4.html'; VelnoriaBridge.callHandler('step', 6);");
  env.runUntilIdle();
  EXPECT_EQ(defaultHeard, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  ASSERT_FALSE(delegate->log.empty());
  EXPECT_EQ(delegate->log.back(), "should " + std::string(kServed) + "/done4.html");
}

TEST_F(Bridge, APageOnAnotherHostIsAcknowledgedAndNothingElse) {
  bool called = false;
  bridge->registerHandlerHandler("userAccountUnbind",
                                 [&](const Id&, const WebViewScriptBridge::ResponseCallback&) { called = true; });
  load(pageWith("bridge.callHandler('userAccountUnbind', {errorCode: 0}, function (r) { note(r); });"
                "bridge.callHandler('other', function (r) { note(r); });"),
       kOther);
  EXPECT_FALSE(called);
  EXPECT_TRUE(defaultHeard.empty());
  EXPECT_EQ(heard(), std::string("\"") + WebViewScriptBridge::kAcknowledgement + "\"|\"" +
                         WebViewScriptBridge::kAcknowledgement + "\"");
  EXPECT_FALSE(bridge->servesCurrentPage());
  // The application's calls reach no handler of that page, now or when a served page comes.
  bridge->callHandlerData("pageHandler", NSString::make("secret"));
  env.runUntilIdle();
  EXPECT_EQ(js("heard.length"), "2");
  load(pageWith(""));
  EXPECT_EQ(heard(), "");

  // With no allowed origin at all, the served page is not served either.
  bridge->setAllowedPageURLs({});
  load(pageWith("bridge.callHandler('userAccountUnbind', {errorCode: 0});"));
  EXPECT_FALSE(called);
}

TEST_F(Bridge, AMalformedQueueIsLoggedAndChangesNothing) {
  load(pageWith(""));
  // A page that spoils its queue: a text that is no JSON array, then items that are no objects.
  js("VelnoriaBridge._fetchQueue = function () { return 'not json'; };");
  ASSERT_FALSE(web->shouldStartLoad("velnoria-bridge://__queue_message__", UIWebViewNavigationTypeOther));
  js("VelnoriaBridge._fetchQueue = function () { return '[1, \"x\", null, {\"handlerName\": 5}]'; };");
  ASSERT_FALSE(web->shouldStartLoad("velnoria-bridge://__queue_message__", UIWebViewNavigationTypeOther));
  EXPECT_EQ(defaultHeard, (std::vector<std::string>{"null"})) << "a nameless message goes to the default handler";
  bool logged = false;
  for (const auto& l : debugLog) logged |= l.find("no JSON array") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
