/*
 * Registers an account by device identifier: it derives a device id, sends that with the order id
 * and, when a 200 answer brings an account, stores it for a later device sign-in.
 * setDeviceIdentifier has to run before params and handleResponse, since the request and the
 * stored record both use the derived id. The gateway's result is passed on whether or not storing
 * worked.
 */
#include <cstdio>
#include <memory>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjMemberStore.h"
#include "member/core/ZjRegisteTasks.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

void ZjDeviceIdRegisteTask::setDeviceIdentifier(const std::string& deviceIdentifier) {
  deviceIdentifier_ = deviceIdentifier;
  deviceId_ = makeDeviceId(deviceIdentifier);
}

ZjRegisteParams ZjDeviceIdRegisteTask::params() const {
  ZjRegisteParams p;
  p.add("deviceid", deviceId_).add("orderid", inputs_.packageOrderId);
  return p;
}

// Wraps the password by RSA under the login server's modulus, then encrypts the wrapped form again
// for storage. The store is opened only after both steps gave a result, so a failed encryption
// leaves an earlier record untouched.
bool ZjDeviceIdRegisteTask::storeDeviceAccount(const std::string& userId, const std::string& password) const {
  std::string wrapped;
  {
    std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
    wrapped = crypto->rsaEncrypt(password, loginServerModulus());
  }
  if (wrapped.empty()) return false;
  // A credential that cannot be encrypted is not kept at all: an account on record without a
  // usable credential would send the device's sign-in off with an empty one.
  const std::string stored = encryptStoredCredential(wrapped);
  if (stored.empty()) return false;
  return withStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& store) {
           store.setString(userId, stored);
           store.setInteger(kUserIdKey, zjexternal::stringToLong(userId));
           store.setInteger(kStorageVersionKey, kStorageVersion);
           // Built from the RSA-wrapped password, not from the form stored under the user id.
           store.setString(kSignDeviceDataKey, makeSignDeviceData(userId, wrapped, deviceId_));
         })
      .ok();
}

void ZjDeviceIdRegisteTask::handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) {
  ZjRegisteResultMap map;
  if (answer.json) {
    std::string userId, password;
    if (answer.code == RegisteResultSuccess && answer.json->isMember("data")) {
      const std::unique_ptr<ZjJsonValue> data(answer.json->getMember("data"));
      userId = stringMember(*data, "userid").value_or("");
      password = stringMember(*data, "psw").value_or("");
    }
    if (!userId.empty() && !password.empty() && !storeDeviceAccount(userId, password)) {
      // The gateway's result stands; the account cannot be signed in with from this device.
      std::fprintf(stderr, "zjmember: the device account %s could not be stored\n", userId.c_str());
    }
    // Any JSON answer yields both keys, with empty texts unless a 200 carried them in "data";
    // without JSON the map stays empty.
    map["userid"] = userId;
    map["psw"] = password;
  }
  core_->notifyDeviceIdRegisteResult(answer.code, map, answer.message, elapsedMs);
}

}  // namespace zjmember
