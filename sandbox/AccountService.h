#pragma once
// The operator's account interface server (HTTPS) and avatar server (plain HTTP) as the sandbox
// runs them, over the member service's accounts and sessions.
//
//   POST /service/user_info?request=city   a JSON body with "userid" and "sessionid": "result" 0
//                                          and "cities", or 1 for a session that is not live
//   POST /service/user_info?request=set    the same with profile members, which become the
//                                          account's; 204 with "verifytype" while the account
//                                          needs a code and the body carries no key and code the
//                                          verification service issued
//   GET  /back/36063/avatar/get_recommend_avatars?userid=&sessionid=&businesstype=
//                                          "data": [{"id", "url" (Base64)}]
//   POST /back/36063/avatar/select_recommend_avatar   form "recommendid": its address becomes the
//                                          record's "imgURL"
//   POST /back/36063/avatar/set_avatar     form file "upload_file": kept, and its address becomes
//                                          "imgURL"
//   GET  /avatars/<userid>.jpg             the picture a user uploaded, at the address put in "imgURL"
//   GET  /avatars/sample.png               a small picture, for accounts made with its address
//
// The avatar answers carry "result" as a text ("0" success, "1" bad session, "2" bad request).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class MemberService;
class VerifyCodeService;

class AccountService {
 public:
  AccountService(MemberService& members, VerifyCodeService& codes);

  // Serves the account interface on the HTTPS listener and the avatars on the plain one.
  void attach(ScriptedServer& secureListener, ScriptedServer& plainListener);

  // While set, the account's profile changes need a picture code of this type.
  void requireCodeForChanges(uint64_t userId, const std::string& verifyType);
  // The picture a user uploaded last.
  std::optional<std::string> uploadedAvatar(uint64_t userId);
  // The address of the small sample picture the avatar server serves (after attach).
  std::string sampleAvatarURL() const;
  // The recommended avatars: id and address.
  static std::vector<std::pair<std::string, std::string>> recommendedAvatars();

 private:
  Answer cityList(const RecordedRequest& request);
  Answer changeProfile(const RecordedRequest& request);
  Answer recommended(const RecordedRequest& request);
  Answer select(const RecordedRequest& request);
  Answer upload(const RecordedRequest& request);
  // The user of a live session, or 0.
  uint64_t liveUser(const std::string& userId, const std::string& sessionId);

  MemberService& members_;
  VerifyCodeService& codes_;
  std::string avatarBase_;
  ScriptedServer* avatarServer_ = nullptr;
  std::mutex m_;  // guards what follows
  std::map<uint64_t, std::string> codeTypes_;
  std::map<uint64_t, std::string> uploads_;
};

}  // namespace sandbox
