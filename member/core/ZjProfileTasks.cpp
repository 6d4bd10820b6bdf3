#include "member/core/ZjProfileTasks.h"

#include <chrono>

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

namespace {

std::string accountUrl(const char* path) { return settings::value(settings::kAccountURL) + path; }
std::string avatarUrl(const char* path) { return settings::value(settings::kAvatarURL) + path; }

// The answer's member as text; the empty text when it is absent or not a text.
std::string textMember(const ZjJsonValue& answer, const char* name) {
  return answer.isMember(name) ? std::string(answer.getCString(name)) : std::string();
}

}  // namespace

std::string buildProfileBody(const ZjMember& core, const std::string& verifyKey, const std::string& verifyCode,
                             const std::map<std::string, std::string>& pairs) {
  const ZjUserInfo user = core.getUserInfo();
  ZjJsonValue body;
  body.setInt64("userid", static_cast<int64_t>(user.getUserID()));
  body.setString("sessionid", user.getSessionID());
  body.setInt("businesstype", core.getBusinessType());
  body.setString("clientVersion", core.getClientVersion());
  body.setString("deviceid", core.getDeviceSign());
  body.setInt("protocolversion", 100);
  body.setString("platform", "3");
  if (!verifyKey.empty() && !verifyCode.empty()) {
    body.setString("verifykey", verifyKey);
    body.setString("verifycode", verifyCode);
  }
  for (const auto& [name, text] : pairs) body.setString(name, text);
  return body.toString();
}

int32_t avatarAnswerResult(const ZjJsonValue& answer) {
  return static_cast<int32_t>(zjexternal::stringToLong(answer.getString("result")));
}

// ---- the frame

ZjProfileTask::ZjProfileTask(ZjMember* core) : core_(core), http_(zjexternal::createHttp()) {}

ZjProfileTask::~ZjProfileTask() = default;

void ZjProfileTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

bool ZjProfileTask::exchange(zjexternal::ZjHttpReq& request, ZjJsonValue& answer, int32_t& result,
                             int64_t& elapsedMs) {
  request.setUserAgent(kSdkVersion);
  zjexternal::ZjHttpResString response;
  const auto start = std::chrono::steady_clock::now();
  const bool completed = http_->perform(&request, &response);
  elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (isCancelled()) return false;
  if (!completed || response.getResponseCode() != 200) {
    result = MemberResultNoAnswer;
  } else if (!answer.parse(response.body)) {
    result = MemberResultNotJson;
  } else {
    result = 0;
  }
  return true;
}

// ---- the tasks

void ZjReqCityListInfoTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReqPostString request(accountUrl("/service/user_info?request=city"));
  request.setBody(buildProfileBody(*core_, "", "", {}));
  ZjJsonValue answer;
  int32_t result = 0;
  int64_t elapsedMs = 0;
  if (!exchange(request, answer, result, elapsedMs)) return;
  std::string cities;
  if (result == 0) {
    result = answer.isMember("result") ? answer.getInt("result") : -1;
    if (answer.isMember("cities")) {
      std::unique_ptr<ZjJsonValue> member(answer.getMember("cities"));
      cities = member->toString();
      if (!cities.empty() && cities.back() == '\n') cities.pop_back();
    }
  }
  core_->onReqCityListInfoResult(result, cities, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjModifyUserInfoTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReqPostString request(accountUrl("/service/user_info?request=set"));
  request.setBody(buildProfileBody(*core_, verifyKey_, verifyCode_, pairs_));
  ZjJsonValue answer;
  int32_t result = 0;
  int64_t elapsedMs = 0;
  if (!exchange(request, answer, result, elapsedMs)) return;
  std::string message;
  if (result == 0) {
    result = answer.getInt("result");
    message = textMember(answer, "message");
    if (result == 204 && answer.isMember("verifytype")) core_->setVerifyType(textMember(answer, "verifytype"));
  }
  core_->onModifyUsrInfoResult(result, message, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjReqRecmdUsrImageTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = core_->getUserInfo();
  const std::string url = avatarUrl("/back/36063/avatar/get_recommend_avatars?") +
                          "userid=" + std::to_string(user.getUserID()) +
                          "&sessionid=" + zjexternal::percentEncode(user.getSessionID()) +
                          "&businesstype=" + std::to_string(core_->getBusinessType());
  zjexternal::ZjHttpReq request(url);
  ZjJsonValue answer;
  int32_t result = 0;
  int64_t elapsedMs = 0;
  if (!exchange(request, answer, result, elapsedMs)) return;
  std::string message;
  std::vector<std::map<std::string, std::string>> images;
  if (result == 0) {
    result = avatarAnswerResult(answer);
    message = textMember(answer, "message");
    std::unique_ptr<ZjJsonValue> data(answer.getMember("data"));
    if (answer.isMember("data") && data->isArray()) {
      for (int32_t i = 0; i < data->size(); ++i) {
        std::unique_ptr<ZjJsonValue> element(data->getAt(i));
        images.push_back({{"url", textMember(*element, "url")}, {"id", textMember(*element, "id")}});
      }
    }
  }
  core_->onReqRecmdUsrImageResult(images, result, message, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjSetUsrSelectedImgTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = core_->getUserInfo();
  zjexternal::ZjHttpReq request(avatarUrl("/back/36063/avatar/select_recommend_avatar"));
  request.setMultipartForm();
  request.addFormField("userid", std::to_string(user.getUserID()));
  request.addFormField("sessionid", user.getSessionID());
  request.addFormField("recommendid", std::to_string(recommendId_));
  request.addFormField("businesstype", std::to_string(core_->getBusinessType()));
  request.addFormField("clientVersion", core_->getClientVersion());
  ZjJsonValue answer;
  int32_t result = 0;
  int64_t elapsedMs = 0;
  if (!exchange(request, answer, result, elapsedMs)) return;
  std::string message;
  if (result == 0) {
    result = avatarAnswerResult(answer);
    message = textMember(answer, "message");
  }
  core_->onSetUsrSelectedImageResult(result, message, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjSetUsrAvatarImgTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = core_->getUserInfo();
  zjexternal::ZjHttpReqPostFile request(avatarUrl("/back/36063/avatar/set_avatar"));
  request.setMultipartForm();
  request.setFilePath(imagePath_);
  request.setUploadFile({"upload_file", imagePath_});
  request.addFormField("userid", std::to_string(user.getUserID()));
  request.addFormField("sessionid", user.getSessionID());
  request.addFormField("businesstype", std::to_string(core_->getBusinessType()));
  ZjJsonValue answer;
  int32_t result = 0;
  int64_t elapsedMs = 0;
  if (!exchange(request, answer, result, elapsedMs)) return;
  std::string message;
  if (result == 0) {
    result = avatarAnswerResult(answer);
    message = textMember(answer, "message");
  }
  core_->onSetUsrAvatarImageResult(result, message, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
