// The sandbox's jump service and broadband-account unbinding page over loopback HTTP, with the
// member service's sessions and the line state.
#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/Transfers.h"

namespace {

// Every test starts with one live session of the member user, whose jump key opens the web
// session. The line state and the web sessions belong to this sandbox, so tests do not affect each
// other.
struct UnbindService : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  std::string jumpKey;

  void SetUp() override {
    operatorServices.memberService().issueSession(sandbox::MemberService::kMemberUserId, 75);
    auto sessions = operatorServices.memberService().sessions(sandbox::MemberService::kMemberUserId);
    // A fatal check in SetUp keeps the test body from running, so no test goes on with a missing
    // session or an empty key.
    ASSERT_EQ(sessions.size(), 1u);
    jumpKey = sessions[0].jumpKey;
    ASSERT_FALSE(jumpKey.empty());
  }

  // One request, redirects not followed.
  platform::net::TransferResult send(const std::string& pathAndQuery, const std::string& cookie = "",
                                     const std::string& method = "GET") {
    platform::net::TransferRequest request;
    request.method = method;
    // The jump service has a listener of its own.
    request.url = (pathAndQuery.rfind("/jump/", 0) == 0 ? operatorServices.jumpBaseURL() : operatorServices.baseURL()) +
                  pathAndQuery;
    // The tests read the 302 itself, with its Location and Set-Cookie; following the redirect
    // would replace them with the answer of the page behind it.
    request.followRedirects = false;
    request.timeoutSeconds = 10;
    if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
    if (method == "POST") request.body = "confirm=1";
    return testsupport::transferAndWait(env, request);
  }
  // Signs a web session in through the jump service: the cookie line to send with it.
  std::string webSession() {
    // u1 is put last and unencoded, as the jump service takes the rest of the query as the
    // address.
    auto r = send("/jump/?jump_key=" + jumpKey + "&u1=" + operatorServices.baseURL() + "/unbind_mobile/");
    const std::string setCookie = testsupport::headerOf(r, "Set-Cookie");
    // Keeps the part before the attributes: "unbind_session=ab; Path=/" gives "unbind_session=ab",
    // the form a Cookie header needs.
    return setCookie.substr(0, setCookie.find(';'));
  }
  // Reads the binding as a client would meet it: the upgrade answers 722 while the line is bound
  // to another account and 0 once it is free.
  int upgradeErrno() {
    auto r = send("/v2/upgrade?peerid=P&userid=10001&user_type=1");
    Json::Value v;
    Json::Reader().parse(r.body, v);
    return v["errno"].asInt();
  }
};

TEST_F(UnbindService, TheJumpServiceSignsAWebSessionInAndRedirectsToTheRestOfTheQuery) {
  // The address carries an "&" of its own, so a plain split of the query at "&" would lose
  // referfrom; the Location check below would show that.
  const std::string page = operatorServices.baseURL() + "/unbind_mobile/?channel=ios&referfrom=zbqs_ios_unbundling01";
  // The key may come percent-encoded: its first character as "%XX".
  char first[4];
  // "%%" prints one percent sign and "%02X" two digits, so 'a' becomes "%61"; with the terminator
  // that fills the four bytes. The cast keeps a negative char from being widened into more digits.
  std::snprintf(first, sizeof first, "%%%02X", static_cast<unsigned char>(jumpKey[0]));
  auto r = send("/jump/?jump_key=" + std::string(first) + jumpKey.substr(1) + "&u1=" + page);
  EXPECT_EQ(r.status, 302) << r.body;
  EXPECT_EQ(testsupport::headerOf(r, "Location"), page) << "the page's own query stays with it";
  const std::string setCookie = testsupport::headerOf(r, "Set-Cookie");
  EXPECT_EQ(setCookie.rfind("unbind_session=", 0), 0u) << setCookie;
  EXPECT_NE(setCookie.find("Path=/"), std::string::npos);
  EXPECT_EQ(operatorServices.webSessionUsers(), std::vector<std::uint64_t>{sandbox::MemberService::kMemberUserId});
  ASSERT_EQ(operatorServices.jumpService().requests("/jump/").size(), 1u);
  // The recorded parameter is the decoded one, so it equals the plain key even though the request
  // spelled its first character as an escape.
  EXPECT_EQ(operatorServices.jumpService().requests("/jump/")[0].param("jump_key"), jumpKey);

  // Within the session the page asks for the dialog; without one it is a plain 200 page.
  auto signedIn = send("/unbind_mobile/?channel=ios&referfrom=x", setCookie.substr(0, setCookie.find(';')));
  EXPECT_EQ(signedIn.status, 200);
  EXPECT_NE(signedIn.body.find("showDialog"), std::string::npos);
  EXPECT_NE(signedIn.body.find("'delete'"), std::string::npos);
  auto probe = send("/unbind_mobile/?channel=ios&referfrom=x");
  EXPECT_EQ(probe.status, 200);
  EXPECT_EQ(probe.body.find("showDialog"), std::string::npos);
  // A cookie of the right name with an id that no jump handed out is treated like no session at
  // all.
  auto stranger = send("/unbind_mobile/", "unbind_session=0123456789abcdef0123456789abcdef");
  EXPECT_EQ(stranger.body.find("showDialog"), std::string::npos);
}

TEST_F(UnbindService, TheJumpServiceRefusesBadKeysAndAddresses) {
  const std::string page = operatorServices.baseURL() + "/unbind_mobile/";
  operatorServices.memberService().issueSession(sandbox::MemberService::kNonMemberUserId, 75);
  ASSERT_FALSE(operatorServices.memberService().sessions(sandbox::MemberService::kNonMemberUserId).empty());
  // The key is copied while the session still exists, then the session is ended, which leaves a
  // key that was once good for the refusal table.
  const std::string otherKey = operatorServices.memberService().sessions(sandbox::MemberService::kNonMemberUserId)[0].jumpKey;
  operatorServices.memberService().endSessions(sandbox::MemberService::kNonMemberUserId, 1);
  // Each row has one fault. The 403 rows pair a good address with an empty, absent, unknown or
  // ended key; the 400 rows pair the good key with an address that is absent, not http or
  // relative.
  const struct {
    std::string query;
    long status;
  } cases[] = {
      {"jump_key=&u1=" + page, 403},
      {"u1=" + page, 403},
      {"jump_key=nosuchkey&u1=" + page, 403},
      {"jump_key=" + otherKey + "&u1=" + page, 403},  // a session that has ended
      {"jump_key=" + jumpKey, 400},
      {"jump_key=" + jumpKey + "&u1=javascript:alert(1)", 400},
      {"jump_key=" + jumpKey + "&u1=/unbind_mobile/", 400},
  };
  for (const auto& c : cases) {
    auto r = send("/jump/?" + c.query);
    EXPECT_EQ(r.status, c.status) << c.query;
    // A refusal must not leave a cookie behind, and the check after the loop confirms that no web
    // session was opened on the server side either.
    EXPECT_EQ(testsupport::headerOf(r, "Set-Cookie"), "") << c.query;
  }
  EXPECT_TRUE(operatorServices.webSessionUsers().empty());
}

TEST_F(UnbindService, UnbindingClearsTheBoundLineUnlessTheStateMakesItFail) {
  operatorServices.updateState([](sandbox::LineState& s) { s.boundToAnotherAccount = true; });
  EXPECT_EQ(upgradeErrno(), 722);
  const std::string cookie = webSession();

  // Without a web session, or by GET, nothing is unbound.
  EXPECT_NE(send("/unbind_mobile/unbind", "", "POST").body.find(R"({"errorCode":401,"errorMsg":"请先登录"})"),
            std::string::npos);
  // The cookie is valid here, so the 401 is due to the GET alone.
  EXPECT_NE(send("/unbind_mobile/unbind", cookie).body.find(R"("errorCode":401)"), std::string::npos);
  EXPECT_TRUE(operatorServices.state().boundToAnotherAccount);

  operatorServices.updateState([](sandbox::LineState& s) {
    s.unbindErrorCode = 1003;
    s.unbindErrorMessage = "解绑失败，请稍后再试";
  });
  auto failed = send("/unbind_mobile/unbind", cookie, "POST");
  EXPECT_NE(failed.body.find(R"({"errorCode":1003,"errorMsg":"解绑失败，请稍后再试"})"), std::string::npos) << failed.body;
  EXPECT_NE(failed.body.find("userAccountUnbind"), std::string::npos);
  // A failed unbinding must leave the state as it was, which is checked both directly and through
  // the upgrade answer.
  EXPECT_TRUE(operatorServices.state().boundToAnotherAccount);
  EXPECT_EQ(upgradeErrno(), 722);

  // Only the code is reset; the failure text stays in the state, yet the answer below carries the
  // success text, so the message follows the code.
  operatorServices.updateState([](sandbox::LineState& s) { s.unbindErrorCode = 0; });
  auto done = send("/unbind_mobile/unbind", cookie, "POST");
  EXPECT_NE(done.body.find(R"({"errorCode":0,"errorMsg":"解绑成功"})"), std::string::npos) << done.body;
  EXPECT_FALSE(operatorServices.state().boundToAnotherAccount);
  EXPECT_EQ(upgradeErrno(), 0);
}

// An HTML parser ends a script element at "</script>" even inside a string literal. Written as
// "<\/script>" the text means the same to JavaScript but no longer closes the element.
TEST_F(UnbindService, TheResultPageKeepsItsScriptClosed) {
  const std::string page = sandbox::OperatorSandbox::unbindResultPage(R"({"errorMsg":"</script><b>"})");
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);
  EXPECT_NE(page.find(R"(<\/script><b>)"), std::string::npos);
}

}  // namespace
