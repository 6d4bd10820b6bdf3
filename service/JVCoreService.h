#pragma once
// The second-generation speed-up service: one shared object that runs the speed-up conversation
// with the portal over the second generation's request managers and hands its screen view
// models (RootViewModel). For now it holds the line's last bandwidth facts, which the view
// models read. Main thread only.
#include <memory>

#include "service/BandWidthInfoModel.h"
#include "service/api/ZJBaseService.h"

// User-defaults entry: the date the last second-generation speed-up stopped.
inline constexpr const char* kUpgradeStop = "upgrade_stop";

class JVCoreService : public ZJBaseService {
  VELNORIA_OBJECT(JVCoreService, ZJBaseService)
 public:
  // Created on first use, for the process.
  static std::shared_ptr<JVCoreService> sharedService();

  JVCoreService() = default;

  // The line's last bandwidth facts; an empty model is made when it is read while absent.
  std::shared_ptr<BandWidthInfoModel> infoModel();
  // Null drops the model (the next read makes a fresh one).
  void setInfoModel(std::shared_ptr<BandWidthInfoModel> model) { infoModel_ = std::move(model); }

  // Stores the current date under "upgrade_stop" and writes the user defaults through.
  void recordStopUpgrade();

 private:
  std::shared_ptr<BandWidthInfoModel> infoModel_;
};
