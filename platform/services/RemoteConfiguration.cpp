/*
 * Keeps two independent process-wide values, the parameter map and the key of the last start.
 * Starting neither fills nor clears the map, so parameters can be set and read before any start.
 */
#include "platform/services/RemoteConfiguration.h"

#include <map>

#include "platform/home/SharedObject.h"
#include "platform/core/StandInJournal.h"

namespace {
using Parameters = std::map<std::string, std::string>;
platform::SharedValue<Parameters>& parameters() {
  static auto& slot = platform::SharedValue<Parameters>::make();
  return slot;
}
}  // namespace

std::optional<std::string> RemoteConfiguration::parameter(const std::string& name) {
  return parameters().with([&](Parameters& p) -> std::optional<std::string> {
    auto it = p.find(name);
    if (it == p.end()) return std::nullopt;
    // Returns a copy made during the access; a reference into the map could dangle once another
    // thread erases the entry.
    return it->second;
  });
}

void RemoteConfiguration::setParameter(const std::string& name, const std::optional<std::string>& value) {
  // An empty text is stored and stays distinct from an unknown name; removing an absent name does
  // nothing.
  parameters().with([&](Parameters& p) {
    if (value) p[name] = *value;
    else p.erase(name);
  });
}

namespace {
platform::SharedValue<std::optional<std::string>>& startedKey() {
  static auto& slot = platform::SharedValue<std::optional<std::string>>::make();
  return slot;
}
}  // namespace

void RemoteConfiguration::startWithAppKey(const std::string& appKey) {
  platform::noteStandInCall("RemoteConfiguration startWithAppKey: " + appKey);
  startedKey().with([&](std::optional<std::string>& k) { k = appKey; });
}

std::optional<std::string> RemoteConfiguration::startedAppKey() { return startedKey().copy(); }
