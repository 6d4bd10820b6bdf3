#include "platform/services/RemoteConfiguration.h"

#include <map>

#include "platform/SharedObject.h"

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
    return it->second;
  });
}

void RemoteConfiguration::setParameter(const std::string& name, const std::optional<std::string>& value) {
  parameters().with([&](Parameters& p) {
    if (value) p[name] = *value;
    else p.erase(name);
  });
}
