#pragma once
// Work run in child processes, for tests of what two processes sharing one home do to its files.
// A child runs only the work it is given (no test assertions: its exit status is the result) and
// ends with _exit, so nothing of the parent's test machinery runs twice.
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testchild {

// Runs work(0) .. work(count - 1) in `count` child processes that start together, and waits for
// them; true when every child's work returned true.
inline bool runTogether(int count, const std::function<bool(int)>& work) {
  int start[2];
  if (::pipe(start) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      char c;
      while (::read(start[0], &c, 1) > 0) {
      }  // the parent closing its end lets every child go at once
      ::_exit(work(i) ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  bool ok = static_cast<int>(children.size()) == count;
  for (pid_t pid : children) {
    int status = 0;
    ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

// Runs the work in one child process without the rights of root (which reads any file whatever
// its permissions): when the tests run as root, the child first hands `folder` and everything in
// it to the user and group "nobody" (65534) and takes that identity. True when the work returned
// true.
inline bool runUnprivileged(const std::string& folder, const std::function<bool()>& work) {
  return runTogether(1, [&](int) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      std::error_code ec;
      if (::chown(folder.c_str(), kNobody, kNobody) != 0) return false;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
      if (ec || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return false;
    }
    return work();
  });
}

// Runs the work in one child process, which is then killed (SIGKILL: no exit handlers, no
// destructors, nothing flushed or closed on the way out), as a process that the system ends. True
// when the work returned true and the child died of the signal.
inline bool runThenKilled(const std::function<bool()>& work) {
  int report[2];
  if (::pipe(report) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const char done = work() ? 1 : 0;
    (void)!::write(report[1], &done, 1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);  // never reached
  }
  ::close(report[1]);
  char done = 0;
  const bool reported = pid > 0 && ::read(report[0], &done, 1) == 1;
  ::close(report[0]);
  int status = 0;
  const bool killed = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return reported && done == 1 && killed;
}

}  // namespace testchild
