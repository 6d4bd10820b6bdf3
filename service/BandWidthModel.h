#pragma once
// An upstream and downstream rate pair, in kilobits per second (1024 to the megabit).
#include <cstdint>

#include "platform/core/Values.h"

class BandWidthModel : public NSObject {
  VELNORIA_OBJECT(BandWidthModel, NSObject)
 public:
  std::int32_t upstream = 0;    // "upstream"
  std::int32_t downstream = 0;  // "downstream"
};
