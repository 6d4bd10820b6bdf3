#pragma once
// The operator's services on two loopback listeners. The plain one (`server()`) serves the
// speed-up portal (PortalService.h: portal query and the line's interface requests, whose
// address the portal hands back as this very listener), the log-control configuration, the log upload, the renewal
// reminder, the request-statistics report, the pay and receipt services (PayService.h), and the
// static file host's help document. Its default state is a working line: 20 Mbit/s
// now, 50 attainable, trials and upgrades that succeed. The HTTPS one (`secureServer()`, the
// sandbox's test CA) serves the member service's commands ("POST /", see MemberService.h) and the
// registration gateway ("/regapi", RegisterGateway.h), whose accounts are the member service's. Both
// serve the web pages of the sandbox's pages folder under "/pages/".
//
// The portal's paths take both client generations' forms: parameters in any order, in the raw
// or the standard encoding, user ids as numbers or texts, "os" with "-" or "_".
//
// Tests change the state, or script single answers on either listener (queued answers come
// before the services' own), and read every request from its log, as it was sent. The line state
// has a JSON form (LineState.h); a running sandbox is steered through its control path
// (ControlServer.h).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "sandbox/LineState.h"
#include "sandbox/AccountService.h"
#include "sandbox/AlipaySignService.h"
#include "sandbox/OpenAuthService.h"
#include "sandbox/MemberService.h"
#include "sandbox/PayCentre.h"
#include "sandbox/PayService.h"
#include "sandbox/SandboxClock.h"
#include "sandbox/PortalService.h"
#include "sandbox/RawListener.h"
#include "sandbox/QRCodeLoginService.h"
#include "sandbox/RegisterGateway.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/SignInGatewayService.h"
#include "sandbox/VerifyCodeService.h"
#include "sandbox/WebLoginService.h"

namespace sandbox {

// A request-statistics report the service accepted: its records in batch order, each the fields
// sent for it by their names without the index ("url", "errorcode", ..., "uid", "mac").
struct StatReport {
  int count = 0;  // "cnt"
  std::vector<std::map<std::string, std::string>> records;
};

class OperatorSandbox {
 public:
  // `memberStateFolder`: where the member service keeps its key pair, accounts and sessions;
  // empty: nowhere (a fresh service).
  explicit OperatorSandbox(ScriptedServer::Scheme scheme = ScriptedServer::Scheme::Http,
                           const std::string& memberStateFolder = "");
  // Stops both listeners before the services their handlers reach go.
  ~OperatorSandbox();
  OperatorSandbox(const OperatorSandbox&) = delete;
  OperatorSandbox& operator=(const OperatorSandbox&) = delete;
  ScriptedServer& server() { return server_; }
  std::string baseURL() const { return server_.baseURL(); }
  ScriptedServer& secureServer() { return secureServer_; }
  std::string secureBaseURL() const { return secureServer_.baseURL(); }
  MemberService& memberService() { return memberService_; }
  PayService& payService() { return payService_; }
  // The clock the services date what they write by (SandboxClock.h): the real one until a time is
  // handed to it.
  SandboxClock& clock() { return clock_; }
  // The pay centre's web pages (on the plain listener) and the Alipay cashier's pay pages (on
  // the HTTPS listener), PayCentre.h.
  PayCentre& payCentre() { return payCentre_; }
  RegisterGateway& registerGateway() { return registerGateway_; }
  // The verification-code service (three plain listeners of its own) and the account interface
  // (on the HTTPS listener) with the avatar server (on the plain one).
  VerifyCodeService& verifyCodeService() { return verifyCodeService_; }
  AccountService& accountService() { return accountService_; }
  // The QR-code sign-in server and its confirmation page, on the HTTPS listener.
  QRCodeLoginService& qrCodeLoginService() { return qrCodeLoginService_; }

  // The sign-in gateway of outside accounts (WeChat, Alipay, Weibo, QQ), on the plain listener.
  SignInGatewayService& signInGateway() { return signInGateway_; }
  // The Alipay sign service, on the plain listener, and the open-auth service of Xiaomi accounts
  // with its binding page, on the HTTPS listener.
  AlipaySignService& alipaySignService() { return alipaySignService_; }
  OpenAuthService& openAuthService() { return openAuthService_; }

  // The web sign-in pages of partner accounts (QQ, Sina Weibo, Renren): the sign-in gateway's
  // entrance, the partner's page and callback, the account centre's return page R and the
  // dynamic account host's D and U, on the plain listener; the Xiaomi authorisation page on an
  // HTTPS listener of its own. The line state's "web_login_answer" picks the partner's answer.
  WebLoginService& webLogin() { return webLogin_; }

  // The speed-up portal (PortalService.h), on the plain listener, and the line state it serves.
  PortalService& portal() { return portal_; }
  LineState state();
  void setState(const LineState& s);
  // Changes the state in one step with the services that change it (an upgrade counts a trial).
  void updateState(const std::function<void(LineState&)>& change);

  // The reports "/report" accepted, in arrival order. It accepts a POST with an empty body whose
  // query is "cnt", then per record its indexed fields and "uid" and "mac"; anything else gets
  // 400. A test refuses reports by queuing answers on server() for "/report".
  std::vector<StatReport> statReports();

  // The speed test's download file: `totalBytes` of filler at `bytesPerSecond` (real time);
  // by default 64 MiB at 4 MiB a second. A test scripts its own pieces by queuing an answer with
  // a BodyStream for kSpeedTestPath on server().
  static constexpr const char* kSpeedTestPath = "/speedtest/download.bin";
  void setDownload(std::uint64_t totalBytes, std::uint64_t bytesPerSecond);
  // The IP-information service ("/service/getIpInfo2.php?ip=myip"): the caller's address with
  // the line's province as its region, this city, and the line's carrier as its "isp".
  static constexpr const char* kIpInfoPath = "/service/getIpInfo2.php";
  void setIpCity(const std::string& city);
  // The help document the static file host serves at kHelpDocumentPath ("text/xml"): a few
  // tips, each a "node_name" title and a "node_value" text, indented with tabs.
  static constexpr const char* kHelpDocumentPath = "/activity/zebqo_helpnode_config_v2.xml";
  static const std::string& helpDocument();
  // The promotion list ("/mobile_promote/manage/self_gets" on the interface API host): by
  // default a "new_year_gift" activity running from 7 days before the sandbox's today to 30 days
  // after (local calendar days, "yyyy-MM-dd") and a banner activity. A test scripts other replies
  // by queuing answers for kActivityPath on server().
  static constexpr const char* kActivityPath = "/mobile_promote/manage/self_gets";
  struct PromotionDates {
    std::string start, end;
  };
  PromotionDates newYearGiftDates() const;

  // The user-feedback service ("POST /feedback"): a JSON object {"appkey": text, "feedback":
  // {"content": text, "contact": {text: text}, "remark": {text: text}}} ("contact" and "remark"
  // may be left out, nothing else may be added) is recorded and answered 200 with {"ok":true};
  // anything else gets 400 and is not recorded. A test refuses messages by queuing answers on
  // server() for kFeedbackPath.
  static constexpr const char* kFeedbackPath = "/feedback";
  struct FeedbackMessage {
    std::string appKey;
    Json::Value feedback;  // the message as sent
  };
  std::vector<FeedbackMessage> feedbackMessages();

  // The broadband-account unbinding: the pages on the plain listener (the broadband-account host
  // of the client's settings), the jump service on a listener of its own (`jumpService()`, the
  // jump host), since its address parameter holds a second "?", which the scripted server's
  // HTTP library refuses. The jump service "GET /jump/?jump_key=K&u1=ADDRESS" signs a web
  // page in: K (percent-encoded) must be the jump key of a live session of the member service;
  // it then sets the web session cookie kWebSessionCookie and redirects (302) to ADDRESS, the
  // rest of the query as sent, which must be an http or https address. A missing or unknown
  // key gets 403, another address 400.
  // The unbinding page "GET /unbind_mobile/" answers 200 always; within a web session it is the
  // page of the pages folder's "unbind_mobile.html": it asks the application through the bridge
  // for "showDialog" on load, and its handler "delete" posts its form to kUnbindPath. That
  // unbinds (the line state's bound_to_another_account is cleared) unless the state's
  // unbind_error says otherwise, and answers unbindResultPage() with {"errorCode": 0,
  // "errorMsg": "解绑成功"} or the state's code and message; without a web session it reports
  // {"errorCode": 401, "errorMsg": "请先登录"}. Upgrades answer 722 while the line is bound to
  // another account.
  static constexpr const char* kJumpPath = "/jump/";
  static constexpr const char* kUnbindPagePath = "/unbind_mobile/";
  static constexpr const char* kUnbindPath = "/unbind_mobile/unbind";
  static constexpr const char* kWebSessionCookie = "unbind_session";
  // A page that reports the result (a JSON object's text, put in as it is) to the application
  // as "userAccountUnbind" once it has the bridge. Tests queue such pages for kUnbindPath.
  static std::string unbindResultPage(const std::string& resultJson);
  RawListener& jumpService() { return jumpService_; }
  std::string jumpBaseURL() const { return jumpService_.baseURL(); }
  // The user ids of the web sessions the jump service opened, in order.
  std::vector<std::uint64_t> webSessionUsers();

  // The settings that point every base address of the client at this sandbox: its addresses,
  // the member service's server lists and RSA modulus, and the CA file of its HTTPS listener.
  // A test sets them in its process's settings (tests/support/ClientSettings.h), never in the
  // environment.
  std::map<std::string, std::string> clientSettings() const;

 private:
  Answer json(const std::string& body) const;
  Answer report(const RecordedRequest& r);
  Answer feedback(const RecordedRequest& r);
  Answer jump(const RecordedRequest& r);
  Answer unbind(const RecordedRequest& r);
  // The user of the request's web session cookie, 0 for none.
  std::uint64_t webSessionUser(const RecordedRequest& r);
  ScriptedServer server_;
  ScriptedServer secureServer_{ScriptedServer::Scheme::Https};
  VerifyCodeService verifyCodeService_;
  SandboxClock clock_;
  MemberService memberService_;  // judges memberships by clock_
  PayService payService_{memberService_, clock_};
  PayCentre payCentre_{memberService_};
  RegisterGateway registerGateway_{memberService_};
  AccountService accountService_{memberService_, verifyCodeService_};
  QRCodeLoginService qrCodeLoginService_{memberService_};
  SignInGatewayService signInGateway_{memberService_};
  AlipaySignService alipaySignService_;
  OpenAuthService openAuthService_{memberService_};
  PortalService portal_{&clock_};  // times trials by clock_
  std::mutex m_;  // guards what follows
  std::vector<StatReport> statReports_;
  std::vector<FeedbackMessage> feedbackMessages_;
  std::map<std::string, std::uint64_t> webSessions_;  // cookie value to user id
  std::vector<std::uint64_t> webSessionUsers_;
  // After the state it reads, which it thus outlives on no listener's thread.
  WebLoginService webLogin_{memberService_, [this] { return state(); }};
  // Last, so that it stops first: its handler reaches what stands above.
  RawListener jumpService_{[this](const RecordedRequest& r) { return jump(r); }};
  std::uint64_t downloadBytes_ = 64ull << 20, downloadRate_ = 4ull << 20;
  std::string ipCity_ = "广州";
};

}  // namespace sandbox
