#include "member/core/ZjLogoutTask.h"

#include "member/core/ZjMember.h"

namespace zjmember {

ZjLogoutTask::ZjLogoutTask(ZjMember* member) : member_(member), transfer_(currentLoginUrl()) {
  transfer_.http().setConnectTimeout(30);
}

ZjLogoutTask::~ZjLogoutTask() = default;

void ZjLogoutTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  transfer_.cancel();
}

void ZjLogoutTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildLogoutBody(member_->makeRequestHeader(getId()), user.getUserID(), user.getSessionID()));
  if (getState() == zjtasks::ZjTaskCancelled) return;
  member_->onLogoutResult(transfer_.answer().result, 0, transfer_.responseTimeMs());
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
