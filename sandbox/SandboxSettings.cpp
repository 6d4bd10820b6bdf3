/*
 * Answers a setting from an in-process table first and from the environment only when the table
 * has no entry for the name; one mutex guards the table.
 */
#include "sandbox/SandboxSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace sandbox {
namespace {

struct Held {
  std::mutex lock;
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::optional<std::string>, std::less<>> table;  // nothing: withheld
};

Held& held() {
  static Held* h = new Held;  // never destroyed: servers' threads may read it at exit
  return *h;
}

// A NUL would cut the name short at getenv, so that "A\0B" would read "A".
bool validName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool put(std::string_view name, std::optional<std::string> value) {
  if (!validName(name)) return false;
  Held& h = held();
  std::lock_guard<std::mutex> g(h.lock);
  h.table.insert_or_assign(std::string(name), std::move(value));
  return true;
}

}  // namespace

std::optional<std::string> SandboxSettings::lookUp(std::string_view name) {
  {
    Held& h = held();
    std::lock_guard<std::mutex> g(h.lock);
    // An entry holding nothing is returned too, so a withheld name never falls through to getenv.
    if (const auto it = h.table.find(name); it != h.table.end()) return it->second;
  }
  if (!validName(name)) return std::nullopt;
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
}

std::string SandboxSettings::value(std::string_view name, std::string_view fallback) {
  auto v = lookUp(name);
  // A setting that is present but empty gives the fallback, though lookUp returns it as an empty
  // string.
  return v && !v->empty() ? std::move(*v) : std::string(fallback);
}

bool SandboxSettings::set(std::string_view name, std::string_view value) {
  return value.find('\0') == std::string_view::npos && put(name, std::string(value));
}

bool SandboxSettings::withhold(std::string_view name) { return put(name, std::nullopt); }

// Ends a set or a withhold alike: the environment's value shows again.
void SandboxSettings::forget(std::string_view name) {
  Held& h = held();
  std::lock_guard<std::mutex> g(h.lock);
  if (const auto it = h.table.find(name); it != h.table.end()) h.table.erase(it);
}

}  // namespace sandbox
