#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Foundation.h"
#include "platform/services/Keychain.h"

#include <openssl/evp.h>
#include "platform/testing/TestEnvironment.h"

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
  setSecKeyEncryptFailureForTesting([](const char* step) { return std::string(step) == "EVP_PKEY_encrypt"; });
  EXPECT_EQ(SecKeyEncrypt(*key, kSecPaddingNone, one, a), errSecParam);
  EXPECT_TRUE(a.empty());
}
