#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Foundation.h"
#include "platform/services/Keychain.h"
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
