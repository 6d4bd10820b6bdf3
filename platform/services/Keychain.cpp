#include "platform/services/Keychain.h"

#include <cstdio>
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

// The items: service -> account -> password. An unreadable file is moved aside (never
// overwritten by an empty store) and the keychain starts empty.
std::shared_ptr<NSMutableDictionary> loadLocked() {
  const std::string path = Keychain::storePath();
  auto text = platform::coding::readFile(path);
  if (!text) return NSMutableDictionary::make();
  std::string err;
  if (auto items = cast<NSMutableDictionary>(platform::coding::decode(*text, &err))) return items;
  platform::moveFileAside(path);
  std::fprintf(stderr, "keychain: %s is unreadable (%s); starting empty\n", path.c_str(), err.c_str());
  return NSMutableDictionary::make();
}

bool saveLocked(const std::shared_ptr<NSMutableDictionary>& items) {
  const std::string path = Keychain::storePath();
  if (!platform::AppHome::ensureFolder(path.substr(0, path.rfind('/')))) return false;
  auto text = platform::coding::encode(items);
  return text && platform::coding::writeFileAtomically(path, *text, 0600);
}
}  // namespace

std::string Keychain::storePath() { return platform::AppHome::library() + "/Keychains/keychain"; }

std::optional<std::string> Keychain::passwordForServiceAccount(const std::string& service,
                                                               const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  auto accounts = cast<NSDictionary>(loadLocked()->objectForKey(service));
  auto password = accounts ? cast<NSString>(accounts->objectForKey(account)) : nullptr;
  if (!password) return std::nullopt;
  return password->str();
}

bool Keychain::setPasswordForServiceAccount(const std::string& password, const std::string& service,
                                            const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto accounts = cast<NSMutableDictionary>(items->objectForKey(service));
  if (!accounts) {
    accounts = NSMutableDictionary::make();
    items->setObjectForKey(accounts, service);
  }
  accounts->setObjectForKey(NSString::make(password), account);
  return saveLocked(items);
}

bool Keychain::deletePasswordForServiceAccount(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto accounts = cast<NSMutableDictionary>(items->objectForKey(service));
  if (!accounts || !accounts->objectForKey(account)) return true;
  accounts->removeObjectForKey(account);
  if (accounts->count() == 0) items->removeObjectForKey(service);
  return saveLocked(items);
}
