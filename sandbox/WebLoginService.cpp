/*
 * Plays a partner sign-in as a chain of redirects: entrance, partnerPage, callback, then the
 * address in "cu", which each step checks and passes on. partnerPage stores a one-time code in
 * codes_; callback redeems it, finds or makes the member account through linkAccount, has the
 * member service issue a session and hands it over as cookies, which accountRoot later checks
 * against that service. Handlers on different listeners share this state under m_, which is held
 * only for short stretches because linkAccount locks it too.
 */
#include "sandbox/WebLoginService.h"

#include <algorithm>
#include <cstdlib>

#include "sandbox/CookieHeader.h"
#include "sandbox/MemberService.h"
#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"

namespace sandbox {
namespace {

const std::vector<std::string>& partners() {
  static const std::vector<std::string> kPartners = {"qq", "sina", "renren", "xiaomi"};
  return kPartners;
}

bool isPartner(const std::string& partner) {
  return std::find(partners().begin(), partners().end(), partner) != partners().end();
}

bool isWebAddress(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// title and text go into the HTML unescaped, so they must be markup-free; the callers here pass
// fixed texts.
Answer page(int status, const std::string& title, const std::string& text) {
  return reply(status,
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                   "</title>\n</head>\n<body><p>" + text + "</p></body>\n</html>\n",
               "text/html; charset=utf-8");
}

Answer redirect(const std::string& location) {
  Answer a = page(302, "跳转中", "moved");
  a.headers["Location"] = location;
  return a;
}

}  // namespace

const std::vector<std::string>& WebLoginService::answers() {
  static const std::vector<std::string> kAnswers = {kGrant, kUserIdOnly, kRefuse, kNoAnswer};
  return kAnswers;
}

WebLoginService::WebLoginService(MemberService& members, std::function<LineState()> state)
    : members_(members), state_(std::move(state)) {
  // The redirects between the steps give a path without a host, so the browser stays on the
  // listener it started on. This one therefore needs the partner page and the callback as well.
  openPlatform_.setHandler(kPartnerPath, [this](const RecordedRequest& r) { return partnerPage(r); });
  openPlatform_.setHandler(kCallbackPath, [this](const RecordedRequest& r) { return callback(r); });
  openPlatform_.setHandler(kOpenPlatformPath, [this](const RecordedRequest& r) { return xiaomiPage(r); });
}

// The handlers keep a pointer to this object, so it must outlive the listener's use of them.
void WebLoginService::attach(ScriptedServer& listener) {
  listener.setHandler(kEntrancePath, [this](const RecordedRequest& r) { return entrance(r); });
  listener.setHandler(kPartnerPath, [this](const RecordedRequest& r) { return partnerPage(r); });
  listener.setHandler(kCallbackPath, [this](const RecordedRequest& r) { return callback(r); });
  listener.setHandler(kReturnPagePath,
                      [](const RecordedRequest&) { return page(200, "账号中心", "登录完成，正在返回应用"); });
  listener.setHandler(kAccountRootPath, [this](const RecordedRequest& r) { return accountRoot(r); });
  listener.setHandler(kUserPagePath, [](const RecordedRequest&) { return page(200, "我的账号", "账号信息"); });
}

Answer WebLoginService::entrance(const RecordedRequest& r) {
  const std::string partner = r.param("partner"), back = r.param("cu");
  if (!isPartner(partner) || r.param("step") != "begin" || !isWebAddress(back))
    return page(400, "登录失败", "bad request");
  // "cu" is encoded again at each hop; otherwise an & in the address would end the parameter early
  // and cut off the rest.
  return redirect(std::string(kPartnerPath) + "?partner=" + percentEncoded(partner) + "&cu=" + percentEncoded(back));
}

Answer WebLoginService::partnerPage(const RecordedRequest& r) {
  const std::string partner = r.param("partner"), back = r.param("cu");
  if (!isPartner(partner) || !isWebAddress(back)) return page(400, "授权失败", "bad request");
  // Read once per request, so the tests below judge the same answer even if the line state changes
  // meanwhile.
  const std::string answer = state_().webLoginAnswer;
  if (answer == kNoAnswer) {
    Answer a;
    a.dropConnection = true;
    return a;
  }
  std::string next = std::string(kCallbackPath) + "?partner=" + percentEncoded(partner);
  if (answer == kRefuse) {
    next += "&error=access_denied";
  } else {
    // Reached for every answer other than a refusal or a dropped connection, "userid_only"
    // included: what sets that one apart is decided in callback.
    const std::string code = randomHex(8);
    std::lock_guard<std::mutex> g(m_);
    codes_[code] = partner;
    next += "&code=" + code;
  }
  return redirect(next + "&cu=" + percentEncoded(back));
}

Answer WebLoginService::callback(const RecordedRequest& r) {
  const std::string partner = r.param("partner"), back = r.param("cu");
  if (!isWebAddress(back)) return page(400, "登录失败", "bad request");
  bool granted = false;
  {
    // Finding and erasing the code under one lock makes it serve once, even for two simultaneous
    // requests. A code shown with the wrong partner is not erased and stays valid for its own.
    std::lock_guard<std::mutex> g(m_);
    auto it = codes_.find(r.param("code"));
    if (it != codes_.end() && it->second == partner) {
      granted = true;
      codes_.erase(it);
    }
  }
  Answer a = redirect(back);
  if (!granted || !r.param("error").empty()) return a;
  // Called with m_ released, because linkAccount takes it itself.
  const uint64_t userId = linkAccount(partner);
  const std::string sessionId = members_.issueSession(userId, kBusinessType);
  {
    std::lock_guard<std::mutex> g(m_);
    webSessions_.push_back({partner, userId, sessionId});
  }
  a.setCookies.push_back("userid=" + std::to_string(userId) + "; Path=/");
  // The line state is asked anew here, so a change since the partner page counts. With
  // "userid_only" the session is still issued and recorded; just its cookie is left out.
  if (state_().webLoginAnswer != kUserIdOnly) a.setCookies.push_back("sessionid=" + sessionId + "; Path=/");
  return a;
}

Answer WebLoginService::accountRoot(const RecordedRequest& r) {
  const std::string header = r.header("Cookie");
  const std::string userId = cookieValue(header, "userid"), sessionId = cookieValue(header, "sessionid");
  if (!userId.empty() && !sessionId.empty()) {
    // strtoull stops at the first non-digit, so "40001x" would look up user 40001; comparing the
    // id as text with the whole cookie turns such a value down.
    for (const auto& s : members_.sessions(std::strtoull(userId.c_str(), nullptr, 10)))
      if (s.id == sessionId && s.state == MemberSessionState::Live && std::to_string(s.userId) == userId)
        return redirect(kUserPagePath);
  }
  return page(200, "账号中心", "请先登录");
}

Answer WebLoginService::xiaomiPage(const RecordedRequest& r) {
  const std::string back = r.param("redirect_uri");
  if (r.param("m") != "BindOauth" || !isWebAddress(back)) return page(400, "授权失败", "bad request");
  return redirect(std::string(kPartnerPath) + "?partner=xiaomi&cu=" + percentEncoded(back));
}

uint64_t WebLoginService::linkAccount(const std::string& partner) {
  // One lock for the look-up and the new account: two first sign-ins make one account. The
  // member service never calls back into this service.
  std::lock_guard<std::mutex> g(m_);
  auto it = links_.find(partner);
  if (it != links_.end()) return it->second;
  MemberAccount member;
  while (members_.account(nextUserId_)) ++nextUserId_;
  // Ids already taken were skipped above: if 40001 exists, the new account gets 40002 and the next
  // search starts at 40003.
  member.userId = nextUserId_++;
  member.name = partner + "_web_user";
  member.password = randomHex(8);
  member.profile["nickName"] = partner + "_web_user";
  members_.addAccount(member);
  links_[partner] = member.userId;
  return member.userId;
}

uint64_t WebLoginService::linkedUserId(const std::string& partner) {
  std::lock_guard<std::mutex> g(m_);
  // Uses find rather than [], which would store a 0 for the partner that linkAccount would then
  // take for an existing link.
  auto it = links_.find(partner);
  return it == links_.end() ? 0 : it->second;
}

std::vector<WebLoginService::WebSession> WebLoginService::webSessions() {
  std::lock_guard<std::mutex> g(m_);
  return webSessions_;
}

}  // namespace sandbox
