/*
 * Two HTTP POST tasks share one run: it joins the service's base address with the subclass's path,
 * posts the subclass's body and hands status and answer text to the subclass's report, which
 * passes them to the member core. A subclass supplies only its form fields and its reading of the
 * answer. Its data must be set before the task is posted, because body() is called on the worker
 * when run starts.
 */
#include "member/core/ZjZFBSignTasks.h"

#include <cstdint>

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

std::string zfbBodyEncode(const std::string& text) { return zjexternal::percentEncode(text, ""); }

std::string zfbSignServiceBaseUrl() {
  // Trailing slashes go because each path() begins with its own "/"; an empty setting stays empty.
  std::string base = settings::value(settings::kAlipaySignURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

ZjZFBSignServiceTask::ZjZFBSignServiceTask(ZjMember* member) : member_(member), http_(zjexternal::createHttp()) {}

ZjZFBSignServiceTask::~ZjZFBSignServiceTask() = default;

void ZjZFBSignServiceTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjZFBSignServiceTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  request_.setUrl(zfbSignServiceBaseUrl() + path());
  request_.setBody(body());
  request_.setUserAgent(kSdkVersion);
  const bool completed = http_->perform(&request_, &response_);
  // Asked again because cancel may come while perform blocks; going on would overwrite the
  // cancelled state with finished and report.
  if (getState() == zjtasks::ZjTaskCancelled) return;
  const auto status = completed ? static_cast<int32_t>(response_.getResponseCode()) : 0;
  setState(zjtasks::ZjTaskFinished);
  report(status, completed ? response_.getBody() : std::string());
}

std::string ZjZFBReqEncryptTask::body() const { return "data=" + zfbBodyEncode(data_); }

void ZjZFBReqEncryptTask::report(int32_t status, const std::string& answer) {
  member_->onZhiFuBaoEncryptResult(status, data_, answer);
}

std::string ZjZFBDecryptTask::body() const { return "data=" + zfbBodyEncode(data_) + "&sign=" + zfbBodyEncode(sign_); }

void ZjZFBDecryptTask::report(int32_t status, const std::string& answer) {
  const int64_t value = status == 200 ? zjexternal::stringToLong(answer) : -1;
  // A number beyond 32 bits is no confirmation either.
  const bool fits = value >= INT32_MIN && value <= INT32_MAX;
  // An answer of 4294967297 becomes 0 here; a bare cast would have made it 1, the value that
  // confirms.
  member_->onZhiFuBaoDecryptResult(fits ? static_cast<int32_t>(value) : 0);
}

}  // namespace zjmember
