/*
 * Sign-ins are requested from the member facade and their results come back through the observer
 * methods, so the fields carry the flow from one call to the next. A request that must wait for a
 * sign-out is recorded in the pending fields, and onLogoutResultLogoutType releases it. A
 * successful onLoginResult stores the ids and asks for the user information; onUserInfoResult then
 * completes the sign-in or, once the retries are used up, undoes it. The flags
 * isTryingAnotherAccount_, waitsForSignOut_ and isSessionOut_ decide how the next result is read,
 * so each must be set before the request it describes.
 */
#include "passport/LoginHelper.h"

#include <cstdlib>

#include "foundation/ZJReachabilityHelper.h"
#include "member/core/ZjMemberSettings.h"
#include "passport/LoginError.h"
#include "passport/MemberInfo.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "service/GetPeerID.h"
#include "service/ReportManager.h"
#include "service/ZjUtil.h"

namespace {

// The unsigned decimal value of a user id text (0 when it holds none).
std::uint64_t userIdFromText(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// The logout type of a "member_user_logout" notification; nullopt without a user info.
std::optional<std::int64_t> logoutTypeOf(const std::shared_ptr<NSNotification>& notification) {
  auto info = notification ? notification->userInfo() : nullptr;
  if (!info) return std::nullopt;
  return platform::integerValue(info->objectForKey("logoutType"));
}

}  // namespace

std::optional<std::uint64_t> storedLoginUserId() {
  auto stored = cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(kConstantLoginUserId));
  if (!stored || stored->str().empty()) return std::nullopt;
  // A non-empty text without leading digits still counts as stored: "abc" gives 0, not nullopt.
  return userIdFromText(stored->str());
}

std::shared_ptr<LoginHelper> LoginHelper::sharedInstance() {
  static auto& slot = platform::SharedObject<LoginHelper>::make([] {
    auto helper = std::make_shared<LoginHelper>(Passkey());
    helper->member_->initZjMemberClientVersionPeerIdSignKey(
        kVelnoriaBusinessType,
        platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion")),
        GetPeerID::peerID(), zjmember::settings::value(zjmember::settings::kSignKey));
    // Joined after construction because the facade and the notification centre are given the
    // shared_ptr, which the constructor does not have yet.
    helper->member_->addObserver(helper);
    NSNotificationCenter::defaultCenter()->addObserverSelectorNameObject(helper, "userLogout:",
                                                                        kMemberUserLogoutNotification, nullptr);
    return helper;
  });
  return slot.get();
}

LoginHelper::LoginHelper(Passkey) : member_(ZjMemberIosAdapter::instance()) {}

void LoginHelper::registerMethods(platform::MethodTable<LoginHelper>& t) {
  // The member facade's results, also by name for the console's send.
  t.method("onLoginResult:", &LoginHelper::onLoginResult);
  t.method("onUserInfoResult:", &LoginHelper::onUserInfoResult);
  t.method("onVerfyCodeResult:", &LoginHelper::onVerfyCodeResult);
  t.method("onLogoutResult:logoutType:", &LoginHelper::onLogoutResultLogoutType);
  t.method("userLogout:", &LoginHelper::userLogout);
}

// ---------------------------------------------------------------- automatic sign-in

void LoginHelper::startWorkflow() { isAutoLogin_ = autoLogin(); }

bool LoginHelper::autoLogin() {
  if (member_->isLogined()) return false;
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() == NotReachable) return false;
  if (auto stored = storedLoginUserId()) {
    if (member_->isHaveAutoLoginInfo()) {
      member_->loginByUserId(*stored);
    } else if (member_->canUseDeviceInfoLogin()) {
      member_->loginByDeviceInfo();
    }
    // True tells that a stored id was found, even when neither sign-in above was possible and
    // nothing was sent.
    return true;
  }
  if (member_->canUseDeviceInfoLogin()) {
    member_->loginByDeviceInfo();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- sign-ins of the screens

void LoginHelper::loginWithUserNamePassword(const std::string& account, const std::string& password) {
  loginWithUserNamePasswordIsAutoLogin(account, password, false);
}

void LoginHelper::loginWithUserNamePasswordIsAutoLogin(const std::string& account, const std::string& password,
                                                       bool isAutoLogin) {
  userInfoRetryLimit_ = 0;
  isAutoLogin_ = isAutoLogin;
  if (!member_->isLogined()) {
    // A sign-in sent during a sign-out would get no result, so the request is kept until the
    // sign-out is reported.
    if (signOutRuns()) {
      waitForSignOut(account, password, std::nullopt);
      return;
    }
    member_->loginByUserNamePasswordVerifyCode(account, password, std::nullopt);
    return;
  }
  // The pending fields are filled before the switch starts, since the sign-out's result makes
  // startPendingSignIn read them. The picture code is reset so that one left from an earlier
  // request does not go out with this account.
  isUserid_ = false;
  accountToTry_ = account;
  passwordToTry_ = password;
  authCodeToTry_.reset();
  userid_ = 0;
  startAccountSwitch();
}

void LoginHelper::loginWithUserNamePasswordAuthCode(const std::string& account, const std::string& password,
                                                    const std::string& authCode) {
  userInfoRetryLimit_ = 0;
  isAutoLogin_ = false;
  if (member_->isLogined()) return;
  if (signOutRuns()) {
    waitForSignOut(account, password, authCode);
    return;
  }
  member_->loginByUserNamePasswordVerifyCode(account, password, authCode);
}

void LoginHelper::loginWithUseridWithSessionId(const std::string& userId, const std::string& sessionId) {
  userInfoRetryLimit_ = 0;
  isAutoLogin_ = false;
  if (!member_->isLogined()) {
    if (signOutRuns()) {
      isUserid_ = true;
      sessionid_ = sessionId;
      userid_ = userIdFromText(userId);
      // This flag is used instead of isTryingAnotherAccount_ because the running sign-out was not
      // started by this request: the sign-in follows even if that sign-out fails, whereas a failed
      // sign-out ends an account switch.
      waitsForSignOut_ = true;
      return;
    }
    member_->loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(userIdFromText(userId), sessionId, 0,
                                                                       kVelnoriaBusinessType);
    return;
  }
  isUserid_ = true;
  sessionid_ = sessionId;
  userid_ = userIdFromText(userId);
  startAccountSwitch();
}

// The flag goes up before the logout so that its result is recognised as part of a switch. The
// stored ids are removed without onLogout, as observers are to hear the outcome of the new sign-in
// instead.
void LoginHelper::startAccountSwitch() {
  isTryingAnotherAccount_ = true;
  member_->logout();
  uninitLoginData(false);
}

bool LoginHelper::signOutRuns() const { return member_->status() == kMemberSigningOut; }

void LoginHelper::waitForSignOut(const std::string& account, const std::string& password,
                                 const std::optional<std::string>& authCode) {
  isUserid_ = false;
  accountToTry_ = account;
  passwordToTry_ = password;
  authCodeToTry_ = authCode;
  userid_ = 0;
  waitsForSignOut_ = true;
}

// Chooses the sign-in from the pending fields: account, password and optional picture code when
// isUserid_ is false, otherwise the session, or the user id alone when the session id is empty.
// Whoever records a request must set isUserid_ and the fields its branch reads; waitForSignOut
// leaves sessionid_ as it was, since it is read only when isUserid_ is true.
void LoginHelper::startPendingSignIn() {
  if (!isUserid_) {
    member_->loginByUserNamePasswordVerifyCode(accountToTry_, passwordToTry_, authCodeToTry_);
  } else if (sessionid_.empty()) {
    member_->loginByUserId(userid_);
  } else {
    member_->loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(userid_, sessionid_, 0,
                                                                       kVelnoriaBusinessType);
  }
}

void LoginHelper::requestNextAuthCodeImage() { member_->requestVerifyCode(); }

void LoginHelper::requestUserInfo() { member_->requestUserInfoWithVasId(kUserInfoVasId); }

// ---------------------------------------------------------------- sign-out

void LoginHelper::logout() {
  platform::assertMainThread();
  if (member_->isLogined()) member_->logout();
  // Done whether or not anyone was signed in, and without waiting for the sign-out's result. With
  // no switch or waiting sign-in pending, onLogoutResultLogoutType ignores that result.
  uninitLoginData(true);
}

void LoginHelper::uninitLoginData(bool notify) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(kConstantLoginSessionId);
  defaults->removeObjectForKey(kConstantLoginUserId);
  defaults->synchronize();
  if (notify) notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(0));
}

void LoginHelper::userLogout(const std::shared_ptr<NSNotification>& notification) {
  isSessionOut_ = false;
  const auto type = logoutTypeOf(notification);
  if (!type) return;
  if (*type == 1) {
    notifyObserversWithObject(LoginHelperDelegate::onLogout, NSNumber::make(1));
  } else if (*type == 2) {
    if (auto stored = storedLoginUserId()) {
      // Raised before the request so that onLoginResult can tell this sign-in from one a user
      // asked for. After a sign-out by the user no id is stored, and a time-out then starts
      // nothing.
      isSessionOut_ = true;
      member_->loginByUserId(*stored);
    }
  }
}

// ---------------------------------------------------------------- the facade's results

void LoginHelper::onLoginResult(int result) {
  // A sign-in result ends an account switch, whether it succeeded or not.
  isTryingAnotherAccount_ = false;
  std::string outcome;
  if (result != 0) {
    outcome = "fail:" + std::to_string(result);
    // A failed silent sign-in drops the flag and goes on to the report and the observers, so the
    // screens learn that the session is lost.
    isSessionOut_ = false;
  } else {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Both ids are stored before the silent branch returns, so that readers of the defaults also
    // get those of a renewed session.
    defaults->setObjectForKey(NSString::make(ZjUtil::trasnUInt64ToString(member_->userId())), kConstantLoginUserId);
    defaults->setObjectForKey(NSString::make(member_->sessionId().value_or("")), kConstantLoginSessionId);
    if (isSessionOut_) {
      // The silent re-sign-in after a session time-out: nobody hears of it.
      isSessionOut_ = false;
      return;
    }
    member_->requestUserInfoWithVasId(kUserInfoVasId);
    // Arms the single login_success post, which onUserInfoResult makes when the information
    // arrives.
    needNotify_ = true;
    outcome = "success";
  }
  ReportManager::sharedInstance()->reportWithUserData(kSignInResultEvent,
                                                      NSDictionary::make({{"result", NSString::make(outcome)}}));
  // Observers hear of a success here without waiting for the user information; a screen that needs
  // membership facts must wait for onRequestUserInfo.
  sendSignInResult(result);
}

void LoginHelper::onUserInfoResult(int result) {
  if (result == 0) {
    // Logged before the observers are told.
    MemberInfo::writeMemberInfo();
    ReportManager::sharedInstance()->reportWithUserData(
        kUserInfoEvent, NSDictionary::make({{"vip_type", NSString::make(MemberInfo::memberType())}}));
    notifyObservers(LoginHelperDelegate::onRequestUserInfo);
    if (needNotify_) {
      // Once per sign-in, however often the user information is fetched again.
      needNotify_ = false;
      NSNotificationCenter::defaultCenter()->postNotificationNameObject(kLoginSuccessNotification, nullptr);
    }
    return;
  }
  // With the limit at 3, failures at counter values 0, 1 and 2 each send the request again; the
  // fourth failure since the last reset signs the user out.
  if (userInfoRetryLimit_ < kUserInfoRetries) {
    member_->requestUserInfoWithVasId(kUserInfoVasId);
    ++userInfoRetryLimit_;
    return;
  }
  userInfoRetryLimit_ = 0;
  member_->logout();
  // No onLogout here: the failed sign-in result sent next tells the observers instead.
  uninitLoginData(false);
  sendSignInResult(result);
  // Lowered so that a later result of this logout is not taken for a switch's sign-out, which
  // would send the pending sign-in.
  isTryingAnotherAccount_ = false;
}

void LoginHelper::onVerfyCodeResult(const Id& path) {
  notifyObserversWithObject(LoginHelperDelegate::onRequestVertyCode, path);
}

void LoginHelper::onLogoutResultLogoutType(int result, int logoutType) {
  if (waitsForSignOut_) {
    // The sign-out has ended, however it went: the sign-in asked meanwhile goes out now.
    waitsForSignOut_ = false;
    startPendingSignIn();
    return;
  }
  // Other sign-outs need nothing here: logout has already told the observers, and userLogout
  // handles those forced by the service.
  if (!isTryingAnotherAccount_) return;
  if (result != 0) {
    isTryingAnotherAccount_ = false;
    // The switch is given up and its pending sign-in is not sent. The code has no text of its own,
    // so LoginError builds one from the number or the network state.
    sendSignInResult(kSwitchSignOutFailed);
    return;
  }
  // A sign-out forced by the service (type 1 or 2) leaves the switch pending.
  if (logoutType == 0) startPendingSignIn();
}

void LoginHelper::sendSignInResult(int code) {
  notifyObserversWithObject(LoginHelperDelegate::onLoginToDorvikAccountWithResult, LoginError::loginErrorWithCode(code));
}
