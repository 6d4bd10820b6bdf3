#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/Foundation.h"
#include "platform/home/AtomicFile.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/platform/ChildProcesses.h"

using namespace platform;

namespace {
struct DefaultsFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
};
}  // namespace

TEST_F(DefaultsFixture, TypedValuesSurviveAReopen) {
  auto d = NSUserDefaults::standardUserDefaults();
  d->setObjectForKey(str("12345"), "constant_login_userid");
  d->setIntegerForKey(30, "maxBW");
  d->setBoolForKey(true, "AppHasInstalled");
  d->setObjectForKey(NSDate::date(), "startupdatetime");
  d->setObjectForKey(arr({dict({{"id", num(1)}})}), "constant_activity_arr");
  EXPECT_TRUE(d->synchronize());

  NSUserDefaults::resetStandardUserDefaults();
  auto again = NSUserDefaults::standardUserDefaults();
  ASSERT_NE(again, d);
  EXPECT_EQ(again->stringForKey("constant_login_userid"), "12345");
  EXPECT_EQ(again->integerForKey("maxBW"), 30);
  EXPECT_TRUE(again->boolForKey("AppHasInstalled"));
  EXPECT_DOUBLE_EQ(cast<NSDate>(again->objectForKey("startupdatetime"))->timeIntervalSince1970(), env.now());
  EXPECT_EQ(again->arrayForKey("constant_activity_arr")->count(), 1u);
  EXPECT_EQ(again->stringForKey("maxBW"), "30") << "a number reads as its text";

  again->removeObjectForKey("maxBW");
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("maxBW"), nullptr);

  struct stat st {};
  ASSERT_EQ(::stat(again->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DefaultsFixture, StoredValuesAreCopies) {
  auto d = NSUserDefaults::standardUserDefaults();
  auto list = NSMutableArray::make({str("a")});
  d->setObjectForKey(list, "k");
  list->addObject(str("b"));
  auto read = cast<NSMutableArray>(d->objectForKey("k"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->count(), 1u);
  read->addObject(str("c"));
  EXPECT_EQ(d->arrayForKey("k")->count(), 1u);
  EXPECT_FALSE(d->setObjectForKey(std::make_shared<NSObject>(), "k")) << "not a storable value";
  EXPECT_EQ(d->arrayForKey("k")->count(), 1u);
}

TEST_F(DefaultsFixture, AnUnreadableFileIsSetAsideNotLost) {
  std::string path = NSUserDefaults::standardUserDefaults()->path();
  ASSERT_TRUE(AppHome::ensureFolder(AppHome::preferences()));
  std::ofstream(path) << "{ not what we write";
  NSUserDefaults::resetStandardUserDefaults();
  auto d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d->objectForKey("anything"), nullptr);
  std::ifstream aside(path + ".unreadable");
  std::string kept((std::istreambuf_iterator<char>(aside)), {});
  EXPECT_EQ(kept, "{ not what we write");
  d->setObjectForKey(str("v"), "k");
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("k"), "v");
}

// However many values change in one turn of the main queue, the file is written once, at the
// turn's end; synchronize writes at once what is left.
TEST_F(DefaultsFixture, ChangesOfOneTurnOfTheMainQueueAreWrittenOnce) {
  auto d = NSUserDefaults::standardUserDefaults();
  const std::string path = d->path();
  int writes = 0;
  setAtomicWriteFailureForTesting([&](const std::string& written) {
    writes += written == path;
    return false;
  });
  for (int i = 0; i < 20; ++i) d->setIntegerForKey(i, "k" + std::to_string(i));
  d->removeObjectForKey("k0");
  EXPECT_EQ(writes, 0) << "nothing is written inside the turn";
  EXPECT_EQ(d->integerForKey("k19"), 19) << "the values are there at once";
  env.runUntilIdle();
  EXPECT_EQ(writes, 1);
  auto onDisk = std::make_shared<NSUserDefaults>(path);
  EXPECT_EQ(onDisk->integerForKey("k19"), 19);
  EXPECT_EQ(onDisk->objectForKey("k0"), nullptr);

  EXPECT_TRUE(d->synchronize());
  EXPECT_EQ(writes, 1) << "nothing was left to write";
  d->setBoolForKey(true, "now");
  EXPECT_TRUE(d->synchronize());
  EXPECT_EQ(writes, 2);
  env.runUntilIdle();
  EXPECT_EQ(writes, 2) << "the queued write found nothing left";

  std::thread([&] { d->setIntegerForKey(7, "fromAWorker"); }).join();
  EXPECT_EQ(writes, 2);
  env.runUntilIdle();
  EXPECT_EQ(writes, 3) << "a change on another thread is written on the main queue's turn";
  EXPECT_EQ(std::make_shared<NSUserDefaults>(path)->integerForKey("fromAWorker"), 7);
}

// What was synchronised survives the process being killed right after.
TEST_F(DefaultsFixture, SynchronizedValuesSurviveTheProcessBeingKilled) {
  ASSERT_TRUE(testchild::runThenKilled([] {
    auto d = NSUserDefaults::standardUserDefaults();
    d->setObjectForKey(str("12345"), "constant_login_userid");
    d->setIntegerForKey(30, "maxBW");
    d->removeObjectForKey("absent");
    return d->synchronize();
  }));
  NSUserDefaults::resetStandardUserDefaults();
  auto d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d->stringForKey("constant_login_userid"), "12345");
  EXPECT_EQ(d->integerForKey("maxBW"), 30);
}
