/*
 * Holds the member's sign-in state and turns calls into tasks on one executor. A request method
 * checks the state, builds a task and posts it; the task comes back through an on...Result method,
 * which updates the state where needed, may post a statistics record and tells the listeners.
 * state_ guards the configuration, status, user record, verification texts and keep-alive handle,
 * and is released before posting, store access and listener calls. init comes before the requests;
 * uninit stops the executor before the core goes, since tasks hold a pointer to it.
 */
#include "member/core/ZjMember.h"

#include <utility>

#include "member/core/ZjDeviceLoginTask.h"
#include "member/core/ZjGatewayTasks.h"
#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjKeepAliveTask.h"
#include "member/core/ZjLoginTask.h"
#include "member/core/ZjLogoutTask.h"
#include "member/core/ZjMemberStore.h"
#include "member/core/ZjPortalTask.h"
#include "member/core/ZjProfileTasks.h"
#include "member/core/ZjTokenLoginTask.h"
#include "member/core/ZjUserTask.h"
#include "member/core/ZjVerifyTasks.h"
#include "member/core/ZjXiaoMiBindOauthTask.h"
#include "member/core/ZjZFBSignTasks.h"
#include "zjexternal/src/ZjUtils.h"
#include "zjtasks/ZjStatRepTask.h"

namespace zjmember {
namespace {

// The server lists are fetched again after five days.
constexpr int64_t kPortalUpdateIntervalSeconds = 432000;

std::string loginHostName() { return hostOfUrl(defaultLoginUrl()); }

// The statistics command id of a sign-in: by the outside account service for a session
// hand-over after its authorisation, else the task's own; -1 (unset) for other services.
int32_t signInStatCmdId(int32_t statisticsType, int32_t statisticsCmdId) {
  switch (statisticsType) {
    case -1:
      return statisticsCmdId;
    case 1:
      return ZjStatCmdWeiXinSession;
    case 2:
      return ZjStatCmdWeiBoSession;
    case 3:
      return ZjStatCmdZhiFuBaoSession;
    default:
      return -1;
  }
}

// Failures after which onLoginResult removes the stored login key and credential, so
// isHaveAutoLoginInfo no longer offers them. Other failures keep them for a later automatic
// sign-in.
bool clearsStoredData(int32_t result) {
  return result == MemberResultWrongPassword || result == MemberResultAccountLocked ||
         result == MemberResultDeviceIdUnavailable || result == MemberResultLoginKeyInvalid ||
         result == MemberResultLoginKeyCheckFailed;
}

// Failures that earn one automatic sign-in with the stored credential. Neither is among the
// results that clear the store, so that credential has not been removed by the same failure.
bool allowsRelogin(int32_t result) {
  return result == MemberResultServerUpgrading || result == MemberResultLoginKeyServiceFailed;
}

}  // namespace

ZjMember::ZjMember() = default;

// uninit returns at once if the core was never set up or was already let go. The listeners are
// cleared after it, because a task that is still running until then may report to them.
ZjMember::~ZjMember() {
  uninit();
  listeners_.clear();
}

// Nothing to do: the tasks hand over their results through the on...Result methods.
void ZjMember::onTaskFinished(zjtasks::ZjTask*) {}

// ---- set-up

void ZjMember::init(int32_t businessType, const std::string& clientVersion, const std::string& peerId,
                    const std::string& appName, const std::string& deviceIdentifier, const std::string& signKey) {
  {
    std::lock_guard<std::mutex> guard(state_);
    // A repeated init is ignored even with other values; a new configuration is taken only after
    // uninit.
    if (config_.initialised) return;
    config_.businessType = businessType;
    config_.clientVersion = clientVersion;
    config_.peerId = peerId;
    config_.appName = appName;
    config_.deviceIdentifier = deviceIdentifier;
    config_.signKey = signKey;
    config_.initialised = true;
  }
  // Started once the configuration is filled in, so the first task already reads complete values.
  executor_.start(0, this);
}

void ZjMember::setBundleId(const std::string& bundleId) {
  std::lock_guard<std::mutex> guard(state_);
  config_.bundleId = bundleId;
}

void ZjMember::uninit() {
  {
    std::lock_guard<std::mutex> guard(state_);
    if (!config_.initialised) return;
    // Cleared before the executor stops, so no new sign-in gets past readyLocked meanwhile. The
    // lock is given up before the stop because running tasks need it to finish their work.
    config_.initialised = false;
  }
  // The tasks point at this core: it may go only once none runs.
  executor_.stop(this);
  // Takes state_ itself, so it has to come before the guard below: the mutex is not recursive.
  dropKeepAlive();
  std::lock_guard<std::mutex> guard(state_);
  status_ = MemberStatusSignedOut;
}

void ZjMember::addListener(ZjMemberListener* listener) {
  listeners_.add(listener);
}

void ZjMember::removeListener(ZjMemberListener* listener) {
  listeners_.remove(listener);
}

// ---- requests

int64_t ZjMember::postTask(zjtasks::ZjTask* task) {
  if (task == nullptr) return -1;
  // Read before posting, because afterwards the executor has the task, which may already have run
  // and be gone.
  const int64_t id = task->getId();
  return executor_.post(task) ? id : -1;
}

// The caller holds state_; taking it here again would deadlock. A business type of 0, an empty
// client version or an empty peer id keeps the core unready even after init.
bool ZjMember::readyLocked() const {
  return config_.initialised && config_.businessType != 0 && !config_.clientVersion.empty() &&
         !config_.peerId.empty();
}

// Checks the status and claims it under one lock, so of two sign-ins started at the same time only
// one goes on. A caller that gets true must post a task, or the status stays at signing in and
// blocks later sign-ins.
bool ZjMember::beginSignIn(bool keepBudget) {
  std::lock_guard<std::mutex> guard(state_);
  if (!readyLocked() || status_ != MemberStatusSignedOut) return false;
  status_ = MemberStatusSigningIn;
  // A sign-in asked for from outside gets one automatic repeat; the repeat itself keeps the
  // budget, so it cannot renew its own allowance.
  if (!keepBudget) reloginBudget_ = 1;
  return true;
}

int64_t ZjMember::postSignIn(zjtasks::ZjTask* task) {
  const int64_t id = postTask(task);
  if (id < 0) {
    // The core was let go meanwhile.
    std::lock_guard<std::mutex> guard(state_);
    // Only the claim made by beginSignIn is undone; a status that another call has set since then
    // stays.
    if (status_ == MemberStatusSigningIn) status_ = MemberStatusSignedOut;
  }
  return id;
}

int64_t ZjMember::loginByUserName(const std::string& userName, const std::string& password) {
  requests_.check();
  // The status is claimed before the task is built, so a refused call returns -1 with no task to
  // dispose of. The other sign-in methods follow the same order.
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjLoginTask(this);
  task->setUserName(userName);
  task->setPassword(password);
  return postSignIn(task);
}

int64_t ZjMember::loginByUserName(const std::string& userName, const std::string& password,
                                  const std::string& verifyCode) {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjLoginTask(this);
  task->setUserName(userName);
  task->setPassword(password);
  // The caller gives only the code; it is paired with the verify key the core holds at this
  // moment.
  task->setVerifyKey(getVerifyKey());
  task->setVerifyCode(verifyCode);
  return postSignIn(task);
}

int64_t ZjMember::loginByUserId(uint64_t userId) {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjLoginTask(this);
  // The login key is preferred and the credential is the fallback. With neither stored the task is
  // still posted, with an empty credential, so the failure arrives as a sign-in result and not as
  // -1 from this call.
  if (!task->setStoredLoginKey(userId)) task->setStoredCredential(userId);
  return postSignIn(task);
}

int64_t ZjMember::loginBySessionId(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                                   int32_t sessionFromBusinessType) {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjLoginTask(this);
  task->setSession(userId, sessionId, sessionType, sessionFromBusinessType);
  return postSignIn(task);
}

int64_t ZjMember::loginByThirdSession(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                                      int32_t sessionFromBusinessType, int32_t statisticsType) {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjLoginTask(this);
  task->setSession(userId, sessionId, sessionType, sessionFromBusinessType);
  // Has no influence on the sign-in itself, only on the command id under which its result is
  // recorded.
  task->setStatisticsType(statisticsType);
  return postSignIn(task);
}

int64_t ZjMember::loginByDeviceInfo() {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjDeviceLoginTask(this);
  task->setDeviceInfo(getDeviceIdentifier());
  return postSignIn(task);
}

int64_t ZjMember::loginByThirdToken(const std::string& thirdType, const std::string& thirdID,
                                    const std::string& thirdToken, const std::string& thirdSig) {
  requests_.check();
  if (!beginSignIn(false)) return -1;
  auto* task = new ZjTokenLoginTask(this);
  task->setParams(thirdType, thirdID, thirdToken, thirdSig);
  return postSignIn(task);
}

// Looks at the status without claiming it. The gateway requests using this check only obtain a
// session, so the status must stay signed out for the session hand-over that follows to pass
// beginSignIn.
bool ZjMember::readyAndIdle() const {
  std::lock_guard<std::mutex> guard(state_);
  return readyLocked() && status_ == MemberStatusSignedOut;
}

int64_t ZjMember::weiXinLogin(const std::string& appId, const std::string& code) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjWeiXinLoginTask(this);
  task->setParams(appId, code);
  return postTask(task);
}

int64_t ZjMember::zhiFuBaoLogin(const std::string& appId, const std::string& code) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjZhiFuBaoLoginTask(this);
  task->setParams(appId, code);
  return postTask(task);
}

int64_t ZjMember::weiBoLogin(const std::string& appKey, const std::string& weiboUserId,
                             const std::string& accessToken, const std::string& refreshToken) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjWeiBoLoginTask(this);
  task->setParams(appKey, weiboUserId, accessToken, refreshToken);
  return postTask(task);
}

int64_t ZjMember::qqLogin(const std::string& appId, const std::string& openId, const std::string& accessToken) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjQQLoginTask(this);
  task->setParams(appId, openId, accessToken);
  return postTask(task);
}

int64_t ZjMember::zhiFuBaoEncrypt(const std::string& data) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjZFBReqEncryptTask(this);
  task->setData(data);
  return postTask(task);
}

int64_t ZjMember::zhiFuBaoDecrypt(const std::string& data, const std::string& sign) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjZFBDecryptTask(this);
  task->setParams(data, sign);
  return postTask(task);
}

int64_t ZjMember::xiaoMiBindOauth(const std::string& from, const std::string& code) {
  requests_.check();
  if (!readyAndIdle()) return -1;
  auto* task = new ZjXiaoMiBindOauthTask(this);
  task->setParams(from, code);
  return postTask(task);
}

bool ZjMember::startRelogin(uint64_t userId) {
  // Passes only because onLoginResult has already put the status back to signed out.
  if (!beginSignIn(true)) return false;
  {
    std::lock_guard<std::mutex> guard(state_);
    // A fresh sign-in sets the budget to 1. Its failure with MemberResultServerUpgrading leads
    // here and leaves 0; if the repeat fails the same way, onLoginResult finds 0 and tells the
    // listeners, so there is no endless loop.
    --reloginBudget_;
  }
  auto* task = new ZjLoginTask(this);
  task->setStoredCredential(userId);
  // False when the executor refuses the task, and the caller then reports the original failure.
  return postSignIn(task) >= 0;
}

int64_t ZjMember::logout() {
  requests_.check();
  {
    std::lock_guard<std::mutex> guard(state_);
    if (!config_.initialised) return -1;
    // Needs only a core that is set up, not a signed-in user. From here on isLogined is false, so
    // a keep-alive that fires cancels itself, and beginSignIn refuses until onLogoutResult sets
    // the status to signed out.
    status_ = MemberStatusSigningOut;
  }
  return postTask(new ZjLogoutTask(this));
}

int64_t ZjMember::requestUserInfo() { return requestUserInfo(2); }

int64_t ZjMember::requestUserInfo(int64_t vasId) {
  requests_.check();
  return postUserInfoRequest(vasId);
}

// The part without requests_.check(), since onKeepAliveResult also calls it from inside a task's
// run.
int64_t ZjMember::postUserInfoRequest(int64_t vasId) {
  if (!isLogined()) return -1;
  auto* task = new ZjUserTask(this);
  task->setVasId(vasId);
  return postTask(task);
}

// ---- verification codes and profile services

int64_t ZjMember::requestVerifyCode() {
  requests_.check();
  // Unlike the profile requests this does not ask for a signed-in user, because a code can be
  // needed in order to sign in.
  return postTask(new ZjVerifyDownTask(this));
}

int64_t ZjMember::perConfirmVerifyCode(const std::string& code) {
  requests_.check();
  auto* task = new ZjConfirVerifyCodeTask(this, code);
  task->setPerConfirm(true);
  return postTask(task);
}

int64_t ZjMember::requestCityList() {
  requests_.check();
  if (!isLogined()) return -1;
  return postTask(new ZjReqCityListInfoTask(this));
}

int64_t ZjMember::modifyUserInfo(const std::map<std::string, std::string>& pairs, const std::string& verifyCode) {
  requests_.check();
  if (!isLogined()) return -1;
  auto* task = new ZjModifyUserInfoTask(this);
  task->setPairs(pairs);
  task->setVerifyKey(getVerifyKey());
  task->setVerifyCode(verifyCode);
  return postTask(task);
}

int64_t ZjMember::requestRecomendUserImageList() {
  requests_.check();
  if (!isLogined()) return -1;
  return postTask(new ZjReqRecmdUsrImageTask(this));
}

int64_t ZjMember::setRecomendUserImage(int64_t recommendId) {
  requests_.check();
  if (!isLogined()) return -1;
  auto* task = new ZjSetUsrSelectedImgTask(this);
  task->setRecommendId(recommendId);
  return postTask(task);
}

int64_t ZjMember::setUserAvatarImage(const std::string& imagePath) {
  requests_.check();
  if (!isLogined()) return -1;
  auto* task = new ZjSetUsrAvatarImgTask(this);
  task->setImagePath(imagePath);
  return postTask(task);
}

// ---- stored sign-in data

bool ZjMember::isHaveAutoLoginInfo() {
  bool have = false;
  readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
    const uint64_t userId = storedUserId(store);
    // User id 0 means nobody is stored; cleanAutoLoginInfo writes that value.
    if (userId == 0) return;
    // Either entry is enough, as loginByUserId can use both. Only their presence is tested;
    // whether the text can still be decrypted shows when the sign-in is prepared.
    have = !store.getString(loginKeyStoreKey(userId), "").empty() ||
           !store.getString(credentialStoreKey(userId), "").empty();
  });
  return have;
}

bool ZjMember::cleanAutoLoginInfo() {
  const zjexternal::ZjStatus cleaned = withStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& store) {
    const uint64_t userId = storedUserId(store);
    if (userId == 0) return;
    // Both entries are named by the user id, so they are removed with the id read above before it
    // is set to 0.
    store.remove(credentialStoreKey(userId));
    store.remove(loginKeyStoreKey(userId));
    store.setInteger(kUserIdKey, 0);
  });
  return storedOrLogged(cleaned, "the stored sign-in stays");
}

bool ZjMember::canUseDeviceInfoLogin() {
  uint64_t userId = 0;
  // The id comes from the register store, which cleanAutoLoginInfo leaves alone, so a sign-out
  // does not change this answer.
  readStore(kRegisterStoreName, [&](const zjexternal::ZjKVStorage& store) { userId = storedUserId(store); });
  return userId != 0;
}

// ---- keep-alive

void ZjMember::heartBeat(bool repeat) {
  if (!isLogined()) return;
  if (!repeat) {
    // Refused only once the core has stopped, when there is nothing left to keep alive.
    (void)postTask(new ZjKeepAliveTask(this, false));
    return;
  }
  auto* task = new ZjKeepAliveTask(this, true);
  bool held = false;
  {
    // Testing and claiming keepAliveHeld_ in one locked step keeps two calls from both installing
    // a repeating keep-alive.
    std::lock_guard<std::mutex> guard(state_);
    held = keepAliveHeld_;
    if (!held) {
      keepAliveHeld_ = true;
      // The handle is taken before posting, while the task pointer is certainly valid; later
      // cancelling goes through it and not through the pointer.
      keepAlive_ = task->handle();
    }
  }
  if (held) {
    // This task was never posted, so it still belongs to this method.
    delete task;
    return;
  }
  // Refused only once the core has stopped, when there is nothing left to keep alive.
  (void)postTask(task);
}

// Takes the handle out under the lock and cancels it after releasing the lock, so state_ is not
// held while executor and task are called. Clearing keepAliveHeld_ lets the next sign-in install a
// new keep-alive. A kick reaches this from within the keep-alive's own run.
void ZjMember::dropKeepAlive() {
  zjtasks::ZjTaskHandle held;
  {
    std::lock_guard<std::mutex> guard(state_);
    held = std::exchange(keepAlive_, zjtasks::ZjTaskHandle());
    keepAliveHeld_ = false;
  }
  (void)held.cancel();  // nothing when the executor has let the task go already
}

// Stops the repeating keep-alive and leaves the user signed in. A single heartBeat(false) is not
// held here and runs on.
void ZjMember::cancelAutoHeartBeat() { dropKeepAlive(); }

void ZjMember::cancel() {
  {
    std::lock_guard<std::mutex> guard(state_);
    // A cancelled ZjLoginTask can end without calling onLoginResult, so the status is put back
    // here; otherwise beginSignIn would go on refusing.
    if (status_ == MemberStatusSigningIn) status_ = MemberStatusSignedOut;
  }
  executor_.cancelAll();
}

void ZjMember::checkPortalUpdate() {
  int64_t lastUpdate = 0;
  readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
    lastUpdate = store.getInteger(kPortalUpdateTimeKey, 0);
  });
  // Without a stored time lastUpdate is 0 and the lists are fetched. With one, an age of 431999
  // seconds still returns here and 432000 fetches.
  if (zjexternal::currentTimeSeconds() - lastUpdate < kPortalUpdateIntervalSeconds) return;
  // Refused only once the core has stopped; the lists are asked for at the next sign-in.
  (void)postTask(new ZjPortalTask(this));
}

// ---- state

bool ZjMember::isReady() const {
  std::lock_guard<std::mutex> guard(state_);
  return readyLocked();
}

bool ZjMember::isLogined() const {
  std::lock_guard<std::mutex> guard(state_);
  return readyLocked() && status_ == MemberStatusSignedIn;
}

// Gives a copy, so the caller's record stays consistent while a task changes the core's own.
ZjUserInfo ZjMember::getUserInfo() const {
  std::lock_guard<std::mutex> guard(state_);
  return userInfo_;
}

int32_t ZjMember::getStatus() const {
  std::lock_guard<std::mutex> guard(state_);
  return status_;
}

int32_t ZjMember::getBusinessType() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.businessType;
}

std::string ZjMember::getClientVersion() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.clientVersion;
}

std::string ZjMember::getDeviceSign() const {
  std::lock_guard<std::mutex> guard(state_);
  // Computed anew at each call, so a bundle id set after init enters the signs of later requests.
  return makeDeviceSign(config_.deviceIdentifier, config_.bundleId, config_.businessType, config_.signKey);
}

std::string ZjMember::getPeerId() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.peerId;
}

std::string ZjMember::getDeviceIdentifier() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.deviceIdentifier;
}

ZjMemberRequestHeader ZjMember::makeRequestHeader(int64_t sequenceNo) const {
  ZjMemberRequestHeader header;
  header.sequenceNo = sequenceNo;
  // getDeviceSign takes state_ itself, so it is called before the guard below.
  header.deviceSign = getDeviceSign();
  header.timeStamp = zjexternal::currentTimeSeconds();
  std::lock_guard<std::mutex> guard(state_);
  header.businessType = config_.businessType;
  header.clientVersion = config_.clientVersion;
  header.bundleId = config_.bundleId;
  return header;
}

// Takes over what an answer brings and gives the signed-in user's id. Without JSON, or with a
// result other than success, it returns 0 and leaves the user record untouched; a demand for a
// verification code only updates the verify type.
uint64_t ZjMember::acceptSignInAnswer(const ZjMemberAnswer& answer) {
  if (!answer.json) return 0;
  if (answer.result == MemberResultNeedVerifyCode) {
    // setVerifyType locks state_ itself, which is why the guard comes only after this branch.
    if (auto verifyType = stringMember(*answer.json, "verifyType")) setVerifyType(*verifyType);
    return 0;
  }
  if (answer.result != MemberResultSuccess) return 0;
  std::lock_guard<std::mutex> guard(state_);
  userInfo_.readAnswer(*answer.json);
  // Read under the same lock as the update, so no other change to the record can come between.
  return userInfo_.getUserID();
}

// The change runs with state_ held. It must not call methods of the core that take the lock, such
// as getUserInfo, or it would deadlock.
void ZjMember::updateUserInfo(const std::function<void(ZjUserInfo&)>& change) {
  std::lock_guard<std::mutex> guard(state_);
  change(userInfo_);
}

std::string ZjMember::getVerifyKey() const {
  std::lock_guard<std::mutex> guard(state_);
  return verifyKey_;
}

void ZjMember::setVerifyKey(const std::string& verifyKey) {
  std::lock_guard<std::mutex> guard(state_);
  verifyKey_ = verifyKey;
}

std::string ZjMember::getVerifyType() const {
  std::lock_guard<std::mutex> guard(state_);
  return verifyType_;
}

void ZjMember::setVerifyType(const std::string& verifyType) {
  std::lock_guard<std::mutex> guard(state_);
  verifyType_ = verifyType;
}

std::string ZjMember::getVerifyServer() const {
  std::lock_guard<std::mutex> guard(state_);
  return verifyServer_;
}

void ZjMember::setVerifyServer(const std::string& verifyServer) {
  std::lock_guard<std::mutex> guard(state_);
  verifyServer_ = verifyServer;
}

// ---- statistics and listeners

ZjStatRepInfo ZjMember::newStatRecord() const {
  ZjStatRepInfo record;
  std::lock_guard<std::mutex> guard(state_);
  record.setBType(config_.businessType);
  record.setPlatform(3);
  record.setClientVersion(config_.clientVersion);
  record.setSdkVersion(kSdkVersion);
  record.setAppName(config_.appName);
  record.setMac(config_.deviceIdentifier);
  return record;
}

ZjStatRepInfo ZjMember::newStatRecord(const std::string& url, const std::string& domain, const std::string& serverHost,
                                      int32_t errorCode, int64_t responseTime, int32_t retryCount) const {
  // This call releases state_ when it returns, so hostToIpString below runs without the lock.
  ZjStatRepInfo record = newStatRecord();
  record.setUrl(url);
  record.setDomain(domain);
  record.setServerIp(zjexternal::hostToIpString(serverHost));
  record.setErrorCode(errorCode);
  record.setResponseTime(responseTime);
  record.setRetryNum(retryCount);
  return record;
}

// Names the default login server in the record even if failover has moved the sign-in to another
// one.
ZjStatRepInfo ZjMember::loginServerRecord(int32_t result, int64_t responseTime, int32_t retryCount) const {
  const std::string host = loginHostName();
  return newStatRecord(defaultLoginUrl(), host, host, result, responseTime, retryCount);
}

// Statistics are best effort: a core that has stopped sends no more records.
void ZjMember::postStatRecord(const ZjStatRepInfo& record) { (void)postTask(new zjtasks::ZjStatRepTask(record)); }

std::vector<ZjMemberListener*> ZjMember::copyListeners() {
  return listeners_.copy();
}

// Goes through a copy, so a listener may add or remove listeners during its call. One that is
// removed meanwhile is still called in this round, so it must stay alive until the round ends.
void ZjMember::tellListeners(const std::function<void(ZjMemberListener*)>& call) {
  for (ZjMemberListener* listener : copyListeners()) call(listener);
}

// ---- results

void ZjMember::onLoginResult(int32_t result, const ZjLoginErrorInfo& error, int64_t responseTime,
                             int32_t retryCount, int32_t statisticsType, int32_t statisticsCmdId) {
  if (result != MemberResultSuccess) {
    {
      std::lock_guard<std::mutex> guard(state_);
      // Set before the automatic repeat below, which beginSignIn accepts only from signed out.
      status_ = MemberStatusSignedOut;
    }
    resetCurrentLoginUrl();
  } else {
    {
      std::lock_guard<std::mutex> guard(state_);
      // Must precede heartBeat, which does nothing unless the user counts as signed in.
      status_ = MemberStatusSignedIn;
    }
    checkPortalUpdate();
    heartBeat(true);
  }

  ZjStatRepInfo record = loginServerRecord(result, responseTime, retryCount);
  const int32_t cmdId = signInStatCmdId(statisticsType, statisticsCmdId);
  // A hand-over with statistics type 1 is recorded as ZjStatCmdWeiXinSession. A type such as 5
  // gives -1, and the record then goes out without a command id set here.
  if (cmdId != -1) record.setCmdId(cmdId);
  // After a failure the user record may still hold an earlier user, so the id is left out.
  if (result == MemberResultSuccess) record.setUserId(std::to_string(getUserInfo().getUserID()));
  postStatRecord(record);

  const std::vector<ZjMemberListener*> listeners = copyListeners();
  // Logged when it fails: the sign-in has failed already and its listeners hear that.
  if (clearsStoredData(result)) (void)cleanAutoLoginInfo();
  if (allowsRelogin(result)) {
    bool budgetLeft = false;
    {
      std::lock_guard<std::mutex> guard(state_);
      budgetLeft = reloginBudget_ >= 1;
    }
    uint64_t userId = 0;
    if (budgetLeft) {
      // The repeat signs in the user named in the store. With no budget or no stored user the id
      // stays 0, and the listeners hear the failure.
      readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) { userId = storedUserId(store); });
    }
    // The listeners hear the re-sign-in's result instead.
    if (userId != 0 && startRelogin(userId)) return;
  }
  // The error details belong to the caller and are lent for the call; a listener copies what it
  // wants to keep.
  for (ZjMemberListener* listener : listeners) listener->onLoginResult(this, result, &error);
}

void ZjMember::onUserInfoResult(int32_t result, int64_t responseTime) {
  // One copy serves both the statistics and the listeners, so they show the same user even if the
  // record changes meanwhile.
  const ZjUserInfo user = getUserInfo();
  ZjStatRepInfo record = loginServerRecord(result, responseTime, 0);
  record.setCmdId(ZjStatCmdUserInfo);
  record.setUserId(std::to_string(user.getUserID()));
  postStatRecord(record);
  tellListeners([&](ZjMemberListener* listener) { listener->onUserInfoResult(this, result, user); });
}

// Ends the session locally, for a sign-out request (type 0, with its response time) and for a kick
// told by the keep-alive (type 1 or 2, with -1). Only type 0 removes the stored sign-in, so a
// kicked user can still sign in automatically.
void ZjMember::onLogoutResult(int32_t result, int32_t logoutType, int64_t responseTime) {
  {
    std::lock_guard<std::mutex> guard(state_);
    status_ = MemberStatusSignedOut;
  }
  dropKeepAlive();
  // A response time of -1 means no sign-out request was sent, so there is nothing to record.
  if (responseTime != -1) {
    ZjStatRepInfo record = loginServerRecord(result, responseTime, 0);
    record.setCmdId(ZjStatCmdLogout);
    record.setUserId(std::to_string(getUserInfo().getUserID()));
    postStatRecord(record);
  }
  const std::vector<ZjMemberListener*> listeners = copyListeners();
  // Logged when it fails: the sign-out itself is done (the session is gone) and says so.
  if (logoutType == 0) (void)cleanAutoLoginInfo();
  {
    std::lock_guard<std::mutex> guard(state_);
    // Cleared only after the statistics record above has taken the user id from it.
    userInfo_ = ZjUserInfo();
  }
  // Listeners are given 0 even if the request failed, because the local sign-out is complete; the
  // service's own result goes only into the statistics.
  for (ZjMemberListener* listener : listeners) listener->onLogoutResult(this, 0, logoutType);
}

void ZjMember::onKeepAliveResult(int32_t errorCode, int32_t shouldKick, int32_t msgType) {
  // If an answer has both a kick and a msgType of 1, the sign-out comes first, and the request for
  // user information below then returns -1 because nobody is signed in.
  if (errorCode == MemberResultSuccess && (shouldKick == 1 || shouldKick == 2)) onLogoutResult(0, shouldKick, -1);
  // Nobody waits on this request: its answer reaches the listeners as any user record does.
  if (msgType == 1) (void)postUserInfoRequest(2);
}

// The listeners are not told how fetching the server lists went.
void ZjMember::onPortalResult(int32_t) {}

void ZjMember::onVerifyCodeResult(const std::string& imagePath, int64_t responseTime, const std::string& host,
                                  int32_t retryCount) {
  const std::string server = getVerifyServer();
  // The task passes no result code, so an empty image path stands for failure: it is recorded as
  // 1, any other path as 0. The listeners get the path itself.
  ZjStatRepInfo record = newStatRecord(server, server, host, imagePath.empty() ? 1 : 0, responseTime, retryCount);
  record.setCmdId(ZjStatCmdVerifyCodeImage);
  record.setUserId(std::to_string(getUserInfo().getUserID()));
  postStatRecord(record);
  tellListeners([&](ZjMemberListener* listener) { listener->onVerifyCodeResult(this, imagePath); });
}

void ZjMember::onConfirmVerifyCodeResult(int32_t result, bool isPerConfirm, int64_t responseTime) {
  const std::string server = getVerifyServer();
  ZjStatRepInfo record = newStatRecord(server, server, hostOfUrl(server), result, responseTime, 0);
  record.setCmdId(isPerConfirm ? ZjStatCmdPerConfirmVerifyCode : ZjStatCmdConfirmVerifyCode);
  record.setUserId(std::to_string(getUserInfo().getUserID()));
  postStatRecord(record);
  tellListeners([&](ZjMemberListener* listener) { listener->onConfirmVerifyCodeResult(this, result, isPerConfirm); });
}

// This result and those that follow are only passed on to the listeners; the core's state stays as
// it is and no statistics are posted, so a response time given here is unused.
void ZjMember::onReqCityListInfoResult(int32_t result, const std::string& cityList, int64_t) {
  tellListeners([&](ZjMemberListener* listener) { listener->onReqCityListInfoResult(this, result, cityList); });
}

void ZjMember::onModifyUsrInfoResult(int32_t result, const std::string& tip, int64_t) {
  tellListeners([&](ZjMemberListener* listener) { listener->onModifyUsrInfoResult(this, result, tip); });
}

void ZjMember::onReqRecmdUsrImageResult(const std::vector<std::map<std::string, std::string>>& images,
                                        int32_t result, const std::string& tip, int64_t) {
  tellListeners([&](ZjMemberListener* listener) { listener->onReqRecmdUsrImageResult(this, images, result, tip); });
}

void ZjMember::onSetUsrSelectedImageResult(int32_t result, const std::string& tip, int64_t) {
  tellListeners([&](ZjMemberListener* listener) { listener->onSetUsrSelectedImageResult(this, result, tip); });
}

void ZjMember::onSetUsrAvatarImageResult(int32_t result, const std::string& tip, int64_t) {
  tellListeners([&](ZjMemberListener* listener) { listener->onSetUsrAvatarImageResult(this, result, tip); });
}

void ZjMember::onZhiFuBaoEncryptResult(int32_t result, const std::string& content, const std::string& signedContent) {
  // The lambda holds references to the arguments, which is enough because tellListeners makes its
  // calls before it returns.
  tellListeners(
      [&](ZjMemberListener* listener) { listener->onZhiFuBaoEncryptResult(this, result, content, signedContent); });
}

void ZjMember::onZhiFuBaoDecryptResult(int32_t result) {
  tellListeners([&](ZjMemberListener* listener) { listener->onZhiFuBaoDecryptResult(this, result); });
}

// A result of 0 means the user id and session id are in the core's record, not that the user is
// signed in: the status is still unchanged and a session hand-over has to follow.
void ZjMember::onWeiXinLoginResult(int32_t result) {
  tellListeners([&](ZjMemberListener* listener) { listener->onWeiXinLoginResult(this, result); });
}

void ZjMember::onWeiBoLoginResult(int32_t result) {
  tellListeners([&](ZjMemberListener* listener) { listener->onWeiBoLoginResult(this, result); });
}

void ZjMember::onQQLoginResult(int32_t result) {
  tellListeners([&](ZjMemberListener* listener) { listener->onQQLoginResult(this, result); });
}

void ZjMember::onZhiFuBaoLoginResult(int32_t result) {
  tellListeners([&](ZjMemberListener* listener) { listener->onZhiFuBaoLoginResult(this, result); });
}

void ZjMember::onXiaoMiBindOauthResult(int32_t result, const std::map<std::string, std::string>& oauthData) {
  tellListeners([&](ZjMemberListener* listener) { listener->onXiaoMiBindOauthResult(this, result, oauthData); });
}

void ZjMember::onQRCodeChannelIdResult(int32_t result, const std::string& channelId) {
  tellListeners([&](ZjMemberListener* listener) { listener->onQRCodeChannelIdResult(this, result, channelId); });
}

void ZjMember::onQRCodeImageResult(int32_t result, const std::string& image) {
  tellListeners([&](ZjMemberListener* listener) { listener->onQRCodeImageResult(this, result, image); });
}

}  // namespace zjmember
