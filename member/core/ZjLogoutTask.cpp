/*
 * Sends one sign-out for the current session and hands the result to the core, which ends the
 * session locally.
 */
#include "member/core/ZjLogoutTask.h"

#include "member/core/ZjMember.h"

namespace zjmember {

ZjLogoutTask::ZjLogoutTask(ZjMember* member) : ZjMemberTask(member) {
  transfer_.http().setConnectTimeout(30);
}

ZjLogoutTask::~ZjLogoutTask() = default;

void ZjLogoutTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildLogoutBody(member_->makeRequestHeader(getId()), user.getUserID(), user.getSessionID()));
  // A request cancelled during the transfer reports nothing to the core.
  if (isCancelled()) return;
  member_->onLogoutResult(transfer_.answer().result, 0, transfer_.responseTimeMs());
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
