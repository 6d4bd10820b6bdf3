/*
 * Locates the app's standard folders, lists and measures what lies below them, and replaces or
 * deletes files. The home path, the temporary path and the total disk size are kept in a shared
 * cache, while free space is measured on each call. Sizes are summed by one of two routes, chosen
 * by system version: Walk, which descends folder by folder, or a flat listing of all subpaths.
 * Items that cannot be read add 0, so a total of 0 does not prove that a folder is empty.
 * Replacing a file works on a staged copy beside the destination.
 */
#include "foundation/NSFileManager+X.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/UIDevice+X.h"
#include "platform/home/SharedObject.h"

namespace NSFileManagerX {
namespace {

// Looked up once per process (a test environment's end forgets them).
struct Cache {
  std::optional<std::string> home;
  std::optional<std::string> tmp;
  // 0 means not measured yet, which is why getSystemSize does not store a failed reading.
  std::uint64_t systemSize = 0;
};
platform::SharedValue<Cache>& cache() {
  static auto& slot = platform::SharedValue<Cache>::make();
  return slot;
}

std::string standardFolder(NSSearchPathDirectory directory, bool last = false) {
  auto paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
  return platform::stringValue(last ? paths->lastObject() : paths->firstObject());
}

std::string folderWithName(NSSearchPathDirectory directory, const std::optional<std::string>& name) {
  std::string base = standardFolder(directory);
  return name ? platform::appendingPathComponent(base, *name) : base;
}

std::shared_ptr<NSArray> deepPathsBelow(const NSFileManager& fm, NSSearchPathDirectory directory,
                                        const std::optional<std::string>& folder) {
  std::string base = folderWithName(directory, folder);
  std::vector<Id> out;
  // The listing covers the whole tree with paths relative to base, so each is made a full path
  // before it is returned. A folder that cannot be listed gives an empty array, not null.
  if (auto subs = fm.subpathsAtPath(base)) {
    for (const Id& s : *subs) {
      std::string rel = platform::stringValue(s);
      out.push_back(platform::str(folder ? base + "/" + rel : folderWithName(directory, rel)));
    }
  }
  return NSArray::make(std::move(out));
}

std::uint64_t sizeAttribute(const std::shared_ptr<NSDictionary>& attributes, const char* key) {
  // Missing attributes, a missing key and a value that is not a number all end as 0.
  auto n = attributes ? cast<NSNumber>(attributes->objectForKey(key)) : nullptr;
  return n ? n->unsignedLongLongValue() : 0;
}

// Adds up the files below a folder, walking into sub-folders. The folders on the way down are
// remembered, so that a symbolic link back to one of them is not followed round and round.
struct Walk {
  const NSFileManager& fm;
  bool countFiles;
  // Device and inode identify a folder whatever path led to it. Only the folders from the start
  // down to the current one are held, so a folder reached by two separate links is counted both
  // times.
  std::vector<std::pair<dev_t, ino_t>> trail;

  std::uint64_t folder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is identified by its target. With lstat, a link back
    // to a parent would show its own inode and not be recognised.
    if (::stat(path.c_str(), &st) != 0) return 0;
    for (const auto& t : trail)
      if (t.first == st.st_dev && t.second == st.st_ino) return 0;
    trail.emplace_back(st.st_dev, st.st_ino);
    std::uint64_t total = 0;
    // Lists direct children only, as full paths. Going deeper is left to the recursion below.
    auto items = subpathsInDirectory(fm, path);
    for (const Id& item : *items) {
      std::string full = platform::stringValue(item);
      bool isDirectory = false;
      if (!fm.fileExistsAtPathIsDirectory(full, &isDirectory)) continue;
      // Only files add to the total. A folder contributes what it contains, neither a size nor a
      // count of its own.
      if (isDirectory) total += folder(full);
      else total += countFiles ? 1 : fileSizeOfPath(fm, full);
    }
    // Must match the push above, so that the next sibling starts with only its own ancestors on
    // the trail.
    trail.pop_back();
    return total;
  }
};

std::string pathOfFileURL(const std::string& url) {
  std::string path = url;
  if (path.rfind("file://", 0) == 0) {
    path = path.substr(7);
    // "localhost/" has ten characters and only nine are cut: the remaining slash is the root of
    // the path.
    if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
  }
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // A percent sign without two hex digits after it is kept, so "100%" stays as it is while
    // "a%20b" becomes "a b". The length test keeps both look-aheads inside the string.
    if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      out += static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".", the working
// directory.
std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string homePath() {
  return cache().with([](Cache& c) {
    if (!c.home) c.home = NSHomeDirectory();
    return *c.home;
  });
}

std::string tmpPath() {
  return cache().with([](Cache& c) {
    if (!c.tmp) c.tmp = NSTemporaryDirectory();
    return *c.tmp;
  });
}

std::string bundlePath() { return NSBundle::mainBundle()->bundlePath(); }

std::string pathInDocuments(const std::optional<std::string>& name) { return folderWithName(NSDocumentDirectory, name); }
std::string pathInLibrary(const std::optional<std::string>& name) { return folderWithName(NSLibraryDirectory, name); }
std::string pathInLibraryCaches(const std::optional<std::string>& name) {
  return folderWithName(NSCachesDirectory, name);
}

bool skipFileBackupForItemAtURL(const std::string& url) {
  std::string path = pathOfFileURL(url);
  if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return false;
  // iOS takes this extended attribute as the mark to leave the item out of backups.
  return platform::setExtendedAttribute(path, "com.apple.MobileBackup", {1});
}

std::shared_ptr<NSArray> subpathsInDocuments(const NSFileManager& fm, const std::optional<std::string>& folder) {
  return deepPathsBelow(fm, NSDocumentDirectory, folder);
}

std::shared_ptr<NSArray> subpathsInLibrary(const NSFileManager& fm, const std::optional<std::string>& folder) {
  return deepPathsBelow(fm, NSLibraryDirectory, folder);
}

std::shared_ptr<NSArray> subpathsInDirectory(const NSFileManager& fm, const std::string& path) {
  std::vector<Id> out;
  if (auto names = fm.contentsOfDirectoryAtPathError(path))
    for (const Id& n : *names) out.push_back(platform::str(path + "/" + platform::stringValue(n)));
  return NSArray::make(std::move(out));
}

std::uint64_t fileSizeOfPath(const NSFileManager& fm, const std::string& path) {
  return sizeAttribute(fm.attributesOfItemAtPathError(path), NSFileSize);
}

std::uint64_t totalFileSizeOfPath(const NSFileManager& fm, const std::string& path) {
  return Walk{fm, false, {}}.folder(path);
}

std::uint64_t totalFileCountOfPath(const NSFileManager& fm, const std::string& path) {
  return Walk{fm, true, {}}.folder(path);
}

std::uint64_t folderSizeOfPath(const NSFileManager& fm, const std::string& path) {
  // The routes differ in what they add: the flat sum below also includes the size reported for
  // each sub-folder entry, while Walk counts files only.
  if (UIDeviceX::iosVersion() >= 7.0) return totalFileSizeOfPath(fm, path);
  std::uint64_t total = 0;
  if (auto subs = fm.subpathsAtPath(path))
    for (const Id& s : *subs)
      total += sizeAttribute(fm.attributesOfItemAtPathError(platform::appendingPathComponent(path, platform::stringValue(s))),
                             NSFileSize);
  return total;
}

std::uint64_t folderItemSizeOfPath(const NSFileManager& fm, const std::string& path) {
  if (UIDeviceX::iosVersion() >= 7.0) return totalFileSizeOfPath(fm, path);
  std::uint64_t total = 0;
  if (auto subs = fm.subpathsAtPath(path)) {
    for (const Id& s : *subs) {
      std::string full = platform::appendingPathComponent(path, platform::stringValue(s));
      bool isDirectory = false;
      // Folder entries are left out here, unlike in folderSizeOfPath, so both routes of this
      // function sum files only.
      if (fm.fileExistsAtPathIsDirectory(full, &isDirectory) && !isDirectory) total += fileSizeOfPath(fm, full);
    }
  }
  return total;
}

bool replaceFileAtPathToPath(NSFileManager& fm, const std::string& source, const std::string& destination) {
  // An empty name would make folderOf return "." and put the staging folder into the working
  // directory.
  if (destination.empty()) return false;
  // The copy goes into a private folder beside the destination (same file system), then is
  // renamed over it: until then the destination stays as it was.
  std::string staging = folderOf(destination) + "/.replace-XXXXXX";
  // mkdtemp creates the folder and overwrites the six X in place with a unique ending, so the
  // copy's path can be built only after this call.
  if (!::mkdtemp(staging.data())) return false;
  const std::string copy = staging + "/item";
  auto cleanUp = [&] { fm.removeItemAtPathError(staging); };
  if (!fm.copyItemAtPathToPathError(source, copy)) {
    cleanUp();
    return false;
  }
  // On one file system, rename puts the new file in place of an existing one in a single step.
  bool ok = ::rename(copy.c_str(), destination.c_str()) == 0;
  // These errors mean that the kinds clash or that a folder with content is in the way. After any
  // other error, such as a denied permission, the old item is left alone. If the removal fails,
  // the second rename is not tried.
  if (!ok && (errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST)) {
    // A folder and a file do not rename over each other: the old item has to go first.
    ok = fm.removeItemAtPathError(destination) && ::rename(copy.c_str(), destination.c_str()) == 0;
  }
  // Needed after success too: the rename empties the staging folder but does not remove it. Its
  // outcome does not change the result.
  cleanUp();
  return ok;
}

bool deleteFileAtPath(NSFileManager& fm, const std::string& path) { return fm.removeItemAtPathError(path); }

std::uint64_t getSystemFreeSize(const NSFileManager& fm) {
  // Measures the volume that holds the Documents folder.
  return sizeAttribute(fm.attributesOfFileSystemForPathError(standardFolder(NSDocumentDirectory, true)),
                       NSFileSystemFreeSize);
}

std::uint64_t getSystemSize(const NSFileManager& fm) {
  // A kept 0 fails this test and leads on to measuring. That happens outside the with call, so two
  // threads may both measure, and the second then gets the value the first one stored.
  if (std::uint64_t kept = cache().with([](Cache& c) { return c.systemSize; })) return kept;
  std::uint64_t size =
      sizeAttribute(fm.attributesOfFileSystemForPathError(standardFolder(NSDocumentDirectory, true)), NSFileSystemSize);
  if (!size) return 0;
  // The first size measured is kept, whoever measured it.
  return cache().with([size](Cache& c) {
    if (!c.systemSize) c.systemSize = size;
    return c.systemSize;
  });
}

// Covers what lies below the home folder; bundlePath is not added separately.
std::uint64_t getAppSize(const NSFileManager& fm) { return folderSizeOfPath(fm, homePath()); }

}  // namespace NSFileManagerX
