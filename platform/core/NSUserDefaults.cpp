#include "platform/core/NSUserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/home/AtomicFile.h"
#include "platform/home/AppHome.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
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

// At the process's normal end (exit, the end of main) the standard defaults write what they
// have not written yet: the slot is never destroyed, so its object's destructor never runs.
void writeStandardAtExit() {
  std::shared_ptr<NSUserDefaults> current;
  standard().with([&](std::shared_ptr<NSUserDefaults>& slot) { current = slot; });
  if (current) current->writePendingWhileHomeRemains();
}
}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  std::string path = defaultsPath();
  auto defaults = standard().with([&](std::shared_ptr<NSUserDefaults>& slot) {
    if (!slot || slot->path() != path) slot = std::make_shared<NSUserDefaults>(path);
    return slot;
  });
  // Registered after the slot and what the path needs were made, so it runs before any of them
  // could go.
  static const bool writesAtExit = std::atexit(writeStandardAtExit) == 0;
  (void)writesAtExit;
  return defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
  std::shared_ptr<NSUserDefaults> old;
  standard().with([&](std::shared_ptr<NSUserDefaults>& slot) { old.swap(slot); });
  if (old) old->synchronize();  // as the process that ends writes what it changed
}

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)) {}

NSUserDefaults::~NSUserDefaults() { writePendingWhileHomeRemains(); }

void NSUserDefaults::writePendingWhileHomeRemains() {
  std::lock_guard<std::mutex> g(m_);
  if (pending_.empty()) return;
  // The file lies in <home>/Library/Preferences/; the save makes those two folders as a first
  // save does, but a home folder that has gone (a test's) is not made again for it.
  const std::filesystem::path home = std::filesystem::path(path_).parent_path().parent_path().parent_path();
  std::error_code error;
  if (!home.empty() && std::filesystem::is_directory(home, error)) saveLocked();
}

void NSUserDefaults::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  // A file that can be neither read nor set aside reads as empty; saveLocked will not write over it.
  values_ = platform::coding::readDictionaryFileOrSetAside(path_, "user defaults");
  if (!values_) values_ = NSMutableDictionary::make();
}

void NSUserDefaults::changeLocked(const std::string& key, const Id& value) {
  values_->setObjectForKey(value, key);
  pending_[key] = value;
  if (writeQueued_) return;
  std::weak_ptr<NSObject> weak = weak_from_this();
  if (weak.expired()) {  // an object no shared pointer holds: nothing could run the queued write
    saveLocked();
    return;
  }
  writeQueued_ = true;
  platform::DispatchQueue::main().async([weak] {
    if (auto self = std::static_pointer_cast<NSUserDefaults>(weak.lock())) self->writeQueuedChanges();
  });
}

void NSUserDefaults::writeQueuedChanges() {
  std::lock_guard<std::mutex> g(m_);
  writeQueued_ = false;
  if (!pending_.empty() && batches_ == 0) saveLocked();
}

NSUserDefaults::WriteBatch::WriteBatch(std::shared_ptr<NSUserDefaults> defaults) : defaults_(std::move(defaults)) {
  std::lock_guard<std::mutex> g(defaults_->m_);
  ++defaults_->batches_;
}

NSUserDefaults::WriteBatch::~WriteBatch() {
  std::lock_guard<std::mutex> g(defaults_->m_);
  if (--defaults_->batches_ == 0 && !defaults_->pending_.empty()) defaults_->saveLocked();
}

bool NSUserDefaults::saveLocked() {
  auto folder = path_.substr(0, path_.rfind('/'));
  if (!platform::AppHome::ensureFolder(folder)) {
    std::fprintf(stderr, "user defaults: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
    return false;
  }
  // The file as it is now, with this object's changes on top, written while no other process
  // can write it in between.
  platform::FolderLock lock(path_);
  auto stored = platform::coding::readDictionaryFileOrSetAside(path_, "user defaults");
  if (!stored) return false;
  bool changed = false;
  for (const auto& [key, value] : pending_) {
    if (!value && !stored->objectForKey(key)) continue;  // removing what is not there
    stored->setObjectForKey(value, key);
    changed = true;
  }
  if (changed) {
    auto text = platform::coding::encode(stored);
    if (!text) return false;
    if (!platform::coding::writeFileAtomically(path_, *text, 0600)) {
      std::fprintf(stderr, "user defaults: cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
      return false;
    }
  }
  values_ = stored;
  pending_.clear();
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
  changeLocked(key, copy);
  return true;
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  // Written even when this object does not see the key: another process may have stored it.
  changeLocked(key, nullptr);
}

bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  return pending_.empty() || batches_ > 0 || saveLocked();
}

std::shared_ptr<NSDictionary> NSUserDefaults::dictionaryRepresentation() {
  std::lock_guard<std::mutex> g(m_);
  loadLocked();
  return cast<NSDictionary>(platform::coding::deepCopy(values_));
}
