/*
 * Sends the signed-in session's keep-alive at each timer run and passes a successful answer to the
 * core, which may then end the session locally.
 */
#include "member/core/ZjKeepAliveTask.h"

#include "member/core/ZjMember.h"

namespace zjmember {

ZjKeepAliveTask::ZjKeepAliveTask(ZjMember* member, bool repeat)
    : ZjTimerTask(kIntervalMs, repeat ? -1 : 1), member_(member), transfer_(currentLoginUrl()) {}

ZjKeepAliveTask::~ZjKeepAliveTask() = default;

void ZjKeepAliveTask::cancel() {
  ZjTimerTask::cancel();
  transfer_.cancel();
}

void ZjKeepAliveTask::onTimer() {
  if (!member_->isLogined()) {
    cancel();
    return;
  }
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildKeepAliveBody(member_->makeRequestHeader(getId()), user.getUserID(), user.getSessionID()));
  const ZjKeepAliveAnswer alive = readKeepAliveAnswer(transfer_.answer());
  // An uncounted answer or an error code changes nothing; a repeating task tries again at its next
  // run.
  if (!alive.counts || alive.errorCode != MemberResultSuccess) return;
  member_->onKeepAliveResult(alive.errorCode, alive.shouldKick, alive.msgType);
}

}  // namespace zjmember
