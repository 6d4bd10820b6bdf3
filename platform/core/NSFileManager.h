#pragma once
// The file manager and the application's standard folders.
//
// The folders live below the application's home folder (platform/home/AppHome.h): Documents,
// Library, Library/Caches and tmp; a look-up creates the folder, since on the handset they
// always exist. Paths are absolute. Failures come back as NO or null, with an NSError in the
// POSIX domain (the errno value as its code) where the caller asks for one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

enum NSSearchPathDirectory : unsigned long {
  NSLibraryDirectory = 5,
  NSDocumentDirectory = 9,
  NSCachesDirectory = 13,
};
enum NSSearchPathDomainMask : unsigned long { NSUserDomainMask = 1 };

// The folders of that kind in those domains (one here, for the user domain); an empty array for
// other kinds or domains. The paths are absolute whether or not the tilde is to be expanded.
std::shared_ptr<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains, bool expandTilde);
std::string NSHomeDirectory();
// The temporary folder, with a trailing "/".
std::string NSTemporaryDirectory();

// Item attributes.
inline constexpr char NSFileType[] = "NSFileType";
inline constexpr char NSFileTypeDirectory[] = "NSFileTypeDirectory";
inline constexpr char NSFileTypeRegular[] = "NSFileTypeRegular";
inline constexpr char NSFileTypeSymbolicLink[] = "NSFileTypeSymbolicLink";
inline constexpr char NSFileTypeUnknown[] = "NSFileTypeUnknown";
inline constexpr char NSFileSize[] = "NSFileSize";
inline constexpr char NSFileModificationDate[] = "NSFileModificationDate";
inline constexpr char NSFilePosixPermissions[] = "NSFilePosixPermissions";
// File-system attributes.
inline constexpr char NSFileSystemSize[] = "NSFileSystemSize";
inline constexpr char NSFileSystemFreeSize[] = "NSFileSystemFreeSize";
inline constexpr char NSFileSystemNodes[] = "NSFileSystemNodes";
inline constexpr char NSFileSystemFreeNodes[] = "NSFileSystemFreeNodes";

class NSFileManager : public NSObject {
  VELNORIA_OBJECT(NSFileManager, NSObject)
 public:
  using ErrorOut = std::shared_ptr<NSError>*;
  static std::shared_ptr<NSFileManager> defaultManager();

  // Both follow a symbolic link at the path.
  bool fileExistsAtPath(const std::string& path) const;
  bool fileExistsAtPathIsDirectory(const std::string& path, bool* isDirectory) const;

  // The names of the folder's entries, sorted; null when it is not a readable folder.
  std::shared_ptr<NSArray> contentsOfDirectoryAtPathError(const std::string& path, ErrorOut error = nullptr) const;
  // The paths, relative to the folder, of every item below it at any depth (a folder before
  // what it holds, names sorted); symbolic links are listed, not followed. Null when the path
  // is not a folder.
  std::shared_ptr<NSArray> subpathsAtPath(const std::string& path) const;

  // The item's own attributes (a symbolic link's, not its target's): NSFileType, NSFileSize,
  // NSFileModificationDate, NSFilePosixPermissions. Null when there is no item.
  std::shared_ptr<NSDictionary> attributesOfItemAtPathError(const std::string& path, ErrorOut error = nullptr) const;
  // The attributes of the file system that holds the path: sizes in bytes, node counts.
  std::shared_ptr<NSDictionary> attributesOfFileSystemForPathError(const std::string& path,
                                                                   ErrorOut error = nullptr) const;

  bool createDirectoryAtPathWithIntermediateDirectoriesAttributesError(const std::string& path,
                                                                       bool createIntermediates,
                                                                       const std::shared_ptr<NSDictionary>& attributes,
                                                                       ErrorOut error = nullptr);
  // Writes the file (replacing one that is there); false when it cannot be written.
  bool createFileAtPathContentsAttributes(const std::string& path, const std::shared_ptr<NSData>& contents,
                                          const std::shared_ptr<NSDictionary>& attributes);
  std::shared_ptr<NSData> contentsAtPath(const std::string& path) const;
  // Removes the item, a folder with everything in it.
  bool removeItemAtPathError(const std::string& path, ErrorOut error = nullptr);
  // Copies the item (a folder with everything in it, symbolic links as links); fails when
  // something exists at the destination.
  bool copyItemAtPathToPathError(const std::string& source, const std::string& destination, ErrorOut error = nullptr);
  // Moves the item; fails when something exists at the destination.
  bool moveItemAtPathToPathError(const std::string& source, const std::string& destination, ErrorOut error = nullptr);
};

namespace platform {

// The path with the component appended, as the platform's text joins paths: one "/" between
// them, no doubled or trailing "/" (the root stays "/").
std::string appendingPathComponent(const std::string& path, const std::string& component);

// Extended attributes of a file. The platform's names live in the "user." namespace here, so
// "com.apple.MobileBackup" is stored as "user.com.apple.MobileBackup". False or nullopt when
// the file or the file system refuses.
bool setExtendedAttribute(const std::string& path, const std::string& name, const std::vector<std::uint8_t>& value);
std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, const std::string& name);

}  // namespace platform
