#pragma once
// The trial-time reply. Both counts stay -1 until a reply fills them.
#include <cstdint>

#include "service/BandWidthBaseInfoModel.h"

class BandWidthTryInfoModel : public BandWidthBaseInfoModel {
  VELNORIA_OBJECT(BandWidthTryInfoModel, BandWidthBaseInfoModel)
 public:
  std::int32_t number_of_try = -1;  // "number_of_try": trials left
  std::int32_t try_duration = -1;   // "try_duration": minutes of one trial
};
