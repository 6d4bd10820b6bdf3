#include <gtest/gtest.h>

#include <ctime>

#include "platform/home/SharedObject.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/web/JSContext.h"
#include "platform/web/WebDebugLog.h"
#include "tests/support/ScriptBudget.h"

using platform::testkit::TestEnvironment;

namespace {
double threadSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A native object as a screen exports it: one message with two arguments.
class Recorder : public NSObject, public JSExport {
  VELNORIA_OBJECT(Recorder, NSObject)
 public:
  std::vector<std::vector<Id>> calls;
  std::vector<std::string> exportedSelectors() const override { return {"call:Back:", "echo:"}; }
  Id callBack(Id code, Id value) {
    calls.push_back({code, value});
    return platform::str("ok");
  }
  Id echo(Id value) { return value; }
  static void registerMethods(platform::MethodTable<Recorder>& t) {
    t.method("call:Back:", &Recorder::callBack);
    t.method("echo:", &Recorder::echo);
  }
};

struct ContextFixture : ::testing::Test {
  TestEnvironment env;
  std::vector<std::string> log;
  std::shared_ptr<JSContext> context = std::make_shared<JSContext>();
  ContextFixture() {
    platform::web::setWebDebugLogSink([this](const std::string& line) { log.push_back(line); });
    context->setPageURL("https://pay.test:8443/center?sessionid=SECRET");
  }
  bool logged(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};
}  // namespace

TEST(JSExportNames, JoinTheMessageParts) {
  EXPECT_EQ(JSExportScriptName("call:Back:"), "callBack");
  EXPECT_EQ(JSExportScriptName("sendMessage::::"), "sendMessage");
  EXPECT_EQ(JSExportScriptName("showDialog:withTitle:"), "showDialogWithTitle");
  EXPECT_EQ(JSExportScriptName("ping"), "ping");
}

TEST_F(ContextFixture, EvaluatesAndReadsAndSetsGlobals) {
  EXPECT_EQ(context->evaluateScript("var a = 40; a + 2")->toInt32(), 42);
  EXPECT_EQ(context->objectForKeyedSubscript("a")->toNumber(), 40);
  context->setObjectForKeyedSubscript(platform::str("岚舟"), "name");
  EXPECT_EQ(context->evaluateScript("name + '!'")->toString(), "岚舟!");
  context->setObjectForKeyedSubscript(nullptr, "name");
  EXPECT_EQ(context->evaluateScript("typeof name")->toString(), "undefined");
  EXPECT_TRUE(context->objectForKeyedSubscript("missing")->isUndefined());
  EXPECT_EQ(context->exception(), nullptr);
}

TEST_F(ContextFixture, ConvertsValuesBothWays) {
  auto in = platform::dict({{"n", platform::num(7)},
                            {"f", platform::num(2.5)},
                            {"t", platform::str("文字")},
                            {"b", platform::num(true)},
                            {"null", NSNull::null()},
                            {"list", platform::arr({platform::num(1), platform::str("two")})}});
  context->setObjectForKeyedSubscript(in, "input");
  EXPECT_EQ(context->evaluateScript("[typeof input.n, typeof input.b, input.list.length, input.null === null].join()")
                ->toString(),
            "number,boolean,2,true");
  auto out = context->evaluateScript("({n: 7, f: 2.5, t: '文字', b: true, nil: null, list: [1, 'two'], u: undefined})")
                 ->toDictionary();
  ASSERT_TRUE(out);
  EXPECT_EQ(platform::integerValue(out->objectForKey("n")), 7);
  EXPECT_DOUBLE_EQ(platform::doubleValue(out->objectForKey("f")), 2.5);
  EXPECT_EQ(platform::stringValue(out->objectForKey("t")), "文字");
  ASSERT_TRUE(cast<NSNumber>(out->objectForKey("b")));
  EXPECT_TRUE(cast<NSNumber>(out->objectForKey("b"))->isBool());
  EXPECT_TRUE(isNSNull(out->objectForKey("nil")));
  EXPECT_EQ(out->objectForKey("u"), nullptr);
  ASSERT_TRUE(cast<NSArray>(out->objectForKey("list")));
  EXPECT_EQ(cast<NSArray>(out->objectForKey("list"))->count(), 2u);
  // A structure that holds itself ends at the conversion's depth bound.
  auto cyclic = context->evaluateScript("var o = {}; o.self = o; o")->toDictionary();
  EXPECT_TRUE(cyclic);
  // A function stays a script value that can be called.
  auto fn = context->evaluateScript("(function (a, b) { return a + b.length; })");
  EXPECT_TRUE(fn->isFunction());
  EXPECT_EQ(fn->callWithArguments({platform::num(1), platform::arr({platform::num(0), platform::num(0)})})->toInt32(), 3);
}

TEST_F(ContextFixture, ExportsNativeObjectsOnlyToTheirOriginAndUntilRemoved) {
  auto recorder = std::make_shared<Recorder>();
  // Not exported without an origin, nor to another host, scheme or port.
  context->setObjectForKeyedSubscript(recorder, "JsCallBack");
  EXPECT_FALSE(context->setObjectForKeyedSubscriptAllowedOrigin(recorder, "JsCallBack", "https://evil.test:8443/"));
  EXPECT_FALSE(context->setObjectForKeyedSubscriptAllowedOrigin(recorder, "JsCallBack", "http://pay.test:8443/"));
  EXPECT_FALSE(context->setObjectForKeyedSubscriptAllowedOrigin(recorder, "JsCallBack", "https://pay.test/"));
  EXPECT_EQ(context->evaluateScript("typeof JsCallBack")->toString(), "undefined");
  EXPECT_TRUE(logged("not exported"));
  EXPECT_FALSE(logged("SECRET"));

  ASSERT_TRUE(context->setObjectForKeyedSubscriptAllowedOrigin(recorder, "JsCallBack", "https://pay.test:8443/other"));
  EXPECT_EQ(context->evaluateScript("JsCallBack.callBack(-3, {msg: '成功', list: [1, 2]})")->toString(), "ok");
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(platform::integerValue(recorder->calls[0][0]), -3);
  auto value = cast<NSDictionary>(recorder->calls[0][1]);
  ASSERT_TRUE(value);
  EXPECT_EQ(platform::stringValue(value->objectForKey("msg")), "成功");
  // Missing arguments arrive as nil; an exported object passed back is the native object.
  context->evaluateScript("JsCallBack.callBack()");
  EXPECT_EQ(recorder->calls.back()[0], nullptr);
  EXPECT_EQ(context->evaluateScript("JsCallBack.echo(JsCallBack)")->toObject(), recorder);

  // Removal: the name goes, and a reference the page kept stops working.
  context->evaluateScript("var kept = JsCallBack.callBack;");
  context->removeExportedObjects();
  EXPECT_EQ(context->evaluateScript("typeof JsCallBack")->toString(), "undefined");
  context->evaluateScript("kept(1, 2)");
  EXPECT_EQ(recorder->calls.size(), 2u);
  ASSERT_TRUE(context->exception());
  EXPECT_NE(context->exception()->toString().find("no longer exported"), std::string::npos);
}

TEST_F(ContextFixture, SyntaxAndRuntimeErrorsAreReportedAndTheContextGoesOn) {
  auto v = context->evaluateScript("var = ;");
  EXPECT_TRUE(v->isUndefined());
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Error);
  EXPECT_NE(context->lastErrorMessage().find("SyntaxError"), std::string::npos);
  EXPECT_TRUE(logged("JavaScript error in https://pay.test:8443/center: SyntaxError"));
  std::shared_ptr<JSValue> handled;
  context->setExceptionHandler([&](auto, auto e) { handled = e; });
  context->evaluateScript("undefinedFunction()");
  ASSERT_TRUE(handled);
  EXPECT_NE(handled->toString().find("ReferenceError"), std::string::npos);
  EXPECT_EQ(context->evaluateScript("1 + 1")->toInt32(), 2);
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Normal);
}

TEST_F(ContextFixture, ANativeFunctionsTypeErrorIsThrownInTheCallingScript) {
  JSContext* raw = context.get();
  context->setNativeFunction("needsText", [raw](const std::vector<Id>& a) -> Id {
    if (a.empty() || !cast<NSString>(a[0])) {
      raw->throwTypeErrorFromNative("needsText: argument 1 must be a text");
      return platform::num(1);  // not given to the script
    }
    return platform::str("got " + a[0]->description());
  });
  EXPECT_EQ(context->evaluateScript("try { needsText(5); 'no error' } catch (e) { (e instanceof TypeError) + ' ' + e.message }")
                ->toString(),
            "true needsText: argument 1 must be a text");
  // Uncaught, it is the script's error; the next call is a plain one.
  context->evaluateScript("needsText()");
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Error);
  EXPECT_NE(context->lastErrorMessage().find("TypeError: needsText: argument 1 must be a text"), std::string::npos);
  EXPECT_EQ(context->evaluateScript("needsText('a')")->toString(), "got a");
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Normal);
}

TEST_F(ContextFixture, RunawayScriptsAreStoppedByTheBudget) {
  struct Case {
    const char* script;
    JSContext::Outcome outcome;
    const char* logLine;
    double budget = 0.2;
  };
  const Case cases[] = {
      {"while (true) {}", JSContext::Outcome::BudgetExceeded, "ran past its time budget of 0.2 s"},
      // A catch cannot swallow the stop: the check keeps failing past the deadline.
      {"for (;;) { try { while (true) {} } catch (e) {} }", JSContext::Outcome::BudgetExceeded, "time budget"},
      // The depth limit, with time enough to reach it however slow the build.
      {"function f() { return f() + 1; } f()", JSContext::Outcome::TooDeep, "nested too deep", 60},
      // Filling the heap with texts of 8 MiB takes a while: time enough that memory runs out first.
      {"var a = [], s = 'x'; while (s.length < (1 << 23)) s += s; while (true) a.push(s + a.length);",
       JSContext::Outcome::BudgetExceeded, "ran past its memory budget", 60},
  };
  for (const auto& c : cases) {
    log.clear();
    context->setScriptBudgetSeconds(c.budget);
    context->evaluateScript(c.script);
    EXPECT_EQ(context->lastOutcome(), c.outcome) << c.script;
    EXPECT_TRUE(logged(c.logLine)) << c.script;
    // The context still answers.
    EXPECT_EQ(context->evaluateScript("6 * 7")->toInt32(), 42) << c.script;
  }
  // A runaway function called from native code is stopped too.
  context->setScriptBudgetSeconds(0.2);
  auto spin = context->evaluateScript("(function () { while (true) {} })");
  spin->callWithArguments({});
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::BudgetExceeded);
}

// The budget holds inside one long call of a built-in, a regular expression and a compile, not
// only between instructions: each case ends within a few times the budget (scriptbudget::kSlack).
TEST_F(ContextFixture, TheBudgetHoldsInsideBuiltInsRegularExpressionsAndCompiles) {
  // A text of the largest size a script may hold (16 MiB), made outside the budget.
  context->setScriptBudgetSeconds(60);
  context->setObjectForKeyedSubscript(NSString::make(std::string(std::size_t{1} << 24, 'a')), "big");
  ASSERT_EQ(context->lastErrorMessage(), "");
  constexpr double kBudget = 0.2;
  context->setScriptBudgetSeconds(kBudget);
  // The time the evaluation took on this thread's processor: the budget is real time, but what a
  // case does past it is work, which a busy machine would otherwise add its waits to.
  auto timed = [&](const char* script) {
    const double start = threadSeconds();
    context->evaluateScript(script);
    return threadSeconds() - start;
  };
  const char* cases[] = {
      "/(a+)+$/.test(new Array(41).join('a') + '!')",                       // backtracks for minutes
      "new Array(1 << 24).join('t')",                                        // one call, 16M elements
      "Array.prototype.join.call({length: 4294967295}, '')",                 // 2^32 property reads
      "Array.prototype.forEach.call({length: 4294967295}, function () {})",  // ... with no call between
      "big.replace(/a/g, function () { return 'b'; })",                      // 16M callbacks in one call
      "for (;;) big.indexOf('b')",                                           // slow native calls
      "eval(new Array(300000).join('(function () { var x = [1, 2, 3]; })();'))",  // a long compile
  };
  for (const char* script : cases) {
    const double took = timed(script);
    EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::BudgetExceeded) << script;
    EXPECT_EQ(context->lastErrorMessage().rfind("RangeError: execution timeout", 0), 0u) << script << ": " << context->lastErrorMessage();
    EXPECT_LT(took, scriptbudget::kSlack * kBudget) << script;
  }
  // A text past 16 MiB is refused at once with a script error.
  const double took = timed("var s = big; s += s;");
  EXPECT_EQ(context->lastOutcome(), JSContext::Outcome::Error);
  EXPECT_NE(context->lastErrorMessage().find("too long"), std::string::npos) << context->lastErrorMessage();
  EXPECT_LT(took, scriptbudget::kSlack * kBudget);
  EXPECT_EQ(context->evaluateScript("big.length")->toInt32(), 1 << 24);
}

// A thrown error's "name", "message" and "lineNumber" may be the page's own getters. Reading them
// for the report runs under a budget of its own: whatever the getter does, the evaluation ends
// within twice the budget (with the budget tests' slack), and the context goes on.
TEST_F(ContextFixture, AThrownErrorsGettersAreReadUnderABudget) {
  constexpr double kBudget = 0.2;
  struct Case {
    const char* script;
    JSContext::Outcome outcome;
    const char* message;  // the start of lastErrorMessage()
  };
  const Case cases[] = {
      {"var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { while (true) {} }}); throw e;",
       JSContext::Outcome::BudgetExceeded, "RangeError: execution timeout"},
      {"var e = new TypeError('x'); Object.defineProperty(e, 'name', {get: function () { for (;;) { try { while (true) {} } catch (x) {} } }}); throw e;",
       JSContext::Outcome::BudgetExceeded, "RangeError: execution timeout"},
      // On the prototype, for every error, the engine's own included.
      {"Object.defineProperty(Error.prototype, 'lineNumber', {get: function () { while (true) {} }}); null.x;",
       JSContext::Outcome::BudgetExceeded, "RangeError: execution timeout"},
      // A script that ran its whole budget, then an error whose getter runs as long.
      {"var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { while (true) {} }}); "
       "try { while (true) {} } finally { throw e; }",
       JSContext::Outcome::BudgetExceeded, "RangeError: execution timeout"},
      // A getter that calls into native code that calls back into the context, then loops.
      {"var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { reenter(); while (true) {} }}); throw e;",
       JSContext::Outcome::BudgetExceeded, "RangeError: execution timeout"},
      // A getter that throws, or answers at once, is an ordinary script error.
      {"var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { throw 1; }}); throw e;",
       JSContext::Outcome::Error, "uncaught exception"},
      {"var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { return 'made up'; }}); throw e;",
       JSContext::Outcome::Error, "Error: made up"},
  };
  for (const auto& c : cases) {
    auto page = std::make_shared<JSContext>();  // each case's getters in a context of its own
    page->setScriptBudgetSeconds(kBudget);
    JSContext* raw = page.get();
    page->setNativeFunction("reenter", [raw](const std::vector<Id>&) -> Id {
      raw->evaluateScript("1 + 1");
      return nullptr;
    });
    const double start = threadSeconds();
    page->evaluateScript(c.script);
    const double took = threadSeconds() - start;
    EXPECT_EQ(page->lastOutcome(), c.outcome) << c.script;
    EXPECT_EQ(page->lastErrorMessage().rfind(c.message, 0), 0u) << c.script << ": " << page->lastErrorMessage();
    EXPECT_LT(took, scriptbudget::kSlack * 2 * kBudget) << c.script;
    EXPECT_EQ(page->evaluateScript("6 * 7")->toInt32(), 42) << c.script;
  }
}

TEST_F(ContextFixture, DatesReadThePlatformClock) {
  EXPECT_DOUBLE_EQ(context->evaluateScript("Date.now()")->toNumber(), env.now() * 1000);
  env.advanceClock(90);
  EXPECT_DOUBLE_EQ(context->evaluateScript("new Date().getTime()")->toNumber(), env.now() * 1000);
  auto date = cast<NSDate>(context->evaluateScript("new Date(86400000)")->toObject());
  ASSERT_TRUE(date);
  EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 86400);
}
