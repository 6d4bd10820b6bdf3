// The unbinding screen against the sandbox: the probe, the jump service, the real page in the
// web engine with its bridge messages, and the result it posts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "accounts/UnbundingViewController.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/home/Settings.h"
#include "platform/net/CurlEngine.h"
#include "platform/web/WebDebugLog.h"
#include "service/YJPrivateTools.h"
#include "tests/passport/PassportTestSupport.h"
#include "tests/support/ClientSettings.h"

using sandbox::OperatorSandbox;

namespace {

// The source open() uses by default; the address test passes its own to check the escaping.
constexpr const char* kSource = "zbqs_ios_unbundling01";

// What an observer of "UnbindlingResult" saw, and the state of the screens when it did.
struct Heard {
  std::string result;         // the object as JSON
  // Taken inside the callback, because reading the stack after the wait could not tell whether the
  // post came before or after the pop.
  std::size_t screens = 0;    // screens on the navigation stack
  std::string toast;          // the notice showing
};

// Fragments are allowed so that a bare string or number also becomes text. A nil object gives
// "nil" and one that cannot be serialized gives "?", so neither is mistaken for a JSON result.
std::string toJSON(const Id& v) {
  if (!v) return "nil";
  auto d = NSJSONSerialization::dataWithJSONObjectOptionsError(v, NSJSONWritingFragmentsAllowed);
  return d ? d->toString() : "?";
}

std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

struct UnbindingPage : passporttest::PassportFixture {
  // A reference to the shared sandbox, not a copy: state, queued replies and settings changed by a
  // test are seen by the servers, so SetUp has to put the line state back.
  OperatorSandbox& services = memberTestServices();
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UnbundingViewController> screen;
  std::vector<Heard> heard;
  // The token returned on registration; TearDown needs it to take the observer off.
  Id observer;
  // Collected in every test but printed only when one fails. The address test also searches it for
  // the jump key.
  std::vector<std::string> webLog;

  void SetUp() override {
    testsupport::applyClientSettings(services);
    services.setState(sandbox::LineState{});
    MemberTestAccount user;
    user.signedIn = true;
    user.userId = 77;
    user.isVip = MemberVipStatuses::active;
    signInForTest(user);
    // Cleared after the sign-in, so the request counts start from zero when the screen opens.
    services.server().clearLog();
    platform::web::setWebDebugLogSink([this](const std::string& line) { webLog.push_back(line); });
    // With no queue given, the block runs synchronously inside the post. That is what makes the
    // recorded stack and toast the state at that very moment.
    observer = NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
        kUnbindlingResultNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& n) {
          // The observer is registered before the navigation controller exists, hence the check
          // for null.
          heard.push_back({toJSON(n->object()), nav ? nav->viewControllers().size() : 0, toastText()});
        });
    nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override {
    // Goes first because the block captures the fixture and must not run while its members are
    // being released.
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    // Index 0 is "取消" in the unbinding dialog, so closing a leftover one does not confirm an
    // unbinding.
    for (auto& alert : UIModalAlert::shownAlerts()) alert->dismissWithClickedButtonIndexAnimated(0, false);
    screen.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
    if (HasFailure())
      for (const auto& l : webLog) std::fprintf(stderr, "web: %s\n", l.c_str());
    signOutForTest();
  }

  // Builds a new controller on each call and gives the animated push a second to end. The network
  // work may still be going on afterwards, so callers wait with waitForDialog() or settle().
  void open(const std::string& source = kSource) {
    screen = std::make_shared<UnbundingViewController>(source);
    nav->pushViewControllerAnimated(screen, true);
    env.fastForwardBy(1);
  }
  // Null when no alert is up and also when the topmost one is of another kind.
  std::shared_ptr<UIAlertView> alert() { return std::dynamic_pointer_cast<UIAlertView>(UIModalAlert::topmostAlert()); }
  // Waits for the page to ask for its dialog.
  void waitForDialog() {
    // The dialog is raised by the loaded page, so its appearance proves that the probe, the jump
    // and the page load have all succeeded. A failed wait ends only this helper, not the calling
    // test.
    ASSERT_TRUE(env.runUntil([&] { return alert() != nullptr; })) << "no dialog";
  }
  // Waits until nothing is loading and every transfer has ended.
  void settle() {
    // Both conditions are needed, as the probe is a transfer of its own while the page belongs to
    // the web engine. The web view may be null, which counts as not loading.
    ASSERT_TRUE(env.runUntil([&] {
      auto web = screen->webview();
      return platform::net::CurlEngine::instance().activeCount() == 0 && !(web && web->isLoading());
    }));
    // Runs what the last transfer left in the queue, such as the switch to the refresh view.
    env.runUntilIdle();
  }
  // Checks both views, since the refresh view must take the page's place and not lie over it.
  bool refreshShown() { return !screen->refreshView()->isHidden() && screen->webview()->isHidden(); }
  // Counts the probe and the page itself, as both ask for the same path: a complete opening adds
  // 2, a probe that fails on the server adds 1.
  std::size_t probes() { return services.server().requestCount(OperatorSandbox::kUnbindPagePath); }
  std::size_t unbinds() { return services.server().requestCount(OperatorSandbox::kUnbindPath); }
};

TEST_F(UnbindingPage, OpenedWithoutANetworkItCoversTheScreenAndWaitsForTheRefreshButton) {
  // Set before the screen opens, so the opening itself meets the missing network.
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::None));
  open();
  EXPECT_EQ(screen->title(), "账号解绑");
  ASSERT_TRUE(screen->noNetView()->superview());
  UILabel* text = nullptr;
  for (const auto& v : screen->noNetView()->subviews())
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) text = l.get();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "当前无网络连接，请检查您的网络");
  EXPECT_TRUE(refreshShown());
  EXPECT_FALSE(screen->loadingView()->isShown());
  // Gives a delayed request five seconds to appear before the empty log is taken as proof.
  env.fastForwardBy(5);
  EXPECT_EQ(services.server().requests().size(), 0u) << "nothing is requested";

  // The first tap takes the cover away; the refresh button loads the page.
  ASSERT_EQ(screen->noNetView()->gestureRecognizers().size(), 1u);
  auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(screen->noNetView()->gestureRecognizers()[0]);
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->numberOfTapsRequired(), 1u);
  // The network is still off at this tap, which shows that it only removes the cover. Loading
  // starts with the refresh button after the network is back.
  ASSERT_TRUE(tap->simulateTap());
  EXPECT_FALSE(screen->noNetView()->superview());
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "home", "00:11"));
  ASSERT_TRUE(screen->refreshButton()->simulateTap());
  EXPECT_TRUE(screen->loadingView()->isShown());
  waitForDialog();
  EXPECT_EQ(probes(), 2u) << "the probe, then the page after the jump";
  EXPECT_FALSE(screen->webview()->isHidden());
  EXPECT_TRUE(screen->refreshView()->isHidden());
  EXPECT_FALSE(screen->loadingView()->isShown());
}

TEST_F(UnbindingPage, AFailedProbeShowsTheRefreshViewAndATapProbesAgain) {
  // Answered 500, and refused (nothing listens at the broadband-account host's address).
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "500");
    services.server().clearLog();
    // The jump service keeps its own log, which clearing the server's log does not empty. Jumps
    // are therefore compared with the count at the start of the case.
    const std::size_t jumpsBefore = services.jumpService().requests(OperatorSandbox::kJumpPath).size();
    if (refused)
      platform::Settings::set("VELNORIA_BROADBAND_ACCOUNT_URL", "http://127.0.0.1:9");
    else
      services.server().enqueue(OperatorSandbox::kUnbindPagePath, sandbox::reply(500, "oops", "text/html"));
    open();
    settle();
    EXPECT_TRUE(refreshShown());
    EXPECT_FALSE(screen->loadingView()->isShown());
    // A refused connection never reaches the sandbox, so it counts 0, while the 500 was answered
    // there and counts 1.
    EXPECT_EQ(probes(), refused ? 0u : 1u);
    EXPECT_EQ(services.jumpService().requests(OperatorSandbox::kJumpPath).size(), jumpsBefore)
        << "no jump after a failed probe";
    // Puts the broadband address back after the refused case, so the tap on the refresh button can
    // succeed.
    testsupport::applyClientSettings(services);
    ASSERT_TRUE(screen->refreshButton()->simulateTap());
    waitForDialog();
    EXPECT_EQ(services.jumpService().requests(OperatorSandbox::kJumpPath).size(), jumpsBefore + 1);
    alert()->tapButtonWithTitle("取消");
    nav->popViewControllerAnimated(false);
    env.runUntilIdle();
  }
}

TEST_F(UnbindingPage, TheJumpAddressCarriesTheKeyAndThePageAsBuilt) {
  const std::string base = services.baseURL();
  const std::string jumpBase = services.jumpBaseURL();
  const std::string jumpKey = member->jumpKey().value_or("");
  // An empty key would also spoil the log check at the end, because searching for an empty string
  // finds it in every line.
  ASSERT_FALSE(jumpKey.empty());
  // The space, "&" and "=" would break the query if left as they are; they become %20, %26 and
  // %3D.
  open("zbqs ios&x=1");
  const std::string page = base + "/unbind_mobile/?channel=ios&referfrom=zbqs%20ios%26x%3D1";
  EXPECT_EQ(screen->unbindPageURL(), page);
  // The page address follows "u1=" without a second round of escaping: %20 does not become %2520,
  // and its own "&referfrom" stays a plain "&".
  EXPECT_EQ(screen->jumpURL(), jumpBase + "/jump/?jump_key=" + jumpKey + "&u1=" + page);
  waitForDialog();
  const auto jumps = services.jumpService().requests(OperatorSandbox::kJumpPath);
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0].target, "/jump/?jump_key=" + jumpKey + "&u1=" + page);
  const auto pages = services.server().requests(OperatorSandbox::kUnbindPagePath);
  // The order is fixed: the probe comes first, and the web engine's request after the jump second.
  // Only the second carries the session cookie.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].target, "/unbind_mobile/?channel=ios&referfrom=zbqs%20ios%26x%3D1");
  EXPECT_EQ(pages[0].header("Cookie"), "") << "the probe has no web session";
  EXPECT_EQ(pages[1].target, pages[0].target);
  EXPECT_EQ(pages[1].header("Cookie").rfind("unbind_session=", 0), 0u);
  // The key stays out of the engine's log.
  for (const auto& l : webLog) EXPECT_EQ(l.find(jumpKey), std::string::npos) << l;
}

TEST_F(UnbindingPage, TheDialogCancelledSendsNothingConfirmedUnbinds) {
  // Starts the line as bound, so the false value at the end can only come from the confirmed
  // unbinding.
  services.updateState([](sandbox::LineState& s) { s.boundToAnotherAccount = true; });
  open();
  waitForDialog();
  EXPECT_EQ(alert()->title(), "宽带解绑");
  EXPECT_EQ(alert()->message(), "解绑后，您的会员账号将不再与当前宽带账号关联，确定解绑吗？");
  EXPECT_EQ(alert()->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
  ASSERT_TRUE(alert()->tapButtonWithTitle("取消"));
  settle();
  // Settles, waits a second and settles again, so a request sent late by the cancelled page would
  // still be counted.
  env.fastForwardBy(1);
  settle();
  EXPECT_EQ(unbinds(), 0u);
  EXPECT_TRUE(heard.empty());

  // Loaded again, the page asks again; "确定" sends it "delete" and it unbinds.
  screen->loadWebView();
  waitForDialog();
  ASSERT_TRUE(alert()->tapButtonWithTitle("确定"));
  // Waits for the posted result and not for the request, because the result comes only after the
  // unbinding has been answered.
  ASSERT_TRUE(env.runUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(unbinds(), 1u);
  EXPECT_FALSE(services.state().boundToAnotherAccount);
}

TEST_F(UnbindingPage, TheResultIsPostedBeforeTheScreenGoesBackAndOnlyZeroIsSuccess) {
  // Success is the number 0 or the string "0"; both are posted as received, as are other numeric
  // codes. A missing, null, boolean or non-numeric code is posted as -1, so false does not pass
  // for 0. An absent message is left out of the object and shows no notice, and data that is no
  // object gives just the -1.
  const struct {
    std::string reported;  // the page's data
    std::string posted;    // the notification's object
    bool goesBack;
    std::string toast;
  } cases[] = {
      {R"({"errorCode":0,"errorMsg":"解绑成功"})", R"({"errorCode":0,"errorMsg":"解绑成功"})", true, "解绑成功"},
      {R"({"errorCode":"0","errorMsg":"ok"})", R"({"errorCode":"0","errorMsg":"ok"})", true, "ok"},
      {R"({"errorCode":1003,"errorMsg":"解绑失败"})", R"({"errorCode":1003,"errorMsg":"解绑失败"})", false, "解绑失败"},
      {R"({"errorCode":"12","errorMsg":"x"})", R"({"errorCode":"12","errorMsg":"x"})", false, "x"},
      {R"({"errorMsg":"no code"})", R"({"errorCode":-1,"errorMsg":"no code"})", false, "no code"},
      {R"({"errorCode":"ok","errorMsg":"text"})", R"({"errorCode":-1,"errorMsg":"text"})", false, "text"},
      {R"({"errorCode":false,"errorMsg":"bool"})", R"({"errorCode":-1,"errorMsg":"bool"})", false, "bool"},
      {R"({"errorCode":null})", R"({"errorCode":-1})", false, ""},
      {R"("not an object")", R"({"errorCode":-1})", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    heard.clear();
    // Removes the notice of the previous case, which would otherwise be recorded as showing when
    // this result is posted.
    YJPrivateTools::removeNotify();
    // Queued for the next unbinding request, so each case supplies its own result page and the
    // probe and dialog run as usual.
    services.server().enqueue(OperatorSandbox::kUnbindPath,
                              sandbox::reply(200, OperatorSandbox::unbindResultPage(c.reported), "text/html"));
    open();
    waitForDialog();
    ASSERT_TRUE(alert()->tapButtonWithTitle("确定"));
    ASSERT_TRUE(env.runUntil([&] { return !heard.empty(); }));
    settle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].result, c.posted);
    // The root and the unbinding screen make 2; a count of 1 would mean that the screen had gone
    // back before posting.
    EXPECT_EQ(heard[0].screens, 2u) << "posted while the screen is still shown";
    EXPECT_EQ(heard[0].toast, "") << "the notice comes after";
    EXPECT_EQ(toastText(), c.toast);
    // Leaves time for the way back to finish before the top screen is compared.
    env.fastForwardBy(1);
    EXPECT_EQ(nav->topViewController() != screen, c.goesBack);
    // After a failure the screen stays, so it is popped here; otherwise the next case would count
    // 3 screens.
    if (!c.goesBack) nav->popViewControllerAnimated(false);
    env.runUntilIdle();
  }
}

// A handler name other than the unbinding result must still be answered, so the page's callback
// runs, and it must not post a notification.
TEST_F(UnbindingPage, OtherMessagesGetTheAcknowledgement) {
  open();
  waitForDialog();
  alert()->tapButtonWithTitle("取消");
  auto web = screen->webview();
  // The array is a global of the page, which lets the later evaluations read what the callback
  // collected.
  web->stringByEvaluatingJavaScriptFromString(
      "var answers = []; VelnoriaBridge.callHandler('share', {a: 1}, function (r) { answers.push(r); });");
  // Evaluation returns text, so the length is compared with "1". The answer arrives later than the
  // call, hence the wait.
  ASSERT_TRUE(env.runUntil([&] { return web->stringByEvaluatingJavaScriptFromString("answers.length") == "1"; }));
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("answers[0]"),
            platform::web::WebViewScriptBridge::kAcknowledgement);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
