#pragma once
// The member SDK's stored sign-in data: the key-value stores "zjmemberproperty" (the member core)
// and "zjregisterproperty" (the device account the registration core makes), their keys, the
// encryption of the stored texts, the integrity digest of a stored credential and the device id
// that the member, registration and pay SDKs compute alike.
//
//   const zjexternal::ZjStatus stored =
//       zjmember::withStore(zjmember::kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
//         store.setInteger(zjmember::kUserIdKey, 0);
//       });
//   uint64_t userId = 0;
//   zjmember::readStore(zjmember::kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
//     userId = zjmember::storedUserId(store);
//   });
#include <cstdint>
#include <functional>
#include <string>

#include "zjexternal/src/ZjKVStorage.h"
#include "zjexternal/src/ZjStatus.h"

namespace zjmember {

inline constexpr char kMemberStoreName[] = "zjmemberproperty";
inline constexpr char kRegisterStoreName[] = "zjregisterproperty";

inline constexpr char kUserIdKey[] = "userId";
inline constexpr char kStorageVersionKey[] = "storageVersion";
inline constexpr char kSignDeviceDataKey[] = "signDeviceData";
inline constexpr char kLoginServerListKey[] = "loginSrvIpList";
inline constexpr char kPortalServerListKey[] = "portalSrvIpList";
inline constexpr char kPortalUpdateTimeKey[] = "portal_update_time";
inline constexpr int64_t kStorageVersion = 101;

// "loginKey_" and the decimal user id: where the login key of that user is kept.
std::string loginKeyStoreKey(uint64_t userId);
// The decimal user id: where the stored credential of that user is kept.
std::string credentialStoreKey(uint64_t userId);

// Opens the store, runs `use` with it and flushes it, all under the lock of the store's name, so
// that a read and the writes that depend on it are one step for every thread. `use` takes no
// other lock. An error when the store could not be opened or its changes could not be written
// (then none of them reached the file).
zjexternal::ZjStatus withStore(const std::string& name, const std::function<void(zjexternal::ZjKVStorage&)>& use);
// True when the status is ok; otherwise writes its message and what the failure costs to the
// log, for callers that have nobody to tell.
bool storedOrLogged(const zjexternal::ZjStatus& stored, const char* consequence);

// Opens the store under the lock of its name and runs `use` with it, writing nothing. A store
// that cannot be opened reads as empty, so `use` sees the defaults of its reads.
void readStore(const std::string& name, const std::function<void(const zjexternal::ZjKVStorage&)>& use);

// The stored form of a text: AES-256-CBC under the stored-credentials key, as Base64 (empty when
// the cipher cannot be set up).
std::string encryptStoredText(const std::string& plainText);
// The stored form of a credential (the wrapped password of a stored or device account): the
// stored form of its text.
std::string encryptStoredCredential(const std::string& credential);
// The plain text of a stored form; empty when it does not decrypt.
std::string decryptStoredText(const std::string& storedText);

// The device id: the MD5 hex of the device identifier followed by the 23-character device
// constant.
std::string makeDeviceId(const std::string& deviceIdentifier);

// The integrity digest of a stored credential ("signDeviceData"): the MD5 hex of the decimal
// user id, the credential, the device text (the member store: the device identifier; the
// registration store: the device id) and the 54-character integrity constant, joined.
std::string makeSignDeviceData(const std::string& userIdText, const std::string& credential,
                               const std::string& deviceText);

// The credential stored for the user in an open store, decrypted; empty when there is none, it
// does not decrypt, or the store's "signDeviceData" is not empty and differs from the digest of
// the credential.
std::string readStoredCredential(const zjexternal::ZjKVStorage& store, uint64_t userId,
                                 const std::string& deviceText);
// Stores the credential for the user, encrypted, with its "signDeviceData".
void writeStoredCredential(zjexternal::ZjKVStorage& store, uint64_t userId, const std::string& credential,
                           const std::string& deviceText);

// The store's "userId" as an unsigned id (0 when absent).
uint64_t storedUserId(const zjexternal::ZjKVStorage& store);

}  // namespace zjmember
