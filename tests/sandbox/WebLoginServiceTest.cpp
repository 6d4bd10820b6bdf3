// The sandbox's web sign-in pages over loopback HTTP(S), one hop at a time: the gateway's
// entrance, the partner's answers, the callback's web session at the member service, the return
// pages, and the Xiaomi authorisation page on its own HTTPS listener.
#include <gtest/gtest.h>
#include <stdlib.h>


#include "platform/Foundation.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/Digests.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/Transfers.h"
#include "sandbox/TestCA.h"

using sandbox::WebLoginService;

namespace {

// The order of the fields counts: base needs the running sandbox and returnPage needs base. The
// return address has a query with "&" of its own, so it must be encoded whenever it is passed as a
// parameter.
struct WebLoginServiceTest : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  std::string base = operatorServices.baseURL();
  std::string returnPage = base + "/client_login.html?t=60&v=1.0&p=100&m=1";

  // The HTTPS listener uses a certificate of the test authority, so its file has to be set before
  // the first request; the destructor takes the setting back so that it does not reach other
  // tests.
  WebLoginServiceTest() { platform::Settings::set("VELNORIA_CA_FILE", sandbox::TestCA::instance().caFile()); }
  ~WebLoginServiceTest() override { platform::Settings::withhold("VELNORIA_CA_FILE"); }

  // One request, redirects not followed.
  platform::net::TransferResult send(const std::string& url, const std::string& cookie = "") {
    platform::net::TransferRequest request;
    request.url = url;
    request.followRedirects = false;
    request.timeoutSeconds = 10;
    if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
    return testsupport::transferAndWait(env, request);
  }
  // A sign-in may set two cookies in one answer, so all headers of that name are gathered rather
  // than the first one.
  static std::vector<std::string> setCookies(const platform::net::TransferResult& r) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r.headers)
      if (k == "Set-Cookie") out.push_back(v);
    return out;
  }
  // Follows the redirects from `url` (relative ones against the address they came from) and
  // keeps what each hop set: the addresses visited and the cookies as one Cookie line.
  struct Road {
    std::vector<std::string> visited;
    std::string cookies;
    long lastStatus = 0;  // 0: no answer
  };
  // Stops at the first answer that is not a 302 or has no Location, and after ten requests at the
  // latest, so a redirect loop ends too. Cookies passed in are sent from the first hop on and stay
  // in the result.
  Road follow(std::string url, std::string cookies = "") {
    Road road;
    for (int hop = 0; hop < 10; ++hop) {
      // Noted before the request is sent, so an address that never answers still counts as
      // visited.
      road.visited.push_back(url);
      auto r = send(url, cookies);
      road.lastStatus = r.status;
      // Drops the attributes and joins the pairs: "userid=5; Path=/" followed by "sessionid=ab;
      // Path=/" gives "userid=5; sessionid=ab".
      for (const auto& line : setCookies(r)) cookies += (cookies.empty() ? "" : "; ") + line.substr(0, line.find(';'));
      const std::string location = testsupport::headerOf(r, "Location");
      if (r.status != 302 || location.empty()) break;
      if (location[0] == '/') url = url.substr(0, url.find('/', url.find("//") + 2)) + location;
      else url = location;
    }
    road.cookies = cookies;
    return road;
  }
  std::string entrance(const std::string& partner, const std::string& back) {
    return base + WebLoginService::kEntrancePath + "?partner=" + partner + "&step=begin&cu=" + sandbox::percentEncoded(back);
  }
  void answer(const std::string& a) {
    operatorServices.updateState([&](sandbox::LineState& s) { s.webLoginAnswer = a; });
  }
};

TEST_F(WebLoginServiceTest, AGrantedSignInSetsBothCookiesOfALiveMemberSessionAndReturns) {
  const Road road = follow(entrance("qq", returnPage));
  // The four stops are the entrance, the partner, the callback and the return page. The check is
  // fatal since the stops are read by index.
  ASSERT_EQ(road.visited.size(), 4u) << ::testing::PrintToString(road.visited);
  EXPECT_EQ(road.visited[1].rfind(base + "/thirdlogin2/partner.php?partner=qq&cu=", 0), 0u);
  EXPECT_EQ(road.visited[2].rfind(base + "/thirdlogin2/callback.php?partner=qq&code=", 0), 0u);
  EXPECT_EQ(road.visited[3], returnPage) << "back at cu exactly";
  EXPECT_EQ(road.lastStatus, 200);

  const std::uint64_t userId = operatorServices.webLogin().linkedUserId("qq");
  ASSERT_NE(userId, 0u);
  const auto sessions = operatorServices.webLogin().webSessions();
  ASSERT_EQ(sessions.size(), 1u);
  // Comparing the whole line fixes the order of the two cookies and shows that no hop set another
  // one.
  EXPECT_EQ(road.cookies, "userid=" + std::to_string(userId) + "; sessionid=" + sessions[0].sessionId);
  const auto member = operatorServices.memberService().sessions(userId);
  ASSERT_EQ(member.size(), 1u);
  EXPECT_EQ(member[0].id, sessions[0].sessionId);
  EXPECT_EQ(member[0].businessType, 75);
  EXPECT_EQ(member[0].state, sandbox::MemberSessionState::Live);

  // The same partner signs the same member in again; a code serves once.
  const Road again = follow(entrance("qq", returnPage));
  EXPECT_EQ(operatorServices.webLogin().linkedUserId("qq"), userId);
  ASSERT_GE(again.visited.size(), 3u);
  // The third stop of the second sign-in is its callback address, whose code that sign-in has
  // already used up.
  const Road replay = follow(again.visited[2]);
  EXPECT_EQ(replay.cookies, "") << "a used code makes no session";
  EXPECT_EQ(replay.visited.back(), returnPage);
}

TEST_F(WebLoginServiceTest, ThePartnersAnswerFollowsTheState) {
  // A refusal takes the full road back to the return page but sets nothing. Without an answer the
  // road ends at the partner, the second stop.
  const struct {
    const char* answer;
    std::string cookies;  // names set on the way
    std::size_t hops;
  } cases[] = {
      {WebLoginService::kUserIdOnly, "userid", 4},
      {WebLoginService::kRefuse, "", 4},
      {WebLoginService::kNoAnswer, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer(c.answer);
    const Road road = follow(entrance("renren", returnPage));
    ASSERT_EQ(road.visited.size(), c.hops);
    // Cuts the line at its first "=", so "userid=5" gives "userid"; the id itself differs from run
    // to run and is not compared.
    std::string names = road.cookies.empty() ? "" : road.cookies.substr(0, road.cookies.find('='));
    EXPECT_EQ(names, c.cookies);
    // One side is made a std::string so that the texts are compared, not two pointers.
    if (c.answer == std::string(WebLoginService::kNoAnswer)) EXPECT_EQ(road.lastStatus, 0) << "closed without an answer";
    else EXPECT_EQ(road.visited.back(), returnPage);
  }
  // A state of another value is refused.
  sandbox::LineState s;
  Json::Value change;
  change["web_login_answer"] = "maybe";
  EXPECT_NE(sandbox::lineStateFromJson(change, s), "");
  // The refused change leaves the value a new state starts with.
  EXPECT_EQ(s.webLoginAnswer, "grant");
}

TEST_F(WebLoginServiceTest, BadRequestsAreRefused) {
  const std::string partner = base + WebLoginService::kPartnerPath;
  const std::string xiaomi = operatorServices.webLogin().openPlatformBaseURL() + WebLoginService::kOpenPlatformPath;
  // Each row departs from a good request in one point: an unknown partner, another step, an
  // address that is not http, none at all, a relative one, another m, or an ftp redirect address.
  const struct {
    std::string url;
    long status;
  } cases[] = {
      {entrance("wechat", returnPage), 400},
      {base + "/thirdlogin2/entrance.php?partner=qq&step=end&cu=" + sandbox::percentEncoded(returnPage), 400},
      {entrance("qq", "javascript:alert(1)"), 400},
      {base + "/thirdlogin2/entrance.php?partner=qq&step=begin", 400},
      {partner + "?partner=qq&cu=/client_login.html", 400},
      {xiaomi + "?m=BindOauthSession&redirect_uri=" + sandbox::percentEncoded(base + "/") + "&wap=0", 400},
      {xiaomi + "?m=BindOauth&redirect_uri=ftp%3A%2F%2Fx&wap=0", 400},
  };
  for (const auto& c : cases) {
    auto r = send(c.url);
    EXPECT_EQ(r.status, c.status) << c.url;
    // A refused request sets no cookie, and after the loop the server must hold no web session.
    EXPECT_TRUE(setCookies(r).empty()) << c.url;
  }
  EXPECT_TRUE(operatorServices.webLogin().webSessions().empty());
}

TEST_F(WebLoginServiceTest, TheXiaomiPageLandsOnTheAccountRootWhichGoesOnToTheUserPageWithinASession) {
  const std::string root = base + "/";
  const Road road = follow(operatorServices.webLogin().openPlatformBaseURL() +
                           "/platform?m=BindOauth&redirect_uri=" + sandbox::percentEncoded(root) + "&wap=0");
  // The number of stops on the way is left open; the last two are read from the end of the road,
  // which is why only a minimum is asserted.
  ASSERT_GE(road.visited.size(), 5u) << ::testing::PrintToString(road.visited);
  EXPECT_EQ(road.visited[road.visited.size() - 2], root);
  EXPECT_EQ(road.visited.back(), base + "/user");
  EXPECT_NE(operatorServices.webLogin().linkedUserId("xiaomi"), 0u);

  // Without a web session, or with one that has ended, D is a page of its own.
  EXPECT_EQ(send(root).status, 200);
  const auto session = operatorServices.webLogin().webSessions().at(0);
  EXPECT_EQ(send(root, road.cookies).status, 302);
  // The browser's cookies are unchanged, so the step from 302 to 200 shows that the root page asks
  // the member service whether the session is still live.
  operatorServices.memberService().endSessions(session.userId, 1);
  EXPECT_EQ(send(root, road.cookies).status, 200);
  EXPECT_EQ(send(root, "userid=1; sessionid=" + session.sessionId).status, 200) << "another user's id";
}

}  // namespace
