#include "platform/core/NSUserDefaults.h"

#include <cstdio>
#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/AppHome.h"
#include "platform/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/PropertyCoding.h"

namespace {
// The standard user defaults, made anew when the home folder or the bundle identifier changes.
platform::SharedValue<std::shared_ptr<NSUserDefaults>>& standard() {
  static auto& slot = platform::SharedValue<std::shared_ptr<NSUserDefaults>>::make();
  return slot;
}
std::string defaultsPath() {
  return platform::AppHome::preferences() + "/" + NSBundle::mainBundle()->bundleIdentifier() + ".defaults";
}
}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  std::string path = defaultsPath();
  return standard().with([&](std::shared_ptr<NSUserDefaults>& slot) {
    if (!slot || slot->path() != path) slot = std::make_shared<NSUserDefaults>(path);
    return slot;
  });
}

void NSUserDefaults::resetStandardUserDefaults() {
  std::shared_ptr<NSUserDefaults> old;
  standard().with([&](std::shared_ptr<NSUserDefaults>& slot) { old.swap(slot); });
}

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)) {}

void NSUserDefaults::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  values_ = NSMutableDictionary::make();
  auto text = platform::coding::readFile(path_);
  if (!text) return;
  std::string err;
  auto stored = cast<NSMutableDictionary>(platform::coding::decode(*text, &err));
  if (stored) {
    values_ = stored;
    return;
  }
  // An unreadable file is kept aside for inspection, never overwritten by an empty one.
  platform::moveFileAside(path_);
  std::fprintf(stderr, "user defaults: %s is unreadable (%s); starting empty\n", path_.c_str(), err.c_str());
}

bool NSUserDefaults::saveLocked() {
  auto folder = path_.substr(0, path_.rfind('/'));
  if (!platform::AppHome::ensureFolder(folder)) return false;
  auto text = platform::coding::encode(values_);
  if (!text || !platform::coding::writeFileAtomically(path_, *text, 0600)) return false;
  dirty_ = false;
  return true;
}

Id NSUserDefaults::objectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  Id v = values_->objectForKey(key);
  // Containers are handed out as copies: changing one does not change what is stored.
  if (cast<NSArray>(v) || cast<NSDictionary>(v) || cast<NSData>(v)) return platform::coding::deepCopy(v);
  return v;
}

std::string NSUserDefaults::stringForKey(const std::string& key) {
  Id v = objectForKey(key);
  if (auto s = cast<NSString>(v)) return s->str();
  if (auto n = cast<NSNumber>(v)) return n->stringValue();
  return {};
}

long long NSUserDefaults::integerForKey(const std::string& key) { return platform::integerValue(objectForKey(key)); }
double NSUserDefaults::doubleForKey(const std::string& key) { return platform::doubleValue(objectForKey(key)); }
bool NSUserDefaults::boolForKey(const std::string& key) { return platform::boolValue(objectForKey(key)); }
std::shared_ptr<NSArray> NSUserDefaults::arrayForKey(const std::string& key) { return cast<NSArray>(objectForKey(key)); }
std::shared_ptr<NSDictionary> NSUserDefaults::dictionaryForKey(const std::string& key) {
  return cast<NSDictionary>(objectForKey(key));
}
std::shared_ptr<NSData> NSUserDefaults::dataForKey(const std::string& key) { return cast<NSData>(objectForKey(key)); }

bool NSUserDefaults::setObjectForKey(const Id& value, const std::string& key) {
  if (!value) {
    removeObjectForKey(key);
    return true;
  }
  Id copy = platform::coding::deepCopy(value);
  if (!copy) return false;
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  values_->setObjectForKey(copy, key);
  dirty_ = true;
  saveLocked();
  return true;
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  if (!values_->objectForKey(key)) return;
  values_->removeObjectForKey(key);
  dirty_ = true;
  saveLocked();
}

bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  return !dirty_ || saveLocked();
}

std::shared_ptr<NSDictionary> NSUserDefaults::dictionaryRepresentation() {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  return cast<NSDictionary>(platform::coding::deepCopy(values_));
}
