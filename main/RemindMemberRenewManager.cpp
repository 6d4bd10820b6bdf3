#include "main/RemindMemberRenewManager.h"

#include "platform/SharedObject.h"

std::shared_ptr<RemindMemberRenewManager> RemindMemberRenewManager::sharedInstance() {
  static auto& slot = platform::SharedObject<RemindMemberRenewManager>::make();
  return slot.get();
}
