/*
 * Formats 64-bit numbers as decimal text and the network interface's address as hex; a lazily
 * created shared object caches the address under its mutex.
 */
#include "service/ZjUtil.h"

#include <cstdio>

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

std::shared_ptr<ZjUtil> ZjUtil::copyWithZone() { return selfAs<ZjUtil>(); }

std::optional<std::string> ZjUtil::getMacAdress() {
  // The lock also covers the lookup, so simultaneous first callers do not each perform it.
  std::lock_guard<std::mutex> g(m_);
  if (!macAddress_) macAddress_ = getmacaddress();
  return macAddress_;
}

std::optional<std::string> getmacaddress() {
  // This client's messages end in the two characters "/n".
  const auto bytes = ZJUDIDSolution::macAddressBytes("/n");
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  // Twelve digits plus the terminating NUL; `%02X` keeps leading zeros, so byte 10 becomes "0A".
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return std::string(text);
}
