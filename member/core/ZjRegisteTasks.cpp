#include "member/core/ZjRegisteTasks.h"

#include <limits>

#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjMemberSettings.h"

namespace zjmember {
namespace {

// The answer's integer member when it has a "result" and the member fits 32 bits; otherwise
// the value the task reports after a failure (an absent member too: it is no answer to act on).
int32_t resultValue(const ZjRegisteAnswer& answer, const char* name, int32_t failed) {
  if (!answer.hasResult) return failed;
  const auto value = answer.integer(name);
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
    return failed;
  }
  return static_cast<int32_t>(*value);
}

// The answer's text member, empty when absent.
std::string textOf(const ZjRegisteAnswer& answer, const char* name) { return answer.text(name).value_or(""); }

ZjRegisteParams& addCommon(ZjRegisteParams& params, const ZjMemberRegistor& core) {
  addCommonParams(params, core.commonParams());
  return params;
}

}  // namespace

// ---- registrations

ZjRegisteParams ZjRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom())
      .add("username", userName_)
      .add("pwd", password_)
      .add("code", verifyCode_)
      .add("verify_key", verifyKey_)
      .add("verify_type", verifyType_);
  return addCommon(p, *core_).add("checkPwdStrength", "1");
}

void ZjRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    map["username"] = userName_;
    map["uid"] = textOf(answer, "uid");
    map["usernewno"] = std::to_string(answer.integer("usernewno").value_or(-1));
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyRegisteResult(answer.code, map, answer.message, elapsedMs);
}

ZjRegisteParams ZjNoPswRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom()).add("mobile", mobile_).add("code", smsCode_);
  return addCommon(p, *core_);
}

void ZjNoPswRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    map["uid"] = textOf(answer, "uid");
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyPhoneRegisteResult(answer.code, map, answer.message, elapsedMs);
}

ZjRegisteParams ZjPhoneRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom()).add("mobile", mobile_).add("code", smsCode_).add("pwd", password_);
  return addCommon(p, *core_).add("checkPwdStrength", "1");
}

void ZjPhoneRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    map["uid"] = textOf(answer, "uid");
    map["usernewno"] = textOf(answer, "usernewno");
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyPhoneRegisteResult(answer.code, map, answer.message, elapsedMs);
}

ZjRegisteParams ZjEmailRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom())
      .add("email", email_)
      .add("pwd", password_)
      .add("code", verifyCode_)
      .add("verify_key", verifyKey_)
      .add("verify_type", verifyType_);
  return addCommon(p, *core_).add("checkPwdStrength", "1");
}

void ZjEmailRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    map["usernewno"] = textOf(answer, "usernewno");
    map["uid"] = textOf(answer, "uid");
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyEmailRegisteResult(answer.code, map, answer.message, elapsedMs);
}

// ---- codes, checks and password changes

ZjRegisteParams ZjSendSmsTask::params() const {
  const std::string from = core_->getFrom();
  ZjRegisteParams p;
  p.add("from", from).add("mobile", mobile_).add("type", std::to_string(type_));
  addCommon(p, *core_).add("sign", makeSmsSign(from, mobile_, settings::value(settings::kSmsSignKey)));
  if (!verifyCode_.empty()) p.add("verifyCode", verifyCode_).add("verifyKey", verifyKey_).add("verifyType", verifyType_);
  return p;
}

void ZjSendSmsTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  core_->notifySendSmsResult(answer.code, answer.message, textOf(answer, "verifyType"), type_, elapsedMs);
}

ZjRegisteParams ZjCheckNeekVerifyCodeTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom());
  return addCommon(p, *core_);
}

void ZjCheckNeekVerifyCodeTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  core_->notifyCheckNeedVerifyCodeResult(answer.code, resultValue(answer, "need", -1), answer.message);
}

ZjRegisteParams ZjChangePasswordTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom()).add("userid", userId_).add("sessionid", sessionId_).add("pwd", newPassword_);
  return addCommon(p, *core_);
}

void ZjChangePasswordTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  core_->notifyChangePasswordResult(answer.code, answer.message);
}

ZjRegisteParams ZjCheckBindTask::params() const {
  ZjRegisteParams p;
  p.add("account", account_).add("type", "1");
  return addCommon(p, *core_);
}

void ZjCheckBindTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  core_->notifyCheckBindResult(answer.code, resultValue(answer, "binded", -1),
                               answer.hasResult ? std::string() : answer.message);
}

ZjRegisteParams ZjCheckPasswordStrengthTask::params() const {
  ZjRegisteParams p;
  p.add("pwd", password_);
  return addCommon(p, *core_);
}

void ZjCheckPasswordStrengthTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  core_->notifyCheckPassWordStrengthResult(answer.code, resultValue(answer, "strength", 0), answer.message);
}

}  // namespace zjmember
