/*
 * Keeps a table from names to factories behind one mutex and builds interface objects from it. A
 * lookup copies the factory into a new UINib while the lock is held, so registering the name again
 * leaves that nib as it was. The factory runs later, outside the lock, and may therefore load or
 * register other nibs itself.
 */
#include "platform/ui/UINib.h"

#include <map>
#include <mutex>

#include "platform/ui/UIStoryboard.h"

namespace {
// Allocated once and never freed, so a registration made during static initialisation or a load
// during shutdown still finds it alive.
std::mutex& nibRegistryLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::map<std::string, UINib::Factory>& nibRegistry() {
  static auto* r = new std::map<std::string, UINib::Factory>();
  return *r;
}
}  // namespace

void UINib::registerNibNamed(const std::string& name, Factory factory) {
  std::lock_guard<std::mutex> g(nibRegistryLock());
  if (factory) nibRegistry()[name] = std::move(factory);
  else nibRegistry().erase(name);
}

std::shared_ptr<UINib> UINib::nibWithNameBundle(const std::string& name, const std::shared_ptr<NSBundle>&) {
  std::lock_guard<std::mutex> g(nibRegistryLock());
  auto it = nibRegistry().find(name);
  if (it == nibRegistry().end()) return nullptr;
  return std::make_shared<UINib>(name, it->second);
}

std::vector<Id> UINib::instantiateWithOwnerOptions(const Id& owner, const std::shared_ptr<NSDictionary>&) const {
  if (!factory_) return {};
  std::vector<Id> objects = factory_(owner);
  // Every object is whole and connected: each hears "awakeFromNib".
  for (const auto& object : objects) UINibAwakeObject(object);
  return objects;
}

namespace NSBundleUINibLoading {
std::vector<Id> loadNibNamedOwnerOptions(const std::shared_ptr<NSBundle>& bundle, const std::string& name,
                                         const Id& owner, const std::shared_ptr<NSDictionary>& options) {
  auto nib = UINib::nibWithNameBundle(name, bundle);
  return nib ? nib->instantiateWithOwnerOptions(owner, options) : std::vector<Id>{};
}
}  // namespace NSBundleUINibLoading
