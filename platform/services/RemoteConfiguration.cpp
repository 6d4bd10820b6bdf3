#include "platform/services/RemoteConfiguration.h"

#include <map>
#include <mutex>

namespace {
struct State {
  std::mutex m;
  std::map<std::string, std::string> parameters;
};
State& state() {
  static auto* s = new State();
  return *s;
}
}  // namespace

std::optional<std::string> RemoteConfiguration::parameter(const std::string& name) {
  std::lock_guard<std::mutex> g(state().m);
  auto it = state().parameters.find(name);
  if (it == state().parameters.end()) return std::nullopt;
  return it->second;
}

void RemoteConfiguration::setParameter(const std::string& name, const std::optional<std::string>& value) {
  std::lock_guard<std::mutex> g(state().m);
  if (value) state().parameters[name] = *value;
  else state().parameters.erase(name);
}

void RemoteConfiguration::resetForTesting() {
  std::lock_guard<std::mutex> g(state().m);
  state().parameters.clear();
}
