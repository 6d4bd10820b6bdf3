#pragma once
// The application package: its information entries (identifier, name, versions). Each entry
// has a built-in default and a VELNORIA_ setting that overrides it; tests set entries directly.
//
// Its resources (artwork, fonts, string tables, nested bundles) lie in one folder: the
// VELNORIA_RESOURCES setting, else the resources/ folder of the source tree. A string table
// "<table>.strings" holds lines "key" = "value"; in the platform's text form (comments,
// escapes, \U four-digit UTF-16 escapes; UTF-8 or UTF-16 with a byte-order mark).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Values.h"

class NSURL;

class NSBundle : public NSObject {
  VELNORIA_OBJECT(NSBundle, NSObject)
 public:
  static std::shared_ptr<NSBundle> mainBundle();

  // "CFBundleIdentifier", "CFBundleName", "CFBundleDisplayName", "CFBundleShortVersionString",
  // "CFBundleVersion"; null for an entry the package does not have.
  Id objectForInfoDictionaryKey(const std::string& key);
  std::shared_ptr<NSDictionary> infoDictionary();
  std::string bundleIdentifier();
  // Where the platform store keeps the application's receipt: "<home>/StoreKit/receipt" (the
  // file exists once the store has put a purchase in it).
  std::shared_ptr<NSURL> appStoreReceiptURL();

  // The bundle at a folder (its information dictionary is empty); null when there is no folder.
  static std::shared_ptr<NSBundle> bundleWithPath(const std::string& path);
  // The bundle's folder, which is also the folder of its resources.
  std::string bundlePath();
  std::string resourcePath();
  // The resource "<name>.<type>" ("<name>" when the type is empty), in a sub-folder of the
  // resources when one is named; nullopt when there is no such item.
  std::optional<std::string> pathForResourceOfType(const std::string& name, const std::string& type);
  std::optional<std::string> pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type,
                                                              const std::string& subpath);
  // The entry for `key` in the string table `table` ("Localizable" when empty). Without an
  // entry: `value` when it is not empty, else the key itself.
  std::string localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                              const std::string& table);

  // Tests: set (or, with null, remove) an information entry (the test environment's end brings
  // the defaults back).
  void setInfoValueForTesting(const std::string& key, Id value);
  // Tests: the main bundle's resource folder (empty text goes back to the setting).
  void setResourcePathForTesting(const std::string& path);

  NSBundle();
  explicit NSBundle(std::string folder);

 private:
  struct Table {
    long long mtimeNs = 0;
    long long size = -1;
    std::map<std::string, std::string> entries;
  };
  void loadDefaultsLocked();
  std::mutex m_;
  std::shared_ptr<NSMutableDictionary> info_;
  std::string folder_;         // empty for the main bundle: its folder comes from the setting
  std::string folderForTesting_;
  std::map<std::string, Table> tables_;  // by file path, re-read when the file changes
};

namespace platform {
// The entries of a string table's text. Reading stops at the first malformed entry, keeping
// the entries before it.
std::map<std::string, std::string> parseStringTable(std::string_view bytes);
}  // namespace platform
