#include "platform/core/NSBundle.h"

#include <cstdlib>

namespace {
struct InfoDefault {
  const char* key;
  const char* setting;
  const char* value;
};
// The package's information entries and the settings that override them.
constexpr InfoDefault kInfoDefaults[] = {
    {"CFBundleIdentifier", "VELNORIA_BUNDLE_ID", "com.dorvik.velnoria"},
    {"CFBundleName", "VELNORIA_BUNDLE_NAME", "Velnoria"},
    {"CFBundleDisplayName", "VELNORIA_DISPLAY_NAME", "Velnoria"},
    {"CFBundleShortVersionString", "VELNORIA_SHORT_VERSION", "3.2.0"},
    {"CFBundleVersion", "VELNORIA_BUNDLE_VERSION", "3.2.0.1"},
};
}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  static auto* b = new std::shared_ptr<NSBundle>(std::make_shared<NSBundle>());
  return *b;
}

NSBundle::NSBundle() { loadDefaultsLocked(); }

void NSBundle::loadDefaultsLocked() {
  info_ = NSMutableDictionary::make();
  for (const auto& d : kInfoDefaults) {
    const char* v = std::getenv(d.setting);
    info_->setObjectForKey(NSString::make(v ? v : d.value), d.key);
  }
}

Id NSBundle::objectForInfoDictionaryKey(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  return info_->objectForKey(key);
}

std::shared_ptr<NSDictionary> NSBundle::infoDictionary() {
  std::lock_guard<std::mutex> g(m_);
  return NSDictionary::make(info_->map());
}

std::string NSBundle::bundleIdentifier() { return platform::stringValue(objectForInfoDictionaryKey("CFBundleIdentifier")); }

void NSBundle::setInfoValueForTesting(const std::string& key, Id value) {
  std::lock_guard<std::mutex> g(m_);
  info_->setObjectForKey(std::move(value), key);
}

void NSBundle::resetForTesting() {
  std::lock_guard<std::mutex> g(m_);
  loadDefaultsLocked();
}
