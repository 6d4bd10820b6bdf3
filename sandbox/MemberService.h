#pragma once
// The operator's member service as the sandbox runs it: the JSON command protocol of the
// member SDK ("POST /" on the sandbox's HTTPS listener), with accounts, sessions, login keys and
// the RSA key pair whose modulus the client wraps passwords with.
//
// It checks what the operator's service checks: every header member the command carries (13
// when one is missing or of the wrong type), the device sign against its own copy of the
// request-signing key (12), the RSA key the request names (9), and the password by raw RSA
// decryption (an MD5 hex for password and stored-credential sign-ins, the password itself for a
// device account). Its answers carry the user record with texts in GB 18030, but for
// "sessionID", "jumpKey" and "personalSign" (UTF-8).
//
// It judges memberships by the sandbox's clock (SandboxClock.h), as the operator does: once the
// operator's day (UTC+8) of a membership's end ("yyyyMMdd") is over, the record is answered with
// that membership lapsed, "other_isVip" 0 for the product membership past "other_expireDate" and
// "isVip" 0 for a super membership (vasType 5) past "expireDate"; the end dates stay as they were.
//
// Tests change accounts and sessions through the operations below, read each request as
// received from the listener's log, and queue raw answers there (they come first).
//
// With a state folder the key pair, accounts, sessions and login keys are kept there, so a
// restarted sandbox accepts what the client stored; without one (tests) it starts afresh with
// a new key pair and the default accounts.
#include <json/value.h>
#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/SandboxClock.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

struct MemberAccount {
  uint64_t userId = 0;
  std::string name;      // UTF-8; a sign-in may send it in GB 18030
  std::string password;  // as the user types it
  // A device account (made by the registration gateway) signs in with its password itself, RSA
  // wrapped; other accounts with the MD5 hex of theirs.
  bool deviceAccount = false;
  bool locked = false;           // sign-ins answer 7
  bool needsVerifyCode = false;  // sign-ins answer 6 until one carries `verifyCode`
  std::string verifyCode = "8888";
  std::string verifyType = "MEA";
  std::string verifyUrl;  // "errorDescUrl" of answer 6; empty: the service's own "/verifycode"
  std::string nextSessionId;  // the id of the account's sessions from now on; empty: random ones
  // The rest of the user record ("nickName", "isVip", "other_isVip", "innerErrDes", ...), texts
  // in UTF-8.
  Json::Value profile = Json::Value(Json::objectValue);
};

enum class MemberSessionState { Live, Kicked, TimedOut, SignedOut };

struct MemberSession {
  std::string id;
  uint64_t userId = 0;
  int32_t businessType = 0;
  std::string bundleId;  // of the sign-in that made it (device signs of later commands)
  std::string jumpKey;
  MemberSessionState state = MemberSessionState::Live;
  bool recordChanged = false;  // the next keep-alive says "msgType" 1
};

class MemberService {
 public:
  // The default accounts.
  static constexpr uint64_t kMemberUserId = 10001;
  static constexpr const char* kMemberName = "vip_member";
  static constexpr const char* kMemberPassword = "vip123456";
  static constexpr uint64_t kNonMemberUserId = 10002;
  static constexpr const char* kNonMemberName = "free_user";
  static constexpr const char* kNonMemberPassword = "free123456";

  // An empty folder: nothing is kept. Memberships are judged by `clock` (which outlives the
  // service); none: the real clock.
  explicit MemberService(std::string stateFolder = "", const SandboxClock* clock = nullptr);
  ~MemberService();
  MemberService(const MemberService&) = delete;
  MemberService& operator=(const MemberService&) = delete;

  // Serves "/" of the listener, whose port the server lists name.
  void attach(ScriptedServer& listener);

  // The public modulus, 256 upper-case hexadecimal digits.
  std::string modulusHex() const { return modulusHex_; }

  // Adds the account, or replaces the one with its user id.
  void addAccount(const MemberAccount& account);
  std::optional<MemberAccount> account(uint64_t userId);
  // The same with its record as the service answers it now: a membership whose end is over lapsed.
  std::optional<MemberAccount> accountAsAnswered(uint64_t userId);
  // The account of that name (UTF-8 or GB 18030).
  std::optional<MemberAccount> accountNamed(const std::string& name);
  // Changes an account; its live sessions' next keep-alive answers "msgType" 1.
  void updateAccount(uint64_t userId, const std::function<void(MemberAccount&)>& change);

  // A new live session of the account in a business type, as another of the operator's services
  // hands out (a session to hand over with command 41).
  std::string issueSession(uint64_t userId, int32_t businessType);
  std::vector<MemberSession> sessions(uint64_t userId);
  // The live session whose jump key this is (the key another of the operator's services signs
  // a web page in with); nullopt for an empty or unknown key.
  std::optional<MemberSession> liveSessionWithJumpKey(const std::string& jumpKey);
  // Ends the account's live sessions: keep-alives then answer "shouldKick" 1 (ended), or 2 (timed out).
  void endSessions(uint64_t userId, int shouldKick);
  // The account's current login key (empty before its first sign-in).
  std::string loginKey(uint64_t userId);

  // Flagged accounts also sign in with a key and code that this check accepts (the verification
  // service's; it uses the code up).
  void setVerifyCodeCheck(std::function<bool(const std::string& key, const std::string& code)> check);

  Answer handle(const RecordedRequest& request);

  // A token for command 43, as the operator's open-auth service issues one: the outside
  // account's kind and id with the token and its sign, for a sign-in as that member. Each signs
  // in once; a command that does not name all four exactly answers 10.
  struct ThirdToken {
    std::string thirdType, thirdID, thirdToken, thirdSig;
  };
  ThirdToken issueThirdToken(const std::string& thirdType, const std::string& thirdID, uint64_t userId);

 private:
  Json::Value command(const Json::Value& request);
  Json::Value signIn(const Json::Value& request, int32_t cmdId);
  Json::Value passwordSignIn(const Json::Value& request, MemberAccount*& account);
  Json::Value sessionCommand(const Json::Value& request, int32_t cmdId);
  Json::Value successAnswer(const MemberAccount& account, const MemberSession& session);
  // The record as answered at the clock's time (above).
  Json::Value answeredProfile(const Json::Value& profile) const;
  MemberSession& newSession(uint64_t userId, int32_t businessType, const std::string& bundleId);
  MemberAccount* findById(uint64_t userId);
  MemberAccount* findByName(const std::string& name);
  MemberSession* findSession(const std::string& id);
  bool deviceSignMatches(const Json::Value& request);
  std::string decryptPassword(const std::string& hex) const;
  void addDefaultAccounts();
  void load();
  void save();

  std::string stateFolder_;
  SandboxClock realClock_;  // when no clock is given
  const SandboxClock& clock_;
  std::string savedState_;  // the state file's text as this service last wrote it (guarded by m_)
  EVP_PKEY* key_ = nullptr;
  std::string modulusHex_;
  int port_ = 0;
  std::mutex m_;  // guards what follows
  std::map<uint64_t, MemberAccount> accounts_;
  std::map<std::string, MemberSession> sessions_;
  std::map<uint64_t, std::string> loginKeys_;
  std::function<bool(const std::string&, const std::string&)> verifyCodeCheck_;
  std::map<std::string, std::pair<ThirdToken, uint64_t>> thirdTokens_;  // by token: what it names
};

}  // namespace sandbox
