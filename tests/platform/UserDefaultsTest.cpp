#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation.h"
#include "platform/home/AppHome.h"
#include "platform/home/InjectedFaults.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ChildWait.h"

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
  ASSERT_TRUE(cast<NSDate>(again->objectForKey("startupdatetime")));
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
  setFaultHookForTesting([&](FaultSite site, const std::string& written) {
    if (site == FaultSite::FileWrite && written == path) ++writes;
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

namespace {
// Sets two values, removes one that is not there, and synchronises.
const testchild::Role kSynchronizeDefaults("DefaultsFixture.synchronize", [](const testchild::Args&) {
  auto d = NSUserDefaults::standardUserDefaults();
  d->setObjectForKey(str("12345"), "constant_login_userid");
  d->setIntegerForKey(30, "maxBW");
  d->removeObjectForKey("absent");
  return d->synchronize();
});
}  // namespace

// What was synchronised survives the process being killed right after.
TEST_F(DefaultsFixture, SynchronizedValuesSurviveTheProcessBeingKilled) {
  ASSERT_TRUE(testchild::runThenKilled(kSynchronizeDefaults));
  NSUserDefaults::resetStandardUserDefaults();
  auto d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d->stringForKey("constant_login_userid"), "12345");
  EXPECT_EQ(d->integerForKey("maxBW"), 30);
}

namespace {
// Runs the exit probe, a process of its own with this test's home (or another), which changes the
// defaults and ends as `how` says; its exit status, or 128 plus the signal that ended it (-1, the
// test failing with what it wrote, for one not started or not ended within the limit).
int runExitProbe(const std::string& how, const std::string& path, const std::string& home = AppHome::root()) {
  const auto run = testchild::runProgram(
      {{VELNORIA_DEFAULTS_EXIT_PROBE, how, path}, platform::Settings::childEnvironment({"VELNORIA_HOME=" + home})},
      testchild::kChildLimit);
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run.status;
}
}  // namespace

// A process that ends normally writes what it changed, though it never synchronised and never
// turned its main queue; a killed one keeps only what was written before.
TEST_F(DefaultsFixture, ChangesAreWrittenWhenTheProcessEndsNormally) {
  const std::string path = NSUserDefaults::standardUserDefaults()->path();
  struct Case {
    const char* how;
    int status;
    const char* endedBy;  // what the file holds afterwards ("" for nothing)
  };
  const Case cases[] = {{"return", 0, "return"}, {"exit", 0, "exit"}, {"kill", 128 + SIGKILL, ""}};
  for (const auto& c : cases) {
    auto before = NSUserDefaults::standardUserDefaults();
    before->setObjectForKey(str("before"), "removedAtTheEnd");
    before->removeObjectForKey("endedBy");
    ASSERT_TRUE(before->synchronize());
    EXPECT_EQ(runExitProbe(c.how, path), c.status) << c.how;
    NSUserDefaults::resetStandardUserDefaults();
    auto after = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(after->stringForKey("endedBy"), c.endedBy) << c.how;
    EXPECT_EQ(after->objectForKey("removedAtTheEnd") == nullptr, *c.endedBy != 0) << c.how;
  }
}

// At a normal end the defaults are written wherever the home folder is there, its
// Library/Preferences made as a first save makes it; a home that has gone is not made again.
TEST_F(DefaultsFixture, ANormalEndWritesEveryChangeWhileTheHomeIsThere) {
  const std::string file = NSUserDefaults::standardUserDefaults()->path().substr(AppHome::root().size());
  enum class Home { Gone, WithoutPreferences, WithPreferences };
  struct Case {
    Home home;
    const char* what;
    int kept;  // of the probe's 50 values
  };
  const Case cases[] = {{Home::Gone, "a home that has gone", 0},
                        {Home::WithoutPreferences, "a home without Library/Preferences", 50},
                        {Home::WithPreferences, "a home with Library/Preferences", 50}};
  int run = 0;
  for (const auto& c : cases) {
    for (const char* how : {"return", "exit", "thread-exit"}) {
      const std::string home = AppHome::root() + "/home" + std::to_string(++run);
      if (c.home != Home::Gone) {
        ASSERT_TRUE(AppHome::ensureFolder(home));
      }
      if (c.home == Home::WithPreferences) {
        ASSERT_TRUE(AppHome::ensureFolder(home + "/Library/Preferences"));
      }
      const std::string path = home + file;
      ASSERT_EQ(runExitProbe(how, path, home), 0) << c.what << ", " << how;
      auto written = std::make_shared<NSUserDefaults>(path);
      int kept = 0;
      for (int i = 0; i < 50; ++i) kept += written->objectForKey("value" + std::to_string(i)) != nullptr;
      EXPECT_EQ(kept, c.kept) << c.what << ", " << how;
      EXPECT_EQ(written->integerForKey("value49"), c.kept ? 49 : 0) << c.what << ", " << how;
      struct stat st {};
      EXPECT_EQ(::stat(home.c_str(), &st) == 0, c.home != Home::Gone) << c.what << ", " << how;
      if (c.kept) {
        EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600u) << c.what << ", " << how;
      }
    }
  }
}
