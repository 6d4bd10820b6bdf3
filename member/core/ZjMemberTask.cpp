/*
 * Aims a task's transfer at the login URL current at construction, and cancels state and transfer
 * together.
 */
#include "member/core/ZjMemberTask.h"

#include "member/core/ZjMemberProtocol.h"

namespace zjmember {

ZjMemberTask::ZjMemberTask(ZjMember* member) : member_(member), transfer_(currentLoginUrl()) {}

void ZjMemberTask::cancel() {
  // Set first, so a run whose transfer is aborted already finds itself cancelled.
  setState(zjtasks::ZjTaskCancelled);
  transfer_.cancel();
}

}  // namespace zjmember
