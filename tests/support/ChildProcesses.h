#pragma once
// Work run in child processes, for tests of what two processes sharing one home do to its files,
// of a process that is killed, and of one without root's rights.
//
// A child is the test program started afresh (posix_spawn of the program's own file), never a
// fork of the test's process: a fork copies only the thread that calls it, so a lock that another
// thread (a queue worker, a timer, what an earlier case left running) held at that moment stays
// held in the child for ever. The child's work is a role: a function registered under a name by
// an object at namespace scope. The program started with a role's name in VELNORIA_TEST_CHILD
// runs that role before GoogleTest runs any case, and ends with _exit, so nothing of the test
// machinery runs in it. A role makes no test assertions: what it answers is the result. A child
// shares the test's home folder (VELNORIA_HOME is set to the one the test uses), gets the test's
// settings (platform::Settings) in its environment and its arguments as texts. What it writes to
// standard error is shown on the test's once it has ended; a child that does not end within two
// minutes (tests/support/ChildWait.h) is killed, and the test fails naming its role and what it
// wrote.
//
//   const testchild::Role kWriteKeys("StoreTest.writeKeys", [](const testchild::Args& args) {
//     return writeKeys(args.at(0));
//   });
//   ASSERT_TRUE(testchild::runTogether(kWriteKeys, {{"p0"}, {"p1"}}));
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/home/AppHome.h"
#include "platform/home/Settings.h"
#include "tests/support/ChildWait.h"

namespace testchild {

using Args = std::vector<std::string>;
using Work = bool (*)(const Args& args);

namespace detail {

// The settings a child is started with: the role, its arguments (…_ARG_0, …_ARG_1, ...), the two
// pipe ends of the start ("READY,GO": it says it is ready on the first, then waits for the second
// to close), the folder it takes over before it gives up root's rights, and whether it is killed
// once its work is done.
inline constexpr const char* kRole = "VELNORIA_TEST_CHILD";
inline constexpr const char* kArgument = "VELNORIA_TEST_CHILD_ARG_";
inline constexpr const char* kStart = "VELNORIA_TEST_CHILD_START";
inline constexpr const char* kUnprivileged = "VELNORIA_TEST_CHILD_UNPRIVILEGED";
inline constexpr const char* kKilled = "VELNORIA_TEST_CHILD_KILLED";

inline std::map<std::string, Work>& roles() {
  static std::map<std::string, Work> registered;
  return registered;
}

// Hands `folder` and everything in it to the user and group "nobody" (65534) and takes that
// identity, when the process runs as root (which reads any file whatever its permissions).
inline bool giveUpRootsRights(const std::string& folder) {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  std::error_code ec;
  if (::chown(folder.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  return !ec && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// The child's side: runs the role named by the settings and ends the process.
[[noreturn]] inline void runRole(const std::string& name) {
  const auto role = roles().find(name);
  if (role == roles().end()) {
    std::fprintf(stderr, "no child role named %s in this program\n", name.c_str());
    ::_exit(2);
  }
  Args args;
  for (int i = 0; const char* arg = std::getenv((kArgument + std::to_string(i)).c_str()); ++i) args.push_back(arg);
  int ready = -1, go = -1;
  const char* start = std::getenv(kStart);
  if (!start || std::sscanf(start, "%d,%d", &ready, &go) != 2) ::_exit(2);
  const char started = 1;
  if (::write(ready, &started, 1) != 1) ::_exit(2);
  ::close(ready);
  char c;
  for (ssize_t n; (n = ::read(go, &c, 1)) > 0 || (n < 0 && errno == EINTR);) {
  }  // the parent closing its end lets every child go at once
  ::close(go);
  if (const char* folder = std::getenv(kUnprivileged); folder && !giveUpRootsRights(folder)) ::_exit(1);
  const bool done = role->second(args);
  if (done && std::getenv(kKilled)) ::kill(::getpid(), SIGKILL);
  ::_exit(done ? 0 : 1);
}

// Takes over a program started as a child, once every static object is made and before any case.
class RoleRunner : public ::testing::EmptyTestEventListener {
 public:
  explicit RoleRunner(std::string name) : name_(std::move(name)) {}
  void OnTestProgramStart(const ::testing::UnitTest&) override { runRole(name_); }

 private:
  std::string name_;
};

struct Way {
  std::string unprivilegedFolder;  // empty: the child keeps the test's rights
  bool killed = false;
  // How long the children may take to end once they go: long enough for the slowest role under
  // ThreadSanitizer on two busy cores. A child past it is killed, and the test fails naming its
  // role and what it wrote to standard error. Starting, up to saying it is ready, is bounded by
  // kChildLimit whatever this says: a start of the test program takes seconds on a busy machine,
  // and a short limit here is for a role that does not end.
  std::chrono::milliseconds limit = kChildLimit;
};

// One child as the test sees it: its process, a descriptor that becomes readable when it ends,
// and the file that holds what it writes to standard error.
struct Child {
  pid_t pid = -1;
  int ended = -1;
  int errors = -1;
};

// What a child wrote to standard error so far.
inline std::string errorsOf(const Child& child) { return everythingIn(child.errors); }

// Waits for the child to end until the deadline; its exit status, or 128 plus the signal that
// ended it, or -1 when the deadline passed first (it is then killed).
inline int waitForChild(const Child& child, std::chrono::steady_clock::time_point deadline) {
  return waitUntil(child.pid, deadline, child.ended);
}

// Starts one child a set of arguments and waits for them all; each one's exit status, or 128
// plus the signal that ended it, or -1 for a child that did not start, never reached its role or
// did not end within the way's limit once it went (the test then fails, naming the child's role
// and what it wrote to standard error). What each child wrote to standard error is shown on the
// test's own.
inline std::vector<int> runChildren(const std::string& role, const std::vector<Args>& children, const Way& way) {
  std::vector<int> statuses(children.size(), -1);
  std::error_code ec;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).string();  // what ps shows
  if (ec) name = "/proc/self/exe";
  int ready[2], go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return statuses;
  if (::pipe2(go, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return statuses;
  }
  std::vector<std::string> shared{std::string(kRole) + "=" + role, "VELNORIA_HOME=" + platform::AppHome::root(),
                                  std::string(kStart) + "=" + std::to_string(ready[1]) + "," + std::to_string(go[0])};
  if (!way.unprivilegedFolder.empty()) shared.push_back(std::string(kUnprivileged) + "=" + way.unprivilegedFolder);
  if (way.killed) shared.push_back(std::string(kKilled) + "=1");
  // The process's settings (its table over its environment) go to the child in its environment.
  for (std::string& setting : platform::Settings::childEnvironment()) {
    if (setting.rfind("VELNORIA_HOME=", 0) != 0 && setting.rfind(kRole, 0) != 0) shared.push_back(std::move(setting));
  }
  std::vector<Child> started(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    Child& child = started[i];
    child.errors = ::memfd_create("test-child-errors", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);  // GoogleTest's greeting
    if (child.errors >= 0) posix_spawn_file_actions_adddup2(&actions, child.errors, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ready[1], ready[1]);  // kept open across the exec
    posix_spawn_file_actions_adddup2(&actions, go[0], go[0]);
    std::vector<std::string> settings = shared;
    for (std::size_t a = 0; a < children[i].size(); ++a)
      settings.push_back(kArgument + std::to_string(a) + "=" + children[i][a]);
    std::vector<char*> envp;
    for (auto& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string noCase = "--gtest_filter=-*";  // no case runs, should the role not take over
    char* argv[] = {name.data(), noCase.data(), nullptr};
    // The program's own file, as the kernel holds it: the same even when the build has replaced it.
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (child.pid > 0) child.ended = endOf(child.pid);
  }
  ::close(ready[1]);
  ::close(go[0]);
  // Every child says it is ready (a child that ends first closes its end all the same); then all
  // go. Should they not all have said so within the start's limit, none goes: they are all killed.
  const auto readyBy = std::chrono::steady_clock::now() + kChildLimit;
  std::size_t readyCount = 0;
  bool allReady = false;
  for (char c;;) {
    pollfd readable{ready[0], POLLIN, 0};
    const int n = ::poll(&readable, 1, millisecondsTo(readyBy));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const ssize_t got = ::read(ready[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      allReady = got == 0;
      break;
    }
    ++readyCount;
  }
  ::close(ready[0]);
  if (!allReady)
    for (const Child& child : started)
      if (child.pid > 0) ::kill(child.pid, SIGKILL);
  const auto endBy = std::chrono::steady_clock::now() + way.limit;
  ::close(go[1]);
  std::string killed;  // the children killed at the limit, each with what it wrote
  for (std::size_t i = 0; i < children.size(); ++i) {
    Child& child = started[i];
    if (child.pid > 0) statuses[i] = waitForChild(child, endBy);
    const std::string errors = child.errors >= 0 ? errorsOf(child) : "";
    if (child.pid > 0 && (!allReady || statuses[i] < 0)) {
      std::string arguments;
      for (const auto& a : children[i]) arguments += (arguments.empty() ? "" : ", ") + a;
      killed += "\n- the child of arguments (" + arguments + "), which wrote to standard error:\n" + errors;
    } else if (!errors.empty()) {
      std::fprintf(stderr, "%s", errors.c_str());
    }
    if (child.ended >= 0) ::close(child.ended);
    if (child.errors >= 0) ::close(child.errors);
  }
  if (!killed.empty())
    ADD_FAILURE() << "children of role " << role << " did not "
                  << (allReady ? std::string("end") : "all say they were ready (" + std::to_string(readyCount) + " of " +
                                                          std::to_string(children.size()) + " did)")
                  << " within " << std::chrono::duration<double>(allReady ? way.limit : kChildLimit).count()
                  << " s and were killed:" << killed;
  // A child that never reached its role, or a start killed at the limit (even one where every
  // child had said it was ready), answers nothing: not even a death by SIGKILL asked for.
  if (!allReady || readyCount != children.size()) statuses.assign(children.size(), -1);
  return statuses;
}

}  // namespace detail

// Work for a child process, registered under `name` (unique in the program) when the program
// starts: define it at namespace scope.
class Role {
 public:
  Role(const char* name, Work work) : name_(name) {
    if (!detail::roles().emplace(name_, work).second) {
      std::fprintf(stderr, "two child roles named %s\n", name);
      std::abort();
    }
    static const bool runnerAdded = [] {
      if (const char* role = std::getenv(detail::kRole))
        ::testing::UnitTest::GetInstance()->listeners().Append(new detail::RoleRunner(role));
      return true;
    }();
    (void)runnerAdded;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Runs the role in one child process per set of arguments; the children start their work at
// once, when every one of them is ready. True when every child's work answered true.
inline bool runTogether(const Role& role, const std::vector<Args>& children) {
  bool ok = !children.empty();
  for (int status : detail::runChildren(role.name(), children, {})) ok = ok && status == 0;
  return ok;
}

// Runs the role in one child process per set of arguments, all started together, and answers
// how each one ended: its exit status, 128 plus the signal that ended it, or -1 for one that did
// not start.
inline std::vector<int> runEach(const Role& role, const std::vector<Args>& children) {
  return detail::runChildren(role.name(), children, {});
}

// Runs the role in one child process without the rights of root: when the tests run as root, the
// child first hands `folder` and everything in it to the user and group "nobody" (65534) and takes
// that identity. True when the work answered true.
inline bool runUnprivileged(const std::string& folder, const Role& role, const Args& args = {}) {
  return detail::runChildren(role.name(), {args}, {folder, false}) == std::vector<int>{0};
}

// Runs the role in one child process, which is then killed (SIGKILL: no exit handlers, no
// destructors, nothing flushed or closed on the way out), as a process that the system ends. True
// when the work answered true and the child died of the signal.
inline bool runThenKilled(const Role& role, const Args& args = {}) {
  return detail::runChildren(role.name(), {args}, {"", true}) == std::vector<int>{128 + SIGKILL};
}

}  // namespace testchild
