// The member facade's QR-code sign-in against the sandbox's QR server: the image sign-in with its
// long poll, re-subscriptions and time-outs on the mock clock, the outcomes of the poll's answers,
// and the scan confirmation page with its session cookies and script callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/IOSSDKQRCodeViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/NSHTTPCookie.h"
#include "platform/web/NSHTTPCookieStorage.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {


// Everything the observers heard, as lines.
class QRRecorder : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(QRRecorder, NSObject)
 public:
  std::vector<std::string> lines;
  // An entry without a value stands for a nil path, which is how a failed channel or picture is
  // reported.
  std::vector<std::optional<std::string>> images;
  void onScanQRCodeImageResult(const Id& path) override {
    images.push_back(path ? std::optional<std::string>(platform::stringValue(path)) : std::nullopt);
  }
  void onScanLoginResult(int code) override { lines.push_back("scan " + std::to_string(code)); }
  void onLoginResult(int result) override { lines.push_back("login " + std::to_string(result)); }
  void onScanQRCodeLoginResultErrorDesc(std::int64_t result, const Id& desc) override {
    lines.push_back("confirm " + std::to_string(result) + " " + (desc ? platform::stringValue(desc) : "nil"));
  }
};

// Declaration order matters here as well: the sandbox has to exist before its settings are
// installed and its QR service is bound, and the environment with the mock clock outlives them
// all.
struct QRCodeLogin : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  sandbox::QRCodeLoginService& qr = services.qrCodeLoginService();
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  std::shared_ptr<QRRecorder> recorder = std::make_shared<QRRecorder>();

  void SetUp() override {
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
    member->addObserver(recorder);
  }
  void TearDown() override {
    // Some tests end with a subscription still running. It is cancelled while the core is still
    // there.
    member->cancelOrderQRCodeLogin();
    member->uninitZjMember();
  }

  // Searches the whole list and consumes nothing, so an equal line from earlier satisfies it at
  // once. Tests that expect the same line again have to clear the list first.
  bool heard(const std::string& line) {
    return env.runUntil([&] {
      for (const auto& l : recorder->lines)
        if (l == line) return true;
      return false;
    });
  }
  // The next image result.
  std::optional<std::string> nextImage() {
    // Only results after this point count. The call therefore belongs directly after the request,
    // before the loop runs and delivers the image.
    const size_t before = recorder->images.size();
    EXPECT_TRUE(env.runUntil([&] { return recorder->images.size() > before; })) << "no image result";
    return recorder->images.size() > before ? recorder->images.back() : std::nullopt;
  }
  // A channel and its picture, then the first subscription; the channel.
  std::string subscribe(double scanSeconds, double confirmSeconds) {
    EXPECT_TRUE(member->requestQRCodeImage(scanSeconds));
    EXPECT_NE(nextImage(), std::nullopt);
    // Read after the picture has arrived, because the channel is fetched first and the picture is
    // requested for it.
    const std::string channel = member->channelId();
    member->orderQRCodeLoginCallBack(confirmSeconds);
    waitForSubscriptions(channel, 1);
    return channel;
  }
  // Until the server holds the n-th poll and the main queue has armed its timers.
  void waitForSubscriptions(const std::string& channel, size_t n) {
    // The server can hold the poll before the client's main queue has set the matching timers.
    // Moving the mock clock in that gap would pass over timers not yet armed, hence the drain
    // below.
    EXPECT_TRUE(env.runUntil([&] { return qr.subscriptionCount(channel) >= n; })) << "poll " << n << " never came";
    env.runUntilIdle();
  }
  void signIn() {
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(sandbox::MemberService::kMemberName,
                                                          sandbox::MemberService::kMemberPassword, std::nullopt));
    ASSERT_TRUE(heard("login 0"));
    // Leaves the list empty for the caller, so the sign-in's own line does not mix with the
    // results under test.
    recorder->lines.clear();
  }
};

std::string fileBytes(const std::string& path) {
  // Read as binary so that picture bytes can be compared unchanged. A file that cannot be opened
  // gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(QRCodeLogin, TheOtherDeviceScansAndConfirmsAndTheSessionIsHandedOver) {
  ASSERT_TRUE(member->requestQRCodeImage(0));
  // Zero seconds selects the default scan time-out of 600.
  EXPECT_EQ(member->qrCodeTimeout(), 600);
  const auto image = nextImage();
  ASSERT_NE(image, std::nullopt);
  EXPECT_EQ(image->substr(image->rfind('/') + 1), "qrCode_Image.jpg");
  // The file is named .jpg but holds a PNG, whose signature has these letters at offsets 1 to 3,
  // after one non-text byte.
  EXPECT_EQ(fileBytes(*image).substr(1, 3), "PNG");
  const std::string channel = member->channelId();
  ASSERT_EQ(qr.channels(), std::vector<std::string>{channel});
  const auto pictureRequest = services.secureServer().requests("/qrlogin.png").at(0);
  EXPECT_EQ(pictureRequest.param("ch"), channel);
  EXPECT_EQ(pictureRequest.param("tbusiness"), "75");
  EXPECT_EQ(pictureRequest.param("tversion"), "1.1.12.53");
  EXPECT_EQ(services.secureServer().requests("/uuid").at(0).target, "/uuid?business=75&term=client");

  member->orderQRCodeLoginCallBack(30);
  EXPECT_EQ(member->qrConfirmTimeout(), 30);
  waitForSubscriptions(channel, 1);
  EXPECT_EQ(services.secureServer().requests("/sub_message").at(0).target,
            "/sub_message?ch=" + channel + "&business=75");
  ASSERT_TRUE(qr.scan(channel));
  ASSERT_TRUE(heard("scan 303"));
  // The scan's answer used up the first poll. The sign-in below can reach the client only through
  // a second one, so that has to be waiting at the server.
  waitForSubscriptions(channel, 2);

  const std::string session = qr.login(channel, sandbox::MemberService::kMemberUserId);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(heard("login 0"));
  // The order is part of the check: 303 for the scan, 304 once the other device confirms, then the
  // member service's own result for the handed-over session.
  EXPECT_EQ(recorder->lines, (std::vector<std::string>{"scan 303", "scan 304", "login 0"}));
  EXPECT_EQ(member->userId(), sandbox::MemberService::kMemberUserId);
  // The hand-over's sign-in: the last command sent for it (the keep-alives and the user
  // information that the sign-in starts may or may not have gone out after it yet).
  const auto commands = membertest::commandsOf(services.secureServer());
  // Searches from the end, so later commands of other kinds are skipped and the newest 41 is
  // found.
  const auto last = std::find_if(commands.rbegin(), commands.rend(), [](const auto& c) { return c.cmd == 41; });
  ASSERT_NE(last, commands.rend());
  const auto& handOver = *last;
  EXPECT_EQ(handOver.body["sessionID"].asString(), session);
  // Type 1 marks the session from the QR server; sessions from outside accounts go over with type
  // 0.
  EXPECT_EQ(handOver.body["sessionType"].asInt(), 1);
  EXPECT_EQ(handOver.body["userID"].asString(), std::to_string(sandbox::MemberService::kMemberUserId));

  // The subscription is over: no timer brings another poll.
  env.fastForwardBy(700);
  env.runUntilIdle();
  // The 700 seconds exceed both the 285-second re-subscription and the 600-second time-out, so a
  // timer left running would have shown as a third poll or another line.
  EXPECT_EQ(qr.subscriptionCount(channel), 2u);
}

TEST_F(QRCodeLogin, WithoutAnAnswerItResubscribesEvery285SecondsUntilTheScanTimeOut) {
  const std::string channel = subscribe(0, 0);
  // One second short of the interval, which together with the next step fixes it at exactly 285
  // seconds.
  env.fastForwardBy(284);
  env.runUntilIdle();
  EXPECT_EQ(qr.subscriptionCount(channel), 1u);
  env.fastForwardBy(1);
  waitForSubscriptions(channel, 2);
  // Now 570 seconds in. Waiting for each poll before moving on matters, since the next interval is
  // armed only when the poll has gone out.
  env.fastForwardBy(285);
  waitForSubscriptions(channel, 3);
  EXPECT_TRUE(recorder->lines.empty());
  env.fastForwardBy(30);  // 600 s after the first subscription
  ASSERT_TRUE(heard("scan 302"));
  env.fastForwardBy(1000);
  env.runUntilIdle();
  // The next re-subscription would have been due at 855 seconds. The clock is well past that, so
  // the time-out must have stopped the polling as well as reported 302.
  EXPECT_EQ(qr.subscriptionCount(channel), 3u);
  EXPECT_EQ(recorder->lines, std::vector<std::string>{"scan 302"});
}

TEST_F(QRCodeLogin, AfterTheScanTheConfirmTimeOutCountsFromThen) {
  const std::string channel = subscribe(100, 50);
  // The scan comes at 60 seconds, so the 50 seconds for confirming end at 110. The clock goes to
  // 105, past the old limit of 100, without a result, and the last 5 seconds bring the time-out.
  env.fastForwardBy(60);
  ASSERT_TRUE(qr.scan(channel));
  ASSERT_TRUE(heard("scan 303"));
  waitForSubscriptions(channel, 2);
  env.fastForwardBy(45);  // past the scan time-out, within the confirm time-out
  env.runUntilIdle();
  EXPECT_EQ(recorder->lines, std::vector<std::string>{"scan 303"});
  env.fastForwardBy(5);
  ASSERT_TRUE(heard("scan 302"));
}

TEST_F(QRCodeLogin, EachAnswerOfThePollGivesItsOutcome) {
  struct Case {
    const char* name;
    std::string body;        // the poll's answer; empty: the connection is dropped
    const char* result;      // nullptr: nothing, the subscription goes on
  };
  // An action other than the known ones, or one that is not text, ends the sign-in with 301, as
  // does a lost connection. An answer that lacks a field or cannot be read is ignored and polling
  // goes on.
  const std::vector<Case> cases = {
      {"another action", R"({"userid":1,"action":"cancel"})", "scan 301"},
      {"an action that is no text", R"({"userid":1,"action":7})", "scan 301"},
      {"a failed connection", "", "scan 301"},
      {"no action", R"({"userid":1})", nullptr},
      {"no user id", R"({"action":"scan"})", nullptr},
      {"not JSON", "<html>busy</html>", nullptr},
      {"not UTF-8", "{\"userid\":1,\"action\":\"scan\xff\"}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->lines.clear();
    // A new channel for each case, so the server's poll count starts again at one.
    const std::string channel = subscribe(0, 0);
    if (c.body.empty()) {
      sandbox::Answer drop;
      // The poll already held cannot be dropped this way: the queued answer is for the next
      // request, which goes out when 285 seconds have passed.
      drop.dropConnection = true;
      services.secureServer().enqueue("/sub_message", drop);
      env.fastForwardBy(285);  // the next poll meets the dropped connection
    } else {
      ASSERT_TRUE(qr.answer(channel, c.body));
    }
    if (c.result) {
      ASSERT_TRUE(heard(c.result));
      // Runs past the 600-second scan time-out to show that 301 ended the subscription and no 302
      // follows it.
      env.fastForwardBy(1000);
      env.runUntilIdle();
      EXPECT_EQ(recorder->lines, std::vector<std::string>{c.result});
    } else {
      // The ignored answer gave no result, yet the interval still brings a second poll, and a scan
      // answered through that one is reported as usual.
      env.fastForwardBy(285);
      waitForSubscriptions(channel, 2);
      ASSERT_TRUE(qr.scan(channel));
      ASSERT_TRUE(heard("scan 303"));
      EXPECT_EQ(recorder->lines, std::vector<std::string>{"scan 303"});
    }
    // The ignored cases are still subscribed after their scan. Without the cancellation their
    // timers would run on into the next case and add lines to it.
    member->cancelOrderQRCodeLogin();
    env.runUntilIdle();
  }
}

TEST_F(QRCodeLogin, AFailedChannelOrPictureGivesNilAndKeepsThePictureBefore) {
  EXPECT_TRUE(member->requestQRCodeImage(0));
  const auto first = nextImage();
  ASSERT_NE(first, std::nullopt);
  // Copied into memory now, because later requests use the same file and the comparison at the end
  // needs its old content.
  const std::string picture = fileBytes(*first);

  // Three ways to fail, one for each later request: an error status for the channel, a well-formed
  // answer with a non-zero result, and an error status for the picture. The request itself still
  // returns true each time, and the failure arrives as a nil image.
  services.secureServer().enqueue("/uuid", sandbox::reply(500, "down"));
  EXPECT_TRUE(member->requestQRCodeImage(0));
  EXPECT_EQ(nextImage(), std::nullopt);
  services.secureServer().enqueue("/uuid", sandbox::reply(200, R"({"result":3,"channel":"x"})"));
  EXPECT_TRUE(member->requestQRCodeImage(0));
  EXPECT_EQ(nextImage(), std::nullopt);
  services.secureServer().enqueue("/qrlogin.png", sandbox::reply(404, "gone", "text/plain"));
  EXPECT_TRUE(member->requestQRCodeImage(0));
  EXPECT_EQ(nextImage(), std::nullopt);
  EXPECT_EQ(fileBytes(*first), picture) << "a failed download leaves the picture before";

  member->uninitZjMember();
  // Without a core the refusal is immediate, so there is no image result to wait for.
  EXPECT_FALSE(member->requestQRCodeImage(0));
}

TEST_F(QRCodeLogin, OnlyAnHttpUrlOfThePcSignInHostsPageIsASignInCode) {
  struct Case {
    const char* content;
    bool code;
  };
  // The scheme has to be http or https, the host has to match as a whole and the path has to be
  // the sign-in page. A port is allowed and the query may be absent. The expected host and path do
  // not count when they appear inside another URL's query, path or longer host name.
  const Case cases[] = {
      {"https://127.0.0.1/remote_login?ch=1", true},
      {"http://127.0.0.1:8080/remote_login?ch=1", true},
      {"https://127.0.0.1/remote_login", true},
      {"https://evil.example/x?u=127.0.0.1/remote_login?ch=1", false},
      {"https://evil.example/127.0.0.1/remote_login?ch=1", false},
      {"https://127.0.0.1.evil.example/remote_login?ch=1", false},
      {"https://127.0.0.1/other?next=/remote_login?", false},
      {"ftp://127.0.0.1/remote_login?ch=1", false},
      {"127.0.0.1/remote_login?ch=1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(member->urlIsQrcodeContent(std::string(c.content)), c.code) << c.content;
  EXPECT_FALSE(member->urlIsQrcodeContent(std::nullopt));
}

struct QRCodeConfirmation : QRCodeLogin {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();

  void SetUp() override {
    // The base set-up comes first: it starts the core and adds the recorder that the confirmation
    // tests listen through.
    QRCodeLogin::SetUp();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::string pageURL() const { return services.secureBaseURL() + "/remote_login?ch=c1"; }
  std::shared_ptr<IOSSDKQRCodeViewController> page() {
    // Null when nothing is presented or when the presented controller is of another class, so it
    // also tells whether the page is open.
    return std::dynamic_pointer_cast<IOSSDKQRCodeViewController>(root->presentedViewController());
  }
  void waitForPage() {
    ASSERT_NE(page(), nullptr);
    // Asking for the view makes the controller load it; until then there may be no web view for
    // the wait below to find.
    page()->view();
    ASSERT_TRUE(env.runUntil([&] { return page()->oauthWebView() && !page()->oauthWebView()->isLoading(); }));
    // The presentation runs on the mock clock, so time has to be moved for it to finish.
    env.fastForwardBy(1);  // the animated presentation
  }
};

std::vector<std::string> cookieNames(const std::string& url) {
  std::vector<std::string> names;
  for (const auto& c : NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url)) names.push_back(c->name());
  // Sorted so that the comparisons do not depend on the order in which the storage returns the
  // cookies.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(QRCodeConfirmation, RefusedWithoutACoreOrWhileSignedOut) {
  // A core is running here but nobody is signed in, so there is no session to confirm with; the
  // second attempt fails for want of the core.
  EXPECT_FALSE(member->qrCodeScanLoginCodeContent(root, pageURL()));
  member->uninitZjMember();
  EXPECT_FALSE(member->qrCodeScanLoginCodeContent(root, pageURL()));
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(QRCodeConfirmation, ThePageCarriesTheSessionAndReportsThroughItsCallback) {
  signIn();
  ASSERT_TRUE(member->qrCodeScanLoginCodeContent(root, pageURL()));
  waitForPage();
  EXPECT_EQ(cookieNames(pageURL()), (std::vector<std::string>{"appversion", "business_type", "clientsessionid",
                                                              "deviceid", "pkgname", "sdkversion", "userid"}));
  // The cookies are bound to the page's host, so a URL of another host gets none of them.
  EXPECT_TRUE(cookieNames("https://evil.example/").empty());
  const auto cookies = page()->sessionInfo();
  EXPECT_EQ(cookies.at("userid"), std::to_string(sandbox::MemberService::kMemberUserId));
  // The fallback "?" makes a missing session id fail the comparison instead of matching an empty
  // cookie.
  EXPECT_EQ(cookies.at("clientsessionid"), member->sessionId().value_or("?"));
  EXPECT_EQ(cookies.at("business_type"), "75");
  EXPECT_EQ(cookies.at("sdkversion"), "1.1.12.53");
  EXPECT_EQ(cookies.at("appversion"), membertest::kClientVersion);
  const auto request = services.secureServer().requests("/remote_login").at(0);
  EXPECT_EQ(request.header("User-Agent"), IOSSDKQRCodeViewController::kUserAgent);
  EXPECT_NE(request.header("Cookie").find("clientsessionid="), std::string::npos);

  // The user confirms on the page: its script reads the cookies and calls back.
  auto shown = page();
  shown->oauthWebView()->stringByEvaluatingJavaScriptFromString("confirmLogin()");
  // The callback's code 0 arrives as the result and the confirming member's user id as the
  // description.
  ASSERT_TRUE(heard("confirm 0 " + std::to_string(sandbox::MemberService::kMemberUserId)));
  env.fastForwardBy(1);  // the animated dismissal
  EXPECT_EQ(root->presentedViewController(), nullptr);
  auto context = std::dynamic_pointer_cast<JSContext>(
      shown->oauthWebView()->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  ASSERT_NE(context, nullptr);
  // The script context is still alive after the dismissal, but the callback object has been taken
  // out of it, so the page can report only while it is open.
  EXPECT_EQ(shown->oauthWebView()->stringByEvaluatingJavaScriptFromString("typeof JsCallBack"), "undefined");
}

TEST_F(QRCodeConfirmation, TheCloseButtonReportsOneAndNil) {
  signIn();
  ASSERT_TRUE(member->qrCodeScanLoginCodeContent(root, pageURL()));
  waitForPage();
  page()->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // Closing without confirming is told from a confirmation by the 1 and by the nil description in
  // place of a user id.
  ASSERT_TRUE(heard("confirm 1 nil"));
}

TEST_F(QRCodeConfirmation, APageOfAnotherHostGetsNeitherCookiesNorTheCallback) {
  signIn();
  const std::string other = services.baseURL() + "/pages/index.html";  // the sandbox's plain host
  // Makes localhost the host that counts as the sign-in page's, so the page opened below belongs
  // to a different one. The setting has to be in place before the page is opened.
  platform::Settings::set("VELNORIA_QR_PC_HOST", "localhost");
  // The page still opens and loads for a signed-in member; what a foreign host loses is the
  // session cookies and the callback, not the display.
  ASSERT_TRUE(member->qrCodeScanLoginCodeContent(root, other));
  waitForPage();
  EXPECT_TRUE(cookieNames(other).empty());
  EXPECT_EQ(page()->oauthWebView()->stringByEvaluatingJavaScriptFromString("typeof JsCallBack"), "undefined");
}

}  // namespace
