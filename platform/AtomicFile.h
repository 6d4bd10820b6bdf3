#pragma once
// Whole-file replacement that never leaves a half-written file behind, and setting aside a
// file that cannot be read (never overwritten by an empty one). Part of the home-folder
// library, so the native layers can use it too.
#include <string>

namespace platform {

// Writes the bytes to a temporary file beside `path` (flushed to the disk), then renames it over
// `path`; the file gets the given mode. False (and nothing changed at `path`) when any step fails.
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);

// Keeps an unreadable file for inspection: renames `path` to "<path>.unreadable" (replacing an
// older one). True when it was moved.
bool moveFileAside(const std::string& path);

}  // namespace platform
