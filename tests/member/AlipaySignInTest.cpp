// Sign-in through an Alipay account through the member facade, end to end against the sandbox:
// the sign service signs the authorisation request, the Alipay stand-in answers through a
// "safepay" URL, the sign service verifies the answer, the gateway exchanges the code and the
// session is handed over. And the answers that end the road early.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjZFBSignTasks.h"
#include "platform/core/NSURL.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

using Service = sandbox::SignInGatewayService::Service;
using sandbox::AlipaySignService;

// Keeps what the member reports as plain text in order of arrival, so a test can compare a result
// such as "login 121" and also notice a result too many.
class AlipayHeard : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(AlipayHeard, NSObject)
 public:
  std::vector<std::string> lines;
  void onLoginResult(int result) override { lines.push_back("login " + std::to_string(result)); }
};

TEST(AlipayText, TheAuthorisationInformationHasTenQuotedMembersInOrder) {
  platform::testkit::TestEnvironment env;
  membertest::ScopedSettings settings{{{"VELNORIA_ALIPAY_APP_ID", "2016012345678901"},
                                       {"VELNORIA_ALIPAY_PARTNER_ID", "2088123456789012"},
                                       {"VELNORIA_ALIPAY_TARGET_ID", "123456789012345678"}}};
  // The text is signed as it stands, so the order of the members and the quotes around the values
  // are part of the contract. A member moved or left bare would give Alipay a different text from
  // the one expected here.
  EXPECT_EQ(ZjMemberIosAdapter::zhiFuBaoAuthInfoWithSignDate("2026-12-14 10:20:30"),
            "app_id=\"2016012345678901\"&pid=\"2088123456789012\"&apiname=\"com.alipay.account.auth\"&"
            "app_name=\"mc\"&biz_type=\"openservice\"&product_id=\"WAP_FAST_LOGIN\"&scope=\"kuaijie\"&"
            "target_id=\"123456789012345678\"&auth_type=\"AUTHACCOUNT\"&sign_date=\"2026-12-14 10:20:30\"");
  // Both ids have 16 digits. An application id of 15 or 17 digits, or a partner id of 15, must
  // give no text at all rather than a text with a bad id in it.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"VELNORIA_ALIPAY_APP_ID", "201601234567890"},
           {"VELNORIA_ALIPAY_APP_ID", "20160123456789012"},
           {"VELNORIA_ALIPAY_PARTNER_ID", "208812345678901"}}) {
    // Scoped to one pass, so the bad application id is no longer set when the partner id is tried.
    membertest::ScopedSettings wrong{{{name, value}}};
    EXPECT_EQ(ZjMemberIosAdapter::zhiFuBaoAuthInfoWithSignDate("2026-12-14 10:20:30"), std::nullopt) << value;
  }
}

// The two encoders differ and must not be swapped. The body encoder escapes even the marks that
// URL encoding normally leaves alone, byte by byte in upper-case hex: "~" becomes %7E, and "支",
// three bytes in UTF-8, becomes %E6%94%AF.
TEST(AlipayText, TheSignServiceBodiesKeepOnlyLettersAndDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b&c", "a%20b%26c"},
      {"AZaz09", "AZaz09"},
      {"-._~+/=\"", "%2D%2E%5F%7E%2B%2F%3D%22"},
      {"支", "%E6%94%AF"},
      {"", ""},
  };
  for (const auto& [text, body] : cases) EXPECT_EQ(zjmember::zfbBodyEncode(text), body) << text;
  // Here "~" stays as it is, while "+", "/" and "=" are escaped. Base64 text uses those three, and
  // a bare "+" in a query could be read back as a space.
  EXPECT_EQ(ZjMemberIosAdapter::urlEncodedString("a+b/c=~ 支"), "a%2Bb%2Fc%3D~%20%E6%94%AF");
}

// The order of the members matters. The settings are filled from the running sandbox, and the two
// references point into it, so the sandbox has to be built before them and destroyed after them.
struct AlipaySignIn : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  sandbox::SignInGatewayService& gateway = services.signInGateway();
  AlipaySignService& signService = services.alipaySignService();
  // The adapter is shared by the tests rather than made anew, so what one test leaves in it would
  // reach the next without the uninit in TearDown.
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  std::shared_ptr<AlipayHeard> heard = std::make_shared<AlipayHeard>();
  // Index of the first line in heard->lines that no test step has read yet. nextLine() moves it
  // on, and lines beyond it are results nobody expected.
  size_t consumed = 0;

  void SetUp() override {
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
    member->addObserver(heard);
  }
  // A test may already have shut the member down itself, as the last one here does, so a second
  // call has to be harmless.
  void TearDown() override { member->uninitZjMember(); }

  // Starts a sign-in and waits until the signed request has reached Alipay.
  void askAlipay() {
    const size_t before = AlipaySDK::defaultService()->authInfos().size();
    ASSERT_TRUE(member->zhiFuBaoLoginWithScheme("velnoria"));
    ASSERT_TRUE(env.runUntil([&] { return AlipaySDK::defaultService()->authInfos().size() > before; }))
        << "the request never reached Alipay";
  }
  // A null URL means that no request was waiting to be answered. It is recorded as a failure and
  // gives false, so the handler is not called with it.
  bool open(const std::shared_ptr<NSURL>& url) {
    EXPECT_TRUE(url) << "no authorisation waited";
    return url && member->handleOpenURLWithSourceApplication(url, "com.alipay.iphoneclient");
  }
  std::string nextLine() {
    EXPECT_TRUE(env.runUntil([&] { return heard->lines.size() > consumed; })) << "no result";
    // After a timeout a text that matches no expected result is returned, so the caller's
    // comparison fails instead of reading past the end.
    return heard->lines.size() > consumed ? heard->lines[consumed++] : "(none)";
  }
  void settle() {
    // Waits until the status has left 1 and 3, then lets queued work run out, so the next sign-in
    // is not started on top of a logout still under way.
    ASSERT_TRUE(env.runUntil([&] { return member->status() != 1 && member->status() != 3; }));
    env.runUntilIdle();
  }
};

TEST_F(AlipaySignIn, SignedRequestVerifiedAnswerGatewayAndHandOver) {
  // Capturing starts before the first request, so the later search for the authorisation code
  // covers the output of the whole sign-in.
  testing::internal::CaptureStdout();
  askAlipay();
  // The sign service signed the authorisation information, sent in its own escaping.
  const auto signed_ = signService.signRequests();
  ASSERT_EQ(signed_.size(), 1u);
  const std::string info = signed_[0];
  // rfind from position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(info.rfind("app_id=\"" + zjmember::settings::value(zjmember::settings::kAlipayAppId) + "\"&pid=", 0), 0u);
  EXPECT_EQ(services.server().requests(AlipaySignService::kPath).at(0).body, "data=" + zjmember::zfbBodyEncode(info));
  EXPECT_EQ(services.server().requests(AlipaySignService::kPath).at(0).target,
            "/alipay_verify/verify.php?action=sign");
  // What goes to Alipay is the signed text unchanged, with the signature appended. The signature
  // is escaped but the information is not, since escaping it would alter the text that was signed.
  EXPECT_EQ(AlipaySDK::defaultService()->authInfos().back(),
            info + "&sign=\"" + ZjMemberIosAdapter::urlEncodedString(signService.signedContentOf(info)) +
                "\"&sign_type=\"RSA\"");
  EXPECT_EQ(AlipaySDK::defaultService()->authSchemes().back(), "velnoria");

  ASSERT_TRUE(open(AlipaySDK::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 0");
  const auto out = testing::internal::GetCapturedStdout();
  const auto verified = signService.verifications();
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_TRUE(verified[0].verified);
  const auto checked = gateway.checked();
  ASSERT_EQ(checked.size(), 1u);
  // The form carries the application id first and the authorisation code second.
  EXPECT_EQ(checked[0].form.at(0).second, zjmember::settings::value(zjmember::settings::kAlipayAppId));
  const std::string code = checked[0].form.at(1).second;
  EXPECT_EQ(code.rfind("zfbcode.alice.", 0), 0u);
  EXPECT_EQ(out.find(code), std::string::npos) << "the authorisation code in the clear: " << out;
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(member->userId(), gateway.linkedUserId(Service::ZhiFuBao, "alice"));
  std::vector<ZjStatRepInfo> records;
  // The statistics record is written on its own time and may come after the login result, so it is
  // polled for.
  ASSERT_TRUE(env.runUntil([&] {
    records = membertest::storedStatRecords();
    return !records.empty();
  }));
  EXPECT_EQ(records.back().getCmdId(), 100006);

  // A second sign-in whose answer names no application id uses the one kept from the first.
  ASSERT_TRUE(member->logout());
  settle();
  askAlipay();
  // This answer is put together by hand to leave app_id out, with a fresh code for the same
  // account. The gateway must still receive the configured application id and arrive at the same
  // user.
  const std::string data = "success=\"true\"&auth_code=" + outsideCredential("zfbcode", "alice").value() +
                           "&result_code=\"200\"&user_id=alice";
  ASSERT_TRUE(open(AlipaySDK::answerURL(9000, AlipaySDK::signedResult(data))));
  EXPECT_EQ(nextLine(), "login 0");
  ASSERT_EQ(gateway.checked().size(), 2u);
  EXPECT_EQ(gateway.checked()[1].form.at(0).second, zjmember::settings::value(zjmember::settings::kAlipayAppId));
  EXPECT_EQ(member->userId(), gateway.linkedUserId(Service::ZhiFuBao, "alice"));
}

TEST_F(AlipaySignIn, AlipayAnswersThatEndTheSignInBeforeAnyVerification) {
  // The text goes through signedResult like a good answer. What ends the sign-in is the result
  // code placed without quotes: result_code=200 is not accepted where result_code="200" would be.
  auto unsignedResult = [](const std::string& resultCode) {
    return AlipaySDK::signedResult("success=\"true\"&auth_code=zfbcode.a.1&result_code=" + resultCode + "&app_id=1");
  };
  struct Case {
    const char* what;
    std::function<std::shared_ptr<NSURL>()> answer;
    const char* line;  // nullptr: nothing is reported
  };
  // Cancelling, the two error answers and the result codes 1005, 713 and 202 have results of their
  // own, 121 to 126. Other codes, other statuses and texts that cannot be taken apart fall
  // together into 128.
  const std::vector<Case> cases = {
      {"cancelled", [] { return AlipaySDK::cancelURL(); }, "login 121"},
      {"system error", [] { return AlipaySDK::failURL(); }, "login 122"},
      {"network error", [] { return AlipaySDK::networkErrorURL(); }, "login 123"},
      {"frozen", [] { return AlipaySDK::resultCodeURL(1005); }, "login 124"},
      {"user id", [] { return AlipaySDK::resultCodeURL(713); }, "login 125"},
      {"authorisation system", [] { return AlipaySDK::resultCodeURL(202); }, "login 126"},
      {"another result code", [] { return AlipaySDK::resultCodeURL(500); }, "login 128"},
      {"a result code without quotes", [&] { return AlipaySDK::answerURL(9000, unsignedResult("200")); },
       "login 128"},
      {"no result text", [] { return AlipaySDK::answerURL(9000, ""); }, "login 128"},
      {"another status", [] { return AlipaySDK::answerURL(8000, ""); }, "login 128"},
      {"no sign type before the sign",
       [] { return AlipaySDK::answerURL(9000, "auth_code=c&result_code=\"200\"&app_id=1&sign=\"x\""); }, "login 128"},
      {"no sign", [] { return AlipaySDK::answerURL(9000, "auth_code=c&result_code=\"200\"&app_id=1"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one member, so an ended sign-in, even the one that reports nothing, must
    // leave it ready to start the next.
    askAlipay();
    ASSERT_TRUE(open(c.answer()));
    if (c.line) {
      EXPECT_EQ(nextLine(), c.line);
    } else {
      // With no result to wait for, pending work is run out first, so that a late line would be
      // there to be counted below.
      env.runUntilIdle();
    }
    EXPECT_EQ(heard->lines.size(), consumed) << "one result at most";
  }
  EXPECT_TRUE(signService.verifications().empty());
  EXPECT_TRUE(gateway.checked().empty());
  EXPECT_FALSE(member->isLogined());
}

TEST_F(AlipaySignIn, SignServiceFailures) {
  struct Case {
    const char* what;
    bool atSigning;  // else at the verification
    sandbox::Answer answer;
    const char* line;
  };
  // An answer that breaks the connection carries no HTTP status, so it ends in 105, while a
  // refused signing passes its own status on, as 503 does.
  sandbox::Answer dropped;
  dropped.dropConnection = true;
  // At the verification the body counts only together with the status: the 500 answer says "1" and
  // still gives 127.
  const std::vector<Case> cases = {
      {"signing refused", true, sandbox::reply(503, "busy", "text/plain"), "login 503"},
      {"signing without an answer", true, dropped, "login 105"},
      {"verify says 0", false, sandbox::reply(200, "0", "text/plain"), "login 127"},
      {"verify says nothing", false, sandbox::reply(200, "", "text/plain"), "login 127"},
      {"verify fails with 500", false, sandbox::reply(500, "1", "text/plain"), "login 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is queued before the start because signing is the first request. askAlipay()
    // would not do here, as it waits for a request that cannot reach Alipay without a signature.
    if (c.atSigning) {
      services.server().enqueue(AlipaySignService::kPath, c.answer);
      ASSERT_TRUE(member->zhiFuBaoLoginWithScheme("velnoria"));
    } else {
      // Signing and verifying use the same path. The real signing has to be over before the answer
      // is queued, or the signing request would take it.
      askAlipay();
      services.server().enqueue(AlipaySignService::kPath, c.answer);
      ASSERT_TRUE(open(AlipaySDK::authoriseURL("alice")));
    }
    EXPECT_EQ(nextLine(), c.line);
    env.runUntilIdle();
  }
  EXPECT_TRUE(gateway.checked().empty());
  EXPECT_EQ(heard->lines.size(), cases.size());
}

TEST_F(AlipaySignIn, WithoutACoreNothingIsSignedAndALateAnswerReports128) {
  askAlipay();
  // The core goes away while Alipay still holds a signed request. The late answer is nevertheless
  // accepted by the URL handler and ends in a reported result, not in silence.
  member->uninitZjMember();
  EXPECT_FALSE(member->zhiFuBaoLoginWithScheme("velnoria"));
  ASSERT_TRUE(open(AlipaySDK::authoriseURL("alice")));
  EXPECT_EQ(nextLine(), "login 128");
  EXPECT_TRUE(signService.verifications().empty());
  // The one signing is that of the first request; the refused start sent nothing.
  EXPECT_EQ(signService.signRequests().size(), 1u);
}

}  // namespace
