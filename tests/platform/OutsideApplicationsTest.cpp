// The stand-ins of the outside account applications (WeChat, Weibo, QQ): the requests they
// record, the answers a test or the console gives as the URLs the real applications hand back,
// and the response objects their libraries read from those URLs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSURL.h"
#include "platform/alipay_sign/AlipayAnswerSign.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/MiPassport.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// What the libraries hand their delegates.
class Delegate : public NSObject {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  // WeChat and Weibo responses in order of arrival. They are kept untyped so that a test can check
  // by cast which class the library built.
  std::vector<Id> responses;
  std::vector<std::string> qq;
  void onResp(Id resp) { responses.push_back(resp); }
  void weibo(Id response) { responses.push_back(response); }
  void didLogin() { qq.push_back("login"); }
  // One callback serves two outcomes; the flag alone tells a user who backed out from a login that
  // failed.
  void didNotLogin(bool cancelled) { qq.push_back(cancelled ? "cancelled" : "failed"); }
  void noNetwork() { qq.push_back("no network"); }
  std::vector<std::string> xiaomi;
  void miCode(Id, Id code) { xiaomi.push_back("code " + platform::stringValue(code)); }
  void miCancel(Id) { xiaomi.push_back("cancel"); }
  // The cast gives null when the argument is not an NSError. That case gets its own text, so a
  // wrong argument shows up in the failure message instead of crashing the test.
  void miExpired(Id, Id error) {
    auto e = cast<NSError>(error);
    xiaomi.push_back(e ? "expired " + std::to_string(e->code()) : "expired without an error");
  }
  void miFailed(Id, Id) { xiaomi.push_back("failed"); }
  // Ties the callback names the libraries declare to the methods above. The C++ names are free to
  // change; the constants on the left are what has to match.
  static void registerMethods(platform::MethodTable<Delegate>& t) {
    t.method(WXApiDelegate::onResp, &Delegate::onResp);
    t.method(WeiboSDKDelegate::didReceiveWeiboResponse, &Delegate::weibo);
    t.method(TencentSessionDelegate::tencentDidLogin, &Delegate::didLogin);
    t.method(TencentSessionDelegate::tencentDidNotLogin, &Delegate::didNotLogin);
    t.method(TencentSessionDelegate::tencentDidNotNetWork, &Delegate::noNetwork);
    t.method(MPSessionDelegate::passportDidGetCode, &Delegate::miCode);
    t.method(MPSessionDelegate::passportDidCancel, &Delegate::miCancel);
    t.method(MPSessionDelegate::passportAccessTokenInvalidOrExpired, &Delegate::miExpired);
    t.method(MPSessionDelegate::passportFailedWithError, &Delegate::miFailed);
  }
};

TEST(OutsideApplications, CredentialsNameTheirAccount) {
  platform::testkit::TestEnvironment env;
  // A credential is kind, account and serial joined by dots. The serial runs across kinds: the QQ
  // token is the first of its kind here, yet ends in 2.
  EXPECT_EQ(outsideCredential("wxcode", "alice"), "wxcode.alice.1");
  EXPECT_EQ(outsideCredential("qqtoken", "alice"), "qqtoken.alice.2");
  // Each of these is refused as an account name: nothing at all, a dot, which is the credential's
  // own separator, a space, an ampersand, 65 characters, and letters outside ASCII.
  for (const std::string& bad : std::vector<std::string>{"", "a.b", "a b", "a&b", std::string(65, 'a'), "张三"})
    EXPECT_EQ(outsideCredential("wxcode", bad), std::nullopt) << bad;
  // Space, ampersand and equals sign are percent-encoded, while tilde, hyphen, dot and underscore
  // pass through unchanged.
  EXPECT_EQ(outsideQueryValue("a b&c=d~-._"), "a%20b%26c%3Dd~-._");
}

TEST(OutsideApplications, WeChatAnswersTheOldestAuthorisationAndReadsItsAnswers) {
  // The first checks below expect no registration and no waiting request, so nothing may carry
  // over from another test.
  platform::testkit::TestEnvironment env;
  auto delegate = std::make_shared<Delegate>();
  auto req = std::make_shared<SendAuthReq>();
  req->scope = "snsapi_userinfo";
  req->state = "s 1";
  // A request refused for want of registration is not queued either: the count further down is 3,
  // not 4.
  EXPECT_FALSE(WXApi::sendAuthReqViewControllerDelegate(req, nullptr, delegate)) << "not registered";
  EXPECT_EQ(WXApi::authoriseURL("alice"), nullptr);
  ASSERT_TRUE(WXApi::registerAppWithDescription("wx0123456789abcdef", "velnoria_ios"));
  // The same object is sent three times and counts as three waiting requests, one each for the
  // grant, the refusal and the cancellation below.
  ASSERT_TRUE(WXApi::sendAuthReqViewControllerDelegate(req, nullptr, delegate));
  ASSERT_TRUE(WXApi::sendAuthReqViewControllerDelegate(req, nullptr, delegate));
  ASSERT_TRUE(WXApi::sendAuthReqViewControllerDelegate(req, nullptr, delegate));
  // A bad name must not use up a waiting request; the next line still finds all three.
  EXPECT_EQ(WXApi::authoriseURL("a.b"), nullptr) << "no such account name";
  EXPECT_EQ(WXApi::pendingAuthRequests().size(), 3u);

  // A braced list is evaluated from left to right, so the three authorisation answers take the
  // requests in this order. The payment result is built without any payment having been sent.
  const std::vector<std::shared_ptr<NSURL>> answers = {WXApi::authoriseURL("alice"), WXApi::refuseURL(),
                                                       WXApi::cancelURL(), WXApi::payResultURL(-1)};
  EXPECT_TRUE(WXApi::pendingAuthRequests().empty());
  EXPECT_EQ(WXApi::cancelURL(), nullptr) << "nothing waits";
  // Building a URL only answers the request. The delegate hears nothing until the URL is handed
  // back here, as the application would do on being opened.
  for (const auto& url : answers) ASSERT_TRUE(WXApi::handleOpenURLDelegate(url, delegate)) << url->absoluteString();
  ASSERT_EQ(delegate->responses.size(), 4u);
  auto granted = cast<SendAuthResp>(delegate->responses[0]);
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->errCode, 0);
  // Only the start is compared, because a serial follows the account name.
  EXPECT_EQ(granted->code.rfind("wxcode.alice.", 0), 0u) << granted->code;
  // The state contains a space, so getting it back intact shows that it is escaped in the URL and
  // decoded again.
  EXPECT_EQ(granted->state, "s 1");
  ASSERT_TRUE(cast<SendAuthResp>(delegate->responses[1]) && cast<SendAuthResp>(delegate->responses[2]));
  // -4 is the refusal and -2 the cancellation, in the order the URLs were built.
  EXPECT_EQ(cast<SendAuthResp>(delegate->responses[1])->errCode, -4);
  EXPECT_EQ(cast<SendAuthResp>(delegate->responses[2])->errCode, -2);
  auto pay = cast<PayResp>(delegate->responses[3]);
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->errCode, -1);
  // Another host: a plain response.
  ASSERT_TRUE(WXApi::handleOpenURLDelegate(NSURL::URLWithString("wx0123456789abcdef://share?errCode=x"), delegate));
  auto other = cast<BaseResp>(delegate->responses.back());
  ASSERT_TRUE(other);
  // The response must be the base class itself, so both casts to the derived classes have to fail.
  EXPECT_FALSE(cast<SendAuthResp>(other));
  EXPECT_FALSE(cast<PayResp>(other));
  EXPECT_EQ(other->errCode, 0) << "an errCode that is no number reads as 0";
}

TEST(OutsideApplications, WeiboReadsAuthorisationsAndOtherResponses) {
  platform::testkit::TestEnvironment env;
  auto delegate = std::make_shared<Delegate>();
  // Unlike WeChat, this request is accepted and kept before registration. It only cannot be
  // answered yet: after registering, this one and the next are the two that alice and bob answer.
  ASSERT_TRUE(WeiboSDK::sendRequest(WBAuthorizeRequest::request()));
  EXPECT_EQ(WeiboSDK::authoriseURL("alice"), nullptr) << "not registered";
  ASSERT_TRUE(WeiboSDK::registerApp("123"));
  WeiboSDK::enableDebugMode(true);
  EXPECT_TRUE(WeiboSDK::debugMode());
  ASSERT_TRUE(WeiboSDK::sendRequest(WBAuthorizeRequest::request()));
  const auto withRefresh = WeiboSDK::authoriseURL("alice");
  // The false leaves the refresh token out of the URL, and the response then holds nullopt, not an
  // empty token.
  const auto withoutRefresh = WeiboSDK::authoriseURL("bob", false);
  EXPECT_EQ(WeiboSDK::refuseURL(), nullptr) << "both answered";
  for (const auto& url : {withRefresh, withoutRefresh, WeiboSDK::shareResultURL(),
                          NSURL::URLWithString("wb123://response?kind=auth&statusCode=-3&userInfo.a=1")})
    ASSERT_TRUE(WeiboSDK::handleOpenURLDelegate(url, delegate));
  ASSERT_EQ(delegate->responses.size(), 4u);
  auto alice = cast<WBAuthorizeResponse>(delegate->responses[0]);
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->statusCode, 0);
  EXPECT_EQ(alice->userID, "alice");
  ASSERT_TRUE(alice->accessToken && alice->refreshToken);
  EXPECT_EQ(alice->accessToken->rfind("wbtoken.alice.", 0), 0u);
  EXPECT_EQ(alice->refreshToken->rfind("wbrefresh.alice.", 0), 0u);
  ASSERT_TRUE(cast<WBAuthorizeResponse>(delegate->responses[1]));
  EXPECT_EQ(cast<WBAuthorizeResponse>(delegate->responses[1])->refreshToken, std::nullopt);
  EXPECT_TRUE(cast<WBSendMessageToWeiboResponse>(delegate->responses[2]));
  auto denied = cast<WBAuthorizeResponse>(delegate->responses[3]);
  ASSERT_TRUE(denied && denied->userInfo);
  EXPECT_EQ(denied->statusCode, -3);
  // The "userInfo." prefix is stripped, so userInfo.a=1 in the query becomes key "a" with the
  // value "1".
  EXPECT_EQ(platform::stringValue(denied->userInfo->objectForKey("a")), "1");
}

TEST(OutsideApplications, QQAnswersOnlyTheLiveAuthorisation) {
  platform::testkit::TestEnvironment env;
  auto delegate = std::make_shared<Delegate>();
  auto oauth = TencentOAuth::initWithAppIdAndDelegate("100200300", delegate);
  EXPECT_EQ(TencentOAuth::authoriseURL("alice"), nullptr) << "not asked yet";
  // The answer is a function and not a ready URL, because a URL can only be built once an
  // authorisation has been asked for inside the loop.
  struct Case {
    std::function<std::shared_ptr<NSURL>()> answer;
    const char* heard;
  };
  const std::vector<Case> cases = {
      {[] { return TencentOAuth::cancelURL(); }, "cancelled"},
      {[] { return TencentOAuth::refuseURL(); }, "failed"},
      {[] { return TencentOAuth::noNetworkURL(); }, "no network"},
      {[] { return TencentOAuth::authoriseURL("alice"); }, "login"},
  };
  for (const auto& c : cases) {
    // Each round asks again before it answers, so no case leans on the one before it.
    ASSERT_TRUE(oauth->authorizeInSafari({"get_user_info"}, false));
    ASSERT_TRUE(TencentOAuth::HandleOpenURL(c.answer()));
    ASSERT_FALSE(delegate->qq.empty());
    EXPECT_EQ(delegate->qq.back(), c.heard);
  }
  // Login is the last case on purpose: the object still holds alice's identity and token when the
  // loop ends.
  EXPECT_EQ(oauth->openId(), "alice");
  EXPECT_EQ(oauth->accessToken().rfind("qqtoken.alice.", 0), 0u);
  // A newer object takes the answers; the old one hears nothing.
  auto newer = TencentOAuth::initWithAppIdAndDelegate("100200300", nullptr);
  // The newer object has no delegate, and its answer is still accepted. The old delegate's count
  // stays at the four from the loop.
  ASSERT_TRUE(newer->authorizeInSafari({}, false));
  ASSERT_TRUE(TencentOAuth::HandleOpenURL(TencentOAuth::cancelURL()));
  EXPECT_EQ(delegate->qq.size(), 4u);
  newer.reset();
  EXPECT_EQ(TencentOAuth::cancelURL(), nullptr) << "nobody holds the live object";
}

TEST(OutsideApplications, AlipayAnswersTheWaitingAuthorisationOnceWithASignedResult) {
  platform::testkit::TestEnvironment env;
  auto alipay = AlipaySDK::defaultService();
  EXPECT_EQ(AlipaySDK::authoriseURL("alice"), nullptr) << "nothing asked yet";
  // Two lists keep apart what reached the authorisation's own callback and what fell through to
  // the standby one.
  std::vector<std::shared_ptr<NSDictionary>> auth, standby;
  auto standbyCallback = [&](const std::shared_ptr<NSDictionary>& d) { standby.push_back(d); };
  // The scheme given here becomes the scheme of the answer's URL. The app_id is quoted in this
  // string and comes back without quotes in the result.
  alipay->auth_V2WithInfoFromSchemeCallback("app_id=\"2016012345678901\"&pid=\"1\"&sign=\"x\"", "velnoria",
                                            [&](const std::shared_ptr<NSDictionary>& d) { auth.push_back(d); });
  const auto url = AlipaySDK::authoriseURL("alice");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "velnoria");
  EXPECT_EQ(url->host(), "safepay");
  alipay->processAuth_V2ResultStandbyCallback(url, standbyCallback);
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_TRUE(standby.empty());
  ASSERT_TRUE(auth[0]);
  // Checks the type before the value: an authorisation's answer carries its status as a number
  // object.
  EXPECT_TRUE(cast<NSNumber>(auth[0]->objectForKey("resultStatus")));
  EXPECT_EQ(platform::integerValue(auth[0]->objectForKey("resultStatus")), 9000);
  const std::string result = platform::stringValue(auth[0]->objectForKey("result"));
  // The signature covers the text before "&sign_type", so that part is cut out first and verified
  // as it stands.
  const std::string data = result.substr(0, result.find("&sign_type=\"RSA\""));
  EXPECT_EQ(data.rfind("success=\"true\"&auth_code=zfbcode.alice.", 0), 0u) << result;
  EXPECT_NE(data.find("&result_code=\"200\"&app_id=2016012345678901&user_id=alice"), std::string::npos) << result;
  // The 7 skips the characters of &sign=" and the later size() - 1 drops the closing quote, which
  // leaves the bare signature.
  const std::string sign = result.substr(result.find("&sign=\"") + 7);
  EXPECT_TRUE(platform::alipay::answerSignMatches(data, sign.substr(0, sign.size() - 1))) << result;

  // Answered once: the same URL again goes to the standby callback, and nothing waits.
  alipay->processAuth_V2ResultStandbyCallback(url, standbyCallback);
  EXPECT_EQ(auth.size(), 1u);
  ASSERT_EQ(standby.size(), 1u);
  EXPECT_EQ(platform::stringValue(standby[0]->objectForKey("type")), "safepay");
  EXPECT_EQ(AlipaySDK::cancelURL(), nullptr);
  // Any host but "safepay" is ignored altogether: not even the standby callback hears of it, so
  // its count stays at 1.
  alipay->processAuth_V2ResultStandbyCallback(NSURL::URLWithString("velnoria://other/?resultStatus=9000"),
                                              standbyCallback);
  EXPECT_EQ(standby.size(), 1u);
}

TEST(OutsideApplications, EachAlipayHandlerTakesOnlyItsOwnKindOfResult) {
  // The application hands every "safepay" URL to both handlers; a payment's result is no
  // authorisation's answer, nor the other way round.
  platform::testkit::TestEnvironment env;
  auto alipay = AlipaySDK::defaultService();
  std::vector<std::string> heard;
  // Makes a callback that logs its own label. The label is captured by copy because the parameter
  // is gone once note returns; the log is captured by reference because all callbacks share it.
  auto note = [&heard](std::string who) {
    return [&heard, who](const std::shared_ptr<NSDictionary>&) { heard.push_back(who); };
  };
  using Heard = std::vector<std::string>;
  alipay->auth_V2WithInfoFromSchemeCallback("app_id=\"2016012345678901\"", "velnoria", note("authorisation"));
  alipay->payOrderFromSchemeCallback(R"(out_trade_no="P9")", "velnoria", note("payment"));
  // Both URLs are built before either is delivered, so that each can first be offered to the wrong
  // handler while both callbacks still wait.
  const auto authorisationURL = AlipaySDK::cancelURL();
  const auto paymentURL = alipay->payResultURL(6001);
  ASSERT_TRUE(authorisationURL && paymentURL);

  // Both wait: the other kind's URL reaches neither them nor the standby callbacks.
  alipay->processAuth_V2ResultStandbyCallback(paymentURL, note("authorisation standby"));
  alipay->processOrderWithPaymentResultStandbyCallback(authorisationURL, note("payment standby"));
  EXPECT_EQ(heard, Heard{});
  // The mismatched URL must not have used up the waiting callback, or the proper delivery below
  // would go to standby.
  EXPECT_TRUE(alipay->authorisationWaits());
  // Each URL now meets its own handler and spends that handler's callback, which sets up the
  // standby checks below.
  alipay->processAuth_V2ResultStandbyCallback(authorisationURL, note("authorisation standby"));
  alipay->processOrderWithPaymentResultStandbyCallback(paymentURL, note("payment standby"));
  EXPECT_EQ(heard, (Heard{"authorisation", "payment"}));

  // Nothing waits: only the URL's own kind reaches a standby callback.
  heard.clear();
  // Two URLs go to two handlers, four calls in all, and only the two matching pairs are heard.
  for (const auto& url : {authorisationURL, paymentURL}) {
    alipay->processAuth_V2ResultStandbyCallback(url, note("authorisation standby"));
    alipay->processOrderWithPaymentResultStandbyCallback(url, note("payment standby"));
  }
  EXPECT_EQ(heard, (Heard{"authorisation standby", "payment standby"}));
}

TEST(OutsideApplications, XiaomiAnswersTheLiveAskingPassportOnce) {
  platform::testkit::TestEnvironment env;
  auto delegate = std::make_shared<Delegate>();
  auto passport = MiPassport::initWithAppIdRedirectUrlAndDelegate("1000000000000000001", "https://h/platform", delegate);
  EXPECT_FALSE(MiPassport::authorise("alice")) << "not asked yet";
  using Answer = std::function<bool()>;
  // The text is a prefix of what the delegate logs, since an issued code ends in a serial that the
  // table leaves out.
  const std::vector<std::pair<Answer, std::string>> cases = {
      {[] { return MiPassport::cancel(); }, "cancel"},
      {[] { return MiPassport::expireToken(); }, "expired 401"},
      {[] { return MiPassport::fail(); }, "failed"},
      {[] { return MiPassport::authorise("alice"); }, "code micode.alice."},
  };
  for (const auto& [answer, heard] : cases) {
    // An answer uses up the request, so every round has to ask again. The cancel at the end of the
    // round finds nothing left to answer.
    passport->applyPassCodeWithPermissions(std::nullopt);
    ASSERT_TRUE(answer());
    ASSERT_FALSE(delegate->xiaomi.empty());
    EXPECT_EQ(delegate->xiaomi.back().rfind(heard, 0), 0u) << delegate->xiaomi.back();
    EXPECT_FALSE(MiPassport::cancel()) << "answered once";
  }
  passport->applyPassCodeWithPermissions(std::nullopt);
  // The refused name leaves the request waiting. The cancel after the reset therefore fails
  // because the passport is gone, not because nothing was asked.
  EXPECT_FALSE(MiPassport::authorise("a.b"));
  passport.reset();
  EXPECT_FALSE(MiPassport::cancel()) << "nobody holds the live object";
  // One entry for each case in the table; none of the refused answers reached the delegate.
  EXPECT_EQ(delegate->xiaomi.size(), 4u);
}

}  // namespace
