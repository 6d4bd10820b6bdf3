/*
 * Answers settings from a locked in-memory table laid over the process environment, and builds the
 * entry list for child processes. A table entry has two forms: a string overrides the environment,
 * an empty optional hides it. Single names are checked before they are stored, while a whole-table
 * swap takes its names as given.
 */
#include "process_settings/Settings.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>

extern char** environ;

namespace process_settings {
namespace {

struct Held {
  std::mutex lock;
  Settings::Table table;
};

Held& held() {
  static Held* h = new Held;  // never destroyed: threads may read it during static destruction
  return *h;
}

bool validName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// An entry with no "=" is its own name, since substr accepts npos as a length; "A=b=c" gives "A".
std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool put(std::string_view name, std::optional<std::string> value) {
  if (!validName(name)) return false;
  Held& h = held();
  std::lock_guard<std::mutex> g(h.lock);
  h.table.insert_or_assign(std::string(name), std::move(value));
  return true;
}

}  // namespace

std::optional<std::string> Settings::lookUp(std::string_view name) {
  {
    Held& h = held();
    std::lock_guard<std::mutex> g(h.lock);
    // A withheld name returns nullopt here and so does not reach the environment read below.
    if (const auto it = h.table.find(name); it != h.table.end()) return it->second;
  }
  // getenv stops at a NUL, so "A\0B" would otherwise be answered with the value of "A".
  if (!validName(name)) return std::nullopt;
  // The one read of the environment. Nothing in the client or its tests writes it any more.
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
}

std::string Settings::value(std::string_view name, std::string_view fallback) {
  auto v = lookUp(name);
  return v && !v->empty() ? std::move(*v) : std::string(fallback);
}

bool Settings::set(std::string_view name, std::string_view value) {
  return value.find('\0') == std::string_view::npos && put(name, std::string(value));
}

bool Settings::withhold(std::string_view name) { return put(name, std::nullopt); }

void Settings::forget(std::string_view name) {
  Held& h = held();
  std::lock_guard<std::mutex> g(h.lock);
  if (const auto it = h.table.find(name); it != h.table.end()) h.table.erase(it);
}

Settings::Table Settings::table() {
  Held& h = held();
  std::lock_guard<std::mutex> g(h.lock);
  return h.table;
}

void Settings::replaceTable(Table table) {
  Held& h = held();
  {
    std::lock_guard<std::mutex> g(h.lock);
    h.table.swap(table);
  }
  // The old table goes outside the lock.
}

std::vector<std::string> Settings::childEnvironment(const std::vector<std::string>& over) {
  const Table settings = table();
  std::vector<std::string> entries;
  std::unordered_map<std::string, std::size_t> at;  // a name's entry
  const auto put = [&](std::string entry) {
    // Copied, because nameOf only views the entry, which is moved from below.
    std::string name(nameOf(entry));
    if (const auto it = at.find(name); it != at.end()) {
      // A later entry takes the earlier one's place: "A=1" then "A=2" in over leaves a single
      // "A=2".
      entries[it->second] = std::move(entry);
    } else {
      at.emplace(std::move(name), entries.size());
      entries.push_back(std::move(entry));
    }
  };
  for (char** e = environ; e && *e; ++e)
    if (!settings.contains(nameOf(*e))) put(*e);
  for (const auto& [name, value] : settings)
    if (value) put(name + "=" + *value);
  // Runs last, so the caller can supply even a name the table withholds.
  for (const auto& entry : over) put(entry);
  return entries;
}

}  // namespace process_settings
