#pragma once
// The temporary folder where the benchmarks make the folders of their runs (the one
// std::filesystem::temp_directory_path names: TMPDIR, else /tmp), and the check that every
// benchmark making them runs before Google Benchmark starts. A folder that is missing or cannot be
// written is then told at once as the program's FAILED line, with why, and the program ends with
// status 1, instead of ending by an exception in the middle of a run (status 134).
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

namespace detail {

// The setting that names the temporary folder, as temp_directory_path reads them: NAME=VALUE, or
// the folder it falls back to.
inline std::string temporaryFolderSetting() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = std::getenv(name)) return std::string(name) + "=" + value;
  }
  return "/tmp";
}

}  // namespace detail

// A fresh folder `prefix`-XXXXXX in the temporary folder, its path; empty when none can be made
// (why in *why, when given).
inline std::string makeTemporaryFolder(const std::string& prefix, std::string* why = nullptr) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    if (why) *why = "the temporary folder (" + detail::temporaryFolderSetting() + ") is no folder: " + error.message();
    return "";
  }
  std::string path = (folder / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(path.data())) {
    if (why) *why = "no folder can be made in the temporary folder " + folder.string() + ": " + std::strerror(errno);
    return "";
  }
  return path;
}

// Before Google Benchmark starts: true when a folder can be made in the temporary folder (one is
// made and removed); else prints FAILED with why, and the program ends with status 1.
inline bool temporaryFolderUsable() {
  std::string why;
  const std::string probe = makeTemporaryFolder("velnoria-bench-check", &why);
  if (probe.empty()) {
    std::printf("FAILED, nothing measured: %s (set TMPDIR to a folder that can be written, or unset it for /tmp)\n",
                why.c_str());
    return false;
  }
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return true;
}

}  // namespace bench
