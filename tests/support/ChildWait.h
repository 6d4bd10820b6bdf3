#pragma once
// Child processes of tests and benchmarks waited for within a limit: a child that has not ended
// by then is killed (with what it started, when it leads a process group of its own), and what is
// told of it names the child and what it wrote, instead of a test or a benchmark that waits for
// ever. No GoogleTest here: the benchmarks use it too.
//
//   const auto run = testchild::runProgram({{"/bin/sh", "-c", command}, platform::Settings::childEnvironment()},
//                                          std::chrono::seconds(120));
//   EXPECT_EQ(run.status, 0) << run.failure << run.output;
//
// The wait watches the child through a pidfd (Linux 5.3 and later); where the system has none, or
// poll fails on it, it looks every 10 ms, still within the limit. Every child of a test or a
// benchmark is started by startChild (standard input from /dev/null, its output to a memfd or to
// files, in a process group of its own or not).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testchild {

// How long a test waits for a child of its own: long enough for the slowest child of a test (a
// role, the program with a script) under ThreadSanitizer on two busy cores.
inline constexpr std::chrono::seconds kChildLimit{120};
// How long a benchmark waits for a child: the program with a script under callgrind, which runs
// it some fifty times slower, on a busy machine.
inline constexpr std::chrono::minutes kBenchmarkChildLimit{30};

// A descriptor that becomes readable when the child ends, or -1 where the system gives none.
inline int endOf(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The milliseconds from now to the deadline, for poll (0 once it has passed).
inline int millisecondsTo(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Waits for the child `pid` to end until the deadline (`ended` its pidfd, or -1 to open one here).
// Its exit status, or 128 plus the signal that ended it; -1 when the deadline passed first (it is
// then killed with SIGKILL, and its process group with it when it leads one) or it could not be
// waited for.
inline int waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int ended = -1) {
  const bool own = ended < 0;
  if (own) ended = endOf(pid);
  bool inTime = true, watched = false;
  if (ended >= 0) {
    int n;
    short seen = 0;
    do {
      pollfd watching{ended, POLLIN, 0};
      n = ::poll(&watching, 1, millisecondsTo(deadline));
      seen = watching.revents;
    } while (n < 0 && errno == EINTR);
    if (own) ::close(ended);
    // Ended or past the deadline; a failed poll, or a descriptor it refuses, leaves the looking below.
    watched = n == 0 || (n > 0 && (seen & POLLIN) != 0);
    inTime = n != 0;
  }
  if (!watched) {
    for (int status = 0;;) {  // no pidfd to watch: look again every 10 ms
      const pid_t waited = ::waitpid(pid, &status, WNOHANG);
      if (waited == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (waited < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() >= deadline) {
        inTime = false;
        break;
      }
      ::poll(nullptr, 0, 10);
    }
  }
  if (!inTime) {
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid || !inTime) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything written to the descriptor (a memfd) from its start.
inline std::string everythingIn(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// Where a child's standard output or standard error goes: a descriptor of this process (a memfd),
// or a file made afresh (mode 0600). Standard output given neither stays this process's; standard
// error given neither goes where the output goes.
struct ChildStream {
  int descriptor = -1;
  std::string file;
  static ChildStream toDescriptor(int descriptor) {
    ChildStream stream;
    stream.descriptor = descriptor;
    return stream;
  }
  static ChildStream toFile(std::string file) {
    ChildStream stream;
    stream.file = std::move(file);
    return stream;
  }
  bool given() const { return descriptor >= 0 || !file.empty(); }
};

// A child to start: its arguments (the first the program) and its whole environment ("NAME=value"
// entries), where its output and errors go (its standard input is /dev/null), whether the program
// is looked for on the PATH when it holds no "/" (posix_spawnp) or taken as a path (posix_spawn),
// and whether it leads a process group of its own (so that waitUntil kills what it started too).
struct ChildStart {
  explicit ChildStart(std::vector<std::string> arguments, std::vector<std::string> environment = {})
      : arguments(std::move(arguments)), environment(std::move(environment)) {}
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  ChildStream output;
  ChildStream errors;
  bool searchPath = false;
  bool ownGroup = true;
};

// Starts the child: 0 with its process in `pid`, or the error number that kept it from starting.
inline int startChild(const ChildStart& start, pid_t& pid) {
  if (start.arguments.empty()) return EINVAL;
  std::vector<std::string> arguments = start.arguments, environment = start.environment;
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int failed = posix_spawn_file_actions_init(&actions)) return failed;
  if (const int failed = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return failed;
  }
  // Each step runs while those before it succeeded; the first failure is the answer.
  int failed = 0;
  const auto step = [&failed](const auto& call) {
    if (failed == 0) failed = call();
  };
  const auto send = [&](const ChildStream& to, int target) {
    step([&] {
      return to.descriptor >= 0 ? posix_spawn_file_actions_adddup2(&actions, to.descriptor, target)
                                : posix_spawn_file_actions_addopen(&actions, target, to.file.c_str(),
                                                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
    });
  };
  if (start.output.given()) send(start.output, STDOUT_FILENO);
  if (start.errors.given()) send(start.errors, STDERR_FILENO);
  else step([&] { return posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO); });
  // Standard input last, so that an output descriptor that happens to be 0 has been moved first.
  step([&] { return posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0); });
  if (start.ownGroup) {
    step([&] { return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP); });
    step([&] { return posix_spawnattr_setpgroup(&attributes, 0); });
  }
  const auto spawn = start.searchPath ? posix_spawnp : posix_spawn;
  step([&] { return spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()); });
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed;
}

// A program to run: its arguments (the first the program, found on the PATH unless it holds a
// "/") and its whole environment ("NAME=value" entries; platform::Settings::childEnvironment()
// gives the process's own settings).
struct Program {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  bool errorsJoined = true;  // standard error joined to the output; else kept apart
};

struct ProgramEnd {
  int status = -1;          // exit status, 128 plus the signal; -1: not started, or killed at the limit
  bool overLimit = false;   // killed at the limit
  std::string output;       // standard output (and error, when joined)
  std::string errors;       // standard error, when kept apart
  std::string failure;      // empty, or why it has no status: the program named, with what it wrote
};

// The arguments as one line, to name a child.
inline std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& a : arguments) line += (line.empty() ? "" : " ") + a;
  return line;
}

// The line that names a child killed at the limit: its command and the limit.
inline std::string overLimitLine(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  std::ostringstream line;
  line << commandLine(arguments) << " did not end within " << std::chrono::duration<double>(limit).count()
       << " s and was killed\n";
  return line.str();
}

// What a child killed at the limit is told as: the line that names it, and what it wrote.
inline std::string overLimitText(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                                 const std::string& wrote) {
  return overLimitLine(arguments, limit) + "It wrote:\n" + (wrote.empty() ? "(nothing)\n" : wrote);
}

// Runs the program in a process group of its own, standard input from /dev/null, its output kept;
// waits for it until `limit` has passed, then kills it and what it started.
inline ProgramEnd runProgram(const Program& program, std::chrono::milliseconds limit) {
  ProgramEnd end;
  const std::string command = commandLine(program.arguments);
  if (program.arguments.empty()) {
    end.failure = "no program to run";
    return end;
  }
  const int output = ::memfd_create("child-output", MFD_CLOEXEC);
  const int errors = program.errorsJoined ? -1 : ::memfd_create("child-errors", MFD_CLOEXEC);
  if (output < 0 || (!program.errorsJoined && errors < 0)) {
    if (output >= 0) ::close(output);
    if (errors >= 0) ::close(errors);
    end.failure = command + " was not started: no file for its output";
    return end;
  }
  pid_t pid = 0;
  ChildStart start(program.arguments, program.environment);
  start.output = ChildStream::toDescriptor(output);
  start.errors = ChildStream::toDescriptor(errors);  // -1: joined to the output
  start.searchPath = true;
  const int spawned = startChild(start, pid);
  if (spawned == 0) {
    end.status = waitUntil(pid, std::chrono::steady_clock::now() + limit);
    end.overLimit = end.status < 0;
  }
  end.output = everythingIn(output);
  if (errors >= 0) end.errors = everythingIn(errors);
  ::close(output);
  if (errors >= 0) ::close(errors);
  if (spawned != 0) end.failure = command + " was not started: " + std::strerror(spawned) + "\n";
  else if (end.overLimit) end.failure = overLimitText(program.arguments, limit, end.output + end.errors);
  return end;
}

}  // namespace testchild
