#pragma once
// A value tree kept under a key in a keyed-archive file.
#include <string>

#include "platform/core/Values.h"

namespace foundation {

// Archives the value under `key` and writes the archive to `path` atomically; false when the
// value cannot be archived or the file cannot be written.
bool writeArchiveFileForKey(const Id& value, const std::string& path, const std::string& key);
// The object stored under `key` in the archive file at `path`; null when the file is missing
// or unreadable or the key is absent.
Id readArchiveFileForKey(const std::string& path, const std::string& key);

}  // namespace foundation
