#pragma once
// The keychain, as far as the application uses it through its keychain wrapper: one password
// text per service name and account name.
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
#include <optional>
#include <string>

class Keychain {
 public:
  // The password kept for the service and account; nullopt when there is none.
  static std::optional<std::string> passwordForServiceAccount(const std::string& service, const std::string& account);
  // Keeps the password (replacing one kept before); false when it could not be stored.
  static bool setPasswordForServiceAccount(const std::string& password, const std::string& service,
                                           const std::string& account);
  // Forgets the password; true when none is kept afterwards.
  static bool deletePasswordForServiceAccount(const std::string& service, const std::string& account);

  // The file of the current home folder.
  static std::string storePath();
};
