#include "passport/LoginHelper.h"

#include <cstdlib>

#include "foundation/ZJReachabilityHelper.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/NSBundle.h"
#include "service/GetPeerID.h"
#include "platform/SharedObject.h"
#include "platform/core/NSUserDefaults.h"

std::optional<std::uint64_t> storedLoginUserId() {
  auto stored = cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(kConstantLoginUserId));
  if (!stored || stored->str().empty()) return std::nullopt;
  return std::strtoull(stored->str().c_str(), nullptr, 10);
}

std::shared_ptr<LoginHelper> LoginHelper::sharedInstance() {
  static auto& slot = platform::SharedObject<LoginHelper>::make([] {
    auto helper = std::make_shared<LoginHelper>(Passkey());
    // The member service's core: business type 75, the bundle version, the device's peer id and
    // the request-signing key.
    helper->member_->initZjMemberClientVersionPeerIdSignKey(
        kVelnoriaBusinessType,
        platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion")),
        GetPeerID::peerID(), zjmember::settings::value(zjmember::settings::kSignKey));
    helper->member_->addObserver(helper);
    return helper;
  });
  return slot.get();
}

LoginHelper::LoginHelper(Passkey) : member_(ZjMemberIosAdapter::instance()) {}

void LoginHelper::startWorkflow() { isAutoLogin_ = autoLogin(); }

bool LoginHelper::autoLogin() {
  if (member_->isLogined()) return false;
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() == 0) return false;
  if (auto stored = storedLoginUserId()) {
    if (member_->isHaveAutoLoginInfo()) {
      member_->loginByUserId(*stored);
    } else if (member_->canUseDeviceInfoLogin()) {
      member_->loginByDeviceInfo();
    }
    return true;
  }
  if (member_->canUseDeviceInfoLogin()) {
    member_->loginByDeviceInfo();
    return true;
  }
  return false;
}
