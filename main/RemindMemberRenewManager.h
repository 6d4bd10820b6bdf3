#pragma once
// The membership renewal reminder. For now it decides nothing: no reminder is ever due, a check
// does nothing and finishing forgets nothing.
#include <memory>

#include "platform/core/Values.h"

class RemindMemberRenewManager : public NSObject {
  VELNORIA_OBJECT(RemindMemberRenewManager, NSObject)
 public:
  static std::shared_ptr<RemindMemberRenewManager> sharedInstance();

  bool isRemind() const { return isRemind_; }
  void setIsRemind(bool remind) { isRemind_ = remind; }
  // Starts a reminder check.
  void remindMemberRenew() {}
  // Forgets the current user's reminder record; no reminder is decided any more.
  void finishMemberRenew() { isRemind_ = false; }

 private:
  bool isRemind_ = false;
};
