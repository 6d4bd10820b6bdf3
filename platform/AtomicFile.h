#pragma once
// Whole-file replacement that never leaves a half-written file behind. Part of the home-folder
// library, so the native layers can use it too.
#include <string>

namespace platform {

// Writes the bytes to a temporary file beside `path` (flushed to the disk), then renames it over
// `path`; the file gets the given mode. False (and nothing changed at `path`) when any step fails.
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);

}  // namespace platform
