#pragma once
// The second-generation speed-up service's state, which its view models carry to the screen.
#include <cstdint>

enum RootViewModelState : std::int64_t {
  RootViewModelStateQuerying = 0,   // asking the portal about the line
  RootViewModelStateReady = 1,      // the line can be sped up
  RootViewModelStateUpgrading = 2,  // a speed-up is being asked for
  RootViewModelStateUpgraded = 3,   // the line is sped up
  RootViewModelStateFailed = 4,     // failed, or the line cannot be sped up
};
