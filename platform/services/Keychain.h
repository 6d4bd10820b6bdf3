#pragma once
// The keychain, as far as the application uses it: one password text per service name and
// account name (through its keychain wrapper), and RSA public keys under an application tag.
//
// The stand-in keeps the items in one file below the application's home folder
// (Library/Keychains/keychain), readable and writable by the owner only, apart from user
// defaults: wiping the defaults leaves the keychain as it is. Every call reads the file again,
// so a value written by another process (or an earlier one) is seen; a change is a
// read-modify-write under the advisory lock of the keychain's folder, so two processes sharing
// one home lose none of each other's items. A file that cannot be read is set aside
// ("keychain.unreadable") and the keychain starts empty; when even that fails, the file is left
// as it is and changes are refused (false, reported on standard error). Thread-safe.
//
//   Keychain::setPasswordForServiceAccount("secret", "velnoria_ios", "com.dorvik.iphone.zebqo");
//   Keychain::passwordForServiceAccount("velnoria_ios", "com.dorvik.iphone.zebqo");   // "secret"
//
// Key items are of class key and key type RSA: the PKCS#1 RSAPublicKey octets under an
// application tag (bytes), at most one item per tag. Each has a persistent reference, an opaque
// token that finds it again, in this process or a later one; a lookup gives a key reference
// (SecKey). They are kept in the same file under the entry kKeyItemsEntry, a name no password
// service may take.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/core/Values.h"
#include "platform/services/SecKey.h"

class Keychain {
 public:
  // The password kept for the service and account; nullopt when there is none.
  static std::optional<std::string> passwordForServiceAccount(const std::string& service, const std::string& account);
  // Keeps the password (replacing one kept before); false when it could not be stored.
  static bool setPasswordForServiceAccount(const std::string& password, const std::string& service,
                                           const std::string& account);
  // Forgets the password; true when none is kept afterwards.
  static bool deletePasswordForServiceAccount(const std::string& service, const std::string& account);

  // Adds an RSA public key under the tag; `persistentRef` (when given) gets the new item's
  // persistent reference. errSecDuplicateItem when the tag has an item already, errSecParam
  // for octets that are no RSAPublicKey or an empty tag, errSecIO when the file cannot be written.
  static OSStatus addRSAPublicKey(const std::string& applicationTag, std::span<const std::uint8_t> keyData,
                                  std::shared_ptr<NSData>* persistentRef);
  // The key reference of the tag's item, or of the item with that persistent reference; null
  // when there is none.
  static std::shared_ptr<SecKey> copyRSAPublicKeyWithTag(const std::string& applicationTag);
  static std::shared_ptr<SecKey> copyKeyWithPersistentRef(const NSData& persistentRef);
  // Deletes the tag's item: errSecSuccess, errSecItemNotFound, or errSecIO.
  static OSStatus deleteRSAPublicKeysWithTag(const std::string& applicationTag);

  static constexpr char kKeyItemsEntry[] = "kSecClassKey";

  // The file of the current home folder.
  static std::string storePath();
};
