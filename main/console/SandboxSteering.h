#pragma once
// The console's steering of the sandbox ("sandbox KEY=VALUE ...", "sandbox reply PATH BODY",
// "sandbox fail PATH N [HOW]", and "sandbox log [PATH]" for the requests it received) over the
// sandbox's control path. Its address is VELNORIA_SANDBOX_CONTROL_URL, which ./run sets; absent,
// nothing is steered.
#include <string>

#include "main/console/VelnoriaConsole.h"

namespace velnoria {
Console::SandboxControl sandboxSteering(const std::string& controlURL);
Console::SandboxControl sandboxSteeringFromEnvironment();
}  // namespace velnoria
