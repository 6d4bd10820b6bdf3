/*
 * Registration requests become task objects here, and their outcomes become listener calls. A
 * request fills a task with the caller's values and passes it to postTask; the task later reads
 * the configuration back through the locked getters and ends in a notify operation. State outlives
 * single requests in three places: a picture's key and type fill in later requests, a pending
 * picture id blocks a second picture request, and a type-1 SMS answer starts a timing that the
 * next phone registration reports. Requests are refused until init has run and again after uninit.
 */
#include "member/core/ZjMemberRegistor.h"

#include <utility>

#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjRegisteTasks.h"
#include "zjexternal/src/ZjUtils.h"
#include "zjtasks/ZjStatRepTask.h"

namespace zjmember {
namespace {

constexpr int32_t kStatPlatform = 3;

// Two result codes count as registered. recordRegistration looks for a user id only after one of
// them.
bool isRegistered(int32_t result) { return result == RegisteResultSuccess || result == RegisteResultSuccessNoRegiste; }

}  // namespace

// The clock is fetched once and kept for the core's life, so two times subtracted from each other
// come from the same clock.
ZjMemberRegistor::ZjMemberRegistor() : clock_(zjexternal::currentClock()) {}

// uninit comes first because a task still running may be calling listeners; the set is emptied
// only after the executor has been stopped.
ZjMemberRegistor::~ZjMemberRegistor() {
  uninit();
  listeners_.clear();
}

void ZjMemberRegistor::onTaskFinished(zjtasks::ZjTask*) {}

// ---- set-up

void ZjMemberRegistor::addListener(ZjMemberRegisteListener* listener) {
  listeners_.add(listener);
}

void ZjMemberRegistor::removeListener(ZjMemberRegisteListener* listener) {
  listeners_.remove(listener);
}

// init does not take the bundle id and uninit does not reset it, so the value survives a stop and
// a new start.
void ZjMemberRegistor::setBundleId(const std::string& bundleId) {
  std::lock_guard<std::mutex> guard(state_);
  config_.bundleId = bundleId;
}

void ZjMemberRegistor::init(int32_t businessType, const std::string& from, const std::string& clientVersion,
                            const std::string& appName, const std::string& deviceIdentifier) {
  {
    std::lock_guard<std::mutex> guard(state_);
    // A second init while started drops its arguments; to change the configuration, call uninit
    // first.
    if (config_.started) return;
    config_.businessType = businessType;
    config_.from = from;
    config_.clientVersion = clientVersion;
    config_.appName = appName;
    config_.deviceIdentifier = deviceIdentifier;
    config_.started = true;
  }
  // The executor starts after the lock is released, and after the configuration is stored, so the
  // first task finds complete values.
  executor_.start(0, this);
}

void ZjMemberRegistor::uninit() {
  {
    // The lock must be released before the stop below. Stopping waits for running tasks, and those
    // take the same lock in the getters and notify operations, so holding it here would deadlock.
    std::lock_guard<std::mutex> guard(state_);
    if (!config_.started) return;
    config_.started = false;
  }
  // Nothing is posted from here on; the tasks point at this core, so it returns only once none
  // runs (from the worker itself it returns at once).
  executor_.stop(this);
}

// The answer is a snapshot. postTask does not rely on it and goes by what the executor returns.
bool ZjMemberRegistor::isStarted() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.started;
}

// ---- requests

int64_t ZjMemberRegistor::postTask(zjtasks::ZjTask* task) {
  // The id is read before posting because the executor owns the task from then on and may already
  // have run and deleted it.
  const int64_t id = task->getId();
  return executor_.post(task) ? id : -1;
}

// Key and type are replaced independently: an empty key with type "a" sends the kept key and "a".
// Both kept values are read under one lock, so they cannot come from two different pictures. The
// code itself is passed on even when empty, and if nothing is kept the empty texts stay.
template <class Task>
void ZjMemberRegistor::setPictureCode(Task& task, const std::string& verifyCode, const std::string& verifyKey,
                                      const std::string& verifyType) const {
  std::string key = verifyKey, type = verifyType;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (key.empty()) key = pictureKey_;
    if (type.empty()) type = pictureType_;
  }
  task.setVerifyCode(verifyCode);
  task.setVerifyKey(key);
  task.setVerifyType(type);
}

// The pattern of the requests: check the calling sequence, create a task that points at this core,
// fill it, post it. The task must be filled before posting, since the worker may start it at once.
int64_t ZjMemberRegistor::checkBind(const std::string& account) {
  requests_.check();
  auto* task = new ZjCheckBindTask(this);
  task->setAccount(account);
  return postTask(task);
}

int64_t ZjMemberRegistor::checkIsNeedVerifyCode() {
  requests_.check();
  return postTask(new ZjCheckNeekVerifyCodeTask(this));
}

int64_t ZjMemberRegistor::checkPassWordStrength(const std::string& password) {
  requests_.check();
  auto* task = new ZjCheckPasswordStrengthTask(this);
  task->setPassword(password);
  return postTask(task);
}

// The pending id is set before the task is posted. Set afterwards, a quick task could finish and
// clear it first, and the late write would then block later picture requests.
int64_t ZjMemberRegistor::postPictureRequest(const std::string& size) {
  auto* task = new ZjVerifyProtocolTask(this);
  task->setSize(size);
  const int64_t id = task->getId();
  bool refused = false;
  {
    // Test and claim happen under one lock, so two callers cannot both find the slot free.
    std::lock_guard<std::mutex> guard(state_);
    refused = !config_.started || pendingPictureTask_ != 0;
    if (!refused) pendingPictureTask_ = id;
  }
  // The delete waits until the lock is released, because clearing a pending request takes the same
  // non-recursive mutex.
  if (refused) {
    delete task;  // its destructor leaves the pending request, not its own, alone
    return -1;
  }
  return postTask(task);  // a task that cannot be posted is deleted, which ends the request
}

int64_t ZjMemberRegistor::getVerifyCode(const std::string& size) {
  requests_.check();
  return postPictureRequest(size);
}

int64_t ZjMemberRegistor::getVerifyCode() {
  requests_.check();
  return postPictureRequest(getPictureType());
}

int64_t ZjMemberRegistor::sendSms(const std::string& mobile, int32_t type) {
  requests_.check();
  return sendSms(mobile, type, std::string(), std::string(), std::string());
}

int64_t ZjMemberRegistor::sendSms(const std::string& mobile, int32_t type, const std::string& verifyCode,
                                  const std::string& verifyKey, const std::string& verifyType) {
  requests_.check();
  auto* task = new ZjSendSmsTask(this);
  task->setMobile(mobile);
  task->setType(type);
  // With an empty code, the key and type the caller passed are ignored as well.
  if (!verifyCode.empty()) setPictureCode(*task, verifyCode, verifyKey, verifyType);
  return postTask(task);
}

int64_t ZjMemberRegistor::registeWithPhone(const std::string& mobile, const std::string& smsCode) {
  requests_.check();
  // Checked before the timing is recorded, because recordSmsTiming uses the timing up; a refused
  // call on a stopped core leaves it for a later registration.
  if (!isStarted()) return -1;
  recordSmsTiming();
  auto* task = new ZjNoPswRegisteTask(this);
  task->setMobile(mobile);
  task->setSmsCode(smsCode);
  return postTask(task);
}

int64_t ZjMemberRegistor::registeWithPhone(const std::string& mobile, const std::string& password,
                                           const std::string& smsCode) {
  requests_.check();
  if (!isStarted()) return -1;
  recordSmsTiming();
  auto* task = new ZjPhoneRegisteTask(this);
  task->setMobile(mobile);
  task->setPassword(password);
  task->setSmsCode(smsCode);
  return postTask(task);
}

int64_t ZjMemberRegistor::registWithUsername(const std::string& userName, const std::string& password,
                                             const std::string& verifyCode, const std::string& verifyKey,
                                             const std::string& verifyType) {
  requests_.check();
  auto* task = new ZjRegisteTask(this);
  task->setUserName(userName);
  task->setPassword(password);
  setPictureCode(*task, verifyCode, verifyKey, verifyType);
  return postTask(task);
}

int64_t ZjMemberRegistor::registeWithEmail(const std::string& email, const std::string& password,
                                           const std::string& verifyCode, const std::string& verifyKey,
                                           const std::string& verifyType) {
  requests_.check();
  auto* task = new ZjEmailRegisteTask(this);
  task->setEmail(email);
  task->setPassword(password);
  setPictureCode(*task, verifyCode, verifyKey, verifyType);
  return postTask(task);
}

// The device identifier is the one given to init, not a parameter; before the first init it is
// empty.
int64_t ZjMemberRegistor::registeByDeviceIdPkgOrderId(const std::string& packageOrderId) {
  requests_.check();
  auto* task = new ZjDeviceIdRegisteTask(this);
  task->setDeviceIdentifier(getDeviceIdentifier());
  task->setPackageOrderId(packageOrderId);
  return postTask(task);
}

int64_t ZjMemberRegistor::changePassword(const std::string& newPassword, const std::string& userId,
                                         const std::string& sessionId) {
  requests_.check();
  auto* task = new ZjChangePasswordTask(this);
  task->setNewPassword(newPassword);
  task->setUserId(userId);
  task->setSessionId(sessionId);
  return postTask(task);
}

// This does not stop the core: the started flag stays set, unlike after uninit.
void ZjMemberRegistor::cancel() {
  executor_.cancelAll();
}

// ---- services for the tasks

std::string ZjMemberRegistor::getDeviceSign() const {
  std::lock_guard<std::mutex> guard(state_);
  return makeRegisteDeviceSign(config_.deviceIdentifier, config_.bundleId, config_.businessType,
                               settings::value(settings::kDeviceSignGuid));
}

int32_t ZjMemberRegistor::getSdkVersionNumber(const std::string& version) {
  // The namespace qualifier is needed. Without it the name would find this member again and
  // recurse without end.
  return zjmember::getSdkVersionNumber(version);
}

// Like the getters below, it returns a copy made under the lock, so the caller's text stays
// unchanged if init later stores new values.
std::string ZjMemberRegistor::getFrom() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.from;
}

int32_t ZjMemberRegistor::getBusinessType() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.businessType;
}

std::string ZjMemberRegistor::getBundleId() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.bundleId;
}

std::string ZjMemberRegistor::getClientVersion() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.clientVersion;
}

std::string ZjMemberRegistor::getDeviceIdentifier() const {
  std::lock_guard<std::mutex> guard(state_);
  return config_.deviceIdentifier;
}

ZjRegisteCommon ZjMemberRegistor::commonParams() const {
  ZjRegisteCommon common;
  // Must come before the lock: getDeviceSign locks state_ itself, and locking a std::mutex twice
  // on one thread is undefined behaviour.
  common.deviceSign = getDeviceSign();
  std::lock_guard<std::mutex> guard(state_);
  common.bundleId = config_.bundleId;
  common.clientVersion = config_.clientVersion;
  common.businessType = config_.businessType;
  return common;
}

std::string ZjMemberRegistor::getPictureKey() const {
  std::lock_guard<std::mutex> guard(state_);
  return pictureKey_;
}

std::string ZjMemberRegistor::getPictureType() const {
  std::lock_guard<std::mutex> guard(state_);
  return pictureType_;
}

// Both are written under one lock so that a reader of the pair never sees a new key with an old
// type.
void ZjMemberRegistor::setPictureKeyAndType(const std::string& key, const std::string& type) {
  std::lock_guard<std::mutex> guard(state_);
  pictureKey_ = key;
  pictureType_ = type;
}

void ZjMemberRegistor::clearPictureRequestPending(int64_t taskId) {
  std::lock_guard<std::mutex> guard(state_);
  // Example: task 7 is pending and a second request, task 8, is refused and deleted. Its call with
  // 8 does not match, so 7 stays pending; only a call with 7 sets the field to 0.
  if (pendingPictureTask_ == taskId) pendingPictureTask_ = 0;
}

bool ZjMemberRegistor::isPictureRequestPending() const {
  std::lock_guard<std::mutex> guard(state_);
  return pendingPictureTask_ != 0;
}

int64_t ZjMemberRegistor::nowMs() const { return clock_->nowMs(); }

// ---- statistics

ZjStatRepInfo ZjMemberRegistor::newStatRecord(int32_t cmdId, int32_t errorCode, int64_t responseTime) const {
  const std::string host = registerHost();
  ZjStatRepInfo record;
  record.setUrl(registerBaseUrl());
  record.setRetryNum(0);
  record.setServerIp(zjexternal::hostToIpString(host));
  record.setDomain(host);
  record.setPlatform(kStatPlatform);
  record.setSdkVersion(kRegistorSdkVersion);
  record.setCmdId(cmdId);
  record.setErrorCode(errorCode);
  record.setResponseTime(responseTime);
  std::lock_guard<std::mutex> guard(state_);
  record.setBType(config_.businessType);
  record.setClientVersion(config_.clientVersion);
  record.setAppName(config_.appName);
  record.setMac(config_.deviceIdentifier);
  return record;
}

// Statistics are best effort: a core that has stopped sends no more records.
void ZjMemberRegistor::postStatRecord(const ZjStatRepInfo& record) { (void)postTask(new zjtasks::ZjStatRepTask(record)); }

void ZjMemberRegistor::recordRegistration(int32_t cmdId, int32_t result, const ZjRegisteResultMap& userInfo,
                                          const std::string& userIdKey, int64_t elapsedMs) {
  ZjStatRepInfo record = newStatRecord(cmdId, result, elapsedMs);
  // After success a map without the key gives an empty user id; after other results the field is
  // not set at all.
  if (isRegistered(result)) {
    const auto it = userInfo.find(userIdKey);
    record.setUserId(it == userInfo.end() ? std::string() : it->second);
  }
  postStatRecord(record);
}

// Reports a timing once: the flag is cleared in the same locked step that reads the start time. An
// answer at 10000 ms and a registration at 14500 ms give a response time of 4500. The lock is
// released before newStatRecord, which takes it again.
void ZjMemberRegistor::recordSmsTiming() {
  int64_t since = 0;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (!smsTimingPending_) return;
    smsTimingPending_ = false;
    since = smsAnswerMs_;
  }
  ZjStatRepInfo record = newStatRecord(ZjStatCmdSmsToRegiste, 0, nowMs() - since);
  record.setUserId("0");
  postStatRecord(record);
}

// ---- results

std::vector<ZjMemberRegisteListener*> ZjMemberRegistor::copyListeners() {
  return listeners_.copy();
}

// The loop runs over a copy, so a listener may add or remove listeners from inside its call. One
// removed during the round is still told, so it has to stay alive until the round ends.
void ZjMemberRegistor::notifyCheckBindResult(int32_t result, int32_t bind, const std::string& message) {
  for (auto* listener : copyListeners()) listener->onCheckBindResult(result, bind, message);
}

void ZjMemberRegistor::notifyCheckNeedVerifyCodeResult(int32_t result, int32_t need, const std::string& message) {
  for (auto* listener : copyListeners()) listener->onCheckNeedVerifyCodeResult(result, need, message);
}

void ZjMemberRegistor::notifyChangePasswordResult(int32_t result, const std::string& message) {
  for (auto* listener : copyListeners()) listener->onChangePasswordResult(result, message);
}

void ZjMemberRegistor::notifyCheckPassWordStrengthResult(int32_t result, int32_t strength,
                                                         const std::string& message) {
  for (auto* listener : copyListeners()) listener->onCheckPassWordStrengthResult(result, strength, message);
}

void ZjMemberRegistor::notifyVerifyProtocolResult(const std::string& path, int64_t elapsedMs) {
  ZjStatRepInfo record = newStatRecord(ZjStatCmdRegisteVerifyCode, 0, elapsedMs);
  record.setUserId("0");
  postStatRecord(record);
  for (auto* listener : copyListeners()) listener->onVerifyProtocolResult(path);
}

void ZjMemberRegistor::notifySendSmsResult(int32_t result, const std::string& message, const std::string& verifyType,
                                           int32_t smsType, int64_t elapsedMs) {
  // SMS types other than 1 and 2 are recorded with command id -1.
  const int32_t cmdId = smsType == 1 ? ZjStatCmdSmsType1 : smsType == 2 ? ZjStatCmdSmsType2 : -1;
  postStatRecord(newStatRecord(cmdId, result, elapsedMs));
  const auto listeners = copyListeners();
  {
    // The state is updated before the listeners are told, so a listener that reacts to the answer
    // already finds the new picture type and the started timing. An empty type keeps the old one.
    // A further type-1 answer restarts the timing from its own time.
    std::lock_guard<std::mutex> guard(state_);
    if (!verifyType.empty()) pictureType_ = verifyType;
    if (smsType == 1) {
      smsTimingPending_ = true;
      smsAnswerMs_ = clock_->nowMs();
    }
  }
  for (auto* listener : listeners) listener->onSendSmsResult(result, message);
}

void ZjMemberRegistor::notifyRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                           const std::string& message, int64_t elapsedMs) {
  recordRegistration(ZjStatCmdUserNameRegiste, result, userInfo, "uid", elapsedMs);
  for (auto* listener : copyListeners()) listener->onRegisteResult(result, userInfo, message);
}

// Reaches listeners through the same call as a user-name registration; only the command id of the
// statistics record differs.
void ZjMemberRegistor::notifyPhoneRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                                const std::string& message, int64_t elapsedMs) {
  recordRegistration(ZjStatCmdPhoneRegiste, result, userInfo, "uid", elapsedMs);
  for (auto* listener : copyListeners()) listener->onRegisteResult(result, userInfo, message);
}

void ZjMemberRegistor::notifyEmailRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                                const std::string& message, int64_t elapsedMs) {
  recordRegistration(ZjStatCmdEmailRegiste, result, userInfo, "uid", elapsedMs);
  for (auto* listener : copyListeners()) listener->onEmailRegisteResult(result, userInfo, message);
}

void ZjMemberRegistor::notifyDeviceIdRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                                   const std::string& message, int64_t elapsedMs) {
  // The user id is looked up under "userid" here, while the other registrations use "uid".
  recordRegistration(ZjStatCmdDeviceIdRegiste, result, userInfo, "userid", elapsedMs);
  for (auto* listener : copyListeners()) listener->onDeviceIdRegisteResult(result, userInfo, message);
}

}  // namespace zjmember
