#include "platform/services/Keychain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/AppHome.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/Values.h"

namespace {
std::mutex& storeLock() {
  static auto* m = new std::mutex();
  return *m;
}

// The items: service -> account -> password. A file that cannot be read is moved aside (never
// overwritten by an empty store) and the keychain starts empty; null when it cannot be moved
// aside either: then nothing is written over it.
std::shared_ptr<NSMutableDictionary> loadLocked() {
  return platform::coding::readDictionaryFileOrSetAside(Keychain::storePath(), "keychain");
}

// Applies `change` to the items as they are in the file now, and writes them back, all under the
// advisory lock of the keychain's folder, so that another process's change in between is kept.
// False (reported on standard error) when the change cannot be stored.
bool changeLocked(const std::function<bool(NSMutableDictionary& items)>& change) {
  const std::string path = Keychain::storePath();
  if (!platform::AppHome::ensureFolder(path.substr(0, path.rfind('/')))) {
    std::fprintf(stderr, "keychain: cannot create the folder of %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  platform::FolderLock lock(path);
  auto items = loadLocked();
  if (!items) return false;
  if (!change(*items)) return true;  // nothing to write
  auto text = platform::coding::encode(items);
  if (!text) return false;
  if (!platform::coding::writeFileAtomically(path, *text, 0600)) {
    std::fprintf(stderr, "keychain: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}
}  // namespace

std::string Keychain::storePath() { return platform::AppHome::library() + "/Keychains/keychain"; }

std::optional<std::string> Keychain::passwordForServiceAccount(const std::string& service,
                                                               const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto accounts = items ? cast<NSDictionary>(items->objectForKey(service)) : nullptr;
  auto password = accounts ? cast<NSString>(accounts->objectForKey(account)) : nullptr;
  if (!password) return std::nullopt;
  return password->str();
}

bool Keychain::setPasswordForServiceAccount(const std::string& password, const std::string& service,
                                            const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  return changeLocked([&](NSMutableDictionary& items) {
    auto accounts = cast<NSMutableDictionary>(items.objectForKey(service));
    if (!accounts) {
      accounts = NSMutableDictionary::make();
      items.setObjectForKey(accounts, service);
    }
    accounts->setObjectForKey(NSString::make(password), account);
    return true;
  });
}

bool Keychain::deletePasswordForServiceAccount(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  return changeLocked([&](NSMutableDictionary& items) {
    auto accounts = cast<NSMutableDictionary>(items.objectForKey(service));
    if (!accounts || !accounts->objectForKey(account)) return false;
    accounts->removeObjectForKey(account);
    if (accounts->count() == 0) items.removeObjectForKey(service);
    return true;
  });
}
