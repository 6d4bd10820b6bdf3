/*
 * Answers the account and avatar requests by installing handlers on two scripted servers. A
 * handler that acts for a user first turns the user id and session id into a live user through
 * `liveUser`, then reads or changes the account through the member service. `attach` has to run
 * first: it sets the base address and the server pointer that `upload` relies on. One mutex guards
 * the code types and the uploaded pictures, and it is let go before the member service or the
 * verification service is called.
 */
#include "sandbox/AccountService.h"

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/MemberService.h"
#include "sandbox/SamplePicture.h"
#include "sandbox/VerifyCodeService.h"

namespace sandbox {

namespace {

constexpr char kUserInfoPath[] = "/service/user_info";
constexpr char kRecommendedPath[] = "/back/36063/avatar/get_recommend_avatars";
constexpr char kSelectPath[] = "/back/36063/avatar/select_recommend_avatar";
constexpr char kUploadPath[] = "/back/36063/avatar/set_avatar";
constexpr char kSamplePicturePath[] = "/avatars/sample.png";
// The members every account-interface body carries; the others are profile fields.
const std::set<std::string> kRequestMembers = {"userid",  "sessionid", "businesstype", "clientVersion",
                                               "deviceid", "protocolversion", "platform", "verifykey",
                                               "verifycode"};

// The HTTP status is 200 even for a refusal; the client learns of that from "result" in the body.
Answer accountAnswer(const Json::Value& v) { return reply(200, compactJson(v)); }

// Takes the result as text, as the avatar answers carry it; the two user_info handlers build their
// objects themselves because theirs is an integer.
Json::Value outcome(const char* result, const char* message) {
  Json::Value v(Json::objectValue);
  v["result"] = result;
  v["message"] = message;
  return v;
}

// The decimal text of a JSON integer or text; empty for anything else.
std::string idText(const Json::Value& v) {
  // A negative number is neither unsigned nor text, so it ends as empty text, which `liveUser`
  // refuses.
  if (v.isUInt64()) return std::to_string(v.asUInt64());
  if (v.isString()) return v.asString();
  return "";
}

}  // namespace

AccountService::AccountService(MemberService& members, VerifyCodeService& codes) : members_(members), codes_(codes) {}

// The handlers capture `this`, so the service must outlive their use by both listeners.
void AccountService::attach(ScriptedServer& secureListener, ScriptedServer& plainListener) {
  avatarBase_ = plainListener.baseURL();
  avatarServer_ = &plainListener;
  plainListener.setHandler(kSamplePicturePath, [](const RecordedRequest&) { return reply(200, samplePicture(), "image/png"); });
  secureListener.setHandler(kUserInfoPath, [this](const RecordedRequest& r) {
    const std::string kind = r.param("request");
    if (kind == "city") return cityList(r);
    if (kind == "set") return changeProfile(r);
    return reply(404, "", "text/plain");
  });
  plainListener.setHandler(kRecommendedPath, [this](const RecordedRequest& r) { return recommended(r); });
  plainListener.setHandler(kSelectPath, [this](const RecordedRequest& r) { return select(r); });
  plainListener.setHandler(kUploadPath, [this](const RecordedRequest& r) { return upload(r); });
}

void AccountService::requireCodeForChanges(uint64_t userId, const std::string& verifyType) {
  std::lock_guard<std::mutex> guard(m_);
  // An empty type lifts the requirement. Erasing the entry keeps the map to users who need a code,
  // and `changeProfile` reads a missing entry as none needed.
  if (verifyType.empty()) {
    codeTypes_.erase(userId);
  } else {
    codeTypes_[userId] = verifyType;
  }
}

std::optional<std::string> AccountService::uploadedAvatar(uint64_t userId) {
  std::lock_guard<std::mutex> guard(m_);
  auto found = uploads_.find(userId);
  if (found == uploads_.end()) return std::nullopt;
  return found->second;
}

std::string AccountService::sampleAvatarURL() const { return avatarBase_ + kSamplePicturePath; }

std::vector<std::pair<std::string, std::string>> AccountService::recommendedAvatars() {
  return {{"101", "http://127.0.0.1/avatars/recommended/101.png"},
          {"102", "http://127.0.0.1/avatars/recommended/102.png"},
          {"103", "http://127.0.0.1/avatars/recommended/103.png"}};
}

uint64_t AccountService::liveUser(const std::string& userId, const std::string& sessionId) {
  // The digit check comes before `std::stoull`, which would otherwise read "12abc" as 12 and
  // accept "-1" by wrapping it round.
  if (userId.empty() || sessionId.empty() || userId.find_first_not_of("0123456789") != std::string::npos) return 0;
  uint64_t id = 0;
  // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit range and throws,
  // which counts as no user.
  try {
    id = std::stoull(userId);
  } catch (...) {
    return 0;
  }
  // The session must both belong to this user and be live. Since 0 means failure to the callers,
  // user id "0" can never pass.
  for (const MemberSession& s : members_.sessions(id)) {
    if (s.id == sessionId && s.state == MemberSessionState::Live) return id;
  }
  return 0;
}

Answer AccountService::cityList(const RecordedRequest& request) {
  Json::Value body;
  // The object check must precede the lookups by name below, which JsonCpp does not allow on an
  // array or a plain value.
  if (!readStrictJson(request.body, body) || !body.isObject()) return reply(400, "", "text/plain");
  Json::Value v(Json::objectValue);
  if (liveUser(idText(body["userid"]), body["sessionid"].isString() ? body["sessionid"].asString() : "") == 0) {
    v["result"] = 1;
    v["message"] = "session invalid";
    return accountAnswer(v);
  }
  v["result"] = 0;
  Json::Value cities(Json::objectValue);
  Json::Value hubei(Json::arrayValue);
  hubei.append("武汉");
  hubei.append("宜昌");
  Json::Value guangdong(Json::arrayValue);
  guangdong.append("广州");
  guangdong.append("深圳");
  cities["湖北"] = hubei;
  cities["广东"] = guangdong;
  v["cities"] = cities;
  return accountAnswer(v);
}

Answer AccountService::changeProfile(const RecordedRequest& request) {
  Json::Value body;
  if (!readStrictJson(request.body, body) || !body.isObject()) return reply(400, "", "text/plain");
  Json::Value v(Json::objectValue);
  const uint64_t userId =
      liveUser(idText(body["userid"]), body["sessionid"].isString() ? body["sessionid"].asString() : "");
  if (userId == 0) {
    v["result"] = 1;
    v["message"] = "session invalid";
    return accountAnswer(v);
  }
  std::string codeType;
  {
    // The type is copied out so that the lock is not held during the calls to the other services.
    std::lock_guard<std::mutex> guard(m_);
    auto found = codeTypes_.find(userId);
    if (found != codeTypes_.end()) codeType = found->second;
  }
  if (!codeType.empty()) {
    const std::string key = body["verifykey"].isString() ? body["verifykey"].asString() : "";
    const std::string code = body["verifycode"].isString() ? body["verifycode"].asString() : "";
    // The verification service is asked only when both texts are present. The requirement stays
    // set after a success, so the next change needs a key and code again.
    if (key.empty() || code.empty() || !codes_.consume(key, code)) {
      v["result"] = 204;
      v["message"] = "verify code needed";
      v["verifytype"] = codeType;
      return accountAnswer(v);
    }
  }
  members_.updateAccount(userId, [&](MemberAccount& account) {
    // Looking up an absent member above adds it to `body` as null. Such names are all request
    // members, so they are not taken for profile fields; a profile member that is not text is
    // skipped without an error.
    for (const std::string& name : body.getMemberNames()) {
      if (kRequestMembers.count(name) == 0 && body[name].isString()) account.profile[name] = body[name];
    }
  });
  v["result"] = 0;
  v["message"] = "ok";
  return accountAnswer(v);
}

Answer AccountService::recommended(const RecordedRequest& request) {
  if (liveUser(request.param("userid"), request.param("sessionid")) == 0)
    return accountAnswer(outcome("1", "session invalid"));
  Json::Value v = outcome("0", "ok");
  Json::Value data(Json::arrayValue);
  for (const auto& [id, url] : recommendedAvatars()) {
    Json::Value entry(Json::objectValue);
    entry["id"] = id;
    entry["url"] = base64(url);
    data.append(entry);
  }
  v["data"] = data;
  return accountAnswer(v);
}

Answer AccountService::select(const RecordedRequest& request) {
  std::map<std::string, std::string> form;
  // With repeated names the last part wins. A missing name reads as empty text below, which
  // `liveUser` refuses.
  for (const RecordedPart& part : request.parts) form[part.name] = part.content;
  const uint64_t userId = liveUser(form["userid"], form["sessionid"]);
  if (userId == 0) return accountAnswer(outcome("1", "session invalid"));
  for (const auto& [id, url] : recommendedAvatars()) {
    if (id != form["recommendid"]) continue;
    const std::string chosen = url;
    members_.updateAccount(userId, [&](MemberAccount& account) { account.profile["imgURL"] = chosen; });
    return accountAnswer(outcome("0", "ok"));
  }
  // Reached when "recommendid" is missing or matches no entry; the account is left as it was.
  return accountAnswer(outcome("2", "no such avatar"));
}

Answer AccountService::upload(const RecordedRequest& request) {
  std::map<std::string, std::string> form;
  // Points into the request's own parts, so it holds only during this call; the content is copied
  // into `uploads_` below.
  const RecordedPart* file = nullptr;
  for (const RecordedPart& part : request.parts) {
    if (part.name == "upload_file") {
      file = &part;
    } else {
      form[part.name] = part.content;
    }
  }
  const uint64_t userId = liveUser(form["userid"], form["sessionid"]);
  if (userId == 0) return accountAnswer(outcome("1", "session invalid"));
  if (file == nullptr || file->content.empty()) return accountAnswer(outcome("2", "no picture"));
  {
    // The picture is stored before its address is served or put in the profile, so whoever follows
    // the address finds it. The block ends the lock before the calls that follow.
    std::lock_guard<std::mutex> guard(m_);
    uploads_[userId] = file->content;
  }
  // User 42 gets "/avatars/42.jpg" on every upload, so a new picture replaces the old one at the
  // same address.
  const std::string path = "/avatars/" + std::to_string(userId) + ".jpg";
  const std::string address = avatarBase_ + path;
  // The handler looks the picture up at each request rather than holding a copy, and so serves the
  // latest upload.
  avatarServer_->setHandler(path, [this, userId](const RecordedRequest&) {
    auto picture = uploadedAvatar(userId);
    return picture ? reply(200, *picture, "image/jpeg") : reply(404, "", "text/plain");
  });
  members_.updateAccount(userId, [&](MemberAccount& account) { account.profile["imgURL"] = address; });
  return accountAnswer(outcome("0", "ok"));
}

}  // namespace sandbox
