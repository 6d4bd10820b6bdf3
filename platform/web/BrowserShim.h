#pragma once
// The small browser a page's scripts see, written in script over the engine's primitives.
#include <string>

namespace platform::web {

// Script that installs window, document, location, navigator, console and the timers. It takes
// the primitives from globals named "__velnoria_<name>" and removes those globals.
const std::string& browserShimSource();

}  // namespace platform::web
