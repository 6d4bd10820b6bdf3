/*
 * Asks for the signed-in user's information once, merges a successful answer into the core's
 * record, then reports the result.
 */
#include "member/core/ZjUserTask.h"

#include "member/core/ZjMember.h"

namespace zjmember {

ZjUserTask::ZjUserTask(ZjMember* member) : ZjMemberTask(member) {}

ZjUserTask::~ZjUserTask() = default;

void ZjUserTask::run() {
  if (isCancelled()) return;
  // One copy supplies both the user id and the session, so the request does not mix two reads of
  // the record.
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildUserInfoBody(member_->makeRequestHeader(getId()), vasId_, user.getUserID(), user.getSessionID()));
  if (isCancelled()) return;
  const ZjMemberAnswer answer = transfer_.answer();
  if (answer.result == MemberResultSuccess) {
    member_->updateUserInfo([&](ZjUserInfo& record) { record.readAnswer(*answer.json); });
  }
  // Comes after the update, so whoever hears of a success finds the new values in the record.
  member_->onUserInfoResult(answer.result, transfer_.responseTimeMs());
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
