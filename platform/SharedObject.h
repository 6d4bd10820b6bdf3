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
// A value that is not an object (a table, a counter, a setting) uses SharedValue<T>, which
// resets to a default-constructed T. State that needs a custom reset registers its own hook with
// `platform::onTestReset`.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// Registers a hook that the test environment runs when it ends. Hooks run in the reverse order
// of registration (later shared objects may use earlier ones), on the test's thread, after the
// queues have been emptied. Thread-safe.
void onTestReset(std::function<void()> hook);
// Runs every registered hook (the test environment calls this; hooks stay registered).
void runTestResetHooks();

template <class T>
class SharedObject {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;

  // A slot that makes its object with `factory` (default: std::make_shared<T>()).
  static SharedObject& make(Factory factory = nullptr) {
    auto* slot = new SharedObject(std::move(factory));  // never destroyed
    onTestReset([slot] { slot->reset(); });
    return *slot;
  }

  // The object, created on first use.
  std::shared_ptr<T> get() {
    std::lock_guard<std::mutex> g(lock_);
    if (!object_) object_ = factory_ ? factory_() : std::make_shared<T>();
    return object_;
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
  Factory factory_;
  mutable std::mutex lock_;
  std::shared_ptr<T> object_;
};

// A plain value shared by the process, under its own lock, reset to T{} by the test environment.
//
//   static auto& table = platform::SharedValue<std::map<std::string, int>>::make();
//   table.with([](auto& m) { m["a"] = 1; });
template <class T>
class SharedValue {
 public:
  static SharedValue& make() {
    auto* slot = new SharedValue();  // never destroyed
    onTestReset([slot] { slot->with([](T& v) { v = T{}; }); });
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

 private:
  SharedValue() = default;
  mutable std::mutex lock_;
  T value_{};
};

}  // namespace platform
