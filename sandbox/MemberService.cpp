/*
 * Answers the JSON commands of a member account service: signing in, querying a record, keeping a
 * session alive and signing out. A POST enters at handle, and command checks its header,
 * application name and device signature before signIn or sessionCommand builds the reply.
 * Accounts, sessions, login keys and one-time tokens live in maps shared under one mutex, which
 * the public calls take and the private helpers expect to be held. Given a state folder, the
 * service reads it back at construction and writes its state there after changes. attach must run
 * before replies that name the port.
 */
#include "sandbox/MemberService.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "sandbox/JsonText.h"
#include "sandbox/Digests.h"
#include "sandbox/OperatorCalendar.h"
#include "sandbox/PeerSettings.h"

namespace sandbox {
namespace {

constexpr char kStateFile[] = "member-service.json";
// This file's presence marks a folder as already set up: load reads the JSON state only when the
// key is there.
constexpr char kKeyFile[] = "member-rsa-key.pem";

// Converts text for the wire. A GB 18030 character takes at most 4 bytes, so 4 per input byte is
// always enough: "广东" is 6 bytes in UTF-8, gets a 28-byte buffer and is cut to the 4 bytes
// written. Text that cannot be converted is returned unchanged.
std::string toGb18030(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 4, '\0');
  const int32_t n = ucnv_convert("gb18030", "utf-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return utf8;
  out.resize(static_cast<size_t>(n));
  return out;
}

// GB 18030 bytes go out as they are.
std::string write(const Json::Value& v) { return compactJson(v); }

// Takes digits of either case and refuses the empty text. decryptPassword relies on this before it
// hands digit pairs to std::stoi, which throws on a pair with no digit.
bool isHex(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Reads an id written as plain digits. The digit check comes first because std::stoull alone would
// take leading spaces, a sign or trailing text. Twenty digits is the length of the largest 64-bit
// value, 18446744073709551615; a larger 20-digit number makes std::stoull throw and gives none.
std::optional<uint64_t> decimalId(const std::string& text) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A JSON integer as written (not a real number, not a boolean).
bool isInteger(const Json::Value& v) { return v.type() == Json::intValue || v.type() == Json::uintValue; }

// Takes an id only as a JSON integer that is not negative; the text "20001" gives none. Session
// commands carry "userID" this way, while command 41 carries it as text.
std::optional<uint64_t> numericId(const Json::Value& v) {
  if (isInteger(v) && v.isUInt64()) return v.asUInt64();
  return std::nullopt;
}

// Builds a refusal. The object is never null, which matters to signIn and handle, where a null
// value means "not refused" and "unknown command".
Json::Value failure(int code, const std::string& desc) {
  Json::Value v;
  v["errorCode"] = code;
  v["errorDesc"] = desc;
  v["errorIsRetry"] = false;
  return v;
}

// Which header members a command carries, as the operator's service requires them.
bool headerComplete(const Json::Value& r, int cmd) {
  // Both tests fail for a missing member. The integer tests also bound the range, so later asInt
  // and asInt64 calls on "businessType" cannot throw.
  auto str = [&](const char* k) { return r.isMember(k) && r[k].isString(); };
  auto num = [&](const char* k) { return isInteger(r[k]) && r[k].isInt64(); };
  // The sets nest: sign-ins need everything, command 3 all but "timeStamp", command 17 the
  // signature without the application name, and 9 and 11 only the common members. signIn reads
  // "appName" without a test because of this.
  const bool signIn = cmd == 1 || cmd == 41 || cmd == 43 || cmd == 45;
  const bool sdkAndApp = signIn || cmd == 3;
  const bool sign = sdkAndApp || cmd == 17;
  return str("protocolVersion") && num("sequenceNo") && num("platformVersion") && num("isCompressed") &&
         num("businessType") && r["businessType"].isInt() && str("clientVersion") && (!sdkAndApp || (num("sdkVersion") && str("appName"))) &&
         (!signIn || num("timeStamp")) && (!sign || str("devicesign"));
}

// Files of the state folder: written whole, owner-only, replaced by a rename.
void writeFile(const std::string& path, const std::string& bytes) {
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and readers find either the old content or the new.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A stream does not throw when opening or writing fails, it only stays in a failed state.
    // Testing it after the flush catches both before the rename can replace the good file.
    if (!out.flush()) throw std::runtime_error("member service: cannot write " + temp + ": " + std::strerror(errno));
  }
  ::chmod(temp.c_str(), 0600);
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("member service: cannot replace " + path);
}

// These names are the form kept in the state file, so each must match what stateFromName reads.
const char* stateName(MemberSessionState s) {
  switch (s) {
    case MemberSessionState::Live: return "live";
    case MemberSessionState::Kicked: return "kicked";
    case MemberSessionState::TimedOut: return "timedOut";
    case MemberSessionState::SignedOut: break;
  }
  return "signedOut";
}

// An unknown or empty name reads as signed out, so a damaged entry never comes back as a live
// session.
MemberSessionState stateFromName(const std::string& s) {
  if (s == "live") return MemberSessionState::Live;
  if (s == "kicked") return MemberSessionState::Kicked;
  if (s == "timedOut") return MemberSessionState::TimedOut;
  return MemberSessionState::SignedOut;
}

// The texts of the record that go out in UTF-8; every other text goes in GB 18030.
bool staysUtf8(const std::string& member) {
  return member == "sessionID" || member == "jumpKey" || member == "personalSign";
}

}  // namespace

// A folder used before supplies the key and accounts through load. Otherwise a key is generated,
// the default accounts are added and, if there is a folder, both are written to it. With an empty
// folder name nothing is kept, and clients meet a new key at each start. Throws when the folder or
// key cannot be had.
MemberService::MemberService(std::string stateFolder, const SandboxClock* clock)
    : stateFolder_(std::move(stateFolder)), clock_(clock ? *clock : realClock_) {
  if (!stateFolder_.empty()) {
    std::error_code error;
    std::filesystem::create_directories(stateFolder_, error);
    if (error)
      throw std::runtime_error("member service: cannot make its state folder " + stateFolder_ + ": " + error.message());
    ::chmod(stateFolder_.c_str(), 0700);
    load();
  }
  // Still null here means that there is no folder or that load found no key file in it.
  if (!key_) {
    // 1024 bits make 128-byte blocks, so modulusHex_ has 256 digits, the unit decryptPassword cuts
    // its input into.
    key_ = EVP_RSA_gen(1024);
    if (!key_) throw std::runtime_error("member service: RSA key generation failed");
    if (accounts_.empty()) addDefaultAccounts();
    if (!stateFolder_.empty()) {
      const std::string keyPath = stateFolder_ + "/" + kKeyFile;
      FILE* f = std::fopen(keyPath.c_str(), "w");
      if (!f) throw std::runtime_error("member service: cannot write its key " + keyPath + ": " + std::strerror(errno));
      ::fchmod(fileno(f), 0600);
      // The key is written without a passphrase because load reads it back without supplying one.
      PEM_write_PrivateKey(f, key_, nullptr, nullptr, 0, nullptr, nullptr);
      std::fclose(f);
      save();
    }
  }
  // Starting from null makes OpenSSL allocate the number, so it is freed below. BN_bn2hex gives
  // upper-case digits, and passwordSignIn compares them exactly with the client's "n".
  BIGNUM* n = nullptr;
  if (!EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n)) throw std::runtime_error("member service: no modulus");
  char* text = BN_bn2hex(n);
  modulusHex_ = text;
  OPENSSL_free(text);
  BN_free(n);
}

MemberService::~MemberService() { EVP_PKEY_free(key_); }

// Keeps the port for the verify code address and for command 17's lists. The handler captures this
// object, so the service must outlive the listener's use of it.
void MemberService::attach(ScriptedServer& listener) {
  port_ = listener.port();
  listener.setHandler("/", [this](const RecordedRequest& r) { return handle(r); });
}

// Adds one member and one non-member. It neither locks nor saves: the constructor calls it before
// the object is shared and saves afterwards. Profile entries go out under these same names in
// successAnswer.
void MemberService::addDefaultAccounts() {
  MemberAccount member;
  member.userId = kMemberUserId;
  member.name = kMemberName;
  member.password = kMemberPassword;
  Json::Value& p = member.profile;
  p["nickName"] = "会员小明";
  p["userNewNo"] = 20001;
  p["account"] = 30001;
  p["imgURL"] = "";
  p["isSubAccount"] = false;
  p["isRemind"] = true;
  p["isAutoDeduct"] = false;
  p["isSpecialNum"] = false;
  p["role"] = 1;
  p["rank"] = 2;
  p["order"] = 3;
  p["todayScore"] = 10;
  p["allowScore"] = 100;
  p["vipDayGrow"] = 5;
  p["vipGrow"] = 500;
  p["country"] = "中国";
  p["province"] = "广东";
  p["city"] = "深圳";
  p["personalSign"] = "提速生活";
  p["sex"] = "男";
  p["birthday"] = "1990-01-01";
  p["isVip"] = peer::vip::kActive;
  p["expireDate"] = "20991231";
  p["vasType"] = 2;
  p["vipLevel"] = 3;
  p["payId"] = 1;
  p["payName"] = "月付会员";
  p["isYear"] = 0;
  p["register"] = "2015-06-01 10:00:00";
  p["other_isVip"] = peer::vip::kActive;
  p["other_vipLevel"] = 1;
  p["other_expireDate"] = "20991231";
  p["other_vasType"] = 5;
  p["other_payId"] = 2;
  p["other_payName"] = "超级会员";
  p["other_vipGrow"] = 50;
  p["other_vipDayGrow"] = 1;
  p["other_isAutoDeduct"] = false;
  p["other_isRemind"] = false;
  p["other_isYear"] = 0;
  p["other_register"] = "2016-01-01 00:00:00";
  accounts_[member.userId] = member;

  MemberAccount plain;
  plain.userId = kNonMemberUserId;
  plain.name = kNonMemberName;
  plain.password = kNonMemberPassword;
  Json::Value& q = plain.profile;
  q["nickName"] = "普通用户";
  q["userNewNo"] = 20002;
  q["account"] = 30002;
  q["isVip"] = peer::vip::kNotMember;
  q["vasType"] = 0;
  q["vipLevel"] = 0;
  q["expireDate"] = "";
  q["payId"] = 0;
  q["payName"] = "";
  q["register"] = "2016-03-01 09:30:00";
  q["city"] = "广州";
  q["innerErrDes"] = "无增值会员信息";
  accounts_[plain.userId] = plain;
}

// An account with the same id is replaced as a whole, while its sessions and login key stay.
void MemberService::addAccount(const MemberAccount& account) {
  std::lock_guard<std::mutex> g(m_);
  accounts_[account.userId] = account;
  save();
}

// Hands out a copy, so the caller can read it after the lock is released; later changes do not
// show in it.
std::optional<MemberAccount> MemberService::account(uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  if (auto* a = findById(userId)) return *a;
  return std::nullopt;
}

// Applies lapsed memberships to the copy only. The stored profile keeps its values, so moving the
// clock back restores the answer.
std::optional<MemberAccount> MemberService::accountAsAnswered(uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  auto* a = findById(userId);
  if (!a) return std::nullopt;
  MemberAccount answered = *a;
  answered.profile = answeredProfile(a->profile);
  return answered;
}

std::optional<MemberAccount> MemberService::accountNamed(const std::string& name) {
  std::lock_guard<std::mutex> g(m_);
  if (auto* a = findByName(name)) return *a;
  return std::nullopt;
}

// Runs the change under the lock, so the callback must not call a public method that locks again.
// Live sessions are marked, and the next keep-alive of each tells its client that the record
// changed. An unknown id does nothing.
void MemberService::updateAccount(uint64_t userId, const std::function<void(MemberAccount&)>& change) {
  std::lock_guard<std::mutex> g(m_);
  auto* a = findById(userId);
  if (!a) return;
  change(*a);
  // The id is also the map's key, so whatever the callback wrote there is undone.
  a->userId = userId;
  for (auto& [id, s] : sessions_)
    if (s.userId == userId && s.state == MemberSessionState::Live) s.recordChanged = true;
  save();
}

// Makes a session without a sign-in and without looking for the account. It has no application on
// record, which changes how deviceSignMatches treats its commands.
std::string MemberService::issueSession(uint64_t userId, int32_t businessType) {
  std::lock_guard<std::mutex> g(m_);
  std::string id = newSession(userId, businessType, "").id;
  save();
  return id;
}

std::vector<MemberSession> MemberService::sessions(uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  std::vector<MemberSession> out;
  for (auto& [id, s] : sessions_)
    if (s.userId == userId) out.push_back(s);
  return out;
}

std::optional<MemberSession> MemberService::liveSessionWithJumpKey(const std::string& jumpKey) {
  // An empty key must not match a session that was loaded without one.
  if (jumpKey.empty()) return std::nullopt;
  std::lock_guard<std::mutex> g(m_);
  for (auto& [id, s] : sessions_)
    if (s.jumpKey == jumpKey && s.state == MemberSessionState::Live) return s;
  return std::nullopt;
}

// 2 marks the sessions timed out and any other value kicked; keep-alives then answer "shouldKick"
// 2 or 1. Sessions that have already ended keep their state.
void MemberService::endSessions(uint64_t userId, int shouldKick) {
  std::lock_guard<std::mutex> g(m_);
  for (auto& [id, s] : sessions_)
    if (s.userId == userId && s.state == MemberSessionState::Live)
      s.state = shouldKick == 2 ? MemberSessionState::TimedOut : MemberSessionState::Kicked;
  save();
}

std::string MemberService::loginKey(uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  auto it = loginKeys_.find(userId);
  return it == loginKeys_.end() ? std::string() : it->second;
}

// The pointer leads into the map itself, so use it only while m_ is held.
MemberAccount* MemberService::findById(uint64_t userId) {
  auto it = accounts_.find(userId);
  return it == accounts_.end() ? nullptr : &it->second;
}

// Compares with the stored UTF-8 name and with its GB 18030 form, since a client may send either.
// The first match wins, and an empty name matches nobody.
MemberAccount* MemberService::findByName(const std::string& name) {
  if (name.empty()) return nullptr;
  for (auto& [id, a] : accounts_)
    if (a.name == name || toGb18030(a.name) == name) return &a;
  return nullptr;
}

MemberSession* MemberService::findSession(const std::string& id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

MemberSession& MemberService::newSession(uint64_t userId, int32_t businessType, const std::string& bundleId) {
  // A newer sign-in of the account in the same business ends the older sessions there.
  for (auto& [id, s] : sessions_)
    if (s.userId == userId && s.businessType == businessType && s.state == MemberSessionState::Live)
      s.state = MemberSessionState::Kicked;
  MemberSession s;
  auto account = accounts_.find(userId);
  // An account may prescribe the id of its next session; otherwise it is 16 random bytes' worth
  // from randomHex. A prescribed id is not cleared here, so reusing it replaces the earlier entry.
  s.id = account != accounts_.end() && !account->second.nextSessionId.empty() ? account->second.nextSessionId
                                                                               : randomHex(16);
  s.userId = userId;
  s.businessType = businessType;
  s.bundleId = bundleId;
  s.jumpKey = randomHex(8);
  // Returns the stored copy, not the local one, so the reference stays good after the return.
  return sessions_[s.id] = s;
}

// Undoes the client's encryption block by block: 512 hex digits are two blocks of 256, each giving
// 128 bytes that are joined in order. Any malformed or undecryptable input gives the empty text,
// which passwordSignIn takes as a wrong password.
std::string MemberService::decryptPassword(const std::string& hexText) const {
  const size_t block = modulusHex_.size();  // hex digits per block
  if (!isHex(hexText) || hexText.size() % block != 0) return {};
  std::string plain;
  for (size_t at = 0; at < hexText.size(); at += block) {
    std::vector<unsigned char> in(block / 2), out(block / 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(std::stoi(hexText.substr(at + 2 * i, 2), nullptr, 16));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key_, nullptr), EVP_PKEY_CTX_free);
    // In: the room in the buffer. Out: the bytes written, which without padding are the whole
    // block, zeros included.
    size_t n = out.size();
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), out.data(), &n, in.data(), in.size()) <= 0) {
      return {};
    }
    plain.append(reinterpret_cast<const char*>(out.data()), n);
  }
  // Each piece sat at the start of a zero-filled block.
  while (!plain.empty() && plain.back() == '\0') plain.pop_back();
  return plain;
}

// The signature is 71 characters: the 7 of "div101.", then two 32-digit halves. The second half
// must be the MD5 of the SHA-1 text over the first half, the bundle id, the business type and the
// shared key, in that order.
bool MemberService::deviceSignMatches(const Json::Value& r) {
  const std::string sign = r["devicesign"].asString();
  if (sign.size() != 71 || sign.compare(0, 7, "div101.") != 0) return false;
  const std::string h1 = sign.substr(7, 32), h2 = sign.substr(39, 32);
  if (h1.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  // Stays empty when the command has neither an application name nor a text session id; the digest
  // then covers no bundle text.
  std::string bundle;
  if (r.isMember("appName")) {
    // Drops the "IOS-" prefix. command has checked it by now; on a shorter text substr would
    // throw.
    bundle = r["appName"].asString().substr(4);
  } else if (r["sessionID"].isString()) {
    // Commands without "appName" are signed for the application that made the session.
    auto* s = findSession(r["sessionID"].asString());
    // Without a known bundle the digest cannot be computed, so only the form of the second half is
    // checked.
    if (!s || s->bundleId.empty()) return h2.find_first_not_of("0123456789abcdef") == std::string::npos;
    bundle = s->bundleId;
  }
  const std::string key = peer::value(peer::kMemberSignKey);
  return md5Hex(sha1Hex(h1 + bundle + std::to_string(r["businessType"].asInt64()) + key)) == h2;
}

// Works out which memberships have run out at the clock's present day, on a copy.
Json::Value MemberService::answeredProfile(const Json::Value& profile) const {
  Json::Value answered = profile;
  const int64_t today = dayOf(clock_.now());
  // A membership lapses once its end day is over; one without a readable end never does.
  auto lapse = [&](const char* isVip, const char* expireDate) {
    // The end day itself still counts: with "20240131" the membership holds through 31 January and
    // lapses on 1 February. A text that is no date leaves it active.
    const auto end = dayFromText(profile[expireDate]);
    if (profile[isVip].isInt() && profile[isVip].asInt() == peer::vip::kActive && end && *end < today)
      answered[isVip] = peer::vip::kNotMember;
  };
  lapse("other_isVip", "other_expireDate");
  // The main membership lapses only for "vasType" 5. The default member has 2, so its "isVip"
  // stays whatever the date says.
  if (profile["vasType"].isInt() && profile["vasType"].asInt() == 5) lapse("isVip", "expireDate");
  return answered;
}

// Builds the full record that a sign-in and command 3 return. Profile texts are converted to GB
// 18030 except those staysUtf8 names; numbers and booleans pass unchanged.
Json::Value MemberService::successAnswer(const MemberAccount& account, const MemberSession& session) {
  Json::Value v(Json::objectValue);
  const Json::Value profile = answeredProfile(account.profile);
  for (const auto& name : profile.getMemberNames()) {
    const Json::Value& m = profile[name];
    v[name] = m.isString() && !staysUtf8(name) ? Json::Value(toGb18030(m.asString())) : m;
  }
  // Set after the profile, so a profile entry of the same name cannot replace the result code or
  // the identity.
  v["errorCode"] = 0;
  v["userID"] = Json::UInt64(account.userId);
  v["userName"] = toGb18030(account.name);
  v["sessionID"] = session.id;
  v["jumpKey"] = session.jumpKey;
  return v;
}

// Returns null when the sign-in is accepted, with `account` set. The order of the checks decides
// the error: a locked account answers 7 even with a wrong password, and a missing verify code
// answers 6 before the password is looked at.
Json::Value MemberService::passwordSignIn(const Json::Value& r, MemberAccount*& account) {
  // A missing or unusable type becomes -1 and is treated as a sign-in by name; only 1 reads
  // "userName" as a numeric id.
  const int loginType = isInteger(r["loginType"]) && r["loginType"].isInt() ? r["loginType"].asInt() : -1;
  const std::string userName = r["userName"].isString() ? r["userName"].asString() : "";
  if (loginType == 1) {
    auto id = decimalId(userName);
    account = id ? findById(*id) : nullptr;
  } else {
    account = findByName(userName);
  }
  if (!account) return failure(2, "account does not exist");
  if (account->locked) return failure(7, "account locked");
  const Json::Value& rsa = r["rsaKey"];
  const std::string n = rsa.isObject() && rsa["n"].isString() ? rsa["n"].asString() : "";
  // The client must have encrypted with this service's present key. "010001" is the exponent 65537
  // in hex, and the MD5 covers the exponent followed by the modulus.
  if (n != modulusHex_ || rsa["e"] != Json::Value("010001") || rsa["md5"] != Json::Value(md5Hex("010001" + n))) {
    return failure(9, "rsa key expired");
  }
  const std::string code = r["verifyCode"].isString() ? r["verifyCode"].asString() : "";
  const std::string key = r["verifyKey"].isString() ? r["verifyKey"].asString() : "";
  // Either the account's own code or one the installed check accepts for its key will do. An empty
  // code never passes, even when the account has none set.
  const bool codeAccepted = (!code.empty() && code == account->verifyCode) ||
                            (!code.empty() && !key.empty() && verifyCodeCheck_ && verifyCodeCheck_(key, code));
  if (account->needsVerifyCode && !codeAccepted) {
    Json::Value v = failure(6, "verify code needed");
    v["errorDescUrl"] = account->verifyUrl.empty() ? "https://127.0.0.1:" + std::to_string(port_) + "/verifycode"
                                                   : account->verifyUrl;
    v["verifyType"] = account->verifyType;
    return v;
  }
  const std::string plain = decryptPassword(r["passWord"].isString() ? r["passWord"].asString() : "");
  // A device account signing in by id sends its password as it is; every other sign-in sends the
  // password's MD5 text.
  const bool asItself = loginType == 1 && account->deviceAccount;
  if (plain.empty() || plain != (asItself ? account->password : md5Hex(account->password))) {
    return failure(3, "wrong password");
  }
  return Json::Value();
}

// Each case either returns a refusal or leaves `account` pointing at a known account. The shared
// end then opens the session and hands out the login key.
Json::Value MemberService::signIn(const Json::Value& r, int32_t cmd) {
  MemberAccount* account = nullptr;
  const int32_t businessType = r["businessType"].asInt();
  const std::string bundle = r["appName"].asString().substr(4);
  switch (cmd) {
    case 1: {
      Json::Value refused = passwordSignIn(r, account);
      if (!refused.isNull()) return refused;
      break;
    }
    case 45: {
      auto id = r["userName"].isString() ? decimalId(r["userName"].asString()) : std::nullopt;
      account = id ? findById(*id) : nullptr;
      if (!account) return failure(2, "account does not exist");
      if (account->locked) return failure(7, "account locked");
      const std::string key = r["loginKey"].isString() ? r["loginKey"].asString() : "";
      auto stored = loginKeys_.find(account->userId);
      // The stored key is looked up with find, so a refused attempt adds no empty entry for the
      // account.
      if (key.empty() || stored == loginKeys_.end() || key != stored->second) return failure(14, "login key invalid");
      break;
    }
    case 41: {
      auto id = r["userID"].isString() ? decimalId(r["userID"].asString()) : std::nullopt;
      account = id ? findById(*id) : nullptr;
      if (!account) return failure(2, "account does not exist");
      auto* from = r["sessionID"].isString() ? findSession(r["sessionID"].asString()) : nullptr;
      // The source session must be live, belong to the same account and come from the business the
      // client names. It stays live afterwards unless the new session is for that same business,
      // where newSession ends it.
      if (!from || from->userId != account->userId || from->state != MemberSessionState::Live ||
          !isInteger(r["sessionFromBusinesstype"]) || !r["sessionFromBusinesstype"].isInt() || from->businessType != r["sessionFromBusinesstype"].asInt()) {
        return failure(1, "session id invalid");
      }
      if (account->locked) return failure(7, "account locked");
      break;
    }
    default: {  // 43: a token issued for the member (used up by the sign-in)
      auto text = [&](const char* k) { return r[k].isString() ? std::optional<std::string>(r[k].asString()) : std::nullopt; };
      const auto token = text("thirdToken");
      auto issued = token ? thirdTokens_.find(*token) : thirdTokens_.end();
      // A missing member gives an empty optional, which never equals an issued text.
      if (issued == thirdTokens_.end() || text("thirdType") != issued->second.first.thirdType ||
          text("thirdID") != issued->second.first.thirdID || text("thirdSig") != issued->second.first.thirdSig) {
        return failure(10, "invalid token");
      }
      // The account is read before the erase, which invalidates `issued`. The token is used up
      // even if the account turns out to be locked.
      account = findById(issued->second.second);
      thirdTokens_.erase(issued);
      if (!account) return failure(2, "account does not exist");
      if (account->locked) return failure(7, "account locked");
      break;
    }
  }
  const MemberSession& session = newSession(account->userId, businessType, bundle);
  Json::Value v = successAnswer(*account, session);
  // Adds an empty entry at the account's first sign-in. Command 45 then replaces the key, so the
  // old one answers 14 next time; the other sign-ins reuse it, so keys held by other clients stay
  // valid.
  std::string& key = loginKeys_[account->userId];
  if (cmd == 45) {
    key = randomHex(16);  // the stored key is replaced
    v["newLoginKey"] = key;
  } else {
    if (key.empty()) key = randomHex(16);
    v["loginKey"] = key;
  }
  return v;
}

Json::Value MemberService::sessionCommand(const Json::Value& r, int32_t cmd) {
  auto id = numericId(r["userID"]);
  auto* s = id && r["sessionID"].isString() ? findSession(r["sessionID"].asString()) : nullptr;
  // A session under another user's id is treated as if it did not exist.
  if (s && s->userId != *id) s = nullptr;
  Json::Value v(Json::objectValue);
  switch (cmd) {
    case 3: {
      auto* account = s && s->state == MemberSessionState::Live ? findById(s->userId) : nullptr;
      if (!account) return failure(1, "session id invalid");
      // The full record goes out now, so a later keep-alive need not announce the change.
      s->recordChanged = false;
      return successAnswer(*account, *s);
    }
    // Any known session can be signed out, even a kicked one. The entry stays, so repeating the
    // command succeeds too.
    case 9:
      if (!s) return failure(1, "session id invalid");
      s->state = MemberSessionState::SignedOut;
      v["errorCode"] = 0;
      return v;
    // A kicked or timed-out session still answers errorCode 0, with "shouldKick" giving the
    // reason; only an unknown or signed-out one is an error. A changed record is announced once
    // with "msgType" 1.
    case 11:
      if (!s || s->state == MemberSessionState::SignedOut) return failure(1, "session id invalid");
      v["errorCode"] = 0;
      if (s->state == MemberSessionState::Kicked) v["shouldKick"] = 1;
      if (s->state == MemberSessionState::TimedOut) v["shouldKick"] = 2;
      if (s->state == MemberSessionState::Live && s->recordChanged) {
        v["msgType"] = 1;
        s->recordChanged = false;
      }
      return v;
    default: {  // 17: the lists name this service
      Json::Value entry;
      entry["ip"] = "127.0.0.1";
      entry["port"] = std::to_string(port_);
      entry["type"] = "https";
      v["errorCode"] = 0;
      v["loginSrvIpList"].append(entry);
      v["portalSrvIpList"].append(entry);
      return v;
    }
  }
}

// Returns null only for a command number it does not know. The header check must come first, since
// the later steps read its members without testing them again.
Json::Value MemberService::command(const Json::Value& r) {
  const int cmd = isInteger(r["cmdID"]) && r["cmdID"].isInt() ? r["cmdID"].asInt() : -1;
  switch (cmd) {
    case 1: case 3: case 9: case 11: case 17: case 41: case 43: case 45:
      break;
    default:
      return Json::Value();
  }
  if (!headerComplete(r, cmd)) return failure(13, "application information missing");
  if (r.isMember("appName") && r["appName"].asString().compare(0, 4, "IOS-") != 0) {
    return failure(11, "application name does not match");
  }
  if (r.isMember("devicesign") && !deviceSignMatches(r)) return failure(12, "device id unavailable");
  if (cmd == 1 || cmd == 41 || cmd == 43 || cmd == 45) return signIn(r, cmd);
  return sessionCommand(r, cmd);
}

// The token serves for one sign-in with command 43. save does not write tokens, so they end with
// the process.
MemberService::ThirdToken MemberService::issueThirdToken(const std::string& thirdType, const std::string& thirdID,
                                                         uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  ThirdToken token{thirdType, thirdID, randomHex(16), randomHex(16)};
  thirdTokens_[token.thirdToken] = {token, userId};
  return token;
}

// The check runs while m_ is held, so it must not call a method here that locks.
void MemberService::setVerifyCodeCheck(std::function<bool(const std::string&, const std::string&)> check) {
  std::lock_guard<std::mutex> guard(m_);
  verifyCodeCheck_ = std::move(check);
}

// Only a body that is not a command gets status 400; a refused command gets a JSON answer with its
// errorCode.
Answer MemberService::handle(const RecordedRequest& request) {
  Answer a;
  Json::Value body;
  if (request.method != "POST" || !readStrictJson(request.body, body) || !body.isObject()) {
    a.status = 400;
    a.contentType = "text/plain";
    a.body = "one JSON command object per POST";
    return a;
  }
  Json::Value answer;
  {
    // Running the command and saving share one lock, so no other request can change the state in
    // between.
    std::lock_guard<std::mutex> g(m_);
    answer = command(body);
    if (!answer.isNull()) save();
  }
  if (answer.isNull()) {
    a.status = 400;
    a.contentType = "text/plain";
    a.body = "unknown command";
    return a;
  }
  a.body = write(answer);
  return a;
}

// Only the constructor calls this, so it takes no lock. Once the key file exists, a missing or
// damaged state file throws instead of starting over with the default accounts.
void MemberService::load() {
  FILE* f = std::fopen((stateFolder_ + "/" + kKeyFile).c_str(), "r");
  if (!f) return;  // a new folder
  key_ = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!key_) throw std::runtime_error("member service: unreadable key in " + stateFolder_);
  std::ifstream in(stateFolder_ + "/" + kStateFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value state;
  if (!readStrictJson(text.str(), state) || !state.isObject()) throw std::runtime_error("member service: unreadable state in " + stateFolder_);
  for (const auto& a : state["accounts"]) {
    MemberAccount account;
    account.userId = a["userId"].asUInt64();
    account.name = a["name"].asString();
    account.password = a["password"].asString();
    account.deviceAccount = a["deviceAccount"].asBool();
    account.locked = a["locked"].asBool();
    account.needsVerifyCode = a["needsVerifyCode"].asBool();
    account.verifyCode = a["verifyCode"].asString();
    account.verifyType = a["verifyType"].asString();
    account.verifyUrl = a["verifyUrl"].asString();
    // Anything but an object is replaced by an empty one, because the profile is later read by
    // member name, which JsonCpp refuses on a text or an array.
    account.profile = a["profile"].isObject() ? a["profile"] : Json::Value(Json::objectValue);
    accounts_[account.userId] = account;
  }
  for (const auto& s : state["sessions"]) {
    MemberSession session;
    session.id = s["id"].asString();
    session.userId = s["userId"].asUInt64();
    session.businessType = s["businessType"].asInt();
    session.bundleId = s["bundleId"].asString();
    session.jumpKey = s["jumpKey"].asString();
    session.state = stateFromName(s["state"].asString());
    session.recordChanged = s["recordChanged"].asBool();
    sessions_[session.id] = session;
  }
  // JSON member names are text, so ids are parsed back; a name that is no decimal id is skipped.
  for (const auto& name : state["loginKeys"].getMemberNames())
    if (auto id = decimalId(name)) loginKeys_[*id] = state["loginKeys"][name].asString();
}

// Rebuilds the whole state and compares it with the text last written. The caller holds m_, except
// in the constructor. Without a state folder it does nothing.
void MemberService::save() {
  if (stateFolder_.empty()) return;
  Json::Value state(Json::objectValue);
  state["accounts"] = Json::Value(Json::arrayValue);
  for (const auto& [id, a] : accounts_) {
    Json::Value v;
    v["userId"] = Json::UInt64(a.userId);
    v["name"] = a.name;
    v["password"] = a.password;
    v["deviceAccount"] = a.deviceAccount;
    v["locked"] = a.locked;
    v["needsVerifyCode"] = a.needsVerifyCode;
    v["verifyCode"] = a.verifyCode;
    v["verifyType"] = a.verifyType;
    v["verifyUrl"] = a.verifyUrl;
    v["profile"] = a.profile;
    state["accounts"].append(v);
  }
  // Ended sessions are written too, so after a restart a kicked client still learns why from its
  // keep-alive.
  state["sessions"] = Json::Value(Json::arrayValue);
  for (const auto& [id, s] : sessions_) {
    Json::Value v;
    v["id"] = s.id;
    v["userId"] = Json::UInt64(s.userId);
    v["businessType"] = s.businessType;
    v["bundleId"] = s.bundleId;
    v["jumpKey"] = s.jumpKey;
    v["state"] = stateName(s.state);
    v["recordChanged"] = s.recordChanged;
    state["sessions"].append(v);
  }
  state["loginKeys"] = Json::Value(Json::objectValue);
  for (const auto& [id, key] : loginKeys_) state["loginKeys"][std::to_string(id)] = key;
  // Most commands (a keep-alive, a query) change nothing kept: the file is left as it is.
  std::string text = write(state);
  if (text == savedState_) return;
  writeFile(stateFolder_ + "/" + kStateFile, text);
  // Updated only once writeFile has returned, so after a failed write the next save tries again.
  savedState_ = std::move(text);
}

}  // namespace sandbox
