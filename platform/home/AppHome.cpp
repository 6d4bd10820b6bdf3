/*
 * Works out the home folder and the standard folders below it, and creates folders on request. The
 * path getters go through root() at each call, so a changed override or setting shows at once.
 * They only build text; a folder is made by ensureFolder, directly or through lookUpFolder.
 */
#include "platform/home/AppHome.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "platform/home/Settings.h"
namespace platform {
namespace {
std::mutex& overrideLock() {
  static std::mutex m;
  return m;
}
std::string& overrideRoot() {
  static std::string r;
  return r;
}
}  // namespace

std::string AppHome::root() {
  {
    std::lock_guard<std::mutex> g(overrideLock());
    // The text is copied into the result while the lock is still held.
    if (!overrideRoot().empty()) return overrideRoot();
  }
  if (auto v = Settings::value("VELNORIA_HOME"); !v.empty()) return v;
  if (auto h = Settings::value("HOME"); !h.empty()) return h + "/.velnoria";
  return "/tmp/velnoria";
}

std::string AppHome::documents() { return root() + "/Documents"; }
std::string AppHome::library() { return root() + "/Library"; }
std::string AppHome::caches() { return library() + "/Caches"; }
std::string AppHome::preferences() { return library() + "/Preferences"; }
std::string AppHome::temporary() { return root() + "/tmp"; }

bool AppHome::ensureFolder(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Starting at pos + 1 steps past the last slash: "/a/b" gives "/a", then "/a/b", and the
    // leading slash never yields an empty part.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // mkdir says EEXIST for a plain file too, so this check tells a folder from a file.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string AppHome::lookUpFolder(const std::string& path) {
  if (!ensureFolder(path)) std::fprintf(stderr, "platform: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
  return path;
}

void AppHome::setRootForTesting(const std::string& path) {
  std::lock_guard<std::mutex> g(overrideLock());
  overrideRoot() = path;
}

}  // namespace platform
