#pragma once
// The bandwidth reply (also the recover reply's model, which fills only the common fields).
// The two rate pairs exist from the start, at (0, 0).
#include <memory>
#include <optional>
#include <string>

#include "service/BandWidthBaseInfoModel.h"
#include "service/BandWidthModel.h"

class BandWidthInfoModel : public BandWidthBaseInfoModel {
  VELNORIA_OBJECT(BandWidthInfoModel, BandWidthBaseInfoModel)
 public:
  bool canUpgrade = false;                                                  // "can_upgrade"
  std::shared_ptr<BandWidthModel> bandwidth = std::make_shared<BandWidthModel>();     // "bandwidth"
  std::shared_ptr<BandWidthModel> maxbandwidth = std::make_shared<BandWidthModel>();  // "max_bandwidth"
  std::optional<std::string> province;              // "province"
  std::optional<std::string> province_name;         // "province_name"
  std::optional<std::string> serviceProvider;       // "sp"
  std::optional<std::string> serviceProvider_name;  // "sp_name"
  std::optional<std::string> dialAccount;           // "dial_account"
  // "timestamp" is the common field of the base.
};
