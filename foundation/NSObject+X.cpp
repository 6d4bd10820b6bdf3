#include "foundation/NSObject+X.h"

namespace NSObjectX {

using platform::DispatchQueue;

void asyncTask(const NSObject*, Task task) {
  if (task) DispatchQueue::global().async(std::move(task));
}

void syncTask(const NSObject*, Task task) {
  if (task) DispatchQueue::current().async(std::move(task));
}

void syncTaskOnMain(const NSObject*, Task task) {
  if (task) DispatchQueue::main().async(std::move(task));
}

void asyncTaskAfter(const NSObject*, Task task, double delay) {
  if (task) DispatchQueue::global().after(delay, std::move(task));
}

void syncTaskAfter(const NSObject*, Task task, double delay) {
  if (task) DispatchQueue::current().after(delay, std::move(task));
}

void syncTaskOnMainAfter(const NSObject*, Task task, double delay) {
  if (task) DispatchQueue::main().after(delay, std::move(task));
}

void asyncTaskReturnOnMain(const NSObject*, Task task, Task onMain) {
  if (!task || !onMain) return;
  DispatchQueue::global().async([task = std::move(task), onMain = std::move(onMain)]() mutable {
    task();
    DispatchQueue::main().async(std::move(onMain));
  });
}

void execOnceOnKeyBlock(const NSObject*, const std::string& key, const Task& block) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->boolForKey(key)) return;
  if (block) block();
  defaults->setBoolForKey(true, key);
  defaults->synchronize();
}

namespace {
// The exchange, over one of the class's two tables (instance or class operations).
template <typename Find, typename Add, typename Replace>
bool exchange(const std::string& original, const std::string& replacement, Find find, Add add, Replace replace) {
  std::lock_guard<std::recursive_mutex> g(platform::Runtime::lock());
  platform::Imp first = find(original);
  if (!first) return false;
  platform::Imp second = find(replacement);
  if (!second) return false;
  const std::string temporary = "_ZJ_TMP_EXCHANGE_" + replacement;
  add(temporary, first);  // does nothing when the class already has that name
  replace(original, second);
  replace(replacement, find(temporary));
  return true;
}
}  // namespace

bool implInstanceMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                           const std::string& newMethod) {
  return exchange(
      originalMethod, newMethod, [&](const std::string& s) { return cls.instanceMethod(s); },
      [&](const std::string& s, platform::Imp i) { cls.addInstanceMethod(s, std::move(i)); },
      [&](const std::string& s, platform::Imp i) { cls.replaceInstanceMethod(s, std::move(i)); });
}

bool implClassMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                        const std::string& newMethod) {
  return exchange(
      originalMethod, newMethod, [&](const std::string& s) { return cls.classMethod(s); },
      [&](const std::string& s, platform::Imp i) { cls.addClassMethod(s, std::move(i)); },
      [&](const std::string& s, platform::Imp i) { cls.replaceClassMethod(s, std::move(i)); });
}

bool haveInstanceMethod(const platform::ClassInfo& cls, const std::string& selector) {
  platform::Imp mine = cls.instanceMethod(selector);
  if (!mine) return false;
  platform::Imp inherited = cls.superclass() ? cls.superclass()->instanceMethod(selector) : nullptr;
  return mine != inherited;
}

bool haveInstanceMethod(const NSObject& receiver, const std::string& selector) {
  return haveInstanceMethod(receiver.objcClass(), selector);
}

bool isNSNull(const Id& receiver) { return ::isNSNull(receiver); }

}  // namespace NSObjectX
