#pragma once
// The portal query's reply: the province and operator whose portal serves the line.
#include <optional>
#include <string>

#include "service/BandWidthBaseInfoModel.h"

class BWProvideServerInfo : public BandWidthBaseInfoModel {
  VELNORIA_OBJECT(BWProvideServerInfo, BandWidthBaseInfoModel)
 public:
  std::optional<std::string> province;              // "province"
  std::optional<std::string> province_name;         // "province_name"
  std::optional<std::string> serviceProvider;       // "sp"
  std::optional<std::string> serviceProvider_name;  // "sp_name"
};
