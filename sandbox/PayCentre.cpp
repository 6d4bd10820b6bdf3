/*
 * Serves the pay centre's pages on one listener and the cashier's on another. attach() binds the
 * paths; the entrance goes through verify(), which asks the member service for the user's sessions
 * and looks for a live one with the id sent, while the other handlers return fixed HTML.
 */
#include "sandbox/PayCentre.h"

#include <cerrno>
#include <cstdlib>

#include "sandbox/WebPages.h"

namespace sandbox {
namespace {

Answer page(const std::string& title, const std::string& body) {
  return reply(200,
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                   "</title>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n",
               "text/html; charset=utf-8");
}

// A user id as the client sends it: unsigned decimal digits, no more than 20.
bool userIdOf(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // Twenty digits can exceed 64 bits: 99999999999999999999 makes strtoull set errno, which is
  // cleared beforehand so that an older error is not taken for this one. On refusal `out` keeps
  // its value.
  if (errno != 0 || value == 0) return false;
  out = value;
  return true;
}

}  // namespace

Answer PayCentre::verify(const RecordedRequest& r) {
  uint64_t userId = 0;
  const std::string sessionId = r.param("sessionid");
  if (userIdOf(r.param("userid"), userId) && !sessionId.empty()) {
    for (const auto& session : members_.sessions(userId))
      if (session.id == sessionId && session.state == MemberSessionState::Live)
        return WebPages::pageAnswer("/pages/paycentre.html");
  }
  // A malformed user id, an empty session id and a session that is unknown or not live all end
  // here with the same redirect.
  Answer a = reply(302, "<html><body>moved</body></html>", "text/html; charset=utf-8");
  a.headers["Location"] = kLoginPagePath;
  return a;
}

void PayCentre::attach(ScriptedServer& centre, ScriptedServer& cashier) {
  centre.setHandler(kLoginPath, [this](const RecordedRequest& r) { return verify(r); });
  centre.setHandler(kLoginPagePath, [](const RecordedRequest&) {
    return page("登录", "<form action=\"/login/verify2\" method=\"get\"><input name=\"userid\"></form>");
  });
  centre.setHandler(kPaySuccessPath, [](const RecordedRequest&) { return page("支付成功", "<p>支付成功</p>"); });
  cashier.setHandler(kCashierPayPath, [](const RecordedRequest&) { return page("收银台", "<p>确认付款</p>"); });
  cashier.setHandler(kCashierResultPath, [](const RecordedRequest&) { return page("支付结果", "<p>查询中</p>"); });
}

}  // namespace sandbox
