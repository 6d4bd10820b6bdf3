// The console's parts on their own: command lines split into words, numbers, the hand-over of the
// application's clock (its dates: ConsoleDatesTest.cpp), the targets a finger is aimed at, the
// masking of the lines shown (their secrets, and what they type into secure fields), the script
// reader, and `send`'s typed bindings.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/console/ApplicationTime.h"
#include "main/console/CommandReader.h"
#include "main/console/LineInput.h"
#include "main/console/PrintedText.h"
#include "main/console/ScreenRecord.h"
#include "main/console/SendBindings.h"
#include "main/console/SharedObjects.h"
#include "main/console/TouchCommands.h"
#include "main/console/VelnoriaConsole.h"
#include "masking/Secrets.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ManualTime.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIKit.h"
#include "promotions/ActivityManager.h"
#include "sandbox/ScriptedServer.h"
#include "service/api/ZJPortalServer.h"
#include "zjexternal/src/CurlHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"

using platform::testkit::TestEnvironment;
using velnoria::CommandLine;

namespace {

struct Split {
  std::string line;
  std::vector<std::string> words;
};

TEST(ConsoleCommandLine, SplitsIntoWords) {
  const std::vector<Split> cases = {
      {"tap 立即试用", {"tap", "立即试用"}},
      {"  type \t user   abc  ", {"type", "user", "abc"}},
      {"type \"a b\" c", {"type", "a b", "c"}},
      {R"(say "x \"y\" \\ z")", {"say", R"(x "y" \ z)"}},
      {R"(say "a\nb")", {"say", R"(a\nb)"}},                 // other escapes stay as typed
      {R"(say a\b)", {"say", R"(a\b)"}},                     // no escapes outside quotes
      {"config x \"\"", {"config", "x", ""}},                // an empty quoted word is a word
      {"a\"\"b \"c\"d", {"ab", "cd"}},                      // quotes inside a word join it
      {"say \"open end", {"say", "open end"}},               // an unclosed quote runs to the end
      {"输入\xE3\x80\x80全角", {"输入\xE3\x80\x80全角"}},    // a full-width space is no blank
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(velnoria::splitCommandLine(c.line), c.words) << c.line;
}

TEST(ConsoleCommandLine, KeepsTheRestAsTyped) {
  const CommandLine reply("  sandbox reply /x {\"a\": \"b c\"}\r\n");
  EXPECT_EQ(reply.text, "sandbox reply /x {\"a\": \"b c\"}");
  EXPECT_EQ(reply.after(2), "/x {\"a\": \"b c\"}");
  EXPECT_EQ(reply.after(3), "{\"a\": \"b c\"}");
  EXPECT_EQ(reply.after(9), "");

  EXPECT_EQ(CommandLine("type 用户名 \"  spaced  \"").argumentAfter(2), "  spaced  ");
  EXPECT_EQ(CommandLine("type f \"a\" \"b\"").argumentAfter(2), "\"a\" \"b\"") << "two words keep their quotes";
  EXPECT_EQ(CommandLine(R"(expect "say \"hi\"")").argumentAfter(1), R"(say "hi")");
  EXPECT_EQ(CommandLine("tap \"a b\" c").after(1), "\"a b\" c") << "a quoted blank does not end a word";
}

TEST(ConsoleNumbers, AreWholeFiniteDecimals) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"10", 10},         {"-1", -1},           {"+2.5", 2.5},         {".5", 0.5},          {"5.", 5},
      {"1e3", 1000},      {"2.5E-1", 0.25},     {"0x10", std::nullopt}, {"0x1p3", std::nullopt},
      {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"infinity", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},  {".", std::nullopt},
      {"1e", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},     {"5s", std::nullopt},
      {"1,5", std::nullopt}, {"１２", std::nullopt},  // full-width digits
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(velnoria::commandNumber(text), value) << text;
}

// The console hands the sandbox its clock where the sandbox reads it: when a request of either HTTP
// client starts at a time not handed yet (the platform's on the thread that submits it, the native
// SDKs' on the thread that performs it), and when a move ends; never at the steps of a move that
// start no request, never the same time twice.
TEST(ConsoleApplicationTime, HandsTheClockOverWhenARequestStartsAndWhenAMoveEnds) {
  sandbox::ScriptedServer server;
  server.setDefault("/platform", sandbox::reply(200, "p", "text/plain"));
  server.setDefault("/native", sandbox::reply(200, "n", "text/plain"));
  constexpr double kStart = 1800000000;
  velnoria::ApplicationTime time(kStart);
  std::vector<double> handed;  // seconds after the start
  time.setHandOver([&](double seconds) { handed.push_back(seconds - kStart); });
  auto& engine = platform::net::CurlEngine::instance();
  std::atomic<int> platformAnswers{0};
  auto platformRequest = [&] {
    platform::net::TransferRequest r;
    r.url = server.baseURL() + "/platform";
    engine.submit(r, [&](platform::net::TransferResult result) { platformAnswers += result.status == 200; });
  };
  int nativeAnswers = 0;
  auto nativeRequest = [&] {
    std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::newCurlHttp());
    zjexternal::ZjHttpReq request(server.baseURL() + "/native");
    zjexternal::ZjHttpResString answer;
    nativeAnswers += http->perform(&request, &answer) && answer.getResponseCode() == 200;
  };
  // Each turn of a move lets the platform's requests be answered.
  auto settle = [&] {
    for (int i = 0; i < 1000 && engine.activeCount() > 0; ++i) platform::waitForMainWork(0.01);
  };

  // Sixty steps, no request: one hand-over, at the end.
  for (int step = 1; step <= 60; ++step) platform::DispatchQueue::main().after(step * 0.05, [] {});
  time.advanceTo(kStart + 3, settle);
  EXPECT_EQ(handed, (std::vector<double>{3}));
  time.advanceTo(kStart + 3, settle);
  platformRequest();
  settle();
  EXPECT_EQ(handed, (std::vector<double>{3})) << "that time was handed already";

  // Requests in the middle of a move, each dated by its step: the first of a step hands its time.
  platform::DispatchQueue::main().after(1, [&] {
    platformRequest();
    nativeRequest();
  });
  platform::DispatchQueue::main().after(3, [&] {
    nativeRequest();
    platformRequest();
  });
  for (int step = 1; step <= 20; ++step) platform::DispatchQueue::main().after(step * 0.3, [] {});
  time.advanceTo(kStart + 10, settle);
  EXPECT_EQ(handed, (std::vector<double>{3, 4, 6, 10}));
  EXPECT_EQ(platformAnswers.load(), 3);
  EXPECT_EQ(nativeAnswers, 2);
  EXPECT_EQ(server.requestCount("/platform") + server.requestCount("/native"), 5u);

  time.setHandOver(nullptr);
  nativeRequest();
  time.advanceTo(kStart + 11, settle);
  EXPECT_EQ(handed.size(), 4u) << "nothing is handed once the hand-over is gone";
}

// A window with two buttons, a secure field and a plain one, as the console finds them.
struct ConsoleScreen : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<UIButton> ok = button("确定", 7, CGRectMake(10, 10, 100, 40));
  std::shared_ptr<UIButton> cancel = button("取消", 8, CGRectMake(10, 100, 100, 40));
  std::shared_ptr<UITextField> password = field("密码", 5, CGRectMake(10, 200, 200, 30));
  std::shared_ptr<UITextField> name = field("用户名", 6, CGRectMake(10, 250, 200, 30));
  std::vector<std::string> tapped;
  std::ostringstream out;
  std::istringstream in;
  velnoria::Console console{velnoria::streamInput(in, out, "test"), out};

  void SetUp() override {
    window->setRootViewController(std::make_shared<UIViewController>());
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{ok, cancel, password, name})
      window->rootViewController()->view()->addSubview(v);
    password->setSecureTextEntry(true);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override { window->setHidden(true); }

  std::shared_ptr<UIButton> button(const std::string& title, std::int64_t tag, CGRect frame) {
    auto b = std::make_shared<UIButton>(frame);
    b->setTitleForState(title, UIControlStateNormal);
    b->setTag(tag);
    b->addBlockForControlEvents([this, title](UIControl&) { tapped.push_back(title); }, UIControlEventTouchUpInside);
    return b;
  }
  static std::shared_ptr<UITextField> field(const std::string& placeholder, std::int64_t tag, CGRect frame) {
    auto f = std::make_shared<UITextField>(frame);
    f->setPlaceholder(placeholder);
    f->setTag(tag);
    return f;
  }
  // The number `screen` gives the view.
  std::string numberOf(const std::shared_ptr<UIView>& view) {
    const auto targets = velnoria::touchTargets();
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (targets[i].view == view) return "@" + std::to_string(i + 1);
    return "(not numbered)";
  }
};

TEST_F(ConsoleScreen, TapsTheTargetNamedByTagNumberPointOrTitle) {
  struct Aim {
    std::string what;
    std::optional<std::string> hits;  // the button's title, or none: refused
  };
  const std::vector<Aim> aims = {
      {"#7", "确定"}, {"#8", "取消"}, {numberOf(cancel), "取消"}, {"60,120", "取消"}, {"60.5,30", "确定"},
      {"确定", "确定"}, {"#9", std::nullopt}, {"#7.5", std::nullopt}, {"#0x7", std::nullopt}, {"@0", std::nullopt},
      {"@99", std::nullopt}, {"@1.5", std::nullopt}, {"@", std::nullopt}, {"不存在", std::nullopt},
      {"300,470", std::nullopt},  // the root view there answers no tap
  };
  for (const auto& aim : aims) {
    tapped.clear();
    const velnoria::TouchReply reply = velnoria::tapTouchTarget(aim.what);
    env.runUntilIdle();
    EXPECT_EQ(reply.ok, aim.hits.has_value()) << aim.what << ": " << reply.text;
    EXPECT_EQ(tapped, aim.hits ? std::vector<std::string>{*aim.hits} : std::vector<std::string>{}) << aim.what;
  }
}

TEST_F(ConsoleScreen, FindsTextFieldsByPlaceholderTagOrNumber) {
  EXPECT_EQ(console.textInputNamed("密码"), password);
  EXPECT_EQ(console.textInputNamed("#6"), name);
  EXPECT_EQ(console.textInputNamed(numberOf(password)), password);
  std::string error;
  EXPECT_EQ(console.textInputNamed(numberOf(ok), &error), nullptr);
  EXPECT_NE(error.find("is not a text field"), std::string::npos) << error;
  EXPECT_EQ(console.textInputNamed("#7", &error), nullptr) << "a button's tag names no field";
  EXPECT_EQ(console.textInputNamed("", &error), nullptr);
}

// A line is shown with its secrets masked; one that types into a secure field with its text masked
// whole, and only such a line is a secret that no history keeps; a value set or sent under a
// secret's name is masked whole.
TEST_F(ConsoleScreen, MasksTheTextTypedIntoASecureFieldAndTheSecretsOfEveryLine) {
  struct Shown {
    std::string line, shown;
    bool secret;
  };
  const std::vector<Shown> cases = {
      {"expect-request member sessionID=7B5F231DE2FD3B907E9A9F68229B7FB4", "expect-request member sessionID=7B5F***", false},
      {R"(!expect-request "/v2/queryportal?sessionid=ABCDEFGHIJ")", R"(!expect-request "/v2/queryportal?sessionid=ABCD***")",
       false},
      {R"(sandbox reply /v2/recover {"sessionid": "S3CR3T00", "uid": 5})",
       R"(sandbox reply /v2/recover {"sessionid": "S3CR***", "uid": 5})", false},
      {"sandbox fail /x?token=A7F3 1", "sandbox fail /x?token=*** 1", false},
      {"type 用户名 token=abcdefgh", "type 用户名 token=abcd***", false},
      {"type 密码 token=abcdefgh", "type 密码 **************", true},
      {"type 密码 secret", "type 密码 ******", true},
      {"type 密码 \"two words\"", "type 密码 *********", true},
      {"type 密码 +追加", "type 密码 +**", true},  // characters, not bytes
      {"  type #5 abc  ", "type #5 ***", true},
      {"!type 密码 secret", "!type 密码 ******", true},  // a line that expects a refusal keeps its mark
      {"! type 密码 +追加", "! type 密码 +**", true},
      {"type " + numberOf(password) + " 密钥 x", "type " + numberOf(password) + " ****", true},
      {"type 用户名 visible", "type 用户名 visible", false},
      {"type 密码", "type 密码", false},
      {"clear 密码", "clear 密码", false},
      {"tap 密码 secret", "tap 密码 secret", false},
      {"type 不存在 secret", "type 不存在 secret", false},
      // A value set or sent under a name that names a secret is masked whole, as its answer shows it.
      {"config token ZZZZSECRET151", "config token ZZZZ***", false},
      {"!config apptoken \"two words\"", "!config apptoken two ***", false},
      {"config 3.2.0_switch token=ABCDEFGH", "config 3.2.0_switch token=ABCD***", false},
      {"send register checkPassword: ZZZZSECRET154", "send register checkPassword: ZZZZ***", false},
      {"send report report: 104", "send report report: 104", false},
  };
  for (const auto& c : cases) {
    bool secret = !c.secret;
    EXPECT_EQ(console.shownLine(c.line, &secret), c.shown) << c.line;
    EXPECT_EQ(secret, c.secret) << c.line;
  }
  password->setHidden(true);
  EXPECT_EQ(console.shownLine("type #5 abc"), "type #5 abc") << "a hidden field takes no typing";
}

// The screen with a scroll area below it that holds a button out of sight: `screen` numbers
// what a finger reaches now, and a command refused after aiming leaves the area where it stood.
struct ConsoleScrolledScreen : ConsoleScreen {
  std::shared_ptr<UIScrollView> area = std::make_shared<UIScrollView>(CGRectMake(0, 300, 320, 150));
  std::shared_ptr<UIButton> deep = button("深处", 21, CGRectMake(10, 400, 100, 40));

  void SetUp() override {
    ConsoleScreen::SetUp();
    area->setContentSize(CGSizeMake(320, 600));
    area->addSubview(deep);
    window->rootViewController()->view()->addSubview(area);
    env.runUntilIdle();
  }
  // Runs a touch command as the console does, the clock moving as it asks.
  velnoria::TouchReply run(const std::string& line) {
    const CommandLine command(line);
    for (const auto& c : velnoria::touchCommands())
      if (c.name == command.words[0])
        return c.run(command.words, command.after(1), [this](double seconds) { env.fastForwardBy(seconds); });
    ADD_FAILURE() << "no command " << line;
    return {};
  }
};

TEST_F(ConsoleScrolledScreen, ScreenNumbersOnlyWhatAFingerReachesNow) {
  EXPECT_EQ(numberOf(deep), "(not numbered)") << "out of sight in its scroll area";
  EXPECT_NE(numberOf(area), "(not numbered)");
  area->setContentOffset({0, 250});  // its top edge meets the area's bottom edge: none of it shows
  EXPECT_EQ(numberOf(deep), "(not numbered)");
  area->setContentOffset({0, 260});  // half of it shows
  EXPECT_NE(numberOf(deep), "(not numbered)");
  const velnoria::TouchReply reply = velnoria::tapTouchTarget(numberOf(deep));
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(area->contentOffset(), CGPointMake(0, 290)) << "scrolled in whole before the tap";
  EXPECT_EQ(tapped, std::vector<std::string>{"深处"});
}

TEST_F(ConsoleScrolledScreen, ACommandRefusedAfterAimingLeavesTheScrollsWhereTheyStood) {
  // A view in front of the area: the button would be covered where it comes into sight.
  auto front = std::make_shared<UIView>(CGRectMake(0, 300, 320, 150));
  window->rootViewController()->view()->addSubview(front);
  struct Refused {
    std::string line, says;
  };
  const std::vector<Refused> underTheView = {
      {"tap #21", "#21 is covered by UIView"},
      {"tap 深处", "深处 is covered by UIView"},
      {"swipe left #21", "#21 is covered by UIView"},
      {"scroll #21 0,10", "#21 is covered by UIView"},
  };
  for (const auto& c : underTheView) {
    const velnoria::TouchReply reply = run(c.line);
    EXPECT_FALSE(reply.ok) << c.line;
    EXPECT_EQ(reply.text, c.says) << c.line;
    EXPECT_EQ(area->contentOffset(), CGPointZero) << c.line;
  }
  front->removeFromSuperview();

  // An alert covers everything but its buttons: nothing under it scrolls.
  auto alert = std::make_shared<UIAlertView>("设置", "请打开地理位置信息", nullptr, "取消", std::vector<std::string>{"去设置"});
  alert->show();
  env.runUntilIdle();
  for (const std::string line : {"tap #21", "tap 深处", "swipe up #21", "scroll #21 0,-10", "scroll 60,400 0,10"}) {
    const velnoria::TouchReply reply = run(line);
    EXPECT_FALSE(reply.ok) << line;
    EXPECT_NE(reply.text.find("is covered by the alert \"设置\""), std::string::npos) << line << ": " << reply.text;
    EXPECT_EQ(area->contentOffset(), CGPointZero) << line;
  }
  alert->dismissWithClickedButtonIndexAnimated(0, false);
  env.runUntilIdle();
  EXPECT_TRUE(tapped.empty());

  // Nothing in front: the tap scrolls the button in and the area stays there.
  const velnoria::TouchReply reply = run("tap #21");
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(area->contentOffset(), CGPointMake(0, 290));
  EXPECT_EQ(tapped, std::vector<std::string>{"深处"});
}

// A text view's placeholder is a label over it that hides while it holds text; the field is
// found by the label's words in both states. A label inside a hidden view names nothing.
TEST_F(ConsoleScreen, FindsATextViewByTheLabelOverItWhetherTheLabelShowsOrHides) {
  auto root = window->rootViewController()->view();
  auto box = std::make_shared<UITextView>(CGRectMake(150, 10, 160, 80));
  auto placeholder = std::make_shared<UILabel>(CGRectMake(155, 15, 100, 20));
  placeholder->setText("其他问题");
  auto hidden = std::make_shared<UIView>(CGRectMake(10, 250, 200, 30));
  hidden->setHidden(true);
  auto inHidden = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
  inHidden->setText("藏起来的");
  hidden->addSubview(inHidden);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{box, placeholder, hidden}) root->addSubview(v);

  EXPECT_EQ(console.textInputNamed("其他问题"), box);
  box->setText("很卡");
  placeholder->setHidden(true);
  EXPECT_EQ(console.textInputNamed("其他问题"), box) << "the placeholder hides while the box holds text";
  placeholder->setHidden(false);
  placeholder->setAlpha(0);
  EXPECT_EQ(console.textInputNamed("其他问题"), box) << "or fades out";
  std::string error;
  EXPECT_EQ(console.textInputNamed("藏起来的", &error), nullptr) << "its view is hidden";
  EXPECT_NE(error.find("no text field"), std::string::npos) << error;
}

// A panel counts as shown from the moment it is put up, its fade-in only begun, until its fade-out
// has ended: its fields are found by placeholder, tag and the label over them, and a line typing
// into its secure field is masked, all that while and not after.
TEST_F(ConsoleScreen, FindsTheFieldsOfAPanelFromItsPutUpUntilItsFadeOutEnds) {
  auto panel = std::make_shared<UIView>(CGRectMake(0, 300, 320, 180));
  auto code = field("验证码", 41, CGRectMake(10, 10, 200, 30));
  code->setSecureTextEntry(true);
  auto note = std::make_shared<UITextView>(CGRectMake(10, 60, 200, 80));
  auto noteLabel = std::make_shared<UILabel>(CGRectMake(15, 65, 100, 20));
  noteLabel->setText("备注");
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{code, note, noteLabel}) panel->addSubview(v);
  panel->setAlpha(0);
  window->rootViewController()->view()->addSubview(panel);
  auto fade = [&](double alpha) { UIView::animateWithDurationAnimations(0.3, [&] { panel->setAlpha(alpha); }); };

  struct Moment {
    const char* what;
    std::function<void()> step;
    bool shown;
  };
  const std::vector<Moment> moments = {
      {"put up, its fade-in begun", [&] { fade(1); }, true},
      {"faded in", [&] { env.fastForwardBy(0.5); }, true},
      {"half way through its fade-out", [&] { fade(0); env.fastForwardBy(0.15); }, true},
      {"faded out", [&] { env.fastForwardBy(0.5); }, false},
  };
  for (const Moment& m : moments) {
    m.step();
    SCOPED_TRACE(m.what);
    EXPECT_EQ(console.textInputNamed("验证码"), m.shown ? code : nullptr);
    EXPECT_EQ(console.textInputNamed("#41"), m.shown ? code : nullptr);
    EXPECT_EQ(console.textInputNamed("备注"), m.shown ? note : nullptr);
    EXPECT_EQ(console.shownLine("type 验证码 1234"), m.shown ? "type 验证码 ****" : "type 验证码 1234");
  }
}

TEST(ConsoleScript, PassesOverBlanksEchoesCommentsAsWrittenButTheirSecretsAndCommandsInTheShownForm) {
  std::istringstream script("# a comment\n\n   \n  tap x\r\n  # indented comment, sessionid=D293EF6A41C0\r\nwait 1");
  std::ostringstream echo;
  auto input = velnoria::streamInput(script, echo, "s.txt");
  ASSERT_EQ(input->next(), "  tap x");
  EXPECT_EQ(input->where(), "s.txt:4");
  input->accept("  tap x", "tap x", "  tap x");
  ASSERT_EQ(input->next(), "wait 1");
  EXPECT_EQ(input->where(), "s.txt:6");
  input->accept("type pw secret", "type pw ******", std::nullopt);
  EXPECT_EQ(input->next(), std::nullopt);
  EXPECT_EQ(echo.str(), "# a comment\n> tap x\n  # indented comment, sessionid=D293***\n> type pw ******\n");
}

// What an answer quotes of a line that holds a secret is printed masked, however it was quoted (a
// word, a word's value after its first "=", the text after the command's words with its quotes or
// without), every time, with what stands around it as it was; a text that quotes nothing of the
// line is printed as it came (the sandbox's lists come with their secrets masked already).
TEST(ConsoleScript, PrintsWhatAnAnswerQuotesOfALineWithItsSecretsMasked) {
  struct Quote {
    std::string line, printed, shown;
  };
  const std::vector<Quote> cases = {
      {"!tap token=TAPSECRET123", R"(error: nothing to tap matches "token=TAPSECRET123")",
       R"(error: nothing to tap matches "token=TAPS***")"},
      {"type 其他问题或建议 token=abcdef123456", "  <UITextView: frame = (12 262; 351 110); text = 'token=abcdef123456'>",
       "  <UITextView: frame = (12 262; 351 110); text = 'token=abcd***'>"},
      {"sandbox reply /x status=token=STATUSSECRET1 {}", R"(error: status= takes a status from 100 to 599, not "token=STATUSSECRET1")",
       R"(error: status= takes a status from 100 to 599, not "token=STAT***")"},
      {R"(expect "a=1 token=EXPECTSECRET1")", R"(error: expect "a=1 token=EXPECTSECRET1": not on the screen)",
       R"(error: expect "a=1 token=EXPE***": not on the screen)"},
      {R"(expect x="token=QUOTEDSECRET1")", R"(error: expect "x="token=QUOTEDSECRET1"": not on the screen)",
       R"(error: expect "x="token=QUOT***"": not on the screen)"},
      {"!send root token=ZZZZSECRET143 x", "error: root does not answer token=ZZZZSECRET143 (send root ? lists it)",
       "error: root does not answer token=ZZZZ*** (send root ? lists it)"},
      {"!tap token=TAPSECRET123", "token=TAPSECRET123, token=TAPSECRET123", "token=TAPS***, token=TAPS***"},
      {"sandbox requests member", "member#3 POST / (212 bytes: cmdID=11, sessionID=7B5F***, userID=10001)",
       "member#3 POST / (212 bytes: cmdID=11, sessionID=7B5F***, userID=10001)"},
  };
  for (const Quote& c : cases) {
    std::istringstream in(c.line + "\n");
    std::ostringstream echo, out;
    velnoria::CommandReader reader(velnoria::streamInput(in, echo, "s.txt"));
    const auto read = reader.next([](const velnoria::ReadLine& l, std::optional<std::string>&) { return masking::maskedText(l.typed); });
    ASSERT_TRUE(read) << c.line;
    velnoria::ScreenRecord record(out);
    record.maskWhilePrinting(read->quotedSecrets);
    record.progress(c.printed);
    EXPECT_EQ(out.str(), c.shown + "\n") << c.line;
  }
}

// Nothing the console prints holds a control character: each shows as its escape (a byte below
// 0x20 or DEL as \xNN, a C1 or bidirectional control as \uNNNN), whatever printed it; a line end
// is printed as one.
TEST(ConsoleScript, PrintsControlCharactersAsEscapesButTheLineEnd) {
  std::ostringstream out;
  velnoria::ScreenRecord record(out);
  record.beginCommand(false);
  record.say("toast: a\x1B]0;T\x07\x1B[2Jb\rc\bd\te\x7F" "f\xC2\x9B" "g\xE2\x80\xAE" "h\nnext");
  record.result("error: nothing to tap matches \"\x1B[31mred\"");
  record.progress("waiting for GET /x?\x07");
  record.endCommandRun();
  EXPECT_EQ(out.str(),
            "error: nothing to tap matches \"\\x1B[31mred\"\n"
            "toast: a\\x1B]0;T\\x07\\x1B[2Jb\\x0Dc\\x08d\\x09e\\x7Ff\\u009Bg\\u202Eh\nnext\n"
            "waiting for GET /x?\\x07\n");
}

// What a line typed as a secret stays one for the rest of the run: its values, in every form its
// command may print them (as typed, with the quotes taken off, with \u escapes read), and each
// text typed into a secure field, masked where they stand as whole words, never inside a longer
// run of letters or digits, and a longer secret before a shorter one inside it.
TEST(ConsoleScript, TheSecretsALineTypedStayMaskedForTheRestOfTheRun) {
  std::istringstream in(
      "type 其他问题或建议 token=abcdef123456\n"
      "!snapshot /nonexistent/dir/{\"to\\u006ben\":\"ZZZZSECRET966\"}.png\n"
      "sandbox reply /x {\"key\": \"ab\\u0063defgh\", \"say\": \"token=QU\\\"OTED12\"}\n"
      "tap x\n");
  std::ostringstream echo, out;
  velnoria::CommandReader reader(velnoria::streamInput(in, echo, "s.txt"));
  velnoria::ScreenRecord record(out);
  auto shown = [](const velnoria::ReadLine& l, std::optional<std::string>&) { return masking::maskedText(l.typed); };
  for (int i = 0; i < 3; ++i) {
    const auto read = reader.next(shown);
    ASSERT_TRUE(read);
    record.typedSecrets().keep(read->secretValues);
  }
  // The last line holds no secret of its own.
  const auto last = reader.next(shown);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->secretValues.empty());
  record.typedSecrets().keepSecureText("Pass-1234");
  record.typedSecrets().keepSecureText("123");

  struct Printed {
    std::string text, shown;
  };
  const std::vector<Printed> cases = {
      {"  <UITextView: text = 'token=abcdef123456'>", "  <UITextView: text = 'token=abcd***'>"},
      {"error: cannot write /nonexistent/dir/{to\\u006ben:ZZZZSECRET966}.png", "error: cannot write /nonexistent/dir/{to\\u006ben:ZZZZ***}.png"},
      {"key=ab\\u0063defgh", "key=ab\\u0063d***"},  // as typed: an escape shows as one character
      {"toast: abcdefgh", "toast: abcd***"},          // the escapes read
      {"QU\\\"OTED12, QU\"OTED12", "QU\\\"O***, QU\"O***"},  // as typed, and the quotes taken off
      {"error: nothing to tap matches \"Pass-1234\"", "error: nothing to tap matches \"Pass***\""},
      {"Pass-1234 123 (123) x-123-y", "Pass*** *** (***) x-***-y"},
      // Inside a longer run of letters or digits, nothing is masked.
      {"portal#1234 a123 123b 1.1234 第123名 xabcdef123456 Pass-12345", "portal#1234 a123 123b 1.1234 第123名 xabcdef123456 Pass-12345"},
  };
  for (const Printed& c : cases) {
    std::ostringstream printed;
    velnoria::ScreenRecord fresh(printed);
    fresh.typedSecrets() = record.typedSecrets();
    fresh.progress(c.text);
    EXPECT_EQ(printed.str(), c.shown + "\n") << c.text;
  }
  // What a history keeps masks the texts of secure fields alone.
  EXPECT_EQ(record.typedSecrets().maskedSecureTexts("tap Pass-1234 abcdef123456 portal#1234"), "tap Pass*** abcdef123456 portal#1234");
}

// A secret typed earlier is masked where it stands as a word, but in the console's own words,
// which print as they are; a text that carries no marks is masked whole. A text from outside shows
// its control characters and backslashes as escapes, on one line its line end too, and of several
// lines each after the first under where it began (a wide character two columns). A part of the
// running line that holds a secret is masked wherever it stands, the console's words included.
TEST(ConsoleScript, PrintsTheConsolesOwnWordsAsTheyAreAndTheTextsFromOutsideMaskedOnTheirLines) {
  using velnoria::outsideLines;
  using velnoria::outsideText;
  using velnoria::ownWords;
  velnoria::TypedSecrets typed;
  for (const char* secure : {"ok", "1", "123", "UIButton"}) typed.keepSecureText(secure);
  typed.keep({{"error", "erro***"}, {"tap", "***"}});
  struct Printed {
    std::string text, shown;
  };
  const std::vector<Printed> cases = {
      {ownWords("ok: ") + ownWords("the clock moves 1.123 s on"), "ok: the clock moves 1.123 s on"},
      {ownWords("ok: tapped UIButton at 123,300"), "ok: tapped UIButton at 123,300"},
      {ownWords("error: nothing to tap matches ") + "\"tap\"", "error: nothing to tap matches \"***\""},
      {ownWords("ok: ") + "tapped ok", "ok: tapped ***"},
      {"error: nothing to tap matches \"ok\" at 1", "erro***: nothing to *** matches \"***\" at ***"},
      {ownWords("  <UIButton: frame = (0 0; 1 123); text = '") + outsideText("ok\nUIButton\\x1B\x1B") + ownWords("'>"),
       "  <UIButton: frame = (0 0; 1 123); text = '***\\x0AUIBu***\\\\x1B\\x1B'>"},
      {ownWords("toast: ") + outsideLines("ok 123\nerror: tap\n\x1B[2J"), "toast: *** ***\n       erro***: ***\n       \\x1B[2J"},
      // Found as the text came, before its escapes join a word to them; no mark in it is read as one.
      {outsideText("hello\nok\x1Bok") + ownWords(" 1"), "hello\\x0A***\\x1B*** 1"},
      {outsideText("\x0Eok\x0F \x1E" "12:ok"), "\\x0E***\\x0F \\x1E12:***"},
      {ownWords("toast gone: 宽 ") + outsideLines("a\nb"), "toast gone: 宽 a\n               b"},
      {ownWords("token=abcdefgh x\x07"), "token=abcd*** x\\x07"},
  };
  for (const Printed& c : cases) {
    std::ostringstream printed;
    velnoria::ScreenRecord record(printed);
    record.typedSecrets() = typed;
    record.maskWhilePrinting({{"token=abcdefgh", "token=abcd***"}});
    record.progress(c.text);
    EXPECT_EQ(printed.str(), c.shown + "\n") << c.shown;
  }
}

// A push, presentation or dismissal that the platform refuses is said once while the console
// watches the screen: a refusal a command takes (send's, during its call) is its own to report;
// any other, of a step the application took, prints as a change of the screen after the result
// line. Neither goes to the error stream.
TEST(ConsoleScript, APlatformRefusalIsPrintedOnce) {
  TestEnvironment env;
  std::ostringstream out;
  velnoria::ScreenRecord record(out);
  velnoria::ApplicationTime time(1800000000);
  record.watch(time);
  testing::internal::CaptureStderr();
  record.beginCommand(false);
  const std::vector<std::string> taken =
      record.refusalsDuring([] { platform::ui::tellRefusal("UIViewController", "present A on B (a presentation is under way)"); });
  platform::ui::tellRefusal("UINavigationController", "push C on D (it is presented)");
  record.result("ok: tapped 立即试用");
  record.endCommandRun();
  record.endCommand(false);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(taken, std::vector<std::string>{"present A on B (a presentation is under way)"});
  EXPECT_EQ(out.str(), "ok: tapped 立即试用\nrefused: push C on D (it is presented)\n");
  EXPECT_EQ(errors, "");
}

// The "!" that expects a command's refusal, with the blanks around it; a line without one. The
// mark is one "!": a second one is part of the command's name ("!wait", "!"), which no command has.
TEST(ConsoleScript, FindsTheMarkOfAnExpectedRefusal) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"!tap x", 1}, {"! tap x", 2}, {"  !\ttap x", 4}, {"!", 1},     {" ! ", 3},
      {"tap x", 0},  {"tap !x", 0},  {"#!tap", 0},       {"", 0},      {"!!wait 1", 1},
      {"! ! wait 1", 2},
  };
  for (const auto& [line, length] : cases) EXPECT_EQ(velnoria::refusalMarkLength(line), length) << line;
}

// An activity record whose subclass answers one message by name of its own.
class OwnTypeActivity : public ActivityInfoMode {
  VELNORIA_OBJECT(OwnTypeActivity, ActivityInfoMode)
 public:
  std::string ownType() { return "its own"; }
  static void registerMethods(platform::MethodTable<OwnTypeActivity>& t) { t.method("promoteType", &OwnTypeActivity::ownType); }
};

std::string described(const Id& answer) { return answer ? answer->description() : "(nil)"; }

TEST(ConsoleSendBindings, CallTheMembersAndLeaveTheClassesAsTheyAre) {
  TestEnvironment env;
  auto activity = std::make_shared<ActivityInfoMode>();
  activity->setPromoteType("new_year_gift");
  EXPECT_TRUE(velnoria::answersMessage(*activity, "promoteType"));
  EXPECT_EQ(described(velnoria::sendMessage(activity, "promoteType")), "new_year_gift");
  EXPECT_EQ(described(velnoria::sendMessage(activity, "promoteLink")), "(nil)") << "an empty text is nil";
  EXPECT_EQ(described(velnoria::sendMessage(activity, "userType")), "-1");
  EXPECT_FALSE(velnoria::answersMessage(*activity, "dance"));
  EXPECT_EQ(velnoria::sendMessage(activity, "dance"), nullptr);
  // The class answers nothing more by name than it did.
  EXPECT_FALSE(activity->respondsToSelector("promoteType"));
  EXPECT_EQ(ActivityInfoMode::staticClass().instanceMethod("promoteType"), nullptr);
  EXPECT_EQ(velnoria::messagesOf(activity),
            std::vector<std::string>{"ActivityInfoMode: promoteButtonText promoteEndDate promoteFrequency promoteID "
                                     "promoteImageUrl promoteLink promoteStartDate promoteTitle promoteType sort userType"});

  // A subclass's own message by name comes before its superclass's binding.
  auto own = std::make_shared<OwnTypeActivity>();
  own->setPromoteType("bound");
  own->setPromoteLink("https://example.invalid/");
  EXPECT_EQ(velnoria::sendBindingFor(*own, "promoteType"), nullptr);
  EXPECT_EQ(described(velnoria::sendMessage(own, "promoteType")), "its own");
  EXPECT_EQ(described(velnoria::sendMessage(own, "promoteLink")), "https://example.invalid/");
  const auto lines = velnoria::messagesOf(own);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "OwnTypeActivity: promoteType");
  EXPECT_EQ(lines[1].find("promoteType"), std::string::npos) << "listed once, where it is answered: " << lines[1];
}

TEST(ConsoleSendBindings, EachServerListsItsMessagesUnderItsOwnClass) {
  TestEnvironment env;
  auto server = ZJPortalServer::sharedServer();
  EXPECT_EQ(velnoria::messagesOf(server), std::vector<std::string>{"ZJPortalServer: offlineURL onlineURL url"});
  EXPECT_EQ(described(velnoria::sendMessage(server, "url")), server->url());
  EXPECT_EQ(described(velnoria::sendMessage(server, "offlineURL")), server->offlineURL());
  // Every binding's message is one `send` can name, and each is bound once for its class.
  for (const auto& b : velnoria::sendBindings()) {
    ASSERT_NE(b.receiverClass, nullptr) << b.message;
    EXPECT_EQ(velnoria::boundMessagesOf(*b.receiverClass).size(),
              static_cast<std::size_t>(std::count_if(velnoria::sendBindings().begin(), velnoria::sendBindings().end(),
                                                     [&](const auto& o) { return o.receiverClass == b.receiverClass; })))
        << b.receiverClass->name();
  }
}

}  // namespace
