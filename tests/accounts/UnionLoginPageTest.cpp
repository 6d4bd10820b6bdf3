// The web sign-in page against the sandbox: the operator's pages in the web engine, the partner's
// answers, the session cookies in the shared cookie storage, and the hand-over at the member
// service through the login helper.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <map>

#include "foundation/NSString+X.h"
#include "passport/LoginHelper.h"
#include "accounts/UnionLoginViewController.h"
#include "platform/net/CurlEngine.h"
#include "platform/web/NSHTTPCookieStorage.h"
#include "platform/web/WebDebugLog.h"
#include "service/YJPrivateTools.h"
#include "tests/passport/PassportTestSupport.h"
#include "tests/support/ClientSettings.h"

using sandbox::OperatorSandbox;
using sandbox::WebLoginService;

namespace {

// Pushes UnionLoginViewController onto a real navigation stack, lets it load the sandbox's pages,
// and judges it by what is left behind: requests received, cookies stored, messages heard, the
// toast and the screen on top. A UnionLoginPage test scripts the sandbox first, then calls open,
// waits for either the user information or the page leaving, and calls settle before it reads
// results. HelperWatcher observes the shared login helper and keeps the messages in order, so the
// hand-over can be checked against the overlay. The last test needs no loading and calls
// analyzeQuery directly on a page that is never pushed.
std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  // A toast already taken off its superview counts as no toast, so an old one does not pass for a
  // new prompt.
  return toast && toast->superview() ? toast->text() : "";
}

// The session hand-overs (command 41) the member service received: "userID sessionID" each.
std::vector<std::string> handOvers(OperatorSandbox& services) {
  // An entry joins four fields with spaces: user id, session id, sessionType and
  // sessionFromBusinesstype. The granted sign-in expects the last two to be 0 and 75.
  std::vector<std::string> out;
  for (const auto& r : services.secureServer().requests("/")) {
    Json::Value body;
    Json::Reader().parse(r.body, body);
    // A body that does not parse as an object is skipped here, before the lookup by key, and isInt
    // guards asInt against a missing or non-numeric cmdID.
    if (body.isObject() && body["cmdID"].isInt() && body["cmdID"].asInt() == 41)
      out.push_back(body["userID"].asString() + " " + body["sessionID"].asString() + " " +
                    std::to_string(body["sessionType"].asInt()) + " " +
                    std::to_string(body["sessionFromBusinesstype"].asInt()));
  }
  return out;
}

// The names of the cookies the storage holds, in order.
std::vector<std::string> cookieNames() {
  std::vector<std::string> names;
  for (const auto& c : NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies()) names.push_back(c->name());
  return names;
}

// Hears the login helper and notes whether the page's sign-in overlay showed when it spoke.
class HelperWatcher : public NSObject {
  VELNORIA_OBJECT(HelperWatcher, NSObject)
 public:
  // Set by open to the page under test. It owns the page as well, so TearDown has to reset it
  // along with screen.
  std::shared_ptr<UnionLoginViewController> page;
  std::vector<std::string> heard;
  // A null error means success; an error object of whatever kind is noted as "failed".
  void onLoginResult(const Id& error) { note(error ? "failed" : "signed in"); }
  void onRequestUserInfo() { note("user info"); }
  void note(const std::string& what) {
    // The overlay is looked at while the message is being delivered, because by the end of the
    // test it is hidden and its earlier state can no longer be seen.
    heard.push_back(what + (page && page->loginingView() && page->loginingView()->isShown() ? " (overlay)" : ""));
  }
  // Ties the helper's two delegate messages to the methods above. A message left out of this table
  // would not reach the watcher, and waitForUserInfo would wait in vain.
  static void registerMethods(platform::MethodTable<HelperWatcher>& t) {
    t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult, &HelperWatcher::onLoginResult);
    t.method(LoginHelperDelegate::onRequestUserInfo, &HelperWatcher::onRequestUserInfo);
  }
};

// Holds the page in a window with a plain root controller below it, so that leaving the page shows
// as a pop back to a stack of one.
struct UnionLoginPage : passporttest::PassportFixture {
  OperatorSandbox& services = memberTestServices();
  std::shared_ptr<LoginHelper> helper;
  std::shared_ptr<HelperWatcher> watcher = std::make_shared<HelperWatcher>();
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UnionLoginViewController> screen;
  // Filled by the sink set in SetUp. It serves two ends: a printout when a test fails, and the
  // check that the session id is not logged.
  std::vector<std::string> webLog;

  void SetUp() override {
    testsupport::applyClientSettings(services);
    // Goes back to a default line state, which drops a partner answer set earlier through answer.
    services.setState(sandbox::LineState{});
    helper = LoginHelper::sharedInstance();
    helper->addObserver(watcher);
    platform::web::setWebDebugLogSink([this](const std::string& line) { webLog.push_back(line); });
    nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override {
    // The watcher stops observing first, so messages sent while the screen is torn down are not
    // recorded.
    helper->removeObserver(watcher);
    // The screen is held here, by the watcher and by the navigation stack. All three let go before
    // the idle run, which then finishes work still queued.
    screen.reset();
    watcher->page.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
    if (HasFailure())
      for (const auto& l : webLog) std::fprintf(stderr, "web: %s\n", l.c_str());
    // Only tests that end signed in need this; the member object would otherwise keep its session
    // past the test.
    if (member->isLogined()) signOutForTest();
  }

  void answer(const std::string& partnerAnswer) {
    // Changes this one field and leaves the rest of the line state alone. Call it before open,
    // since opening the page starts the load.
    services.updateState([&](sandbox::LineState& s) { s.webLoginAnswer = partnerAnswer; });
  }
  void open(const std::string& partner, const std::optional<std::string>& title = std::nullopt) {
    // Without a title the page uses its own, "第三方登录"; the Xiaomi test passes one.
    screen = std::make_shared<UnionLoginViewController>(title, partner);
    watcher->page = screen;
    nav->pushViewControllerAnimated(screen, true);
    // Gives the animated push a second of mock time before the test looks at the stack.
    env.fastForwardBy(1);
  }
  // Compares identity, so it turns false as soon as the page is popped, while screen still keeps
  // the object alive for later checks.
  bool shown() const { return nav->topViewController() == screen; }
  // Waits until nothing loads and every transfer has ended.
  void settle() {
    // Both conditions must hold at the same moment. A page without a web view counts as not
    // loading.
    ASSERT_TRUE(env.runUntil([&] {
      auto web = screen->webView();
      return platform::net::CurlEngine::instance().activeCount() == 0 && !(web && web->isLoading());
    }));
    // Handlers queued by the last transfer still have to run before a test reads the outcome.
    env.runUntilIdle();
  }
  void waitForUserInfo() {
    ASSERT_TRUE(env.runUntil([&] {
      // The rfind call with position 0 is a prefix test, so "user info" matches with or without
      // the " (overlay)" suffix. On a timeout the messages heard so far are printed.
      return std::any_of(watcher->heard.begin(), watcher->heard.end(),
                         [](const std::string& h) { return h.rfind("user info", 0) == 0; });
    })) << ::testing::PrintToString(watcher->heard);
  }
};

// Follows the whole successful road: the partner grants, the session cookies are read and deleted,
// the session goes to the member service once, and the user information arrives.
TEST_F(UnionLoginPage, AGrantedSignInHandsTheSessionOverOnceAndLeavesNoCookie) {
  open("qq");
  EXPECT_EQ(screen->title(), "第三方登录");
  EXPECT_EQ(screen->webView()->delegate().get(), screen.get());
  waitForUserInfo();
  // The user information may arrive before the last transfer ends, so the counts below are read
  // only once all is quiet.
  settle();

  const auto sessions = services.webLogin().webSessions();
  ASSERT_EQ(sessions.size(), 1u);
  const std::uint64_t userId = services.webLogin().linkedUserId("qq");
  EXPECT_EQ(sessions[0].userId, userId);
  // The sandbox's own session is the reference: the same user id and session id must come through
  // the cookies into the hand-over unchanged.
  EXPECT_EQ(handOvers(services), std::vector<std::string>{std::to_string(userId) + " " + sessions[0].sessionId + " 0 75"});
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(member->userId(), userId);
  EXPECT_EQ(cookieNames(), std::vector<std::string>{}) << "both cookies deleted";
  // The sign-in overlay showed through the hand-over and went with the user information.
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"signed in (overlay)", "user info (overlay)"}));
  EXPECT_FALSE(screen->loginingView()->isShown());
  EXPECT_FALSE(screen->loadingView()->isShown());
  EXPECT_TRUE(shown()) << "the sign-in screen decides where the user goes next";
  EXPECT_EQ(toastText(), "");

  // The entrance was asked for the partner with R escaped; R is where the pages landed.
  const auto entrance = services.server().requests(WebLoginService::kEntrancePath);
  ASSERT_EQ(entrance.size(), 1u);
  // R carries a query of its own. Unescaped, its first "&" would end the cu parameter after "t=60"
  // and the entrance would see v, p and m as its own parameters.
  EXPECT_EQ(entrance[0].target,
            "/thirdlogin2/entrance.php?partner=qq&step=begin&cu=" +
                NSStringX::URLEncoding(services.baseURL() + "/client_login.html?t=60&v=1.0&p=100&m=1"));
  EXPECT_EQ(screen->webView()->request()->URL, screen->recturlstr());
  // No log line of the engine shows the session.
  for (const auto& l : webLog) EXPECT_EQ(l.find(sessions[0].sessionId), std::string::npos) << l;
}

TEST_F(UnionLoginPage, EveryFailurePromptsAndGoesBackWithoutAHandOver) {
  const struct {
    const char* partnerAnswer;
    const char* what;
  } cases[] = {
      {WebLoginService::kUserIdOnly, "the return page with only \"userid\""},
      {WebLoginService::kRefuse, "the return page without cookies"},
      {WebLoginService::kNoAnswer, "a failed load"},
  };
  // The rounds share one fixture, so the hand-over check in each round also covers the rounds
  // before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the toast of the round before, which has the same text and would let this round pass
    // without a prompt.
    YJPrivateTools::removeNotify();
    answer(c.partnerAnswer);
    open("sina");
    // Leaving the page is the signal waited for, since no message from the helper comes on these
    // roads.
    ASSERT_TRUE(env.runUntil([&] { return !shown(); }));
    settle();
    EXPECT_EQ(toastText(), "第三方登录失败");
    // Only the root controller is left, so the page was popped once and nothing was pushed in its
    // place.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(cookieNames(), std::vector<std::string>{}) << "a cookie found is deleted all the same";
    EXPECT_TRUE(handOvers(services).empty());
    EXPECT_FALSE(screen->loadingView()->isShown());
  }
  EXPECT_FALSE(member->isLogined());
}

TEST_F(UnionLoginPage, AFailedHandOverPromptsAndGoesBack) {
  // The member service refuses the hand-over: the account is locked.
  services.secureServer().enqueue("/", sandbox::reply(200, R"({"errorCode":7})"));
  open("renren");
  ASSERT_TRUE(env.runUntil([&] { return !shown(); }));
  settle();
  EXPECT_EQ(toastText(), "第三方登录失败");
  EXPECT_EQ(watcher->heard, std::vector<std::string>{"failed (overlay)"});
  EXPECT_FALSE(screen->loginingView()->isShown()) << "the overlays go as the screen leaves";
  // The refused request still counts as sent, and a count of one shows that the page did not try
  // again.
  EXPECT_EQ(handOvers(services).size(), 1u);
  EXPECT_FALSE(member->isLogined());
  EXPECT_FALSE(helper->isObserverExists(screen)) << "the screen stopped observing as it went";
}

// This partner starts at the open platform instead of the entrance, returns to D, the site root,
// and is sent on to U, "/user". The session must be handed over from there as it is from R.
TEST_F(UnionLoginPage, TheXiaomiRoadLandsOnTheUserPageWhichIsTakenLikeR) {
  open("xiaomi", std::string("小米账号登录"));
  EXPECT_EQ(screen->title(), "小米账号登录");
  waitForUserInfo();
  settle();
  const std::uint64_t userId = services.webLogin().linkedUserId("xiaomi");
  EXPECT_EQ(member->userId(), userId);
  EXPECT_EQ(handOvers(services).size(), 1u);
  EXPECT_EQ(cookieNames(), std::vector<std::string>{});
  // The final address differs from R, so the hand-over above cannot be owed to a match with R.
  EXPECT_EQ(screen->webView()->request()->URL, services.baseURL() + "/user");
  // The authorisation page asked for, with D escaped, over TLS.
  const auto xiaomi = services.webLogin().openPlatform().requests(WebLoginService::kOpenPlatformPath);
  ASSERT_EQ(xiaomi.size(), 1u);
  EXPECT_EQ(xiaomi[0].target, "/platform?m=BindOauth&redirect_uri=" + NSStringX::URLEncoding(services.baseURL() + "/") +
                                  "&wap=0");
  EXPECT_EQ(services.server().requestCount(WebLoginService::kAccountRootPath), 1u) << "D went on to U";
  EXPECT_TRUE(shown());
}

// Shows that the page compares addresses as text: R begins its query "t=60&v=1.0", while this
// address has "v=1.0&t=60" and is not recognised although the parameters are the same.
TEST_F(UnionLoginPage, APageThatDiffersFromROnlyInItsQueryOrderIsLeftAlone) {
  // The entrance sends the browser to R with its query reordered, with both cookies set.
  const std::string reordered = services.baseURL() + "/client_login.html?v=1.0&t=60&p=100&m=1";
  sandbox::Answer a = sandbox::reply(302, "", "text/html");
  a.headers["Location"] = reordered;
  // Both cookies are present, so a missing hand-over can only come from the address and not from
  // missing session data.
  a.setCookies = {"userid=40001; Path=/", "sessionid=abcdef0123456789; Path=/"};
  services.server().enqueue(WebLoginService::kEntrancePath, a);
  open("qq");
  settle();
  EXPECT_EQ(screen->webView()->request()->URL, reordered);
  EXPECT_TRUE(shown());
  EXPECT_EQ(toastText(), "");
  EXPECT_EQ(cookieNames(), (std::vector<std::string>{"userid", "sessionid"})) << "not read, not deleted";
  EXPECT_TRUE(handOvers(services).empty());
  EXPECT_FALSE(screen->loadingView()->isShown());
}

TEST_F(UnionLoginPage, ALoadCancelledByTheNextNeitherPromptsNorLeaves) {
  // The partner's page keeps the first load waiting; a newer load cancels it.
  services.server().hold(WebLoginService::kPartnerPath);
  open("qq");
  // The first load must be under way before the next one starts, or there would be nothing to
  // cancel.
  ASSERT_TRUE(env.runUntil([&] { return services.server().heldCount(WebLoginService::kPartnerPath) == 1; }));
  EXPECT_TRUE(screen->loadingView()->isShown()) << "shown while a page loads";
  screen->webView()->loadRequestURL(services.baseURL() + "/pages/index.html");
  // The held answer is not released here; the wait can end only because the cancelled transfer no
  // longer counts as active.
  settle();
  // A failed load would prompt and pop the page, as the failure cases show. The cancellation must
  // not be taken for one.
  EXPECT_TRUE(shown());
  EXPECT_EQ(toastText(), "");
  EXPECT_EQ(screen->webView()->request()->URL, services.baseURL() + "/pages/index.html");
  EXPECT_FALSE(screen->loadingView()->isShown());
}

struct UnionLoginQuery : passporttest::PassportFixture {};

TEST_F(UnionLoginQuery, AnalyzeQueryKeepsKeyValuePiecesAndSkipsTheRest) {
  // In the second case the empty piece and "flag" have no "=" and are dropped. "b=x=y" is cut at
  // its first "=", giving "x=y", while "=v" keeps an empty key and "c=" an empty value.
  const struct {
    std::string query;
    std::map<std::string, std::string> kept;
  } cases[] = {
      {"userid=42&sessionid=ab", {{"userid", "42"}, {"sessionid", "ab"}}},
      {"a=1&&flag&b=x=y&=v&c=", {{"a", "1"}, {"b", "x=y"}, {"", "v"}, {"c", ""}}},
      {"", {}},
      {"no-equals", {}},
  };
  for (const auto& c : cases) {
    // A new page for each case, so that pairs from an earlier query cannot remain in its
    // dictionary.
    auto page = std::make_shared<UnionLoginViewController>(std::nullopt, "qq");
    page->analyzeQuery(c.query);
    std::map<std::string, std::string> kept;
    // Copied into a sorted map, which makes the comparison independent of the order of allKeys.
    for (const auto& key : page->loginInfoDict()->allKeys())
      kept[key] = platform::stringValue(page->loginInfoDict()->objectForKey(key));
    EXPECT_EQ(kept, c.kept) << c.query;
  }
}

}  // namespace
