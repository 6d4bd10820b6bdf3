#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Foundation.h"
#include "platform/home/InjectedFaults.h"
#include "platform/services/Keychain.h"

#include <openssl/evp.h>
#include "platform/testing/TestEnvironment.h"
#include "tests/support/ChildProcesses.h"

namespace {
struct KeychainFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
};
}  // namespace

TEST_F(KeychainFixture, OnePasswordPerServiceAndAccountKeptOwnerOnly) {
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), std::nullopt);
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("p1", "svc", "acct"));
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("p2", "svc", "other"));
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("p3", "other", "acct"));
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("p1b", "svc", "acct"));
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), "p1b") << "replaced, not added";
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "other"), "p2");
  EXPECT_EQ(Keychain::passwordForServiceAccount("other", "acct"), "p3");

  struct stat st {};
  ASSERT_EQ(::stat(Keychain::storePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(Keychain::deletePasswordForServiceAccount("svc", "acct"));
  EXPECT_TRUE(Keychain::deletePasswordForServiceAccount("svc", "acct")) << "nothing kept: done";
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), std::nullopt);
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "other"), "p2");
}

TEST_F(KeychainFixture, OutlivesAWipeOfUserDefaults) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(platform::str("x"), "k");
  ASSERT_TRUE(defaults->synchronize());  // on disk, then wiped
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("kept", "svc", "acct"));
  std::filesystem::remove(defaults->path());
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("k"), nullptr);
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), "kept");
}

TEST_F(KeychainFixture, AnUnreadableStoreIsSetAsideNotOverwritten) {
  std::filesystem::create_directories(std::filesystem::path(Keychain::storePath()).parent_path());
  std::ofstream(Keychain::storePath()) << "not a store";
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(Keychain::storePath() + ".unreadable"));
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("new", "svc", "acct"));
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), "new");
}

namespace {
// The two stores of the platform that keep a dictionary file below the home folder.
struct StoreFile {
  const char* what;
  std::string (*path)();
  bool (*write)(const std::string& key, const std::string& value);  // true when it is in the file
  std::optional<std::string> (*read)(const std::string& key);
};
const StoreFile kStoreFiles[] = {
    {"keychain", [] { return Keychain::storePath(); },
     [](const std::string& key, const std::string& value) { return Keychain::setPasswordForServiceAccount(value, "svc", key); },
     [](const std::string& key) { return Keychain::passwordForServiceAccount("svc", key); }},
    {"user defaults", [] { return NSUserDefaults::standardUserDefaults()->path(); },
     [](const std::string& key, const std::string& value) {
       auto defaults = NSUserDefaults::standardUserDefaults();  // the process's one object
       defaults->setObjectForKey(platform::str(value), key);
       return defaults->synchronize();
     },
     [](const std::string& key) -> std::optional<std::string> {
       // What a process that starts now reads.
       auto defaults = std::make_shared<NSUserDefaults>(NSUserDefaults::standardUserDefaults()->path());
       if (!defaults->objectForKey(key)) return std::nullopt;
       return defaults->stringForKey(key);
     }},
};

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr int kKeysEachProcessWrites = 40;

// The store file whose name (`what`) a child's first argument gives.
const StoreFile* storeNamedBy(const testchild::Args& args) {
  for (const StoreFile& store : kStoreFiles)
    if (!args.empty() && args[0] == store.what) return &store;
  return nullptr;
}

// Writes the keys "<process>-0" .. into the store; the arguments name the store and the process.
const testchild::Role kWriteDistinctKeys("KeychainFixture.writeDistinctKeys", [](const testchild::Args& args) {
  const StoreFile* store = storeNamedBy(args);
  if (!store || args.size() != 2) return false;
  bool ok = true;
  for (int i = 0; i < kKeysEachProcessWrites; ++i)
    ok = store->write(args[1] + "-" + std::to_string(i), std::to_string(i)) && ok;
  return ok;
});

// Writes into the store once it is readable, once it cannot be read, and once it can neither be
// read nor set aside (the folder closed); true when the first two were written and the last refused.
const testchild::Role kWriteOverUnreadableStore("KeychainFixture.writeOverUnreadable", [](const testchild::Args& args) {
  const StoreFile* store = storeNamedBy(args);
  if (!store) return false;
  const std::string path = store->path();
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!store->write("earlier", "1") || ::chmod(path.c_str(), 0) != 0) return false;
  if (!store->write("later", "2")) return false;  // set aside, then written anew
  // Unreadable again, and the folder closed: nothing can be set aside, the write is refused.
  if (::chmod(path.c_str(), 0) != 0 || ::chmod(folder.c_str(), 0500) != 0) return false;
  const bool refused = !store->write("refused", "3");
  return ::chmod(folder.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0600) == 0 && refused;
});
}  // namespace

// Two processes writing distinct keys into one store at once: a write is a read-modify-write
// under the folder's lock, so none is lost.
TEST_F(KeychainFixture, TwoProcessesWritingDistinctKeysLoseNone) {
  for (const StoreFile& store : kStoreFiles) {
    SCOPED_TRACE(store.what);
    ASSERT_TRUE(testchild::runTogether(kWriteDistinctKeys, {{store.what, "p0"}, {store.what, "p1"}}));
    for (int process = 0; process < 2; ++process)
      for (int i = 0; i < kKeysEachProcessWrites; ++i)
        EXPECT_EQ(store.read("p" + std::to_string(process) + "-" + std::to_string(i)), std::to_string(i))
            << process << "/" << i;
  }
}

// A store file that exists but cannot be read (here: no read permission, in a process without
// root's rights) is set aside before anything is written; when it cannot be set aside either, the
// write is refused. Its earlier values are never lost.
TEST_F(KeychainFixture, StoreFilesThatCannotBeReadAreNeverWrittenOver) {
  for (const StoreFile& store : kStoreFiles) {
    SCOPED_TRACE(store.what);
    const std::string path = store.path();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(testchild::runUnprivileged(env.homeFolder(), kWriteOverUnreadableStore, {store.what}));
    EXPECT_NE(bytesOf(path + ".unreadable").find("earlier"), std::string::npos) << "the earlier values are kept aside";
    EXPECT_EQ(store.read("later"), "2");
    EXPECT_EQ(store.read("earlier"), std::nullopt);
    EXPECT_EQ(store.read("refused"), std::nullopt);
  }
}

namespace {
// PKCS#1 RSAPublicKey octets of a 1024-bit modulus (any odd number serves raw encryption) and
// exponent 65537.
std::vector<std::uint8_t> rsaPublicKeyOctets(std::uint8_t seed) {
  std::vector<std::uint8_t> key{0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00};
  for (int i = 0; i < 128; ++i) key.push_back(static_cast<std::uint8_t>(i == 0 ? 0xC0 | seed : (i * 37 + seed) | 1));
  for (std::uint8_t b : {0x02, 0x03, 0x01, 0x00, 0x01}) key.push_back(b);
  return key;
}
}  // namespace

TEST_F(KeychainFixture, RSAPublicKeysBesideThePasswords) {
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("pw", "svc", "acct"));
  const auto bits = rsaPublicKeyOctets(1);
  std::shared_ptr<NSData> ref;
  ASSERT_EQ(Keychain::addRSAPublicKey("peer", bits, &ref), errSecSuccess);
  ASSERT_TRUE(ref);
  EXPECT_EQ(Keychain::addRSAPublicKey("peer", rsaPublicKeyOctets(2), nullptr), errSecDuplicateItem);
  auto byTag = Keychain::copyRSAPublicKeyWithTag("peer");
  auto byRef = Keychain::copyKeyWithPersistentRef(*ref);
  ASSERT_TRUE(byTag && byRef);
  EXPECT_EQ(SecKeyGetBlockSize(*byTag), 128u);
  EXPECT_EQ(EVP_PKEY_eq(byTag->evpKey(), byRef->evpKey()), 1);
  EXPECT_FALSE(Keychain::copyRSAPublicKeyWithTag("other"));
  EXPECT_FALSE(Keychain::copyKeyWithPersistentRef(NSData("no such reference")));
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), "pw") << "passwords and keys share the file";
  EXPECT_FALSE(Keychain::setPasswordForServiceAccount("pw", Keychain::kKeyItemsEntry, "acct"));

  // The key lives in the file: gone with it, back with it.
  const std::string saved = Keychain::storePath() + ".saved";
  std::filesystem::rename(Keychain::storePath(), saved);
  EXPECT_FALSE(Keychain::copyRSAPublicKeyWithTag("peer"));
  std::filesystem::rename(saved, Keychain::storePath());
  EXPECT_TRUE(Keychain::copyKeyWithPersistentRef(*ref));

  auto noTrailing = bits;
  noTrailing.push_back(0);
  for (const auto& refused : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x30, 0x00}, noTrailing,
                              std::vector<std::uint8_t>{0x30, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x03}})
    EXPECT_EQ(Keychain::addRSAPublicKey("bad", refused, nullptr), errSecParam);
  EXPECT_EQ(Keychain::addRSAPublicKey("", bits, nullptr), errSecParam);

  EXPECT_EQ(Keychain::deleteRSAPublicKeysWithTag("peer"), errSecSuccess);
  EXPECT_EQ(Keychain::deleteRSAPublicKeysWithTag("peer"), errSecItemNotFound);
  EXPECT_FALSE(Keychain::copyKeyWithPersistentRef(*ref));
  EXPECT_EQ(Keychain::passwordForServiceAccount("svc", "acct"), "pw");
}

TEST_F(KeychainFixture, RawRSAWidensAShortBlockWithLeadingZeros) {
  auto key = SecKey::rsaPublicKeyWithData(rsaPublicKeyOctets(1));
  ASSERT_TRUE(key);
  const std::vector<std::uint8_t> one{0x01, 0x02};
  std::vector<std::uint8_t> widened(128, 0);
  widened[126] = 0x01;
  widened[127] = 0x02;
  std::vector<std::uint8_t> a, b;
  ASSERT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, one, a), errSecSuccess);
  ASSERT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, widened, b), errSecSuccess);
  EXPECT_EQ(a.size(), 128u);
  EXPECT_EQ(a, b) << "the same value, so the same raw result";
  EXPECT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, std::vector<std::uint8_t>(129, 1), a), errSecParam);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, std::vector<std::uint8_t>(128, 0xFF), a), errSecParam)
      << "not below the modulus";
  // A failing OpenSSL step, the first or the last, fails the encryption with nothing in `cipher`.
  for (const std::string failing : {"EVP_PKEY_CTX_new", "EVP_PKEY_encrypt"}) {
    SCOPED_TRACE(failing);
    platform::setFaultHookForTesting([failing](platform::FaultSite site, const std::string& what) {
      return site == platform::FaultSite::KeychainEncrypt && what == failing;
    });
    EXPECT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, one, a), errSecParam);
    EXPECT_TRUE(a.empty());
  }
  platform::setFaultHookForTesting(nullptr);
  EXPECT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, one, a), errSecSuccess);
}
