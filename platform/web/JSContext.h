#pragma once
// Page scripts: a JavaScript context (an ECMAScript 5.1 engine, one per page, used on the main
// thread only), its values, and native objects exported into it.
//
//   auto context = cast<JSContext>(webView->valueForKeyPath("documentView.webView.mainFrame.javaScriptContext"));
//   context->evaluateScript("var a = 1 + 1");
//   context->objectForKeyedSubscript("a")->toInt32();                  // 2
//   context->setObjectForKeyedSubscriptAllowedOrigin(bridge, "JsCallBack", "https://pay.example/");
//
// Values convert both ways: texts, numbers, booleans, arrays (NSArray) and objects
// (NSDictionary); nil is undefined and the null marker null; a function stays a JSValue.
//
// Every evaluation and every call into the context runs under a budget: a script still running
// after scriptBudgetSeconds() of real time is stopped ("RangeError: execution timeout"), and so
// is one that nests deeper than the engine's call-stack limits. Either is reported through the
// context's exception and outcome, never by ending the process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

struct duk_hthread;
class JSContext;

// A native object whose operations page scripts may call. The object answers the listed
// messages by name (the platform runtime's method table); scripts see each one under its script
// name: the message name's parts joined, each after the first capitalised, colons dropped
// ("call:Back:" is callBack, "sendMessage::::" is sendMessage). A call's arguments are converted
// to values (missing ones are nil) and its result back.
class JSExport {
 public:
  virtual ~JSExport() = default;
  virtual std::vector<std::string> exportedSelectors() const = 0;
};

// The script name of an exported message.
std::string JSExportScriptName(const std::string& selector);

class JSValue : public NSObject {
  VELNORIA_OBJECT(JSValue, NSObject)
 public:
  ~JSValue() override;

  static std::shared_ptr<JSValue> valueWithObjectInContext(const Id& object, const std::shared_ptr<JSContext>& context);
  static std::shared_ptr<JSValue> valueWithUndefinedInContext(const std::shared_ptr<JSContext>& context);
  static std::shared_ptr<JSValue> valueWithNullInContext(const std::shared_ptr<JSContext>& context);

  const std::shared_ptr<JSContext>& context() const { return context_; }

  bool isUndefined() const;
  bool isNull() const;
  bool isBoolean() const;
  bool isNumber() const;
  bool isString() const;
  bool isObject() const;
  bool isArray() const;
  bool isFunction() const;

  // The value as a platform value (see the conversions above); nil for undefined.
  Id toObject() const;
  // ECMAScript's conversions (an object's toString runs under the budget; "" when it throws).
  std::string toString() const;
  double toNumber() const;
  std::int32_t toInt32() const;
  bool toBool() const;
  std::shared_ptr<NSArray> toArray() const;
  std::shared_ptr<NSDictionary> toDictionary() const;

  std::shared_ptr<JSValue> valueForProperty(const std::string& property) const;
  void setValueForProperty(const Id& value, const std::string& property);
  std::shared_ptr<JSValue> objectForKeyedSubscript(const std::string& key) const { return valueForProperty(key); }
  void setObjectForKeyedSubscript(const Id& value, const std::string& key) { setValueForProperty(value, key); }

  // Calls the value as a function with `this` undefined; the result, or undefined when it threw
  // (the context's exception then says why).
  std::shared_ptr<JSValue> callWithArguments(const std::vector<Id>& arguments);

  std::string description() const override;

  JSValue(std::shared_ptr<JSContext> context, std::uint32_t slot);

 private:
  friend class JSContext;
  std::shared_ptr<JSContext> context_;
  std::uint32_t slot_;
};

class JSContext : public NSObject {
  VELNORIA_OBJECT(JSContext, NSObject)
 public:
  using ExceptionHandler = std::function<void(const std::shared_ptr<JSContext>&, const std::shared_ptr<JSValue>&)>;
  // How the last evaluation or call (evaluateScript, callWithArguments) ended; a failed
  // conversion (a toString that throws) counts too.
  enum class Outcome { Normal, Error, BudgetExceeded, TooDeep };

  static constexpr double kDefaultScriptBudgetSeconds = 2.0;
  // Values converted to or from scripts: nesting and element bounds (cyclic structures end there).
  static constexpr int kMaxConversionDepth = 32;
  static constexpr std::size_t kMaxConvertedElements = 100000;

  JSContext();
  ~JSContext() override;

  // Runs the script as global code; its completion value, or undefined after an exception.
  // `sourceURL` names the script in error messages.
  std::shared_ptr<JSValue> evaluateScript(const std::string& script, const std::string& sourceURL = {});
  std::shared_ptr<JSValue> globalObject();

  // Globals by name. Setting nil removes the global (and an object exported under the name).
  std::shared_ptr<JSValue> objectForKeyedSubscript(const std::string& name);
  // Plain values only: a native object (JSExport) is exported only with an allowed origin.
  void setObjectForKeyedSubscript(const Id& value, const std::string& name);
  // Exports a native object under the name, only while the context's page is on the origin
  // (scheme, host and port) of `allowedURL`; false (and nothing exported) otherwise. The export
  // ends when the page is left (removeExportedObjects) or the name is set to nil.
  bool setObjectForKeyedSubscriptAllowedOrigin(const Id& object, const std::string& name, const std::string& allowedURL);
  // Ends every export: the names are removed and references that scripts kept stop working.
  void removeExportedObjects();
  std::vector<std::string> exportedNames() const;

  // The page whose scripts run here ("" for a context of no page: it exports nothing).
  const std::string& pageURL() const { return pageURL_; }
  void setPageURL(const std::string& url) { pageURL_ = url; }

  // The last exception not handled by an exception handler (nil after a clean evaluation or
  // call). Kept inside the context, so it holds no reference that would keep the context alive.
  std::shared_ptr<JSValue> exception();
  void setException(const std::shared_ptr<JSValue>& e);
  // Called with every exception a script leaves uncaught; the default keeps it in exception().
  void setExceptionHandler(ExceptionHandler handler) { exceptionHandler_ = std::move(handler); }
  Outcome lastOutcome() const { return lastOutcome_; }
  // The last uncaught exception's text ("RangeError: execution timeout"), "" after success.
  const std::string& lastErrorMessage() const { return lastErrorMessage_; }

  double scriptBudgetSeconds() const { return budgetSeconds_; }
  void setScriptBudgetSeconds(double seconds) { budgetSeconds_ = seconds; }

  // ---- for the engine: native functions written in C++ that scripts call.
  using NativeFunction = std::function<Id(const std::vector<Id>& arguments)>;
  // A global function of that name (the shim's primitives).
  void setNativeFunction(const std::string& name, NativeFunction fn);
  // For a native function while it runs: once it returns, its call throws a TypeError with this
  // message in the calling script instead of giving its value.
  void throwTypeErrorFromNative(const std::string& message);
  // Rewrites every line this context writes to the debug log (the engine masks cookie values).
  void setLogFilter(std::function<std::string(const std::string&)> filter) { logFilter_ = std::move(filter); }

  struct State;

 private:
  friend class JSValue;
  // Runs `body` with the context's value stack under a protected call and the budget; false when
  // it threw (outcome and exception set).
  bool run(const std::function<void(duk_hthread*)>& body, bool reportErrors);
  std::uint32_t stashTop(duk_hthread* ctx);   // keeps the value on the stack's top, pops it
  void pushSlot(duk_hthread* ctx, std::uint32_t slot);
  void releaseSlot(std::uint32_t slot);
  void dropExport(std::uint32_t id);
  // An evaluation or call starts: outcome, error text and exception are cleared.
  void beginEvaluation();
  std::shared_ptr<JSValue> makeValue(std::uint32_t slot);
  std::shared_ptr<JSValue> valueOfTop(duk_hthread* ctx);
  void reportFailure(bool timedOut, bool outOfMemory);
  void logLine(const std::string& line) const;
  // Conversions; both run inside a protected call.
  static void pushId(duk_hthread* ctx, const Id& value, int depth);
  static Id toId(duk_hthread* ctx, int index, int depth);
  static int callExport(duk_hthread* ctx);
  static int callNative(duk_hthread* ctx);
  // Runs the native function: true with its value on the stack, false with the error to throw.
  static bool callNativeFunction(duk_hthread* ctx);

  std::unique_ptr<State> state_;
  std::string pageURL_;
  std::uint32_t exceptionSlot_ = 0;
  ExceptionHandler exceptionHandler_;
  Outcome lastOutcome_ = Outcome::Normal;
  std::string lastErrorMessage_;
  double budgetSeconds_ = kDefaultScriptBudgetSeconds;
  std::function<std::string(const std::string&)> logFilter_;
};
