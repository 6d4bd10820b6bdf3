#include "member/core/ZjDeviceLoginTask.h"

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"
#include "zjtasks/ZjExecutor.h"

namespace zjmember {

ZjDeviceLoginTask::ZjDeviceLoginTask(ZjMember* member) : member_(member), transfer_(currentLoginUrl()) {}

ZjDeviceLoginTask::~ZjDeviceLoginTask() = default;

void ZjDeviceLoginTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  transfer_.cancel();
}

void ZjDeviceLoginTask::setDeviceInfo(const std::string& deviceIdentifier) {
  deviceIdentifier_ = deviceIdentifier;
  deviceId_ = makeDeviceId(deviceIdentifier);
}

void ZjDeviceLoginTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  // The device account is read again at every attempt.
  uint64_t userId = 0;
  std::string password;
  (void)withStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& store) {
    userId = storedUserId(store);
    password = readStoredCredential(store, userId, deviceId_);
  });
  transfer_.send(buildStoredLoginBody(member_->makeRequestHeader(getId()), userId, password, member_->getPeerId(),
                                      loginServerModulus()));
  if (getState() == zjtasks::ZjTaskCancelled) return;
  std::string url = transfer_.url();
  if (!failover_.handleNow(transfer_.httpStatus(), url)) {
    transfer_.setUrl(url);
    getExecutor()->post(this);
    return;
  }
  handleAnswer(password);
  setState(zjtasks::ZjTaskFinished);
}

void ZjDeviceLoginTask::handleAnswer(const std::string& password) {
  const ZjMemberAnswer answer = transfer_.answer();
  const ZjLoginErrorInfo error = makeLoginErrorInfo(answer);
  if (answer.result == MemberResultSuccess) {
    const uint64_t signedInId = member_->acceptSignInAnswer(answer);
    (void)withStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& store) {
      writeStoredCredential(store, signedInId, password, deviceId_);
      store.setInteger(kUserIdKey, static_cast<int64_t>(signedInId));
      store.setInteger(kStorageVersionKey, kStorageVersion);
    });
  } else {
    (void)member_->acceptSignInAnswer(answer);
  }
  const int32_t retries = failover_.finish();
  member_->onLoginResult(answer.result, error, transfer_.responseTimeMs(), retries, -1, ZjStatCmdDeviceLogin);
}

}  // namespace zjmember
