/*
 * Signs in with the device account on record: it reads the id and password, sends them to a login
 * server and, on success, writes the record back before the result is reported. setDeviceInfo has
 * to come first, because the device id derived there is used both to read and to write the
 * credential.
 */
#include "member/core/ZjDeviceLoginTask.h"

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"

namespace zjmember {

ZjDeviceLoginTask::ZjDeviceLoginTask(ZjMember* member) : ZjMemberTask(member) {}

ZjDeviceLoginTask::~ZjDeviceLoginTask() = default;

void ZjDeviceLoginTask::setDeviceInfo(const std::string& deviceIdentifier) {
  deviceIdentifier_ = deviceIdentifier;
  deviceId_ = makeDeviceId(deviceIdentifier);
}

void ZjDeviceLoginTask::run() {
  if (isCancelled()) return;
  // The device account is read again at every attempt.
  uint64_t userId = 0;
  std::string password;
  readStore(kRegisterStoreName, [&](const zjexternal::ZjKVStorage& store) {
    userId = storedUserId(store);
    password = readStoredCredential(store, userId, deviceId_);
  });
  transfer_.send(buildStoredLoginBody(member_->makeRequestHeader(getId()), userId, password, member_->getPeerId(),
                                      loginServerModulus()));
  // Without a ready answer this run ends here: nothing is reported and the state is not set to
  // finished.
  if (!failover_.answerReady(*this, transfer_)) return;
  handleAnswer(password);
  setState(zjtasks::ZjTaskFinished);
}

void ZjDeviceLoginTask::handleAnswer(const std::string& password) {
  ZjMemberAnswer answer = readSignInAnswer(transfer_.answer());
  const uint64_t signedInId = member_->acceptSignInAnswer(answer);
  if (answer.result == MemberResultSuccess) {
    const zjexternal::ZjStatus stored = withStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& store) {
      // The password read before sending is stored again under the id taken from the answer, and
      // kUserIdKey is set to that same id.
      writeStoredCredential(store, signedInId, password, deviceId_);
      store.setInteger(kUserIdKey, static_cast<int64_t>(signedInId));
      store.setInteger(kStorageVersionKey, kStorageVersion);
    });
    // A sign-in that cannot be stored fails as a local failure does (nothing sent or answered).
    if (!storedOrLogged(stored, "the device sign-in fails")) answer = ZjMemberAnswer();
  }
  // Built only after the store step, because a failed write has replaced the answer and the error
  // must match the result reported below.
  const ZjLoginErrorInfo error = makeLoginErrorInfo(answer);
  const int32_t retries = failover_.finish();
  member_->onLoginResult(answer.result, error, transfer_.responseTimeMs(), retries, -1, ZjStatCmdDeviceLogin);
}

}  // namespace zjmember
