#pragma once
// The application package: its information entries (identifier, name, versions). Each entry
// has a built-in default and a VELNORIA_ setting that overrides it; tests set entries directly.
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

  // Tests: set (or, with null, remove) an information entry; reset() restores the defaults.
  void setInfoValueForTesting(const std::string& key, Id value);
  void resetForTesting();

  NSBundle();

 private:
  void loadDefaultsLocked();
  std::mutex m_;
  std::shared_ptr<NSMutableDictionary> info_;
};
