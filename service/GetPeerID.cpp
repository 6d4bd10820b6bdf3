#include "service/GetPeerID.h"

#include <mutex>

#include "foundation/NSString+X.h"
#include "foundation/ZJUDIDSolution.h"
#include "platform/device/UIDevice.h"
#include "platform/services/Keychain.h"
#include "service/log/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {
struct Cache {
  std::mutex m;  // held through the first computation
  std::optional<std::string> peerID;
};
Cache& cache() {
  static auto* c = new Cache();
  return *c;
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
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.m);
  if (c.peerID) return *c.peerID;

  auto kept = Keychain::passwordForServiceAccount(kKeychainService, kKeychainAccount);
  const std::string vendorId = UIDevice::currentDevice()->identifierForVendor();
  writeLogs("peerid: " + vendorId);
  if (kept && !kept->empty()) {
    c.peerID = *kept;
    return *kept;
  }
  // The MD5 of the text followed by its hash, "%.8lx".
  std::string made = ZJUDIDSolution::udidOfSourceString(vendorId);
  writeLogs("## peerid: " + made);
  // A failed store is not reported: the id is made again, the same way, in the next process.
  Keychain::setPasswordForServiceAccount(made, kKeychainService, kKeychainAccount);
  c.peerID = made;
  return made;
}

void GetPeerID::resetForTesting() {
  std::lock_guard<std::mutex> g(cache().m);
  cache().peerID.reset();
}
