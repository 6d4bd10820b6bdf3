/*
 * Replaces, reads and sets aside whole files, and locks a store's folder, reporting failures
 * through errno. writeFileAtomically fills a file from createUniqueFile and renames it over the
 * target, so a reader opens either the old file or the new one. The functions take no lock
 * themselves: a caller holds a FolderLock around its own read and write.
 */
#include "platform/home/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/home/InjectedFaults.h"

namespace platform {
int createUniqueFile(std::string& pattern) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t kSuffix = 6;
  if (pattern.size() < kSuffix || pattern.compare(pattern.size() - kSuffix, kSuffix, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static thread_local std::mt19937 random{std::random_device{}()};
  // sizeof counts the closing NUL and the bounds are inclusive, so 63 - 2 = 61 is the index of the
  // last of the 62 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kChars) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = pattern.size() - kSuffix; i < pattern.size(); ++i) pattern[i] = kChars[pick(random)];
    const int fd = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try; other errors go straight back to the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = createUniqueFile(tmp);
  if (fd < 0) return false;
  int failure = 0;  // the errno of the first step that failed
  auto step = [&failure](bool ok) {
    // close still runs after a failed step, so the first errno is the one kept; EIO stands in when
    // errno is 0.
    if (!ok && !failure) failure = errno ? errno : EIO;
    return ok;
  };
  // Unlike the mode given to open, this one is not narrowed by the umask.
  bool ok = step(::fchmod(fd, mode) == 0);
  if (ok && faultInjected(FaultSite::FileWrite, path)) {
    errno = ENOSPC;
    ok = step(false);
  }
  size_t off = 0;
  while (ok && off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so one is supplied before the step is recorded.
    if (n == 0) errno = ENOSPC;
    if (!step(n > 0)) ok = false;
    else off += static_cast<size_t>(n);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (ok) ok = step(::fsync(fd) == 0);
  if (!step(::close(fd) == 0)) ok = false;
  if (ok) ok = step(::rename(tmp.c_str(), path.c_str()) == 0);
  if (!ok) {
    ::unlink(tmp.c_str());
    // unlink may have changed errno, so the recorded one is put back.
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
  // "a.db" gives ".", "/a.db" gives "/", and "/x/a.db" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    // locked() and the destructor both go by fd_, so this also prevents a second close.
    fd_ = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets go of the lock
}

}  // namespace platform
