#pragma once
// The application's holder of the signed-in state, over the member facade, and the observer
// list (ZJObserverHoster) that screens join to hear about sign-in, user information and
// sign-out (LoginHelperDelegate, by message name, on the main thread).
//
// This is the helper's first form: creating it starts the member facade's core, joins its
// observers and runs the automatic sign-in at start-up; signing in by the screens comes with
// the account screens.
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/ZJObserverHoster.h"
#include "member/ZjMemberIosAdapter.h"

// The observers' protocol; every method optional.
struct LoginHelperDelegate {
  // (LoginError or nil on success) after every sign-in attempt.
  static constexpr char onLoginToDorvikAccountWithResult[] = "onLoginToDorvikAccountWithResult:";
  // (NSNumber: 0 signed out by the user, 1 signed in elsewhere).
  static constexpr char onLogout[] = "onLogout:";
  // The signed-in user's information arrived and the membership facts are readable.
  static constexpr char onRequestUserInfo[] = "onRequestUserInfo";
};

// User-defaults entries of the signed-in user, written after each successful sign-in and removed
// at sign-out: the user id as unsigned decimal text ("%llu") and the session id text.
inline constexpr const char* kConstantLoginUserId = "constant_login_userid";
inline constexpr const char* kConstantLoginSessionId = "constant_login_sessenid";
// Posted (no object) after the first successful user information of each sign-in.
inline constexpr const char* kLoginSuccessNotification = "login_success";

// The user id stored under "constant_login_userid" when that entry holds a non-empty text (its
// unsigned decimal value); nullopt otherwise.
std::optional<std::uint64_t> storedLoginUserId();

// The member service's business type of this application.
inline constexpr std::int64_t kVelnoriaBusinessType = 75;

class LoginHelper : public ZJObserverHoster {
  VELNORIA_OBJECT(LoginHelper, ZJObserverHoster)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Created once; creating it starts the member facade's core and joins its observers.
  static std::shared_ptr<LoginHelper> sharedInstance();
  explicit LoginHelper(Passkey);

  // Runs the automatic sign-in once and keeps its answer in isAutoLogin.
  void startWorkflow();
  // Signed in already or no network: NO. A stored user id: sign in by it when the facade holds
  // its credentials, else by the stored device account; YES either way. Nothing stored: by the
  // device account when there is one (YES), else NO.
  bool autoLogin();

  std::shared_ptr<ZjMemberIosAdapter> member() const { return member_; }
  bool isAutoLogin() const { return isAutoLogin_; }

 private:
  std::shared_ptr<ZjMemberIosAdapter> member_;
  bool isAutoLogin_ = false;
};
