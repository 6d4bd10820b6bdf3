#pragma once
// The application package: its information entries (identifier, name, versions). Each entry
// has a built-in default and a VELNORIA_ setting that overrides it; tests set entries directly.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

  // The package's resource folder: the VELNORIA_RESOURCES setting, else "Resources" beside the
  // running program.
  std::string resourcePath();
  // The path of the resource "<name>.<type>" in the resource folder; nullopt when it is missing.
  std::optional<std::string> pathForResourceOfType(const std::string& name, const std::string& type);
  // Tests: use this resource folder (empty text goes back to the setting).
  void setResourcePathForTesting(const std::string& path);

  // Tests: set (or, with null, remove) an information entry; reset() restores the defaults.
  void setInfoValueForTesting(const std::string& key, Id value);
  void resetForTesting();

  NSBundle();

 private:
  void loadDefaultsLocked();
  std::mutex m_;
  std::shared_ptr<NSMutableDictionary> info_;
  std::string resourcePathOverride_;
};
