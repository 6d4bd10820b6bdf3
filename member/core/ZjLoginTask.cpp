/*
 * Prepares one of four kinds of sign-in, sends it and turns the answer into the core's signed-in
 * state. The set-up methods come before posting; the last of them to set loginType_ decides the
 * request body, the name of the login key in the answer and whether a credential is stored. run
 * sends through transfer_ and lets failover_ judge whether the answer can be taken. handleAnswer
 * then fills the core's record, writes the store and reports through onLoginResult.
 */
#include "member/core/ZjLoginTask.h"

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"

namespace zjmember {

ZjLoginTask::ZjLoginTask(ZjMember* member) : ZjMemberTask(member) {}

ZjLoginTask::~ZjLoginTask() = default;

void ZjLoginTask::setUserName(const std::string& userName) {
  userName_ = userName;
  member_->updateUserInfo([&](ZjUserInfo& user) { user.setUserName(userName); });
  loginType_ = ZjLoginTypePassword;
  statisticsCmdId_ = ZjStatCmdPasswordLogin;
}

// Only the wrapped form is kept in the task. An empty result marks a failed wrapping, which run
// checks before it sends.
void ZjLoginTask::setPassword(const std::string& password) {
  passWord_ = wrapPassword(password, loginServerModulus());
}

void ZjLoginTask::setSession(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                             int32_t sessionFromBusinessType) {
  userId_ = userId;
  userName_ = std::to_string(userId);
  sessionID_ = sessionId;
  sessionType_ = sessionType;
  sessionFromBusinessType_ = sessionFromBusinessType;
  loginType_ = ZjLoginTypeSession;
  statisticsCmdId_ = ZjStatCmdSessionLogin;
}

bool ZjLoginTask::setStoredLoginKey(uint64_t userId) {
  std::string stored;
  readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
    stored = store.getString(loginKeyStoreKey(userId), "");
  });
  // Leaves before any field changes, so the caller can still choose another kind on the same task,
  // as loginByUserId does with setStoredCredential.
  if (stored.empty()) return false;
  loginKey_ = decryptStoredText(stored);
  userId_ = userId;
  userName_ = std::to_string(userId);
  loginType_ = ZjLoginTypeStoredLoginKey;
  statisticsCmdId_ = ZjStatCmdLoginKeyLogin;
  return true;
}

void ZjLoginTask::setStoredCredential(uint64_t userId) {
  userId_ = userId;
  userName_ = std::to_string(userId);
  const std::string deviceIdentifier = member_->getDeviceIdentifier();
  readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
    passWord_ = readStoredCredential(store, userId, deviceIdentifier);
  });
  loginType_ = ZjLoginTypeStoredCredential;
  statisticsCmdId_ = ZjStatCmdStoredCredentialLogin;
}

std::string ZjLoginTask::buildBody() const {
  const ZjMemberRequestHeader header = member_->makeRequestHeader(getId());
  const std::string peerId = member_->getPeerId();
  switch (loginType_) {
    case ZjLoginTypeStoredLoginKey:
      return buildLoginKeyLoginBody(header, userId_, peerId, loginKey_);
    case ZjLoginTypeSession:
      return buildSessionLoginBody(header, userId_, sessionID_, sessionType_, sessionFromBusinessType_);
    case ZjLoginTypeStoredCredential:
      return buildStoredLoginBody(header, userId_, passWord_, peerId, loginServerModulus());
    default:
      return buildPasswordLoginBody(header, userName_, passWord_, peerId, verifyKey_, verifyCode_,
                                    loginServerModulus());
  }
}

void ZjLoginTask::run() {
  if (isCancelled()) return;
  if (loginType_ == ZjLoginTypePassword && passWord_.empty()) {
    // The password could not be wrapped (the crypto failed): nothing is sent, since the service
    // would take the empty text for a wrong password, and the sign-in ends without an answer.
    handleAnswer();
    setState(zjtasks::ZjTaskFinished);
    return;
  }
  transfer_.send(buildBody());
  // Until failover_ accepts the answer, nothing is reported and the task is not marked finished.
  if (!failover_.answerReady(*this, transfer_)) return;
  handleAnswer();
  setState(zjtasks::ZjTaskFinished);
}

void ZjLoginTask::handleAnswer() {
  ZjMemberAnswer answer = readSignInAnswer(transfer_.answer());
  // Filled before the store is written, because storeSignIn needs the user id that comes out of
  // the answer.
  const uint64_t userId = member_->acceptSignInAnswer(answer);
  // A sign-in that cannot be stored fails as a local failure does (nothing sent or answered).
  if (answer.result == MemberResultSuccess && !storeSignIn(answer, userId)) answer = ZjMemberAnswer();
  const ZjLoginErrorInfo error = makeLoginErrorInfo(answer);
  const int32_t retries = failover_.finish();
  // The statistics type counts only for a session hand-over; -1 makes the core record this task's
  // own command id.
  member_->onLoginResult(answer.result, error, transfer_.responseTimeMs(), retries,
                         loginType_ == ZjLoginTypeSession ? statisticsType_ : -1, statisticsCmdId_);
}

bool ZjLoginTask::storeSignIn(const ZjMemberAnswer& answer, uint64_t userId) const {
  const std::string key =
      stringMember(*answer.json, loginType_ == ZjLoginTypeStoredLoginKey ? "newLoginKey" : "loginKey").value_or("");
  const bool storesCredential = loginType_ == ZjLoginTypePassword || loginType_ == ZjLoginTypeStoredCredential;
  const std::string deviceIdentifier = member_->getDeviceIdentifier();
  const zjexternal::ZjStatus stored = withStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
    store.setInteger(kUserIdKey, static_cast<int64_t>(userId));
    store.setInteger(kStorageVersionKey, kStorageVersion);
    // An answer without a login key leaves an earlier stored key of this user in place.
    if (!key.empty()) store.setString(loginKeyStoreKey(userId), encryptStoredText(key));
    if (storesCredential) writeStoredCredential(store, userId, passWord_, deviceIdentifier);
  });
  return storedOrLogged(stored, "the sign-in fails");
}

}  // namespace zjmember
