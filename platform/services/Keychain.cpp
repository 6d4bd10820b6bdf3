#include "platform/services/Keychain.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/AppHome.h"
#include "platform/core/Crypto.h"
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
  std::lock_guard<std::mutex> g(storeLock());
  auto keys = keyItemsOf(loadLocked());
  if (!keys) return nullptr;
  for (const auto& item : *keys) {
    if (!matches(item)) continue;
    auto data = field(item, kValueData);
    return data ? SecKey::rsaPublicKeyWithData(data->bytes()) : nullptr;
  }
  return nullptr;
}
}  // namespace

OSStatus Keychain::addRSAPublicKey(const std::string& applicationTag, std::span<const std::uint8_t> keyData,
                                   std::shared_ptr<NSData>* persistentRef) {
  if (applicationTag.empty() || !SecKey::rsaPublicKeyWithData(keyData)) return errSecParam;
  std::vector<std::uint8_t> ref(16);
  if (!platform::crypto::randomBytes(ref)) return errSecIO;
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto keys = keyItemsOf(items);
  if (!keys) {
    keys = NSMutableArray::make();
    items->setObjectForKey(keys, kKeyItemsEntry);
  }
  for (const auto& item : *keys)
    if (isRSAKeyWithTag(item, applicationTag)) return errSecDuplicateItem;
  auto refData = NSData::make(ref);
  keys->addObject(NSMutableDictionary::make({{kKeyType, NSString::make(kKeyTypeRSA)},
                                             {kApplicationTag, NSData::make(applicationTag)},
                                             {kValueData, NSData::make(std::vector<std::uint8_t>(keyData.begin(), keyData.end()))},
                                             {kPersistentRef, refData}}));
  if (!saveLocked(items)) return errSecIO;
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
  std::lock_guard<std::mutex> g(storeLock());
  auto items = loadLocked();
  auto keys = keyItemsOf(items);
  if (!keys) return errSecItemNotFound;
  const std::size_t before = keys->count();
  auto& list = keys->mutableItems();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Id& item) { return isRSAKeyWithTag(item, applicationTag); }),
             list.end());
  if (keys->count() == before) return errSecItemNotFound;
  if (keys->count() == 0) items->removeObjectForKey(kKeyItemsEntry);
  return saveLocked(items) ? errSecSuccess : errSecIO;
}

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
  if (service == kKeyItemsEntry) return false;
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
