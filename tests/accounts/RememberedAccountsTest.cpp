// The remembered accounts' storage: account texts in user defaults, passwords in the keychain,
// against a plain model of the list over reopened stores; the older form with Base64 passwords
// beside the accounts, moved into the keychain on first read; stored values of the wrong shape.
#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/NSString+X.h"
#include "accounts/RememberedAccounts.h"
#include "platform/Foundation.h"
#include "platform/services/Keychain.h"
#include "platform/testing/TestEnvironment.h"

namespace {

constexpr const char* kService = RememberedAccounts::kDefaultsKey;

struct Pair {
  std::string account;
  std::string password;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct RememberedAccountsTest : ::testing::Test {
  ~RememberedAccountsTest() override { NSUserDefaults::resetStandardUserDefaults(); }
  platform::testkit::TestEnvironment env;

  // "A new process": user defaults are read from their file again (the keychain always is).
  void reopen() { NSUserDefaults::resetStandardUserDefaults(); }
  std::string preferencesBytes() { return fileBytes(NSUserDefaults::standardUserDefaults()->path()); }
  std::optional<std::string> kept(const std::string& account) {
    return Keychain::passwordForServiceAccount(kService, account);
  }
  void store(const Id& value) {
    ASSERT_TRUE(NSUserDefaults::standardUserDefaults()->setObjectForKey(value, RememberedAccounts::kDefaultsKey));
    reopen();
  }
  static Id entry(const std::string& account, std::optional<std::string> legacyPassword = std::nullopt) {
    NSDictionary::Map m{{RememberedAccounts::kAccountKey, NSString::make(account)}};
    if (legacyPassword) m[RememberedAccounts::kLegacyPasswordKey] = NSString::make(*legacyPassword);
    return NSDictionary::make(std::move(m));
  }
  // The stored array as it is in the file: each entry's keys.
  std::vector<std::vector<std::string>> storedKeys() {
    reopen();
    std::vector<std::vector<std::string>> out;
    auto stored = NSUserDefaults::standardUserDefaults()->arrayForKey(RememberedAccounts::kDefaultsKey);
    if (!stored) return out;
    for (const auto& item : *stored) {
      auto d = cast<NSDictionary>(item);
      out.push_back(d ? d->allKeys() : std::vector<std::string>{"(not a dictionary)"});
    }
    return out;
  }
};

TEST_F(RememberedAccountsTest, RandomSignInsAndDeletionsFollowAPlainModelAcrossReopens) {
  // A dozen accounts, three of them differing from another only in letter case.
  const std::vector<std::string> universe = {"alice", "Alice", "bob",   "BOB",   "carol", "dave",
                                             "erin",  "frank", "grace", "heidi", "ivan",  "Ivan"};
  std::vector<Pair> model;  // newest first
  std::vector<std::string> passwordsUsed;
  std::mt19937 random(20261214);
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    if (random() % 6 == 0 && !model.empty()) {
      const std::size_t index = random() % model.size();
      ASSERT_EQ(RememberedAccounts::removeAtIndex(index), model[index].account);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      const std::string account = universe[random() % universe.size()];
      const std::string password = "pw-" + std::to_string(step) + "-" + account;
      passwordsUsed.push_back(password);
      RememberedAccounts::record(account, password);
      std::erase_if(model, [&](const Pair& p) { return p.account == account; });
      if (model.size() >= RememberedAccounts::kMaxAccounts) model.pop_back();
      model.insert(model.begin(), {account, password});
    }
    reopen();

    std::vector<std::string> expected;
    for (const auto& p : model) expected.push_back(p.account);
    ASSERT_EQ(RememberedAccounts::accounts(), expected);
    ASSERT_LE(expected.size(), RememberedAccounts::kMaxAccounts);
    // The keychain holds exactly the listed accounts' last passwords.
    for (const auto& account : universe) {
      auto it = std::find_if(model.begin(), model.end(), [&](const Pair& p) { return p.account == account; });
      ASSERT_EQ(kept(account), it == model.end() ? std::nullopt : std::optional<std::string>(it->password))
          << account;
      ASSERT_EQ(RememberedAccounts::passwordForAccount(account), it == model.end() ? "" : it->password);
    }
  }
  EXPECT_EQ(RememberedAccounts::removeAtIndex(model.size()), std::nullopt);

  // The preferences file never held a password, plain or in Base64; entries hold only accounts.
  const std::string bytes = preferencesBytes();
  ASSERT_FALSE(model.empty());
  ASSERT_NE(bytes.find("\"" + model.front().account + "\""), std::string::npos) << "the file the list is in";
  for (const auto& password : passwordsUsed) {
    ASSERT_EQ(bytes.find(password), std::string::npos) << password;
    ASSERT_EQ(bytes.find(NSStringX::base64String(password)), std::string::npos) << password;
  }
  for (const auto& keys : storedKeys()) EXPECT_EQ(keys, std::vector<std::string>{RememberedAccounts::kAccountKey});
}

TEST_F(RememberedAccountsTest, TheOlderFormMovesItsPasswordsIntoTheKeychainOnFirstRead) {
  const std::string secret = "s3cret-密码";
  // A password kept beside the account in the keychain by an earlier run is replaced by the
  // list's own, and one that does not decode leaves none.
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("stale", kService, "bob"));
  store(NSArray::make({entry("alice", NSStringX::base64String(secret)), entry("bob", "%%% not base64"),
                       entry("carol", ""), entry("dave")}));
  ASSERT_NE(preferencesBytes().find(NSStringX::base64String(secret)), std::string::npos);

  EXPECT_EQ(RememberedAccounts::accounts(), (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
  EXPECT_EQ(kept("alice"), secret);
  EXPECT_EQ(kept("bob"), std::nullopt);
  EXPECT_EQ(kept("carol"), std::nullopt);
  EXPECT_EQ(RememberedAccounts::passwordForAccount("bob"), "");
  const std::string bytes = preferencesBytes();
  EXPECT_EQ(bytes.find(NSStringX::base64String(secret)), std::string::npos);
  EXPECT_EQ(bytes.find(RememberedAccounts::kLegacyPasswordKey), std::string::npos);
  EXPECT_EQ(storedKeys(), std::vector<std::vector<std::string>>(4, {RememberedAccounts::kAccountKey}));

  // Read again, nothing moves twice.
  EXPECT_EQ(RememberedAccounts::accounts(), (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
  EXPECT_EQ(kept("alice"), secret);
}

TEST_F(RememberedAccountsTest, StoredValuesOfTheWrongShapeReadAsNoAccountAndAreMendedByTheNextWrite) {
  struct Case {
    const char* name;
    Id value;
    std::vector<std::string> accounts;
  };
  const Case cases[] = {
      {"a text", NSString::make("alice"), {}},
      {"an empty array", NSArray::make(), {}},
      {"entries of other kinds", NSArray::make({NSString::make("x"), NSNumber::make(3), entry("alice"),
                                                NSDictionary::make({{RememberedAccounts::kAccountKey, NSNumber::make(7)}}),
                                                NSDictionary::make()}),
       {"alice"}},
      {"an account twice", NSArray::make({entry("alice"), entry("bob"), entry("alice")}), {"alice", "bob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.value);
    EXPECT_EQ(RememberedAccounts::accounts(), c.accounts);
    EXPECT_EQ(RememberedAccounts::removeAtIndex(c.accounts.size()), std::nullopt);
    RememberedAccounts::record("zed", "pw");
    auto expected = c.accounts;
    expected.insert(expected.begin(), "zed");
    EXPECT_EQ(storedKeys(), std::vector<std::vector<std::string>>(expected.size(), {RememberedAccounts::kAccountKey}));
    EXPECT_EQ(RememberedAccounts::accounts(), expected);
  }
}

}  // namespace
