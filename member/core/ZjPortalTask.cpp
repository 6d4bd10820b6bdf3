#include "member/core/ZjPortalTask.h"

#include <memory>
#include <optional>
#include <string>

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"
#include "zjexternal/src/ZjUtils.h"
#include "zjtasks/ZjExecutor.h"

namespace zjmember {

ZjPortalTask::ZjPortalTask(ZjMember* member) : member_(member), transfer_(currentLoginUrl()) {}

ZjPortalTask::~ZjPortalTask() = default;

void ZjPortalTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  transfer_.cancel();
}

void ZjPortalTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  const ZjUserInfo user = member_->getUserInfo();
  transfer_.send(buildServerListBody(member_->makeRequestHeader(getId()), user.getUserID(), user.getSessionID()));
  if (getState() == zjtasks::ZjTaskCancelled) return;
  std::string url = transfer_.url();
  if (!failover_.handleNow(transfer_.httpStatus(), url)) {
    transfer_.setUrl(url);
    getExecutor()->post(this);
    return;
  }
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
    (void)withStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
      if (loginList) store.setString(kLoginServerListKey, *loginList);
      if (portalList) store.setString(kPortalServerListKey, *portalList);
      store.setInteger(kPortalUpdateTimeKey, now);
    });
  }
  (void)failover_.finish();
  member_->onPortalResult(answer.result);
}

}  // namespace zjmember
