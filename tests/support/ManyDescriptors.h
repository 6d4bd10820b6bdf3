#pragma once
// Many descriptors held open for as long as the object lives, so that a process holds thousands
// of them (the sockets opened meanwhile are numbered past them): the soft limit of open
// descriptors is raised as needed (and put back at the end). Where the hard limit is too low,
// nothing more is opened and why() says so.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The descriptors the process has open.
inline std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* open = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(open)) count += entry->d_name[0] != '.';
    ::closedir(open);
  }
  return count;
}

class ManyDescriptors {
 public:
  // `count` descriptors more, each made by `open` (-1: it could not), /dev/null opened for
  // reading unless given.
  explicit ManyDescriptors(std::size_t count, const std::function<int()>& open = [] {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }) {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    // Room for the caller's own sockets and a server's besides.
    const rlim_t needed = static_cast<rlim_t>(openDescriptors() + count + 256);
    if (before_.rlim_max != RLIM_INFINITY && before_.rlim_max < needed) {
      why_ = "the hard limit of open descriptors is " + std::to_string(before_.rlim_max) + ", below the " +
             std::to_string(needed) + " needed";
      return;
    }
    if (before_.rlim_cur != RLIM_INFINITY && before_.rlim_cur < needed) {
      rlimit raised = before_;
      raised.rlim_cur = needed;
      if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        why_ = "the soft limit of open descriptors could not be raised to " + std::to_string(needed);
        return;
      }
      raised_ = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const int fd = open();
      if (fd < 0) {
        why_ = "only " + std::to_string(i) + " descriptors could be opened";
        return;
      }
      held_.push_back(fd);
    }
  }
  ~ManyDescriptors() {
    for (int fd : held_) ::close(fd);
    if (raised_) ::setrlimit(RLIMIT_NOFILE, &before_);
  }
  ManyDescriptors(const ManyDescriptors&) = delete;
  ManyDescriptors& operator=(const ManyDescriptors&) = delete;

  // Empty when the descriptors are open.
  const std::string& why() const { return why_; }

 private:
  rlimit before_{};
  bool raised_ = false;
  std::vector<int> held_;
  std::string why_;
};

}  // namespace testsupport
