// Sign-in through WeChat, Weibo and QQ accounts through the member facade, end to end: the
// outside application's stand-in is asked to authorise, its answer comes back as a URL to the
// facade's URL entry, the core's gateway task exchanges the credential at the sandbox's gateway,
// and the gateway's session is handed over to the member service. And the facade's token
// sign-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

using Service = sandbox::SignInGatewayService::Service;
// These three ids also build answer URLs by hand below: the WeChat id is itself the scheme, the
// Weibo key follows "wb" and the QQ id follows "tencent". An answer with another id would carry a
// scheme the tests did not register or ask with.
constexpr char kWeChatId[] = "wx0123456789abcdef";
constexpr char kWeiboKey[] = "2045436852";
constexpr char kQQId[] = "100200300";

// What the observers heard, as lines, and the WeChat Pay results posted.
class Heard : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(Heard, NSObject)
 public:
  std::vector<std::string> lines;
  // Holds the object of each notification, not the notification itself, so a test can cast an
  // entry straight to PayResp.
  std::vector<Id> payResults;
  void onLoginResult(int result) override { lines.push_back("login " + std::to_string(result)); }
  void pay(Id n) {
    // An argument that is not a notification fails the cast and is dropped without a trace, so a
    // test has to check the count of payResults before it reads an entry.
    if (auto notification = cast<NSNotification>(n)) payResults.push_back(notification->object());
  }
  // The notification centre finds pay() by the selector text, so this string must stay equal to
  // the one given to addObserverSelectorNameObject in the pay test.
  static void registerMethods(platform::MethodTable<Heard>& t) {
    t.method("payResult:", &Heard::pay);
  }
};

// The members depend on their order: C++ builds them top to bottom, so the sandbox exists before
// its settings are installed and before the gateway reference is bound, and they are destroyed in
// reverse with the environment last.
struct OutsideSignIn : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  sandbox::SignInGatewayService& gateway = services.signInGateway();
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();

  void SetUp() override {
    start();
    member->addObserver(heard);
    member->registWeiXinWithAppIDDescription(kWeChatId, "velnoria_ios");
    member->registWeiBoWithAppKeyRedirectUrlEnableDebugMode(kWeiboKey, "https://api.weibo.test/oauth2/default.html",
                                                            false);
  }
  // Two tests already give up the core themselves, so this call also has to work when no core is
  // left.
  void TearDown() override { member->uninitZjMember(); }
  void start() {
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
  }

  // The outside application hands its answer back to the facade's URL entry.
  bool open(const std::shared_ptr<NSURL>& url) {
    // A null URL is recorded as a failure but does not stop the test here; the short circuit below
    // then returns false without passing the null to the facade, and the caller's ASSERT_TRUE ends
    // the test.
    EXPECT_TRUE(url) << "the outside application had nothing to answer";
    return url && member->handleOpenURLWithSourceApplication(url, "com.other.app");
  }
  // The next result the observers hear (results given during a call count too).
  std::string nextLine() {
    // Reads through the cursor instead of removing lines, so tests can still compare the whole
    // list afterwards. With one line heard and consumed at 0 it returns that line and moves to 1;
    // the next call waits for a second line. On a time-out it returns "(none)" and leaves the
    // cursor alone.
    EXPECT_TRUE(env.runUntil([&] { return heard->lines.size() > consumed; })) << "no result";
    return heard->lines.size() > consumed ? heard->lines[consumed++] : "(none)";
  }
  // Both have to be reset together. With the list emptied but the cursor still at 1, nextLine()
  // would wait for two new results and skip the first of them.
  void clearHeard() {
    heard->lines.clear();
    consumed = 0;
  }
  // Index of the first line nextLine() has not returned yet. It stays at or below the size of the
  // list as long as the list is emptied through clearHeard().
  size_t consumed = 0;
  // Until no sign-in or sign-out is under way and the main queue is empty.
  void settle() {
    // Signing out finishes after logout() has returned, so tests call this before they sign in
    // again. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(env.runUntil([&] { return member->status() != 1 && member->status() != 3; }));
    env.runUntilIdle();
  }
  // The statistics record of the last sign-in (its command id, -1 when unset).
  int32_t lastSignInCmdId() {
    // Waits for a record to be stored, since the record may come later than the login result. The
    // answer -2 means none was found, which keeps that failure apart from -1, a record whose
    // command id is unset.
    std::vector<ZjStatRepInfo> records;
    EXPECT_TRUE(env.runUntil([&] {
      records = membertest::storedStatRecords();
      return !records.empty();
    }));
    return records.empty() ? -2 : records.back().getCmdId();
  }
  // The session hand-over the member service received last.
  Json::Value lastHandOver() {
    for (const auto& c : membertest::commandsOf(services.secureServer())) {
      if (c.cmd == 41) return c.body;
    }
    return Json::Value();
  }
};

// ---- WeChat

TEST_F(OutsideSignIn, WeChatAuthorisesTheGatewayAnswersAndTheSessionIsHandedOver) {
  ASSERT_TRUE(member->weixinLoginWithController(nullptr));
  // Taken before the answer is opened, while the request is still waiting for one.
  const auto asked = WXApi::pendingAuthRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]->scope, "snsapi_message,snsapi_userinfo,snsapi_friend,snsapi_contact");
  EXPECT_EQ(asked[0]->state, "zj_sdk_weixin_authlogin_state");

  ASSERT_TRUE(open(WXApi::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 0");
  const uint64_t linked = gateway.linkedUserId(Service::WeiXin, "alice");
  // Checked before the comparison below, which would also hold if both the link and the facade's
  // user id were 0.
  ASSERT_NE(linked, 0u);
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(member->userId(), linked);
  const auto checked = gateway.checked();
  ASSERT_EQ(checked.size(), 1u);
  // The form is compared by position as well as by content: appid has to be the second field sent
  // to the gateway.
  EXPECT_EQ(checked[0].form.at(1), (std::pair<std::string, std::string>{"appid", kWeChatId}));
  const Json::Value handOver = lastHandOver();
  EXPECT_EQ(handOver["userID"], std::to_string(linked));
  // An outside account's session goes over as type 0, while the QR-code sign-in hands over type 1
  // with the same command 41. The business type is the 75 given to the facade in start().
  EXPECT_EQ(handOver["sessionType"], 0);
  EXPECT_EQ(handOver["sessionFromBusinesstype"], 75);
  // The record tells the ways of signing in apart: 100001 for WeChat here, 100002 for Weibo, and
  // -1 for QQ, which leaves it unset.
  EXPECT_EQ(lastSignInCmdId(), 100001);
  EXPECT_EQ(heard->lines, std::vector<std::string>{"login 0"});

  // The same outside account signs in to the same member next time.
  ASSERT_TRUE(member->logout());
  // The list is not cleared here, so the next nextLine() returns the second entry. That works
  // because signing out adds no line of its own.
  settle();
  ASSERT_TRUE(member->weixinLoginWithController(nullptr));
  ASSERT_TRUE(open(WXApi::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 0");
  EXPECT_EQ(member->userId(), linked);
}

TEST_F(OutsideSignIn, WeChatAnswersThatEndTheSignIn) {
  // Bob authorises normally in the outside application and fails only at the gateway, which
  // separates the last case from the ones that end before any exchange.
  gateway.refuseAccount(Service::WeiXin, "bob", 201);
  struct Case {
    const char* what;
    std::function<std::shared_ptr<NSURL>()> answer;
    const char* line;
  };
  // A denial gives 101. A cancellation and any other errCode tried here share 102. An answer of
  // neither kind and a refusal by the gateway share 103.
  const std::vector<Case> cases = {
      {"denied", [] { return WXApi::refuseURL(); }, "login 101"},
      {"cancelled", [] { return WXApi::cancelURL(); }, "login 102"},
      {"another errCode", [] { return NSURL::URLWithString(std::string(kWeChatId) + "://oauth?errCode=-1"); },
       "login 102"},
      {"neither authorisation nor payment",
       [] { return NSURL::URLWithString(std::string(kWeChatId) + "://platformId=wechat?ret=0"); }, "login 103"},
      {"refused by the gateway", [] { return WXApi::authoriseURL("bob"); }, "login 103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearHeard();
    ASSERT_TRUE(member->weixinLoginWithController(nullptr));
    ASSERT_TRUE(open(c.answer()));
    EXPECT_EQ(nextLine(), c.line);
    // Waiting for the end of the sign-in before counting catches a second result that would arrive
    // after the expected one.
    settle();
    EXPECT_EQ(heard->lines.size(), 1u);
    EXPECT_FALSE(member->isLogined());
  }
}

TEST_F(OutsideSignIn, AWeChatPayResultIsOnlyPosted) {
  NSNotificationCenter::defaultCenter()->addObserverSelectorNameObject(heard, "payResult:",
                                                                       "ZJIOSSDKWeiXinHandleUrlNotification", nullptr);
  ASSERT_TRUE(open(WXApi::payResultURL(-2)));
  // No login result is expected, so there is nothing to wait for by name; draining the queue gives
  // a wrong one the chance to show up before the check below.
  env.runUntilIdle();
  ASSERT_EQ(heard->payResults.size(), 1u);
  auto pay = cast<PayResp>(heard->payResults[0]);
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->errCode, -2);
  EXPECT_TRUE(heard->lines.empty());
  // Also without a core: the pay facade still hears it.
  member->uninitZjMember();
  ASSERT_TRUE(open(WXApi::payResultURL(0)));
  // One result from before the core was given up and one from now. The count is checked without
  // running the queue, so the notification must be posted during the URL call itself.
  EXPECT_EQ(heard->payResults.size(), 2u);
  // The default centre is shared by the whole process, so the registration would otherwise outlast
  // this test and its observer.
  NSNotificationCenter::defaultCenter()->removeObserver(heard.get());
}

TEST_F(OutsideSignIn, WeChatRegistrationWithoutAnIdKeepsTheOldOne) {
  for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
    platform::clearStandInCalls();
    member->registWeiXinWithAppIDDescription(id, "velnoria_ios");
    EXPECT_TRUE(platform::standInCalls().empty());
    EXPECT_EQ(member->weixinAppId(), kWeChatId);
    EXPECT_EQ(WXApi::registeredAppId(), kWeChatId);
  }
}

TEST_F(OutsideSignIn, WithoutACoreNothingIsAskedAndLateAnswersAreDropped) {
  // All three authorisations are left open on purpose: their answers arrive further down, after
  // the core is gone.
  ASSERT_TRUE(member->weixinLoginWithController(nullptr));
  ASSERT_TRUE(member->weiboLogin());
  ASSERT_TRUE(member->QQLoginWithAppId(kQQId));
  member->uninitZjMember();
  EXPECT_FALSE(member->qqOAuthLogin()) << "giving up the core drops the QQ authorisation";
  platform::clearStandInCalls();
  EXPECT_FALSE(member->weixinLoginWithController(nullptr));
  EXPECT_FALSE(member->weiboLogin());
  EXPECT_FALSE(member->QQLoginWithAppId(kQQId));
  EXPECT_FALSE(member->loginByThirdTokenThirdIDThirdTokenThirdSig("xm", "1", "t", "s"));
  // The refusals happen inside the facade, before any outside application is called.
  EXPECT_TRUE(platform::standInCalls().empty());
  // This is the request from the start of the test. The refused attempt added none, and giving up
  // the core does not withdraw it, so its answer can still come in.
  EXPECT_EQ(WXApi::pendingAuthRequests().size(), 1u);

  // The URL entry still reports these answers as handled although no core is there to use them;
  // only the observers hear nothing.
  EXPECT_TRUE(open(WXApi::refuseURL()));
  EXPECT_TRUE(open(WeiboSDK::refuseURL()));
  EXPECT_EQ(TencentOAuth::cancelURL(), nullptr) << "no QQ authorisation is live";
  env.runUntilIdle();
  EXPECT_TRUE(heard->lines.empty());
}

TEST_F(OutsideSignIn, TwoWeChatAuthorisationsInQuickSuccessionSignInOnce) {
  // Asking twice is allowed because an open authorisation is not yet a sign-in under way; the
  // clash comes only when the second session is handed over.
  ASSERT_TRUE(member->weixinLoginWithController(nullptr));
  ASSERT_TRUE(member->weixinLoginWithController(nullptr));
  ASSERT_TRUE(open(WXApi::authoriseURL("alice")));
  ASSERT_TRUE(open(WXApi::authoriseURL("carol")));
  EXPECT_EQ(nextLine(), "login 0");
  settle();
  EXPECT_EQ(gateway.checked().size(), 2u) << "both gateway requests ran";
  EXPECT_EQ(heard->lines, std::vector<std::string>{"login 0"}) << "the second hand-over was refused silently";
  const uint64_t alice = gateway.linkedUserId(Service::WeiXin, "alice");
  const uint64_t carol = gateway.linkedUserId(Service::WeiXin, "carol");
  // The two exchanges run on background threads and either may finish first, so the test accepts
  // both members and fixes only that exactly one signs in.
  EXPECT_TRUE(member->userId() == alice || member->userId() == carol);
  ASSERT_FALSE(membertest::cmdIdsOf(services.secureServer()).empty());
  // The first command the member service receives is the hand-over, with no other kind of sign-in
  // command before it.
  EXPECT_EQ(membertest::cmdIdsOf(services.secureServer()).front(), 41);
}

// ---- Weibo

TEST_F(OutsideSignIn, WeiboAuthorisesAndTheRefreshTokenFallsBack) {
  ASSERT_TRUE(member->weiboLogin());
  const auto asked = WeiboSDK::pendingRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]->scope, "all");
  EXPECT_EQ(asked[0]->redirectURI, "https://api.weibo.test/oauth2/default.html");
  EXPECT_EQ(platform::stringValue(asked[0]->userInfo->objectForKey("SSO_From")), "SendMessageToWeiboViewController");
  EXPECT_EQ(platform::stringValue(asked[0]->userInfo->objectForKey("Other_Info_1")), "123");
  EXPECT_EQ(WeiboSDK::registeredAppKey(), kWeiboKey);

  ASSERT_TRUE(open(WeiboSDK::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 0");
  EXPECT_EQ(member->userId(), gateway.linkedUserId(Service::WeiBo, "alice"));
  EXPECT_EQ(lastSignInCmdId(), 100002);

  struct Case {
    const char* what;
    // Extra query items appended to an otherwise fixed answer URL; sent is the refresh token the
    // gateway should then receive.
    std::string items;
    std::string sent;
  };
  // The answer's own token wins when it has text: with R1 and R2 both present, R1 is sent. An
  // empty or absent one falls back to R2 from the user information, and without either the field
  // is sent empty.
  const std::vector<Case> cases = {
      {"its own", "&refresh_token=R1&userInfo.refresh_token=R2", "R1"},
      {"empty: the user information's", "&refresh_token=&userInfo.refresh_token=R2", "R2"},
      {"absent: the user information's", "&userInfo.refresh_token=R2", "R2"},
      {"none anywhere", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts signed in, from the sign-in above or from the round before, and the
    // hand-over needs a signed-out member.
    ASSERT_TRUE(member->logout());
    settle();
    clearHeard();
    // Opened without a call to weiboLogin() first: a well-formed answer signs in even when no
    // request preceded it.
    ASSERT_TRUE(open(NSURL::URLWithString(std::string("wb") + kWeiboKey +
                                          "://response?kind=auth&statusCode=0&uid=alice&access_token=wbtoken.alice.9" +
                                          c.items)));
    EXPECT_EQ(nextLine(), "login 0");
    ASSERT_FALSE(gateway.checked().empty());
    const auto form = gateway.checked().back().form;
    // The fifth field has to be there even when no token was found, which the last case checks
    // with an empty value.
    EXPECT_EQ(form.at(4), (std::pair<std::string, std::string>{"refreshToken", c.sent}));
  }
}

TEST_F(OutsideSignIn, WeiboAnswersThatEndTheSignIn) {
  gateway.refuseAccount(Service::WeiBo, "bob", 500);
  struct Case {
    const char* what;
    std::function<std::shared_ptr<NSURL>()> answer;
    const char* line;
  };
  // Denied gives 111 and cancelled 112; another status, a response of the wrong kind and a refusal
  // by the gateway all end in 113.
  const std::vector<Case> cases = {
      {"denied", [] { return WeiboSDK::refuseURL(); }, "login 111"},
      {"cancelled", [] { return WeiboSDK::cancelURL(); }, "login 112"},
      {"another status", [] { return NSURL::URLWithString(std::string("wb") + kWeiboKey + "://response?kind=auth&statusCode=-1"); },
       "login 113"},
      {"a share response", [] { return WeiboSDK::shareResultURL(); }, "login 113"},
      {"refused by the gateway", [] { return WeiboSDK::authoriseURL("bob"); }, "login 113"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearHeard();
    ASSERT_TRUE(member->weiboLogin());
    ASSERT_TRUE(open(c.answer()));
    EXPECT_EQ(nextLine(), c.line);
    settle();
    EXPECT_EQ(heard->lines.size(), 1u);
  }
  // An authorisation answered before any registration with the facade has no key to send.
  member->registWeiBoWithAppKeyRedirectUrlEnableDebugMode(std::nullopt, std::nullopt, false);
  clearHeard();
  // Built by hand and given straight to the delegate method, since the missing key is the facade's
  // concern and no URL is needed to reach it.
  auto response = std::make_shared<WBAuthorizeResponse>();
  response->userID = "alice";
  response->accessToken = "wbtoken.alice.1";
  member->didReceiveWeiboResponse(response);
  // Compared without running the queue: with no key the failure is reported during the call,
  // before any gateway task could start.
  EXPECT_EQ(heard->lines, std::vector<std::string>{"login 113"});
}

// ---- QQ

TEST_F(OutsideSignIn, QQAuthorisesAndTheHandOverLeavesTheCommandIdUnset) {
  ASSERT_TRUE(member->QQLoginWithAppId(kQQId));
  // The test keeps its own reference, so it can still look at the authorisation after the facade
  // has let go of it.
  auto oauth = member->qqOAuthLogin();
  ASSERT_TRUE(oauth);
  EXPECT_EQ(oauth->permissions(),
            (std::vector<std::string>{"get_user_info", "get_simple_userinfo", "add_share", "check_page_fans",
                                      "get_info", "get_other_info", "get_vip_info", "get_vip_rich_info"}));
  ASSERT_TRUE(open(TencentOAuth::authoriseURL("alice")));
  EXPECT_FALSE(member->qqOAuthLogin()) << "the authorisation ended";
  // With the delegate gone, a late answer to this object has nobody left to call back.
  EXPECT_FALSE(oauth->sessionDelegate());
  EXPECT_EQ(nextLine(), "login 0");
  EXPECT_EQ(member->userId(), gateway.linkedUserId(Service::QQ, "alice"));
  // Unlike WeChat and Weibo, the QQ hand-over sets no command id, so the record keeps the unset
  // value.
  EXPECT_EQ(lastSignInCmdId(), -1);
}

TEST_F(OutsideSignIn, ASecondQQAuthorisationReplacesTheFirst) {
  ASSERT_TRUE(member->QQLoginWithAppId(kQQId));
  auto first = member->qqOAuthLogin();
  ASSERT_TRUE(member->QQLoginWithAppId(kQQId));
  auto second = member->qqOAuthLogin();
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->sessionDelegate()) << "the first can no longer call back";
  ASSERT_TRUE(open(TencentOAuth::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 0");
  settle();
  EXPECT_EQ(heard->lines, std::vector<std::string>{"login 0"});
  // One exchange, not two: the replaced authorisation took no part in the answer, whereas two
  // WeChat requests would both reach the gateway.
  EXPECT_EQ(gateway.checked().size(), 1u);
}

TEST_F(OutsideSignIn, QQAnswersThatEndTheSignIn) {
  gateway.refuseAccount(Service::QQ, "bob", 201);
  const std::string scheme = std::string("tencent") + kQQId + "://qzapp/auth?";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<NSURL>()> answer;
    const char* line;
  };
  // QQ has its own codes for a cancellation (181), a failure (182) and a missing network (183). An
  // answer that claims success but lacks the open id or the token counts as a failure. A refusal
  // by the gateway gives 113, the same code as for Weibo.
  const std::vector<Case> cases = {
      {"cancelled", [] { return TencentOAuth::cancelURL(); }, "login 181"},
      {"failed", [] { return TencentOAuth::refuseURL(); }, "login 182"},
      {"no network", [] { return TencentOAuth::noNetworkURL(); }, "login 183"},
      {"signed in without an open id", [&] { return NSURL::URLWithString(scheme + "ret=0&access_token=qqtoken.a.1"); },
       "login 182"},
      {"signed in without a token", [&] { return NSURL::URLWithString(scheme + "ret=0&openid=alice"); }, "login 182"},
      {"refused by the gateway", [] { return TencentOAuth::authoriseURL("bob"); }, "login 113"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearHeard();
    ASSERT_TRUE(member->QQLoginWithAppId(kQQId));
    ASSERT_TRUE(open(c.answer()));
    // Checked before the result is awaited: the facade drops the authorisation while it handles
    // the answer, whatever the outcome.
    EXPECT_FALSE(member->qqOAuthLogin());
    EXPECT_EQ(nextLine(), c.line);
    settle();
    EXPECT_EQ(heard->lines.size(), 1u);
  }
}

// ---- token sign-in

TEST_F(OutsideSignIn, TheTokenSignInThroughTheFacade) {
  const auto token = services.memberService().issueThirdToken("xm", "mi-7", sandbox::MemberService::kMemberUserId);
  // A missing third id is turned down at once, although the other three values are given.
  EXPECT_FALSE(member->loginByThirdTokenThirdIDThirdTokenThirdSig("xm", std::nullopt, "t", "s"));
  // During a password sign-in: YES, and nothing is sent.
  ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(sandbox::MemberService::kMemberName,
                                                        sandbox::MemberService::kMemberPassword, std::nullopt));
  EXPECT_TRUE(member->loginByThirdTokenThirdIDThirdTokenThirdSig(token.thirdType, token.thirdID, token.thirdToken,
                                                                 token.thirdSig));
  EXPECT_EQ(nextLine(), "login 0");
  ASSERT_TRUE(member->logout());
  settle();
  EXPECT_EQ(heard->lines, std::vector<std::string>{"login 0"});
  auto ids = membertest::cmdIdsOf(services.secureServer());
  // Command 43 is the token sign-in. Its absence shows that the YES above only meant a sign-in was
  // already running, so a caller cannot take YES as proof that its token was used.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 43), 0);

  clearHeard();
  EXPECT_TRUE(member->loginByThirdTokenThirdIDThirdTokenThirdSig(token.thirdType, token.thirdID, token.thirdToken,
                                                                 token.thirdSig));
  EXPECT_EQ(nextLine(), "login 0");
  EXPECT_EQ(member->userId(), sandbox::MemberService::kMemberUserId);
  ids = membertest::cmdIdsOf(services.secureServer());
  // The service's list covers the whole test, so exactly one 43 means the second attempt sent it
  // and the first did not.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 43), 1);
}

}  // namespace
