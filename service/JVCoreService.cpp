/*
 * Keeps one process-wide service whose bandwidth model is made lazily, so readers get a non-null
 * model even after it was dropped.
 */
#include "service/JVCoreService.h"

#include "platform/SharedObject.h"
#include "platform/core/NSUserDefaults.h"

std::shared_ptr<JVCoreService> JVCoreService::sharedService() {
  static auto& slot = platform::SharedObject<JVCoreService>::make();
  return slot.get();
}

std::shared_ptr<BandWidthInfoModel> JVCoreService::infoModel() {
  if (!infoModel_) infoModel_ = std::make_shared<BandWidthInfoModel>();
  return infoModel_;
}

// The write-through lets the stop date survive the process ending soon afterwards.
void JVCoreService::recordStopUpgrade() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSDate::date(), kUpgradeStop);
  (void)defaults->synchronize();
}
