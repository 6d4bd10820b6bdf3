#pragma once
// The console's steering of the sandbox ("sandbox KEY=VALUE ...", "sandbox reply PATH BODY",
// "sandbox fail PATH N [HOW]") over the sandbox's control path, whose address the environment
// names (VELNORIA_SANDBOX_CONTROL_URL, which ./run sets). Absent: no steering.
#include "main/console/VelnoriaConsole.h"

namespace velnoria {
Console::SandboxControl sandboxSteeringFromEnvironment();
}  // namespace velnoria
