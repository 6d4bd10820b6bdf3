#include "passport/JVUserService.h"

#include <mutex>

#include "foundation/ZJReachabilityHelper.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"

std::shared_ptr<JVUserService> JVUserService::sharedService() {
  static std::once_flag once;
  static std::shared_ptr<JVUserService>* shared = nullptr;
  std::call_once(once, [] {
    shared = new std::shared_ptr<JVUserService>(std::make_shared<JVUserService>(Passkey()));
    (*shared)->member_->addObserver(*shared);
  });
  return *shared;
}

JVUserService::JVUserService(Passkey) : member_(ZjMemberIosAdapter::instance()) {}

JVUserService::~JVUserService() { member_->removeObserver(this); }

bool JVUserService::isLogin() { return sharedService()->member()->isLogined(); }

bool JVUserService::isJVVip() { return !MemberInfo::isTryUser(); }

void JVUserService::tryAutoLogin() {
  if (!member_->isLogined() && ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != 0) {
    if (auto stored = storedLoginUserId(); stored && member_->isHaveAutoLoginInfo()) member_->loginByUserId(*stored);
  }
  isAutoLogin_ = false;
}

void JVUserService::onLoginResult(int result) { (void)result; }
