#pragma once
// What the registration core tells about the outcome of its requests. Every call comes on the
// core's worker thread; a listener that serves an interface hops to the main queue itself. A
// listener must not stop or delete the core from inside a call.
#include <cstdint>
#include <map>
#include <string>

namespace zjmember {

// The result map of a registration: text keys and values, ordered by key.
using ZjRegisteResultMap = std::map<std::string, std::string>;

class ZjMemberRegisteListener {
 public:
  virtual ~ZjMemberRegisteListener() = default;

  // A binding check: bind 1 bound, 0 not, -1 after a local failure; the message is empty
  // whenever the gateway answered with a "result".
  virtual void onCheckBindResult(int32_t result, int32_t bind, const std::string& message) = 0;
  // No request of the core answers through it.
  virtual void onCheckPassWordResult(int32_t result, const std::string& message) = 0;
  // need 1: a picture code is needed; -1 after a failure.
  virtual void onCheckNeedVerifyCodeResult(int32_t result, int32_t need, const std::string& message) = 0;
  virtual void onChangePasswordResult(int32_t result, const std::string& message) = 0;
  // strength 0 after a failure.
  virtual void onCheckPassWordStrengthResult(int32_t result, int32_t strength, const std::string& message) = 0;
  // The picture file's path; empty when the download failed.
  virtual void onVerifyProtocolResult(const std::string& path) = 0;
  virtual void onSendSmsResult(int32_t result, const std::string& message) = 0;
  // Phone and user-name registrations.
  virtual void onRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo, const std::string& message) = 0;
  virtual void onEmailRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                    const std::string& message) = 0;
  virtual void onDeviceIdRegisteResult(int32_t result, const ZjRegisteResultMap& userInfo,
                                       const std::string& message) = 0;
};

}  // namespace zjmember
