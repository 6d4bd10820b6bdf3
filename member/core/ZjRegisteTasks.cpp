/*
 * Supplies the operation-specific ends of the registration tasks: params() lays out what is sent,
 * and handleResponse() turns the reply into one notify call on the core. Both work from the inputs
 * the core set before posting the task. A failed exchange takes the same path as a good one, as an
 * answer with a negative code, so the core is told either way. The helpers at the top hold the
 * parameter orders and fallback values that several tasks share.
 */
#include "member/core/ZjRegisteTasks.h"

#include <limits>

#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjMemberSettings.h"

namespace zjmember {
namespace {

// The answer's integer member when it has a "result" and the member fits 32 bits; otherwise
// the value the task reports after a failure (an absent member too: it is no answer to act on).
int32_t resultValue(const ZjRegisteAnswer& answer, const char* name, int32_t failed) {
  // A body such as {"need":1} without "result" counts as a failure, whatever else it holds.
  if (!answer.hasResult) return failed;
  const auto value = answer.integer(name);
  // Checked before narrowing: 4294967296 would otherwise become 0 and pass for a real value.
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
    return failed;
  }
  return static_cast<int32_t>(*value);
}

// The answer's text member, empty when absent.
std::string textOf(const ZjRegisteAnswer& answer, const char* name) { return answer.text(name).value_or(""); }

// The phone and e-mail registrations' map: "uid", "usernewno" and "sessionid" as text; empty
// without a JSON answer.
ZjRegisteResultMap textAccountMap(const ZjRegisteAnswer& answer) {
  // The map is filled for any JSON answer, error codes included, with empty text for absent
  // members. A missing key therefore means there was no JSON at all.
  ZjRegisteResultMap map;
  if (answer.json) {
    map["uid"] = textOf(answer, "uid");
    map["usernewno"] = textOf(answer, "usernewno");
    map["sessionid"] = textOf(answer, "sessionid");
  }
  return map;
}

// Hands back the same object, so a caller can chain the parameters that must follow the common
// ones.
ZjRegisteParams& addCommon(ZjRegisteParams& params, const ZjMemberRegistor& core) {
  addCommonParams(params, core.commonParams());
  return params;
}

// The user-name and e-mail registrations: the account under its name, the password and the
// picture code, the common parameters, then the strength check.
template <class Inputs>
ZjRegisteParams accountRegisteParams(const ZjMemberRegistor& core, const char* accountName,
                                     const std::string& account, const Inputs& in) {
  // Works for any input struct with these four fields; the two registrations using it differ only
  // in the account's parameter name, "username" or "email".
  ZjRegisteParams p;
  p.add("from", core.getFrom())
      .add(accountName, account)
      .add("pwd", in.password)
      .add("code", in.verifyCode)
      .add("verify_key", in.verifyKey)
      .add("verify_type", in.verifyType);
  return addCommon(p, core).add("checkPwdStrength", "1");
}

}  // namespace

// ---- registrations

ZjRegisteParams ZjRegisteTask::params() const {
  return accountRegisteParams(*core_, "username", inputs_.userName, inputs_);
}

void ZjRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    map["username"] = inputs_.userName;
    map["uid"] = textOf(answer, "uid");
    // Read as an integer here, while textAccountMap reads the same member as text. A "usernewno"
    // that is not an integer gives "-1", just like an absent one.
    map["usernewno"] = std::to_string(answer.integer("usernewno").value_or(-1));
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyRegisteResult(answer.code, map, answer.message, elapsedMs);
}

ZjRegisteParams ZjNoPswRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom()).add("mobile", inputs_.mobile).add("code", inputs_.smsCode);
  return addCommon(p, *core_);
}

void ZjNoPswRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  // ZjPhoneRegisteTask reports through the same notify call but also fills "usernewno", so a
  // receiver cannot count on that key.
  ZjRegisteResultMap map;
  if (answer.json) {
    map["uid"] = textOf(answer, "uid");
    map["sessionid"] = textOf(answer, "sessionid");
  }
  core_->notifyPhoneRegisteResult(answer.code, map, answer.message, elapsedMs);
}

ZjRegisteParams ZjPhoneRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom())
      .add("mobile", inputs_.mobile)
      .add("code", inputs_.smsCode)
      .add("pwd", inputs_.password);
  // The strength check is asked for because this registration carries a password; the one by SMS
  // code alone omits it.
  return addCommon(p, *core_).add("checkPwdStrength", "1");
}

void ZjPhoneRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  core_->notifyPhoneRegisteResult(answer.code, textAccountMap(answer), answer.message, elapsedMs);
}

ZjRegisteParams ZjEmailRegisteTask::params() const {
  return accountRegisteParams(*core_, "email", inputs_.email, inputs_);
}

void ZjEmailRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  core_->notifyEmailRegisteResult(answer.code, textAccountMap(answer), answer.message, elapsedMs);
}

// ---- codes, checks and password changes

ZjRegisteParams ZjSendSmsTask::params() const {
  // Fetched once, so the text that is sent and the text that is signed are the same.
  const std::string from = core_->getFrom();
  ZjRegisteParams p;
  const ZjSendSmsInputs& in = inputs_;
  p.add("from", from).add("mobile", in.mobile).add("type", std::to_string(in.type));
  // The key enters only the digest and is not a parameter itself. The mobile number is signed as
  // given, before text() encodes it.
  addCommon(p, *core_).add("sign", makeSmsSign(from, in.mobile, settings::value(settings::kSmsSignKey)));
  // The code alone decides: a key or type set without it is not sent. This is how a request is
  // repeated with a picture code after the gateway answered 409.
  if (!in.verifyCode.empty()) {
    p.add("verifyCode", in.verifyCode).add("verifyKey", in.verifyKey).add("verifyType", in.verifyType);
  }
  return p;
}

void ZjSendSmsTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  // The request's own type is passed back beside the answer's "verifyType", which is empty when
  // absent, so the receiver can tell which kind of SMS the result belongs to.
  core_->notifySendSmsResult(answer.code, answer.message, textOf(answer, "verifyType"), inputs_.type, elapsedMs);
}

ZjRegisteParams ZjCheckNeekVerifyCodeTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom());
  return addCommon(p, *core_);
}

void ZjCheckNeekVerifyCodeTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  // An answer of {"result":200} alone reports code 200 with need -1, so a good code does not
  // guarantee a usable need.
  core_->notifyCheckNeedVerifyCodeResult(answer.code, resultValue(answer, "need", -1), answer.message);
}

ZjRegisteParams ZjChangePasswordTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom())
      .add("userid", inputs_.userId)
      .add("sessionid", inputs_.sessionId)
      .add("pwd", inputs_.newPassword);
  return addCommon(p, *core_);
}

void ZjChangePasswordTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  core_->notifyChangePasswordResult(answer.code, answer.message);
}

ZjRegisteParams ZjCheckBindTask::params() const {
  ZjRegisteParams p;
  // "type" is fixed, and unlike the other requests built here for an account, this one sends no
  // "from".
  p.add("account", inputs_.account).add("type", "1");
  return addCommon(p, *core_);
}

void ZjCheckBindTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  // A gateway error such as 404 also arrives with an empty message, since it comes with a
  // "result"; the receiver has to go by the code. Only the local failures -10, -11 and -12 carry
  // text.
  core_->notifyCheckBindResult(answer.code, resultValue(answer, "binded", -1),
                               answer.hasResult ? std::string() : answer.message);
}

ZjRegisteParams ZjCheckPasswordStrengthTask::params() const {
  ZjRegisteParams p;
  p.add("pwd", inputs_.password);
  return addCommon(p, *core_);
}

void ZjCheckPasswordStrengthTask::handleResponse(const ZjRegisteAnswer& answer, int64_t) {
  // The fallback is 0 here, not the -1 of the need and bind checks, so the strength has to be read
  // together with the code.
  core_->notifyCheckPassWordStrengthResult(answer.code, resultValue(answer, "strength", 0), answer.message);
}

}  // namespace zjmember
