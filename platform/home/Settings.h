#pragma once
// The process's settings, as the client names them: the one table over the environment that the
// sandbox reads too (process_settings/Settings.h says how it is read and set).
//
//   const std::string url = platform::Settings::value("VELNORIA_PAY_URL", "http://127.0.0.1:8084");
#include "process_settings/Settings.h"

namespace platform {

using Settings = process_settings::Settings;

}  // namespace platform
