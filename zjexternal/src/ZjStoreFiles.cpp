/*
 * Gives stores their folder path, a process-wide lock per file path, a way to set an unreadable
 * file aside, and a log line on standard error. The lock is only handed out here; the caller does
 * the locking, and moveStoreFileAside takes none itself.
 */
#include "zjexternal/src/ZjStoreFiles.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/home/AtomicFile.h"
#include "platform/home/AppHome.h"

namespace zjexternal {

std::string storeFolder(const std::string& folderName) {
  return platform::AppHome::lookUpFolder(platform::AppHome::library() + "/" + folderName);
}

std::recursive_mutex& storeFileLock(const std::string& path) {
  // Never freed: store objects may be used by threads that outlive static destruction.
  static auto* registryLock = new std::mutex();
  static auto* locks = new std::map<std::string, std::unique_ptr<std::recursive_mutex>>();
  std::lock_guard<std::mutex> guard(*registryLock);
  // Entries are never erased and each mutex has its own allocation, so the returned reference
  // stays valid while the map grows. The path text is the key: two spellings of one file would get
  // two locks.
  std::unique_ptr<std::recursive_mutex>& slot = (*locks)[path];
  if (!slot) slot = std::make_unique<std::recursive_mutex>();
  return *slot;
}

bool moveStoreFileAside(const std::string& path, std::initializer_list<const char*> companionSuffixes) {
  const bool moved = platform::moveFileAside(path);
  if (!moved) {
    storeLog("%s is unreadable and cannot be moved aside: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  storeLog("%s is unreadable; kept as %s.unreadable", path.c_str(), path.c_str());
  for (const char* suffix : companionSuffixes) {
    // A companion that is not there has nothing to keep.
    if (!platform::moveFileAside(path + suffix) && errno != ENOENT)
      storeLog("%s%s cannot be moved aside: %s", path.c_str(), suffix, std::strerror(errno));
  }
  return true;
}

void storeLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // A message longer than 1023 bytes is cut off, still with its terminating null.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "zjexternal: %s\n", line);
}

}  // namespace zjexternal
