/*
 * Reserves a uniquely named file beside the target path, then either renames it over the target or
 * removes it on destruction.
 */
#include "member/core/ZjPictureFile.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/home/AtomicFile.h"

namespace zjmember {

ZjPictureFile::ZjPictureFile(std::string path) : path_(std::move(path)) {
  std::string pattern = path_ + ".XXXXXX";
  // The call rewrites the pattern to the name it created; only that name is kept, so the
  // descriptor is closed.
  const int fd = platform::createUniqueFile(pattern);
  if (fd < 0) return;
  ::close(fd);
  temporaryPath_ = pattern;
}

ZjPictureFile::~ZjPictureFile() {
  if (!temporaryPath_.empty()) std::remove(temporaryPath_.c_str());
}

bool ZjPictureFile::install() {
  if (temporaryPath_.empty()) return false;
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) return false;
  // With the name cleared the destructor removes nothing, and a second install returns false.
  temporaryPath_.clear();
  return true;
}

}  // namespace zjmember
