/*
 * Keeps the account list in user defaults and the passwords in the keychain, and holds the two in
 * step. Both changing methods read through accounts(), edit that copy and store the whole list
 * again with writeAccounts. Reading can therefore write too, when it finds old-form entries to
 * move.
 */
#include "accounts/RememberedAccounts.h"

#include <algorithm>
#include <set>

#include "foundation/NSString+X.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/Keychain.h"

namespace {

constexpr const char* kService = RememberedAccounts::kDefaultsKey;

std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

// Replaces the whole stored array with entries that hold only the account, so any old-form
// password still in it is gone afterwards.
void writeAccounts(const std::vector<std::string>& accounts) {
  std::vector<Id> entries;
  entries.reserve(accounts.size());
  for (const auto& account : accounts)
    entries.push_back(NSDictionary::make({{RememberedAccounts::kAccountKey, NSString::make(account)}}));
  auto store = defaults();
  store->setObjectForKey(NSArray::make(std::move(entries)), RememberedAccounts::kDefaultsKey);
  store->synchronize();
}

// Forgets the password; a password that cannot be deleted must at least not be left readable
// under an account it no longer belongs to, which deletion is the only way to ensure.
void forgetPassword(const std::string& account) { (void)Keychain::deletePasswordForServiceAccount(kService, account); }

// Moves an old-form entry's Base64 password into the keychain; false when the keychain refused.
bool moveLegacyPassword(const std::string& account, const std::string& base64) {
  // An undecodable or empty text deletes the keychain item instead, and the result of that
  // deletion then decides whether the move succeeded.
  const auto password = NSStringX::stringFromBase64(base64);
  if (password && !password->empty()) return Keychain::setPasswordForServiceAccount(*password, kService, account);
  return Keychain::deletePasswordForServiceAccount(kService, account);
}

}  // namespace

std::vector<std::string> RememberedAccounts::accounts() {
  platform::assertMainThread();
  auto stored = defaults()->arrayForKey(kDefaultsKey);
  std::vector<std::string> out;
  if (!stored) return out;
  std::set<std::string> seen;
  bool legacy = false;
  bool moved = true;
  for (const auto& item : *stored) {
    auto entry = cast<NSDictionary>(item);
    auto account = entry ? cast<NSString>(entry->objectForKey(kAccountKey)) : nullptr;
    // The first entry of an account wins. A repeat is skipped before its old-form password is
    // looked at.
    if (!account || !seen.insert(account->str()).second) continue;
    out.push_back(account->str());
    if (auto password = entry->objectForKey(kLegacyPasswordKey)) {
      legacy = true;
      auto text = cast<NSString>(password);
      if (!moveLegacyPassword(account->str(), text ? text->str() : std::string())) moved = false;
    }
  }
  if (legacy && moved) writeAccounts(out);
  return out;
}

std::string RememberedAccounts::passwordForAccount(const std::string& account) {
  platform::assertMainThread();
  // Looks only in the keychain, so an old-form password is found here only after accounts() has
  // moved it.
  return Keychain::passwordForServiceAccount(kService, account).value_or(std::string());
}

void RememberedAccounts::record(const std::string& account, const std::string& password) {
  platform::assertMainThread();
  // Reading first matters: it may move an old password of this account into the keychain, which
  // the new one below must then overwrite.
  auto list = accounts();
  list.erase(std::remove(list.begin(), list.end(), account), list.end());
  std::vector<std::string> dropped;
  // Makes room for one more. Ten other accounts shrink to nine before the insert, while an account
  // already among ten was erased above and costs no other its place.
  while (list.size() >= kMaxAccounts) {
    dropped.push_back(list.back());
    list.pop_back();
  }
  list.insert(list.begin(), account);
  // A password the keychain refused must not leave an older one of the account in its place.
  if (!Keychain::setPasswordForServiceAccount(password, kService, account)) forgetPassword(account);
  writeAccounts(list);
  for (const auto& gone : dropped) forgetPassword(gone);
}

std::optional<std::string> RememberedAccounts::removeAtIndex(std::size_t index) {
  platform::assertMainThread();
  // The index counts in the cleaned list from accounts(), not in the stored array, which may hold
  // skipped entries.
  auto list = accounts();
  if (index >= list.size()) return std::nullopt;
  std::string gone = list[index];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  writeAccounts(list);
  forgetPassword(gone);
  return gone;
}
