// The registration screen: its rules and checks, its tabs and fields, and its roads against the
// sandbox's registration gateway (SMS codes with the picture-code prompt, phone and e-mail
// registrations, the way back after a success).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "member/core/ZjRegisteProtocol.h"
#include "accounts/RegisteViewController.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIKit.h"
#include "sandbox/OperatorSandbox.h"
#include "service/YJPrivateTools.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"

namespace {

// The number passes isValidMobile: eleven digits with the prefix 13. It serves both as the account
// typed on the phone tab and as the mobile expected in the requests.
constexpr char kMobile[] = "13800000001";

// Gives "" both when there is no toast and when the current one has left its superview, so
// comparing with "" means "nothing on show". A toast left from an earlier step still counts, so
// clear it first, as tap() does.
std::string toastText() {
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

// The sign-in screen's part: it is told the new account.
class SignInStandIn : public UIViewController {
  VELNORIA_OBJECT(SignInStandIn, UIViewController)
 public:
  // One (account, password) pair for each call, in order of arrival. Empty means the screen has
  // not called back.
  std::vector<std::pair<std::string, std::string>> told;
  void onAfterRegiste(std::string account, std::string password) { told.emplace_back(account, password); }
  // The class does not derive from the delegate type, so this table entry is what ties the
  // delegate's message to onAfterRegiste. Without it nothing would reach told.
  static void registerMethods(platform::MethodTable<SignInStandIn>& t) {
    t.method(AfterRegisteBackDelegate::onAfterRegisteLoginWithPassword, &SignInStandIn::onAfterRegiste);
  }
};

// A picture the platform can read, w × h pixels, as PNG bytes.
std::string pngOf(std::size_t w, std::size_t h) {
  // Four bytes for each pixel, so the 3 × 2 picture of open() takes 24 bytes. Every byte is 200,
  // which makes all the pictures look alike: the tests tell one from another by width.
  auto image = CGImage::createFromStraightRGBA(w, h, std::vector<std::uint8_t>(w * h * 4, 200), true);
  return *platform::image::encodePNG(*image);
}

// The fixture for all tests that need a screen. A test calls open(), then works the real controls
// and reads the result from the toast, the recorded requests and the navigation stack. Members are
// destroyed in reverse order, so env and services outlive the views, and both must stay declared
// first.
struct RegisteScreen : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  // The bottom of the navigation stack. A signed-in user lands here after a registration, a
  // signed-out one on signIn.
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<SignInStandIn> signIn = std::make_shared<SignInStandIn>();
  // Null until open() has run.
  std::shared_ptr<RegisteViewController> screen;

  // The settings must be in place before a screen is made, because its first request goes to the
  // registration gateway as it loads. The recorded calls, the screen size and the network are
  // shared by the whole process, so each test sets them anew. The network matters because failure
  // messages depend on it.
  void SetUp() override {
    testsupport::applyClientSettings(services);
    UsageStatistics::clearRecordedCalls();
    UIScreen::mainScreen()->setSize(CGSizeMake(375, 667));
    ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb"));
  }
  void TearDown() override {
    // Animations still under way (the prompt's) hold their views through their completions: let
    // them end.
    env.fastForwardBy(2);
    // A test may have signed a user in. Left that way, the next test's success would lead to the
    // root instead of the sign-in screen.
    signOutForTest();
    // The views are let go first and the loop is drained afterwards, so that whatever their
    // release sets off still finds the environment and the sandbox alive.
    screen.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }

  // The screen pushed by the sign-in screen over a root, its first picture (w × h) arrived.
  void open(std::size_t pictureWidth = 3) {
    // Queued before the screen exists, because loading it already asks for a picture. A queued
    // reply answers the next request to /regapi, whatever its operation, in the order of queuing.
    gateway().enqueue("/regapi", sandbox::reply(200, pngOf(pictureWidth, 2), "image/png"));
    nav = UINavigationController::initWithRootViewController(root);
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    nav->pushViewControllerAnimated(signIn, false);
    screen = std::make_shared<RegisteViewController>();
    // This is who hears of a success. WithoutADelegateTheScreenStaysAfterASuccess replaces it with
    // null after opening.
    screen->addObserver(signIn);
    nav->pushViewControllerAnimated(screen, false);
    env.fastForwardBy(1);
    ASSERT_TRUE(screen->isViewLoaded());
    // Waiting for the picture also makes sure that the first request has been answered. Otherwise
    // it could take a reply which the test queues for a later one.
    ASSERT_TRUE(env.runUntil([&] { return screen->verifyCodeImage->image() != nullptr; }));
  }
  // The scripted server takes queued replies and keeps the requests it received. With nothing
  // queued the sandbox's own gateway logic answers, and gatewayState() reaches the codes and
  // limits behind it.
  sandbox::ScriptedServer& gateway() { return services.secureServer(); }
  sandbox::RegisterGateway& gatewayState() { return services.registerGateway(); }
  // All operations share the path /regapi, so they are told apart by the value of their first
  // parameter, for example "validateImg" or "emailReg". The result keeps the order of arrival, so
  // back() is the latest.
  std::vector<sandbox::RecordedRequest> requests(const std::string& op) {
    std::vector<sandbox::RecordedRequest> out;
    for (const auto& r : gateway().requests("/regapi")) {
      // The parameters travel in the query of a GET and in the form body otherwise.
      const auto items = r.method == "GET" ? r.queryItems() : r.formItems();
      if (!items.empty() && items.front().second == op) out.push_back(r);
    }
    return out;
  }
  // Any tag other than the phone one presses the e-mail button. The press goes through the
  // control's event, so the screen's own handler runs, which also empties the fields: call fill()
  // after it.
  void tab(std::int64_t tag) {
    (tag == RegisteViewController::kPhoneTabTag ? screen->phoneBt : screen->emailBT)
        ->sendActionsForControlEvents(UIControlEventTouchUpInside);
  }
  // The old toast goes first, so a text read afterwards belongs to this tap and is not left from
  // the step before.
  void tap(const std::shared_ptr<UIButton>& button) {
    YJPrivateTools::removeNotify();
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
  }
  // Sets the texts directly without starting an edit, so no end of editing follows and no
  // checkBind request goes out. Tests which want that request type into the field instead.
  void fill(const std::string& account, const std::string& password, const std::string& code) {
    screen->accountTF->setText(account);
    screen->passWordTF->setText(password);
    screen->verifyCodeTF->setText(code);
  }
  // Asks for an SMS code and waits for the answer (the button comes back).
  void requestSms() {
    // Needs the phone tab and a valid number in the account field. With either missing the button
    // stays enabled and the next check fails. The button is disabled as long as the request is
    // under way, which makes it the sign that the answer has been handled.
    tap(screen->verifyBT);
    ASSERT_FALSE(screen->verifyBT->isEnabled());
    ASSERT_TRUE(env.runUntil([&] { return screen->verifyBT->isEnabled(); }));
  }
  // Taps "注册" and waits for the answer.
  void registe() {
    // Needs fields that pass every check of the screen. A refused tap shows no loading view and
    // leaves the button enabled, so the checks right after it fail.
    tap(screen->registeBtn);
    ASSERT_TRUE(screen->loadingView->isShown());
    ASSERT_FALSE(screen->registeBtn->isEnabled());
    ASSERT_TRUE(env.runUntil([&] { return screen->registeBtn->isEnabled(); }));
    EXPECT_FALSE(screen->loadingView->isShown());
  }
  // Keeps the recorded calls whose description starts with "event 110". rfind with position 0 can
  // match nowhere but at the start of the line.
  std::vector<std::string> events110() {
    std::vector<std::string> out;
    for (const auto& call : UsageStatistics::recordedCalls()) {
      const std::string line = call.description();
      if (line.rfind("event 110", 0) == 0) out.push_back(line);
    }
    return out;
  }
  // Valid as long as the screen holds a prompt. After a success or a close vAlert is null, so
  // tests that look at the notice later keep their own pointer to the prompt.
  std::shared_ptr<UILabel> promptNotice() { return screen->vAlert->noticeLabel.lock(); }
};

// Calls the two static rules without a screen. "138001380001" shows why the whole text must match:
// its first eleven digits alone would be a valid number. The same holds for the texts with a space
// before or after.
TEST(RegisteRules, MobileNumbersAndEmailAddressesMatchAsWholeTexts) {
  struct Case {
    const char* text;
    bool mobile;
    bool email;
  };
  // "17,12345678" is eleven characters long with a comma in third place, so it fails on the
  // character and not on the length. For e-mail addresses, last parts of two and three letters
  // pass, while those of one ("c") and six ("museum") do not.
  const std::vector<Case> cases = {
      {"13800138000", true, false},
      {"13012345678", true, false},
      {"15512345678", true, false},
      {"15412345678", false, false},  // 15 followed by 4
      {"17012345678", true, false},
      {"17412345678", false, false},  // 17 followed by 4
      {"14512345678", false, false},  // no 14 prefix
      {"18012345678", true, false},
      {"138001380001", false, false},  // a twelfth digit
      {"1380013800", false, false},
      {"12345678901", false, false},
      {"17,12345678", false, false},
      {" 13800138000", false, false},
      {"", false, false},
      {"a@b.cn", false, true},
      {"user.name+tag@mail.example.com", false, true},
      {"A_B%@X-Y.COM", false, true},
      {"a@b.c", false, false},
      {"a@b.museum", false, false},
      {"@b.cn", false, false},
      {"a@b", false, false},
      {"a b@c.cn", false, false},
      {"用户@b.cn", false, false},
      {"a@b.cn ", false, false},
  };
  // Each text goes through both rules, so the table also shows that no number passes as an address
  // or the other way round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RegisteViewController::isValidMobile(c.text), c.mobile);
    EXPECT_EQ(RegisteViewController::isValidEmail(c.text), c.email);
  }
}

TEST_F(RegisteScreen, TheScreenStartsTheFacadeOnThePhoneTab) {
  open();
  // The facade is one shared instance, and loading the screen makes the screen its delegate.
  // Answers come back to the screen by this way.
  EXPECT_EQ(ZjMemberRegistorIosAdapter::instance()->registe_delegate(), screen);
  ASSERT_EQ(requests("validateImg").size(), 1u);
  EXPECT_EQ(requests("validateImg")[0].param("size"), "M");
  EXPECT_EQ(requests("validateImg")[0].param("businessType"), "75");
  EXPECT_TRUE(screen->isPhoneRegiste);
  EXPECT_FALSE(screen->isPhoneCodeImageVerify);
  EXPECT_TRUE(screen->verifyCodeImage->isHidden());
  EXPECT_EQ(screen->accountTF->placeholder(), "请输入您的手机号码");
  // The row is hidden on the phone tab, but its picture is fetched at once. The width of 3 is the
  // default of open().
  EXPECT_EQ(screen->verifyCodeImage->image()->size(), CGSizeMake(3, 2)) << "the first picture reached the e-mail row";
  EXPECT_EQ(screen->loadingView->labelText(), "注册中...");
  EXPECT_FALSE(screen->loadingView->isShown());
  EXPECT_TRUE(screen->passWordTF->isSecureTextEntry());
  EXPECT_EQ(screen->navigationItem()->titleView(), screen->phoneBt->superview());
  // The rows one under the other, centred.
  const CGFloat H = screen->fitHeightRatio();
  // Distances in the layout are scaled by the height ratio, so the step from one row to the next
  // is 61 times that ratio and not a fixed 61 points.
  EXPECT_FLOAT_EQ(screen->passwordView->frame().origin.y, screen->nameView->frame().origin.y + 61 * H);
  // The row's middle lies at 187.5, half of the width of 375 given in SetUp.
  EXPECT_FLOAT_EQ(screen->nameView->frame().origin.x + screen->nameView->frame().size.width / 2, 375 / 2.0);
  EXPECT_GT(screen->registeBtn->frame().origin.y, screen->verifyBT->frame().origin.y);
}

TEST_F(RegisteScreen, ATabSwitchEmptiesEveryFieldAndSetsTheTabsLook) {
  open();
  // Each tab is pressed twice running. The first press is a real switch, the second repeats the
  // tab already chosen, and both must empty the fields and leave the same look.
  for (std::int64_t tag : {RegisteViewController::kEmailTabTag, RegisteViewController::kEmailTabTag,
                           RegisteViewController::kPhoneTabTag, RegisteViewController::kPhoneTabTag}) {
    SCOPED_TRACE(tag);
    fill("x@y.cn", "secret1", "1234");
    // Puts the button in the state it has during an SMS request, so the check below proves that
    // the tab press itself enables it again.
    screen->verifyBT->setEnabled(false);
    tab(tag);
    const bool phone = tag == RegisteViewController::kPhoneTabTag;
    EXPECT_EQ(screen->accountTF->text(), "");
    EXPECT_EQ(screen->passWordTF->text(), "");
    EXPECT_EQ(screen->verifyCodeTF->text(), "");
    EXPECT_EQ(screen->isPhoneRegiste, phone);
    EXPECT_EQ(screen->verifyCodeImage->isHidden(), phone);
    EXPECT_EQ(screen->accountTF->placeholder(), phone ? "请输入您的手机号码" : "请输入您的邮箱账号");
    EXPECT_TRUE(screen->verifyBT->isEnabled());
    auto selected = phone ? screen->phoneBt : screen->emailBT;
    auto other = phone ? screen->emailBT : screen->phoneBt;
    // The two tabs have inverse colours: the chosen one has its title in #105586, the other has
    // that colour as background under a white title.
    EXPECT_TRUE(NSObjectEqual(selected->titleColorForState(UIControlStateNormal), UIColorX::colorWithHexString("#105586")));
    EXPECT_TRUE(NSObjectEqual(other->backgroundColor(), UIColorX::colorWithHexString("#105586")));
    EXPECT_TRUE(NSObjectEqual(other->titleColorForState(UIControlStateNormal), UIColor::whiteColor()));
  }
  // Another sender changes nothing.
  fill("x@y.cn", "", "");
  screen->onPressTopButton(screen->registeBtn);
  EXPECT_EQ(screen->accountTF->text(), "x@y.cn");
}

// The order is: account empty, account format for the current tab, password empty, password
// length, code empty. A valid number with neither password nor code therefore reports the password
// and says nothing of the code.
TEST_F(RegisteScreen, RegisteringChecksInOrderAndStopsAtTheFirstFailure) {
  open();
  struct Case {
    bool email;
    std::string account, password, code, message;
  };
  const std::string sixteen = "abcdefghijklmnop";
  // The length limit of 6 to 16 counts UTF-16 units. Three emoji make 3 × 2 = 6 and pass, nine
  // make 18 and fail. Six Chinese characters also make 6, although they take 18 bytes in UTF-8, so
  // counting bytes would refuse them.
  const std::vector<Case> cases = {
      {false, "", "", "", "账号不能为空"},
      {false, "", "secret1", "1234", "账号不能为空"},
      {false, "1380000000", "", "", "手机号码格式有误"},
      {false, "a@b.cn", "secret1", "1234", "手机号码格式有误"},
      {true, "13800000001", "secret1", "1234", "邮箱格式有误"},
      {false, kMobile, "", "", "密码不能为空！"},
      {false, kMobile, "12345", "", "密码必须为6-16个字符！"},
      {false, kMobile, sixteen + "q", "1234", "密码必须为6-16个字符！"},
      {false, kMobile, "123456", "", "验证码为空！"},
      {false, kMobile, sixteen, "", "验证码为空！"},
      {true, "a@b.cn", "密码密码密码", "", "验证码为空！"},       // six characters
      {true, "a@b.cn", "😀😀😀", "", "验证码为空！"},              // six UTF-16 units
      {true, "a@b.cn", "😀😀😀😀😀😀😀😀😀", "", "密码必须为6-16个字符！"},  // eighteen units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " for '" + c.account + "' / '" + c.password + "'");
    // The tab comes before the fields because pressing it empties them.
    tab(c.email ? RegisteViewController::kEmailTabTag : RegisteViewController::kPhoneTabTag);
    fill(c.account, c.password, c.code);
    tap(screen->registeBtn);
    EXPECT_EQ(toastText(), c.message);
    EXPECT_FALSE(screen->loadingView->isShown());
    EXPECT_TRUE(screen->registeBtn->isEnabled());
  }
  // Lets any work still queued run, so that a request sent by mistake would be on record before
  // the lists are checked for being empty.
  env.runUntilIdle();
  EXPECT_TRUE(requests("mobileRegPwd").empty());
  EXPECT_TRUE(requests("emailReg").empty());
}

TEST_F(RegisteScreen, EndOfEditingChecksTheAccountAndAsksForItsBinding) {
  open();
  auto account = screen->accountTF;
  struct Case {
    bool email;
    std::string text, message;
    bool asks;
  };
  // An empty field is passed over in silence when editing ends, although the register button
  // reports it. A malformed account gives its message and no request. A well-formed one gives a
  // request and no message.
  const std::vector<Case> cases = {
      {false, "", "", false},
      {false, "12345", "手机号码格式有误", false},
      {false, kMobile, "", true},
      {true, "a@b", "邮箱格式有误", false},
      {true, "new@mail.cn", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    tab(c.email ? RegisteViewController::kEmailTabTag : RegisteViewController::kPhoneTabTag);
    YJPrivateTools::removeNotify();
    // Counted anew for each case, because the recorded requests pile up over the loop.
    const std::size_t before = requests("checkBind").size();
    ASSERT_TRUE(account->becomeFirstResponder());
    // A row is fully opaque during the editing of its field and drops to 0.9 when the editing
    // ends.
    EXPECT_FLOAT_EQ(screen->nameView->alpha(), 1.0f);
    if (!c.text.empty()) account->simulateTyping(c.text);
    ASSERT_TRUE(cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0)));
    cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0))->simulateTap();  // the background
    EXPECT_FALSE(account->isFirstResponder());
    EXPECT_FLOAT_EQ(screen->nameView->alpha(), 0.9f);
    EXPECT_EQ(toastText(), c.message);
    // For the cases that must not ask, the count below is right from the start and the wait would
    // end at once. This second gives an unwanted request the time to show up.
    env.fastForwardBy(1);
    ASSERT_TRUE(env.runUntil([&] { return requests("checkBind").size() == before + (c.asks ? 1 : 0); }));
    if (c.asks) {
      EXPECT_EQ(requests("checkBind").back().param("account"), c.text);
    }
  }
  env.runUntilIdle();
  EXPECT_EQ(requests("checkBind").size(), 2u);

  // The return key walks account, password, code, then closes the keyboard.
  ASSERT_TRUE(account->becomeFirstResponder());
  account->simulateReturnKey();
  EXPECT_TRUE(screen->passWordTF->isFirstResponder());
  screen->passWordTF->simulateReturnKey();
  EXPECT_TRUE(screen->verifyCodeTF->isFirstResponder());
  EXPECT_FLOAT_EQ(screen->passwordView->alpha(), 0.9f);
  EXPECT_FLOAT_EQ(screen->confirmView->alpha(), 1.0f);
  screen->verifyCodeTF->simulateReturnKey();
  EXPECT_FALSE(screen->verifyCodeTF->isFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
}

TEST_F(RegisteScreen, OnlyABoundAnswerOfTheRightKindIsShown) {
  open();
  struct Case {
    bool email;
    int result, bind;
    std::string message;
  };
  // A message needs result 200 together with bind 1, and the current tab decides between the phone
  // and the e-mail text. 201 with bind 1 stays silent here, although 201 counts as a success for
  // e-mail registrations.
  const std::vector<Case> cases = {
      {false, 200, 1, "该手机已经被绑定"}, {true, 200, 1, "该邮箱已经被绑定"}, {false, 200, 0, ""},
      {true, 200, 0, ""},                 {false, 201, 1, ""},                 {false, 401, 1, ""},
  };
  for (const auto& c : cases) {
    tab(c.email ? RegisteViewController::kEmailTabTag : RegisteViewController::kPhoneTabTag);
    YJPrivateTools::removeNotify();
    // Calls the handler directly, so each pair of result and bind is tried without a request. The
    // "msg" passed along does not appear in any toast.
    screen->onCheckBindResult(c.result, c.bind, "msg");
    EXPECT_EQ(toastText(), c.message) << c.result << "/" << c.bind;
  }

  // A number the member service knows, through the gateway.
  sandbox::MemberAccount taken;
  taken.userId = 20002;
  taken.name = kMobile;
  taken.password = "secret1";
  services.memberService().addAccount(taken);
  tab(RegisteViewController::kPhoneTabTag);
  YJPrivateTools::removeNotify();
  screen->accountTF->simulateTyping(kMobile);
  // Ending the edit is what sends the checkBind request. The toast awaited below then shows the
  // whole way through the gateway and back.
  screen->accountTF->resignFirstResponder();
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "该手机已经被绑定"; }));
}

TEST_F(RegisteScreen, AskingForACodeChecksTheNumberAndHoldsTheButtonUntilTheAnswer) {
  open();
  // These texts differ from those of the register button for the same mistakes: an empty number
  // gives "请输入手机号码" here and "账号不能为空" there.
  const std::vector<std::pair<std::string, std::string>> refused = {{"", "请输入手机号码"},
                                                                    {"1380000", "输入的手机号码有误"}};
  for (const auto& [text, message] : refused) {
    screen->accountTF->setText(text);
    tap(screen->verifyBT);
    EXPECT_EQ(toastText(), message);
    // The button is held from the moment a request goes out, so a number refused on the spot must
    // leave it enabled.
    EXPECT_TRUE(screen->verifyBT->isEnabled());
  }
  EXPECT_TRUE(requests("sendSmsSignLimit").empty());

  screen->accountTF->setText(kMobile);
  requestSms();
  EXPECT_EQ(toastText(), "验证码已发送到您的手机号");
  EXPECT_FALSE(gatewayState().smsCode(kMobile).empty());
  ASSERT_FALSE(requests("sendSmsSignLimit").empty());
  EXPECT_EQ(requests("sendSmsSignLimit").back().formParam("mobile"), kMobile);
  EXPECT_EQ(requests("sendSmsSignLimit").back().formParam("type"), "1");
  EXPECT_FALSE(screen->vAlert);

  // Refused (too often): the gateway's text, and the button is back.
  gatewayState().setSmsLimit(0);
  requestSms();
  EXPECT_EQ(toastText(), zjmember::registeResultMessage(401));
  // Any other code: its text; a wrong code too, with no prompt held.
  for (int code : {500, 600}) {
    // The HTTP status stays 200 and the outcome sits in the body, for example {"result":500}. The
    // queued reply stands in front of the limit set above, so that limit does not decide these two
    // answers.
    gateway().enqueue("/regapi", sandbox::reply(200, R"({"result":)" + std::to_string(code) + "}"));
    requestSms();
    EXPECT_EQ(toastText(), zjmember::registeResultMessage(code));
  }
  EXPECT_EQ(zjmember::registeResultMessage(600), "验证码错误");

  // On the e-mail tab the button asks for a new picture of size M.
  tab(RegisteViewController::kEmailTabTag);
  const std::size_t pictures = requests("validateImg").size();
  // A width of 5 sets this picture apart from the first one, which was 3 wide.
  gateway().enqueue("/regapi", sandbox::reply(200, pngOf(5, 2), "image/png"));
  tap(screen->verifyBT);
  // Asking for a picture does not hold the button, unlike asking for an SMS.
  EXPECT_TRUE(screen->verifyBT->isEnabled());
  ASSERT_TRUE(env.runUntil([&] { return screen->verifyCodeImage->image()->size().width == 5; }));
  ASSERT_EQ(requests("validateImg").size(), pictures + 1);
  EXPECT_EQ(requests("validateImg").back().param("size"), "M");

  // A picture that could not be fetched.
  gateway().enqueue("/regapi", sandbox::reply(500, ""));
  tap(screen->verifyBT);
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "获取验证码失败"; }));
}

TEST_F(RegisteScreen, APictureCodeDemandOpensOnePromptWhoseCodeSendsTheSms) {
  open();
  // From here on the gateway wants a picture code before it sends an SMS. The test goes through a
  // demand, a repeated demand, a wrong code and the right code, all with the same prompt.
  gatewayState().setSmsNeedsPicture(true);
  screen->accountTF->setText(kMobile);
  // Counted before the request, so the wait further down can show that opening the prompt fetches
  // exactly one picture of its own.
  const std::size_t pictures = requests("validateImg").size();
  requestSms();
  ASSERT_TRUE(screen->vAlert);
  auto prompt = screen->vAlert;
  EXPECT_TRUE(screen->isPhoneCodeImageVerify);
  EXPECT_EQ(prompt->superview(), window) << "over the first window";
  EXPECT_EQ(prompt->delegate(), screen);
  EXPECT_EQ(toastText(), "");
  ASSERT_TRUE(env.runUntil([&] {
    return requests("validateImg").size() == pictures + 1 && prompt->codeImageView.lock()->image() != nullptr;
  }));

  // A second demand marks the prompt failed instead of opening another.
  requestSms();
  EXPECT_EQ(screen->vAlert, prompt);
  // The attachment character holds the place of an inline image in the label's text, so it has to
  // be part of the expected string.
  EXPECT_EQ(promptNotice()->text(), std::string(NSTextAttachment::kAttachmentCharacter) + "  验证不成功");
  std::size_t cards = 0;
  for (const auto& v : window->subviews()) cards += cast<ZJVerifyCodeAlert>(v) ? 1 : 0;
  EXPECT_EQ(cards, 1u);

  // A wrong code: failed, with the gateway's text for it.
  prompt->codeTextField.lock()->setText("abcd");
  tap(prompt->confirmButton.lock());
  EXPECT_EQ(promptNotice()->text(), "正在验证中...");
  // Confirming sends the SMS request again with the typed code. Both buttons must be back before
  // the answer counts as handled by the screen and by the prompt.
  ASSERT_TRUE(env.runUntil([&] { return screen->verifyBT->isEnabled() && prompt->confirmButton.lock()->isEnabled(); }));
  ASSERT_FALSE(requests("sendSmsSignLimit").empty());
  EXPECT_EQ(requests("sendSmsSignLimit").back().formParam("verifyCode"), "abcd");
  EXPECT_EQ(promptNotice()->text(), std::string(NSTextAttachment::kAttachmentCharacter) + "  验证不成功");
  EXPECT_EQ(toastText(), "验证码错误");

  // A new picture on a tap, then its code: the SMS goes out with it and the prompt closes. The
  // code is typed once the prompt shows the new picture: the SMS carries the key that came with it.
  const auto used = gatewayState().lastPictureCode();
  // Two signs are needed further down: the key changes when the gateway makes a new picture, and
  // the image pointer changes when the prompt shows it. Going by the key alone, the code could be
  // sent while the screen still has the old key.
  const auto shown = prompt->codeImageView.lock()->image();
  ASSERT_TRUE(cast<UITapGestureRecognizer>(prompt->codeImageView.lock()->gestureRecognizers().at(0)));
  cast<UITapGestureRecognizer>(prompt->codeImageView.lock()->gestureRecognizers().at(0))->simulateTap();
  ASSERT_TRUE(env.runUntil([&] {
    return gatewayState().lastPictureCode()->key != used->key && prompt->codeImageView.lock()->image() != shown;
  }));
  const std::string code = gatewayState().lastPictureCode()->code;
  prompt->codeTextField.lock()->setText(code);
  tap(prompt->confirmButton.lock());
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "验证码已发送到您的手机号"; }));
  ASSERT_FALSE(requests("sendSmsSignLimit").empty());
  EXPECT_EQ(requests("sendSmsSignLimit").back().formParam("verifyCode"), code);
  EXPECT_EQ(requests("sendSmsSignLimit").back().formParam("mobile"), kMobile);
  EXPECT_FALSE(gatewayState().smsCode(kMobile).empty());
  EXPECT_FALSE(screen->vAlert) << "let go of";
  EXPECT_FALSE(screen->isPhoneCodeImageVerify);
  EXPECT_TRUE(screen->verifyBT->isEnabled());
  // Read through the local pointer, because the screen has already let go of the prompt and
  // promptNotice() would have nothing to look at.
  EXPECT_EQ(prompt->noticeLabel.lock()->text(), std::string(NSTextAttachment::kAttachmentCharacter) + "  验证成功");
  // A quarter second more than the one-second delay, to get past the closing.
  env.fastForwardBy(1.25);
  EXPECT_FALSE(prompt->superview()) << "closed after a second";
}

TEST_F(RegisteScreen, PicturesGoToThePromptWhileTheScreenHoldsItThenToTheEmailRow) {
  open();
  gatewayState().setSmsNeedsPicture(true);
  screen->accountTF->setText(kMobile);
  // Two replies in the order of use: result 409 answers the SMS request and makes the screen open
  // the prompt, then the picture answers the prompt's own request. The widths 3, 7 and 9 show
  // which picture ended up where.
  gateway().enqueue("/regapi", sandbox::reply(200, R"({"result":409})"));
  gateway().enqueue("/regapi", sandbox::reply(200, pngOf(7, 2), "image/png"));
  requestSms();
  ASSERT_TRUE(screen->vAlert);
  auto prompt = screen->vAlert;
  ASSERT_TRUE(env.runUntil([&] { return prompt->codeImageView.lock()->image() != nullptr; }));
  EXPECT_EQ(prompt->codeImageView.lock()->image()->size(), CGSizeMake(7, 2));
  EXPECT_EQ(screen->verifyCodeImage->image()->size(), CGSizeMake(3, 2)) << "the e-mail row keeps its picture";

  // Closed by the user: the screen lets go, and the e-mail row gets pictures again.
  prompt->backdrop->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // Gives the closing time to finish. The screen drops its pointer as part of it.
  env.fastForwardBy(0.25);
  EXPECT_FALSE(screen->vAlert);
  EXPECT_FALSE(screen->isPhoneCodeImageVerify);
  // On the phone tab the same button would ask for an SMS, so a picture for the row needs the
  // e-mail tab.
  tab(RegisteViewController::kEmailTabTag);
  gateway().enqueue("/regapi", sandbox::reply(200, pngOf(9, 2), "image/png"));
  tap(screen->verifyBT);
  ASSERT_TRUE(env.runUntil([&] { return screen->verifyCodeImage->image()->size().width == 9; }));
  EXPECT_EQ(prompt->codeImageView.lock()->image()->size(), CGSizeMake(7, 2));
}

TEST_F(RegisteScreen, PhoneRegistrationsAnswerWithTheirEventAndMessage) {
  struct Case {
    const char* name;
    std::string answer;  // empty: the gateway's own
    bool network;
    std::string message;
    std::string event;
  };
  // 201 fails here, in contrast to e-mail registrations. Without a network the toast shows the
  // connection text in place of the gateway's, while the event still carries the code received:
  // "fail:600" in both of the last two cases.
  const std::vector<Case> cases = {
      {"201 is a failure", R"({"result":201,"uid":"30001","sessionid":"s"})", true, zjmember::registeResultMessage(201),
       "event 110 {result = fail:201}"},
      {"a failure", R"({"result":600})", true, zjmember::registeResultMessage(600), "event 110 {result = fail:600}"},
      {"a failure without a network", R"({"result":600})", false, "未连接至互联网", "event 110 {result = fail:600}"},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the comparison below expects exactly one event.
    UsageStatistics::clearRecordedCalls();
    ASSERT_TRUE(platform::device::DeviceState::setNetwork(
        c.network ? platform::device::NetworkKind::WiFi : platform::device::NetworkKind::None, "Home", "aa:bb"));
    gateway().enqueue("/regapi", sandbox::reply(200, c.answer));
    fill(kMobile, "secret12", "123456");
    registe();
    EXPECT_EQ(toastText(), c.message);
    EXPECT_EQ(events110(), std::vector<std::string>{c.event});
    EXPECT_EQ(nav->topViewController(), screen) << "the screen stays";
    EXPECT_TRUE(signIn->told.empty());
  }
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb"));
  // One request for each case, so the screen sends the registration even when the device reports
  // no network.
  ASSERT_EQ(requests("mobileRegPwd").size(), cases.size());
  EXPECT_EQ(requests("mobileRegPwd").back().formParam("pwd"), "secret12");

  // The real road: an SMS code, then the account; signed out, the sign-in screen gets it.
  UsageStatistics::clearRecordedCalls();
  screen->accountTF->setText(kMobile);
  requestSms();
  // The code is read from the gateway's own record, standing in for the user who reads the SMS.
  fill(kMobile, "secret12", gatewayState().smsCode(kMobile));
  registe();
  EXPECT_EQ(events110(), std::vector<std::string>{"event 110 {result = success}"});
  EXPECT_EQ(toastText(), "注册成功");
  ASSERT_TRUE(services.memberService().accountNamed(kMobile));
  // The toast comes first and the screen leaves after a delay, so the stack is checked after time
  // has passed.
  env.fastForwardBy(1);
  EXPECT_EQ(nav->topViewController(), signIn);
  EXPECT_EQ(signIn->told, (std::vector<std::pair<std::string, std::string>>{{kMobile, "secret12"}}));
}

TEST_F(RegisteScreen, EmailRegistrationsTakeTwoHundredAndOneAsSuccessAndSendNoEvent) {
  open();
  tab(RegisteViewController::kEmailTabTag);
  struct Case {
    const char* name;
    std::string answer;
    bool network;
    std::string message;
  };
  // The same pair of failures as on the phone tab: with a network the gateway's text is shown,
  // without one the connection text.
  const std::vector<Case> cases = {
      {"a failure", R"({"result":702})", true, zjmember::registeResultMessage(702)},
      {"a failure without a network", R"({"result":702})", false, "未连接至互联网"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::device::DeviceState::setNetwork(
        c.network ? platform::device::NetworkKind::WiFi : platform::device::NetworkKind::None, "Home", "aa:bb"));
    gateway().enqueue("/regapi", sandbox::reply(200, c.answer));
    fill("new@mail.cn", "secret12", "1234");
    registe();
    EXPECT_EQ(toastText(), c.message);
    EXPECT_EQ(nav->topViewController(), screen);
  }
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb"));
  ASSERT_FALSE(requests("emailReg").empty());
  EXPECT_EQ(requests("emailReg").back().formParam("email"), "new@mail.cn");
  EXPECT_EQ(requests("emailReg").back().formParam("code"), "1234");

  // 201 is a success: the sign-in screen gets the account.
  gateway().enqueue("/regapi", sandbox::reply(200, R"({"result":201,"uid":"30001","sessionid":"s"})"));
  fill("old@mail.cn", "secret12", "1234");
  registe();
  EXPECT_EQ(toastText(), "注册成功");
  env.fastForwardBy(1);
  EXPECT_EQ(nav->topViewController(), signIn);
  EXPECT_EQ(signIn->told, (std::vector<std::pair<std::string, std::string>>{{"old@mail.cn", "secret12"}}));
  // The record was last cleared in SetUp, so this covers both failures and the success.
  EXPECT_TRUE(events110().empty());
}

TEST_F(RegisteScreen, AfterASuccessASignedInUserGoesBackToTheRoot) {
  MemberTestAccount user;
  user.signedIn = true;
  user.userId = 10001;
  // The order is fixed: sign in, put the client settings back, then open the screen, whose loading
  // already sends a request.
  signInForTest(user);
  testsupport::applyClientSettings(services);  // the sign-in pointed the registration gateway elsewhere
  open();
  tab(RegisteViewController::kEmailTabTag);
  // The picture the e-mail row shows, as the gateway handed it out.
  // Wait for the screen to show it too: the registration carries the key that came with it.
  const auto shown = screen->verifyCodeImage->image();
  // The picture from open() was a queued reply and not one made by the gateway, so no code is
  // known for it. This tap fetches a picture of the gateway's own, whose code can then be read and
  // sent.
  tap(screen->verifyBT);
  ASSERT_TRUE(env.runUntil([&] {
    return gatewayState().lastPictureCode().has_value() && screen->verifyCodeImage->image() != shown;
  }));
  fill("fresh@mail.cn", "secret12", gatewayState().lastPictureCode()->code);
  registe();
  EXPECT_EQ(toastText(), "注册成功");
  ASSERT_TRUE(services.memberService().accountNamed("fresh@mail.cn"));
  env.fastForwardBy(1);
  // A signed-in user skips the sign-in screen, which is not told the new account either.
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(signIn->told.empty());
}

TEST_F(RegisteScreen, WithoutADelegateTheScreenStaysAfterASuccess) {
  open();
  screen->addObserver(nullptr);
  // Can be queued this early because neither the tab press nor fill() sends a request that would
  // use it up.
  gateway().enqueue("/regapi", sandbox::reply(200, R"({"result":201,"uid":"30001","sessionid":"s"})"));
  tab(RegisteViewController::kEmailTabTag);
  fill("old@mail.cn", "secret12", "1234");
  registe();
  EXPECT_EQ(toastText(), "注册成功");
  env.fastForwardBy(1);
  // Without someone to tell, the success still shows its toast, but the screen goes neither to
  // signIn nor to the root.
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(RegisteScreen, ReleasingTheScreenStopsTheFacade) {
  open();
  auto facade = ZjMemberRegistorIosAdapter::instance();
  nav->popViewControllerAnimated(false);
  env.fastForwardBy(1);
  // After the pop this drops the fixture's own reference, so the screen can be released.
  screen.reset();
  env.runUntilIdle();
  // The facade must not keep its delegate alive. If it did, the screen would still be found here
  // after its last owner let go.
  EXPECT_FALSE(facade->registe_delegate());
  EXPECT_FALSE(facade->checkBind(kMobile)) << "no core runs";
}

}  // namespace
