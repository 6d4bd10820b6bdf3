#pragma once
// The accounts that signed in on the sign-in screen, with their passwords, kept on the device:
// at most ten, newest first, one per account text (letter case counts: "Alice" and "alice" are
// two accounts).
//
//   RememberedAccounts::record("alice", "secret");          // after alice signed in
//   RememberedAccounts::accounts();                         // {"alice", ...}
//   RememberedAccounts::passwordForAccount("alice");        // "secret"
//   RememberedAccounts::removeAtIndex(0);                   // forgets alice and her password
//
// User defaults keep the list under kDefaultsKey: an array of dictionaries, each holding only the
// account text under kAccountKey. The passwords never go there: each is a keychain item of the
// service kDefaultsKey and the account text exactly, and whatever drops an account from the list
// (an eleventh account, a deletion) removes its item.
//
// Older lists kept each password beside its account, in Base64, under kLegacyPasswordKey. The
// first read of such a list moves those passwords into the keychain (a text that does not decode
// leaves no password) and writes the list back without them; should the keychain refuse one, the
// list stays as it is and the move is tried again at the next read.
//
// A stored value that is no array, entries that are no dictionary with a text account, and
// repeats of an account are read as absent. Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class RememberedAccounts {
 public:
  static constexpr char kDefaultsKey[] = "constant_login_accountpassword_arr";
  static constexpr char kAccountKey[] = "constant_login_account";
  static constexpr char kLegacyPasswordKey[] = "constant_login_password";
  static constexpr std::size_t kMaxAccounts = 10;

  // The remembered account texts, newest first.
  static std::vector<std::string> accounts();
  // The password kept for the account; empty when there is none.
  static std::string passwordForAccount(const std::string& account);
  // Remembers the pair as the newest: an earlier entry of the account goes, and the oldest goes
  // when ten would otherwise be exceeded. Written to disk at once.
  static void record(const std::string& account, const std::string& password);
  // Forgets the entry at that index and its password; the account forgotten, or nullopt for an
  // index out of range (nothing changes then).
  static std::optional<std::string> removeAtIndex(std::size_t index);
};
