#include "platform/core/NSBundle.h"

#include <sys/stat.h>
#include <unistd.h>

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

std::string NSBundle::resourcePath() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (!resourcePathOverride_.empty()) return resourcePathOverride_;
  }
  if (const char* v = std::getenv("VELNORIA_RESOURCES"); v && *v) return v;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "Resources";
  std::string path(exe, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "Resources";
}

std::optional<std::string> NSBundle::pathForResourceOfType(const std::string& name, const std::string& type) {
  if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos) return std::nullopt;
  std::string path = resourcePath() + "/" + name + (type.empty() ? "" : "." + type);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

void NSBundle::setResourcePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> g(m_);
  resourcePathOverride_ = path;
}
