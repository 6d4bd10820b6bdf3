/*
 * Runs a page's scripts in a Duktape heap and carries values between scripts and native objects.
 * Calls into the engine go through JSContext::run, which guards them with duk_safe_call, gives the
 * outermost one a time budget, and turns a failure into an outcome, a log line and an exception.
 * Script values held by native code live in the heap stash under numbered slots; a JSValue owns
 * one slot and keeps its context alive. pushId and toId convert in the two directions, under
 * shared bounds on depth and element count. Exported objects and native functions are reached
 * through ids kept in hidden properties of their script functions, looked up anew at each call.
 */
#include "platform/web/JSContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "duktape.h"
#include "platform/core/Clock.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebURL.h"

// One heap's bookkeeping. It is also the heap's udata, so the allocator, the timeout check and the
// C functions called from scripts all reach it from the engine alone.
struct JSContext::State {
  static constexpr double kNoDeadline = std::numeric_limits<double>::infinity();
  // A context's heap may not grow past this.
  static constexpr std::size_t kMaxHeapBytes = 64 * 1024 * 1024;

  // Every call the heap makes to its allocator passes this State, so it has to outlive the heap;
  // the destructor destroys the heap while state_ is still there.
  duk_context* ctx = nullptr;
  JSContext* owner = nullptr;
  double deadline = kNoDeadline;
  bool timedOut = false;
  bool outOfMemory = false;
  // Calls of run in progress, one inside another. Only at 0 does a call set up or end the
  // deadline; a script that calls native code that calls back into scripts stays within the first
  // call's budget.
  int depth = 0;
  // Sum of the sizes the engine asked for, without the headers in front of the blocks.
  std::size_t heapBytes = 0;
  // Slots start at 1 because slot 0 stands for undefined and has no stash entry.
  std::uint32_t nextSlot = 1;
  std::uint32_t nextExport = 1;
  // Holds the native object for as long as it is exported. Ids are not reused when an export goes,
  // so a script function left from an old export finds nothing here.
  std::map<std::uint32_t, Id> exports;             // export id -> native object
  std::map<std::string, std::uint32_t> exportNames;  // global name -> export id
  std::map<std::uint32_t, std::uint32_t> exportWrappers;  // export id -> stash slot of its script object
  std::uint32_t nextNative = 1;
  std::map<std::uint32_t, NativeFunction> natives;
  // Has to be set to 0 before each top-level conversion, or the elements of earlier ones count
  // against the new one. Recursive calls leave it alone, so the bound covers the whole tree.
  std::size_t converted = 0;  // elements converted by the running conversion
  // Set by the running native function: its call throws a TypeError with this text.
  std::optional<std::string> nativeTypeError;

  // The deadline's clock: the monotonic clock as the kernel last ticked it. The engine reads it
  // after every native call and often inside long built-ins, so it must cost next to nothing;
  // a tick (a few milliseconds) is precision enough for a budget.
  static double budgetClock() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }

  static bool timeoutCheck(State& s) {
    // Outside run the deadline is infinite, and the check ends here without reading the clock.
    if (s.deadline == kNoDeadline) return false;
    if (budgetClock() <= s.deadline) return false;
    // Stays set until the next outermost run, so that run can tell a budget stop from an ordinary
    // error even when script code caught something on the way.
    s.timedOut = true;
    return true;
  }

  // The allocator keeps each block's size in front of it, to hold the heap to its bound.
  struct alignas(std::max_align_t) Header {
    // The alignment of max_align_t makes the header's size a multiple of it, so the block that
    // starts right after the header is aligned for any type, as malloc's own would be.
    std::size_t size;
  };
  static void* alloc(void* udata, duk_size_t size) {
    auto* s = static_cast<State*>(udata);
    if (size == 0) return nullptr;
    // The flag tells run that the bound was met. When malloc itself fails, null is returned
    // without it.
    if (s->heapBytes + size > kMaxHeapBytes) {
      s->outOfMemory = true;
      return nullptr;
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    s->heapBytes += size;
    return h + 1;
  }
  static void release(void* udata, void* ptr) {
    if (!ptr) return;
    auto* s = static_cast<State*>(udata);
    // The engine holds the address just past the header; one Header back is what malloc returned
    // and what free must get.
    auto* h = static_cast<Header*>(ptr) - 1;
    s->heapBytes -= h->size;
    std::free(h);
  }
  static void* realloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return alloc(udata, size);
    if (size == 0) {
      release(udata, ptr);
      return nullptr;
    }
    auto* s = static_cast<State*>(udata);
    auto* h = static_cast<Header*>(ptr) - 1;
    // Only growth is checked, which also keeps the unsigned difference from wrapping. Growing a
    // block from 100 to 300 bytes adds 200 to the total; shrinking goes through even with the heap
    // at its bound.
    if (size > h->size && s->heapBytes + (size - h->size) > kMaxHeapBytes) {
      s->outOfMemory = true;
      return nullptr;
    }
    // Read before std::realloc, which may free the block that h points to.
    const std::size_t old = h->size;
    auto* n = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
    // On failure the old block is still valid, and its header and the total are untouched, so the
    // engine can go on using or release it.
    if (!n) return nullptr;
    n->size = size;
    s->heapBytes = s->heapBytes - old + size;
    return n + 1;
  }
  // Duktape requires that its fatal handler does not return: the heap can't be used after such an
  // error.
  [[noreturn]] static void fatal(void*, const char* msg) {
    std::fprintf(stderr, "web: JavaScript engine fatal error: %s\n", msg ? msg : "?");
    std::abort();
  }
};

// ---- the hooks the generated engine configuration names

// The execution-time check: true once the running evaluation is past its deadline.
int velnoria_duk_exec_timeout_check(void* udata) {
  // The engine passes the heap's udata here, the same State given to duk_create_heap. Without one
  // there is no budget to check.
  auto* state = static_cast<JSContext::State*>(udata);
  return state && JSContext::State::timeoutCheck(*state) ? 1 : 0;
}

// Scripts' Date.now: the platform clock, in milliseconds.
double velnoria_duk_date_now(void) { return std::floor(platform::Clock::current().now() * 1000.0); }

namespace {
// Hidden symbols can't be named or listed by script code, so a page can neither read nor forge
// these ids. The export key is on both the exported object and its functions; the selector key is
// on the functions only.
constexpr const char* kExportKey = DUK_HIDDEN_SYMBOL("velnoriaExport");
constexpr const char* kSelectorKey = DUK_HIDDEN_SYMBOL("velnoriaSelector");
constexpr const char* kNativeKey = DUK_HIDDEN_SYMBOL("velnoriaNative");

// The State comes from the heap's allocator udata, so this holds only for heaps made by
// JSContext's constructor.
JSContext::State& stateOf(duk_context* ctx) {
  duk_memory_functions funcs;
  duk_get_memory_functions(ctx, &funcs);
  return *static_cast<JSContext::State*>(funcs.udata);
}

// Takes the length from the engine, so a string with zero bytes inside is kept whole. A value that
// is not a string gives an empty text and is not converted.
std::string stringAt(duk_context* ctx, duk_idx_t idx) {
  duk_size_t len = 0;
  const char* s = duk_get_lstring(ctx, idx, &len);
  return s ? std::string(s, len) : std::string();
}

// Counts containers as well as what they hold: [1, 2, 3] takes four. The count goes up even when
// the answer is false, so once past the bound every later element of the conversion is refused
// too.
bool countElement(duk_context* ctx) { return ++stateOf(ctx).converted <= JSContext::kMaxConvertedElements; }

// Lets duk_safe_call run a std::function, passed by pointer, so the function must live until the
// call returns. It returns 0 values: whatever the body leaves on the stack is dropped, and results
// go out through the body's captures.
duk_ret_t trampoline(duk_context* ctx, void* udata) {
  (*static_cast<const std::function<void(duk_context*)>*>(udata))(ctx);
  return 0;
}

// The message of the error on the stack's top. Its toString is not called, but reading "name",
// "message" and "lineNumber" runs their getters, which a page may have made its own (a getter that
// never returns or throws): the caller reads under a budget and catches what is thrown.
std::string errorText(duk_context* ctx) {
  if (duk_is_error(ctx, -1)) {
    duk_get_prop_string(ctx, -1, "name");
    std::string name = duk_is_string(ctx, -1) ? stringAt(ctx, -1) : "Error";
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "message");
    std::string message = duk_is_string(ctx, -1) ? stringAt(ctx, -1) : "";
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "lineNumber");
    long line = duk_is_number(ctx, -1) ? static_cast<long>(duk_get_number(ctx, -1)) : 0;
    duk_pop(ctx);
    std::string out = message.empty() ? name : name + ": " + message;
    if (line > 0) out += " (line " + std::to_string(line) + ")";
    return out;
  }
  if (duk_is_string(ctx, -1)) return stringAt(ctx, -1);
  if (duk_is_number(ctx, -1) || duk_is_boolean(ctx, -1) || duk_is_null_or_undefined(ctx, -1)) {
    // duk_to_string converts in place, so it works on a copy and the thrown value stays as it was.
    duk_dup(ctx, -1);
    duk_to_string(ctx, -1);
    std::string out = stringAt(ctx, -1);
    duk_pop(ctx);
    return out;
  }
  return "uncaught exception (an object)";
}

// The engine reports these limits as ordinary errors with no code of their own, so they are told
// apart by their message text.
bool tooDeep(const std::string& message) {
  for (const char* m : {"callstack limit", "C stack depth limit", "compiler recursion limit", "valstack limit",
                        "recursion limit", "prototype chain limit"})
    if (message.find(m) != std::string::npos) return true;
  return false;
}
}  // namespace

// ---------------------------------------------------------------- JSExport

std::string JSExportScriptName(const std::string& selector) {
  std::string out;
  bool upper = false;
  for (char c : selector) {
    if (c == ':') {
      // A colon is dropped and raises the next letter: "setItem:forKey:" becomes "setItemForKey".
      // A colon at the very start raises nothing, since there is no word before it, and one at the
      // end has no letter to raise.
      upper = !out.empty();
      continue;
    }
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = false;
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- JSContext

JSContext::JSContext() : state_(std::make_unique<State>()) {
  state_->owner = this;
  state_->ctx = duk_create_heap(&State::alloc, &State::realloc, &State::release, state_.get(), &State::fatal);
  if (!state_->ctx) State::fatal(nullptr, "cannot create a heap");
}

JSContext::~JSContext() {
  // Exported objects and native functions go first: the heap's teardown calls nothing of ours.
  state_->exports.clear();
  state_->exportWrappers.clear();
  state_->natives.clear();
  duk_destroy_heap(state_->ctx);
}

void JSContext::logLine(const std::string& line) const {
  platform::web::webDebugLog(logFilter_ ? logFilter_(line) : line);
}

// Runs body under the engine's protection and returns whether it ended without an error. The value
// stack is left as it was found. With reportErrors false a failure still updates the last outcome
// but is neither logged nor made the exception.
bool JSContext::run(const std::function<void(duk_hthread*)>& body, bool reportErrors) {
  State& s = *state_;
  duk_context* ctx = s.ctx;
  const bool outer = s.depth == 0;
  if (outer) {
    // A budget of zero or less means no time limit.
    s.deadline = budgetSeconds_ > 0 ? State::budgetClock() + budgetSeconds_ : State::kNoDeadline;
    s.timedOut = false;
    s.outOfMemory = false;
  }
  ++s.depth;
  // With no arguments and one result asked for, exactly one value is left in every case: undefined
  // after success, the error after failure. The duk_pop further down relies on this.
  duk_int_t rc = duk_safe_call(ctx, trampoline, const_cast<std::function<void(duk_context*)>*>(&body), 0, 1);
  --s.depth;
  bool ok = rc == DUK_EXEC_SUCCESS;
  std::shared_ptr<JSValue> error;
  std::string text;
  if (!ok) {
    // Reading the error may run the page's getters: the outermost call gives the read a budget
    // of its own (an inner call reads under the outer one's), so that a failed evaluation ends
    // within twice the budget whatever it threw.
    if (outer) s.deadline = budgetSeconds_ > 0 ? State::budgetClock() + budgetSeconds_ : State::kNoDeadline;
    // Reading the error is itself protected: a getter may throw, the budget may stop it, or the
    // heap may be full. The error is the read's one argument. It counts as a call in progress,
    // so that a native function the getter calls, calling back into the context, neither sets
    // nor ends the deadline.
    std::function<void(duk_context*)> read = [&](duk_context* c) {
      // The copy is used up by valueOfTop or the pop, so the read is balanced in either case.
      duk_dup(c, -1);
      text = errorText(c);
      if (reportErrors) error = valueOfTop(c);
      else duk_pop(c);
    };
    ++s.depth;
    // Takes the error from the stack and leaves one result in its place, so the single pop below
    // still fits. A read that fails part way gives this fixed text, over anything already stored.
    if (duk_safe_call(ctx, trampoline, &read, 1, 1) != DUK_EXEC_SUCCESS) text = "uncaught exception";
    --s.depth;
  }
  // The budget ends with the outermost call.
  if (outer) s.deadline = State::kNoDeadline;
  duk_pop(ctx);
  // Taken after the error was read, so a getter that ran out of time counts as well, and before
  // setException, whose own call of run at depth 0 clears both flags.
  const bool timedOut = s.timedOut, outOfMemory = s.outOfMemory;
  // The budget can strike while the interpreter builds another error (a compile's), which it then
  // reports as an error in error handling: the stop is the budget's all the same.
  constexpr const char* kTimeout = "RangeError: execution timeout";
  if (!ok && timedOut && text.rfind(kTimeout, 0) != 0) text = kTimeout;
  if (!ok) {
    // An inner failure caused by the budget marks the whole evaluation.
    Outcome outcome = (timedOut || outOfMemory) ? Outcome::BudgetExceeded
                      : tooDeep(text)           ? Outcome::TooDeep
                                                : Outcome::Error;
    // The first plain error is kept over later plain ones, while a budget or depth failure
    // replaces whatever was recorded. So if an inner call hits the time budget and the outer
    // script then throws an error of its own, the evaluation still counts as stopped.
    if (outcome != Outcome::Error || lastOutcome_ == Outcome::Normal) {
      lastOutcome_ = outcome;
      lastErrorMessage_ = text;
    }
    if (reportErrors) {
      reportFailure(timedOut, outOfMemory);
      if (error) {
        // With a handler set, the error goes to it and is not stored, so exception() doesn't show
        // it. Without one it becomes the context's exception.
        auto me = selfAs<JSContext>();
        if (exceptionHandler_ && me) exceptionHandler_(me, error);
        else setException(error);
      }
    }
  }
  return ok;
}

// The time budget is tested first: when both flags are set, the line names time. The page's
// address goes through loggableURL before it is written.
void JSContext::reportFailure(bool timedOut, bool outOfMemory) {
  const std::string where = platform::web::loggableURL(pageURL_.empty() ? std::string("a script") : pageURL_);
  char budget[32];
  std::snprintf(budget, sizeof budget, "%g", budgetSeconds_);
  if (timedOut)
    logLine("JavaScript stopped in " + where + ": ran past its time budget of " + budget + " s (" + lastErrorMessage_ + ")");
  else if (outOfMemory)
    logLine("JavaScript stopped in " + where + ": ran past its memory budget (" + lastErrorMessage_ + ")");
  else if (lastOutcome_ == Outcome::TooDeep)
    logLine("JavaScript stopped in " + where + ": nested too deep (" + lastErrorMessage_ + ")");
  else
    logLine("JavaScript error in " + where + ": " + lastErrorMessage_);
}

// Takes the value off the stack and keeps it reachable for the garbage collector under a new slot.
// Whoever receives the slot must pass it to releaseSlot once, or the value lives as long as the
// heap.
std::uint32_t JSContext::stashTop(duk_context* ctx) {
  std::uint32_t slot = state_->nextSlot++;
  if (state_->nextSlot == 0) state_->nextSlot = 1;
  duk_push_heap_stash(ctx);
  duk_dup(ctx, -2);
  duk_put_prop_index(ctx, -2, slot);
  duk_pop_2(ctx);
  return slot;
}

void JSContext::pushSlot(duk_context* ctx, std::uint32_t slot) {
  if (slot == 0) {
    duk_push_undefined(ctx);
    return;
  }
  duk_push_heap_stash(ctx);
  duk_get_prop_index(ctx, -1, slot);
  // Removes the stash from under the value, so exactly one value is added, as in the undefined
  // case.
  duk_remove(ctx, -2);
}

void JSContext::releaseSlot(std::uint32_t slot) {
  // Calls the engine directly and not through run: a JSValue can be destroyed in the middle of an
  // evaluation or between two, and freeing its slot must not start a budget, clear the flags or
  // record an outcome.
  std::function<void(duk_context*)> body = [slot](duk_context* ctx) {
    duk_push_heap_stash(ctx);
    duk_del_prop_index(ctx, -1, slot);
    duk_pop(ctx);
  };
  duk_safe_call(state_->ctx, trampoline, &body, 0, 1);
  duk_pop(state_->ctx);
}

// Takes ownership of the slot. When the context can't give a shared pointer to itself there is no
// JSValue to own the slot, so it is released here and the result is null.
std::shared_ptr<JSValue> JSContext::makeValue(std::uint32_t slot) {
  auto me = selfAs<JSContext>();
  if (!me) {
    if (slot) releaseSlot(slot);
    return nullptr;
  }
  return std::make_shared<JSValue>(me, slot);
}

// Takes the top value off the stack. Undefined needs no stash entry and becomes slot 0.
std::shared_ptr<JSValue> JSContext::valueOfTop(duk_context* ctx) {
  if (duk_is_undefined(ctx, -1)) {
    duk_pop(ctx);
    return makeValue(0);
  }
  return makeValue(stashTop(ctx));
}

void JSContext::beginEvaluation() {
  // A nested evaluation must not wipe the outcome and exception that the outer one has gathered so
  // far.
  if (state_->depth != 0) return;
  lastOutcome_ = Outcome::Normal;
  lastErrorMessage_.clear();
  setException(nullptr);
}

std::shared_ptr<JSValue> JSContext::exception() {
  if (exceptionSlot_ == 0) return nullptr;
  std::shared_ptr<JSValue> out;
  // Each call stashes the value again under a slot of its own, so the JSValue returned stays valid
  // after the context's exception is replaced or cleared.
  run([&](duk_context* ctx) {
    pushSlot(ctx, exceptionSlot_);
    out = valueOfTop(ctx);
  }, false);
  return out;
}

void JSContext::setException(const std::shared_ptr<JSValue>& e) {
  // The context keeps a bare slot and not a JSValue, which would hold the context in turn and keep
  // both alive for good.
  if (exceptionSlot_ != 0) releaseSlot(exceptionSlot_);
  exceptionSlot_ = 0;
  if (!e) return;
  // A slot number means something only in its own heap. A value from another context is turned
  // into native objects and then into a value of this one, so the second call takes the path
  // below.
  if (e->context_.get() != this)
    return setException(JSValue::valueWithObjectInContext(e->toObject(), selfAs<JSContext>()));
  run([&](duk_context* ctx) {
    pushSlot(ctx, e->slot_);
    exceptionSlot_ = stashTop(ctx);
  }, false);
}

std::shared_ptr<JSValue> JSContext::evaluateScript(const std::string& script, const std::string& sourceURL) {
  // Holds the context for the whole evaluation, since native code called from the script may let
  // go of the last other reference.
  auto keep = self();
  beginEvaluation();
  std::shared_ptr<JSValue> out;
  const std::string name = platform::web::loggableURL(sourceURL.empty() ? pageURL_ : sourceURL);
  run([&](duk_context* ctx) {
    // The compile call takes the file name from the stack's top and puts the compiled program in
    // its place; duk_call then replaces that with the script's completion value.
    duk_push_lstring(ctx, name.data(), name.size());
    duk_compile_lstring_filename(ctx, 0, script.data(), script.size());
    duk_call(ctx, 0);
    out = valueOfTop(ctx);
  }, true);
  // After a failure the caller gets an undefined value; the error itself is found through the
  // outcome, the exception or the handler.
  return out ? out : makeValue(0);
}

std::shared_ptr<JSValue> JSContext::globalObject() {
  std::shared_ptr<JSValue> out;
  run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    out = valueOfTop(ctx);
  }, true);
  return out;
}

std::shared_ptr<JSValue> JSContext::objectForKeyedSubscript(const std::string& name) {
  auto keep = self();
  std::shared_ptr<JSValue> out;
  run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    duk_get_prop_lstring(ctx, -1, name.data(), name.size());
    duk_remove(ctx, -2);
    out = valueOfTop(ctx);
  }, true);
  return out ? out : makeValue(0);
}

void JSContext::setObjectForKeyedSubscript(const Id& value, const std::string& name) {
  auto keep = self();
  // Native objects are turned away here because this path checks no origin; the allowed-origin
  // method below is the one that exports them.
  if (dynamic_cast<JSExport*>(value.get())) {
    logLine("JavaScript: \"" + name + "\" not exported: a native object is exported only to a page on its allowed origin");
    return;
  }
  if (auto old = state_->exportNames.find(name); old != state_->exportNames.end()) {
    // Overwriting or deleting a global that held an export also ends the export, so functions the
    // page kept from it stop reaching the native object.
    dropExport(old->second);
    state_->exportNames.erase(old);
  }
  run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    // A null value deletes the property, so the name is gone from the global object and not merely
    // undefined.
    if (!value) {
      duk_del_prop_lstring(ctx, -1, name.data(), name.size());
    } else {
      stateOf(ctx).converted = 0;
      pushId(ctx, value, 0);
      duk_put_prop_lstring(ctx, -2, name.data(), name.size());
    }
    duk_pop(ctx);
  }, true);
}

bool JSContext::setObjectForKeyedSubscriptAllowedOrigin(const Id& object, const std::string& name,
                                                        const std::string& allowedURL) {
  auto keep = self();
  if (!object) {
    setObjectForKeyedSubscript(nullptr, name);
    return true;
  }
  auto* exported = dynamic_cast<JSExport*>(object.get());
  auto page = platform::web::WebURL::parse(pageURL_);
  auto allowed = platform::web::WebURL::parse(allowedURL);
  // Both addresses must parse, be HTTP ones and share an origin. Any failure leaves an earlier
  // export of the same name in place, since nothing has been changed yet.
  if (!exported || !page || !allowed || !page->isHTTP() || !allowed->isHTTP() || !page->sameOrigin(*allowed)) {
    logLine("JavaScript: \"" + name + "\" not exported to " + platform::web::loggableURL(pageURL_) +
            (exported ? ": the page is not on the allowed origin" : ": not a native object"));
    return false;
  }
  // A new id for each export. If a name is exported twice as ids 1 and 2, a function the page
  // saved from the first still carries 1, finds no entry and throws a TypeError, and never reaches
  // the second object.
  const std::uint32_t id = state_->nextExport++;
  const std::vector<std::string> selectors = exported->exportedSelectors();
  if (auto old = state_->exportNames.find(name); old != state_->exportNames.end()) dropExport(old->second);
  state_->exports[id] = object;
  state_->exportNames[name] = id;
  bool ok = run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    duk_idx_t obj = duk_push_object(ctx);
    duk_push_uint(ctx, id);
    duk_put_prop_string(ctx, obj, kExportKey);
    for (const auto& selector : selectors) {
      duk_push_c_function(ctx, reinterpret_cast<duk_c_function>(&JSContext::callExport), DUK_VARARGS);
      // Each function carries the id itself, so a call finds its object whatever "this" is, even
      // after the page copies the function to a variable.
      duk_push_uint(ctx, id);
      duk_put_prop_string(ctx, -2, kExportKey);
      duk_push_lstring(ctx, selector.data(), selector.size());
      duk_put_prop_string(ctx, -2, kSelectorKey);
      const std::string scriptName = JSExportScriptName(selector);
      duk_put_prop_lstring(ctx, obj, scriptName.data(), scriptName.size());
    }
    // The copy goes to the stash, which uses it up; the original becomes the global. The stashed
    // one lets pushId hand back the same script object whenever the native one is passed to a
    // script.
    duk_dup(ctx, obj);
    state_->exportWrappers[id] = stashTop(ctx);
    duk_put_prop_lstring(ctx, -2, name.data(), name.size());
    duk_pop(ctx);
  }, true);
  if (!ok) {
    state_->exports.erase(id);
    state_->exportNames.erase(name);
  }
  return ok;
}

// Ends an export but leaves its name in exportNames; the callers erase or overwrite that
// themselves.
void JSContext::dropExport(std::uint32_t id) {
  state_->exports.erase(id);
  auto wrapper = state_->exportWrappers.find(id);
  if (wrapper != state_->exportWrappers.end()) {
    releaseSlot(wrapper->second);
    state_->exportWrappers.erase(wrapper);
  }
}

void JSContext::removeExportedObjects() {
  auto keep = self();
  // A copy, because the names are still needed to delete the globals after the table is cleared.
  // The native objects are let go first, so even if deleting a global fails, its functions no
  // longer reach anything.
  auto names = state_->exportNames;
  for (const auto& [name, id] : names) dropExport(id);
  state_->exportNames.clear();
  if (names.empty()) return;
  run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    for (const auto& [name, id] : names) duk_del_prop_lstring(ctx, -1, name.data(), name.size());
    duk_pop(ctx);
  }, false);
}

std::vector<std::string> JSContext::exportedNames() const {
  std::vector<std::string> out;
  for (const auto& [name, id] : state_->exportNames) out.push_back(name);
  return out;
}

void JSContext::setNativeFunction(const std::string& name, NativeFunction fn) {
  const std::uint32_t id = state_->nextNative++;
  state_->natives[id] = std::move(fn);
  run([&](duk_context* ctx) {
    duk_push_global_object(ctx);
    duk_push_c_function(ctx, reinterpret_cast<duk_c_function>(&JSContext::callNative), DUK_VARARGS);
    duk_push_uint(ctx, id);
    duk_put_prop_string(ctx, -2, kNativeKey);
    duk_put_prop_lstring(ctx, -2, name.data(), name.size());
    duk_pop(ctx);
  }, true);
}

// The C function behind every exported method. Its id and selector come from hidden properties of
// the function being called, and a dropped export is met with a TypeError.
int JSContext::callExport(duk_context* ctx) {
  State& s = stateOf(ctx);
  const duk_idx_t argc = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kExportKey);
  const std::uint32_t id = duk_get_uint(ctx, -1);
  duk_pop(ctx);
  duk_get_prop_string(ctx, -1, kSelectorKey);
  const std::string selector = stringAt(ctx, -1);
  duk_pop_2(ctx);
  auto it = s.exports.find(id);
  if (it == s.exports.end()) return duk_type_error(ctx, "native object is no longer exported");
  Id object = it->second;  // kept for the call, even if the call ends the export
  auto keep = s.owner->self();
  std::vector<Id> args;
  // Set once for all arguments, so they share one element bound.
  s.converted = 0;
  // The selector's colons fix the argument count. For "setItem:forKey:" that is two: a call with
  // one argument passes null for the second, and a third is ignored.
  const std::size_t count = static_cast<std::size_t>(std::count(selector.begin(), selector.end(), ':'));
  for (std::size_t i = 0; i < count; ++i)
    args.push_back(static_cast<duk_idx_t>(i) < argc ? toId(ctx, static_cast<int>(i), 0) : nullptr);
  Id result = object->performSelector(selector, args);
  // The result gets a bound of its own, not what the arguments, or conversions made during the
  // call, have left.
  s.converted = 0;
  pushId(ctx, result, 0);
  return 1;
}

int JSContext::callNative(duk_context* ctx) {
  // The error object is made while the call's values live and thrown once they are gone: the
  // throw leaves this frame without running destructors.
  if (!callNativeFunction(ctx)) return duk_throw(ctx);
  return 1;
}

// Leaves one value on the stack's top in both cases: the result when it returns true, the error to
// throw when it returns false.
bool JSContext::callNativeFunction(duk_context* ctx) {
  State& s = stateOf(ctx);
  const duk_idx_t argc = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kNativeKey);
  const std::uint32_t id = duk_get_uint(ctx, -1);
  duk_pop_2(ctx);
  auto it = s.natives.find(id);
  if (it == s.natives.end()) {
    duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "native function is gone");
    return false;
  }
  // A copy, so the function stays whole while it runs, whatever happens to the table.
  NativeFunction fn = it->second;
  auto keep = s.owner->self();
  std::vector<Id> args;
  s.converted = 0;
  for (duk_idx_t i = 0; i < argc; ++i) args.push_back(toId(ctx, i, 0));
  // Cleared after the arguments are converted, as converting can run getters, and before the call,
  // so that only a text set from here on makes this call throw.
  s.nativeTypeError.reset();
  Id result = fn(args);
  s.converted = 0;
  if (s.nativeTypeError) {
    // The message is passed as an argument and not as the format, so a percent sign in it is plain
    // text.
    duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s", s.nativeTypeError->c_str());
    s.nativeTypeError.reset();
    return false;
  }
  pushId(ctx, result, 0);
  return true;
}

void JSContext::throwTypeErrorFromNative(const std::string& message) { state_->nativeTypeError = message; }

// Pushes exactly one script value for a native one. Null, a value nested too deep and one past the
// element bound become undefined; the depth bound is also what ends the conversion of a container
// that holds itself.
void JSContext::pushId(duk_context* ctx, const Id& value, int depth) {
  duk_require_stack(ctx, 4);
  State& s = stateOf(ctx);
  if (!value || depth > kMaxConversionDepth || !countElement(ctx)) {
    duk_push_undefined(ctx);
  } else if (isNSNull(value)) {
    duk_push_null(ctx);
  } else if (auto v = cast<JSValue>(value)) {
    // A value of this context is pushed as the very same script value. One from another context is
    // rebuilt from its native form.
    if (v->context_.get() == s.owner) s.owner->pushSlot(ctx, v->slot_);
    else pushId(ctx, v->toObject(), depth + 1);
  } else if (auto n = cast<NSNumber>(value)) {
    if (n->isBool()) duk_push_boolean(ctx, n->boolValue());
    else duk_push_number(ctx, n->doubleValue());
  } else if (auto str = cast<NSString>(value)) {
    const std::string& t = str->description();
    duk_push_lstring(ctx, t.data(), t.size());
  } else if (auto a = cast<NSArray>(value)) {
    // The index is kept from the push, since each item converted below sits on top of the array
    // when it is stored.
    duk_idx_t arr = duk_push_array(ctx);
    duk_uarridx_t i = 0;
    for (const auto& item : *a) {
      pushId(ctx, item, depth + 1);
      duk_put_prop_index(ctx, arr, i++);
    }
  } else if (auto d = cast<NSDictionary>(value)) {
    duk_idx_t obj = duk_push_object(ctx);
    for (const auto& [k, item] : *d) {
      pushId(ctx, item, depth + 1);
      duk_put_prop_lstring(ctx, obj, k.data(), k.size());
    }
  } else if (auto date = cast<NSDate>(value)) {
    duk_get_global_string(ctx, "Date");
    // Dates hold seconds here and milliseconds in scripts: 1.5 becomes 1500.
    duk_push_number(ctx, date->timeIntervalSince1970() * 1000.0);
    duk_new(ctx, 1);
  } else {
    // Other native objects reach scripts only through an export: one exported here comes back
    // as its script object.
    for (const auto& [id, object] : s.exports) {
      if (object != value) continue;
      auto wrapper = s.exportWrappers.find(id);
      if (wrapper != s.exportWrappers.end()) return s.owner->pushSlot(ctx, wrapper->second);
    }
    duk_push_undefined(ctx);
  }
}

// Returns the native form of the value at index and leaves the stack as it was. Null means
// undefined, a type with no native form, or a value past a bound; a script's null is NSNull.
Id JSContext::toId(duk_context* ctx, int index, int depth) {
  duk_require_stack(ctx, 4);
  // Made absolute first: callers pass -1, which would point at something else after the first push
  // below.
  const duk_idx_t idx = duk_normalize_index(ctx, index);
  State& s = stateOf(ctx);
  if (depth > kMaxConversionDepth || !countElement(ctx)) return nullptr;
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NULL: return NSNull::null();
    case DUK_TYPE_BOOLEAN: return NSNumber::make(static_cast<bool>(duk_get_boolean(ctx, idx)));
    case DUK_TYPE_NUMBER: {
      const double d = duk_get_number(ctx, idx);
      // Whole numbers up to 2^53 in size become integers and the rest stay doubles, so 3 gives an
      // integer and 2.5 a double. NaN and the infinities fail the first test, which keeps them
      // from the integer cast.
      if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0)
        return NSNumber::make(static_cast<long long>(d));
      return NSNumber::make(d);
    }
    case DUK_TYPE_STRING: return NSString::make(stringAt(ctx, idx));
    case DUK_TYPE_OBJECT: break;
    default: return nullptr;
  }
  if (duk_is_function(ctx, idx)) {
    // valueOfTop takes what it is given, so a copy is handed over and the caller's value stays.
    // Functions have no native form and come back as a JSValue that can be called.
    duk_dup(ctx, idx);
    return s.owner->valueOfTop(ctx);
  }
  // An exported object comes back as the native object itself.
  if (duk_get_prop_string(ctx, idx, kExportKey)) {
    auto it = s.exports.find(duk_get_uint(ctx, -1));
    // The lookup pushes a value whether or not the property exists, which is why both paths pop.
    duk_pop(ctx);
    return it != s.exports.end() ? it->second : nullptr;
  }
  duk_pop(ctx);
  if (duk_is_array(ctx, idx)) {
    auto out = NSMutableArray::make();
    const duk_size_t n = duk_get_length(ctx, idx);
    // Once the element bound is reached the rest of the array is left out, and the conversion
    // still succeeds with what it has.
    for (duk_size_t i = 0; i < n && s.converted < kMaxConvertedElements; ++i) {
      duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
      Id item = toId(ctx, -1, depth + 1);
      duk_pop(ctx);
      // NSNull fills in for items with no native form, so positions hold: [1, undefined, 3] gives
      // three items with NSNull in the middle.
      out->addObject(item ? item : NSNull::null());
    }
    return out;
  }
  duk_get_global_string(ctx, "Date");
  const bool isDate = duk_instanceof(ctx, idx, -1);
  duk_pop(ctx);
  if (isDate) {
    // Pushes the method and then the date as its "this", the order duk_call_method expects. An
    // invalid date gives NaN, which ends as null.
    duk_get_prop_string(ctx, idx, "getTime");
    duk_dup(ctx, idx);
    duk_call_method(ctx, 0);
    const double ms = duk_to_number(ctx, -1);
    duk_pop(ctx);
    return std::isfinite(ms) ? NSDate::dateWithTimeIntervalSince1970(ms / 1000.0) : nullptr;
  }
  auto out = NSMutableDictionary::make();
  duk_enum(ctx, idx, DUK_ENUM_OWN_PROPERTIES_ONLY);
  // The count is tested first because a successful duk_next pushes a key and a value that would
  // then have to be popped. Reading the value can run a getter of the page.
  while (s.converted < kMaxConvertedElements && duk_next(ctx, -1, 1)) {
    std::string key = stringAt(ctx, -2);
    Id item = toId(ctx, -1, depth + 1);
    duk_pop_2(ctx);
    // Unlike in arrays, a property with no native form is left out: {a: 1, b: undefined} gives
    // only "a". A script's null is kept as NSNull.
    if (item) out->setObjectForKey(item, key);
  }
  duk_pop(ctx);
  return out;
}

// ---------------------------------------------------------------- JSValue

JSValue::JSValue(std::shared_ptr<JSContext> context, std::uint32_t slot) : context_(std::move(context)), slot_(slot) {}

JSValue::~JSValue() {
  // The shared pointer guarantees that the context, and so its heap, is still there when the slot
  // is given back.
  if (context_ && slot_ != 0) context_->releaseSlot(slot_);
}

std::shared_ptr<JSValue> JSValue::valueWithObjectInContext(const Id& object, const std::shared_ptr<JSContext>& context) {
  if (!context) return nullptr;
  std::shared_ptr<JSValue> out;
  context->run([&](duk_context* ctx) {
    stateOf(ctx).converted = 0;
    JSContext::pushId(ctx, object, 0);
    out = context->valueOfTop(ctx);
  }, true);
  return out ? out : context->makeValue(0);
}

std::shared_ptr<JSValue> JSValue::valueWithUndefinedInContext(const std::shared_ptr<JSContext>& context) {
  return context ? context->makeValue(0) : nullptr;
}

std::shared_ptr<JSValue> JSValue::valueWithNullInContext(const std::shared_ptr<JSContext>& context) {
  return valueWithObjectInContext(NSNull::null(), context);
}

// Defines one type test. Errors are not reported, so asking about a value never changes the
// context's exception; a test that can't run answers false.
#define VELNORIA_JSVALUE_TEST(name, test)     \
  bool JSValue::name() const {                \
    bool out = false;                         \
    context_->run([&](duk_context* ctx) {     \
      context_->pushSlot(ctx, slot_);         \
      out = test(ctx, -1);                    \
      duk_pop(ctx);                           \
    }, false);                                \
    return out;                               \
  }
VELNORIA_JSVALUE_TEST(isUndefined, duk_is_undefined)
VELNORIA_JSVALUE_TEST(isNull, duk_is_null)
VELNORIA_JSVALUE_TEST(isBoolean, duk_is_boolean)
VELNORIA_JSVALUE_TEST(isNumber, duk_is_number)
VELNORIA_JSVALUE_TEST(isString, duk_is_string)
VELNORIA_JSVALUE_TEST(isObject, duk_is_object)
VELNORIA_JSVALUE_TEST(isArray, duk_is_array)
VELNORIA_JSVALUE_TEST(isFunction, duk_is_function)
#undef VELNORIA_JSVALUE_TEST

Id JSValue::toObject() const {
  Id out;
  context_->run([&](duk_context* ctx) {
    stateOf(ctx).converted = 0;
    context_->pushSlot(ctx, slot_);
    // The copy pushed from the slot is read with its index normalised inside toId, then dropped;
    // the stashed value is not touched.
    out = JSContext::toId(ctx, -1, 0);
    duk_pop(ctx);
  }, true);
  return out;
}

std::string JSValue::toString() const {
  std::string out;
  context_->run([&](duk_context* ctx) {
    context_->pushSlot(ctx, slot_);
    // Follows the script rules, so an object's own toString may run, under the time budget. It
    // converts the stack's copy only, and the slot keeps the original value. If it throws, the
    // result is empty.
    duk_to_string(ctx, -1);
    out = stringAt(ctx, -1);
    duk_pop(ctx);
  }, true);
  return out;
}

double JSValue::toNumber() const {
  // NaN is also what a failed conversion returns, such as an object whose valueOf throws.
  double out = std::nan("");
  context_->run([&](duk_context* ctx) {
    context_->pushSlot(ctx, slot_);
    out = duk_to_number(ctx, -1);
    duk_pop(ctx);
  }, true);
  return out;
}

std::int32_t JSValue::toInt32() const {
  std::int32_t out = 0;
  context_->run([&](duk_context* ctx) {
    context_->pushSlot(ctx, slot_);
    // Wraps modulo 2^32 as scripts' bit operators do: 4294967297 gives 1. NaN and the infinities
    // give 0.
    out = duk_to_int32(ctx, -1);
    duk_pop(ctx);
  }, true);
  return out;
}

bool JSValue::toBool() const {
  bool out = false;
  context_->run([&](duk_context* ctx) {
    context_->pushSlot(ctx, slot_);
    // Script truth: 0, NaN, the empty string, null and undefined are false, while "0" and every
    // object are true.
    out = duk_to_boolean(ctx, -1);
    duk_pop(ctx);
  }, true);
  return out;
}

std::shared_ptr<NSArray> JSValue::toArray() const { return isArray() ? cast<NSArray>(toObject()) : nullptr; }

std::shared_ptr<NSDictionary> JSValue::toDictionary() const {
  // The engine counts arrays and functions as objects too, so they are ruled out by name.
  return isObject() && !isArray() && !isFunction() ? cast<NSDictionary>(toObject()) : nullptr;
}

std::shared_ptr<JSValue> JSValue::valueForProperty(const std::string& property) const {
  std::shared_ptr<JSValue> out;
  context_->run([&](duk_context* ctx) {
    context_->pushSlot(ctx, slot_);
    // Reading a property of undefined or null throws in the engine; that is reported like a
    // script's error, and the caller gets an undefined value.
    duk_get_prop_lstring(ctx, -1, property.data(), property.size());
    duk_remove(ctx, -2);
    out = context_->valueOfTop(ctx);
  }, true);
  return out ? out : context_->makeValue(0);
}

void JSValue::setValueForProperty(const Id& value, const std::string& property) {
  context_->run([&](duk_context* ctx) {
    // Cleared inside the call and right before the conversion, so value has the whole element
    // bound to itself.
    stateOf(ctx).converted = 0;
    context_->pushSlot(ctx, slot_);
    JSContext::pushId(ctx, value, 0);
    duk_put_prop_lstring(ctx, -2, property.data(), property.size());
    duk_pop(ctx);
  }, true);
}

std::shared_ptr<JSValue> JSValue::callWithArguments(const std::vector<Id>& arguments) {
  std::shared_ptr<JSValue> out;
  auto keep = context_;
  // Like evaluateScript, a call from outside any evaluation starts with a clean outcome and no
  // exception; one made from a native function during a script leaves the outer state alone.
  context_->beginEvaluation();
  context_->run([&](duk_context* ctx) {
    stateOf(ctx).converted = 0;
    // Room for the function and all arguments at once. The engine guarantees only a limited number
    // of free places, so a long argument list would otherwise overrun it.
    duk_require_stack(ctx, static_cast<duk_idx_t>(arguments.size()) + 2);
    context_->pushSlot(ctx, slot_);
    for (const auto& a : arguments) JSContext::pushId(ctx, a, 0);
    // Takes the function and its arguments and leaves the result. A slot that holds something not
    // callable throws a TypeError, reported like any script error.
    duk_call(ctx, static_cast<duk_idx_t>(arguments.size()));
    out = context_->valueOfTop(ctx);
  }, true);
  return out ? out : context_->makeValue(0);
}

std::string JSValue::description() const { return toString(); }
