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

  // Fills the line's facts from a bandwidth reply: both rate pairs (whole numbers; a pair that
  // is no object stays as it was), "can_upgrade", "province", "province_name", "sp", "sp_name",
  // "dial_account" and "timestamp" (a text, or a number's text; nil when absent). The status
  // code and the messages are left alone.
  void fillLineFromReply(const NSDictionary& reply);
  // The attributes of the bandwidth statistics event: "original_upstream" and
  // "original_downstream" from "bandwidth", "max_upstream" and "max_dowmstream" from
  // "max_bandwidth", as texts, each only when the reply has it.
  static std::shared_ptr<NSDictionary> rateStatisticsAttributes(const NSDictionary& reply);
};
