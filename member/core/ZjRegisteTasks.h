#pragma once
// The registration core's eleven tasks, one per gateway operation, on the frame of
// ZjRegistorTask. The core makes one, sets its inputs and posts it; on the worker the task makes
// its exchange and calls one notify operation of the core.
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

// User-name registration. Map: "username", "uid", "usernewno" (decimal, -1 when absent),
// "sessionid".
class ZjRegisteTask : public ZjRegistorTask {
 public:
  explicit ZjRegisteTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "usernameReg", Method::Post) {}
  void setUserName(const std::string& v) { userName_ = v; }
  void setPassword(const std::string& v) { password_ = v; }
  void setVerifyCode(const std::string& v) { verifyCode_ = v; }
  void setVerifyKey(const std::string& v) { verifyKey_ = v; }
  void setVerifyType(const std::string& v) { verifyType_ = v; }

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string userName_, password_, verifyCode_, verifyKey_, verifyType_;
};

// Registration by mobile number and SMS code alone; 201 (a number already registered) is read
// like 200. Map: "uid", "sessionid".
class ZjNoPswRegisteTask : public ZjRegistorTask {
 public:
  explicit ZjNoPswRegisteTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "mobileReg", Method::Post) {}
  void setMobile(const std::string& v) { mobile_ = v; }
  void setSmsCode(const std::string& v) { smsCode_ = v; }

 protected:
  ZjRegisteParams params() const override;
  bool acceptsStatus(int64_t status) const override { return status == 200 || status == 201; }
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string mobile_, smsCode_;
};

// Registration by mobile number, password and SMS code. Map: "uid", "usernewno" (text),
// "sessionid".
class ZjPhoneRegisteTask : public ZjRegistorTask {
 public:
  explicit ZjPhoneRegisteTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "mobileRegPwd", Method::Post) {}
  void setMobile(const std::string& v) { mobile_ = v; }
  void setPassword(const std::string& v) { password_ = v; }
  void setSmsCode(const std::string& v) { smsCode_ = v; }

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string mobile_, password_, smsCode_;
};

// Registration by e-mail address, password and picture code. Map: "usernewno" (text), "uid",
// "sessionid".
class ZjEmailRegisteTask : public ZjRegistorTask {
 public:
  explicit ZjEmailRegisteTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "emailReg", Method::Post) {}
  void setEmail(const std::string& v) { email_ = v; }
  void setPassword(const std::string& v) { password_ = v; }
  void setVerifyCode(const std::string& v) { verifyCode_ = v; }
  void setVerifyKey(const std::string& v) { verifyKey_ = v; }
  void setVerifyType(const std::string& v) { verifyType_ = v; }

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string email_, password_, verifyCode_, verifyKey_, verifyType_;
};

// A device account for a store package order. A 200 answer with "data" holding a user id and a
// password stores the account in "zjregisterproperty" before the core is told (the password RSA
// wrapped under the login server's modulus, then encrypted as a stored credential, with its
// "signDeviceData"), so that the member core's device sign-in can use it. Map: "userid", "psw".
class ZjDeviceIdRegisteTask : public ZjRegistorTask {
 public:
  explicit ZjDeviceIdRegisteTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "deviceReg", Method::Get) {}
  // Also computes the device id from it.
  void setDeviceIdentifier(const std::string& deviceIdentifier);
  void setPackageOrderId(const std::string& v) { packageOrderId_ = v; }
  const std::string& deviceId() const { return deviceId_; }

 protected:
  ZjRegisteParams params() const override;
  ZjRegisteNoResultText noResultText() const override { return ZjRegisteNoResultText::Table; }
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  // False when the store could not be written.
  bool storeDeviceAccount(const std::string& userId, const std::string& password) const;
  std::string deviceIdentifier_, deviceId_, packageOrderId_;
};

// The picture code. The body goes to a temporary file beside "verfiy_code.jpg" in the Documents
// folder, renamed over it only after a complete 200 answer; the key and type of the answer's
// "Set-Cookie" are kept by the core. However the task ends, cancelled or never run included, the
// core's pending picture request ends with it.
class ZjVerifyProtocolTask : public ZjRegistorTask {
 public:
  explicit ZjVerifyProtocolTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "validateImg", Method::Get) {}
  ~ZjVerifyProtocolTask() override;
  void setSize(const std::string& v) { size_ = v; }
  void run() override;

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer&, int64_t) override {}

 private:
  std::string size_;
};

// An SMS code. The sign covers the from text and the mobile number as given; the picture code's
// three parameters follow it only when a code is given.
class ZjSendSmsTask : public ZjRegistorTask {
 public:
  explicit ZjSendSmsTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "sendSmsSignLimit", Method::Post) {}
  void setMobile(const std::string& v) { mobile_ = v; }
  void setType(int32_t v) { type_ = v; }
  void setVerifyCode(const std::string& v) { verifyCode_ = v; }
  void setVerifyKey(const std::string& v) { verifyKey_ = v; }
  void setVerifyType(const std::string& v) { verifyType_ = v; }

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string mobile_;
  int32_t type_ = 0;
  std::string verifyCode_, verifyKey_, verifyType_;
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
class ZjChangePasswordTask : public ZjRegistorTask {
 public:
  explicit ZjChangePasswordTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "changePassword", Method::Post) {}
  void setNewPassword(const std::string& v) { newPassword_ = v; }
  void setUserId(const std::string& v) { userId_ = v; }
  void setSessionId(const std::string& v) { sessionId_ = v; }

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string newPassword_, userId_, sessionId_;
};

// Whether a mobile number or e-mail address is bound: bind from "binded", -1 after a failure;
// the message is empty whenever the answer has a "result".
class ZjCheckBindTask : public ZjRegistorTask {
 public:
  explicit ZjCheckBindTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "checkBind", Method::Get) {}
  void setAccount(const std::string& v) { account_ = v; }

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string account_;
};

// A password's strength from "strength", 0 after a failure.
class ZjCheckPasswordStrengthTask : public ZjRegistorTask {
 public:
  explicit ZjCheckPasswordStrengthTask(ZjMemberRegistor* core) : ZjRegistorTask(core, "pwdStrength", Method::Post) {}
  void setPassword(const std::string& v) { password_ = v; }

 protected:
  ZjRegisteParams params() const override;
  void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) override;

 private:
  std::string password_;
};

}  // namespace zjmember
