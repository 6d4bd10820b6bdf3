#pragma once
// The registration core's eleven tasks, one per gateway operation, on the frame of
// ZjRegistorTask. The core makes one, sets its inputs through ZjRegisteInputTask's setters and
// posts it; on the worker the task makes its exchange and calls one notify operation of the core.
//
//   task               op, method                  core operation it reports to
//   ZjRegisteTask        "usernameReg", POST         notifyRegisteResult
//   ZjNoPswRegisteTask   "mobileReg", POST (201 too) notifyPhoneRegisteResult
//   ZjPhoneRegisteTask   "mobileRegPwd", POST        notifyPhoneRegisteResult
//   ZjEmailRegisteTask   "emailReg", POST            notifyEmailRegisteResult
//   ZjDeviceIdRegisteTask "deviceReg", GET           notifyDeviceIdRegisteResult (stores the account)
//   ZjVerifyProtocolTask "validateImg", GET          notifyVerifyProtocolResult (the picture file)
//   ZjSendSmsTask        "sendSmsSignLimit", POST    notifySendSmsResult
//   ZjCheckNeekVerifyCodeTask "needValidate", GET    notifyCheckNeedVerifyCodeResult
//   ZjChangePasswordTask "changePassword", POST      notifyChangePasswordResult
//   ZjCheckBindTask      "checkBind", GET            notifyCheckBindResult
//   ZjCheckPasswordStrengthTask "pwdStrength", POST  notifyCheckPassWordStrengthResult
#include <cstdint>
#include <string>

#include "member/core/ZjRegistorTask.h"

namespace zjmember {

// What each task is given before it is posted, one struct a task (the need check has none).
struct ZjRegisteInputs {
  std::string userName, password, verifyCode, verifyKey, verifyType;
};
struct ZjNoPswRegisteInputs {
  std::string mobile, smsCode;
};
struct ZjPhoneRegisteInputs {
  std::string mobile, password, smsCode;
};
struct ZjEmailRegisteInputs {
  std::string email, password, verifyCode, verifyKey, verifyType;
};
struct ZjDeviceIdRegisteInputs {
  std::string packageOrderId;
};
struct ZjVerifyProtocolInputs {
  std::string size;
};
struct ZjSendSmsInputs {
  std::string mobile;
  int32_t type = 0;
  std::string verifyCode, verifyKey, verifyType;
};
struct ZjChangePasswordInputs {
  std::string newPassword, userId, sessionId;
};
struct ZjCheckBindInputs {
  std::string account;
};
struct ZjCheckPasswordStrengthInputs {
  std::string password;
};

// A registration task with its inputs (`inputs_`). The core fills them through the setters
// below, named as the core calls them; each setter exists only on the tasks whose inputs have
// its field (ZjNoPswRegisteTask has setSmsCode, not setPassword).
template <class Inputs>
class ZjRegisteInputTask : public ZjRegistorTask {
 public:
  void setUserName(const std::string& v) requires requires(Inputs i) { i.userName; } { inputs_.userName = v; }
  void setEmail(const std::string& v) requires requires(Inputs i) { i.email; } { inputs_.email = v; }
  void setMobile(const std::string& v) requires requires(Inputs i) { i.mobile; } { inputs_.mobile = v; }
  void setAccount(const std::string& v) requires requires(Inputs i) { i.account; } { inputs_.account = v; }
  void setPassword(const std::string& v) requires requires(Inputs i) { i.password; } { inputs_.password = v; }
  void setNewPassword(const std::string& v) requires requires(Inputs i) { i.newPassword; } { inputs_.newPassword = v; }
  void setSmsCode(const std::string& v) requires requires(Inputs i) { i.smsCode; } { inputs_.smsCode = v; }
  void setVerifyCode(const std::string& v) requires requires(Inputs i) { i.verifyCode; } { inputs_.verifyCode = v; }
  void setVerifyKey(const std::string& v) requires requires(Inputs i) { i.verifyKey; } { inputs_.verifyKey = v; }
  void setVerifyType(const std::string& v) requires requires(Inputs i) { i.verifyType; } { inputs_.verifyType = v; }
  void setType(int32_t v) requires requires(Inputs i) { i.type; } { inputs_.type = v; }
  void setUserId(const std::string& v) requires requires(Inputs i) { i.userId; } { inputs_.userId = v; }
  void setSessionId(const std::string& v) requires requires(Inputs i) { i.sessionId; } { inputs_.sessionId = v; }
  void setPackageOrderId(const std::string& v) requires requires(Inputs i) { i.packageOrderId; } {
    inputs_.packageOrderId = v;
  }
  void setSize(const std::string& v) requires requires(Inputs i) { i.size; } { inputs_.size = v; }

 protected:
  using ZjRegistorTask::ZjRegistorTask;

  Inputs inputs_;
};

// User-name registration. Map: "username", "uid", "usernewno" (decimal, -1 when absent),
// "sessionid".
class ZjRegisteTask : public ZjRegisteInputTask<ZjRegisteInputs> {
 public:
  explicit ZjRegisteTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "usernameReg", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// Registration by mobile number and SMS code alone; 201 (a number already registered) is read
// like 200. Map: "uid", "sessionid".
class ZjNoPswRegisteTask : public ZjRegisteInputTask<ZjNoPswRegisteInputs> {
 public:
  explicit ZjNoPswRegisteTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "mobileReg", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  bool acceptsStatus(int64_t status) const override { return status == 200 || status == 201; }
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// Registration by mobile number, password and SMS code. Map: "uid", "usernewno" (text),
// "sessionid".
class ZjPhoneRegisteTask : public ZjRegisteInputTask<ZjPhoneRegisteInputs> {
 public:
  explicit ZjPhoneRegisteTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "mobileRegPwd", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// Registration by e-mail address, password and picture code. Map: "usernewno" (text), "uid",
// "sessionid".
class ZjEmailRegisteTask : public ZjRegisteInputTask<ZjEmailRegisteInputs> {
 public:
  explicit ZjEmailRegisteTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "emailReg", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// A device account for a store package order. A 200 answer with "data" holding a user id and a
// password stores the account in "zjregisterproperty" before the core is told (the password RSA
// wrapped under the login server's modulus, then encrypted as a stored credential, with its
// "signDeviceData"), so that the member core's device sign-in can use it. Map: "userid", "psw".
class ZjDeviceIdRegisteTask : public ZjRegisteInputTask<ZjDeviceIdRegisteInputs> {
 public:
  explicit ZjDeviceIdRegisteTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "deviceReg", Method::Get) {}
  // Also computes the device id from it.
  void setDeviceIdentifier(const std::string& deviceIdentifier);
  const std::string& deviceId() const { return deviceId_; }

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  // False when the store could not be written.
  bool storeDeviceAccount(const std::string& userId, const std::string& password) const;
  std::string deviceIdentifier_, deviceId_;
};

// The picture code. The body goes to a temporary file beside "verfiy_code.jpg" in the Documents
// folder, renamed over it only after a complete 200 answer; the key and type of the answer's
// "Set-Cookie" are kept by the core. However the task ends, cancelled or never run included, the
// core's pending picture request ends with it.
class ZjVerifyProtocolTask : public ZjRegisteInputTask<ZjVerifyProtocolInputs> {
 public:
  explicit ZjVerifyProtocolTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "validateImg", Method::Get) {}
  ~ZjVerifyProtocolTask() override;
  void run() override;

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer&, int64_t) override {}
};

// An SMS code. The sign covers the from text and the mobile number as given; the picture code's
// three parameters follow it only when a code is given.
class ZjSendSmsTask : public ZjRegisteInputTask<ZjSendSmsInputs> {
 public:
  explicit ZjSendSmsTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "sendSmsSignLimit", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// Whether a registration needs a picture code: need from "need", -1 after a failure.
class ZjCheckNeekVerifyCodeTask : public ZjRegistorTask {
 public:
  explicit ZjCheckNeekVerifyCodeTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "needValidate", Method::Get) {}

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// A signed-in member's new password.
class ZjChangePasswordTask : public ZjRegisteInputTask<ZjChangePasswordInputs> {
 public:
  explicit ZjChangePasswordTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "changePassword", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// Whether a mobile number or e-mail address is bound: bind from "binded", -1 after a failure;
// the message is empty whenever the answer has a "result".
class ZjCheckBindTask : public ZjRegisteInputTask<ZjCheckBindInputs> {
 public:
  explicit ZjCheckBindTask(ZjMemberRegistor* core) : ZjRegisteInputTask(core, "checkBind", Method::Get) {}

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

// A password's strength from "strength", 0 after a failure.
class ZjCheckPasswordStrengthTask : public ZjRegisteInputTask<ZjCheckPasswordStrengthInputs> {
 public:
  explicit ZjCheckPasswordStrengthTask(ZjMemberRegistor* core)
      : ZjRegisteInputTask(core, "pwdStrength", Method::Post) {}

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;
};

}  // namespace zjmember
