/*
 * Keeps one record per class name for the whole process and uses these records to answer messages
 * sent by name. performSelector takes the receiver's record from objcClass, and the lookup climbs
 * from there through the superclasses until a table holds the name. One recursive mutex guards the
 * tables of all records; performSelector and createInstance run the implementation or factory they
 * found after their own hold on it has ended.
 */
#include "platform/core/Object.h"

#include <cstdio>
#include <functional>

namespace platform {

ClassInfo::ClassInfo(std::string name, ClassInfo* superclass)
    : name_(std::move(name)), superclass_(superclass) {}

// Comparing addresses is enough because defineClass keeps a single record for each name.
bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->superclass_)
    if (c == &other) return true;
  return false;
}

// The member pointer picks the instance or the class table, so both lookups share this walk. The
// nearest class wins, which is how an override hides the inherited operation. The lock is held for
// the whole climb.
Imp ClassInfo::find(const std::map<std::string, Imp> ClassInfo::*table, const std::string& sel) const {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = (c->*table).find(sel);
    if (it != (c->*table).end()) return it->second;
  }
  return nullptr;
}

Imp ClassInfo::instanceMethod(const std::string& s) const { return find(&ClassInfo::instanceMethods_, s); }
Imp ClassInfo::classMethod(const std::string& s) const { return find(&ClassInfo::classMethods_, s); }

Imp ClassInfo::ownInstanceMethod(const std::string& s) const {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  auto it = instanceMethods_.find(s);
  return it == instanceMethods_.end() ? nullptr : it->second;
}

std::vector<std::string> ClassInfo::ownInstanceMethodNames() const {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  std::vector<std::string> names;
  for (const auto& [name, imp] : instanceMethods_) names.push_back(name);
  return names;
}

Imp ClassInfo::ownClassMethod(const std::string& s) const {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  auto it = classMethods_.find(s);
  return it == classMethods_.end() ? nullptr : it->second;
}

bool ClassInfo::addInstanceMethod(const std::string& s, Imp imp) {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  return instanceMethods_.emplace(s, std::move(imp)).second;
}

bool ClassInfo::addClassMethod(const std::string& s, Imp imp) {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  return classMethods_.emplace(s, std::move(imp)).second;
}

void ClassInfo::replaceInstanceMethod(const std::string& s, Imp imp) {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  instanceMethods_[s] = std::move(imp);
}

void ClassInfo::replaceClassMethod(const std::string& s, Imp imp) {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  classMethods_[s] = std::move(imp);
}

void ClassInfo::setFactory(Factory factory) {
  std::lock_guard<std::recursive_mutex> g(Runtime::lock());
  factory_ = std::move(factory);
}

Id ClassInfo::createInstance() const {
  // The factory is copied under the lock and run outside it, so a constructor does not run while
  // this call holds the runtime's lock.
  Factory factory;
  {
    std::lock_guard<std::recursive_mutex> g(Runtime::lock());
    factory = factory_;
  }
  return factory ? factory() : nullptr;
}

namespace {
std::map<std::string, std::unique_ptr<ClassInfo>>& classes() {
  // Allocated once and not freed, so class records stay usable while static objects are being
  // destroyed at exit.
  static auto* m = new std::map<std::string, std::unique_ptr<ClassInfo>>();
  return *m;
}
}  // namespace

// Recursive because defineObjectClass holds it while registerMethods fills the table, and
// addInstanceMethod then locks it again on the same thread.
std::recursive_mutex& Runtime::lock() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

ClassInfo& Runtime::defineClass(const std::string& name, ClassInfo* superclass) {
  std::lock_guard<std::recursive_mutex> g(lock());
  auto& slot = classes()[name];
  // For a name already known the superclass argument is ignored. Records are not erased, so
  // references handed out stay valid.
  if (!slot) slot = std::make_unique<ClassInfo>(name, superclass);
  return *slot;
}

ClassInfo* Runtime::classNamed(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(lock());
  auto it = classes().find(name);
  return it == classes().end() ? nullptr : it->second.get();
}

Id Runtime::createInstanceOfClassNamed(const std::string& name) {
  ClassInfo* cls = classNamed(name);
  return cls ? cls->createInstance() : nullptr;
}

}  // namespace platform

platform::ClassInfo& NSObject::staticClass() {
  static platform::ClassInfo& cls = platform::Runtime::defineClass("NSObject", nullptr);
  return cls;
}

std::size_t NSObject::hash() const { return std::hash<const void*>()(this); }

std::string NSObject::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
  return std::string("<") + className() + ": " + buf + ">";
}

bool NSObject::respondsToSelector(const std::string& selector) const {
  return objcClass().instanceMethod(selector) != nullptr;
}

Id NSObject::performSelector(const std::string& selector, const std::vector<Id>& args) {
  // This shared pointer keeps the implementation alive through the call, even if
  // replaceInstanceMethod swaps it meanwhile.
  platform::Imp imp = objcClass().instanceMethod(selector);
  // The root's methodSignatureForSelector repeats the lookup that just failed, so
  // forwardInvocation is reached only when a subclass overrides that hook.
  if (!imp) return methodSignatureForSelector(selector) ? forwardInvocation(selector, args) : nullptr;
  return (*imp)(this, args);
}

Id NSObject::forwardInvocation(const std::string&, const std::vector<Id>&) { return nullptr; }

bool NSObjectEqual(const NSObject* a, const NSObject* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  // The left operand's isEqual decides; both are non-null here.
  return a->isEqual(b);
}
