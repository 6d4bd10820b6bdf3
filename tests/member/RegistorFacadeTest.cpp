// The registration facade over a real core and the sandbox's gateway: requests with and without
// a core, results delivered on the main thread to the delegate of the moment.
#include <atomic>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "member/ZjMemberRegistorIosAdapter.h"
#include "platform/core/Dispatch.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

using Events = ZjMemberRegisteEvents;

// Stands for the app's side: handlers found by event name, each passing through add, so calls
// keeps the events in the order they were delivered.
class Delegate : public NSObject {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  // One flat record serves all the events. The value holds bind, need or strength and stays 0
  // where an event has none; userInfo stays null for events without a dictionary, which keeps them
  // apart from a failed registration's empty one.
  struct Call {
    std::string what;
    int result = 0;
    int value = 0;
    std::string text;
    std::shared_ptr<NSDictionary> userInfo;
    bool onMain = false;
  };
  std::vector<Call> calls;

  // The thread is noted during the delivery itself; asked later from the test body, the answer
  // would say nothing about where the call came in.
  void add(Call c) {
    c.onMain = platform::DispatchQueue::isMainThread();
    calls.push_back(std::move(c));
  }
  void checkBind(int r, int bind, std::string m) { add({"checkBind", r, bind, m, nullptr}); }
  void needVerifyCode(int r, int need, std::string m) { add({"needVerifyCode", r, need, m, nullptr}); }
  void changePassword(int r, std::string m) { add({"changePassword", r, 0, m, nullptr}); }
  void checkPassWord(int r, std::string m) { add({"checkPassWord", r, 0, m, nullptr}); }
  void strength(int r, int s, std::string m) { add({"strength", r, s, m, nullptr}); }
  // This event brings only a path, so the two zeros mean "not given" and are no result code.
  void picture(std::string path) { add({"picture", 0, 0, path, nullptr}); }
  void sms(int r, std::string m) { add({"sms", r, 0, m, nullptr}); }
  void registe(int r, std::shared_ptr<NSDictionary> info, std::string m) { add({"registe", r, 0, m, info}); }
  void email(int r, std::shared_ptr<NSDictionary> info, std::string m) { add({"email", r, 0, m, info}); }
  void device(int r, std::shared_ptr<NSDictionary> info, std::string m) { add({"device", r, 0, m, info}); }

  // Ties each event name to its handler. A handler left out here is not found by name, whatever
  // the class declares.
  static void registerMethods(platform::MethodTable<Delegate>& t) {
    t.method(Events::onCheckBindResultBindErrorMsg, &Delegate::checkBind);
    t.method(Events::onCheckNeedVerifyCodeResultNeedErrorMsg, &Delegate::needVerifyCode);
    t.method(Events::onChangePasswordResultErrorMsg, &Delegate::changePassword);
    t.method(Events::onCheckPassWordResultErrorMsg, &Delegate::checkPassWord);
    t.method(Events::onCheckPassWordStrengthResultStrengthErrorMsg, &Delegate::strength);
    t.method(Events::onVerifyProtocolResult, &Delegate::picture);
    t.method(Events::onSendSmsResultErrorMsg, &Delegate::sms);
    t.method(Events::onRegisteResultUserInfoErrorInfo, &Delegate::registe);
    t.method(Events::onEmailRegisteResultUserInfoErrorInfo, &Delegate::email);
    t.method(Events::onDeviceIdRegisteResultUserInfoErrorInfo, &Delegate::device);
  }
};

// Answers nothing by name.
class Mute : public NSObject {
  VELNORIA_OBJECT(Mute, NSObject)
};

// Members are built in this order and destroyed in reverse: the settings need the running services
// for their addresses, and the environment outlives both.
struct RegistorFacade : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  std::shared_ptr<ZjMemberRegistorIosAdapter> facade = ZjMemberRegistorIosAdapter::instance();
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();

  // The facade is one shared instance that outlives the fixture, so its core must be stopped here,
  // before the services go and before the next test expects a facade without one.
  void TearDown() override { facade->uninitZjMemberRegiste(); }
  // The 75 comes back as the businessType of the requests. The delegate is set on every start, so
  // a restarted core reports to the same recorder.
  void start() {
    facade->initZJMemberRegisteFrom(75, "velnoria_ios");
    facade->setRegiste_delegate(delegate);
  }
  // The number is the total since the delegate was made, not an increase. More calls than n
  // satisfy it too, so tests that need an exact count check the size afterwards.
  bool waitForCalls(const std::shared_ptr<Delegate>& d, size_t n) {
    return env.runUntil([&] { return d->calls.size() >= n; });
  }
  sandbox::ScriptedServer& gateway() { return services.secureServer(); }
};

}  // namespace

// Nothing here calls start, so each request must be refused at the call itself, with NO or with 0.
TEST_F(RegistorFacade, WithoutACoreEveryRequestIsRefused) {
  EXPECT_EQ(ZjMemberRegistorIosAdapter::instance(), facade) << "one shared facade";
  EXPECT_EQ(ZjMemberRegistorIosAdapter::VERSION(), "1.1.12.54");
  facade->uninitZjMemberRegiste();  // nothing to stop
  EXPECT_FALSE(facade->checkBind("13800000001"));
  EXPECT_FALSE(facade->checkIsNeedVerifyCode());
  // This one answers with a number, so 0 is its refusal; with a core running the next test gets 1.
  EXPECT_EQ(facade->checkPassWordStrength("pw"), 0);
  EXPECT_FALSE(facade->getVerifyCode("M"));
  EXPECT_FALSE(facade->getVerifyCode());
  EXPECT_FALSE(facade->sendSmsType("13800000001", 1));
  EXPECT_FALSE(facade->sendSmsTypeVerifyCodeVerifyKeyVerifyType("13800000001", 1, "1234", std::nullopt, std::nullopt));
  EXPECT_FALSE(facade->registeWithPhonePhoneCode("13800000001", "1"));
  EXPECT_FALSE(facade->registeWithPhonePasswordPhoneCode("13800000001", "p", "1"));
  EXPECT_FALSE(facade->registWithUsernamePasswordVerifyCodeVerifyKeyVerifyType("u", "p", std::nullopt, std::nullopt,
                                                                              std::nullopt));
  EXPECT_FALSE(facade->registeWithEmailPasswordVerifyCodeVerifyKeyVerifyType("a@b.cn", "p", "1", std::nullopt,
                                                                            std::nullopt));
  EXPECT_FALSE(facade->registeByDeviceIdPkgOrderId("PKG"));
  EXPECT_FALSE(facade->changePasswordUidSessionId("p", "1", "s"));
  EXPECT_FALSE(facade->cancel());
  // The refusals are made locally: not one of the calls above reached the gateway.
  EXPECT_EQ(gateway().requestCount("/regapi"), 0u);
}

// Swaps the delegate between a request and its result several times, to show that the delegate is
// looked up at delivery and not when the request is made.
TEST_F(RegistorFacade, ResultsReachTheDelegateOfTheMomentOnTheMainThread) {
  start();
  facade->initZJMemberRegisteFrom(99, "other");  // a core runs: nothing changes
  ASSERT_TRUE(facade->checkBind("13800000001"));
  ASSERT_TRUE(waitForCalls(delegate, 1));
  EXPECT_EQ(delegate->calls[0].what, "checkBind");
  EXPECT_EQ(delegate->calls[0].result, 200);
  EXPECT_EQ(delegate->calls[0].value, 0);
  EXPECT_EQ(delegate->calls[0].text, "");
  EXPECT_TRUE(delegate->calls[0].onMain);
  ASSERT_FALSE(gateway().requests("/regapi").empty());
  // Still 75 and not 99, so the second init left the running core as it was.
  EXPECT_EQ(gateway().requests("/regapi").back().param("businessType"), "75");
  // The name is built from the bundle identifier, not from the "velnoria_ios" given at the start.
  EXPECT_EQ(gateway().requests("/regapi").back().param("appName"), "IOS-com.dorvik.velnoria");

  // The delegate is read when the result is delivered.
  auto other = std::make_shared<Delegate>();
  ASSERT_TRUE(facade->checkIsNeedVerifyCode());
  ASSERT_TRUE(gateway().waitForRequests("/regapi", 2));
  // Two requests, the bind check and this one, have reached the gateway, so the change comes after
  // the sending and before the delivery.
  facade->setRegiste_delegate(other);
  ASSERT_TRUE(waitForCalls(other, 1));
  EXPECT_EQ(other->calls[0].what, "needVerifyCode");
  EXPECT_EQ(other->calls[0].value, 0);
  EXPECT_EQ(delegate->calls.size(), 1u);

  // No delegate, or one that does not answer: dropped. The core runs one task at a time, so once
  // a later request has reached the gateway, the results before it wait on the main queue and
  // go to the delegate of that moment; the last check's answer is held until the delegate is back.
  const std::size_t sent = gateway().requestCount("/regapi");
  facade->setRegiste_delegate(nullptr);
  // The strength check is answered in the call and adds nothing to the request counts below: sent
  // + 1 is the verify code check, sent + 3 adds the two bind checks.
  EXPECT_EQ(facade->checkPassWordStrength("Pass1234"), 1);
  ASSERT_TRUE(facade->checkIsNeedVerifyCode());
  ASSERT_TRUE(gateway().waitForRequests("/regapi", sent + 1));
  env.runUntilIdle();
  auto mute = std::make_shared<Mute>();
  facade->setRegiste_delegate(mute);
  auto checks = std::make_shared<std::atomic<int>>(0);
  // Holds only the second bind check. The first parameter names the operation, and the counter
  // moves only for "checkBind": the first makes it 1 and passes, the second makes it 2 and is
  // held. The counter is shared with the predicate, which the gateway keeps.
  gateway().hold("/regapi", [checks](const sandbox::RecordedRequest& r) {
    const auto items = r.method == "GET" ? r.queryItems() : r.formItems();
    return !items.empty() && items.front().second == "checkBind" && ++*checks == 2;
  });
  ASSERT_TRUE(facade->checkBind("13800000001"));
  ASSERT_TRUE(facade->checkBind("13800000001"));
  ASSERT_TRUE(gateway().waitForRequests("/regapi", sent + 3));
  env.runUntilIdle();
  // Must come before the release, or the held answer could still find the mute delegate.
  facade->setRegiste_delegate(delegate);
  gateway().release("/regapi");
  ASSERT_TRUE(waitForCalls(delegate, 2));
  // Gives a surplus result time to arrive; waitForCalls alone would be content with two and miss a
  // third.
  env.runUntilIdle();
  ASSERT_EQ(delegate->calls.size(), 2u) << "only the last check's result";
  EXPECT_EQ(delegate->calls.back().what, "checkBind");
  EXPECT_EQ(other->calls.size(), 1u);

  // A delegate that has gone is no delegate.
  auto shortLived = std::make_shared<Delegate>();
  facade->setRegiste_delegate(shortLived);
  shortLived.reset();
  // The facade does not keep its delegate alive: whoever sets one must hold it for as long as
  // results are wanted.
  EXPECT_EQ(facade->registe_delegate(), nullptr);
}

// The calls build on each other: the indexes into calls and the request counts run on from one
// request to the next.
TEST_F(RegistorFacade, RequestArgumentsAndTheirRefusals) {
  start();
  EXPECT_FALSE(facade->checkPassword("pw")) << "an empty operation";
  // A key and a type without a code are refused, whether the code is empty or absent. The code
  // alone is enough, as the third call shows.
  EXPECT_FALSE(facade->sendSmsTypeVerifyCodeVerifyKeyVerifyType("13800000001", 1, "", "K", "T"));
  EXPECT_FALSE(facade->sendSmsTypeVerifyCodeVerifyKeyVerifyType("13800000001", 1, std::nullopt, "K", "T"));
  EXPECT_TRUE(facade->sendSmsTypeVerifyCodeVerifyKeyVerifyType("13800000001", 1, "1234", std::nullopt, std::nullopt));
  ASSERT_TRUE(waitForCalls(delegate, 1));
  ASSERT_FALSE(gateway().requests("/regapi").empty());
  const auto sms = gateway().requests("/regapi").back();
  EXPECT_EQ(sms.formParam("verifyCode"), "1234");
  // An absent key or type reads back as empty text in the form, never as some placeholder.
  EXPECT_EQ(sms.formParam("verifyKey"), "");
  EXPECT_EQ(sms.formParam("verifyType"), "");

  // Two picture requests in a row: YES twice, one picture.
  EXPECT_TRUE(facade->getVerifyCode("M"));
  EXPECT_TRUE(facade->getVerifyCode("M"));
  ASSERT_TRUE(waitForCalls(delegate, 2));
  EXPECT_EQ(delegate->calls[1].what, "picture");
  EXPECT_FALSE(delegate->calls[1].text.empty());
  // One SMS and one picture make two; the second picture request was accepted without sending
  // anything.
  EXPECT_EQ(gateway().requestCount("/regapi"), 2u);

  // A failed registration brings an empty dictionary, a successful one the result map.
  EXPECT_TRUE(facade->registeWithEmailPasswordVerifyCodeVerifyKeyVerifyType("a@b.cn", "Pass1234", "0000",
                                                                           std::nullopt, std::nullopt));
  ASSERT_TRUE(waitForCalls(delegate, 3));
  EXPECT_EQ(delegate->calls[2].what, "email");
  EXPECT_EQ(delegate->calls[2].result, 600);
  EXPECT_EQ(delegate->calls[2].text, "验证码错误");
  // Checked before count() is called: the dictionary must exist even when the registration failed.
  ASSERT_NE(delegate->calls[2].userInfo, nullptr);
  EXPECT_EQ(delegate->calls[2].userInfo->count(), 0u);

  EXPECT_TRUE(facade->registeByDeviceIdPkgOrderId("PKG-9"));
  ASSERT_TRUE(waitForCalls(delegate, 4));
  EXPECT_EQ(delegate->calls[3].what, "device");
  EXPECT_EQ(delegate->calls[3].result, 200);
  // The expected user id is taken from the gateway's own record for this package, so the test
  // relies on no fixed number.
  const auto account = services.registerGateway().deviceAccount("PKG-9");
  ASSERT_TRUE(account);
  EXPECT_EQ(platform::stringValue(delegate->calls[3].userInfo->objectForKey("userid")), std::to_string(*account));
  EXPECT_FALSE(platform::stringValue(delegate->calls[3].userInfo->objectForKey("psw")).empty());
}

// Stops the core while its task is in the middle of a request, then shows that the facade can be
// started again.
TEST_F(RegistorFacade, StoppingWhileATaskWaitsOnASlowAnswer) {
  start();
  gateway().hold("/regapi");
  ASSERT_TRUE(facade->checkBind("13800000001"));
  // Makes sure the request is under way; without this wait the stop could come before anything was
  // sent and test another case.
  ASSERT_TRUE(gateway().waitForHeld("/regapi", 1));
  facade->uninitZjMemberRegiste();
  // A second stop finds no core and must do nothing.
  facade->uninitZjMemberRegiste();
  EXPECT_FALSE(facade->checkBind("13800000001"));
  env.runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty()) << "a cancelled request reports nothing";

  // A new core serves again.
  gateway().release("/regapi");
  // The hold had to be lifted first, since it covers every request on this path and would catch
  // the new check as well.
  start();
  ASSERT_TRUE(facade->checkBind("13800000001"));
  ASSERT_TRUE(waitForCalls(delegate, 1));
  EXPECT_EQ(delegate->calls[0].result, 200);
}
