// The child processes of the store tests (tests/support/ChildProcesses.h): each one the test
// program started afresh, so a lock that another thread of the test holds while the child starts
// is free in the child, and each one's answer reaches the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "tests/support/ChildProcesses.h"

namespace {

std::timed_mutex lockHeldWhileChildrenStart;

// Takes the lock that a thread of the test holds while the child starts (a child forked from the
// test would find it held for ever: it waits five seconds, then fails) and answers as its first
// argument says ("true"); given a folder as its second, it also checks that it runs without
// root's rights and can write there.
const testchild::Role kTakeTheLockAndAnswer("ChildProcesses.takeTheLockAndAnswer", [](const testchild::Args& args) {
  std::unique_lock<std::timed_mutex> lock(lockHeldWhileChildrenStart, std::defer_lock);
  // A deadline on the system clock: the wait is then pthread_mutex_timedlock, which ThreadSanitizer
  // sees (a steady-clock wait is pthread_mutex_clocklock, which this toolchain's does not).
  if (!lock.try_lock_until(std::chrono::system_clock::now() + std::chrono::seconds(5))) return false;
  if (args.size() > 1 && (::geteuid() == 0 || !(std::ofstream(args[1] + "/written") << "child"))) return false;
  return !args.empty() && args[0] == "true";
});

// Answers true, or, given "hang", says so on standard error and waits for what never comes.
const testchild::Role kAnswerOrHang("ChildProcesses.answerOrHang", [](const testchild::Args& args) {
  if (args.empty() || args[0] != "hang") return true;
  std::fputs("waiting for a word that never comes\n", stderr);
  for (;;) ::pause();
});

}  // namespace

TEST(ChildProcesses, StartFreshWithoutTheLocksOfTheTestsThreadsAndAnswer) {
  platform::testkit::TestEnvironment env;
  const std::string folder = env.homeFolder();
  std::promise<void> held, finished;
  std::thread holder([&] {
    std::lock_guard<std::timed_mutex> hold(lockHeldWhileChildrenStart);
    held.set_value();
    finished.get_future().wait();
  });
  held.get_future().wait();

  const auto& role = kTakeTheLockAndAnswer;
  struct Case {
    const char* way;
    std::function<bool()> run;
    bool answer;
  };
  const Case cases[] = {
      {"killed", [&] { return testchild::runThenKilled(role, {"true"}); }, true},
      {"killed, its work failing", [&] { return testchild::runThenKilled(role, {"false"}); }, false},
      {"two together", [&] { return testchild::runTogether(role, {{"true"}, {"true"}}); }, true},
      {"two together, one failing", [&] { return testchild::runTogether(role, {{"true"}, {"false"}}); }, false},
      {"unprivileged", [&] { return testchild::runUnprivileged(folder, role, {"true", folder}); }, true},
      {"unprivileged, its work failing", [&] { return testchild::runUnprivileged(folder, role, {"false", folder}); }, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.answer) << c.way;

  finished.set_value();
  holder.join();
}

// A child that does not end within the limit is killed, and the test fails naming its role and
// what it wrote to standard error; a child killed on purpose beside it is no failure, and the one
// killed at the limit is no child killed on purpose.
TEST(ChildProcesses, OneThatDoesNotEndIsKilledAtTheLimitAndNamedWithWhatItWrote) {
  platform::testkit::TestEnvironment env;
  testchild::detail::Way killed{"", true};
  killed.limit = std::chrono::seconds(5);  // a child of the test starts in well under a second
  ::testing::TestPartResultArray failures;
  std::vector<int> statuses;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    statuses = testchild::detail::runChildren(kAnswerOrHang.name(), {{"answer"}, {"hang"}}, killed);
  }
  EXPECT_EQ(statuses, (std::vector<int>{128 + SIGKILL, -1}));
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("children of role ChildProcesses.answerOrHang did not end within 5 s and were killed:\n"
                         "- the child of arguments (hang), which wrote to standard error:\n"
                         "waiting for a word that never comes\n"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("(answer)"), std::string::npos) << message;
}
