#pragma once
// The application's standard folders, folder listings, file and folder sizes and counts,
// replacing and deleting files, the backup-exclusion mark, and the storage's free and total
// sizes. Sizes are bytes; missing items give 0, an empty list or false.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation.h"
#include "platform/core/NSFileManager.h"

namespace NSFileManagerX {

// The home folder and the temporary folder, each taken once.
std::string homePath();
std::string tmpPath();
// The main bundle's folder, asked at each call.
std::string bundlePath();
// The Documents (Library, Library/Caches) folder, with the name appended when one is given.
std::string pathInDocuments(const std::optional<std::string>& name = std::nullopt);
std::string pathInLibrary(const std::optional<std::string>& name = std::nullopt);
std::string pathInLibraryCaches(const std::optional<std::string>& name = std::nullopt);
// Marks the file at a file URL ("file:///..."; a plain path serves too) as excluded from
// backup; false when there is no file or the mark cannot be set.
bool skipFileBackupForItemAtURL(const std::string& url);

// Full paths of every item below the folder (relative to Documents or Library; the folder
// itself without one), at any depth.
std::shared_ptr<NSArray> subpathsInDocuments(const NSFileManager& fm, const std::optional<std::string>& folder);
std::shared_ptr<NSArray> subpathsInLibrary(const NSFileManager& fm, const std::optional<std::string>& folder);
// Full paths ("%@/%@") of the folder's direct entries.
std::shared_ptr<NSArray> subpathsInDirectory(const NSFileManager& fm, const std::string& path);

// The item's own size.
std::uint64_t fileSizeOfPath(const NSFileManager& fm, const std::string& path);
// Bytes of all files below the folder, and their number (folders count nothing themselves).
// A folder reached again through a symbolic link while it is being walked is not walked twice.
std::uint64_t totalFileSizeOfPath(const NSFileManager& fm, const std::string& path);
std::uint64_t totalFileCountOfPath(const NSFileManager& fm, const std::string& path);
// From system version 7 on totalFileSizeOfPath; before it, the sizes of every item below
// the folder (folderSizeOfPath, folders' own sizes included) or of its files only
// (folderItemSizeOfPath).
std::uint64_t folderSizeOfPath(const NSFileManager& fm, const std::string& path);
std::uint64_t folderItemSizeOfPath(const NSFileManager& fm, const std::string& path);

// Puts a copy of the source at the destination, replacing what is there. The copy is made
// beside the destination first and then renamed over it, so a failure leaves the destination
// as it was.
bool replaceFileAtPathToPath(NSFileManager& fm, const std::string& source, const std::string& destination);
bool deleteFileAtPath(NSFileManager& fm, const std::string& path);

// Free and total bytes of the storage that holds Documents; 0 when unknown. The total is kept
// from its first non-zero reading on.
std::uint64_t getSystemFreeSize(const NSFileManager& fm);
std::uint64_t getSystemSize(const NSFileManager& fm);
// folderSizeOfPath of the home folder.
std::uint64_t getAppSize(const NSFileManager& fm);

}  // namespace NSFileManagerX
