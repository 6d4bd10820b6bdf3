/*
 * Exchanges an authorization code for the details of an account binding with one GET and hands the
 * core a result with a map of texts. run performs the transfer and onResponse sorts the outcome:
 * no usable answer, not JSON, or the service's own result. The map is filled only for result 0.
 */
#include "member/core/ZjXiaoMiBindOauthTask.h"

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

ZjXiaoMiBindOauthTask::ZjXiaoMiBindOauthTask(ZjMember* member) : member_(member), http_(zjexternal::createHttp()) {}

ZjXiaoMiBindOauthTask::~ZjXiaoMiBindOauthTask() = default;

std::string ZjXiaoMiBindOauthTask::url() const {
  return settings::openAuthBaseURL() + "platform?m=BindOauthSession&op=getInfo&from=" +
         zjexternal::percentEncode(from_) + "&code=" + zjexternal::percentEncode(code_);
}

void ZjXiaoMiBindOauthTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjXiaoMiBindOauthTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  request_.setUrl(url());
  request_.setUserAgent(kSdkVersion);
  const bool completed = http_->perform(&request_, &response_);
  if (getState() == zjtasks::ZjTaskCancelled) return;
  // The task already counts as finished when the core hears the result.
  setState(zjtasks::ZjTaskFinished);
  onResponse(completed);
}

void ZjXiaoMiBindOauthTask::onResponse(bool completed) {
  std::map<std::string, std::string> data;
  if (!completed || response_.getResponseCode() != 200) {
    member_->onXiaoMiBindOauthResult(MemberResultNoAnswer, data);
    return;
  }
  ZjJsonValue answer(Json::nullValue);
  if (!answer.parse(response_.getBody())) {
    member_->onXiaoMiBindOauthResult(MemberResultNotJson, data);
    return;
  }
  // An answer without a 32-bit integer result counts as a failure: {} reports 1 with an empty map.
  const int32_t result = int32Member(answer, "result").value_or(1);
  if (result == 0) {
    for (const char* name : {"sign", "url", "msg", "mi_token"}) {
      // An absent text gets no entry, so a reader of the map must allow for missing names.
      if (auto text = stringMember(answer, name)) data[name] = *text;
    }
    // This member is a JSON number and is turned into text to fit the map: 42 becomes "42".
    if (auto thirdId = int64Member(answer, "third_id")) data["third_id"] = zjexternal::longToString(*thirdId);
  }
  member_->onXiaoMiBindOauthResult(result, data);
}

}  // namespace zjmember
