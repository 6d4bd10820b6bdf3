#pragma once
// The application package: its information entries (identifier, name, versions) and its string
// tables. Each entry has a built-in default and a VELNORIA_ setting that overrides it; tests set
// entries directly. String tables are "<table>.strings" files of the package's resources folder
// (VELNORIA_RESOURCES, else resources/ in the source tree), in the platform's format
// ("key" = "value"; with comments), read once.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Values.h"

class NSBundle : public NSObject {
  VELNORIA_OBJECT(NSBundle, NSObject)
 public:
  static std::shared_ptr<NSBundle> mainBundle();

  // "CFBundleIdentifier", "CFBundleName", "CFBundleDisplayName", "CFBundleShortVersionString",
  // "CFBundleVersion"; null for an entry the package does not have.
  Id objectForInfoDictionaryKey(const std::string& key);
  std::shared_ptr<NSDictionary> infoDictionary();
  std::string bundleIdentifier();

  // The folder of the package's resources.
  std::string resourcePath();
  // The key's entry in the table ("Localizable" for an empty name); without one, `value` when it
  // is not empty, else the key itself.
  std::string localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                              const std::string& table);

  // Tests: set (or, with null, remove) an information entry; another resources folder (empty:
  // back to the setting). reset() restores the defaults and forgets the tables read.
  void setInfoValueForTesting(const std::string& key, Id value);
  void setResourcePathForTesting(const std::string& path);
  void resetForTesting();

  NSBundle();

 private:
  void loadDefaultsLocked();
  std::mutex m_;
  std::shared_ptr<NSMutableDictionary> info_;
  std::string resourcePathOverride_;
  std::map<std::string, std::map<std::string, std::string>> tables_;  // by file path
};
