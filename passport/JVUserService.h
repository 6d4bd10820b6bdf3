#pragma once
// The user service: a shared service over the member facade with two questions (signed in,
// full member) and an automatic sign-in of its own. It joins the facade's observers for its
// life. The server-controlled log reads the signed-in user through the same facade.
#include <memory>

#include "member/ZjMemberIosAdapter.h"
#include "service/api/ZJBaseService.h"

class JVUserService : public ZJBaseService, public ZjMemberEvents {
  VELNORIA_OBJECT(JVUserService, ZJBaseService)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Created once, thread-safely.
  static std::shared_ptr<JVUserService> sharedService();
  explicit JVUserService(Passkey);
  ~JVUserService() override;

  // The shared service's facade answers isLogined.
  static bool isLogin();
  // Signed in, no sub-account, and (isVip 1 with vipType 5, or otherIsVip 1): always the
  // opposite of MemberInfo::isTryUser.
  static bool isJVVip();

  // Signed out, a network, and a non-empty "constant_login_userid": signs in by that user id when
  // the facade holds its stored credentials. isAutoLogin is NO afterwards.
  void tryAutoLogin();
  // ZjMemberEvents: nothing to do. By message name too, for the console.
  void onLoginResult(int result) override;

  std::shared_ptr<ZjMemberIosAdapter> member() const { return member_; }
  // Nothing sets it.
  std::shared_ptr<ZjMemberIosAdapter> currentUpgradeMember() const { return currentUpgradeMember_; }
  bool isAutoLogin() const { return isAutoLogin_; }

  static void registerMethods(platform::MethodTable<JVUserService>& t) {
    t.method("onLoginResult:", &JVUserService::onLoginResult);
  }

 private:
  std::shared_ptr<ZjMemberIosAdapter> member_;
  std::shared_ptr<ZjMemberIosAdapter> currentUpgradeMember_;
  bool isAutoLogin_ = false;
};
