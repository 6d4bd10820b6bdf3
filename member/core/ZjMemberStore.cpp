/*
 * Keeps sign-in data in named key-value stores and turns the texts in them to and from their
 * encrypted form. Changes go through withStore, which opens, edits and flushes a store while
 * holding the guard of its name; reads go through readStore, which holds the same guard but does
 * not flush. Inside such a callback a credential is handled as two entries, the encrypted text and
 * a digest that ties the plain text to its user and device, and a read checks one against the
 * other.
 */
#include "member/core/ZjMemberStore.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjCrypto.h"

namespace zjmember {

std::string loginKeyStoreKey(uint64_t userId) { return "loginKey_" + std::to_string(userId); }

std::string credentialStoreKey(uint64_t userId) { return std::to_string(userId); }

zjexternal::ZjStatus withStore(const std::string& name, const std::function<void(zjexternal::ZjKVStorage&)>& use) {
  // Declared before the store, so it is released only after the store object is destroyed, and it
  // stays held through the flush.
  zjexternal::ZjKVStorageGuard guard(name);
  std::unique_ptr<zjexternal::ZjKVStorage> store(zjexternal::createKVStorage());
  if (!store->open(name)) {
    return zjexternal::ZjStatus::error(zjexternal::ZjStatusStoreNotOpened, "the store " + name + " cannot be opened");
  }
  // If this throws, the flush is skipped and the exception reaches the caller once store and guard
  // are released.
  use(*store);
  if (!store->flush()) {
    return zjexternal::ZjStatus::error(zjexternal::ZjStatusStoreNotWritten, "the store " + name + " cannot be written");
  }
  return zjexternal::ZjStatus();
}

bool storedOrLogged(const zjexternal::ZjStatus& stored, const char* consequence) {
  if (stored.ok()) return true;
  std::fprintf(stderr, "zjmember: %s; %s\n", stored.message().c_str(), consequence);
  return false;
}

void readStore(const std::string& name, const std::function<void(const zjexternal::ZjKVStorage&)>& use) {
  zjexternal::ZjKVStorageGuard guard(name);
  std::unique_ptr<zjexternal::ZjKVStorage> store(zjexternal::createKVStorage());
  // A store that is not open answers every read with its default.
  (void)store->open(name);
  use(*store);
}

std::string encryptStoredText(const std::string& plainText) {
  try {
    return zjexternal::makeCrypto()->aesEncrypt(settings::value(settings::kStoredCredentialsKey), plainText);
  } catch (const std::runtime_error&) {
    // When writeStoredCredential stores this empty text, readStoredCredential later takes it as no
    // credential.
    return std::string();
  }
}

std::string encryptStoredCredential(const std::string& credential) { return encryptStoredText(credential); }

std::string decryptStoredText(const std::string& storedText) {
  try {
    return zjexternal::makeCrypto()->aesDecrypt(settings::value(settings::kStoredCredentialsKey), storedText);
  } catch (const std::runtime_error&) {
    return std::string();
  }
}

std::string makeDeviceId(const std::string& deviceIdentifier) {
  return zjexternal::makeCrypto()->md5Hex(deviceIdentifier + settings::value(settings::kDeviceConstant));
}

std::string makeSignDeviceData(const std::string& userIdText, const std::string& credential,
                               const std::string& deviceText) {
  // The parts are joined without separators in this order. Changing the order or the form of a
  // part makes digests already stored mismatch, and their credentials then read as empty.
  return zjexternal::makeCrypto()->md5Hex(userIdText + credential + deviceText + settings::value(settings::kDeviceRecordConstant));
}

std::string readStoredCredential(const zjexternal::ZjKVStorage& store, uint64_t userId,
                                 const std::string& deviceText) {
  const std::string stored = store.getString(credentialStoreKey(userId), "");
  const std::string digest = store.getString(kSignDeviceDataKey, "");
  if (stored.empty()) return std::string();
  // Decrypted before the check because the digest is made over the plain credential, not over its
  // stored form.
  std::string credential = decryptStoredText(stored);
  // An empty digest skips the check.
  if (!digest.empty() && makeSignDeviceData(std::to_string(userId), credential, deviceText) != digest) {
    credential.clear();
  }
  return credential;
}

void writeStoredCredential(zjexternal::ZjKVStorage& store, uint64_t userId, const std::string& credential,
                           const std::string& deviceText) {
  store.setString(credentialStoreKey(userId), encryptStoredCredential(credential));
  // The digest has one key for the whole store, not one per user, so it vouches for the credential
  // written last.
  store.setString(kSignDeviceDataKey, makeSignDeviceData(std::to_string(userId), credential, deviceText));
}

uint64_t storedUserId(const zjexternal::ZjKVStorage& store) {
  // The store holds a signed integer and the cast keeps its bits, so a stored -1 reads as
  // 18446744073709551615.
  return static_cast<uint64_t>(store.getInteger(kUserIdKey, 0));
}

}  // namespace zjmember
