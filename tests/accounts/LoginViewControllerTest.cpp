// The sign-in screen, driven as a finger would (taps, typing, Return keys) against the sandbox's
// member and verification-code services: the checks before a sign-in, the picture code, where
// a sign-in leads (the root or the purchase screen, once), the union panel with the web and
// WeChat sign-ins, the fields' side effects, password recovery and the registration hand-back;
// the remembered accounts: prefilling, the drop-down list, selecting, deleting and recording.
#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "foundation/UIView+X.h"
#include "passport/LoginHelper.h"
#include "passport/PassportSettings.h"
#include "accounts/LoginViewController.h"
#include "accounts/RegisteViewController.h"
#include "accounts/RememberedAccounts.h"
#include "accounts/UnionLoginViewController.h"
#include "platform/core/NSFileManager.h"
#include "platform/core/NSURL.h"
#include "platform/services/Keychain.h"
#include "platform/services/UsageStatistics.h"
#include "platform/services/WXApi.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/ImageIO.h"
#include "purchase/ThirdPayViewController.h"
#include "service/YJPrivateTools.h"
#include "tests/passport/PassportTestSupport.h"
#include "tests/support/ClientSettings.h"

namespace {

using platform::device::DeviceState;
using platform::device::NetworkKind;

std::string toastText() {
  // A toast counts only while it sits in a view. One that has been taken off reads as "", just
  // like no toast at all, so an expected "" means that nothing is on display.
  auto toast = YJPrivateTools::currentToastForTesting();
  return toast && toast->superview() ? toast->text() : "";
}

// The verification codes the member service received with sign-ins, in order ("" for none).
std::vector<std::string> signInCodes(sandbox::OperatorSandbox& services) {
  std::vector<std::string> out;
  for (const auto& r : services.secureServer().requests("/")) {
    Json::Value body;
    Json::Reader().parse(r.body, body);
    // Command 1 is the sign-in; the sign-out test below holds back command 9. isObject is asked
    // first because looking up a name in a JSON value that is no object is an error, so other
    // bodies are passed over.
    if (body.isObject() && body["cmdID"].isInt() && body["cmdID"].asInt() == 1)
      out.push_back(body["verifyCode"].isString() ? body["verifyCode"].asString() : "");
  }
  return out;
}

// Counts the user informations the login helper passes on.
class HelperWatcher : public NSObject {
  VELNORIA_OBJECT(HelperWatcher, NSObject)
 public:
  int userInfos = 0;
  void onRequestUserInfo() { ++userInfos; }
  static void registerMethods(platform::MethodTable<HelperWatcher>& t) {
    // The helper reaches its observers by message name, so the counter has to be registered under
    // the delegate's name for this message.
    t.method(LoginHelperDelegate::onRequestUserInfo, &HelperWatcher::onRequestUserInfo);
  }
};

// A picture file the platform can read, w × h pixels.
std::string writePicture(const std::string& folder, std::size_t w, std::size_t h) {
  // Four bytes per pixel, all of them 200: a picture of 5 × 2 pixels takes 40 bytes.
  auto image = CGImage::createFromStraightRGBA(w, h, std::vector<std::uint8_t>(w * h * 4, 200), true);
  const std::string path = folder + "/picture.png";
  EXPECT_TRUE(NSFileManager::defaultManager()->createFileAtPathContentsAttributes(
      path, NSData::make(*platform::image::encodePNG(*image)), nullptr));
  return path;
}

// Each test works on a navigation stack with root at the bottom, onto which open() pushes a
// sign-in screen. The services, the helper and the watcher are ready before that, so a test can
// sign a user in, change the account or set the network first and open the screen afterwards.
struct LoginScreen : passporttest::PassportFixture {
  sandbox::OperatorSandbox& services = memberTestServices();
  std::shared_ptr<LoginHelper> helper;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<LoginViewController> screen;
  std::shared_ptr<HelperWatcher> watcher = std::make_shared<HelperWatcher>();
  sandbox::MemberAccount user;
  std::size_t seen = 0;

  void SetUp() override {
    testsupport::applyClientSettings(services);
    services.updateState([](sandbox::LineState& s) { s.webLoginAnswer = "no_answer"; });
    UsageStatistics::clearRecordedCalls();
    // The layout checks count on this width: three union cells are 375 / 3 = 125 points wide, four
    // are 93.75.
    UIScreen::mainScreen()->setSize(CGSizeMake(375, 667));
    helper = LoginHelper::sharedInstance();
    helper->addObserver(watcher);
    user.userId = 46001;
    user.name = "login_user";
    user.password = "login-pass";
    // Tests that need a different account, with a picture code or a refused purchase, change this
    // one through updateAccount under its id.
    services.memberService().addAccount(user);
    nav = UINavigationController::initWithRootViewController(root);
    window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override {
    // The watcher leaves before time moves on, and the screen, the window and the stack are let go
    // before the sign-out, so the clean-up is not counted as part of the test.
    helper->removeObserver(watcher);
    env.fastForwardBy(2);
    waitForMemberCoreForTest();
    screen.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
    // Asked first, because many tests end signed out, some of them by their own sign-out.
    if (member->isLogined()) signOutForTest();
  }

  void open(bool isBuy = false) {
    // From here on screen stands for the new screen. An earlier one that was not popped stays
    // beneath it on the stack, as in the tests that call open() more than once.
    screen = std::make_shared<LoginViewController>();
    screen->setIsBuy(isBuy);
    nav->pushViewControllerAnimated(screen, false);
    env.fastForwardBy(1);
    ASSERT_TRUE(screen->isViewLoaded());
    (void)memberSignInsForTest(seen);
  }
  std::shared_ptr<UIViewController> top() { return nav->topViewController(); }
  // Waits until the login helper has passed on the next user information.
  void waitForUserInfo(int before) {
    // The caller takes the count before it starts the action: with 1 as the mark, the wait ends at
    // 2. A count taken afterwards could already include the awaited one, and the wait would run
    // out. A failed ASSERT leaves this helper only; the test itself goes on.
    ASSERT_TRUE(env.runUntil([&] { return watcher->userInfos > before; }, 20)) << "no user information";
    waitForMemberCoreForTest();
    env.runUntilIdle();
  }
  // A user signed in (and the helper's user information over) before the screen opens.
  void signInBeforehand(std::uint64_t userId) {
    MemberTestAccount account;
    account.signedIn = true;
    account.userId = userId;
    // Taken ahead of the sign-in for the reason given at waitForUserInfo.
    const int before = watcher->userInfos;
    signInForTest(account);
    waitForUserInfo(before);
  }
  void fill(const std::string& account, const std::string& password) {
    // The account goes in before the password, since typing in the account field empties the
    // password.
    screen->nameText->setText(account);
    screen->passwordText->setText(password);
  }
  void tap(const std::shared_ptr<UIControl>& control) {
    // Any toast from an earlier step is removed first, so a text read after the tap belongs to
    // this tap.
    YJPrivateTools::removeNotify();
    ASSERT_TRUE(control->simulateTap());
  }
  bool registeEnabled() { return screen->navigationItem()->rightBarButtonItem()->isEnabled(); }
  // The controls as a sign-in holds them, or as they are when none runs.
  void expectHeld(bool held) {
    // Four signs change together: the loading view, touches on the whole view, the sign-in button
    // and the registration button. The WeChat sign-in does not fit this check, as it shows the
    // loading view but leaves the controls usable.
    EXPECT_EQ(screen->loadingView->isShown(), held);
    EXPECT_EQ(screen->view()->isUserInteractionEnabled(), !held);
    EXPECT_EQ(screen->loginBtn->isEnabled(), !held);
    EXPECT_EQ(registeEnabled(), !held);
  }
  // Signs in with the fields' texts by the button and waits until the controls come back.
  void signIn(const std::string& account, const std::string& password) {
    fill(account, password);
    tap(screen->loginBtn);
    // Checked straight after the tap, before the test asks for any waiting, so the screen has to
    // lock its controls while it handles the tap.
    expectHeld(true);
    EXPECT_EQ(screen->loadingView->labelText(), "登录中...");
    // The button comes back after a failure as well as after a success, so the caller still has to
    // check which of the two it was. A sign-in that never gives the button back cannot use this
    // helper.
    ASSERT_TRUE(env.runUntil([&] { return screen->loginBtn->isEnabled(); }, 20));
  }
  void waitForTop(const std::shared_ptr<UIViewController>& vc) {
    // On a time-out the message names the class of the screen that is on top instead.
    ASSERT_TRUE(env.runUntil([&] { return top() == vc; }, 20)) << top()->className();
  }
  std::shared_ptr<UIButton> unionCell(std::int64_t tag) {
    // The tags are 1000 for QQ, 1001 for WeChat, 1002 for Sina and 1003 for Renren. The cell 1001
    // exists only if WeChat was announced before the screen opened.
    return cast<UIButton>(screen->unionLoginView->viewWithTag(tag));
  }
};

TEST_F(LoginScreen, TheChecksRunInOrderAndTheFirstThatFailsSendsNothing) {
  open();
  struct Case {
    const char* account;
    const char* password;
    NetworkKind network;
    const char* message;
  };
  // The rows fix the order of the checks by letting later ones fail too. The first has no account,
  // no password and no network, yet must name the account; the third lacks password and network
  // and must name the password. Only the last gets as far as the network.
  const Case cases[] = {
      {"", "", NetworkKind::None, "请输入账号"},
      {"", "pw", NetworkKind::WiFi, "请输入账号"},
      {"login_user", "", NetworkKind::None, "请输入密码"},
      {"login_user", "pw", NetworkKind::None, "没有网络"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(DeviceState::setNetwork(c.network));
    fill(c.account, c.password);
    // The keyboard focus is given before the tap, so that the check below can tell whether the tap
    // took it away.
    ASSERT_TRUE(screen->passwordText->becomeFirstResponder());
    tap(screen->loginBtn);
    EXPECT_EQ(toastText(), c.message);
    expectHeld(false);
    // Only the network check ends editing.
    EXPECT_EQ(screen->passwordText->isFirstResponder(), std::string(c.message) != "没有网络");
    // Gives the focus up, so the next row does not start with what this one left.
    screen->endEdit();
  }
  // The network returns and the loop runs before the list is read, so a sign-in that had only been
  // put off would show up here.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi));
  env.runUntilIdle();
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{});

  // The account signed in already, typed exactly: back to the root with its name.
  nav->popToRootViewControllerAnimated(false);
  signInBeforehand(46002);
  open();
  fill("test_user_46002", "whatever");
  tap(screen->loginBtn);
  // Read without any waiting: the way back to the root belongs to the tap itself, as no request
  // has to be answered.
  EXPECT_EQ(top(), root);
  EXPECT_EQ(toastText(), "您已登录了test_user_46002");
  env.runUntilIdle();
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{});

  // In another letter case it is another account, handed on (the helper switches accounts).
  open();
  fill("TEST_USER_46002", "whatever");
  tap(screen->loginBtn);
  expectHeld(true);
  ASSERT_TRUE(env.runUntil([&] { return screen->loginBtn->isEnabled(); }, 20));
  // The name goes out in the letter case in which it was typed.
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{"sign-in TEST_USER_46002"});
  EXPECT_EQ(top(), screen);
}

TEST_F(LoginScreen, AFailedSignInGivesTheControlsBackWithoutATextOfItsOwn) {
  open();
  // The account exists and only its password is wrong, so it is the service's refusal that ends
  // this sign-in and not one of the screen's own checks. The list of sign-ins at the end confirms
  // that the request was sent.
  signIn("login_user", "wrong-pass");
  expectHeld(false);
  EXPECT_EQ(toastText(), "") << "the main screen shows failures";
  EXPECT_TRUE(screen->confirmView->isHidden());
  EXPECT_EQ(top(), screen);
  EXPECT_FALSE(member->isLogined());
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{"sign-in login_user"});
}

TEST_F(LoginScreen, ASignInAskedWhileASignOutIsUnansweredGoesOutOnceTheSignOutEnds) {
  signInBeforehand(46004);
  // The member service holds its answer to the sign-out until the test lets it go.
  auto gate = std::make_shared<std::promise<void>>();
  // A shared future, because the handler may be called for several requests and each call needs to
  // be able to wait on it.
  std::shared_future<void> opened = gate->get_future().share();
  // Opens the gate at the call in the test or, at the latest, when the scope ends. If an ASSERT
  // leaves the test early, the destructor still frees the waiting handler and puts the member
  // service's usual handler back.
  struct Release {
    std::shared_ptr<std::promise<void>> gate;
    sandbox::OperatorSandbox& services;
    bool done = false;
    void operator()() {
      // Setting a promise a second time throws, and the destructor runs even after the test has
      // made the call itself.
      if (done) return;
      done = true;
      gate->set_value();
    }
    ~Release() {
      (*this)();
      services.memberService().attach(services.secureServer());
    }
  } release{gate, services};
  services.secureServer().setHandler("/", [opened, this](const sandbox::RecordedRequest& r) {
    Json::Value body;
    Json::Reader().parse(r.body, body);
    // Only the sign-out, command 9, is held. Other commands are answered at once, so a sign-in
    // sent too early would be seen.
    if (body.isObject() && body["cmdID"].isInt() && body["cmdID"].asInt() == 9) opened.wait();
    return services.memberService().handle(r);
  });
  open();
  helper->logout();
  ASSERT_EQ(member->status(), 3) << "signing out";

  fill("login_user", "login-pass");
  tap(screen->loginBtn);
  expectHeld(true);
  // Five seconds of test time pass with the gate closed. The screen must neither give up nor send
  // anything meanwhile.
  env.fastForwardBy(5);
  expectHeld(true);
  EXPECT_EQ(screen->loadingView->labelText(), "登录中...");
  EXPECT_TRUE(helper->waitsForSignOut());
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{}) << "nothing before the sign-out's end";

  release();
  ASSERT_TRUE(env.runUntil([&] { return screen->loginBtn->isEnabled(); }, 20)) << "the screen waits for ever";
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{"sign-in login_user"});
  EXPECT_TRUE(member->isLogined());
  // The id of the fixture's user, not 46004: the new sign-in has replaced the one from the start
  // of the test.
  EXPECT_EQ(member->userId(), 46001u);
  EXPECT_FALSE(helper->waitsForSignOut());
}

TEST_F(LoginScreen, APictureCodeDemandShowsTheCodeRowForGoodAndEverySignInSendsTheCode) {
  services.memberService().updateAccount(user.userId, [](sandbox::MemberAccount& a) { a.needsVerifyCode = true; });
  open();
  const CGFloat rh = screen->fitHeightRatio();
  const float passwordBottom = UIViewX::bottom(*screen->passwordView);
  // The starting point for the move checked below: while the code row is hidden, the button stands
  // 40 * rh under the password row.
  EXPECT_FLOAT_EQ(UIViewX::top(*screen->loginBtn), passwordBottom + 40 * rh);

  signIn("login_user", "login-pass");
  EXPECT_FALSE(screen->confirmView->isHidden());
  // The code row pushes the button down by its own height and another 10 * rh. With a ratio of 1
  // and rows 51 high, the distance from the password row grows from 40 to 101.
  EXPECT_FLOAT_EQ(UIViewX::top(*screen->loginBtn), passwordBottom + screen->height + 50 * rh);
  EXPECT_EQ(toastText(), "");
  // A picture is asked for at once (the sandbox's pictures are no real images).
  ASSERT_TRUE(env.runUntil([&] { return !services.verifyCodeService().lastKey().empty(); }, 20));
  waitForMemberCoreForTest();
  env.runUntilIdle();
  EXPECT_EQ(toastText(), "");

  // A picture that arrives lands on the code button; one that did not come gives the message,
  // and the picture stays.
  screen->onRequestVertyCode(NSString::make(writePicture(env.homeFolder(), 5, 2)));
  auto picture = screen->confirmImageBT->backgroundImageForState(UIControlStateNormal);
  ASSERT_TRUE(picture);
  // The size written to the file, which shows that the button carries this very picture.
  EXPECT_EQ(picture->size(), CGSizeMake(5, 2));
  // Two ways to have no picture: a nil path and a path to a file that does not exist. Both must
  // give the message and leave the same image object on the button.
  for (const Id& path : {Id(), Id(NSString::make(env.homeFolder() + "/verfiy_code_missing.jpg"))}) {
    YJPrivateTools::removeNotify();
    screen->onRequestVertyCode(path);
    EXPECT_EQ(toastText(), "获取验证码失败");
    EXPECT_EQ(screen->confirmImageBT->backgroundImageForState(UIControlStateNormal), picture);
  }

  // A code is asked for before anything is sent.
  tap(screen->loginBtn);
  EXPECT_EQ(toastText(), "请输入验证码");
  expectHeld(false);

  // A wrong code fails again; the row stays.
  screen->confirmTF->setText("0000");
  // fill sets just the account and the password, so the code entered above is still in its field
  // when the button is tapped.
  signIn("login_user", "login-pass");
  EXPECT_FALSE(screen->confirmView->isHidden());
  // The right one signs in.
  screen->confirmTF->setText("8888");
  tap(screen->loginBtn);
  waitForTop(root);
  EXPECT_TRUE(member->isLogined());
  // Three entries for four tries after the row appeared or before it: the first sign-in had no
  // code yet, and the tap with an empty code field sent nothing.
  EXPECT_EQ(signInCodes(services), (std::vector<std::string>{"", "0000", "8888"}));
}

TEST_F(LoginScreen, TheCodeButtonAsksForANewPicture) {
  services.memberService().updateAccount(user.userId, [](sandbox::MemberAccount& a) { a.needsVerifyCode = true; });
  open();
  signIn("login_user", "login-pass");
  ASSERT_TRUE(env.runUntil([&] { return !services.verifyCodeService().lastKey().empty(); }, 20));
  // The answer for the first picture is taken in before its key is noted, so the key compared
  // below is a settled one.
  waitForMemberCoreForTest();
  env.runUntilIdle();
  const std::string firstKey = services.verifyCodeService().lastKey();
  tap(screen->confirmImageBT);
  ASSERT_TRUE(env.runUntil([&] { return services.verifyCodeService().lastKey() != firstKey; }, 20));
}

TEST_F(LoginScreen, ASignInWithoutPurchaseGoesToTheRoot) {
  open();
  signIn("login_user", "login-pass");
  waitForTop(root);
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(member->userId(), user.userId);
  // A plain success shows no text of its own; the change of screen is the only sign.
  EXPECT_EQ(toastText(), "");
}

TEST_F(LoginScreen, ASignInForAPurchaseOpensThePurchaseScreenOnce) {
  open(true);
  signIn("login_user", "login-pass");
  ASSERT_TRUE(env.runUntil([&] { return cast<ThirdPayViewController>(top()) != nullptr; }, 20));
  auto pay = cast<ThirdPayViewController>(top());
  EXPECT_EQ(pay->framSource(), "zbqs_ios_kt_tria_007");
  EXPECT_TRUE(pay->isFromLogin());
  // The three are the root, the sign-in screen and the purchase screen.
  EXPECT_EQ(nav->viewControllers().size(), 3u) << "the sign-in screen stays beneath";
  // The screen has stopped listening to the helper. That is why the user information requested
  // below cannot open a second purchase screen.
  EXPECT_FALSE(helper->isObserverExists(screen));

  // After a purchase the user information comes again: no second purchase screen.
  NSUserDefaults::standardUserDefaults()->removeObjectForKey("PAY");
  const int before = watcher->userInfos;
  helper->requestUserInfo();
  waitForUserInfo(before);
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(top(), pay);

  // Its back button goes to the root.
  ASSERT_TRUE(pay->navigationItem()->leftBarButtonItem()->tap());
  env.fastForwardBy(1);
  EXPECT_EQ(top(), root);
}

TEST_F(LoginScreen, APurchaseRefusedToTheAccountEndsAtTheRootWithItsText) {
  struct Case {
    const char* name;
    bool subAccount;
    int isVip;
    int vipType;
    const char* message;
  };
  const Case cases[] = {
      {"sub-account", true, 0, 0, "子账号不支持购买"},
      {"suspended upgrade user", false, 2, 3, "你是暂停会员，请到网页激活会员后再付费"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three profile values are written in every round, so the second case does not inherit the
    // sub-account mark of the first.
    services.memberService().updateAccount(user.userId, [&](sandbox::MemberAccount& a) {
      a.profile["isSubAccount"] = c.subAccount;
      a.profile["isVip"] = c.isVip;
      a.profile["vasType"] = c.vipType;
    });
    open(true);
    signIn("login_user", "login-pass");
    waitForTop(root);
    EXPECT_EQ(toastText(), c.message);
    // Only the root is left, so the sign-in screen has gone as well and no purchase screen was
    // left on the stack.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Both rounds use the same account. If it stayed signed in, the next tap would be answered as
    // already signed in and no purchase check would run.
    signOutForTest();
  }
}

TEST_F(LoginScreen, UserInformationWhileAPurchaseIsBeingCreditedOnlyEnablesRegistration) {
  NSUserDefaults::standardUserDefaults()->setObjectForKey(NSString::make("1"), "PAY");
  open(true);
  const int before = watcher->userInfos;
  // The signIn helper does not fit here: it waits for the sign-in button to come back, and in this
  // state the button stays disabled.
  fill("login_user", "login-pass");
  tap(screen->loginBtn);
  expectHeld(true);
  waitForUserInfo(before);
  ASSERT_TRUE(member->isLogined());
  // Compare expectHeld: the registration button is released while the other three signs still show
  // a running sign-in.
  EXPECT_TRUE(registeEnabled());
  EXPECT_TRUE(screen->loadingView->isShown());
  EXPECT_FALSE(screen->loginBtn->isEnabled());
  EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
  EXPECT_EQ(top(), screen);
  EXPECT_EQ(RememberedAccounts::accounts(), std::vector<std::string>{}) << "nothing more happens";
}

TEST_F(LoginScreen, TheUnionPanelHoldsAThirdOfTheWidthPerEntryWithoutWeChat) {
  open();
  // Tag 1001, the WeChat entry, is left out. The names below stand in the same order as the tags.
  ASSERT_EQ(screen->unionLoginTag, (std::vector<std::int64_t>{1000, 1002, 1003}));
  EXPECT_EQ(screen->unionLoginName, (std::vector<std::string>{"QQ", "新浪微博", "人人网"}));
  ASSERT_EQ(screen->unionLoginView->subviews().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto cell = cast<UIButton>(screen->unionLoginView->subviews()[i]);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tag(), screen->unionLoginTag[i]);
    EXPECT_FLOAT_EQ(cell->frame().size.width, 125);
    // The cells lie side by side, at 0, 125 and 250.
    EXPECT_FLOAT_EQ(cell->frame().origin.x, 125 * static_cast<float>(i));
  }
  // WeChat installed now changes nothing on this screen; a new one has four cells.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", "weixin"));
  // The cells are made when the screen is built, so a later change on the device reaches only a
  // screen opened after it.
  EXPECT_EQ(screen->unionLoginView->subviews().size(), 3u);
  open();
  EXPECT_EQ(screen->unionLoginTag, (std::vector<std::int64_t>{1000, 1001, 1002, 1003}));
  ASSERT_EQ(screen->unionLoginView->subviews().size(), 4u);
  // Four cells share the width of 375, which gives 93.75 each.
  EXPECT_FLOAT_EQ(screen->unionLoginView->subviews()[1]->frame().size.width, 375 / 4.0f);
}

TEST_F(LoginScreen, UnionLoginSlidesThePanelInAndOut) {
  open();
  const float bottom = screen->view()->bounds().size.height;
  const float rh = screen->fitHeightRatio();
  struct Expect {
    bool shown;
    float barBottom;
    float panelTop;
    const char* arrow;
  };
  // The first state is the one before any tap, the next two follow one tap each. Closed, the panel
  // begins at the lower edge of the view and is out of sight. Open, it begins 51 * rh above that
  // edge, and the bar ends 15 * rh higher still.
  const Expect states[] = {
      {false, bottom - 35 * rh, bottom, "login_unionup"},
      {true, bottom - 66 * rh, bottom - 51 * rh, "login_uniondow"},
      {false, bottom - 35 * rh, bottom, "login_unionup"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      tap(screen->unionButton);
      // Time enough for the slide to finish, so that end positions are measured and not steps on
      // the way.
      env.fastForwardBy(0.6);
    }
    EXPECT_EQ(screen->isShowUnionLoginView, states[i].shown);
    EXPECT_FLOAT_EQ(UIViewX::bottom(*screen->bottomView), states[i].barBottom);
    EXPECT_FLOAT_EQ(UIViewX::top(*screen->unionLoginView), states[i].panelTop);
    EXPECT_EQ(screen->unionImage->image()->name(), states[i].arrow);
  }
}

TEST_F(LoginScreen, UnionEntriesOpenTheWebPageOrRefuseWhileSignedIn) {
  open();
  tap(screen->unionButton);
  env.fastForwardBy(0.6);
  // The partner's page is held: the web page stays on top, loading, while it is looked at (the
  // service here would end the load, and the page with it).
  services.server().hold(sandbox::WebLoginService::kPartnerPath);
  for (const auto& [tag, partner] : std::vector<std::pair<std::int64_t, std::string>>{
           {1000, "qq"}, {1002, "sina"}, {1003, "renren"}}) {
    SCOPED_TRACE(partner);
    tap(unionCell(tag));
    env.fastForwardBy(1);
    auto page = cast<UnionLoginViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->partner(), partner);
    EXPECT_EQ(page->title(), UnionLoginViewController::kDefaultTitle);
    // Takes the web page away, so the sign-in screen with its open panel is on top for the next
    // partner.
    nav->popViewControllerAnimated(false);
    env.runUntilIdle();
  }
  // Released before the second half, which signs a user in beforehand and expects a refusal
  // instead of a page.
  services.server().release(sandbox::WebLoginService::kPartnerPath);

  nav->popToRootViewControllerAnimated(false);
  signInBeforehand(46003);
  open();
  tap(screen->unionButton);
  tap(unionCell(1000));
  env.fastForwardBy(1);
  // The refusal belongs to the signed-in state: the same entry opened its page in the first half.
  EXPECT_EQ(toastText(), "已是登录状态");
  EXPECT_EQ(top(), screen);
}

TEST_F(LoginScreen, WeChatSignsInThroughTheWeChatApplication) {
  // Set before the screen opens, because the WeChat cell is made together with the screen.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", "weixin"));
  open();
  EXPECT_EQ(WXApi::registeredDescription(), "velnoria_ios");
  tap(screen->unionButton);
  tap(unionCell(1001));
  // Unlike a sign-in with a password, this one shows the loading view and leaves the controls
  // usable, so each sign is checked singly and expectHeld is not used.
  EXPECT_TRUE(screen->loadingView->isShown());
  EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
  EXPECT_TRUE(screen->loginBtn->isEnabled());
  EXPECT_TRUE(registeEnabled());
  ASSERT_EQ(WXApi::pendingAuthRequests().size(), 1u);

  auto url = WXApi::authoriseURL("alice");
  ASSERT_TRUE(url);
  // Plays the part of the system, which opens the application with WeChat's answer. The sign-in
  // goes on from this address.
  ASSERT_TRUE(member->handleOpenURLWithSourceApplication(url, "com.tencent.xin"));
  waitForTop(root);
  EXPECT_TRUE(member->isLogined());
  EXPECT_FALSE(screen->loadingView->isShown());
}

TEST_F(LoginScreen, WeChatThatCannotServeTheSignInGetsItsText) {
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", "weixin"));
  open();
  // WeChat is taken away after the screen was built. The cell is therefore still there to be
  // tapped, and the refusal has to come from the tap.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", std::nullopt));
  tap(screen->unionButton);
  tap(unionCell(1001));
  EXPECT_EQ(toastText(), "当前的微信版本不支持第三登录");
  EXPECT_FALSE(screen->loadingView->isShown());
  // No request is left with WeChat, so no late answer can sign the user in.
  EXPECT_TRUE(WXApi::pendingAuthRequests().empty());
}

TEST_F(LoginScreen, TypingInTheAccountFieldEmptiesThePasswordAndReturnKeysMoveOn) {
  open();
  auto name = screen->nameText;
  auto password = screen->passwordText;
  EXPECT_EQ(name->clearButtonMode(), UITextFieldViewModeWhileEditing);
  EXPECT_EQ(screen->confirmTF->clearButtonMode(), UITextFieldViewModeNever);
  EXPECT_TRUE(password->isSecureTextEntry());

  // Typing and the clear button in the account field empty the password; the other fields do not.
  fill("login_user", "secret");
  // The typed character is added at the end of the text, which gives "login_userx".
  ASSERT_TRUE(name->simulateTyping("x"));
  EXPECT_EQ(name->text(), "login_userx");
  EXPECT_EQ(password->text(), "");
  // The field being edited stands at full opacity. The account row drops to 0.9 once the password
  // field takes over.
  EXPECT_FLOAT_EQ(screen->nameView->alpha(), 1.0f);
  password->setText("secret");
  ASSERT_TRUE(name->simulateClearButton());
  EXPECT_EQ(password->text(), "");
  name->setText("login_user");
  ASSERT_TRUE(password->simulateTyping("login-pass"));
  // The effect runs in one direction only: typing a password leaves the account alone.
  EXPECT_EQ(name->text(), "login_user");
  EXPECT_FLOAT_EQ(screen->nameView->alpha(), 0.9f);
  EXPECT_FLOAT_EQ(screen->passwordView->alpha(), 1.0f);

  // Return: account to password; an empty password keeps the keyboard with the message.
  ASSERT_TRUE(name->becomeFirstResponder());
  name->simulateReturnKey();
  EXPECT_TRUE(password->isFirstResponder());
  password->setText("");
  YJPrivateTools::removeNotify();
  password->simulateReturnKey();
  EXPECT_EQ(toastText(), "请输入密码");
  EXPECT_TRUE(password->isFirstResponder());
  // With a password it signs in and gives up the keyboard.
  password->setText("login-pass");
  password->simulateReturnKey();
  // Focus is given up and the controls are held at once, before any answer from the service.
  EXPECT_FALSE(password->isFirstResponder());
  expectHeld(true);
  waitForTop(root);
}

TEST_F(LoginScreen, ReturnInThePasswordFieldGoesToTheCodeOnceTheCodeRowShows) {
  services.memberService().updateAccount(user.userId, [](sandbox::MemberAccount& a) { a.needsVerifyCode = true; });
  open();
  signIn("login_user", "login-pass");
  // The demand for a code from the first sign-in has brought the row up; the way from the password
  // to the code field exists only from then on.
  ASSERT_FALSE(screen->confirmView->isHidden());
  ASSERT_TRUE(screen->passwordText->becomeFirstResponder());
  screen->passwordText->simulateReturnKey();
  EXPECT_TRUE(screen->confirmTF->isFirstResponder());
  // The Return key in the password field has moved the focus and started no sign-in, although
  // account and password are both filled in.
  expectHeld(false);
  screen->confirmTF->simulateReturnKey();
  EXPECT_FALSE(screen->confirmTF->isFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
}

TEST_F(LoginScreen, ForgottenPasswordOpensTheRecoveryPageAndChangesNothing) {
  open();
  fill("login_user", "secret");
  tap(screen->forgetButton);
  const auto opened = UIApplication::sharedApplication()->openedURLs();
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), passport::settings::accountSecurityURL() + "/password_find.html");
  EXPECT_EQ(top(), screen);
  EXPECT_EQ(screen->nameText->text(), "login_user");
  EXPECT_EQ(screen->passwordText->text(), "secret");
  expectHeld(false);
}

TEST_F(LoginScreen, ANewAccountFromRegistrationIsSignedInAtOnce) {
  open();
  ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem()->tap());
  env.fastForwardBy(1);
  auto registe = cast<RegisteViewController>(top());
  ASSERT_TRUE(registe);
  EXPECT_EQ(registe->delegate(), screen);

  // The registration screen goes and hands its account back.
  nav->popViewControllerAnimated(false);
  // Sent by message name to the delegate after the registration screen has left the stack, so the
  // sign-in screen is on top again when the account arrives.
  registe->delegate()->performSelector(AfterRegisteBackDelegate::onAfterRegisteLoginWithPassword,
                                       {NSString::make("login_user"), NSString::make("login-pass")});
  EXPECT_EQ(screen->nameText->text(), "login_user");
  EXPECT_EQ(screen->passwordText->text(), "login-pass");
  // The fields are filled within the call, but the controls are still free: the sign-in itself
  // starts later.
  expectHeld(false);
  // The test lets go of the registration screen before the sign-in runs, so the sign-in is not
  // waiting on a reference held here.
  registe.reset();
  waitForTop(root);
  EXPECT_EQ(memberSignInsForTest(seen), std::vector<std::string>{"sign-in login_user"});
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(RememberedAccounts::accounts(), std::vector<std::string>{"login_user"});
  EXPECT_EQ(RememberedAccounts::passwordForAccount("login_user"), "login-pass");
}

TEST_F(LoginScreen, TheScreenIsLaidOutOnTheFitRatiosAndTimesItsPageView) {
  open();
  const float h = 51 * screen->fitHeightRatio();
  // With a ratio of 1 the rows are 375 - 54 = 321 wide, which leaves 27 points on either side.
  const float w = 375 - 54 * screen->fitWidthRatio();
  EXPECT_EQ(screen->title(), "登录");
  EXPECT_FLOAT_EQ(screen->height, h);
  EXPECT_FLOAT_EQ(screen->width, w);
  // The button is converted to a plain view pointer, since all the elements of the braced list
  // must have one type.
  for (const auto& row : {screen->nameView, screen->passwordView, screen->confirmView, std::shared_ptr<UIView>(screen->loginBtn)}) {
    EXPECT_FLOAT_EQ(row->frame().size.width, w);
    EXPECT_FLOAT_EQ(row->frame().size.height, h);
    // The left edge plus half the width must be the middle of the screen, 187.5.
    EXPECT_FLOAT_EQ(row->frame().origin.x + w / 2, 375 / 2.0f);
  }
  EXPECT_TRUE(screen->showAccoutButton->isHidden()) << "no account remembered";
  EXPECT_EQ(screen->nameText->placeholder(), "请输入您的岚舟账号");
  EXPECT_EQ(screen->loginBtn->currentTitle(), "岚舟账号登录");
  EXPECT_FALSE(screen->loadingView->isShown());

  std::vector<std::string> pageViews;
  for (const auto& call : UsageStatistics::recordedCalls()) {
    if (call.kind == UsageStatistics::Call::Kind::BeginPageView) pageViews.push_back("begin " + call.name);
    if (call.kind == UsageStatistics::Call::Kind::EndPageView) pageViews.push_back("end " + call.name);
  }
  // One begin and no end, because the screen is still on display. SetUp cleared the record, so
  // calls of earlier tests do not count.
  EXPECT_EQ(pageViews, std::vector<std::string>{"begin loginpage"});
}

// ---------------------------------------------------------------- remembered accounts

struct RememberedLogin : LoginScreen {
  // Remembers the pairs, the first one newest.
  void remember(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Each recorded account goes to the front of the list, so the pairs are recorded from the last
    // to the first. Given a and b, b is recorded first and the stored order is a, b.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) RememberedAccounts::record(it->first, it->second);
  }
  void forgetAll() {
    // Takes the first account away until the call reports that there was none to remove.
    while (RememberedAccounts::removeAtIndex(0)) {
    }
  }
  std::shared_ptr<UserNameView> list() { return screen->accountView; }
  std::shared_ptr<UITableViewCell> row(std::int64_t index) {
    return list()->tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(index, 0));
  }
  // A row's select button (first) and delete button (second).
  std::pair<std::shared_ptr<UIButton>, std::shared_ptr<UIButton>> rowButtons(std::int64_t index) {
    std::vector<std::shared_ptr<UIButton>> buttons;
    if (auto cell = row(index))
      for (const auto& sub : cell->contentView()->subviews())
        if (auto button = cast<UIButton>(sub)) buttons.push_back(button);
    // A row that is missing, or that has another number of buttons, gives two null pointers, which
    // the callers check before they tap.
    if (buttons.size() != 2) return {};
    return {buttons[0], buttons[1]};
  }
  std::string arrow() { return screen->showAccoutButton->imageForState(UIControlStateNormal)->name(); }
  // The list open or closed, and the rows beneath the account row where that puts them.
  void expectOpen(bool open, std::size_t accounts) {
    const float h = screen->height;
    const float w = screen->width;
    // Closed, the account row has its own height h. Open with one account it is 2h: itself and one
    // list row. From two accounts on it stays at 3h, and further accounts are reached by
    // scrolling. With h = 51 these are 51, 102 and 153.
    const float rowsHigh = open ? h * (accounts < 2 ? 2 : 3) : h;
    EXPECT_EQ(screen->isShowAccountView, open);
    EXPECT_FLOAT_EQ(screen->nameView->alpha(), open ? 1.0f : 0.9f);
    EXPECT_EQ(screen->nameView->frame().size, CGSizeMake(w, rowsHigh));
    // Closing shrinks the list to nothing in both directions, whereas a list not yet opened has
    // the full width and no height.
    EXPECT_EQ(list()->frame().size, open ? CGSizeMake(w, rowsHigh - h) : CGSizeMake(0, 0));
    // The gaps beneath are fixed, so the password row and the button move down and up with the
    // height of the account row.
    EXPECT_FLOAT_EQ(UIViewX::top(*screen->passwordView),
                    UIViewX::bottom(*screen->nameView) + 10 * screen->fitHeightRatio());
    EXPECT_FLOAT_EQ(UIViewX::top(*screen->loginBtn),
                    UIViewX::bottom(*screen->passwordView) + 40 * screen->fitHeightRatio());
  }
  void deleteRow(std::int64_t index, const std::string& choice) {
    auto button = rowButtons(index).second;
    ASSERT_TRUE(button);
    tap(button);
    auto alert = cast<UIAlertView>(UIModalAlert::topmostAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "删除账号");
    EXPECT_EQ(alert->message(), "你确定删除该账号和密码吗？");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "删除"}));
    // The button is chosen by its title, "取消" or "删除", so one helper serves both answers.
    ASSERT_TRUE(alert->tapButtonWithTitle(choice));
    EXPECT_FALSE(alert->isVisible());
  }
  // The list's rows and the stored accounts in step.
  void expectStored(const std::vector<std::string>& accounts) {
    // Three places must agree: the stored accounts, the names the list view holds and the number
    // of rows its table reports.
    EXPECT_EQ(RememberedAccounts::accounts(), accounts);
    EXPECT_EQ(list()->userNameArr, accounts);
    EXPECT_EQ(list()->tableView->numberOfRowsInSection(0), static_cast<std::int64_t>(accounts.size()));
  }
};

// The newest comes first. The first two names differ in letter case only, so the tests also show
// that such accounts are kept apart, each with its own password.
const std::vector<std::pair<std::string, std::string>> kThree = {
    {"login_user", "login-pass"}, {"Login_User", "other-pass"}, {"third", "third-pass"}};

TEST_F(RememberedLogin, TheNewestAccountFillsTheFieldsAndTheListShowsOneRowOrTwo) {
  for (std::size_t n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    forgetAll();
    // Takes the first n pairs; with n = 0 the range is empty and nothing is recorded.
    remember({kThree.begin(), kThree.begin() + static_cast<std::ptrdiff_t>(n)});
    open();
    if (n == 0) {
      EXPECT_TRUE(screen->showAccoutButton->isHidden());
      EXPECT_FALSE(screen->accountView);
      EXPECT_EQ(screen->nameText->text(), "");
      EXPECT_EQ(screen->passwordText->text(), "");
      // With nothing remembered there is no list view. The drop-down action and a tap on the
      // background must both cope with that and leave the state closed.
      screen->onPressShowAccountView(nullptr);
      ASSERT_TRUE(cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0)));
      cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0))->simulateTap();
      EXPECT_FALSE(screen->isShowAccountView);
      continue;
    }
    EXPECT_FALSE(screen->showAccoutButton->isHidden());
    EXPECT_EQ(arrow(), "login_up");
    EXPECT_EQ(screen->nameText->text(), "login_user");
    EXPECT_EQ(screen->passwordText->text(), "login-pass");
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->superview(), screen->nameView);
    EXPECT_EQ(list()->frame(), CGRectMake(0, screen->height, screen->width, 0));
    EXPECT_FALSE(screen->isShowAccountView);
    EXPECT_EQ(screen->nameView->frame().size, CGSizeMake(screen->width, screen->height));

    tap(screen->showAccoutButton);
    expectOpen(true, n);
    // The arrow is the same picture before the first opening and while the list is open;
    // "login_down" appears once the list has been closed.
    EXPECT_EQ(arrow(), "login_up");
    // Two rows fit in the open list. One account gives one row, three accounts give two visible
    // rows, and only then does the table scroll.
    EXPECT_EQ(list()->tableView->visibleCells().size(), std::min<std::size_t>(n, 2));
    EXPECT_EQ(list()->tableView->isScrollEnabled(), n > 2);
    // The list lies inside the account row and its bottom is measured from that row's top, so it
    // has to equal the row's height.
    EXPECT_EQ(UIViewX::bottom(*list()), UIViewX::bottom(*screen->nameView) - UIViewX::top(*screen->nameView));

    tap(screen->showAccoutButton);
    expectOpen(false, n);
    EXPECT_EQ(arrow(), "login_down");
    tap(screen->showAccoutButton);
    EXPECT_EQ(arrow(), "login_up");
  }
  // A row: the icon, the account text, the select button and the delete button at the right end.
  auto cell = row(1);
  ASSERT_TRUE(cell);
  EXPECT_FLOAT_EQ(cell->frame().size.height, screen->height);
  EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
  const auto& content = cell->contentView()->subviews();
  ASSERT_EQ(content.size(), 4u);
  EXPECT_EQ(content[0]->frame(), CGRectMake(14, 14, 17, 22));
  ASSERT_TRUE(cast<UIImageView>(content[0]));
  EXPECT_EQ(cast<UIImageView>(content[0])->image()->name(), "login_usename");
  auto label = cast<UILabel>(content[1]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Login_User");
  EXPECT_EQ(label->frame(), CGRectMake(screen->height / 2, 0, 200, 50));
  auto [select, remove] = rowButtons(1);
  ASSERT_TRUE(select && remove);
  EXPECT_EQ(select->frame(), CGRectMake(0, 0, screen->width - 44, 50));
  EXPECT_EQ(remove->frame(), CGRectMake(screen->width - 44, 0, 44, 50));
  // The tag carries the row as 1000 plus the index, here 1001 for row 1. The WeChat cell has the
  // same number, but unionCell searches the union panel alone.
  EXPECT_EQ(select->tag(), 1001);
  EXPECT_EQ(remove->tag(), 1001);
  EXPECT_EQ(remove->imageForState(UIControlStateNormal)->name(), "login_delet_unselect");
  EXPECT_EQ(remove->imageForState(UIControlStateSelected)->name(), "login_delet_select");
}

TEST_F(RememberedLogin, ABackgroundTapReturnInTheAccountFieldAndASelectionCloseTheList) {
  remember(kThree);
  open();
  struct Closer {
    const char* name;
    std::function<void()> act;
    const char* account;
    const char* password;
  };
  // The closers run in turn on one screen. The first two must leave the fields as they were
  // prefilled, and the last two must change them.
  const Closer closers[] = {
      {"background tap",
       [&] {
         auto tap = cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0));
         ASSERT_TRUE(tap);
         tap->simulateTap();
       },
       "login_user", "login-pass"},
      {"Return in the account field",
       [&] {
         ASSERT_TRUE(screen->nameText->becomeFirstResponder());
         screen->nameText->simulateReturnKey();
         EXPECT_TRUE(screen->passwordText->isFirstResponder());
       },
       "login_user", "login-pass"},
      {"a selection", [&] { tap(rowButtons(1).first); }, "Login_User", "other-pass"},
      // A password gone from the keychain leaves the field empty, without a message.
      {"a selection without a password",
       [&] {
         // Only the password is deleted and the account stays in the list, so its row can still be
         // selected.
         ASSERT_TRUE(Keychain::deletePasswordForServiceAccount(RememberedAccounts::kDefaultsKey, "login_user"));
         // A text is put in first; otherwise a field that was merely left alone could not be told
         // from one that was emptied.
         screen->passwordText->setText("typed");
         tap(rowButtons(0).first);
       },
       "login_user", ""},
  };
  for (const auto& c : closers) {
    SCOPED_TRACE(c.name);
    tap(screen->showAccoutButton);
    // Confirms that the list is open before the act, as otherwise the closed state afterwards
    // would prove nothing.
    expectOpen(true, 3);
    c.act();
    expectOpen(false, 3);
    EXPECT_EQ(screen->nameText->text(), c.account);
    EXPECT_EQ(screen->passwordText->text(), c.password);
    EXPECT_EQ(toastText(), "");
  }
  // None of the four ways of closing changes what is stored, not even for the account whose
  // password is gone.
  expectStored({"login_user", "Login_User", "third"});
}

TEST_F(RememberedLogin, DeletingAsksFirstAndKeepsListAndStorageInStep) {
  remember(kThree);
  open();
  tap(screen->showAccoutButton);

  // "取消" changes nothing.
  deleteRow(1, "取消");
  expectStored({"login_user", "Login_User", "third"});
  expectOpen(true, 3);

  // Another account than the one in the field: the fields stay.
  deleteRow(1, "删除");
  expectStored({"login_user", "third"});
  // The password leaves the keychain together with the account, and the one that differs only in
  // letter case is untouched.
  EXPECT_EQ(Keychain::passwordForServiceAccount(RememberedAccounts::kDefaultsKey, "Login_User"), std::nullopt);
  EXPECT_EQ(RememberedAccounts::passwordForAccount("third"), "third-pass");
  EXPECT_EQ(screen->nameText->text(), "login_user");
  EXPECT_EQ(screen->passwordText->text(), "login-pass");
  // Two accounts are left, which still fill both visible rows, so the height does not change yet.
  expectOpen(true, 2);
  // The rows that are left answer with their new indexes.
  tap(rowButtons(1).first);
  // Row 1 was "Login_User" before the deletion and must now select "third".
  EXPECT_EQ(screen->nameText->text(), "third");
  // The selection has closed the list, so it is opened again for the next deletion.
  tap(screen->showAccoutButton);

  // The account in the field: both fields empty, one row left.
  screen->nameText->setText("login_user");
  deleteRow(0, "删除");
  expectStored({"third"});
  EXPECT_EQ(screen->nameText->text(), "");
  EXPECT_EQ(screen->passwordText->text(), "");
  // With one account left, the open row shrinks from three heights to two.
  expectOpen(true, 1);

  // The last one: the list closes and the drop-down button goes for good.
  deleteRow(0, "删除");
  expectStored({});
  expectOpen(false, 0);
  EXPECT_TRUE(screen->showAccoutButton->isHidden());
  ASSERT_TRUE(cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0)));
  // The tap recogniser outlives the list; tapping the background now must not open anything.
  cast<UITapGestureRecognizer>(screen->view()->gestureRecognizers().at(0))->simulateTap();
  EXPECT_FALSE(screen->isShowAccountView);
}

TEST_F(RememberedLogin, ASuccessfulPasswordSignInRemembersThePairItSent) {
  open();
  // The account itself is valid, so only the failure of the sign-in can be the reason why nothing
  // is remembered.
  signIn("login_user", "wrong-pass");
  EXPECT_EQ(RememberedAccounts::accounts(), std::vector<std::string>{}) << "a failed sign-in";

  // The fields change while the sign-in runs: the pair sent is the one remembered.
  fill("login_user", "login-pass");
  tap(screen->loginBtn);
  // The view takes no touches during a sign-in, but the fields can still be set from code. If the
  // screen read them again on success, it would remember this pair.
  fill("someone_else", "not-sent");
  waitForTop(root);
  EXPECT_EQ(RememberedAccounts::accounts(), std::vector<std::string>{"login_user"});
  EXPECT_EQ(RememberedAccounts::passwordForAccount("login_user"), "login-pass");
  // An account that is not remembered gives an empty password.
  EXPECT_EQ(RememberedAccounts::passwordForAccount("someone_else"), "");

  // The next sign-in screen starts with it.
  signOutForTest();
  open();
  EXPECT_EQ(screen->nameText->text(), "login_user");
  EXPECT_EQ(screen->passwordText->text(), "login-pass");
  EXPECT_FALSE(screen->showAccoutButton->isHidden());
}

TEST_F(RememberedLogin, AWeChatSignInWithFilledFieldsRemembersNothing) {
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_URL_SCHEMES", "weixin"));
  remember({{"login_user", "login-pass"}, {"other", "other-pass"}});
  open();
  // The older account picked from the list, its password mistyped, then WeChat instead.
  tap(screen->showAccoutButton);
  tap(rowButtons(1).first);
  // After the selection the field held the stored "other-pass". Remembering the fields on this
  // success would overwrite it with the typo.
  screen->passwordText->setText("typo");
  tap(screen->unionButton);
  tap(unionCell(LoginViewController::kWeChatTag));
  auto url = WXApi::authoriseURL("alice");
  ASSERT_TRUE(url);
  ASSERT_TRUE(member->handleOpenURLWithSourceApplication(url, "com.tencent.xin"));
  waitForTop(root);
  ASSERT_TRUE(member->isLogined());
  // The order counts as well: had "other" been recorded again, it would have moved to the front.
  EXPECT_EQ(RememberedAccounts::accounts(), (std::vector<std::string>{"login_user", "other"}));
  EXPECT_EQ(RememberedAccounts::passwordForAccount("other"), "other-pass");
}

}  // namespace
