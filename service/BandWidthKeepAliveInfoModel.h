#pragma once
// The keepalive reply, which also names the client that holds the line's speed-up.
#include <cstdint>
#include <optional>
#include <string>

#include "service/BandWidthBaseInfoModel.h"

class BandWidthKeepAliveInfoModel : public BandWidthBaseInfoModel {
  VELNORIA_OBJECT(BandWidthKeepAliveInfoModel, BandWidthBaseInfoModel)
 public:
  std::int32_t updateType = 0;                   // "upgrade_type"
  std::optional<std::string> updateUserid;       // "userid"
  std::optional<std::string> updatePeerid;       // "peerid"
  std::optional<std::string> updateClientType;   // "client_type"
};
