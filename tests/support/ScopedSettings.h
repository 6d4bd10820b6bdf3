#pragma once
// Settings of the process (platform::Settings) for one scope of a test: each name it sets or
// withholds comes back, at its end, to what the table held before (a value, withheld, or nothing,
// the environment's value then counting again). Tests and benchmarks set settings here, never in
// the environment: threads of the process read settings while the test runs, and setenv may move
// the environment under a getenv.
//
//   testsupport::ScopedSettings settings{services.clientSettings()};
//   settings.withhold("VELNORIA_CA_FILE");
#include <map>
#include <optional>
#include <string>

#include "platform/home/Settings.h"

namespace testsupport {

class ScopedSettings {
 public:
  ScopedSettings() = default;
  explicit ScopedSettings(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) set(name, value);
  }
  ~ScopedSettings() {
    for (const auto& [name, was] : saved_) {
      if (!was) platform::Settings::forget(name);
      else if (*was) platform::Settings::set(name, **was);  // it was stored once: a valid name
      else platform::Settings::withhold(name);
    }
  }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

  void set(const std::string& name, const std::string& value) {
    save(name);
    platform::Settings::set(name, value);
  }
  // The setting reads as not set in this scope, whatever the environment holds.
  void withhold(const std::string& name) {
    save(name);
    platform::Settings::withhold(name);
  }

 private:
  void save(const std::string& name) {
    if (saved_.count(name)) return;
    const auto table = platform::Settings::table();
    const auto it = table.find(name);
    saved_[name] = it == table.end() ? std::nullopt : std::optional<std::optional<std::string>>(it->second);
  }
  // A name's entry before the scope: none, or the table's (a value, or withheld).
  std::map<std::string, std::optional<std::optional<std::string>>> saved_;
};

}  // namespace testsupport
