#pragma once
// What the key-value and record stores share: their folders below the application's Library
// folder, one lock per store file, moving an unreadable file aside, and their log.
#include <mutex>
#include <string>

namespace zjexternal {

// <Library>/<folderName>, created with any missing parents; the path is returned either way
// (a store whose folder cannot be made fails at its first write).
std::string storeFolder(const std::string& folderName);

// The one lock of the store file at `path`, for the whole process: every open, read, write and
// flush of that file by any store object on any thread takes it. Recursive, so that a thread
// holding it for a read-modify-write may still use its store objects. Stores take no other lock
// while holding it.
std::recursive_mutex& storeFileLock(const std::string& path);

// Renames an unreadable store file to "<path>.unreadable" (replacing an older one), with the
// companion files named by the suffixes (e.g. SQLite's "-journal"), so that it is kept for
// inspection instead of being overwritten. False when the file could not be moved.
[[nodiscard]] bool moveStoreFileAside(const std::string& path, std::initializer_list<const char*> companionSuffixes = {});

// A line to the system log (standard error here).
void storeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zjexternal
