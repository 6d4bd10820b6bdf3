#include "member/ZjMemberRegistorIosAdapter.h"

#include <utility>
#include <vector>

#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjRegisteProtocol.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/UIDevice.h"

namespace {

using RegisteEvents = ZjMemberRegisteEvents;

// Queues the delivery of one result on the main queue: the shared facade's delegate at that
// moment gets it, when it answers the message.
void deliver(const char* selector, std::vector<Id> args) {
  platform::DispatchQueue::main().async([selector, args = std::move(args)] {
    const Id delegate = ZjMemberRegistorIosAdapter::instance()->registe_delegate();
    if (!delegate || !delegate->respondsToSelector(selector)) return;
    delegate->performSelector(selector, args);
  });
}

// A registration's user information: its map after 200 or 201, else empty.
Id userInfoOf(int32_t result, const zjmember::ZjRegisteResultMap& map) {
  auto info = NSMutableDictionary::make();
  if (result == zjmember::RegisteResultSuccess || result == zjmember::RegisteResultSuccessNoRegiste) {
    for (const auto& [key, value] : map) info->setObjectForKey(platform::str(value), key);
  }
  return info;
}

std::string infoText(const char* key) { return platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey(key)); }

}  // namespace

// ---- the listener (worker thread)

void ZjMemberRegistorIosAdapter::RegisteListener::onCheckBindResult(int32_t result, int32_t bind,
                                                                    const std::string& message) {
  deliver(RegisteEvents::onCheckBindResultBindErrorMsg, {platform::num(result), platform::num(bind), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onCheckPassWordResult(int32_t result, const std::string& message) {
  deliver(RegisteEvents::onCheckPassWordResultErrorMsg, {platform::num(result), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onCheckNeedVerifyCodeResult(int32_t result, int32_t need,
                                                                              const std::string& message) {
  deliver(RegisteEvents::onCheckNeedVerifyCodeResultNeedErrorMsg, {platform::num(result), platform::num(need), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onChangePasswordResult(int32_t result, const std::string& message) {
  deliver(RegisteEvents::onChangePasswordResultErrorMsg, {platform::num(result), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onCheckPassWordStrengthResult(int32_t result, int32_t strength,
                                                                                const std::string& message) {
  deliver(RegisteEvents::onCheckPassWordStrengthResultStrengthErrorMsg,
          {platform::num(result), platform::num(strength), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onVerifyProtocolResult(const std::string& path) {
  deliver(RegisteEvents::onVerifyProtocolResult, {platform::str(path)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onSendSmsResult(int32_t result, const std::string& message) {
  deliver(RegisteEvents::onSendSmsResultErrorMsg, {platform::num(result), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onRegisteResult(int32_t result,
                                                                  const zjmember::ZjRegisteResultMap& userInfo,
                                                                  const std::string& message) {
  deliver(RegisteEvents::onRegisteResultUserInfoErrorInfo, {platform::num(result), userInfoOf(result, userInfo), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onEmailRegisteResult(int32_t result,
                                                                       const zjmember::ZjRegisteResultMap& userInfo,
                                                                       const std::string& message) {
  deliver(RegisteEvents::onEmailRegisteResultUserInfoErrorInfo,
          {platform::num(result), userInfoOf(result, userInfo), platform::str(message)});
}

void ZjMemberRegistorIosAdapter::RegisteListener::onDeviceIdRegisteResult(int32_t result,
                                                                          const zjmember::ZjRegisteResultMap& userInfo,
                                                                          const std::string& message) {
  deliver(RegisteEvents::onDeviceIdRegisteResultUserInfoErrorInfo,
          {platform::num(result), userInfoOf(result, userInfo), platform::str(message)});
}

// ---- the facade (main thread)

std::shared_ptr<ZjMemberRegistorIosAdapter> ZjMemberRegistorIosAdapter::instance() {
  static auto& slot = platform::SharedObject<ZjMemberRegistorIosAdapter>::make(
      [] { return std::make_shared<ZjMemberRegistorIosAdapter>(Passkey()); });
  return slot.get();
}

ZjMemberRegistorIosAdapter::ZjMemberRegistorIosAdapter(Passkey) {}

ZjMemberRegistorIosAdapter::~ZjMemberRegistorIosAdapter() {
  if (core_ == nullptr) return;
  core_->removeListener(&m_RegisteListener);
  core_->uninit();
  delete core_;
}

std::string ZjMemberRegistorIosAdapter::VERSION() { return zjmember::kRegistorSdkVersion; }

void ZjMemberRegistorIosAdapter::initZJMemberRegisteFrom(std::int64_t businessType, const std::string& from) {
  platform::assertMainThread();
  if (core_ != nullptr) return;
  core_ = new zjmember::ZjMemberRegistor();
  core_->addListener(&m_RegisteListener);
  const std::string clientVersion = infoText("CFBundleVersion");
  const std::string appName = infoText("CFBundleDisplayName");
  const std::string vendor = UIDevice::currentDevice()->identifierForVendor();
  core_->setBundleId(infoText("CFBundleIdentifier"));
  core_->init(static_cast<int32_t>(businessType), from, clientVersion, appName, vendor);
}

void ZjMemberRegistorIosAdapter::uninitZjMemberRegiste() {
  platform::assertMainThread();
  if (core_ == nullptr) return;
  core_->removeListener(&m_RegisteListener);
  // Returns once no task of the core runs, so the core may go at once.
  core_->uninit();
  delete core_;
  core_ = nullptr;
}

bool ZjMemberRegistorIosAdapter::checkBind(const std::string& account) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->checkBind(account);
  return true;
}

bool ZjMemberRegistorIosAdapter::checkPassword(const std::string&) {
  platform::assertMainThread();
  return false;
}

bool ZjMemberRegistorIosAdapter::checkIsNeedVerifyCode() {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->checkIsNeedVerifyCode();
  return true;
}

std::int64_t ZjMemberRegistorIosAdapter::checkPassWordStrength(const std::string& password) {
  platform::assertMainThread();
  if (core_ == nullptr) return 0;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->checkPassWordStrength(password);
  return 1;
}

bool ZjMemberRegistorIosAdapter::getVerifyCode(const std::string& size) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->getVerifyCode(size);
  return true;
}

bool ZjMemberRegistorIosAdapter::getVerifyCode() {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->getVerifyCode();
  return true;
}

bool ZjMemberRegistorIosAdapter::sendSmsType(const std::string& mobile, std::int64_t type) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->sendSms(mobile, static_cast<int32_t>(type));
  return true;
}

bool ZjMemberRegistorIosAdapter::sendSmsTypeVerifyCodeVerifyKeyVerifyType(const std::string& mobile, std::int64_t type,
                                                                          const std::optional<std::string>& verifyCode,
                                                                          const std::optional<std::string>& verifyKey,
                                                                          const std::optional<std::string>& verifyType) {
  platform::assertMainThread();
  if (core_ == nullptr || !verifyCode || verifyCode->empty()) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->sendSms(mobile, static_cast<int32_t>(type), *verifyCode, verifyKey.value_or(""),
                       verifyType.value_or(""));
  return true;
}

bool ZjMemberRegistorIosAdapter::registeWithPhonePhoneCode(const std::string& mobile, const std::string& phoneCode) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->registeWithPhone(mobile, phoneCode);
  return true;
}

bool ZjMemberRegistorIosAdapter::registeWithPhonePasswordPhoneCode(const std::string& mobile,
                                                                   const std::string& password,
                                                                   const std::string& phoneCode) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->registeWithPhone(mobile, password, phoneCode);
  return true;
}

bool ZjMemberRegistorIosAdapter::registWithUsernamePasswordVerifyCodeVerifyKeyVerifyType(
    const std::string& userName, const std::string& password, const std::optional<std::string>& verifyCode,
    const std::optional<std::string>& verifyKey, const std::optional<std::string>& verifyType) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->registWithUsername(userName, password, verifyCode.value_or(""), verifyKey.value_or(""),
                                  verifyType.value_or(""));
  return true;
}

bool ZjMemberRegistorIosAdapter::registeWithEmailPasswordVerifyCodeVerifyKeyVerifyType(
    const std::string& email, const std::string& password, const std::string& verifyCode,
    const std::optional<std::string>& verifyKey, const std::optional<std::string>& verifyType) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->registeWithEmail(email, password, verifyCode, verifyKey.value_or(""), verifyType.value_or(""));
  return true;
}

bool ZjMemberRegistorIosAdapter::registeByDeviceIdPkgOrderId(const std::string& packageOrderId) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->registeByDeviceIdPkgOrderId(packageOrderId);
  return true;
}

bool ZjMemberRegistorIosAdapter::changePasswordUidSessionId(const std::string& newPassword, const std::string& userId,
                                                            const std::string& sessionId) {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  // No task id (-1) only for a core not started, and the core here is started with the facade.
  (void)core_->changePassword(newPassword, userId, sessionId);
  return true;
}

bool ZjMemberRegistorIosAdapter::cancel() {
  platform::assertMainThread();
  if (core_ == nullptr) return false;
  core_->cancel();
  return true;
}
