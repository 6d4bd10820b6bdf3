#pragma once
// The operator's web sign-in pages for partner accounts (QQ, Sina Weibo, Renren, Xiaomi), as the
// application's web sign-in page meets them. On the sandbox's plain listener (the sign-in
// gateway, account centre and dynamic account hosts of the client's settings):
//
//   GET /thirdlogin2/entrance.php?partner=P&step=begin&cu=ADDRESS
//       302 to the partner's authorisation page; 400 for another partner or step, or a "cu"
//       that is no http or https address
//   GET /thirdlogin2/partner.php?partner=P&cu=ADDRESS      the partner's page, which answers as
//       the line state's "web_login_answer" says: "grant" and "userid_only" 302 to the callback
//       with a one-time code, "refuse" 302 to the callback with "error=access_denied",
//       "no_answer" closes the connection without an answer
//   GET /thirdlogin2/callback.php?partner=P&code=C&cu=ADDRESS
//       a code the partner page gave out (each serves once) makes a web session: a new live
//       session of the member account linked to the partner (made at its first sign-in), in
//       business type 75, the one the member service accepts for the hand-over (session type 0,
//       from business type 75). The answer sets "userid" and "sessionid" (Path "/"; only "userid"
//       with "userid_only") and redirects (302) to ADDRESS. A refusal or an unknown code
//       redirects there without cookies.
//   GET /client_login.html   the account centre's return page R: a small page
//   GET /                    the dynamic account root D: 302 to "/user" while a web session
//                            exists (the request's "userid" and "sessionid" cookies name a live
//                            session of that user), else a small page
//   GET /user                the user page U: a small page
//
// and on an HTTPS listener of its own (`openPlatform()`, the open platform's host), whose
// "/platform" another service's binding request also uses on the shared HTTPS listener:
//
//   GET /platform?m=BindOauth&redirect_uri=ADDRESS&wap=0   the Xiaomi authorisation: 302 to its
//       partner page ("xiaomi"), which lands on ADDRESS (D) as above; 400 for another "m" or an
//       address that is no http or https address. The partner page and callback are served here
//       too, so the whole Xiaomi road runs on this listener until it lands.
//
// Cookies are set for the host alone (127.0.0.1 in the sandbox), so every listener of the
// sandbox sees them, as the operator's pages share their domain.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/LineState.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

class MemberService;

class WebLoginService {
 public:
  static constexpr const char* kEntrancePath = "/thirdlogin2/entrance.php";
  static constexpr const char* kPartnerPath = "/thirdlogin2/partner.php";
  static constexpr const char* kCallbackPath = "/thirdlogin2/callback.php";
  static constexpr const char* kReturnPagePath = "/client_login.html";
  static constexpr const char* kAccountRootPath = "/";
  static constexpr const char* kUserPagePath = "/user";
  static constexpr const char* kOpenPlatformPath = "/platform";
  // The business type of the web sessions.
  static constexpr int32_t kBusinessType = 75;

  // The partner's answers ("web_login_answer" of the line state).
  static constexpr const char* kGrant = "grant";
  static constexpr const char* kUserIdOnly = "userid_only";
  static constexpr const char* kRefuse = "refuse";
  static constexpr const char* kNoAnswer = "no_answer";
  static const std::vector<std::string>& answers();

  // `state` reads the sandbox's line state (the partner's answer).
  WebLoginService(MemberService& members, std::function<LineState()> state);
  WebLoginService(const WebLoginService&) = delete;
  WebLoginService& operator=(const WebLoginService&) = delete;

  // Serves the gateway, partner, callback, R, D and U paths on the listener.
  void attach(ScriptedServer& listener);

  ScriptedServer& openPlatform() { return openPlatform_; }
  std::string openPlatformBaseURL() const { return openPlatform_.baseURL(); }

  // The member account linked to the partner (0 before its first sign-in).
  uint64_t linkedUserId(const std::string& partner);
  // The member sessions the callback made, in order.
  struct WebSession {
    std::string partner;
    uint64_t userId = 0;
    std::string sessionId;
  };
  std::vector<WebSession> webSessions();

 private:
  Answer entrance(const RecordedRequest& r);
  Answer partnerPage(const RecordedRequest& r);
  Answer callback(const RecordedRequest& r);
  Answer accountRoot(const RecordedRequest& r);
  Answer xiaomiPage(const RecordedRequest& r);
  uint64_t linkAccount(const std::string& partner);

  MemberService& members_;
  std::function<LineState()> state_;
  std::mutex m_;  // guards what follows
  uint64_t nextUserId_ = 40001;
  std::map<std::string, uint64_t> links_;        // partner to member user id
  std::map<std::string, std::string> codes_;     // one-time code to partner
  std::vector<WebSession> webSessions_;
  // Last, so that it stops first: its handlers reach what stands above.
  ScriptedServer openPlatform_{ScriptedServer::Scheme::Https};
};

}  // namespace sandbox
