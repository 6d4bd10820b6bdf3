#pragma once
// The member core's sign-in by the device account that the registration SDK stored in
// "zjregisterproperty" (command 1, "loginType" 1). It fails over over the login servers' address
// list, and a success refreshes the device account's record there; the member store is left as
// it is.
#include <string>

#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberTask.h"

namespace zjmember {

class ZjDeviceLoginTask : public ZjMemberTask {
 public:
  explicit ZjDeviceLoginTask(ZjMember* member);
  ~ZjDeviceLoginTask() override;

  void run() override;

  // The platform's per-vendor device identifier; the device id is derived from it.
  void setDeviceInfo(const std::string& deviceIdentifier);
  const std::string& getDeviceId() const { return deviceId_; }

 private:
  void handleAnswer(const std::string& password);

  ZjFailover failover_{ZjFailoverKind::DeviceLogin};
  std::string deviceIdentifier_;
  std::string deviceId_;
};

}  // namespace zjmember
