/*
 * Wraps POSIX calls and std::filesystem in a file manager that reports failure by return value,
 * with an optional error object carrying the errno code. Methods check their paths first, so that
 * a missing source or an occupied destination gets a definite code before anything on disk
 * changes. Checks for existence come in two kinds, one following symbolic links and one looking at
 * the link itself, and the choice between them decides how dangling links behave. The rest finds
 * the application's folders, joins paths and stores extended attributes.
 */
#include "platform/core/NSFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/home/AppHome.h"
#include "platform/home/SharedObject.h"
#include "platform/core/PropertyCoding.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPosixDomain[] = "NSPOSIXErrorDomain";

// Fills in the error if the caller wants one and returns false, so that a bool method can end with
// "return fail(...)". Methods that return pointers call it and then return null themselves.
bool fail(NSFileManager::ErrorOut error, int code, const std::string& path) {
  if (error) {
    *error = NSError::make(kPosixDomain, code,
                           NSDictionary::make({{"NSLocalizedDescription", platform::str(std::strerror(code))},
                                               {"NSFilePath", platform::str(path)}}));
  }
  return false;
}

// Looks at the item itself, so a link whose target is gone still counts as existing. Removing,
// copying and moving rely on this to handle such links.
bool lexists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Writes to err on failure alone, so the caller must set it to 0 beforehand. A failure part way
// through drops the names already read and returns an empty list.
std::vector<std::string> sortedEntries(const std::string& folder, int* err) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // The increment that takes an error code ends the loop on a read error, where ++ would throw.
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  if (ec) {
    if (err) *err = ec.value() ? ec.value() : EIO;
    return {};
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::shared_ptr<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains, bool) {
  std::string path;
  if (domains & NSUserDomainMask) {
    switch (directory) {
      case NSDocumentDirectory: path = platform::AppHome::documents(); break;
      case NSLibraryDirectory: path = platform::AppHome::library(); break;
      case NSCachesDirectory: path = platform::AppHome::caches(); break;
    }
  }
  if (path.empty()) return NSArray::make();
  // The look-up also creates the folder, so the caller can write into it at once.
  return NSArray::make({platform::str(platform::AppHome::lookUpFolder(path))});
}

std::string NSHomeDirectory() { return platform::AppHome::root(); }

std::string NSTemporaryDirectory() {
  return platform::AppHome::lookUpFolder(platform::AppHome::temporary()) + "/";
}

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  static auto& slot = platform::SharedObject<NSFileManager>::make();
  return slot.get();
}

bool NSFileManager::fileExistsAtPath(const std::string& path) const { return fileExistsAtPathIsDirectory(path, nullptr); }

// Leaves isDirectory untouched when it returns false, so callers start it off with a value of
// their own.
bool NSFileManager::fileExistsAtPathIsDirectory(const std::string& path, bool* isDirectory) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::shared_ptr<NSArray> NSFileManager::contentsOfDirectoryAtPathError(const std::string& path, ErrorOut error) const {
  bool isDir = false;
  if (!fileExistsAtPathIsDirectory(path, &isDir) || !isDir) {
    // Something that exists but is no folder gives ENOTDIR; nothing at the path gives ENOENT.
    fail(error, lexists(path) ? ENOTDIR : ENOENT, path);
    return nullptr;
  }
  int err = 0;
  auto names = sortedEntries(path, &err);
  if (err) {
    fail(error, err, path);
    return nullptr;
  }
  std::vector<Id> out;
  for (auto& n : names) out.push_back(platform::str(n));
  return NSArray::make(std::move(out));
}

std::shared_ptr<NSArray> NSFileManager::subpathsAtPath(const std::string& path) const {
  bool isDir = false;
  if (!fileExistsAtPathIsDirectory(path, &isDir) || !isDir) return nullptr;
  std::vector<Id> out;
  // Depth first without recursion: (relative folder, its sorted entries, next index).
  struct Level {
    std::string rel;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back(Level{"", sortedEntries(path, nullptr)});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    // The path is built and the index advanced before the push below, which may reallocate the
    // stack and leave top dangling. With a folder "a" holding "b" beside a file "c", the result is
    // "a", "a/b", "c".
    std::string rel = top.rel.empty() ? top.names[top.next] : top.rel + "/" + top.names[top.next];
    ++top.next;
    out.push_back(platform::str(rel));
    struct stat st {};
    std::string full = path + "/" + rel;
    // lstat keeps the walk out of linked folders, so a link to a parent cannot make it loop. A
    // subfolder that cannot be read is still listed, with nothing below it.
    if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) stack.push_back(Level{rel, sortedEntries(full, nullptr)});
  }
  return NSArray::make(std::move(out));
}

std::shared_ptr<NSDictionary> NSFileManager::attributesOfItemAtPathError(const std::string& path, ErrorOut error) const {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
    // An empty path never reached lstat, so errno would hold a stale value; ENOENT stands in for
    // it.
    fail(error, path.empty() ? ENOENT : errno, path);
    return nullptr;
  }
  const char* type = S_ISDIR(st.st_mode)   ? NSFileTypeDirectory
                     : S_ISREG(st.st_mode) ? NSFileTypeRegular
                     : S_ISLNK(st.st_mode) ? NSFileTypeSymbolicLink
                                           : NSFileTypeUnknown;
  // Joins whole seconds and nanoseconds: 5 s and 500000000 ns become 5.5.
  double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  // The mask on the mode keeps the permission, set-id and sticky bits and drops the file type:
  // 0100644 becomes 0644.
  return NSDictionary::make({
      {NSFileType, platform::str(type)},
      {NSFileSize, platform::num(static_cast<unsigned long long>(st.st_size))},
      {NSFileModificationDate, NSDate::dateWithTimeIntervalSince1970(mtime)},
      {NSFilePosixPermissions, platform::num(static_cast<unsigned long long>(st.st_mode & 07777))},
  });
}

std::shared_ptr<NSDictionary> NSFileManager::attributesOfFileSystemForPathError(const std::string& path,
                                                                               ErrorOut error) const {
  struct statvfs sv {};
  if (path.empty() || ::statvfs(path.c_str(), &sv) != 0) {
    fail(error, path.empty() ? ENOENT : errno, path);
    return nullptr;
  }
  // statvfs counts blocks in units of f_frsize, so 1000 blocks of 4096 are 4096000 bytes. The free
  // size uses f_bavail, the blocks open to unprivileged processes, which can be fewer than all the
  // free ones.
  auto bytes = [&](unsigned long long blocks) { return platform::num(blocks * static_cast<unsigned long long>(sv.f_frsize)); };
  return NSDictionary::make({
      {NSFileSystemSize, bytes(sv.f_blocks)},
      {NSFileSystemFreeSize, bytes(sv.f_bavail)},
      {NSFileSystemNodes, platform::num(static_cast<unsigned long long>(sv.f_files))},
      {NSFileSystemFreeNodes, platform::num(static_cast<unsigned long long>(sv.f_ffree))},
  });
}

bool NSFileManager::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(
    const std::string& path, bool createIntermediates, const std::shared_ptr<NSDictionary>&, ErrorOut error) {
  if (path.empty()) return fail(error, ENOENT, path);
  if (createIntermediates) {
    std::error_code ec;
    fs::create_directories(path, ec);
    bool isDir = false;
    // Success is judged by whether a folder is there afterwards, so one that already existed
    // counts as created. A file in its place gives an error.
    if (fileExistsAtPathIsDirectory(path, &isDir) && isDir) return true;
    return fail(error, ec ? ec.value() : EEXIST, path);
  }
  // mkdir makes the last component alone: a missing parent gives ENOENT, and an existing item
  // gives EEXIST, unlike the branch above. The umask may narrow the mode.
  if (::mkdir(path.c_str(), 0755) != 0) return fail(error, errno, path);
  return true;
}

bool NSFileManager::createFileAtPathContentsAttributes(const std::string& path, const std::shared_ptr<NSData>& contents,
                                                       const std::shared_ptr<NSDictionary>&) {
  // Null contents make an empty file.
  std::string bytes = contents ? contents->toString() : std::string();
  return platform::coding::writeFileAtomically(path, bytes, 0644);
}

std::shared_ptr<NSData> NSFileManager::contentsAtPath(const std::string& path) const {
  auto bytes = platform::coding::readFile(path);
  return bytes ? NSData::make(*bytes) : nullptr;
}

bool NSFileManager::removeItemAtPathError(const std::string& path, ErrorOut error) {
  // remove_all treats a missing item as no error, so absence has to be caught here.
  if (path.empty() || !lexists(path)) return fail(error, ENOENT, path);
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(error, ec.value(), path);
  return true;
}

bool NSFileManager::copyItemAtPathToPathError(const std::string& source, const std::string& destination,
                                              ErrorOut error) {
  if (source.empty() || !lexists(source)) return fail(error, ENOENT, source);
  if (destination.empty()) return fail(error, ENOENT, destination);
  // Without this check, copying a folder onto an existing one would merge the two.
  if (lexists(destination)) return fail(error, EEXIST, destination);
  std::error_code ec;
  fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return fail(error, ec.value(), destination);
  return true;
}

bool NSFileManager::moveItemAtPathToPathError(const std::string& source, const std::string& destination,
                                              ErrorOut error) {
  if (source.empty() || !lexists(source)) return fail(error, ENOENT, source);
  if (destination.empty()) return fail(error, ENOENT, destination);
  // rename replaces an existing file without complaint, so the destination is checked first.
  if (lexists(destination)) return fail(error, EEXIST, destination);
  if (::rename(source.c_str(), destination.c_str()) == 0) return true;
  // Just EXDEV, a move between file systems, goes on to the copy below; other errors are final.
  if (errno != EXDEV) return fail(error, errno, destination);
  // Another file system: copy, then remove the original.
  if (!copyItemAtPathToPathError(source, destination, error)) return false;
  // The original goes only after the copy succeeded. If the removal fails, the result is false and
  // the copy stays at the destination.
  return removeItemAtPathError(source, error);
}

namespace platform {

// Joins first and tidies afterwards: "/a/" and "/b/" make "/a///b/", runs of "/" shrink to one,
// and the trailing one goes, leaving "/a/b". If either part is empty the other is used alone, and
// the size check keeps a lone "/".
std::string appendingPathComponent(const std::string& path, const std::string& component) {
  std::string joined = path.empty() ? component : component.empty() ? path : path + "/" + component;
  std::string out;
  for (char c : joined) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

namespace {
std::string linuxAttributeName(const std::string& name) { return "user." + name; }
}  // namespace

bool setExtendedAttribute(const std::string& path, const std::string& name, const std::vector<std::uint8_t>& value) {
  if (path.empty() || name.empty()) return false;
  // The flags value 0 creates the attribute or replaces one that is there.
  return ::setxattr(path.c_str(), linuxAttributeName(name).c_str(), value.data(), value.size(), 0) == 0;
}

std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, const std::string& name) {
  if (path.empty() || name.empty()) return std::nullopt;
  std::string attr = linuxAttributeName(name);
  // A size of 0 asks for the value's length without reading it; the second call then fills a
  // buffer of that length.
  ssize_t n = ::getxattr(path.c_str(), attr.c_str(), nullptr, 0);
  if (n < 0) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  n = ::getxattr(path.c_str(), attr.c_str(), out.data(), out.size());
  if (n < 0) return std::nullopt;
  // The value may have shrunk between the two calls, so the buffer is cut to what was read.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace platform
