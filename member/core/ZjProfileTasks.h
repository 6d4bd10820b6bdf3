#pragma once
// The signed-in user's profile services, one task each on the core's executor:
//
//   task                     request                                              reports to
//   ZjReqCityListInfoTask    POST <account>/service/user_info?request=city          onReqCityListInfoResult
//   ZjModifyUserInfoTask     POST <account>/service/user_info?request=set           onModifyUsrInfoResult
//   ZjReqRecmdUsrImageTask   GET  <avatar>/back/36063/avatar/get_recommend_avatars? onReqRecmdUsrImageResult
//   ZjSetUsrSelectedImgTask  form <avatar>/back/36063/avatar/select_recommend_avatar onSetUsrSelectedImageResult
//   ZjSetUsrAvatarImgTask    form <avatar>/back/36063/avatar/set_avatar (a file)    onSetUsrAvatarImageResult
//
// Each result is 105 without an HTTP 200 answer, 104 for a body that is not JSON, else read from
// the answer as each task says. A task cancelled before or during its transfer reports nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

// The compact JSON body of the account interface server's requests: the user, the core's
// business type, client version and device sign, "protocolversion" 100 and "platform" "3"; the
// two verification members only when key and code are both non-empty; then the pairs, which
// replace members of the same name.
std::string buildProfileBody(const ZjMember& core, const std::string& verifyKey, const std::string& verifyCode,
                             const std::map<std::string, std::string>& pairs);

// An avatar-server answer's "result": the member read as text, then as a decimal integer (an
// absent member, read as "true", gives 0).
int32_t avatarAnswerResult(const ZjJsonValue& answer);

// What the five tasks share: the core (not owned), the HTTP client, one exchange.
class ZjProfileTask : public zjtasks::ZjTask {
 public:
  ~ZjProfileTask() override;
  void cancel() override;

 protected:
  explicit ZjProfileTask(ZjMember* core);
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }
  // What one exchange gives: `result` 105 or 104, or 0 with `answer` parsed; `elapsedMs` the
  // wall time it took.
  struct Reply {
    ZjJsonValue answer;
    int32_t result = 0;
    int64_t elapsedMs = 0;
  };
  // Sends the request with the SDK's user agent and fills `reply`; false when cancelled
  // meanwhile.
  bool exchange(zjexternal::ZjHttpReq& request, Reply& reply);
  // The run of the two avatar forms after their request is made: a multipart form of the user's
  // "userid" and "sessionid", the core's "businesstype" and `fields`, sent through exchange;
  // unless cancelled meanwhile, `report` is given the result (avatarAnswerResult of a parsed
  // answer) and the answer's "message", and the task finishes.
  using AvatarReport = void (ZjMember::*)(int32_t result, const std::string& tip, int64_t responseTime);
  void sendAvatarForm(zjexternal::ZjHttpReq& request, const std::map<std::string, std::string>& fields,
                      AvatarReport report);

  ZjMember* const core_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
};

class ZjReqCityListInfoTask : public ZjProfileTask {
 public:
  explicit ZjReqCityListInfoTask(ZjMember* core) : ZjProfileTask(core) {}
  void run() override;
};

class ZjModifyUserInfoTask : public ZjProfileTask {
 public:
  explicit ZjModifyUserInfoTask(ZjMember* core) : ZjProfileTask(core) {}
  void run() override;
  void setPairs(const std::map<std::string, std::string>& pairs) { pairs_ = pairs; }
  void setVerifyKey(const std::string& v) { verifyKey_ = v; }
  void setVerifyCode(const std::string& v) { verifyCode_ = v; }

 private:
  std::map<std::string, std::string> pairs_;
  std::string verifyKey_;
  std::string verifyCode_;
};

class ZjReqRecmdUsrImageTask : public ZjProfileTask {
 public:
  explicit ZjReqRecmdUsrImageTask(ZjMember* core) : ZjProfileTask(core) {}
  void run() override;
};

class ZjSetUsrSelectedImgTask : public ZjProfileTask {
 public:
  explicit ZjSetUsrSelectedImgTask(ZjMember* core) : ZjProfileTask(core) {}
  void run() override;
  void setRecommendId(int64_t id) { recommendId_ = id; }

 private:
  int64_t recommendId_ = 0;
};

class ZjSetUsrAvatarImgTask : public ZjProfileTask {
 public:
  explicit ZjSetUsrAvatarImgTask(ZjMember* core) : ZjProfileTask(core) {}
  void run() override;
  void setImagePath(const std::string& path) { imagePath_ = path; }

 private:
  std::string imagePath_;
};

}  // namespace zjmember
