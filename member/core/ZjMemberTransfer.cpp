/*
 * Sends one command body as a blocking, timed POST and keeps the outcome for the class's
 * accessors.
 */
#include "member/core/ZjMemberTransfer.h"

namespace zjmember {

ZjMemberTransfer::ZjMemberTransfer(const std::string& url) : http_(zjexternal::createHttp()), request_(url) {}

ZjMemberTransfer::~ZjMemberTransfer() = default;

void ZjMemberTransfer::send(const std::string& body) {
  prepareMemberRequest(request_, body);
  const auto start = std::chrono::steady_clock::now();
  // When this is false, httpStatus gives 0 whatever code response_ holds.
  completed_ = http_->perform(&request_, &response_);
  responseTimeMs_ =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zjmember
