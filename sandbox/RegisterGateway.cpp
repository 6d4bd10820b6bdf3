/*
 * Answers the "/regapi" operations: sign-up by name, mobile, e-mail or device, SMS and picture
 * codes, and password checks and changes. handle() checks a request against rules() and
 * refusesCommon() and then passes it to picture(), registration() or operation(). Codes made by
 * picture() and sendSms() stay in maps until registration() or a later SMS request uses them up.
 * m_ guards those maps, the settings and the device accounts, while accounts and sessions belong
 * to the MemberService. pictureCodeMatches(), freeUserId() and newAccount() do not lock, so their
 * callers must hold m_.
 */
#include "sandbox/RegisterGateway.h"

#include <cctype>
#include <random>
#include <set>
#include <vector>

#include "sandbox/CodePicture.h"
#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/PeerSettings.h"

namespace sandbox {
namespace {

constexpr auto kSmsWindow = std::chrono::minutes(1);

// The operations, with the method each takes and the parameters each needs (beyond the common
// ones, which every operation but "deviceReg" needs).
struct OperationRule {
  const char* method;
  std::vector<const char*> needs;
  bool common;
};

// Needed parameters must be present but may be empty; each operation judges the content itself.
// The operations read them with at(), which throws on an absent key, so a parameter read that way
// has to be listed here or in refusesCommon().
const std::map<std::string, OperationRule>& rules() {
  static const std::map<std::string, OperationRule> kRules = {
      {"usernameReg", {"POST", {"from", "username", "pwd", "code", "verify_key", "verify_type"}, true}},
      {"mobileReg", {"POST", {"from", "mobile", "code"}, true}},
      {"mobileRegPwd", {"POST", {"from", "mobile", "code", "pwd"}, true}},
      {"emailReg", {"POST", {"from", "email", "pwd", "code", "verify_key", "verify_type"}, true}},
      {"deviceReg", {"GET", {"deviceid", "orderid"}, false}},
      {"validateImg", {"GET", {"from", "size"}, true}},
      {"sendSmsSignLimit", {"POST", {"from", "mobile", "type", "sign"}, true}},
      {"needValidate", {"GET", {"from"}, true}},
      {"changePassword", {"POST", {"from", "userid", "sessionid", "pwd"}, true}},
      {"checkBind", {"GET", {"account", "type"}, true}},
      {"pwdStrength", {"POST", {"pwd"}, true}},
  };
  return kRules;
}

// The code travels in the JSON body and is separate from the HTTP status, which stays 200 for most
// refusals.
Json::Value result(int code) {
  Json::Value v(Json::objectValue);
  v["result"] = code;
  return v;
}

bool allOf(const std::string& text, const char* chars) {
  // Empty text fails, so isDigits() also protects the number conversions further down from an
  // empty string.
  return !text.empty() && text.find_first_not_of(chars) == std::string::npos;
}
bool isDigits(const std::string& text) { return allOf(text, "0123456789"); }
bool isLowerHex(const std::string& text) { return allOf(text, "0123456789abcdef"); }

bool isMobile(const std::string& text) { return text.size() == 11 && isDigits(text) && text[0] == '1'; }

bool isEmail(const std::string& text) {
  const auto at = text.find('@');
  return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos && text.back() != '.';
}

// 1 weak, 2 medium, 3 strong: by length and the kinds of characters (digits, lower-case,
// upper-case, others).
int strengthOf(const std::string& password) {
  // Length comes first: "Ab1-x" is weak with its 5 characters despite four kinds. From 6 on the
  // kinds decide: "abcdef" is 1, "abc123" is 2 and "Abc123" is 3.
  if (password.size() < 6) return 1;
  bool digit = false, lower = false, upper = false, other = false;
  for (unsigned char c : password) {
    if (std::isdigit(c)) digit = true;
    else if (std::islower(c)) lower = true;
    else if (std::isupper(c)) upper = true;
    else other = true;
  }
  const int kinds = digit + lower + upper + other;
  return kinds >= 3 ? 3 : kinds == 2 ? 2 : 1;
}

std::string randomDigits(size_t count) {
  // One generator per thread, so that calls need no lock. The digits stay text, which keeps
  // leading zeros.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 9);
  std::string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char>('0' + digit(random));
  return out;
}

}  // namespace

RegisterGateway::RegisterGateway(MemberService& members) : members_(members) {}

void RegisterGateway::attach(ScriptedServer& listener) {
  listener.setHandler("/regapi", [this](const RecordedRequest& r) { return handle(r); });
}

std::string RegisterGateway::smsCode(const std::string& mobile) {
  std::lock_guard<std::mutex> g(m_);
  auto it = smsCodes_.find(mobile);
  return it == smsCodes_.end() ? std::string() : it->second;
}

std::vector<RegisterGateway::IssuedCode> RegisterGateway::issuedCodes() {
  std::lock_guard<std::mutex> g(m_);
  // Whether a code is used is worked out on this copy at the time of the call. An SMS code counts
  // as used once its number has no code or a newer one, a picture code once its key has left
  // pictures_.
  std::vector<IssuedCode> codes = issued_;
  for (IssuedCode& c : codes) {
    if (c.kind == "sms") {
      auto it = smsCodes_.find(c.to);
      c.used = c.used || it == smsCodes_.end() || it->second != c.code;
    } else {
      c.used = c.used || !pictures_.count(c.to);
    }
  }
  return codes;
}

std::optional<RegisterGateway::PictureCode> RegisterGateway::lastPictureCode() {
  std::lock_guard<std::mutex> g(m_);
  return lastPicture_;
}

void RegisterGateway::setSmsNeedsPicture(bool needs) {
  std::lock_guard<std::mutex> g(m_);
  smsNeedsPicture_ = needs;
}

void RegisterGateway::setNeedValidate(bool needs) {
  std::lock_guard<std::mutex> g(m_);
  needValidate_ = needs;
}

void RegisterGateway::setSmsLimit(int perMinute) {
  std::lock_guard<std::mutex> g(m_);
  smsLimit_ = perMinute;
}

std::optional<uint64_t> RegisterGateway::deviceAccount(const std::string& orderId) {
  std::lock_guard<std::mutex> g(m_);
  auto it = deviceAccounts_.find(orderId);
  if (it == deviceAccounts_.end()) return std::nullopt;
  return it->second;
}

Answer RegisterGateway::handle(const RecordedRequest& request) {
  const auto items = request.method == "GET" ? request.queryItems() : request.formItems();
  Params params;
  // emplace() keeps the first value of a repeated parameter.
  for (const auto& [name, value] : items) params.emplace(name, value);
  // The operation has to be the very first parameter; otherwise the name stays empty, matches no
  // rule and gives 407.
  const std::string op = !items.empty() && items.front().first == "op" ? items.front().second : "";
  Answer answer;
  const auto rule = rules().find(op);
  Json::Value body;
  if (rule == rules().end() || request.method != rule->second.method) {
    body = result(407);
  } else {
    for (const char* name : rule->second.needs) {
      if (!params.count(name)) body = result(300);
    }
    // A null body means that nothing has refused the request yet. The order of the checks
    // therefore decides the code: a missing parameter gives 300 before the common ones are
    // examined, and "from" is compared last.
    if (body.isNull() && rule->second.common) {
      if (auto refused = refusesCommon(params)) body = *refused;
    }
    if (body.isNull() && params.count("from") && params["from"] != kFrom) body = result(402);
    if (body.isNull()) {
      if (op == "validateImg") {
        body = picture(params, answer);
        // picture() has filled in the answer itself, so it must leave before the JSON below
        // replaces the image.
        if (body.isNull()) return answer;
      } else if (op == "mobileReg" || op == "mobileRegPwd" || op == "emailReg" || op == "usernameReg") {
        int status = 200;
        body = registration(op, params, status);
        answer.status = status;
      } else {
        body = operation(op, params);
      }
    }
  }
  answer.body = compactJson(body);
  return answer;
}

std::optional<Json::Value> RegisterGateway::refusesCommon(const Params& p) const {
  for (const char* name : {"appName", "sdkVersion", "clientVersion", "businessType", "deviceID"}) {
    if (!p.count(name)) return result(300);
  }
  const std::string& appName = p.at("appName");
  const std::string& sign = p.at("deviceID");
  // The sign is the 7 characters "div100." and 64 hex digits, 71 in all. Holding the business type
  // to 9 digits keeps it at 999999999 or less, which fits the int that registration() converts it
  // to.
  if (appName.compare(0, 4, "IOS-") != 0 || appName.size() == 4 || !isDigits(p.at("sdkVersion")) ||
      p.at("clientVersion").empty() || !isDigits(p.at("businessType")) || p.at("businessType").size() > 9 ||
      sign.size() != 71 || sign.compare(0, 7, "div100.") != 0 || !isLowerHex(sign.substr(7))) {
    return result(301);
  }
  // Characters 7 to 38 are the client's own value and 39 to 70 the digest over it. The digest also
  // covers the app name without "IOS-", the business type and the shared GUID, so a change to any
  // of them gives 408.
  const std::string u = sign.substr(7, 32);
  const std::string guid = peer::value(peer::kDeviceSignGuid);
  if (md5Hex(sha1Hex(u + appName.substr(4) + p.at("businessType") + md5Hex(guid))) != sign.substr(39)) {
    return result(408);
  }
  return std::nullopt;
}

bool RegisterGateway::pictureCodeMatches(const std::string& key, const std::string& type, const std::string& code) {
  auto it = pictures_.find(key);
  if (it == pictures_.end()) return false;
  const bool matches = !code.empty() && it->second.code == code && it->second.type == type;
  // Erased whether or not it matched: a picture allows one attempt, and after a wrong code the
  // client must fetch a new one.
  pictures_.erase(it);
  return matches;
}

Json::Value RegisterGateway::picture(const Params& p, Answer& answer) {
  PictureCode picture;
  picture.key = randomHex(16);
  picture.code = randomDigits(4);
  // An empty size becomes "M". The type is stored and has to come back unchanged along with the
  // key and the code.
  picture.type = p.at("size").empty() ? "M" : p.at("size");
  {
    std::lock_guard<std::mutex> g(m_);
    pictures_[picture.key] = picture;
    lastPicture_ = picture;
    issued_.push_back({"picture", picture.key, picture.code, picture.type});
  }
  // The code drawn, and in the picture's comment segment, where the tests read it.
  answer.body = codePicture(picture.code, "verify code " + picture.code);
  if (answer.body.empty()) {
    answer.status = 500;
    answer.contentType = "text/plain";
    answer.body = "the picture could not be drawn";
    return Json::Value();
  }
  answer.contentType = "image/jpeg";
  // The client learns the key and type from these cookies and sends them back as parameters with
  // the code the user typed.
  answer.setCookies = {"VERIFY_KEY=" + picture.key + "; Path=/; HttpOnly", "VERIFY_TYPE=" + picture.type + "; Path=/"};
  return Json::Value();
}

Json::Value RegisterGateway::sendSms(const Params& p) {
  const std::string& mobile = p.at("mobile");
  if (!isMobile(mobile) || !isDigits(p.at("type"))) return result(301);
  const std::string key = peer::value(peer::kSmsSignKey);
  // The signature covers "from", the number and the key joined in this order; the type is not part
  // of it.
  if (md5Hex(p.at("from") + mobile + key) != p.at("sign")) return result(408);
  std::lock_guard<std::mutex> g(m_);
  if (smsNeedsPicture_) {
    // These parameters are not in the rule for this operation, so they may be absent and at()
    // alone could throw.
    auto field = [&](const char* name) { return p.count(name) ? p.at(name) : std::string(); };
    // An absent code gives 409, which asks the client for a picture. One that is present but wrong
    // or empty gives 600 and uses up the picture named.
    if (!p.count("verifyCode")) {
      Json::Value v = result(409);
      v["verifyType"] = "M";
      return v;
    }
    if (!pictureCodeMatches(field("verifyKey"), field("verifyType"), field("verifyCode"))) return result(600);
  }
  // A sliding window per number. With a limit of 1 and a message at 0 s, a request at 59 s gets
  // 401 and one at 60 s passes. Refused requests are not recorded, so they do not lengthen the
  // wait.
  auto& times = smsTimes_[mobile];
  const auto now = std::chrono::steady_clock::now();
  while (!times.empty() && now - times.front() >= kSmsWindow) times.pop_front();
  if (static_cast<int>(times.size()) >= smsLimit_) return result(401);
  times.push_back(now);
  // Replaces an earlier code for the number, so only the newest one is accepted.
  smsCodes_[mobile] = randomDigits(6);
  issued_.push_back({"sms", mobile, smsCodes_[mobile], p.at("type")});
  return result(200);
}

uint64_t RegisterGateway::freeUserId() {
  while (members_.account(nextUserId_)) ++nextUserId_;
  // Steps past ids that the member service already has: with the counter at 5 and account 5 taken,
  // it returns 6 and continues from 7.
  return nextUserId_++;
}

// Adds the account first and then issues its session, and writes the id, session and "usernewno"
// into `out`. The flag chooses text or a number for the last, which differs between operations.
void RegisterGateway::newAccount(const std::string& name, const std::string& password, int32_t businessType,
                                 Json::Value& out, bool userNewNoAsText) {
  MemberAccount account;
  account.userId = freeUserId();
  account.name = name;
  account.password = password;
  const int64_t userNewNo = nextUserNewNo_++;
  account.profile["userNewNo"] = Json::Int64(userNewNo);
  account.profile["nickName"] = name;
  members_.addAccount(account);
  out["uid"] = std::to_string(account.userId);
  out["sessionid"] = members_.issueSession(account.userId, businessType);
  if (userNewNoAsText) out["usernewno"] = std::to_string(userNewNo);
  else out["usernewno"] = Json::Int64(userNewNo);
}

Json::Value RegisterGateway::registration(const std::string& op, const Params& p, int& httpStatus) {
  // The conversion cannot fail here: refusesCommon() has let through only 1 to 9 digits.
  const int32_t businessType = std::stoi(p.at("businessType"));
  auto field = [&](const char* name) { return p.count(name) ? p.at(name) : std::string(); };
  const bool checkStrength = field("checkPwdStrength") == "1";
  std::lock_guard<std::mutex> g(m_);
  if (op == "mobileReg" || op == "mobileRegPwd") {
    const std::string& mobile = p.at("mobile");
    if (!isMobile(mobile)) return result(301);
    auto code = smsCodes_.find(mobile);
    // A wrong SMS code leaves the stored one in place, so the user can try again, unlike with a
    // picture code.
    if (code == smsCodes_.end() || code->second != p.at("code")) return result(600);
    const auto existing = members_.accountNamed(mobile);
    // For a known number "mobileReg" is a sign-in: it uses up the code, issues a session for the
    // existing account, and reports 201 both in the body and as the HTTP status.
    if (existing && op == "mobileReg") {
      smsCodes_.erase(code);
      Json::Value v = result(201);
      v["uid"] = std::to_string(existing->userId);
      v["sessionid"] = members_.issueSession(existing->userId, businessType);
      httpStatus = 201;
      return v;
    }
    if (existing) return result(703);
    if (op == "mobileRegPwd" && checkStrength && strengthOf(p.at("pwd")) <= 1) return result(701);
    // Erased only after the checks for a taken number and a weak password, so a client refused
    // with 703 or 701 can send the same code again.
    smsCodes_.erase(code);
    Json::Value v = result(200);
    // Without a password the account gets one nobody knows; it signs in by SMS again.
    newAccount(mobile, op == "mobileRegPwd" ? p.at("pwd") : randomHex(16), businessType, v, true);
    // newAccount() writes this field for every operation, but the answer to "mobileReg" goes
    // without it.
    if (op == "mobileReg") v.removeMember("usernewno");
    return v;
  }
  const std::string& name = op == "emailReg" ? p.at("email") : p.at("username");
  if (op == "emailReg" ? !isEmail(name) : name.empty()) return result(301);
  // A user name can skip the picture only while the setting is off and the code is empty; a code
  // that is sent is checked in any case.
  const bool needsPicture = op == "emailReg" || needValidate_ || !p.at("code").empty();
  if (needsPicture && !pictureCodeMatches(p.at("verify_key"), p.at("verify_type"), p.at("code"))) {
    // 409 says that the setting demands a code and none was given; other failures are 600,
    // including an e-mail sign-up without a code while the setting is off.
    return result(needValidate_ && p.at("code").empty() ? 409 : 600);
  }
  // The picture is spent by now, so a client refused for a taken name or a weak password needs a
  // new one.
  if (members_.accountNamed(name)) return result(op == "emailReg" ? 702 : 704);
  if (checkStrength && strengthOf(p.at("pwd")) <= 1) return result(701);
  Json::Value v = result(200);
  newAccount(name, p.at("pwd"), businessType, v, op == "emailReg");
  return v;
}

// The order id alone identifies the account: repeating it returns the same user id, whatever
// device id comes with it. The device id is only checked to be 32 lower-case hex digits.
Json::Value RegisterGateway::deviceRegistration(const Params& p) {
  const std::string& deviceId = p.at("deviceid");
  const std::string& orderId = p.at("orderid");
  if (deviceId.size() != 32 || !isLowerHex(deviceId) || orderId.empty()) return result(301);
  std::lock_guard<std::mutex> g(m_);
  uint64_t userId = 0;
  if (auto it = deviceAccounts_.find(orderId); it != deviceAccounts_.end()) {
    userId = it->second;
  } else {
    MemberAccount account;
    account.userId = freeUserId();
    account.name = std::to_string(account.userId);
    account.password = randomHex(8);
    account.deviceAccount = true;
    account.profile["nickName"] = "device " + account.name;
    members_.addAccount(account);
    deviceAccounts_[orderId] = userId = account.userId;
  }
  // Read back from the member service even for a new account, so that a repeated order gets the
  // current password, for instance after "changePassword".
  const auto account = members_.account(userId);
  if (!account) return result(500);
  Json::Value v = result(200);
  v["data"]["userid"] = std::to_string(userId);
  v["data"]["psw"] = account->password;
  return v;
}

Json::Value RegisterGateway::operation(const std::string& op, const Params& p) {
  if (op == "sendSmsSignLimit") return sendSms(p);
  if (op == "deviceReg") return deviceRegistration(p);
  if (op == "needValidate") {
    std::lock_guard<std::mutex> g(m_);
    Json::Value v = result(200);
    v["need"] = needValidate_ ? 1 : 0;
    return v;
  }
  if (op == "checkBind") {
    if (p.at("type") != "1") return result(301);
    Json::Value v = result(200);
    v["binded"] = members_.accountNamed(p.at("account")) ? 1 : 0;
    return v;
  }
  if (op == "pwdStrength") {
    Json::Value v = result(200);
    v["strength"] = strengthOf(p.at("pwd"));
    return v;
  }
  // changePassword: for a live session of the member.
  if (!isDigits(p.at("userid")) || p.at("userid").size() > 19) return result(301);
  // At most 19 digits, so the largest value, 9999999999999999999, still fits in 64 unsigned bits
  // and the conversion does not overflow.
  const uint64_t userId = std::stoull(p.at("userid"));
  bool live = false;
  for (const auto& session : members_.sessions(userId)) {
    // The id must belong to this member and the session must still be live. This is settled before
    // the new password is looked at, so a dead session gives 404 even with an empty password.
    if (session.id == p.at("sessionid") && session.state == MemberSessionState::Live) live = true;
  }
  if (!live) return result(404);
  if (p.at("pwd").empty()) return result(301);
  members_.updateAccount(userId, [&](MemberAccount& a) { a.password = p.at("pwd"); });
  return result(200);
}

}  // namespace sandbox
