/*
 * Answers the sign-in and membership questions from the member facade and MemberInfo, and can try
 * one sign-in by the stored user id. Observing starts in sharedService and ends in the destructor.
 */
#include "passport/JVUserService.h"

#include "foundation/ZJReachabilityHelper.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "platform/home/SharedObject.h"

std::shared_ptr<JVUserService> JVUserService::sharedService() {
  static auto& slot = platform::SharedObject<JVUserService>::make([] {
    auto service = std::make_shared<JVUserService>(Passkey());
    // Joined here and not in the constructor, because the observer is passed as a shared_ptr,
    // which exists only once make_shared has returned.
    service->member_->addObserver(service);
    return service;
  });
  return slot.get();
}

JVUserService::JVUserService(Passkey) : member_(ZjMemberIosAdapter::instance()) {}

JVUserService::~JVUserService() { member_->removeObserver(this); }

bool JVUserService::isLogin() { return sharedService()->member()->isLogined(); }

bool JVUserService::isJVVip() { return !MemberInfo::isTryUser(); }

void JVUserService::tryAutoLogin() {
  if (!member_->isLogined() && ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable) {
    if (auto stored = storedLoginUserId(); stored && member_->isHaveAutoLoginInfo()) member_->loginByUserId(*stored);
  }
  isAutoLogin_ = false;
}

void JVUserService::onLoginResult(int result) { (void)result; }
