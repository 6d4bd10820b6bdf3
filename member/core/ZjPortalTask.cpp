#include "member/core/ZjPortalTask.h"

#include <memory>
#include <optional>
#include <string>

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

ZjPortalTask::ZjPortalTask(ZjMember* member) : ZjMemberTask(member) {}

ZjPortalTask::~ZjPortalTask() = default;

void ZjPortalTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildServerListBody(member_->makeRequestHeader(getId()), user.getUserID(), user.getSessionID()));
  if (!failover_.answerReady(*this, transfer_)) return;
  handleAnswer();
  setState(zjtasks::ZjTaskFinished);
}

void ZjPortalTask::handleAnswer() {
  const ZjMemberAnswer answer = transfer_.answer();
  if (answer.result == MemberResultSuccess) {
    // A list the answer lacks keeps the stored one.
    auto listText = [&](const char* name) -> std::optional<std::string> {
      if (!answer.json->isMember(name)) return std::nullopt;
      std::unique_ptr<ZjJsonValue> list(answer.json->getMember(name));
      return list->toString();
    };
    const auto loginList = listText(kLoginServerListKey);
    const auto portalList = listText(kPortalServerListKey);
    const int64_t now = zjexternal::currentTimeSeconds();
    const zjexternal::ZjStatus stored = withStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
      if (loginList) store.setString(kLoginServerListKey, *loginList);
      if (portalList) store.setString(kPortalServerListKey, *portalList);
      store.setInteger(kPortalUpdateTimeKey, now);
    });
    // Nobody waits on the server lists: the stored (or built-in) ones stay in use, and with no
    // update time written the next sign-in asks for them again.
    (void)storedOrLogged(stored, "the server lists are asked for again at the next sign-in");
  }
  // The retry count goes only into sign-in statistics; the server lists have none.
  (void)failover_.finish();
  member_->onPortalResult(answer.result);
}

}  // namespace zjmember
