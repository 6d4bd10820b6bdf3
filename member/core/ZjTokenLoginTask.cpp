/*
 * Signs in with an outside identity and turns the server's answer into one login report. setParams
 * must come before run, which sends the four texts and lets the failover decide whether the answer
 * is ready. onResponse then passes the answer to the core, stores the user id and login key on
 * success, and reports the result with the retry count.
 */
#include "member/core/ZjTokenLoginTask.h"

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberStore.h"

namespace zjmember {

ZjTokenLoginTask::ZjTokenLoginTask(ZjMember* member) : ZjMemberTask(member) {}

ZjTokenLoginTask::~ZjTokenLoginTask() = default;

void ZjTokenLoginTask::setParams(const std::string& thirdType, const std::string& thirdID,
                                 const std::string& thirdToken, const std::string& thirdSig) {
  thirdType_ = thirdType;
  thirdID_ = thirdID;
  thirdToken_ = thirdToken;
  thirdSig_ = thirdSig;
}

void ZjTokenLoginTask::run() {
  if (isCancelled()) return;
  transfer_.send(buildTokenLoginBody(member_->makeRequestHeader(getId()), thirdType_, thirdID_, thirdToken_,
                                     thirdSig_));
  // On false this run ends here, with no report and without setting the finished state.
  if (!failover_.answerReady(*this, transfer_)) return;
  onResponse();
  setState(zjtasks::ZjTaskFinished);
}

void ZjTokenLoginTask::onResponse() {
  ZjMemberAnswer answer = readSignInAnswer(transfer_.answer());
  // This command's error record carries the result alone.
  const uint64_t userId = member_->acceptSignInAnswer(answer);
  if (answer.result == MemberResultSuccess) {
    // A missing or empty loginKey does not fail the sign-in: the user id is still stored and no
    // key is written.
    const std::string key = stringMember(*answer.json, "loginKey").value_or("");
    const zjexternal::ZjStatus stored = withStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
      // The store takes signed numbers, so an id of 2^63 or more is kept as a negative one and
      // must be cast back to unsigned when read.
      store.setInteger(kUserIdKey, static_cast<int64_t>(userId));
      store.setInteger(kStorageVersionKey, kStorageVersion);
      if (!key.empty()) store.setString(loginKeyStoreKey(userId), encryptStoredText(key));
    });
    // A sign-in that cannot be stored fails as a local failure does (nothing sent or answered).
    if (!storedOrLogged(stored, "the token sign-in fails")) answer = ZjMemberAnswer();
  }
  ZjLoginErrorInfo error = makeLoginErrorInfo(answer);
  // After a failed store the answer was reset and holds no JSON, so the full error record made
  // above stays.
  if (answer.json) {
    error = ZjLoginErrorInfo();
    error.errorCode = answer.result;
  }
  const int32_t retries = failover_.finish();
  member_->onLoginResult(answer.result, error, transfer_.responseTimeMs(), retries, -1, ZjStatCmdTokenLogin);
}

}  // namespace zjmember
