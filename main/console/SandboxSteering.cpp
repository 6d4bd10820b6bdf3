#include "main/console/SandboxSteering.h"

namespace velnoria {

Console::SandboxControl sandboxSteeringFromEnvironment() { return nullptr; }

}  // namespace velnoria
