#pragma once
// The application's one holder of the signed-in state, over the member facade, and the observer
// list (ZJObserverHoster) that screens join to hear about sign-in, user information, picture
// codes and sign-out (LoginHelperDelegate, by message name, on the main thread).
//
// Creating the helper starts the member facade's core (business type 75, the bundle version,
// the device's peer id, the request-signing key), joins the facade's observers and observes
// "member_user_logout"; it never leaves either. It then:
//   - signs in by itself at start-up (startWorkflow);
//   - carries out the screens' sign-ins: account and password (with or without a picture code)
//     and the session hand-over after a web sign-in. A password or hand-over sign-in asked for
//     while someone is signed in becomes an account switch: sign out, forget the stored ids,
//     then sign in with the pending data once the sign-out is reported;
//   - asks for the user information (value-added service 14) after each sign-in, repeating a
//     failed request at once up to three times, then signing the user out;
//   - keeps the signed-in user id and session id in user defaults for the other subsystems;
//   - follows the member service's sign-outs: signed in elsewhere is passed on, a session
//     time-out signs in again silently by the stored user id;
//   - reports statistics events 107 (sign-in result: "success" or "fail:<code>", never an id or
//     a secret) and 108 (membership text).
//
//   auto helper = LoginHelper::sharedInstance();
//   helper->addObserver(screen);           // hears onLoginToDorvikAccountWithResult: and the rest
//   helper->loginWithUserNamePassword("name", "password");
//
// Everything runs on the main thread (logout checks it).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ZJObserverHoster.h"
#include "member/ZjMemberIosAdapter.h"

class NSNotification;

// The observers' protocol; every method optional.
struct LoginHelperDelegate {
  // (LoginError, or nil on success) after each sign-in result passed on, after the user
  // information failed for good, and after a failed sign-out during an account switch.
  static constexpr char onLoginToDorvikAccountWithResult[] = "onLoginToDorvikAccountWithResult:";
  // (NSNumber: 0 signed out by the user, 1 signed out by the member service: signed in elsewhere).
  static constexpr char onLogout[] = "onLogout:";
  // The signed-in user's information arrived and the membership facts are readable.
  static constexpr char onRequestUserInfo[] = "onRequestUserInfo";
  // (NSString path of the new verification-code picture, or nil when none came).
  static constexpr char onRequestVertyCode[] = "onRequestVertyCode:";
};

// User-defaults entries of the signed-in user, both written after each successful sign-in and
// both removed at sign-out: the user id as unsigned decimal text ("%llu") and the session id text.
inline constexpr const char* kConstantLoginUserId = "constant_login_userid";
inline constexpr const char* kConstantLoginSessionId = "constant_login_sessenid";
// Posted (no object, no user info) after the first successful user information of each sign-in.
inline constexpr const char* kLoginSuccessNotification = "login_success";

// The user id stored under "constant_login_userid" when that entry holds a non-empty text (its
// unsigned decimal value); nullopt otherwise.
std::optional<std::uint64_t> storedLoginUserId();

// The member service's business type of this application.
inline constexpr std::int64_t kVelnoriaBusinessType = 75;

class LoginHelper : public ZJObserverHoster, public ZjMemberEvents {
  VELNORIA_OBJECT(LoginHelper, ZJObserverHoster)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Statistics events: the sign-in result {"result": "success" | "fail:<code>"} and the user
  // information {"vip_type": membership text}.
  static constexpr std::int32_t kSignInResultEvent = 107;
  static constexpr std::int32_t kUserInfoEvent = 108;
  // The value-added service whose user information is asked for.
  static constexpr std::int64_t kUserInfoVasId = 14;
  // Failed user-information requests repeated before the user is signed out.
  static constexpr std::int64_t kUserInfoRetries = 3;
  // The error code of a sign-out that failed during an account switch.
  static constexpr std::int32_t kSwitchSignOutFailed = 105;

  // Created once (thread-safely); creating it starts the member facade's core, joins its
  // observers and observes "member_user_logout".
  static std::shared_ptr<LoginHelper> sharedInstance();
  explicit LoginHelper(Passkey);
  static void registerMethods(platform::MethodTable<LoginHelper>& t);

  // Runs the automatic sign-in once and keeps its answer in isAutoLogin.
  void startWorkflow();
  // Signed in already or no network: NO. A stored user id: sign in by it when the facade holds
  // its credentials, else by the stored device account; YES either way. Nothing stored: by the
  // device account when there is one (YES), else NO. Resets neither the repeat counter nor a
  // pending switch.
  bool autoLogin();

  // ---- sign-ins asked for by the screens (each resets the user-information repeat counter)
  // loginWithUserNamePasswordIsAutoLogin with NO.
  void loginWithUserNamePassword(const std::string& account, const std::string& password);
  // Signed out: a password sign-in. Signed in: an account switch to this account. isAutoLogin
  // takes the flag.
  void loginWithUserNamePasswordIsAutoLogin(const std::string& account, const std::string& password,
                                            bool isAutoLogin);
  // A password sign-in with the picture code, only while signed out (ignored otherwise).
  void loginWithUserNamePasswordAuthCode(const std::string& account, const std::string& password,
                                         const std::string& authCode);
  // The session hand-over after a web sign-in (user id as decimal text). Signed in: an account
  // switch to that session; an empty session id then signs in by the user id's stored login key.
  void loginWithUseridWithSessionId(const std::string& userId, const std::string& sessionId);

  // A new verification-code picture; it comes back as onRequestVertyCode:.
  void requestNextAuthCodeImage();
  // The user information again (the purchase screens after a purchase); onRequestUserInfo.
  void requestUserInfo();
  // Sign-out by the user, main thread only: the facade signs out when signed in, the stored ids
  // go and the observers hear onLogout: 0 at once.
  void logout();
  // Forgets the stored ids; with `notify` the observers hear onLogout: 0.
  void uninitLoginData(bool notify);
  // "member_user_logout": type 1 is passed on as onLogout: 1; type 2 signs in again by the
  // stored user id, silently unless that fails; anything else is ignored.
  void userLogout(const std::shared_ptr<NSNotification>& notification);

  // ---- the member facade's results (ZjMemberEvents; by message name too, for the console)
  void onLoginResult(int result) override;
  void onUserInfoResult(int result) override;
  void onVerfyCodeResult(const Id& path) override;
  void onLogoutResultLogoutType(int result, int logoutType) override;

  std::shared_ptr<ZjMemberIosAdapter> member() const { return member_; }
  bool isAutoLogin() const { return isAutoLogin_; }

  // The sub-states (read by tests).
  std::int64_t userInfoRetryLimit() const { return userInfoRetryLimit_; }
  bool needNotify() const { return needNotify_; }
  bool isSessionOut() const { return isSessionOut_; }
  bool isTryingAnotherAccount() const { return isTryingAnotherAccount_; }
  bool waitsForSignOut() const { return waitsForSignOut_; }

 private:
  // Marks the switch (its pending sign-in already recorded), signs out and forgets the stored ids.
  void startAccountSwitch();
  // The pending sign-in of an account switch, or of a sign-in asked while a sign-out ran, once
  // the sign-out was reported.
  void startPendingSignIn();
  // The member core is signing out: it would refuse a sign-in, which then never gets a result.
  bool signOutRuns() const;
  // Keeps a password sign-in until the running sign-out has ended.
  void waitForSignOut(const std::string& account, const std::string& password,
                      const std::optional<std::string>& authCode);
  static constexpr std::int32_t kMemberSigningOut = 3;
  void sendSignInResult(int code);

  std::shared_ptr<ZjMemberIosAdapter> member_;
  bool isAutoLogin_ = false;
  std::int64_t userInfoRetryLimit_ = 0;
  bool needNotify_ = false;
  bool isSessionOut_ = false;
  bool isTryingAnotherAccount_ = false;
  // A sign-in waits for the running sign-out to end (its data below).
  bool waitsForSignOut_ = false;
  // The pending sign-in of an account switch: by user id (and session id) or by account and
  // password.
  bool isUserid_ = false;
  std::string accountToTry_;
  std::string passwordToTry_;
  std::optional<std::string> authCodeToTry_;
  std::uint64_t userid_ = 0;
  std::string sessionid_;
};
