#pragma once
// Whole-file replacement that never leaves a half-written file behind, reading a whole file
// with the reason when it cannot be read, setting aside a file that cannot be read (never
// overwritten by an empty one), and the advisory lock that two processes sharing one home take
// around a read-modify-write of a store file. Part of the home-folder library, so the native
// layers can use it too. Each helper that fails leaves errno as the failing step set it.
#include <string>

namespace platform {

// Writes the bytes to a temporary file beside `path` (flushed to the disk), then renames it over
// `path`; the file gets the given mode. False (and nothing changed at `path`) when any step fails.
// Tests make a write fail as a full disk does (ENOSPC, the temporary file removed, nothing changed
// at the path) through the fault hook (platform/home/InjectedFaults.h): site FileWrite, asked
// with the target path before the bytes are written.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);


// Creates a new file (owner-only, open for writing, close-on-exec) whose name is `pattern` with
// its trailing "XXXXXX" replaced by six random characters, as mkstemp does, and puts the name in
// `pattern`; the descriptor, or -1. Made through open(2) with O_EXCL, which thread checkers
// follow (a descriptor number mkstemp hands out would look like an earlier, closed socket of
// that number to them).
[[nodiscard]] int createUniqueFile(std::string& pattern);

// Keeps an unreadable file for inspection: renames `path` to "<path>.unreadable" (replacing an
// older one). True when it was moved.
[[nodiscard]] bool moveFileAside(const std::string& path);

enum class FileRead {
  Read,     // `bytes` holds the whole file
  Missing,  // there is no file at the path (or no folder above it)
  Failed,   // there is something at the path that cannot be read (permissions, I/O error, a folder)
};
[[nodiscard]] FileRead readWholeFile(const std::string& path, std::string& bytes);

// The advisory lock (flock) of the folder that holds `path`, for a read-modify-write of a store
// file there: read, change, write atomically, all while the lock is held, so that a write by
// another process (or by another store object of this one) in between is not lost. The file is
// replaced by a rename at every write, so the lock is the folder's, which stays. Waits while
// another holder has it. Without the folder (or with a file system that refuses) nothing is
// locked: locked() is false and the caller goes on as before.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
