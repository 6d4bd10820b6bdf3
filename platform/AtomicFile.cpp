#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Creates a temporary file of its own beside `path` (owner-only until fchmod) and names it in
// `tmp`. A plain open with O_EXCL rather than mkstemp: mkstemp opens the descriptor where the
// thread sanitizer cannot see it, which then takes the reuse of a descriptor number that another
// thread closed for a race.
int createTemporary(const std::string& path, std::string& tmp) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string tmp;
  int fd = createTemporary(path, tmp);
  if (fd < 0) return false;
  int failure = 0;  // the errno of the first step that failed
  auto step = [&failure](bool ok) {
    if (!ok && !failure) failure = errno ? errno : EIO;
    return ok;
  };
  bool ok = step(::fchmod(fd, mode) == 0);
  size_t off = 0;
  while (ok && off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (!step(n > 0)) ok = false;
    else off += static_cast<size_t>(n);
  }
  if (ok) ok = step(::fsync(fd) == 0);
  if (!step(::close(fd) == 0)) ok = false;
  if (ok) ok = step(::rename(tmp.c_str(), path.c_str()) == 0);
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = failure;
  }
  return ok;
}

bool moveFileAside(const std::string& path) { return std::rename(path.c_str(), (path + ".unreadable").c_str()) == 0; }

FileRead readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
  char buffer[16384];
  FileRead result = FileRead::Read;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result = FileRead::Failed;
      break;
    }
  }
  const int readErrno = errno;
  ::close(fd);
  if (result == FileRead::Failed) {
    bytes.clear();
    errno = readErrno;
  }
  return result;
}

FolderLock::FolderLock(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets go of the lock
}

}  // namespace platform
