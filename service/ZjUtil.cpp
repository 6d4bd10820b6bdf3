#include "service/ZjUtil.h"

#include <algorithm>

#include "foundation/ZJUDIDSolution.h"
#include "platform/home/SharedObject.h"


std::string ZjUtil::trasnUInt64ToString(std::uint64_t value) { return std::to_string(value); }

platform::SharedObject<ZjUtil>& ZjUtil::shared() {
  static auto& slot = platform::SharedObject<ZjUtil>::make([] { return std::make_shared<ZjUtil>(Passkey()); });
  return slot;
}

std::shared_ptr<ZjUtil> ZjUtil::allocWithZone() {
  if (shared().peek()) return nullptr;
  return std::make_shared<ZjUtil>(Passkey());
}

std::shared_ptr<ZjUtil> ZjUtil::sharedInstanceMethod() { return shared().get(); }

std::shared_ptr<ZjUtil> ZjUtil::copyWithZone() { return std::static_pointer_cast<ZjUtil>(self()); }

std::optional<std::string> ZjUtil::getMacAdress() {
  std::lock_guard<std::mutex> g(m_);
  if (!macAddress_) macAddress_ = getmacaddress();
  return macAddress_;
}

std::optional<std::string> getmacaddress() {
  // The platform's address text is "%02X:%02X:..."; the same bytes without the separators.
  auto text = ZJUDIDSolution::macAddress();
  if (!text) return std::nullopt;
  text->erase(std::remove(text->begin(), text->end(), ':'), text->end());
  return text;
}
