/*
 * Keeps passwords and RSA public keys in one file, with no copy held in memory between calls.
 * Lookups load the file under a process-wide mutex; changes go through changeLocked(), which also
 * takes the folder's lock, loads the items, lets a caller's function edit them and replaces the
 * file only when that function returns true. Neither loadLocked() nor changeLocked() takes the
 * mutex, so their callers must hold storeLock() first. Passwords lie under service and then
 * account, while the key items share the top level as a list under one reserved entry.
 */
#include "platform/services/Keychain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/home/AtomicFile.h"
#include "platform/home/AppHome.h"
#include "platform/core/Crypto.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/Values.h"

namespace {
std::mutex& storeLock() {
  // Allocated once and never freed, so code that still runs while static objects are destroyed at
  // exit can lock it.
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
  // The path up to its last "/" is the Keychains folder, which has to exist before its lock is
  // taken and the file is written.
  if (!platform::AppHome::ensureFolder(path.substr(0, path.rfind('/')))) {
    std::fprintf(stderr, "keychain: cannot create the folder of %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // Held until the function returns, past the write. Released any earlier, it would let another
  // process load the old items and then write them back over this change.
  platform::FolderLock lock(path);
  auto items = loadLocked();
  if (!items) return false;
  // True means that nothing failed, not that something changed, so callers that need the
  // difference carry it out of `change` in a variable of their own. Edits made before `change`
  // returned false are dropped, as the file is not written.
  if (!change(*items)) return true;  // nothing to write
  auto text = platform::coding::encode(items);
  if (!text) return false;
  if (!platform::coding::writeFileAtomically(path, *text, 0600)) {
    std::fprintf(stderr, "keychain: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Key items: dictionaries of the key type, the application tag, the key octets and the
// persistent reference, in one list.
constexpr char kKeyType[] = "kSecAttrKeyType";
constexpr char kKeyTypeRSA[] = "RSA";
constexpr char kApplicationTag[] = "kSecAttrApplicationTag";
constexpr char kValueData[] = "kSecValueData";
constexpr char kPersistentRef[] = "kSecValuePersistentRef";

std::shared_ptr<NSMutableArray> keyItemsOf(const std::shared_ptr<NSMutableDictionary>& items) {
  return cast<NSMutableArray>(items->objectForKey(Keychain::kKeyItemsEntry));
}

std::shared_ptr<NSData> field(const Id& item, const char* name) {
  // An item that is no dictionary, or a field that is no data, gives null, so an odd entry in the
  // file fails to match instead of ending the search.
  auto d = cast<NSDictionary>(item);
  return d ? cast<NSData>(d->objectForKey(name)) : nullptr;
}

bool isRSAKeyWithTag(const Id& item, const std::string& tag) {
  auto d = cast<NSDictionary>(item);
  auto stored = field(item, kApplicationTag);
  return d && platform::stringValue(d->objectForKey(kKeyType)) == kKeyTypeRSA && stored && stored->toString() == tag;
}

// The key reference of the first item that `matches`, or null.
template <class Match>
std::shared_ptr<SecKey> findKey(Match matches) {
  // Taken here and not recursive, so a caller of findKey() must not hold it already.
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto keys = items ? keyItemsOf(items) : nullptr;
  if (!keys) return nullptr;
  for (const auto& item : *keys) {
    if (!matches(item)) continue;
    auto data = field(item, kValueData);
    // The first match decides: if its key data is missing or does not form a key, the answer is
    // null and later items are not tried.
    return data ? SecKey::rsaPublicKeyWithData(data->bytes()) : nullptr;
  }
  return nullptr;
}
}  // namespace

OSStatus Keychain::addRSAPublicKey(const std::string& applicationTag, std::span<const std::uint8_t> keyData,
                                   std::shared_ptr<NSData>* persistentRef) {
  // The key built here only proves that the octets are valid; the octets themselves are what gets
  // stored. Checking before the lock means a bad call never touches the file.
  if (applicationTag.empty() || !SecKey::rsaPublicKeyWithData(keyData)) return errSecParam;
  std::vector<std::uint8_t> ref(16);
  if (!platform::crypto::randomBytes(ref)) return errSecIO;
  auto refData = NSData::make(ref);
  // Carries the duplicate out of the function below. changeLocked() answers true for "nothing to
  // write" as well, so the status has to be looked at before `stored`.
  OSStatus status = errSecSuccess;
  std::lock_guard<std::mutex> g(storeLock());
  const bool stored = changeLocked([&](NSMutableDictionary& items) {
    auto keys = cast<NSMutableArray>(items.objectForKey(kKeyItemsEntry));
    if (!keys) {
      keys = NSMutableArray::make();
      items.setObjectForKey(keys, kKeyItemsEntry);
    }
    for (const auto& item : *keys) {
      if (isRSAKeyWithTag(item, applicationTag)) {
        status = errSecDuplicateItem;
        return false;
      }
    }
    keys->addObject(NSMutableDictionary::make({{kKeyType, NSString::make(kKeyTypeRSA)},
                                               {kApplicationTag, NSData::make(applicationTag)},
                                               {kValueData, NSData::make(std::vector<std::uint8_t>(keyData.begin(), keyData.end()))},
                                               {kPersistentRef, refData}}));
    return true;
  });
  if (status != errSecSuccess) return status;
  if (!stored) return errSecIO;
  // Handed out only once the file is written, so a caller does not get a reference to an item that
  // was not kept.
  if (persistentRef) *persistentRef = refData;
  return errSecSuccess;
}

std::shared_ptr<SecKey> Keychain::copyRSAPublicKeyWithTag(const std::string& applicationTag) {
  return findKey([&](const Id& item) { return isRSAKeyWithTag(item, applicationTag); });
}

std::shared_ptr<SecKey> Keychain::copyKeyWithPersistentRef(const NSData& persistentRef) {
  return findKey([&](const Id& item) {
    auto ref = field(item, kPersistentRef);
    return ref && ref->isEqual(&persistentRef);
  });
}

OSStatus Keychain::deleteRSAPublicKeysWithTag(const std::string& applicationTag) {
  bool found = false;
  std::lock_guard<std::mutex> g(storeLock());
  const bool stored = changeLocked([&](NSMutableDictionary& items) {
    auto keys = cast<NSMutableArray>(items.objectForKey(kKeyItemsEntry));
    if (!keys) return false;
    auto& list = keys->mutableItems();
    const std::size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Id& item) { return isRSAKeyWithTag(item, applicationTag); }),
               list.end());
    // A shorter list shows that something matched: going from 3 items to 2 sets `found` and causes
    // a write, while an unchanged size leaves the file alone.
    found = list.size() != before;
    if (list.empty()) items.removeObjectForKey(kKeyItemsEntry);
    return found;
  });
  if (!found) return errSecItemNotFound;
  return stored ? errSecSuccess : errSecIO;
}

std::string Keychain::storePath() { return platform::AppHome::library() + "/Keychains/keychain"; }

std::optional<std::string> Keychain::passwordForServiceAccount(const std::string& service,
                                                               const std::string& account) {
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto accounts = items ? cast<NSDictionary>(items->objectForKey(service)) : nullptr;
  auto password = accounts ? cast<NSString>(accounts->objectForKey(account)) : nullptr;
  // A store that could not be loaded, an unknown service and an unknown account all end here. A
  // stored empty password does not: it is returned as an empty text.
  if (!password) return std::nullopt;
  return password->str();
}

bool Keychain::setPasswordForServiceAccount(const std::string& password, const std::string& service,
                                            const std::string& account) {
  // Under this name the list of key items would fail the dictionary cast below, and a new, empty
  // dictionary would take its place, losing the keys.
  if (service == kKeyItemsEntry) return false;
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
    // Returning false makes changeLocked() skip the write and answer true, so forgetting a
    // password that is not there counts as success.
    if (!accounts || !accounts->objectForKey(account)) return false;
    accounts->removeObjectForKey(account);
    // The service goes with its last account, so the file does not gather empty entries.
    if (accounts->count() == 0) items.removeObjectForKey(service);
    return true;
  });
}
