#pragma once
// The operator's registration gateway as the sandbox runs it: "/regapi" on the sandbox's HTTPS
// listener, the operation named by "op" (in the query of a GET, first in the form body of a
// POST), JSON answers whose "result" is the gateway's code.
//
// It checks what the operator's gateway checks: the operation and its method (407), the
// parameters it needs (300), the from channel (402), the common parameters and their device sign
// (301 for a malformed one, 408 for a sign that does not match), and the SMS sign (408). It keeps
// the SMS codes it sent per mobile number (401 when one number asks too often; 409 while a
// picture code is required first), and the picture codes it handed out (the key and type as two
// "Set-Cookie" lines). Registrations by mobile number, e-mail and user name, and device accounts
// by package order id, become accounts of the member service, which then signs them in; a
// number registered again by SMS alone is answered 201 with a session of its account. It answers
// binding checks, password strength and password changes (for a live member session).
//
// Tests read the codes it sent and change what it requires through the operations below.
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/MemberService.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

class RegisterGateway {
 public:
  // The from channel the gateway lets in.
  static constexpr const char* kFrom = "velnoria_ios";

  // A picture code as handed out.
  struct PictureCode {
    std::string key, code, type;
  };

  explicit RegisterGateway(MemberService& members);
  RegisterGateway(const RegisterGateway&) = delete;
  RegisterGateway& operator=(const RegisterGateway&) = delete;

  // Serves "/regapi" of the listener.
  void attach(ScriptedServer& listener);
  Answer handle(const RecordedRequest& request);

  // The last SMS code sent to the number; empty before any.
  std::string smsCode(const std::string& mobile);
  // Every code the gateway issued, oldest first: SMS codes ("sms", the number, the code) and
  // picture codes ("picture", the key, the code, the picture's type), each marked once used.
  struct IssuedCode {
    std::string kind, to, code, type;
    bool used = false;
  };
  std::vector<IssuedCode> issuedCodes();
  // The last picture code handed out.
  std::optional<PictureCode> lastPictureCode();
  // SMS requests answer 409 until one carries a picture code the gateway handed out.
  void setSmsNeedsPicture(bool needs);
  // "needValidate" answers need 1, and user-name registrations require a picture code.
  void setNeedValidate(bool needs);
  // SMS requests one number may make within a minute (3 unless set); more answer 401.
  void setSmsLimit(int perMinute);
  // The device account made for a package order.
  std::optional<uint64_t> deviceAccount(const std::string& orderId);

 private:
  using Params = std::map<std::string, std::string>;
  Json::Value operation(const std::string& op, const Params& p);
  // Nullopt when the common parameters hold, else the answer refusing them.
  std::optional<Json::Value> refusesCommon(const Params& p) const;
  // The picture code named by the key and type is the code; it is used up either way.
  bool pictureCodeMatches(const std::string& key, const std::string& type, const std::string& code);
  Json::Value sendSms(const Params& p);
  Json::Value registration(const std::string& op, const Params& p, int& httpStatus);
  Json::Value deviceRegistration(const Params& p);
  Json::Value picture(const Params& p, Answer& answer);
  // A new account of the member service with its session; fills uid, sessionid and usernewno.
  void newAccount(const std::string& name, const std::string& password, int32_t businessType, Json::Value& out,
                  bool userNewNoAsText);
  uint64_t freeUserId();

  MemberService& members_;
  std::mutex m_;  // guards what follows
  std::map<std::string, std::string> smsCodes_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> smsTimes_;
  std::map<std::string, PictureCode> pictures_;
  std::optional<PictureCode> lastPicture_;
  std::map<std::string, uint64_t> deviceAccounts_;
  std::vector<IssuedCode> issued_;
  bool smsNeedsPicture_ = false;
  bool needValidate_ = false;
  int smsLimit_ = 3;
  uint64_t nextUserId_ = 30001;
  int64_t nextUserNewNo_ = 40001;
};

}  // namespace sandbox
