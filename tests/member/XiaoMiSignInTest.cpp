// Sign-in through a Xiaomi account through the member facade against the sandbox's open-auth
// service: a bound account signs in at once with its token, a new one after the binding page;
// the results of the Xiaomi library and of the service; and the binding page's redirects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/IOSSDKXiaoMiOauthViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/services/MiPassport.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIWindow.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

// Turns each login result into a line such as "login 169", so that codes and their order can be
// compared as text.
class XiaoMiHeard : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(XiaoMiHeard, NSObject)
 public:
  std::vector<std::string> lines;
  void onLoginResult(int result) override { lines.push_back("login " + std::to_string(result)); }
};

// From -1 to -18 the code is 150 minus the result, so -17 gives 167. Other values fall back to
// 150, zero and positive ones included. By the same sum -19 would give 169, the code that a
// cancelled sign-in reports.
TEST(XiaoMiCodes, ServiceResultsMapToTheXiaomiRange) {
  const std::vector<std::pair<int, int>> cases = {{-1, 151}, {-2, 152}, {-17, 167}, {-18, 168}, {-19, 150},
                                                  {5, 150},  {0, 150},  {104, 150}, {105, 150}};
  for (const auto& [result, code] : cases) EXPECT_EQ(ZjMemberIosAdapter::xiaomiErrorCode(result), code) << result;
  platform::testkit::TestEnvironment env;
  // This code has no text of its own and gets the general one, "unknown error".
  EXPECT_EQ(ZjMemberIosAdapter::instance()->statusMessageWith(152), "未知错误");
}

// The settings are made from the running services, so the order of the members matters. The member
// facade is the shared instance: SetUp starts its core and TearDown stops it around each test.
struct XiaoMiSignIn : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  sandbox::OpenAuthService& openAuth = services.openAuthService();
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  std::shared_ptr<XiaoMiHeard> heard = std::make_shared<XiaoMiHeard>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  // How many lines nextLine has handed out. When it equals the number of lines heard, no result is
  // left unread.
  size_t consumed = 0;

  void SetUp() override {
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
    member->addObserver(heard);
    // The root controller must be on screen, because the binding page is presented from it.
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override { member->uninitZjMember(); }

  // Gives the results one at a time in the order they came. If none arrives it records a failure
  // and returns "(none)" rather than reading past the end.
  std::string nextLine() {
    EXPECT_TRUE(env.runUntil([&] { return heard->lines.size() > consumed; })) << "no result";
    return heard->lines.size() > consumed ? heard->lines[consumed++] : "(none)";
  }
  // Null while nothing is presented, and also when the presented controller is of another class.
  std::shared_ptr<IOSSDKXiaoMiOauthViewController> page() {
    return std::dynamic_pointer_cast<IOSSDKXiaoMiOauthViewController>(root->presentedViewController());
  }
  // Until the binding page is shown with its page loaded.
  void waitForPage() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(env.runUntil([&] { return page() != nullptr; })) << "no binding page";
    // Asking for the view makes the controller load it, and with it the web view that the next
    // wait looks at.
    page()->view();
    ASSERT_TRUE(env.runUntil([&] { return page()->oauthWebView() && !page()->oauthWebView()->isLoading(); }));
    env.fastForwardBy(1);  // the animated presentation
  }
  // The token sign-in the member service received last.
  Json::Value lastTokenSignIn() {
    // Each match overwrites the one before, so the last command 43 remains; the value stays null
    // when there was none.
    Json::Value body;
    for (const auto& c : membertest::commandsOf(services.secureServer()))
      if (c.cmd == 43) body = c.body;
    return body;
  }
};

// Follows the short path: the Xiaomi library gives a code, the open-auth service answers it with a
// token, and the member service signs in with that token.
TEST_F(XiaoMiSignIn, ABoundAccountSignsInAtOnceWithItsToken) {
  const uint64_t userId = openAuth.bindAccount("alice");
  ASSERT_TRUE(member->xiaomiLoginXmFrom(root, "velnoria app&1"));
  auto passport = member->xiaomiPassport();
  // The library must have been asked before authorise can stand in for the user's consent.
  ASSERT_TRUE(passport && passport->asked());
  EXPECT_EQ(passport->appId(), zjmember::settings::value(zjmember::settings::kXiaoMiAppId));
  EXPECT_EQ(passport->redirectUrl(), services.secureBaseURL() + "/platform");
  EXPECT_EQ(passport->permissions(), std::nullopt);

  ASSERT_TRUE(MiPassport::authorise("alice"));
  EXPECT_EQ(nextLine(), "login 0");
  EXPECT_EQ(member->userId(), userId);
  // A bound account must not bring up the binding page.
  EXPECT_EQ(page(), nullptr);
  // The target is compared only up to the code, whose value the test does not fix. In the from
  // text the space becomes %20 and the ampersand %26; a bare ampersand would end the parameter
  // early.
  const auto request = services.secureServer().requests(sandbox::OpenAuthService::kPath).at(0);
  EXPECT_EQ(request.target.substr(0, request.target.find("&code=")),
            "/platform?m=BindOauthSession&op=getInfo&from=velnoria%20app%261");
  // The service's numeric "third_id" signs in as its decimal text.
  const Json::Value body = lastTokenSignIn();
  EXPECT_EQ(body["thirdType"], "xm");
  // Compared with text, so a token passed on as a JSON number would fail here.
  EXPECT_EQ(body["thirdID"], "12345");
  EXPECT_EQ(openAuth.thirdId("alice"), 12345u);
}

// Follows the long path: the service does not know the account, so the sign-in waits for the
// binding page and goes on when its redirect brings the token.
TEST_F(XiaoMiSignIn, ANewAccountSignsInAfterTheBindingPage) {
  ASSERT_TRUE(member->xiaomiLoginXmFrom(root, std::nullopt));
  ASSERT_TRUE(MiPassport::authorise("carol"));
  waitForPage();
  EXPECT_EQ(openAuth.checked().at(0).from, "") << "a nil from text is sent empty";
  auto shown = page();
  // A search allowed to match only at position 0 is a prefix test; the ticket after it varies.
  EXPECT_EQ(shown->webUrl().rfind(services.secureBaseURL() + "/platform/bind?ticket=", 0), 0u);
  // Showing the page links nothing; the link is made by the page's own bindAccount.
  EXPECT_EQ(openAuth.linkedUserId("carol"), 0u);

  // The user binds: the service redirects on its own host with the token.
  shown->oauthWebView()->stringByEvaluatingJavaScriptFromString("bindAccount()");
  EXPECT_EQ(nextLine(), "login 0");
  env.fastForwardBy(1);  // the animated dismissal
  EXPECT_EQ(root->presentedViewController(), nullptr);
  ASSERT_NE(openAuth.linkedUserId("carol"), 0u);
  EXPECT_EQ(member->userId(), openAuth.linkedUserId("carol"));
  EXPECT_EQ(lastTokenSignIn()["thirdID"], std::to_string(openAuth.thirdId("carol")));
  // The redirect and the closing of the page together report one result, not two.
  EXPECT_EQ(heard->lines.size(), 1u);
}

// Leaving the binding page reports 169, the same code as a cancellation inside the Xiaomi library.
TEST_F(XiaoMiSignIn, TheBackButtonCancels) {
  ASSERT_TRUE(member->xiaomiLoginXmFrom(root, "velnoria"));
  ASSERT_TRUE(MiPassport::authorise("dave"));
  waitForPage();
  page()->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(nextLine(), "login 169");
  env.fastForwardBy(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_FALSE(member->isLogined());
}

// Runs the failures one after another on the same facade, so each case also shows that the one
// before left it ready for a new sign-in.
TEST_F(XiaoMiSignIn, LibraryAndServiceOutcomesThatEndTheSignIn) {
  // The service's -17 must surface as 167, by the mapping tested above.
  openAuth.refuseAccount("bob", -17);
  sandbox::Answer notJson = sandbox::reply(200, "<html>", "text/html");
  struct Case {
    const char* what;
    std::function<bool()> answer;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"cancelled", [] { return MiPassport::cancel(); }, "login 169"},
      {"token expired", [] { return MiPassport::expireToken(); }, "login 170"},
      {"library failure", [] { return MiPassport::fail(); }, "login 150"},
      {"refused by the service", [] { return MiPassport::authorise("bob"); }, "login 167"},
      {"service unavailable",
       [&] {
         // Queued before authorise, since the request that authorise sets off is the one that
         // takes this answer.
         services.secureServer().enqueue(sandbox::OpenAuthService::kPath, sandbox::reply(500, "{}"));
         return MiPassport::authorise("erin");
       },
       "login 150"},
      {"answer not JSON",
       [&] {
         services.secureServer().enqueue(sandbox::OpenAuthService::kPath, notJson);
         return MiPassport::authorise("erin");
       },
       "login 150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(member->xiaomiLoginXmFrom(root, "velnoria"));
    // The outcome comes only after the sign-in was started, because it answers the pending
    // question.
    ASSERT_TRUE(c.answer());
    EXPECT_EQ(nextLine(), c.line);
    env.runUntilIdle();
    // Each attempt ends with exactly one result; a second line would also be taken for the next
    // case's.
    EXPECT_EQ(heard->lines.size(), consumed);
  }
  EXPECT_FALSE(member->isLogined());
  // Without a core nothing is asked, and a late code goes nowhere.
  ASSERT_TRUE(member->xiaomiLoginXmFrom(root, "velnoria"));
  // Stops the core while the library still waits for the user, so the code given below arrives
  // after the stop.
  member->uninitZjMember();
  EXPECT_FALSE(member->xiaomiLoginXmFrom(root, "velnoria"));
  // Counted before the late code; the same count afterwards proves that it was not passed to the
  // service.
  const size_t asked = openAuth.checked().size();
  ASSERT_TRUE(MiPassport::authorise("alice"));
  env.runUntilIdle();
  EXPECT_EQ(openAuth.checked().size(), asked);
}

// Feeds addresses straight to the page's load check. The token is handed over only for an https
// address whose host is the open-auth host and whose query holds all three values.
TEST_F(XiaoMiSignIn, OnlyAnHttpsLoadOnTheOpenAuthHostHandsTheTokenOver) {
  const std::string host = services.secureBaseURL();  // https://127.0.0.1:<port>
  struct Case {
    std::string url;
    std::optional<std::vector<std::string>> handed;  // sign, third_id, mi_token
  };
  // The path does not matter and values stay escaped, as "t%201" shows. Of a repeated name the
  // last counts: sign=old&sign=s2 gives s2. A pair with two equals signs is not taken, so
  // "sign=s1=x" leaves the sign missing. The host must match as a host; finding it inside the
  // query is not enough.
  const std::vector<Case> cases = {
      {host + "/platform/bound?sign=s1&third_id=77&mi_token=t%201", std::vector<std::string>{"s1", "77", "t%201"}},
      {host + "/platform/bound?sign=s1&mi_token=t1", std::nullopt},
      {host + "/platform/bound?sign=s1=x&third_id=77&mi_token=t1", std::nullopt},
      {host + "/x?sign=old&sign=s2&third_id=77&mi_token=t1", std::vector<std::string>{"s2", "77", "t1"}},
      {"https://127.0.0.2:1/platform/bound?sign=s1&third_id=77&mi_token=t1", std::nullopt},
      {"https://evil.example/?u=127.0.0.1&sign=s1&third_id=77&mi_token=t1", std::nullopt},
      {"http://127.0.0.1:" + std::to_string(services.secureServer().port()) +
           "/platform/bound?sign=s1&third_id=77&mi_token=t1",
       std::nullopt},
      {"velnoria://127.0.0.1/?sign=s1&third_id=77&mi_token=t1", std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<NSDictionary>> handed;
    auto page = std::make_shared<IOSSDKXiaoMiOauthViewController>(
        host + "/platform/bind", [&](const std::shared_ptr<NSDictionary>& info) { handed.push_back(info); });
    UIWebView web;
    // The load itself goes ahead for all these addresses; handing over the token is a side effect
    // and does not block it.
    EXPECT_TRUE(page->webViewShouldStartLoadWithRequestNavigationType(web, c.url, UIWebViewNavigationTypeOther))
        << c.url;
    if (!c.handed) {
      EXPECT_TRUE(handed.empty()) << c.url;
      continue;
    }
    // Checked before the first element is read, and it also rules out a double hand-over.
    ASSERT_EQ(handed.size(), 1u) << c.url;
    EXPECT_EQ(platform::stringValue(handed[0]->objectForKey("sign")), (*c.handed)[0]);
    EXPECT_EQ(platform::stringValue(handed[0]->objectForKey("third_id")), (*c.handed)[1]);
    EXPECT_EQ(platform::stringValue(handed[0]->objectForKey("mi_token")), (*c.handed)[2]);
  }
}

}  // namespace
