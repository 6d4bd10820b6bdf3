/*
 * Runs the profile requests of the signed-in user, each as a task that builds a request, sends it
 * and reports to the core. Every run passes through exchange, which sorts the outcome into no
 * answer, not JSON, or parsed; only a parsed answer is then searched for the service's own result.
 * The two avatar forms share sendAvatarForm and differ in their URL, extra fields and the core
 * method that gets the report. The account requests share one JSON body instead. A run ends by
 * reporting first and setting the finished state after, unless it was cancelled.
 */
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
  // Fetched once, so that the user id and the session id come from the same call and not from
  // either side of a new sign-in.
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
  // The state has to change before the abort: exchange looks at it as soon as perform returns, and
  // would otherwise take the aborted transfer for a failed one.
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

bool ZjProfileTask::exchange(zjexternal::ZjHttpReq& request, Reply& reply) {
  request.setUserAgent(kSdkVersion);
  zjexternal::ZjHttpResString response;
  const auto start = std::chrono::steady_clock::now();
  const bool completed = http_->perform(&request, &response);
  reply.elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Tested before the outcome is judged, because an aborted transfer also comes back as not
  // completed and would be reported as 105.
  if (isCancelled()) return false;
  if (!completed || response.getResponseCode() != 200) {
    // Any status but 200 ends here with its body unread, so a 404 that carries a JSON error still
    // gives 105.
    reply.result = MemberResultNoAnswer;
  } else if (!reply.answer.parse(response.body)) {
    reply.result = MemberResultNotJson;
  } else {
    // Zero says only that the body parsed. The callers replace it with the result the service put
    // in the answer.
    reply.result = 0;
  }
  return true;
}

void ZjProfileTask::sendAvatarForm(zjexternal::ZjHttpReq& request, const std::map<std::string, std::string>& fields,
                                   AvatarReport report) {
  const ZjUserInfo user = core_->getUserInfo();
  request.setMultipartForm();
  request.addFormField("userid", std::to_string(user.getUserID()));
  request.addFormField("sessionid", user.getSessionID());
  request.addFormField("businesstype", std::to_string(core_->getBusinessType()));
  for (const auto& [name, value] : fields) request.addFormField(name, value);
  Reply reply;
  // Returning here leaves the state at cancelled; going on would report to the core and overwrite
  // it with finished.
  if (!exchange(request, reply)) return;
  std::string message;
  // With 105 or 104 there is no parsed answer to read, so the code is passed on as it is with an
  // empty message.
  if (reply.result == 0) {
    reply.result = avatarAnswerResult(reply.answer);
    message = textMember(reply.answer, "message");
  }
  (core_->*report)(reply.result, message, reply.elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

// ---- the tasks

void ZjReqCityListInfoTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReqPostString request(accountUrl("/service/user_info?request=city"));
  request.setBody(buildProfileBody(*core_, "", "", {}));
  Reply reply;
  if (!exchange(request, reply)) return;
  std::string cities;
  if (reply.result == 0) {
    // An answer without the member gives -1, which keeps it apart from an answer whose result is
    // 0.
    reply.result = reply.answer.isMember("result") ? reply.answer.getInt("result") : -1;
    if (reply.answer.isMember("cities")) {
      std::unique_ptr<ZjJsonValue> member(reply.answer.getMember("cities"));
      cities = member->toString();
      // Drops at most one line end, so the text ["A"] followed by a newline is reported as ["A"]
      // alone.
      if (!cities.empty() && cities.back() == '\n') cities.pop_back();
    }
  }
  core_->onReqCityListInfoResult(reply.result, cities, reply.elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjModifyUserInfoTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReqPostString request(accountUrl("/service/user_info?request=set"));
  request.setBody(buildProfileBody(*core_, verifyKey_, verifyCode_, pairs_));
  Reply reply;
  if (!exchange(request, reply)) return;
  std::string message;
  if (reply.result == 0) {
    reply.result = reply.answer.getInt("result");
    message = textMember(reply.answer, "message");
    // The type is handed to the core before the result is reported, so it is in place when the 204
    // arrives there. Other results leave the core's verify type untouched.
    if (reply.result == 204 && reply.answer.isMember("verifytype")) {
      core_->setVerifyType(textMember(reply.answer, "verifytype"));
    }
  }
  core_->onModifyUsrInfoResult(reply.result, message, reply.elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjReqRecmdUsrImageTask::run() {
  if (isCancelled()) return;
  const ZjUserInfo user = core_->getUserInfo();
  // The session id is the one free text in this query, so it is percent-encoded; a character such
  // as & in it would otherwise start a new parameter. The other two values are plain numbers.
  const std::string url = avatarUrl("/back/36063/avatar/get_recommend_avatars?") +
                          "userid=" + std::to_string(user.getUserID()) +
                          "&sessionid=" + zjexternal::percentEncode(user.getSessionID()) +
                          "&businesstype=" + std::to_string(core_->getBusinessType());
  zjexternal::ZjHttpReq request(url);
  Reply reply;
  if (!exchange(request, reply)) return;
  std::string message;
  std::vector<std::map<std::string, std::string>> images;
  if (reply.result == 0) {
    reply.result = avatarAnswerResult(reply.answer);
    message = textMember(reply.answer, "message");
    std::unique_ptr<ZjJsonValue> data(reply.answer.getMember("data"));
    if (reply.answer.isMember("data") && data->isArray()) {
      // Each element gives one entry in the order of the array, and a missing url or id becomes an
      // empty text. An array of three elements therefore gives three entries even when one of them
      // lacks its id.
      for (int32_t i = 0; i < data->size(); ++i) {
        std::unique_ptr<ZjJsonValue> element(data->getAt(i));
        images.push_back({{"url", textMember(*element, "url")}, {"id", textMember(*element, "id")}});
      }
    }
  }
  core_->onReqRecmdUsrImageResult(images, reply.result, message, reply.elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

void ZjSetUsrSelectedImgTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReq request(avatarUrl("/back/36063/avatar/select_recommend_avatar"));
  sendAvatarForm(request,
                 {{"recommendid", std::to_string(recommendId_)}, {"clientVersion", core_->getClientVersion()}},
                 &ZjMember::onSetUsrSelectedImageResult);
}

void ZjSetUsrAvatarImgTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpReqPostFile request(avatarUrl("/back/36063/avatar/set_avatar"));
  request.setFilePath(imagePath_);
  request.setUploadFile({"upload_file", imagePath_});
  // No extra fields: beside the file, the form carries just the three that sendAvatarForm adds.
  sendAvatarForm(request, {}, &ZjMember::onSetUsrAvatarImageResult);
}

}  // namespace zjmember
