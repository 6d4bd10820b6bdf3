#pragma once
// The process's settings (the VELNORIA_* variables, and HOME): one table over the environment,
// for the client and for its peer, the sandbox, alike (a neutral library: it links nothing, and
// both sides read their settings through it, the client as platform::Settings, the sandbox as
// sandbox::SandboxSettings).
//
// Every reader of a setting asks Settings::lookUp or Settings::value, which answer from the table
// when it holds the name and from the environment the process was started with otherwise; nothing
// else in the client reads the environment. Tests and benchmarks set what they need in the table
// (an address known only once a server has started included), never in the environment: the
// C library's setenv may move the environment while another thread reads it (the HTTP engine's
// thread, libcurl's look-up of proxy settings, a native core's worker), and a getenv then reads
// freed memory. A child process gets the settings in the environment it is started with
// (childEnvironment), not through this process's.
//
// The table is read and written under one lock, held for a look-up and the copy of one value:
// readers are few (a setting is read when a request, a transfer or a folder is made, not in a
// loop), nothing runs under the lock and nothing else is taken while it is held, so it can neither
// slow a reader down nor take part in a lock cycle. The table is never destroyed: threads that
// outlive static destruction (the HTTP engine's, at exit) may still read it.
//
//   const std::string url = platform::Settings::value("VELNORIA_PAY_URL", "http://127.0.0.1:8084");
//   platform::Settings::set("VELNORIA_PAY_URL", server.baseURL());   // a test
//   sandbox::SandboxSettings::value("VELNORIA_SANDBOX_PAGES", VELNORIA_SANDBOX_PAGES_DIR)
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process_settings {

class Settings {
 public:
  // The setting's value: the table's when it holds the name (nothing when it withholds it), else
  // the environment's; nothing when neither has one. An empty value is a value.
  static std::optional<std::string> lookUp(std::string_view name);
  // The value when it is set and not empty, else `fallback`.
  static std::string value(std::string_view name, std::string_view fallback = {});

  // For tests and benchmarks: the process's value of a setting, over the environment's. False
  // (nothing changes) for a name that is empty or holds "=" or a NUL, or a value that holds a NUL,
  // which no environment could hand to a child.
  static bool set(std::string_view name, std::string_view value);
  // The setting reads as not set, whatever the environment holds (false for a name set refuses).
  static bool withhold(std::string_view name);
  // The table no longer holds the name: the environment's value counts again.
  static void forget(std::string_view name);

  // The whole table, for a test that puts it back as it was: a name mapped to its value, or to
  // nothing where it is withheld.
  using Table = std::map<std::string, std::optional<std::string>, std::less<>>;
  static Table table();
  static void replaceTable(Table table);

  // The environment a child process is to be started with: this process's environment with the
  // table over it ("NAME=value" entries: a set name replaces the environment's entry, a withheld
  // one is left out), then `over` over both (entries "NAME=value" of the caller's, last ones win).
  static std::vector<std::string> childEnvironment(const std::vector<std::string>& over = {});
};

}  // namespace process_settings
