#pragma once
// The sandbox's settings (its keys and sign constants, its pages folder, its state folder), as the
// sandbox names them: the process's one table over the environment, in the neutral library that
// the client reads its own through too (process_settings/Settings.h). A test sets what the sandbox
// in its process reads there, never in the environment, whose setenv may move it while another
// thread (a server's, the client's HTTP engine) reads it.
//
//   sandbox::SandboxSettings::value("VELNORIA_SANDBOX_PAGES", VELNORIA_SANDBOX_PAGES_DIR)
//   sandbox::SandboxSettings::set("VELNORIA_STORE_RECEIPT_KEY", "another key");   // a test
#include "process_settings/Settings.h"

namespace sandbox {

using SandboxSettings = process_settings::Settings;

}  // namespace sandbox
