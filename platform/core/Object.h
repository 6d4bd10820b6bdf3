#pragma once
// The root object of the Objective-C-style layers, and the small runtime beside it.
//
// Plain C++ calls are the normal way objects talk. The runtime exists for the few places
// where the system works by message name: asking whether an observer answers a message and
// sending it, and exchanging the implementations of two operations. A class takes part by
// declaring VELNORIA_OBJECT(Class, Super) and, if it answers messages by name, a
//   static void registerMethods(platform::MethodTable<Class>& t) { t.method("onFoo:", &Class::onFoo); }
// Message names are the full names with their colons ("onOriginalWifiSSID:changedWithNewWifiSSID:").

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class NSObject;
class NSDictionary;
using Id = std::shared_ptr<NSObject>;
using WeakId = std::weak_ptr<NSObject>;

// Key-value observation: what an observer asks to be told, and the keys of the change it gets.
enum NSKeyValueObservingOptions : std::uint64_t {
  NSKeyValueObservingOptionNew = 1 << 0,
  NSKeyValueObservingOptionOld = 1 << 1,
};
inline constexpr const char* NSKeyValueChangeKindKey = "kind";
inline constexpr const char* NSKeyValueChangeNewKey = "new";
inline constexpr const char* NSKeyValueChangeOldKey = "old";
inline constexpr long long NSKeyValueChangeSetting = 1;

namespace platform {

class KeyValueObservers;

// One implementation of an operation. Instance operations receive their receiver, class
// operations receive null. Implementations are compared by identity (the shared pointer).
using ImpFunction = std::function<Id(NSObject* self, const std::vector<Id>& args)>;
using Imp = std::shared_ptr<const ImpFunction>;

class ClassInfo;
template <typename C> class MethodTable;

// Conversions between runtime arguments and typed C++ parameters.
namespace detail {
template <typename T> struct ArgConv;
template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Element = T;
};
Id boxBool(bool v);
Id boxInteger(long long v);
Id boxUnsigned(unsigned long long v);
Id boxDouble(double v);
Id boxString(const std::string& v);
bool unboxBool(const Id& v);
long long unboxInteger(const Id& v);
unsigned long long unboxUnsigned(const Id& v);
double unboxDouble(const Id& v);
std::string unboxString(const Id& v);
}  // namespace detail

class ClassInfo {
 public:
  ClassInfo(std::string name, ClassInfo* superclass);
  const std::string& name() const { return name_; }
  ClassInfo* superclass() const { return superclass_; }
  bool isSubclassOf(const ClassInfo& other) const;  // true for the class itself too

  // Lookups walk the superclass chain; null when no class in it has the operation.
  Imp instanceMethod(const std::string& selector) const;
  Imp classMethod(const std::string& selector) const;
  // The operation as this class itself defines it (no inheritance).
  Imp ownInstanceMethod(const std::string& selector) const;
  Imp ownClassMethod(const std::string& selector) const;
  // The names of the operations this class itself defines, in name order.
  std::vector<std::string> ownInstanceMethodNames() const;

  // Adds an operation unless this class itself already has one of that name; true if added.
  bool addInstanceMethod(const std::string& selector, Imp imp);
  bool addClassMethod(const std::string& selector, Imp imp);
  // Sets the implementation in this class's own table (an inherited operation is overridden
  // here, its superclass keeps its own).
  void replaceInstanceMethod(const std::string& selector, Imp imp);
  void replaceClassMethod(const std::string& selector, Imp imp);

  // How an object of the class is made by name (alloc + init): set when the class is defined,
  // for classes that have a public default constructor.
  using Factory = std::function<Id()>;
  void setFactory(Factory factory);
  // A new object of the class, or null when the class has no factory.
  Id createInstance() const;

 private:
  Imp find(const std::map<std::string, Imp> ClassInfo::*table, const std::string& sel) const;
  std::string name_;
  ClassInfo* superclass_;
  std::map<std::string, Imp> instanceMethods_;
  std::map<std::string, Imp> classMethods_;
  Factory factory_;
};

class Runtime {
 public:
  // Defines a class once (later calls return the same record).
  static ClassInfo& defineClass(const std::string& name, ClassInfo* superclass);
  // The class of that name, or null when no code has defined it yet.
  static ClassInfo* classNamed(const std::string& name);
  // A new object of the class of that name (the platform's NSClassFromString, then alloc and
  // init): null for a name no code has defined, or a class without a public default constructor.
  static Id createInstanceOfClassNamed(const std::string& name);
  // Guards every table of every class: the runtime may be used from any thread.
  static std::recursive_mutex& lock();
};

}  // namespace platform

class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  static platform::ClassInfo& staticClass();
  virtual platform::ClassInfo& objcClass() const { return staticClass(); }
  virtual const char* className() const { return "NSObject"; }

  // Equality and hash; the root compares identity.
  virtual bool isEqual(const NSObject* other) const { return this == other; }
  virtual std::size_t hash() const;
  virtual std::string description() const;

  bool isKindOfClass(const platform::ClassInfo& cls) const { return objcClass().isSubclassOf(cls); }
  bool isMemberOfClass(const platform::ClassInfo& cls) const { return &objcClass() == &cls; }

  // Whether the object's class (or a superclass) implements the message.
  bool respondsToSelector(const std::string& selector) const;
  // Sends a message by name; missing arguments are null, the result is null for no result.
  // A message the class does not answer is offered to forwarding: when
  // methodSignatureForSelector answers true for it, forwardInvocation receives it; otherwise
  // (the root's answer) it does nothing and returns null.
  Id performSelector(const std::string& selector, const std::vector<Id>& args = {});

  // Forwarding, the platform's two hooks. The root knows the messages its class answers and
  // drops a forwarded message.
  virtual bool methodSignatureForSelector(const std::string& selector) const { return respondsToSelector(selector); }
  virtual Id forwardInvocation(const std::string& selector, const std::vector<Id>& args);

  // A shared pointer to this object, or null while it is not (or no longer) shared.
  Id self() { return weak_from_this().lock(); }
  // The same as the object's own class T (or a base of it), for handing itself to typed
  // callers; debug builds check that the object is a T.
  template <class T>
  std::shared_ptr<T> selfAs() {
    Id me = self();
    assert(!me || dynamic_cast<T*>(me.get()));
    return std::static_pointer_cast<T>(std::move(me));
  }
  // A weak pointer to this object as a T, for callbacks that must not keep it alive.
  template <class T>
  std::weak_ptr<T> weakSelfAs() {
    return selfAs<T>();
  }

  // ---- key-value observation
  // `observer` (not kept) is told of every change the object announces for `keyPath`, with the
  // values `options` asks for, until it is removed or goes. Adding it twice tells it twice.
  void addObserverForKeyPathOptionsContext(const Id& observer, const std::string& keyPath, std::uint64_t options,
                                           void* context);
  // Removes the observer's latest registration for the key path; nothing happens when it has none.
  void removeObserverForKeyPath(const NSObject* observer, const std::string& keyPath);
  // What an observer is told: the change holds the kind (NSKeyValueChangeSetting) and, as asked,
  // the new and the old value (the null marker for nil). The root does nothing.
  virtual void observeValueForKeyPathOfObjectChangeContext(const std::string& /*keyPath*/, const Id& /*object*/,
                                                           const std::shared_ptr<NSDictionary>& /*change*/,
                                                           void* /*context*/) {}

  static void registerMethods(platform::MethodTable<NSObject>&) {}

 protected:
  // Whether anything observes this object (a setter can skip building values when nothing does).
  bool hasKeyValueObservers() const;
  // Announces a change of the key to its observers, on the caller's thread, on a snapshot of
  // the observers (an observer may remove itself while it is told).
  void didChangeValueForKey(const std::string& key, const Id& oldValue, const Id& newValue);

 private:
  std::shared_ptr<platform::KeyValueObservers> keyValueObservers_;
};

// Equality as the platform's collections use it: both null, or isEqual.
bool NSObjectEqual(const NSObject* a, const NSObject* b);
inline bool NSObjectEqual(const Id& a, const Id& b) { return NSObjectEqual(a.get(), b.get()); }

// Typed cast of a dynamic object: null when it is not of that type.
template <typename T>
std::shared_ptr<T> cast(const Id& v) {
  return std::dynamic_pointer_cast<T>(v);
}

namespace platform {

template <typename T>
struct detail::ArgConv {
  static T from(const Id& v) {
    if constexpr (std::is_same_v<T, Id>) {
      return v;
    } else if constexpr (IsSharedPtr<T>::value) {
      return std::dynamic_pointer_cast<typename IsSharedPtr<T>::Element>(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      return unboxBool(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return static_cast<T>(unboxInteger(v));
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(unboxUnsigned(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(unboxDouble(v));
    } else if constexpr (std::is_same_v<T, std::string>) {
      return unboxString(v);
    } else {
      static_assert(sizeof(T) == 0, "unsupported message argument type");
    }
  }
  static Id to(const T& v) {
    if constexpr (std::is_same_v<T, Id>) {
      return v;
    } else if constexpr (IsSharedPtr<T>::value) {
      return std::static_pointer_cast<NSObject>(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      return boxBool(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return boxInteger(v);
    } else if constexpr (std::is_integral_v<T>) {
      return boxUnsigned(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return boxDouble(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return boxString(v);
    } else {
      static_assert(sizeof(T) == 0, "unsupported message result type");
    }
  }
};

template <typename C>
class MethodTable {
 public:
  explicit MethodTable(ClassInfo& cls) : cls_(cls) {}

  // An instance operation bound to a member function; parameters may be Id, shared pointers
  // of object types, numbers, bool or std::string.
  template <typename R, typename... A>
  void method(const std::string& selector, R (C::*fn)(A...)) {
    cls_.addInstanceMethod(selector, bind<R, A...>([fn](C* self, A... a) { return (self->*fn)(a...); }));
  }
  template <typename R, typename... A>
  void method(const std::string& selector, R (C::*fn)(A...) const) {
    cls_.addInstanceMethod(selector, bind<R, A...>([fn](C* self, A... a) { return (self->*fn)(a...); }));
  }
  // A class operation bound to a static function.
  template <typename R, typename... A>
  void classMethod(const std::string& selector, R (*fn)(A...)) {
    cls_.addClassMethod(selector, bindStatic<R, A...>(fn));
  }
  ClassInfo& cls() { return cls_; }

 private:
  template <typename R, typename... A, typename F>
  Imp bind(F call) {
    return std::make_shared<const ImpFunction>([call](NSObject* self, const std::vector<Id>& args) -> Id {
      C* receiver = dynamic_cast<C*>(self);
      if (!receiver) return nullptr;
      return invoke<R, A...>(args, [&](A... a) { return call(receiver, a...); }, std::index_sequence_for<A...>{});
    });
  }
  template <typename R, typename... A>
  Imp bindStatic(R (*fn)(A...)) {
    return std::make_shared<const ImpFunction>([fn](NSObject*, const std::vector<Id>& args) -> Id {
      return invoke<R, A...>(args, [&](A... a) { return fn(a...); }, std::index_sequence_for<A...>{});
    });
  }
  template <typename R, typename... A, typename F, std::size_t... I>
  static Id invoke(const std::vector<Id>& args, F&& f, std::index_sequence<I...>) {
    auto arg = [&](std::size_t i) -> Id { return i < args.size() ? args[i] : nullptr; };
    if constexpr (std::is_void_v<R>) {
      f(detail::ArgConv<std::decay_t<A>>::from(arg(I))...);
      return nullptr;
    } else {
      return detail::ArgConv<std::decay_t<R>>::to(f(detail::ArgConv<std::decay_t<A>>::from(arg(I))...));
    }
  }
  ClassInfo& cls_;
};

// True when C declares registerMethods for its own method table (not only inherits one).
template <typename C>
concept OwnsMethodTable = requires(MethodTable<C>& t) {
  { static_cast<void (*)(MethodTable<C>&)>(&C::registerMethods) };
};

template <typename C>
ClassInfo& defineObjectClass(const char* name, ClassInfo& superclass) {
  ClassInfo& cls = Runtime::defineClass(name, &superclass);
  if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
    cls.setFactory([]() -> Id { return std::make_shared<C>(); });
  if constexpr (OwnsMethodTable<C>) {
    std::lock_guard<std::recursive_mutex> g(Runtime::lock());
    MethodTable<C> table(cls);
    C::registerMethods(table);
  }
  return cls;
}

}  // namespace platform

// Declares a class of the object system: its name, its superclass and its method table.
#define VELNORIA_OBJECT(Class, Super)                                                      \
 public:                                                                                   \
  using Superclass = Super;                                                                \
  static ::platform::ClassInfo& staticClass() {                                            \
    static ::platform::ClassInfo& cls =                                                    \
        ::platform::defineObjectClass<Class>(#Class, Super::staticClass());                \
    return cls;                                                                            \
  }                                                                                        \
  ::platform::ClassInfo& objcClass() const override { return staticClass(); }              \
  const char* className() const override { return #Class; }                                \
                                                                                           \
 private:
