#pragma once
// The sandbox's settings (its keys and sign constants, its pages folder, its state folder): a
// table of its own over the environment. The sandbox is the client's peer and takes no code from
// it, so it keeps this copy of the client's table (platform/home/Settings.h), the same design for
// the same reason: a test sets what the sandbox in its process reads here, never in the
// environment, whose setenv may move it while another thread (a server's, the client's HTTP
// engine) reads it. Under one lock, held for a look-up and the copy of one value; never destroyed.
//
//   sandbox::SandboxSettings::value("VELNORIA_SANDBOX_PAGES", VELNORIA_SANDBOX_PAGES_DIR)
//   sandbox::SandboxSettings::set("VELNORIA_STORE_RECEIPT_KEY", "another key");   // a test
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

class SandboxSettings {
 public:
  // The table's value when it holds the name (nothing when it withholds it), else the
  // environment's; nothing when neither has one.
  static std::optional<std::string> lookUp(std::string_view name);
  // The value when it is set and not empty, else `fallback`.
  static std::string value(std::string_view name, std::string_view fallback = {});

  // For tests: the sandbox's value of a setting, over the environment's (false, nothing changed,
  // for a name that is empty or holds "=" or a NUL).
  static bool set(std::string_view name, std::string_view value);
  // The setting reads as not set, whatever the environment holds.
  static bool withhold(std::string_view name);
  // The environment's value counts again.
  static void forget(std::string_view name);
};

}  // namespace sandbox
