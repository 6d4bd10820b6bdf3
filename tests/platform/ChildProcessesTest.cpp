// The child processes of the store tests (tests/support/ChildProcesses.h): each one the test
// program started afresh, so a lock that another thread of the test holds while the child starts
// is free in the child, and each one's answer reaches the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ChildWait.h"
#include "tests/support/ScopedSettings.h"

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

// Answers whether the setting named by its first argument reads as its second in the child.
const testchild::Role kReadSetting("ChildProcesses.readSetting", [](const testchild::Args& args) {
  return args.size() == 2 && platform::Settings::lookUp(args[0]) == args[1];
});

// Answers true, or, given "hang", says so on standard error and waits for what never comes.
const testchild::Role kAnswerOrHang("ChildProcesses.answerOrHang", [](const testchild::Args& args) {
  if (args.empty() || args[0] != "hang") return true;
  std::fputs("waiting for a word that never comes\n", stderr);
  for (;;) ::pause();
});

// Waits 0.2 s for a child that does not end while poll refuses every descriptor (under a limit of
// no open files it fails with EINVAL): answers whether poll did fail, and the wait ended at its
// deadline all the same, the child killed and reaped.
const testchild::Role kWaitWhilePollFails("ChildProcesses.waitWhilePollFails", [](const testchild::Args&) {
  pid_t pid = -1;
  if (testchild::startChild(testchild::ChildStart({"/usr/bin/tail", "-f", "/dev/null"}), pid) != 0) return false;
  const int ended = testchild::endOf(pid);
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const rlimit none{0, files.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &none);
  pollfd probe{ended, POLLIN, 0};
  const bool pollFails = ::poll(&probe, 1, 0) < 0 && errno == EINVAL;
  const int status = testchild::waitUntil(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(200), ended);
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (ended >= 0) ::close(ended);
  const bool reaped = ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
  if (!pollFails) std::fputs("poll did not fail under a limit of no open files\n", stderr);
  if (status != -1 || !reaped) std::fprintf(stderr, "the wait answered %d; reaped: %d\n", status, reaped);
  return pollFails && status == -1 && reaped;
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
  killed.limit = std::chrono::seconds(5);  // from the go: the children's start is not counted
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

// A child reads the settings the test set in its process's table (the environment of the test's
// process holds none of them): they are in the environment it is started with.
TEST(ChildProcesses, ReadTheSettingsOfTheTest) {
  platform::testkit::TestEnvironment env;
  testsupport::ScopedSettings settings{{{"VELNORIA_CHILD_TEST_SETTING", "set by the test"}}};
  ASSERT_EQ(std::getenv("VELNORIA_CHILD_TEST_SETTING"), nullptr);
  EXPECT_TRUE(testchild::runTogether(kReadSetting, {{"VELNORIA_CHILD_TEST_SETTING", "set by the test"}}));
  EXPECT_FALSE(testchild::runTogether(kReadSetting, {{"VELNORIA_CHILD_TEST_SETTING", "anything else"}}));
}

// A program run by a test or a benchmark (testchild::runProgram) answers how it ended and what it
// wrote, in the environment it was given; one that does not end within the limit is killed with
// what it started, and named with what it wrote.
TEST(ChildProcesses, AProgramRunsWithinItsLimit) {
  const std::vector<std::string> environment{"VELNORIA_GIVEN=given"};
  const struct {
    const char* what;
    std::string command;
    int status;
    std::string output;
  } cases[] = {
      {"ends well", "printf '%s' \"$VELNORIA_GIVEN\"", 0, "given"},
      {"with its errors", "echo out; echo err >&2; exit 3", 3, "out\nerr\n"},
      {"ended by a signal", "echo going; kill -TERM $$", 128 + SIGTERM, "going\n"},
      {"without the test's environment", "printf '%s' \"${HOME-none}\"", 0, "none"},
  };
  for (const auto& c : cases) {
    const auto run = testchild::runProgram({{"/bin/sh", "-c", c.command}, environment}, std::chrono::seconds(60));
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
    EXPECT_FALSE(run.overLimit) << c.what;
    EXPECT_EQ(run.failure, "") << c.what;
  }
  testchild::Program apart{{"/bin/sh", "-c", "echo out; echo err >&2"}, environment};
  apart.errorsJoined = false;
  const auto kept = testchild::runProgram(apart, std::chrono::seconds(60));
  EXPECT_EQ(kept.output, "out\n");
  EXPECT_EQ(kept.errors, "err\n");

  const auto missing = testchild::runProgram({{"/no/such/program"}, environment}, std::chrono::seconds(60));
  EXPECT_EQ(missing.status, -1);
  EXPECT_FALSE(missing.overLimit);
  EXPECT_EQ(missing.failure.rfind("/no/such/program was not started: ", 0), 0u) << missing.failure;
}

// Every child of a test or a benchmark starts through one helper: its output to a memfd or to files,
// its errors apart or joined, the program looked for on the PATH or taken as a path, in a process
// group of its own or in the test's.
TEST(ChildProcesses, AChildStartsWithItsOutputWhereItIsSentInTheGroupAsked) {
  platform::testkit::TestEnvironment env;
  const std::string folder = env.homeFolder();
  const int memfd = ::memfd_create("child-test-output", MFD_CLOEXEC);
  ASSERT_GE(memfd, 0);
  using testchild::ChildStream;
  // A child of the arguments, its output and errors sent as given, looked for on the PATH or not,
  // in a group of its own or not.
  const auto child = [](std::vector<std::string> arguments, ChildStream output, ChildStream errors = {},
                        bool searchPath = false, bool ownGroup = true) {
    testchild::ChildStart start(std::move(arguments), {"PATH=/usr/bin:/bin"});
    start.output = std::move(output);
    start.errors = std::move(errors);
    start.searchPath = searchPath;
    start.ownGroup = ownGroup;
    return start;
  };
  const std::vector<std::string> both{"/bin/sh", "-c", "echo out; echo err >&2"};
  const std::vector<std::string> bare{"sh", "-c", "echo found"};
  const struct {
    const char* what;
    testchild::ChildStart start;
    int started;                 // startChild's answer
    std::string output, errors;  // what the child wrote where it was sent
  } cases[] = {
      {"to files apart", child(both, ChildStream::toFile(folder + "/out-1"), ChildStream::toFile(folder + "/err-1")),
       0, "out\n", "err\n"},
      {"to a file, errors joined", child(both, ChildStream::toFile(folder + "/out-2")), 0, "out\nerr\n", ""},
      {"to a memfd, errors joined, in the test's group", child(both, ChildStream::toDescriptor(memfd), {}, false, false),
       0, "out\nerr\n", ""},
      {"found on the PATH", child(bare, ChildStream::toFile(folder + "/out-3"), {}, true), 0, "found\n", ""},
      {"taken as a path", child(bare, ChildStream::toFile(folder + "/out-4")), ENOENT, "", ""},
  };
  const auto read = [](const testchild::ChildStream& stream) {
    if (stream.descriptor >= 0) return testchild::everythingIn(stream.descriptor);
    std::ifstream in(stream.file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const auto& c : cases) {
    pid_t pid = -1;
    ASSERT_EQ(testchild::startChild(c.start, pid), c.started) << c.what;
    if (c.started != 0) continue;
    // Not reaped yet, so its group can still be asked.
    EXPECT_EQ(::getpgid(pid), c.start.ownGroup ? pid : ::getpgrp()) << c.what;
    EXPECT_EQ(testchild::waitUntil(pid, std::chrono::steady_clock::now() + testchild::kChildLimit), 0) << c.what;
    EXPECT_EQ(read(c.start.output), c.output) << c.what;
    if (c.start.errors.given()) {
      EXPECT_EQ(read(c.start.errors), c.errors) << c.what;
    }
  }
  ::close(memfd);
}

// A wait whose poll fails (on anything but an interruption) still ends at its deadline, instead
// of waiting for the child without a bound.
TEST(ChildProcesses, AWaitWhosePollFailsEndsAtItsDeadline) {
  platform::testkit::TestEnvironment env;
  testchild::detail::Way way;
  way.limit = std::chrono::seconds(20);  // its wait takes 0.2 s; one without a bound is killed here
  EXPECT_EQ(testchild::detail::runChildren(kWaitWhilePollFails.name(), {{}}, way), std::vector<int>{0});
}

TEST(ChildProcesses, AProgramThatDoesNotEndIsKilledWithWhatItStartedAndNamedWithWhatItWrote) {
  // The shell starts a second process, says which, and waits for it: neither ends by itself. Both
  // hold the write end of a pipe, so its read end ends when every process of the program has.
  int alive[2];
  ASSERT_EQ(::pipe2(alive, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(alive[1], F_SETFD, 0), 0);  // handed to the program
  const std::string command = "sleep 1000 & echo \"started $!\"; wait";
  const auto run = testchild::runProgram({{"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin"}}, std::chrono::seconds(2));
  ::close(alive[1]);
  EXPECT_EQ(run.status, -1);
  EXPECT_TRUE(run.overLimit);
  // What it wrote by the limit: its line, or nothing on a machine too busy to start it by then.
  EXPECT_TRUE(run.output.empty() || run.output.rfind("started ", 0) == 0) << run.output;
  EXPECT_EQ(run.failure, "/bin/sh -c " + command + " did not end within 2 s and was killed\nIt wrote:\n" +
                             (run.output.empty() ? "(nothing)\n" : run.output));
  // What it started went with it.
  pollfd ends{alive[0], POLLIN, 0};
  char c;
  EXPECT_TRUE(::poll(&ends, 1, 60000) == 1 && ::read(alive[0], &c, 1) == 0) << "a process it started still runs";
  ::close(alive[0]);
}
