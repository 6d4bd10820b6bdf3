// The member facade over a real core and the sandbox's member service: its life cycle, the
// observers on the main queue, the sign-out notification, the reachability watch, URL routing,
// the accessors and the result texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/TextEncoding.h"
#include "platform/device/DeviceState.h"
#include "platform/device/Reachability.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

using platform::device::DeviceState;
using platform::device::NetworkKind;

// What every observer heard, in one list shared by the observers and the notification block.
struct Journal {
  // Appended to without a lock, so the adds must come one at a time; add() notes whether they came
  // on the main thread.
  std::vector<std::string> lines;
  bool allOnMain = true;
  void add(std::string line) {
    // One line added off the main thread turns the flag false for good, since later lines can't
    // turn it back. A single check at the end of a test therefore covers the whole list.
    allOnMain = allOnMain && platform::DispatchQueue::isMainThread();
    lines.push_back(std::move(line));
  }
};

class Recorder : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(Recorder, NSObject)
 public:
  // Borrowed from the fixture, which sets it in SetUp before the recorder is registered; the
  // callbacks use it without a null check.
  Journal* journal = nullptr;
  std::string name = "r";
  // Read in the callback: the facade's verifyCodeUrl when the sign-in result came.
  std::string urlAtLogin;
  void onLoginResult(int result) override {
    // Asked inside the callback because only this moment shows the order: a URL set just after the
    // observers were told would look the same to a later read.
    urlAtLogin = ZjMemberIosAdapter::instance()->verifyCodeUrl();
    journal->add(name + " login " + std::to_string(result));
  }
  void onUserInfoResult(int result) override { journal->add(name + " userInfo " + std::to_string(result)); }
  void onLogoutResultLogoutType(int result, int type) override {
    // The result comes first, then the sign-out type: "r logout 0 2" is result 0 with type 2.
    journal->add(name + " logout " + std::to_string(result) + " " + std::to_string(type));
  }
};

// Hears only the sign-in result.
class LoginOnly : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(LoginOnly, NSObject)
 public:
  int logins = 0;
  // The other callbacks fall to the bodies in ZjMemberEvents, so an observer may override just the
  // one it cares about.
  void onLoginResult(int) override { ++logins; }
};

// The facade is one shared object that outlives a test, so the fixture starts no core by itself; a
// test that needs one calls start(), and TearDown stops it so the next test finds none. Members
// are built in the order written: settings takes services.clientSettings(), so services has to
// stay above it.
struct MemberFacade : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  Journal journal;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  Id logoutToken;

  void SetUp() override {
    recorder->journal = &journal;
    // The block captures this, so the token is kept to take the block off again before the fixture
    // goes.
    logoutToken = NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
        kMemberUserLogoutNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& n) {
          auto info = n->userInfo();
          journal.add("notification " + platform::stringValue(info ? info->objectForKey("logoutType") : nullptr));
        });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(logoutToken.get());
    member->uninitZjMember();
  }

  void start() {
    // The sign key is read from the settings in force, which point at the sandbox. The business
    // type 75 is what the second-start test later expects to find unchanged.
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
    member->addObserver(recorder);
  }
  bool heard(const std::string& line) {
    // Looks through the whole journal, not just new lines, so a line heard earlier satisfies it at
    // once. A test that waits for the same text twice must clear journal.lines in between.
    return env.runUntil([&] { return std::find(journal.lines.begin(), journal.lines.end(), line) != journal.lines.end(); });
  }
  void signInMember() {
    // A failed ASSERT in a helper leaves the helper only; the calling test goes on. The line
    // waited for starts with "r" because that is the recorder's default name.
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(sandbox::MemberService::kMemberName,
                                                          sandbox::MemberService::kMemberPassword, std::nullopt));
    ASSERT_TRUE(heard("r login 0"));
  }
  int commandCount(int cmd) {
    int n = 0;
    // Counts over the server's whole log, which these tests don't clear, so callers take the count
    // before and after and compare the two.
    for (int id : membertest::cmdIdsOf(services.secureServer())) n += id == cmd ? 1 : 0;
    return n;
  }
  // Waits until the core has run everything posted before: a user-information request goes
  // behind it on the core's one worker.
  void drainCore() {
    // Waits for the journal to grow by any line, so it must be called when no other result is due.
    // It leaves its own userInfo line behind, which matters to a test that compares the full
    // journal.
    const size_t before = journal.lines.size();
    ASSERT_TRUE(member->requestUserInfo());
    ASSERT_TRUE(env.runUntil([&] { return journal.lines.size() > before; }));
  }
};

constexpr int kKeepAliveCmd = 11;

TEST_F(MemberFacade, OneSharedObjectAndWithoutACoreEveryRequestIsRefusedAndEveryAccessorGivesItsDefault) {
  EXPECT_EQ(ZjMemberIosAdapter::instance(), member);
  EXPECT_EQ(member->copy(), member);
  EXPECT_EQ(ZjMemberIosAdapter::VERSION(), "1.1.12.53");

  // No start() here: the test sees the shared object as the last uninitZjMember left it.
  EXPECT_FALSE(member->hasCore());
  EXPECT_EQ(member->userId(), 0u);
  EXPECT_EQ(member->userNewNo(), 0u);
  // A braced list in a range-for needs one element type, so rank and role are converted to match
  // the 64-bit accessors beside them.
  for (std::int64_t value : {member->payId(), member->otherPayId(), std::int64_t(member->rank()), member->order(),
                             std::int64_t(member->role()), member->account()})
    EXPECT_EQ(value, -1);
  EXPECT_EQ(member->userName(), std::nullopt);
  EXPECT_EQ(member->sessionId(), std::nullopt);
  EXPECT_EQ(member->persnalSign(), std::nullopt);
  EXPECT_FALSE(member->isSubAccount());
  EXPECT_EQ(member->status(), 0);
  EXPECT_EQ(member->businessType(), 0);
  EXPECT_EQ(member->vipType(), 0);

  EXPECT_FALSE(member->loginByUserNamePasswordVerifyCode("a", "b", std::nullopt));
  EXPECT_FALSE(member->loginByUserId(42));
  EXPECT_FALSE(member->loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(42, "s", 0, 75));
  EXPECT_FALSE(member->loginByDeviceInfo());
  EXPECT_FALSE(member->logout());
  EXPECT_FALSE(member->requestUserInfo());
  EXPECT_FALSE(member->requestUserInfoWithVasId(14));
  EXPECT_FALSE(member->heartBeat(false));
  EXPECT_FALSE(member->cancel());
  EXPECT_FALSE(member->isHaveAutoLoginInfo());
  EXPECT_FALSE(member->cleanAutoLoginInfo());
  EXPECT_FALSE(member->canUseDeviceInfoLogin());
  member->uninitZjMember();  // nothing to stop
  // Lets work that is already queued run first; a request sent a moment later would otherwise
  // escape the check of the log.
  env.runUntilIdle();
  EXPECT_TRUE(services.secureServer().requests().empty());
}

TEST_F(MemberFacade, AMissingTextStartsNoCoreAndASecondStartChangesNothing) {
  // The sign key is the missing text here, and the client version in the second attempt; either
  // one is enough to leave the facade without a core.
  member->initZjMemberClientVersionPeerIdSignKey(75, "3.2.0", "PEER", std::nullopt);
  EXPECT_FALSE(member->hasCore());
  EXPECT_FALSE(member->loginByUserId(42));
  member->initZjMemberClientVersionPeerIdSignKey(75, std::nullopt, "PEER", "KEY");
  EXPECT_FALSE(member->hasCore());

  start();
  EXPECT_EQ(member->businessType(), 75);
  // Business type 80 is ignored because a core is already there. Replacing it takes uninitZjMember
  // first, as the tests that loop over cases do.
  member->initZjMemberClientVersionPeerIdSignKey(80, "9.9", "OTHER", "KEY");
  EXPECT_EQ(member->businessType(), 75);
  // Now the refusal comes from the missing name or password, not from a missing core. A missing
  // verification code is no reason to refuse: signInMember passes std::nullopt for it.
  EXPECT_FALSE(member->loginByUserNamePasswordVerifyCode(std::nullopt, "pw", std::nullopt));
  EXPECT_FALSE(member->loginByUserNamePasswordVerifyCode("name", std::nullopt, std::nullopt));
}

TEST_F(MemberFacade, ResultsReachEachObserverOnceOnTheMainQueueInTheCoresOrderAndTheSignOutIsPostedAfterThem) {
  start();
  member->addObserver(recorder);  // a second time: still heard once
  auto loginOnly = std::make_shared<LoginOnly>();
  member->addObserver(loginOnly);
  EXPECT_EQ(member->observers().size(), 2u);

  signInMember();
  // The sign-out is asked for without waiting for the user information. Both still come out in the
  // order asked, which the comparison of the full journal checks.
  ASSERT_TRUE(member->requestUserInfoWithVasId(14));
  ASSERT_TRUE(member->logout());
  ASSERT_TRUE(heard("notification 0"));
  // An exact list also proves what did not happen: a recorder registered twice would show "r login
  // 0" twice, and a notification posted early would stand before the logout line.
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"r login 0", "r userInfo 0", "r logout 0 0", "notification 0"}));
  EXPECT_TRUE(journal.allOnMain);
  EXPECT_EQ(loginOnly->logins, 1);

  // Signed out: the record is the empty one.
  EXPECT_EQ(member->status(), 0);
  EXPECT_EQ(member->userId(), 0u);
  // With a core but nobody signed in the texts are empty; without a core the same accessors give
  // std::nullopt.
  EXPECT_EQ(member->userName(), "");
  EXPECT_EQ(member->sessionId(), "");

  member->removeObserver(recorder);
  EXPECT_EQ(member->observers().size(), 1u);
}

TEST_F(MemberFacade, AnAnswerAskingForACodeSetsTheVerifyCodeUrlBeforeTheObserversHearIt) {
  struct Case {
    std::string verifyUrl;  // the answer's errorDescUrl
  };
  // The empty URL is a case of its own: it has to replace the old value too, not leave it
  // standing.
  for (const Case& c : std::vector<Case>{{"https://127.0.0.1:1/verifycode?k=1"}, {""}}) {
    SCOPED_TRACE(c.verifyUrl);
    start();
    // A value that neither answer contains, so a URL that was never updated shows up as "stale".
    member->setVerifyCodeUrl("stale");
    journal.lines.clear();
    // Queued on the path, the answer goes to the first request that arrives. That is the sign-in,
    // because a core just started has no earlier sign-in whose keep-alive could take it.
    services.secureServer().enqueue("/", membertest::raw(R"({"errorCode":6,"errorDesc":"code","errorDescUrl":")" +
                                                         c.verifyUrl + R"(","verifyType":"MEA"})"));
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode("someone", "pw", ""));
    ASSERT_TRUE(heard("r login 6"));
    EXPECT_EQ(recorder->urlAtLogin, c.verifyUrl);
    EXPECT_EQ(member->verifyCodeUrl(), c.verifyUrl);
    // Without this the next round's start() would change nothing and the old core would serve both
    // cases.
    member->uninitZjMember();
  }
}

TEST_F(MemberFacade, AKickFoundByAKeepAliveIsHeardThenPostedWithItsType) {
  start();
  signInMember();
  // The 2 given here is the sign-out type. It has to travel through the keep-alive's answer to the
  // observer and on into the notification, giving "r logout 0 2" and "notification 2".
  services.memberService().endSessions(sandbox::MemberService::kMemberUserId, 2);
  ASSERT_TRUE(member->heartBeat(false));
  ASSERT_TRUE(heard("notification 2"));
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"r login 0", "r logout 0 2", "notification 2"}));
  EXPECT_FALSE(member->isLogined());
}

TEST_F(MemberFacade, AUserInformationAnswerOfAnUnknownSessionSendsExactlyOneKeepAlive) {
  start();
  signInMember();
  // The sign-in starts a keep-alive of its own. It has to be out of the way first, or it could
  // take the queued answer or be counted as the one this test looks for.
  drainCore();
  const int keepAlives = commandCount(kKeepAliveCmd);
  services.secureServer().enqueue("/", membertest::raw(R"({"errorCode":4})"));
  journal.lines.clear();
  ASSERT_TRUE(member->requestUserInfo());
  ASSERT_TRUE(heard("r userInfo 4"));
  // A keep-alive caused by the answer may still be waiting when the observer hears 4. The drain's
  // request queues behind it, so the count sees it, and a second one as well.
  drainCore();
  EXPECT_EQ(commandCount(kKeepAliveCmd), keepAlives + 1);
}

TEST_F(MemberFacade, TheLoginServerComingBackSendsOneKeepAlive) {
  start();
  signInMember();
  auto monitor = Reachability::reachabilityWithHostName("127.0.0.1");
  struct Step {
    NetworkKind network;
    bool connectionRequired;
    int keepAlives;  // sent for this report
  };
  // Only a change from unreachable to reachable sends one. WiFi after None sends 1; WiFi again and
  // the move to Cellular send 0, as the server stayed reachable. WiFi that still requires a
  // connection counts as unreachable, so the Cellular report after it sends 1 again.
  const std::vector<Step> steps = {
      {NetworkKind::None, false, 0},   {NetworkKind::WiFi, false, 1},     {NetworkKind::WiFi, false, 0},
      {NetworkKind::Cellular, false, 0}, {NetworkKind::None, false, 0},   {NetworkKind::WiFi, true, 0},
      {NetworkKind::Cellular, false, 1},
  };
  // The facade's own watch would report the same changes: the table drives the facade alone.
  member->addNetworkReachableNotification(false);
  drainCore();
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i));
    ASSERT_TRUE(DeviceState::setSetting("VELNORIA_CONNECTION_REQUIRED", steps[i].connectionRequired ? "1" : "0"));
    ASSERT_TRUE(DeviceState::setNetwork(steps[i].network));
    const int before = commandCount(kKeepAliveCmd);
    // The report carries just the monitor; the state it stands for was set through DeviceState
    // above, so those two settings must come first.
    member->updateInterfaceWithReachability(monitor);
    // Makes a count of 0 mean something: whatever the report posted has run before the log is
    // read.
    drainCore();
    EXPECT_EQ(commandCount(kKeepAliveCmd) - before, steps[i].keepAlives);
  }
}

TEST_F(MemberFacade, AccessorsDecodeTheRecordsTexts) {
  start();
  const std::string gbNick = *platform::text::encode("提速小明", NSStringEncoding::GB18030);
  struct Case {
    std::string nickName;     // bytes in the answer
    std::string sign;
    std::string sessionId;
    std::string wantNick;
    std::string wantSign;
    std::optional<std::string> wantSession;
  };
  // The second row can't be decoded: 0x20 is no valid second byte after 0x81 in GB18030, and 0xFF
  // never occurs in UTF-8. Nickname and signature then read as empty but the session as
  // std::nullopt, and the good "s" before the bad byte doesn't save it.
  const std::vector<Case> cases = {
      {gbNick, "提速生活", "abc123", "提速小明", "提速生活", "abc123"},
      {"\x81\x20", "\xff\xfe", "s\xff", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantNick);
    // Put together by hand so the raw bytes reach the client as they are. The user ID is the
    // largest unsigned 64-bit number, which a signed or floating-point step on the way would
    // spoil.
    std::string body = R"({"errorCode":0,"userID":18446744073709551615,"userName":"u","nickName":")" + c.nickName +
                       R"(","personalSign":")" + c.sign + R"(","sessionID":")" + c.sessionId +
                       R"(","vasType":7,"payId":9,"isVip":2,"isSubAccount":true,"order":123456})";
    // Given by command, not queued on the path, so a keep-alive can't use up the answer meant for
    // the sign-in.
    membertest::answerSignIns(services.secureServer(), services.memberService(), {body});
    journal.lines.clear();
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode("u", "pw", std::nullopt));
    ASSERT_TRUE(heard("r login 0"));
    EXPECT_EQ(member->userId(), 18446744073709551615ull);
    EXPECT_EQ(member->nickName(), c.wantNick);
    EXPECT_EQ(member->persnalSign(), c.wantSign);
    EXPECT_EQ(member->sessionId(), c.wantSession);
    EXPECT_EQ(member->vipType(), 7);
    EXPECT_EQ(member->payId(), 9);
    EXPECT_EQ(member->isVip(), MemberVipStatuses::suspended);
    EXPECT_TRUE(member->isSubAccount());
    EXPECT_EQ(member->order(), 123456);
    EXPECT_EQ(member->status(), 2);
    member->uninitZjMember();
    // The next case needs a new core and a registered recorder; after the last case TearDown stops
    // the one left over.
    start();
  }
}

TEST(MemberFacadeTexts, StatusAndVerificationTexts) {
  platform::testkit::TestEnvironment env;
  auto member = ZjMemberIosAdapter::instance();
  // The last three codes have no text of their own and share the unknown-error one, as does 401
  // among the verification codes below.
  const std::vector<std::pair<int, std::string>> status = {
      {0, "操作成功"}, {6, "账号异常，需要设置验证码重新登陆"}, {9, "key超时，RSA密码过期（需更新密钥）"},
      {170, "小米登录,Token过期"}, {152, "未知错误"}, {106, "未知错误"}, {-1, "未知错误"}};
  for (const auto& [code, text] : status) EXPECT_EQ(member->statusMessageWith(code), text) << code;
  const std::vector<std::pair<int, std::string>> verify = {
      {200, "验证码正确"}, {-10, "网络错误"}, {401, "未知错误"}, {504, "超过预校验次数"}};
  for (const auto& [code, text] : verify) EXPECT_EQ(member->verifyStatusMessageWith(code), text) << code;
}

TEST(MemberFacadeTexts, TextHelpers) {
  const std::string gb = *platform::text::encode("会员", NSStringEncoding::GB18030);
  EXPECT_EQ(ZjMemberIosAdapter::gbkString(gb.c_str()), "会员");
  EXPECT_EQ(ZjMemberIosAdapter::gbkString("\x81\x20"), std::nullopt);
  // The explicit length 5 keeps the zero byte inside the std::string; the conversion stops there
  // and drops "cd".
  EXPECT_EQ(ZjMemberIosAdapter::stringFromCPPString(std::string("ab\0cd", 5)), "ab");
  // The same bytes that gbkString answers with std::nullopt give an empty text here, so callers of
  // the two must test for failure differently.
  EXPECT_EQ(ZjMemberIosAdapter::stringFromCPPString("\x81\x20"), "");
  EXPECT_EQ(ZjMemberIosAdapter::stringFromUTF8String("\xff"), "");
  EXPECT_EQ(ZjMemberIosAdapter::getGBKCString("会员"), gb);
}

TEST_F(MemberFacade, URLsGoToTheLibraryOfTheirSchemeAndASafepayURLIsTaken) {
  // The registrations decide which schemes are taken: "wx" with the app ID, "wb123456" and
  // "tencent100200300". They have to come before the table, whose refused rows carry other IDs.
  ASSERT_TRUE(WXApi::registerAppWithDescription("wx0123456789abcdef", "velnoria_ios"));
  ASSERT_TRUE(WeiboSDK::registerApp("123456"));
  auto qq = TencentOAuth::initWithAppIdAndDelegate("100200300", nullptr);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"wx0123456789abcdef://oauth?code=c1&state=s", true},
      {"tencent100200300://qzapp/auth?openid=o&access_token=t", true},
      {"wb123456://response?id=1", true},
      {"velnoria://safepay/?resultStatus=9000", true},
      {"anything://safepay", true},
      {"velnoria://other/?x=1", false},
      {"wx999://oauth?code=c1", false},
      {"tencent1://qzapp/auth", false},
  };
  for (const auto& [text, taken] : cases)
    EXPECT_EQ(member->handleOpenURLWithSourceApplication(NSURL::URLWithString(text), "com.other"), taken) << text;
  EXPECT_FALSE(member->handleOpenURLWithSourceApplication(nullptr, std::nullopt));
  EXPECT_EQ(qq->openId(), "o");
}

TEST_F(MemberFacade, ConsoleLinesOfASignInAndAnAlipayResultHoldNoSecretInTheClear) {
  start();
  testing::internal::CaptureStdout();
  signInMember();
  const std::string session = member->sessionId().value_or("");
  // Decoded, the result parameter reads success=true&auth_code=SECRETAUTH123&user_id=2088. The
  // console may show the first four characters of the code and then asterisks, hence "SECR***".
  ASSERT_TRUE(member->handleOpenURLWithSourceApplication(
      NSURL::URLWithString("velnoria://safepay/?result=success%3Dtrue%26auth_code%3DSECRETAUTH123%26user_id%3D2088"),
      std::nullopt));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("authCode = SECR***"), std::string::npos) << out;
  for (const std::string& secret : {std::string("SECRETAUTH123"), std::string(sandbox::MemberService::kMemberPassword),
                                    session, zjmember::settings::value(zjmember::settings::kSignKey)}) {
    // An empty text is found at position 0 of any string, so without this check an unset secret
    // would look like a leak.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in " << out;
  }
}

}  // namespace
