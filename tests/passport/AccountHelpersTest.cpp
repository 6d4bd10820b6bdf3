/*
 * Checks the texts of login errors, the automatic sign-ins that the login helper and the user
 * service request, and that both observe the member facade. Each row of the sign-in table runs
 * twice, first through the helper and then through the service, with the account state set up anew
 * for each. Requests pass through the member core, so a test waits for the core before it reads
 * them.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/MemberTestAccounts.h"
#include "PassportTestSupport.h"
#include "passport/JVUserService.h"
#include "passport/LoginError.h"
#include "passport/LoginHelper.h"

using passporttest::PassportFixture;
using platform::device::DeviceState;
using platform::device::NetworkKind;

TEST_F(PassportFixture, LoginErrorTexts) {
  // Code 0 is no error, so there is no object to show.
  EXPECT_EQ(LoginError::loginErrorWithCode(0), nullptr);
  // Codes without a text of their own, here 10, 105 and -1, get a general text ending in the
  // number.
  const std::pair<int, const char*> table[] = {
      {1, "非法的SesssionId"}, {2, "账号不存在"}, {3, "密码错误"},
      {4, "SesssionId不存在！该账号可能已在别处登录"}, {5, "Sesssion超时"},
      {6, "账号异常，请输入正确的验证码重新登录"}, {7, "该账号已被锁定"}, {8, "系统繁忙，请稍后重试"},
      {9, "登录超时！"}, {101, "微信拒绝授权"}, {102, "微信用户取消登录"},
      {10, "登录错误码 10"}, {105, "登录错误码 105"}, {-1, "登录错误码 -1"}};
  for (const auto& [code, text] : table) {
    SCOPED_TRACE(code);
    auto error = LoginError::loginErrorWithCode(code);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "LoginError");
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->localizedDescription(), text);
  }
  // Offline, the general text gives way to the one about the missing connection.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::None));
  EXPECT_EQ(LoginError::loginErrorWithCode(10)->localizedDescription(), "未连接至互联网");
  EXPECT_EQ(LoginError::loginErrorWithCode(105)->localizedDescription(), "未连接至互联网");
  EXPECT_EQ(LoginError::loginErrorWithCode(3)->localizedDescription(), "密码错误") << "own texts need no network";
}

namespace {
struct SignInCase {
  const char* name;
  bool core, signedIn, network;
  Id stored;  // "constant_login_userid"
  bool autoLoginInfo, deviceAccount;
  // what the login helper's automatic sign-in answers and asks, and what the user service asks
  bool helperAnswer;
  std::vector<std::string> helperRequests, serviceRequests;
};
}  // namespace

TEST_F(PassportFixture, AutomaticSignInsOfTheLoginHelperAndTheUserService) {
  using platform::str;
  const std::vector<std::string> none;
  // The largest unsigned 64-bit number, so a signed or narrower conversion on the way would change
  // the request. The id also tells the routes apart: this one comes from stored credentials, 42
  // from the device account.
  const std::vector<std::string> byId = {"sign-in 18446744073709551615"};
  const std::vector<std::string> byDevice = {"sign-in 42"};
  // The helper prefers the stored id's credentials and turns to the device account if there is no
  // stored id or no credentials for it; an empty stored id stops it. The service never uses the
  // device account. A true answer from the helper does not prove a request: with nothing to sign
  // in with, or no core, it answers true and asks nothing.
  const SignInCase cases[] = {
      {"stored id with its credentials", true, false, true, str("18446744073709551615"), true, true, true, byId, byId},
      {"stored id, only a device account", true, false, true, str("18446744073709551615"), false, true, true, byDevice,
       none},
      {"stored id, nothing to sign in with", true, false, true, str("18446744073709551615"), false, false, true, none,
       none},
      {"nothing stored, a device account", true, false, true, nullptr, true, true, true, byDevice, none},
      {"an empty stored id", true, false, true, str(""), true, false, false, none, none},
      {"signed in already", true, true, true, str("18446744073709551615"), true, true, false, none, none},
      {"no network", true, false, false, str("18446744073709551615"), true, true, false, none, none},
      {"no core", false, false, true, str("18446744073709551615"), false, false, true, none, none},
  };
  auto helper = LoginHelper::sharedInstance();
  auto service = JVUserService::sharedService();
  EXPECT_EQ(helper->member(), member);
  EXPECT_EQ(service->member(), member);
  EXPECT_EQ(service->currentUpgradeMember(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeviceState::setNetwork(c.network ? NetworkKind::WiFi : NetworkKind::None));
    NSUserDefaults::standardUserDefaults()->setObjectForKey(c.stored, kConstantLoginUserId);

    // Position in the log of sign-ins, moved on by each reading. The reading inside put discards
    // what the setup logged, so the comparisons see only the requests of the call under test.
    std::size_t seen = 0;
    auto put = [&] {
      MemberTestAccount r;
      // In the row with nothing stored, the credentials flag is set but the user is 42, so the
      // only id that can be requested is the device account's.
      r.signedIn = c.signedIn;
      // Stored credentials of the stored user id; a device account of user 42.
      r.userId = c.autoLoginInfo && c.stored ? 18446744073709551615ull : 42;
      r.haveAutoLoginInfo = c.autoLoginInfo;
      r.haveDeviceInfoLogin = c.deviceAccount;
      signInForTest(r);
      if (!c.core) member->uninitZjMember();
      (void)memberSignInsForTest(seen);
    };
    put();
    helper->startWorkflow();
    EXPECT_EQ(helper->isAutoLogin(), c.helperAnswer);
    // Without this wait the log could be read before the request has reached it.
    waitForMemberCoreForTest();
    EXPECT_EQ(memberSignInsForTest(seen), c.helperRequests);

    // The helper's run may have signed the user in, which would keep the service from asking.
    put();
    service->tryAutoLogin();
    // False even in the first row, where the service does request a sign-in, so this flag does not
    // tell whether one was asked for.
    EXPECT_FALSE(service->isAutoLogin());
    waitForMemberCoreForTest();
    EXPECT_EQ(memberSignInsForTest(seen), c.serviceRequests);
  }
}

TEST_F(PassportFixture, TheHelperAndTheUserServiceObserveTheFacade) {
  // Neither object observes until its shared instance is first asked for, so the fixture has to
  // start each test without them.
  EXPECT_EQ(member->observers().size(), 0u);
  auto helper = LoginHelper::sharedInstance();
  auto service = JVUserService::sharedService();
  const auto observers = member->observers();
  // Compares identity, not content: the very object returned above must be registered.
  const auto observes = [&](const std::shared_ptr<ZjMemberEvents>& o) {
    return std::find(observers.begin(), observers.end(), o) != observers.end();
  };
  EXPECT_TRUE(observes(helper));
  EXPECT_TRUE(observes(service));
  // The console's send still offers the result by name.
  EXPECT_TRUE(service->respondsToSelector("onLoginResult:"));
  service->performSelector("onLoginResult:", {platform::num(0)});  // nothing happens
  // Asking again must return the registered object, not create a second observer.
  EXPECT_EQ(LoginHelper::sharedInstance(), helper);
  EXPECT_EQ(JVUserService::sharedService(), service);
}
