#pragma once
// Process-wide shared objects: one way to hold them.
//
// A shared object is created on first use (thread-safe), lives for the process and is never
// destroyed (its slot is leaked on purpose, so no static-destruction order can bite). Tests get
// a fresh one: every slot registers a reset hook, and the test environment runs all hooks when it
// ends, so each test case starts from a clean process state whether the binary runs one case or
// all of them, in any order.
//
//   std::shared_ptr<ReportManager> ReportManager::sharedInstance() {
//     static auto& slot = platform::SharedObject<ReportManager>::make();
//     return slot.get();
//   }
//
// A private constructor or a set-up step goes into a factory:
//
//   static auto& slot = platform::SharedObject<Helper>::make([] {
//     auto h = std::make_shared<Helper>(Passkey());
//     h->init();
//     return h;
//   });
//
// A value that is not an object (a table, a counter, a setting) uses SharedValue<T>, which
// resets to a default-constructed T (or to the value its `make` was given). State that needs a
// custom reset registers its own hook with `platform::onTestReset`.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// Registers a hook that the test environment runs when it ends. Hooks run in the reverse order
// of registration (later shared objects may use earlier ones), on the test's thread, after the
// queues have been emptied. Thread-safe.
void onTestReset(std::function<void()> hook);
// Runs every registered hook (the test environment calls this; hooks stay registered). When a
// pass makes shared objects anew (a destructor that reached one already reset), the hooks run
// again, so none of them survives into the next test.
void runTestResetHooks();

namespace detail {
// Counts the shared objects made, so that a reset pass can tell whether it made any.
void noteSharedObjectMade();
}  // namespace detail

template <class T>
class SharedObject {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;

  // A slot that makes its object with `factory` (default: std::make_shared<T>()).
  static SharedObject& make(Factory factory = nullptr) {
    return *new SharedObject(std::move(factory));  // never destroyed
  }

  // The object, created on first use.
  std::shared_ptr<T> get() {
    std::shared_ptr<T> made;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (object_) return object_;
      object_ = makeObject();
      made = object_;
    }
    // The reset hook is registered once the first object is whole, after the shared objects
    // its factory used: it runs before theirs, so the object's destructor may still use them.
    if (!hooked_.exchange(true)) onTestReset([this] { reset(); });
    detail::noteSharedObjectMade();
    return made;
  }
  // The object if it was created, else null; never creates.
  std::shared_ptr<T> peek() const {
    std::lock_guard<std::mutex> g(lock_);
    return object_;
  }
  // Drops the object; the next get() makes a new one. Holders of the old one keep it.
  void reset() {
    std::shared_ptr<T> old;
    {
      std::lock_guard<std::mutex> g(lock_);
      old.swap(object_);
    }
    // `old` is released outside the lock: its destructor may reach other shared objects.
  }

 private:
  explicit SharedObject(Factory factory) : factory_(std::move(factory)) {}
  std::shared_ptr<T> makeObject() {
    if (factory_) return factory_();
    // A type without a default constructor always comes with a factory.
    if constexpr (std::is_default_constructible_v<T>) return std::make_shared<T>();
    else return nullptr;
  }
  Factory factory_;
  mutable std::mutex lock_;
  std::shared_ptr<T> object_;
  std::atomic<bool> hooked_{false};
};

// A plain value shared by the process, under its own lock, reset to T{} by the test environment.
//
//   static auto& table = platform::SharedValue<std::map<std::string, int>>::make();
//   table.with([](auto& m) { m["a"] = 1; });
template <class T>
class SharedValue {
 public:
  static SharedValue& make() { return make(T{}); }
  // A value that starts as, and is reset to, `initial`.
  static SharedValue& make(T initial) {
    auto* slot = new SharedValue(initial);  // never destroyed
    onTestReset([slot, initial] {
      T old = initial;
      slot->with([&old](T& v) { std::swap(v, old); });
      // `old` goes outside the lock: what it holds may reach other shared values.
    });
    return *slot;
  }
  // Runs `fn` with the value under the lock and returns what it returns.
  template <class Fn>
  auto with(Fn&& fn) -> decltype(fn(std::declval<T&>())) {
    std::lock_guard<std::mutex> g(lock_);
    return fn(value_);
  }
  T copy() const {
    std::lock_guard<std::mutex> g(lock_);
    return value_;
  }
  // The value itself, without the lock: for state that one thread alone touches (the view
  // tree's state on the main thread, which the test environment also ends on).
  T& unlocked() { return value_; }

 private:
  explicit SharedValue(T initial) : value_(std::move(initial)) {}
  mutable std::mutex lock_;
  T value_;
};

}  // namespace platform
