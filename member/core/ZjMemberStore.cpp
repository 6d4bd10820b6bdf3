#include "member/core/ZjMemberStore.h"

#include <memory>
#include <stdexcept>

#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjCrypto.h"

namespace zjmember {
namespace {

std::unique_ptr<zjexternal::ZjCrypto> crypto() { return std::unique_ptr<zjexternal::ZjCrypto>(zjexternal::createCrypto()); }

}  // namespace

std::string loginKeyStoreKey(uint64_t userId) { return "loginKey_" + std::to_string(userId); }

std::string credentialStoreKey(uint64_t userId) { return std::to_string(userId); }

bool withStore(const std::string& name, const std::function<void(zjexternal::ZjKVStorage&)>& use) {
  zjexternal::ZjKVStorageGuard guard(name);
  std::unique_ptr<zjexternal::ZjKVStorage> store(zjexternal::createKVStorage());
  const bool opened = store->open(name);
  use(*store);
  return store->flush() && opened;
}

std::string encryptStoredText(const std::string& plainText) {
  try {
    return crypto()->aesEncrypt(settings::value(settings::kStoredCredentialsKey), plainText);
  } catch (const std::runtime_error&) {
    return std::string();
  }
}

std::string decryptStoredText(const std::string& storedText) {
  try {
    return crypto()->aesDecrypt(settings::value(settings::kStoredCredentialsKey), storedText);
  } catch (const std::runtime_error&) {
    return std::string();
  }
}

std::string makeDeviceId(const std::string& deviceIdentifier) {
  return crypto()->md5Hex(deviceIdentifier + settings::value(settings::kDeviceConstant));
}

std::string makeSignDeviceData(const std::string& userIdText, const std::string& credential,
                               const std::string& deviceText) {
  return crypto()->md5Hex(userIdText + credential + deviceText + settings::value(settings::kDeviceRecordConstant));
}

std::string readStoredCredential(const zjexternal::ZjKVStorage& store, uint64_t userId,
                                 const std::string& deviceText) {
  const std::string stored = store.getString(credentialStoreKey(userId), "");
  const std::string digest = store.getString(kSignDeviceDataKey, "");
  if (stored.empty()) return std::string();
  std::string credential = decryptStoredText(stored);
  // An empty digest skips the check.
  if (!digest.empty() && makeSignDeviceData(std::to_string(userId), credential, deviceText) != digest) {
    credential.clear();
  }
  return credential;
}

void writeStoredCredential(zjexternal::ZjKVStorage& store, uint64_t userId, const std::string& credential,
                           const std::string& deviceText) {
  store.setString(credentialStoreKey(userId), encryptStoredText(credential));
  store.setString(kSignDeviceDataKey, makeSignDeviceData(std::to_string(userId), credential, deviceText));
}

uint64_t storedUserId(const zjexternal::ZjKVStorage& store) {
  return static_cast<uint64_t>(store.getInteger(kUserIdKey, 0));
}

}  // namespace zjmember
