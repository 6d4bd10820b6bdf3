#pragma once
// The member core's user-information request (command 3): one attempt; a successful answer is
// read into the core's user record.
#include <cstdint>

#include "member/core/ZjMemberTask.h"

namespace zjmember {

class ZjUserTask : public ZjMemberTask {
 public:
  explicit ZjUserTask(ZjMember* member);
  ~ZjUserTask() override;

  void run() override;

  // The value-added service asked about (2 unless set).
  void setVasId(int64_t vasId) { vasId_ = vasId; }
  int64_t getVasId() const { return vasId_; }

 private:
  int64_t vasId_ = 2;
};

}  // namespace zjmember
