#include "service/GetPeerID.h"

#include "foundation/NSString+X.h"
#include "foundation/ZJUDIDSolution.h"
#include "platform/home/SharedObject.h"
#include "platform/device/UIDevice.h"
#include "platform/services/Keychain.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {
// The peer id once known; its lock is held through the first computation.
platform::SharedValue<std::optional<std::string>>& cache() {
  static auto& slot = platform::SharedValue<std::optional<std::string>>::make();
  return slot;
}

// The local debug log and, at level 1, the server-controlled log.
void writeLogs(const std::string& text) {
  ZJSystemLogger::write(text);
  ZJLogWriteToServer::writeLogLevelType(text, 1);
}
}  // namespace

std::string GetPeerID::md5StringFromString(const std::optional<std::string>& text) {
  if (!text) return "";
  return NSStringX::md5String(*text);
}

std::string GetPeerID::peerID() {
  return cache().with([](std::optional<std::string>& peerID) {
    if (peerID) return *peerID;

    auto kept = Keychain::passwordForServiceAccount(kKeychainService, kKeychainAccount);
    const std::string vendorId = UIDevice::currentDevice()->identifierForVendor();
    writeLogs("peerid: " + vendorId);
    if (kept && !kept->empty()) {
      peerID = *kept;
      return *kept;
    }
    // The MD5 of the text followed by its hash, "%.8lx".
    std::string made = ZJUDIDSolution::udidOfSourceString(vendorId);
    writeLogs("## peerid: " + made);
    // A failed store is not reported: the id is made again, the same way, in the next process.
    Keychain::setPasswordForServiceAccount(made, kKeychainService, kKeychainAccount);
    peerID = made;
    return made;
  });
}
