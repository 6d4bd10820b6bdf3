// The program velnoria run as a separate process with a script, against the sandbox served by
// this test's process: what it prints, and what the sandbox was asked.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ImageIO.h"
#include "sandbox/ControlServer.h"
#include "sandbox/JsonText.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/SandboxControl.h"
#include "tests/e2e/ProgramScripts.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/PictureInk.h"

namespace {

using e2e::linesOf;
using e2e::ProgramRun;
using e2e::programEnvironment;
using e2e::runScript;
using e2e::withoutEcho;

// The program with its commands typed one at a time (a pipe, not a terminal), for a session whose
// later commands depend on what earlier ones printed.
class ProgramSession {
 public:
  ProgramSession(const std::string& home, const std::string& controlURL) {
    int toProgram[2], fromProgram[2];
    if (::pipe(toProgram) != 0 || ::pipe(fromProgram) != 0) return;
    // Made before the fork: the child of a process with threads only moves descriptors and executes.
    const std::string command = programEnvironment(home, controlURL) + "exec '" + VELNORIA_PROGRAM + "'";
    const e2e::ChildEnvironment environment;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toProgram[0], STDIN_FILENO);
      ::dup2(fromProgram[1], STDOUT_FILENO);
      ::dup2(fromProgram[1], STDERR_FILENO);
      ::close(toProgram[1]);
      ::close(fromProgram[0]);
      ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), environment.pointers.data());
      ::_exit(127);
    }
    ::close(toProgram[0]);
    ::close(fromProgram[1]);
    in_ = toProgram[1];
    out_ = fromProgram[0];
  }
  ~ProgramSession() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Types the command; answers what it printed (the echo left out), once its result has come.
  std::string type(const std::string& command) { return typeAndInterrupt(command, ""); }
  // The same, pressing Ctrl-C (SIGINT to the program) once `printed` has come (when not empty).
  std::string typeAndInterrupt(const std::string& command, const std::string& printed) {
    const std::string marker = "session marker " + std::to_string(++markers_);
    const std::string typed = command + "\nexpect-not " + marker + "\n";
    if (::write(in_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return "(not typed)";
    if (!printed.empty()) {
      readUntil(printed);
      if (printed_.find(printed) == std::string::npos) return withoutEcho(printed_);
      ::kill(pid_, SIGINT);
    }
    const std::string end = "ok: \"" + marker + "\" is not on the screen\n";
    readUntil(end);
    const std::size_t at = printed_.find(end);
    if (at == std::string::npos) return withoutEcho(printed_);
    std::string output = withoutEcho(printed_.substr(0, at));
    printed_.erase(0, at + end.size());
    all_ += output;
    return output;
  }
  // Types the command and presses Ctrl-C once `printed` has come; answers the status a shell
  // reports for the program's end (128 + the signal for one that a signal ended), -1 when it
  // has not ended within 60 s.
  int statusAfterCtrlC(const std::string& command, const std::string& printed) {
    const std::string typed = command + "\n";
    if (::write(in_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return -1;
    readUntil(printed);
    ::kill(pid_, SIGINT);
    readUntil("");
    int status = 0;
    for (int turns = 0; turns < 600; ++turns) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(100000);
    }
    return -1;
  }
  // Quits and answers the exit status (128 plus the signal that ended it); -1, the test failing
  // with what it printed, when the program has not ended within the limit (it is then killed).
  int quit() {
    const std::string typed = "quit\n";
    if (::write(in_, typed.data(), typed.size()) < 0) return -1;
    ::close(in_);
    in_ = -1;
    readUntil("");
    const int status = testchild::waitUntil(pid_, std::chrono::steady_clock::now() + testchild::kChildLimit);
    pid_ = -1;
    if (status < 0)
      ADD_FAILURE() << testchild::overLimitText({VELNORIA_PROGRAM, "(typed at, after quit)"}, testchild::kChildLimit,
                                                all_ + printed_);
    return status;
  }
  const std::string& everything() const { return all_; }

 private:
  // Reads until `end` was printed (or, empty, until the program closes its output); bounded.
  void readUntil(const std::string& end) {
    char buffer[4096];
    for (int quietTurns = 0; quietTurns < 600;) {
      if (!end.empty() && printed_.find(end) != std::string::npos) return;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        ++quietTurns;
        continue;
      }
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return;
      printed_.append(buffer, static_cast<std::size_t>(n));
      quietTurns = 0;
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int markers_ = 0;
  std::string printed_, all_;
};

std::size_t find(const std::string& text, const std::string& part, std::size_t from = 0) {
  return text.find(part, from);
}

// A fresh home shows the first-run guide over the main screen; its third page goes by a left swipe.
constexpr const char* kCloseGuide = "swipe left\nswipe left\nswipe left\n";

// The sandbox this test's process serves, its control server, and a fresh home for one run.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::applyClientSettings(services);
    home = (std::filesystem::temp_directory_path() / "velnoria-program-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(home.data()));
  }
  void TearDown() override {
    if (!home.empty()) std::filesystem::remove_all(home);
  }
  ProgramRun runProgram(const std::string& script, const std::string& environment = "",
                        const std::string& arguments = "") {
    return runScript(script, home, control.baseURL(), environment, arguments);
  }
  // The requests of the member service's commands with this command id, as received.
  std::vector<Json::Value> memberCommands(int cmdID) {
    std::vector<Json::Value> found;
    for (const auto& r : services.secureServer().requests("/")) {
      Json::Value body;
      if (sandbox::readStrictJson(r.body, body) && body.isObject() && body["cmdID"].isInt() && body["cmdID"].asInt() == cmdID)
        found.push_back(body);
    }
    return found;
  }

  // The command ids of the member service's requests, in the order received.
  std::vector<int> memberCommandOrder() {
    std::vector<int> ids;
    for (const auto& r : services.secureServer().requests("/")) {
      Json::Value body;
      if (sandbox::readStrictJson(r.body, body) && body.isObject() && body["cmdID"].isInt()) ids.push_back(body["cmdID"].asInt());
    }
    return ids;
  }

  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  std::string home;
};

// The local time `seconds` from now, as `clock` takes it (the program's clock starts at now).
std::string clockTextIn(std::time_t seconds) {
  const std::time_t later = std::time(nullptr) + seconds;
  std::tm local{};
  ::localtime_r(&later, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  return when;
}

TEST_F(Program, AScriptSpeedsUpTheLineAndThePrintedScreensFollowIt) {
  const ProgramRun run = runProgram(
      "# a trial on Wi-Fi\n" + std::string(kCloseGuide) +
      "screen\n"
      "tap 立即试用\n"
      "wait 60\n"
      "!tap 没有这个按钮\n"
      "send root isOpenUpdateBySelf\n"
      "sandbox trials_left=0\n"
      "sandbox fail /v2/keepalive 2 status:502\n"
      "! sandbox fail /v2/keepalive two\n"
      "!sandbox colour=blue\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  // The launch shows a line that can be sped up; the tap speeds it up; a minute of the trial goes.
  const auto ready = find(out, "== state 1101, dial 1, 20 / 50 Mbit/s ==");
  ASSERT_NE(ready, std::string::npos) << out;
  EXPECT_NE(find(out, "立即试用", ready), std::string::npos);
  EXPECT_NE(find(out, "\n@1 <", ready), std::string::npos) << out;  // the numbered views of `screen`
  EXPECT_NE(find(out, "title = '立即试用'; tag = 101> [button]\n", ready), std::string::npos) << out;
  // The dial's labels sit where their single-precision factors put them, printed without noise.
  EXPECT_NE(find(out, "<UILabel: frame = (56 208; 50 12.5); text = '0M'>", ready), std::string::npos) << out;
  std::smatch noise;
  EXPECT_FALSE(std::regex_search(out, noise, std::regex("[0-9]\\.[0-9]{4,}"))) << noise.str();
  const auto upgraded = find(out, "== state 1103, dial 2, 20 / 50 Mbit/s, sped up, trial 299 s left ==", ready);
  EXPECT_NE(upgraded, std::string::npos) << out;
  EXPECT_NE(find(out, "dial 3, 20 / 50 Mbit/s, sped up, trial 239 s left", upgraded), std::string::npos) << out;
  EXPECT_NE(find(out, "error: nothing to tap matches \"没有这个按钮\"\n"), std::string::npos);
  EXPECT_NE(find(out, "=> 1\n"), std::string::npos) << out;
  EXPECT_EQ(services.server().requestCount("/v2/upgrade"), 1u);
  // The sandbox steered from the script: the state changed, failures queued, bad commands refused.
  EXPECT_EQ(services.state().trialsLeft, 0) << out;
  EXPECT_NE(find(out, "error: N must be a count from 1 to 1000, not \"two\"\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "queued 2 × status:502 for /v2/keepalive\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: unknown key \"colour\""), std::string::npos) << out;
  EXPECT_TRUE(services.state().upgraded);
}

TEST_F(Program, TheStoreCommandsPlayTheBuyer) {
  // Two payments an earlier run left waiting for the buyer.
  std::filesystem::create_directories(home + "/StoreKit");
  std::ofstream(home + "/StoreKit/transactions.json")
      << R"({"last":2,"transactions":[)"
      << R"({"id":"1000000000000001","productId":"com.dorvik.velnoria.vas5.month1","state":0},)"
      << R"({"id":"1000000000000002","productId":"com.dorvik.velnoria.vas5.month3","state":0}]})";

  const ProgramRun run = runProgram(
      "store list\n"
      "store defer\n"
      "store approve 1000000000000002\n"
      "store fail 2\n"
      "!store approve\n"
      "!store fail x\n"
      "!store buy\n"
      "store list\n"
      "quit\n");
  const bool receipt = std::filesystem::exists(home + "/StoreKit/receipt");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto listed = find(out, "store: 1000000000000001 com.dorvik.velnoria.vas5.month1 purchasing\n"
                                "store: 1000000000000002 com.dorvik.velnoria.vas5.month3 purchasing\n");
  ASSERT_NE(listed, std::string::npos) << out;
  const auto deferred = find(out, "store: 1000000000000001 com.dorvik.velnoria.vas5.month1 deferred\n", listed);
  const auto approved = find(out, "store: 1000000000000002 com.dorvik.velnoria.vas5.month3 purchased\n", deferred);
  const auto failed = find(out, "store: 1000000000000001 com.dorvik.velnoria.vas5.month1 failed (error 2)\n", approved);
  const auto none = find(out, "error: no transaction waits for the buyer\n", failed);
  EXPECT_NE(none, std::string::npos) << out;
  const auto usage = find(out, "error: usage: store list | approve [ID] | fail CODE [ID] | defer [ID]\n", none);
  EXPECT_NE(find(out, "error: usage: store", usage + 1), std::string::npos) << out;
  EXPECT_NE(find(out, "store: 1000000000000001 com.dorvik.velnoria.vas5.month1 failed (error 2)\n"
                      "store: 1000000000000002 com.dorvik.velnoria.vas5.month3 purchased\n", usage),
            std::string::npos) << out;
  EXPECT_TRUE(receipt) << "the approved purchase is in the receipt";
  EXPECT_NE(find(out, "ok: store: 2 transactions\n"), std::string::npos) << out;

  // One transaction is counted as one.
  std::ofstream(home + "/StoreKit/transactions.json")
      << R"({"last":3,"transactions":[{"id":"1000000000000003","productId":"com.dorvik.velnoria.vas5.month1","state":0}]})";
  const ProgramRun one = runProgram("store list\nquit\n");
  EXPECT_NE(find(one.output, "ok: store: 1 transaction\nstore: 1000000000000003 "), std::string::npos) << one.output;
}

TEST_F(Program, AUserWithoutMembershipBuysItInTheStore) {
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "tap 立即购买\n"
      "await purchasing\n"
      "store approve\n"
      "await 购买成功\n"
      "wait 4\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto signedIn = find(out, "signed in: user 10002");
  ASSERT_NE(signedIn, std::string::npos) << out;
  const auto offered = find(out, "墨桥会员", signedIn);
  ASSERT_NE(offered, std::string::npos) << out;
  const auto bought = find(out, "购买成功", offered);
  ASSERT_NE(bought, std::string::npos) << out;
  EXPECT_EQ(find(out, "error:"), std::string::npos) << out;
  // The store says once, between the tap and the buyer's answer, that the purchase waits for the
  // buyer and how the buyer answers.
  const std::regex waits("\nstore: ([0-9]+ [a-z0-9.]+) waits for the buyer \\(store approve \\| store fail CODE \\| store defer\\)\n");
  std::smatch said;
  ASSERT_TRUE(std::regex_search(out, said, waits)) << out;
  const auto saidAt = static_cast<std::size_t>(said.position(0));
  EXPECT_LT(find(out, "ok: tapped 立即购买\n"), saidAt) << out;
  EXPECT_EQ(find(out, "ok: store: " + said[1].str() + " purchased\n"), find(out, "ok: store: ", saidAt)) << out;
  EXPECT_FALSE(std::regex_search(out.substr(saidAt + 1), waits)) << "said once: " << out;
  // Paid and credited at the operator, and the store screen gone again: the main screen shows.
  const auto account = services.memberService().account(10002);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account).profile["other_isVip"].asInt(), 1);
  EXPECT_LT(out.rfind("墨桥会员"), out.rfind("== state")) << out;
}

// A hold released while another stands: the released answer is waited for, not taken for held.
// The store purchase's receipt report is held, the purchase approved, then the member service held
// (the user information asked after the report waits in it) and the report released: the next
// command waits for the report's answer, whose toast is on the screen when it looks. The sandbox
// answers a release at once, and its worker sends the answer a moment later; a look at what is held
// between the two must not list the released request. Several programs at once, each with a
// sandbox of its own, leave the released workers the least room to run before that look.
TEST(ProgramsAtOnce, AnAnswerReleasedWhileAnotherHoldStandsIsWaitedFor) {
  constexpr int kPrograms = 4;
  const std::string script =
      "tap guideview_unpressbutton\n"
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "tap 立即购买\n"
      "await purchasing\n"
      "sandbox hold /appleIapAsynServlet\n"
      "store approve\n"
      "sandbox hold member\n"
      "sandbox release /appleIapAsynServlet\n"
      "expect 购买成功\n"
      "sandbox release member\n"
      "quit\n";
  struct Runner {
    sandbox::OperatorSandbox services;
    sandbox::ControlServer control{services};
    std::string home = (std::filesystem::temp_directory_path() / "velnoria-program-XXXXXX").string();
    std::string settings;  // the client's settings naming this sandbox, before the command
    ProgramRun run;
  };
  std::vector<std::unique_ptr<Runner>> runners;
  for (int i = 0; i < kPrograms; ++i) {
    auto& r = *runners.emplace_back(std::make_unique<Runner>());
    ASSERT_TRUE(::mkdtemp(r.home.data()));
    for (const auto& [name, value] : r.services.clientSettings()) {
      ASSERT_EQ(value.find('\''), std::string::npos) << name;
      r.settings += name + "='" + value + "' ";
    }
  }
  std::vector<std::thread> threads;
  for (auto& r : runners)
    threads.emplace_back([&r, &script] { r->run = runScript(script, r->home, r->control.baseURL(), r->settings); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kPrograms; ++i) {
    Runner& r = *runners[static_cast<std::size_t>(i)];
    SCOPED_TRACE("program " + std::to_string(i + 1));
    // A look that took the released report for held ends the wait at once: the expectation fails
    // (the script ends with an error), and the toast comes after it.
    EXPECT_EQ(r.run.status, 0) << r.run.echoed;
    EXPECT_EQ(find(r.run.output, "error:"), std::string::npos) << r.run.echoed;
    const auto looked = find(r.run.echoed, "> expect 购买成功\n");
    const auto shown = find(r.run.echoed, "ok: \"购买成功\"", looked);
    EXPECT_NE(shown, std::string::npos) << r.run.echoed;
    EXPECT_EQ(r.services.server().requestCount("/appleIapAsynServlet"), 1u) << r.run.echoed;
    std::filesystem::remove_all(r.home);
  }
}

TEST_F(Program, AUserWithoutMembershipBuysItThroughWeChatPay) {
  // The pay switch on, WeChat on the handset.
  const ProgramRun run = runProgram(
      "config 3.2.0_switch dorvik_velnoria_ios_appstore_switch\n" + std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await ￥158\n"
      "tap 立即支付\n"
      "await wechat: payment waits\n"
      "outside wechat pay 0\n"
      "await 恭喜你，开通成功！\n"
      "wait 4\n"
      "tap 完成\n"
      "wait 1\n"
      "await sped up ==\n"
      "quit\n",
      "VELNORIA_URL_SCHEMES=weixin ");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_EQ(find(out, "error:"), std::string::npos) << out;
  const auto signedIn = find(out, "signed in: user 10002");
  ASSERT_NE(signedIn, std::string::npos) << out;
  const auto offered = find(out, "开通墨桥会员", signedIn);
  ASSERT_NE(offered, std::string::npos) << out;
  EXPECT_NE(find(out, "年费会员仅￥12.4元/月", offered), std::string::npos) << out;
  const auto paid = find(out, "outside: wechat pay 0", offered);
  ASSERT_NE(paid, std::string::npos) << out;
  // The success view is printed with the purchase summed up.
  const auto success = find(out, "恭喜你，开通成功！", paid);
  ASSERT_NE(success, std::string::npos) << out;
  EXPECT_NE(find(out, "开通账户：free_user", paid), std::string::npos) << out;
  EXPECT_NE(find(out, "开通时长：1年", paid), std::string::npos) << out;
  EXPECT_NE(find(out, "岚舟墨桥会员", paid), std::string::npos) << out;
  // Paid, confirmed by WeChat's server and credited at the operator.
  const auto account = services.memberService().account(10002);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account).profile["other_isVip"].asInt(), 1);
  EXPECT_EQ((*account).profile["other_vasType"].asInt(), 204);
  // Back on the main screen: with the user information the trial became a member's speed-up.
  const auto member = out.rfind("== state 1103");
  ASSERT_NE(member, std::string::npos) << out;
  EXPECT_GT(member, success) << out;
  const std::string head = out.substr(member, out.find('\n', member) - member);
  EXPECT_EQ(head.find("trial"), std::string::npos) << head;
  EXPECT_EQ(out.find("恭喜你", member), std::string::npos) << "the purchase screen is gone";
}

TEST_F(Program, TheOutsideCommandsAnswerASignInThroughAnotherApplication) {
  const ProgramRun run = runProgram(
      "!outside wechat authorise alice\n"
      "send member weixinLoginWithController: nil\n"
      "!outside wechat authorise al.ice\n"
      "outside wechat authorise alice\n"
      "!outside qq cancel\n"
      "!outside weibo dance\n"
      "!outside wechat pay 0\n"
      "!outside alipay pay x\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto none = find(out, "error: no wechat authorisation waits for an answer\n");
  ASSERT_NE(none, std::string::npos) << out;
  const auto asked = find(out, "=> 1\n", none);
  const auto badName = find(out, "error: an outside account name is letters, digits and _\n", asked);
  const auto answered = find(out, "outside: wechat authorise as alice\n", badName);
  EXPECT_NE(answered, std::string::npos) << out;
  EXPECT_NE(find(out, "error: no qq authorisation waits for an answer\n", answered), std::string::npos) << out;
  EXPECT_NE(find(out, "error: usage: outside wechat|weibo|qq", answered), std::string::npos) << out;
  const auto noPayment = find(out, "error: no wechat payment waits for an answer\n", answered);
  EXPECT_NE(noPayment, std::string::npos) << out;
  EXPECT_NE(find(out, "error: usage: outside wechat|weibo|qq", noPayment), std::string::npos) << out;
  // The gateway's request runs on the member SDK's own thread, which the console waits for before
  // it goes on; the member tests follow the session hand-over in detail.
  EXPECT_EQ(services.server().requestCount("/tl/weixin_app"), 1u);
}

// A script's output: each command echoed, then exactly one result line before the next command,
// and the screens it brought, the one the main screen passed through on the way included (the
// speed-up's answer comes a second late, so the screen of the query under way lasts past a look);
// a comment line shows where it stands, as written.
TEST_F(Program, EachCommandIsEchoedAndPrintsOneResultLineThenTheScreensItBrought) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "sandbox fail /v2/upgrade 1 delay:1\n"
      "tap 立即试用\n"
      "  # a note, as written\n"
      "wait 5\n"
      "!wifi sideways\n"
      "wifi off\n"
      "background\n"
      "foreground\n"
      "config 3.2.0_switch on\n"
      "!clock 2020-01-01 00:00\n"
      "wifi on\n"
      "user member\n"
      "tap root_default_avator\n"
      "tap 关于墨桥\n"
      "back\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const auto lines = linesOf(run.echoed);
  std::vector<std::string> commands;
  int results = -1;
  // Lines about a command's progress may come before its result; nothing else may.
  auto isProgress = [](const std::string& line) {
    for (const char* start : {"waiting for ", "not waiting for ", "the clock reads ", "waited ", "gave up waiting"})
      if (line.rfind(start, 0) == 0) return true;
    return false;
  };
  bool resultFirst = false;
  for (const std::string& line : lines) {
    if (line.rfind("> ", 0) == 0) {
      if (!commands.empty()) {
        EXPECT_EQ(results, 1) << "after " << commands.back();
      }
      commands.push_back(line.substr(2));
      results = 0;
      resultFirst = true;
    } else if (line.rfind("ok: ", 0) == 0 || line.rfind("error: ", 0) == 0) {
      ++results;
      resultFirst = false;
    } else if (resultFirst && !commands.empty() && !isProgress(line)) {
      ADD_FAILURE() << "\"" << line << "\" came before the result of " << commands.back();
      resultFirst = false;
    }
  }
  EXPECT_EQ(results, 1) << "after " << commands.back();
  EXPECT_EQ(commands, (std::vector<std::string>{"tap guideview_unpressbutton", "sandbox fail /v2/upgrade 1 delay:1",
                                                "tap 立即试用", "wait 5", "!wifi sideways", "wifi off",
                                                "background", "foreground", "config 3.2.0_switch on",
                                                "!clock 2020-01-01 00:00", "wifi on", "user member",
                                                "tap root_default_avator", "tap 关于墨桥", "back", "quit"}));
  const std::string& out = run.echoed;
  const auto tapped = find(out, "> tap 立即试用\nok: tapped 立即试用\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  const auto querying = find(out, "== state 1102, dial 2", tapped);
  const auto spedUp = find(out, "== state 1103, dial 2, 20 / 50 Mbit/s, sped up, trial 299 s left ==", tapped);
  EXPECT_NE(querying, std::string::npos) << "the screen on the way is printed: " << out;
  EXPECT_LT(querying, spedUp) << out;
  EXPECT_NE(find(out, "ok: the handset is on the mobile network\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: the application is in the background\n"), std::string::npos);
  EXPECT_NE(find(out, "ok: config 3.2.0_switch = \"on\"\n"), std::string::npos);
  EXPECT_NE(find(out, "error: the clock does not go back: it reads "), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: the application ends\n"), std::string::npos);
  // The note, after what the command before it brought and before the next command's echo.
  const auto note = find(out, "\n  # a note, as written\n> wait 5\n");
  EXPECT_NE(note, std::string::npos) << out;
  EXPECT_LT(spedUp, note) << out;
}

// An expectation that fails ends the script with status 1 and a line naming the script's line;
// the commands after it do not run.
TEST_F(Program, AFailedExpectationEndsTheScriptNamingItsLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"# the guide is up\nexpect 不在屏幕上的字\ntap 立即试用\n",
       "/script.txt:2: expect \"不在屏幕上的字\": not on the screen, nor shown during the last command\n"},
      {"expect 立即试用\nexpect-not 立即试用\ntap 立即试用\n", "/script.txt:2: expect-not \"立即试用\": it is on the screen\n"},
      {"expect-request /v2/queryportal\nexpect-request /v2/upgrade\ntap 立即试用\n",
       "/script.txt:2: expect-request: no request to /v2/upgrade (0 to /v2/upgrade)\n"},
      {"expect-request member / cmdID=99\ntap 立即试用\n", "/script.txt:1: expect-request: no request to member / with cmdID=99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProgramRun run = runProgram(c.script);
    EXPECT_EQ(run.status, 1) << run.echoed;
    EXPECT_NE(find(run.output, c.error), std::string::npos) << run.echoed;
    EXPECT_EQ(find(run.echoed, "> tap 立即试用"), std::string::npos) << "the script ended there";
  }
  EXPECT_EQ(services.server().requestCount("/v2/upgrade"), 0u);
  const ProgramRun passing = runProgram("expect 立即试用\nexpect-request /v2/queryportal\nexpect-not 不在屏幕上的字\nquit\n");
  EXPECT_EQ(passing.status, 0) << passing.echoed;
}

// Any command that is refused ends a script there with status 1, its error naming the line,
// unless the line expects the refusal ("!"); a line that expects one and is answered "ok: ..."
// ends it too, as does an unknown command behind a "!". Notes show where they stand.
TEST_F(Program, ARefusalEndsTheScriptNamingItsLineUnlessTheLineExpectsIt) {
  struct Case {
    std::string script;
    int status;
    std::string shows;  // in the output, echoes included ("@:" for "error: SCRIPT:")
    std::string notRun; // the echo of a line after the one that ended the script
  };
  const std::vector<Case> cases = {
      {"tap nosuchthing\nquit\n", 1, "> tap nosuchthing\n@:1: nothing to tap matches \"nosuchthing\"\n", "> quit"},
      {"# refused on purpose\n!tap 立即试用\n! wifi sideways\n!sandbox fail sms two\nexpect 立即试用\n", 0,
       "# refused on purpose\n> !tap 立即试用\nerror: 立即试用 is covered by FirstGuideView\n"
       "> ! wifi sideways\nerror: usage: wifi on|off\n"
       "> !sandbox fail sms two\nerror: N must be a count from 1 to 1000, not \"two\"\n"
       "> expect 立即试用\nok: ",
       ""},
      {"!tap guideview_unpressbutton\ntap 立即试用\n", 1,
       "ok: tapped guideview_unpressbutton\n", "> tap 立即试用"},
      {"!expect 立即试用\nexpect 立即试用\n", 1,
       "ok: \"立即试用\" is on the screen\n"
       "@:1: \"expect 立即试用\" answered ok where the line expects it to be refused\n",
       "> expect 立即试用"},
      {"!expect 不在屏幕上的字\nsandbox colour=blue\n!wifi on\n", 1,
       "> !expect 不在屏幕上的字\nerror: expect \"不在屏幕上的字\": not on the screen, nor shown during the last command\n"
       "> sandbox colour=blue\n@:2: unknown key \"colour\"",
       "> !wifi on"},
      {"!\nquit\n", 1, "@:1: \"!\" marks a command that is to be refused, and none follows it\n", "> quit"},
      {"! # a note\nquit\n", 1, "@:1: \"!\" marks a command that is to be refused, and none follows it\n", "> quit"},
      {"!quit\n", 1, "ok: the application ends\n@:1: \"quit\" answered ok where the line expects it to be refused\n",
       ""},
      // A command that does not exist is no refusal to expect: a typo, or a second mark.
      {"!tpa 立即试用\nquit\n", 1, "> !tpa 立即试用\n@:1: unknown command \"tpa\" (help lists the commands)\n", "> quit"},
      {"! dance\nquit\n", 1, "> ! dance\n@:1: unknown command \"dance\" (help lists the commands)\n", "> quit"},
      {"!!wait 1\nquit\n", 1, "> !!wait 1\n@:1: unknown command \"!wait\" (help lists the commands)\n", "> quit"},
      {"! ! wait 1\nquit\n", 1, "> ! ! wait 1\n@:1: unknown command \"!\" (help lists the commands)\n", "> quit"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.script);
    // Each on a first start, in a home of its own.
    const std::string own = home + "/" + std::to_string(i);
    std::filesystem::create_directory(own);
    const ProgramRun run = runScript(c.script, own, control.baseURL());
    EXPECT_EQ(run.status, c.status) << run.echoed;
    const std::string shows = std::regex_replace(c.shows, std::regex("@:"), "error: " + own + "/script.txt:");
    EXPECT_NE(find(run.echoed, shows), std::string::npos) << run.echoed;
    if (!c.notRun.empty()) {
      EXPECT_EQ(find(run.echoed, c.notRun), std::string::npos) << "the script ended before it";
    }
  }
  // The tap of 立即试用 after the unmet "!" never ran, and the one under the guide was refused.
  EXPECT_EQ(services.server().requestCount("/v2/upgrade"), 0u);
}

// One clock: ten minutes of the application's clock run the member service's keep-alive (a
// native timer task every 300 s) twice, in a few seconds of real time; `clock` moves the native
// calendar with it, and never back.
TEST_F(Program, TenMinutesOfMemberKeepAlivesPassOnTheApplicationClock) {
  // Two hours ahead of now, as the program's clock (the machine's local time) reads.
  const std::time_t later = std::time(nullptr) + 2 * 3600;
  const std::string when = clockTextIn(2 * 3600);
  const ProgramRun run = runProgram(std::string("user member\n"
                                                "wait 600\n"
                                                "expect-request member / cmdID=11\n"
                                                "clock ") + when + "\n"
                                    "user none\n"
                                    "user member\n"
                                    "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  EXPECT_NE(find(run.output, "ok: signed in: user 10001"), std::string::npos) << run.output;
  EXPECT_EQ(find(run.output, "error:"), std::string::npos) << run.output;
  // One at each sign-in and one every 300 s: 2 in the ten minutes, 22 or so in the rest of the
  // two hours.
  const auto keepAlives = memberCommands(11);
  EXPECT_GE(keepAlives.size(), 24u);
  EXPECT_LE(keepAlives.size(), 28u);
  // The second sign-in is stamped with the calendar the clock was moved to.
  const auto signIns = memberCommands(1);
  ASSERT_EQ(signIns.size(), 2u);
  const double stamped = signIns.back()["timeStamp"].asDouble();
  EXPECT_GE(stamped, static_cast<double>(later - 120)) << "the native calendar follows the application's clock";
  EXPECT_LE(stamped, static_cast<double>(later + 120));
}

// Typing replaces the field's text through its callbacks, appends, clears and presses return;
// the sign-in that follows is seen with its toast, and the browser opening with its URL.
TEST_F(Program, TypingReplacesAppendsClearsAndReturns) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap @1\n"
      "tap 登录岚舟账号\n"
      "type 请输入您的岚舟账号 free_user\n"
      "type 请输入您的岚舟账号 +x\n"
      "clear 请输入您的岚舟账号\n"
      "!type 没有这个框 x\n"
      "type 请输入您的岚舟账号 vip_member\n"
      "type 请输入您的密码 vip123456\n"
      "tap 忘记密码\n"
      "return\n"
      "wait 3\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  const auto typed = find(out, "ok: 请输入您的岚舟账号 reads \"free_user\"\n");
  const auto appended = find(out, "ok: 请输入您的岚舟账号 reads \"free_userx\"\n", typed);
  const auto cleared = find(out, "ok: 请输入您的岚舟账号 reads \"\"\n", appended);
  const auto missing = find(out, "error: no text field \"没有这个框\"", cleared);
  const auto replaced = find(out, "ok: 请输入您的岚舟账号 reads \"vip_member\"\n", missing);
  const auto secret = find(out, "ok: 请输入您的密码 reads \"*********\"\n", replaced);
  ASSERT_NE(secret, std::string::npos) << out;
  const auto opened = find(out, "opened: " + services.secureBaseURL() + "/password_find.html (browser)\n", secret);
  const auto returned = find(out, "ok: return pressed in the field\n", opened);
  const auto welcomed = find(out, "toast: 登录成功，您是墨桥会员\n", returned);
  const auto gone = find(out, "toast gone: 登录成功，您是墨桥会员\n", welcomed);
  EXPECT_NE(gone, std::string::npos) << out;
  EXPECT_EQ(memberCommands(1).size(), 1u) << "one sign-in, as vip_member";
}

// The network changes at run time with the reachability changes the platform sends; what the
// console changed lasts for the run unless --keep-device-state is given.
TEST_F(Program, TheNetworkChangesAtRunTimeForTheRunOrForLater) {
  const ProgramRun run = runProgram("network none\nexpect-not 立即试用\nnetwork cellular\nwifi on\nexpect 立即试用\nquit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const auto none = find(run.output, "ok: the handset has no network\n");
  const auto noLine = find(run.output, "== state 1202", none);
  const auto back = find(run.output, "ok: the handset is on Wi-Fi (Velnoria)\n", noLine);
  EXPECT_NE(find(run.output, "== state 1101", back), std::string::npos) << run.output;
  auto fileText = [&] {
    std::ifstream in(home + "/device-state.conf");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(fileText().find("VELNORIA_NETWORK"), std::string::npos) << fileText();

  const ProgramRun kept = runProgram("network cellular\nquit\n", "", "--keep-device-state");
  ASSERT_EQ(kept.status, 0) << kept.echoed;
  EXPECT_NE(find(kept.output, "ok: the handset is on the mobile network, kept for later runs\n"), std::string::npos);
  EXPECT_NE(fileText().find("VELNORIA_NETWORK=cellular"), std::string::npos) << fileText();
  const ProgramRun later = runProgram("expect-not 立即试用\nquit\n");
  EXPECT_EQ(later.status, 0) << "the next run starts on the mobile network: " << later.echoed;
}

// A registration finished from the console with the SMS code the sandbox shows.
TEST_F(Program, ARegistrationIsFinishedWithTheCodeTheSandboxShows) {
  ProgramSession session(home, control.baseURL());
  for (const char* step : {"tap guideview_unpressbutton", "tap @1", "tap 登录岚舟账号", "tap 注册",
                           "type 请输入您的手机号码 13800138000", "type 请输入您的密码 abc12345"})
    EXPECT_NE(session.type(step).find("ok: "), std::string::npos) << step << "\n" << session.everything();
  const std::string sent = session.type("tap 获取验证码");
  EXPECT_NE(sent.find("toast: 验证码已发送到您的手机号\n"), std::string::npos) << sent;
  const std::string codes = session.type("sandbox codes");
  std::smatch code;
  ASSERT_TRUE(std::regex_search(codes, code, std::regex("\nsms 13800138000 ([0-9]{6}) \\(type 1\\)\n"))) << codes;
  session.type("type 请您的输入验证码 " + code[1].str());
  const std::string registered = session.type("tap 注册");
  EXPECT_NE(registered.find("ok: tapped 注册"), std::string::npos) << registered;
  session.type("wait 3");
  const std::string used = session.type("sandbox codes");
  EXPECT_NE(used.find("sms 13800138000 " + code[1].str() + " (type 1) used"), std::string::npos) << used;
  EXPECT_EQ(session.quit(), 0);
  EXPECT_TRUE(services.memberService().accountNamed("13800138000")) << session.everything();
  EXPECT_GE(memberCommands(1).size() + memberCommands(41).size() + memberCommands(43).size(), 1u)
      << "the new account is signed in";
}

// The sandbox commands: a reply as written, a JSON body checked, targets named in plain words,
// services failed and logged, each request with its answer.
TEST_F(Program, TheSandboxIsSteeredByPlainTargets) {
  const ProgramRun run = runProgram(
      "sandbox reply /v2/upgrade {\"errno\": 812, \"richmessage\": \"已被 \\\"加速\\\"\"}\n"
      "!sandbox reply /v2/upgrade {errno:8}\n"
      "sandbox reply member /regapi status=502 type=text/plain gateway down\n"
      "!sandbox reply nowhere /x {}\n"
      "sandbox fail sms 2 status:500\n"
      "!sandbox fail sms two\n"
      "sandbox fail qr 1 drop\n"
      "sandbox requests /v2/queryportal\n"
      "sandbox log /v2/nothing\n"
      "sandbox services\n"
      "sandbox codes\n"
      "sandbox help\n"
      "!expect-request\n"
      "!expect-request /v2/upgrade a=1 b=2\n"
      "help expect-request\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  EXPECT_NE(find(out, "ok: queued a reply for /v2/upgrade\n"), std::string::npos) << out;
  // expect-request has one form, which its refusals and help give alike.
  EXPECT_NE(find(run.echoed, "> !expect-request\nerror: usage: expect-request TARGET [FIELD=VALUE]\n"), std::string::npos)
      << run.echoed;
  EXPECT_NE(find(run.echoed, "> !expect-request /v2/upgrade a=1 b=2\nerror: expect-request: usage: expect-request TARGET "
                             "[FIELD=VALUE]\n"),
            std::string::npos)
      << run.echoed;
  EXPECT_NE(find(out, "ok: the command expect-request\n  expect-request TARGET [FIELD=VALUE]"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: the body is declared application/json but is not JSON"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued a reply (status 502, text/plain) for member /regapi\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: no listener \"nowhere\" (one of portal, member"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued 2 × status:500 for sms\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: N must be a count from 1 to 1000, not \"two\"\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued 1 × drop for qr\n"), std::string::npos) << out;
  // Each request's line starts with its time on the sandbox's clock and its number in its listener's log.
  EXPECT_TRUE(std::regex_search(out, std::regex(" to /v2/queryportal\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                "portal#[0-9]+ GET /v2/queryportal")))
      << out;
  EXPECT_NE(find(out, "→ 200 {\"errno\":0"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: 0 requests\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "\nservice cashier: the Alipay cashier's pay pages\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: no code issued yet\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "\n  sandbox codes "), std::string::npos) << out;
  // The reply waits in the sandbox, as it was written.
  httplib::Client client("127.0.0.1", services.server().port());
  auto upgrade = client.Get("/v2/upgrade?peerid=P&user_type=1");
  ASSERT_TRUE(upgrade);
  EXPECT_EQ(upgrade->body, "{\"errno\": 812, \"richmessage\": \"已被 \\\"加速\\\"\"}");
}

// Nothing the console prints shows a session or a password in the clear: the sign-in's line, the
// line naming a request the sandbox holds, the held list, the log of a listener named alone, the
// member service's commands with their fields and answers, and expect-request each show a
// secret's first 4 characters, then "***".
TEST_F(Program, TheConsolePrintsSessionsAndPasswordsMasked) {
  const ProgramRun run = runProgram(std::string(kCloseGuide) +
                                    "user member\n"
                                    "sandbox hold /v2/recover\n"
                                    "tap 停止加速\n"
                                    "sandbox held\n"
                                    "sandbox release /v2/recover\n"
                                    "sandbox log portal\n"
                                    "sandbox requests member\n"
                                    "expect-request /v2/recover\n"
                                    "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto recovers = services.server().requests("/v2/recover");
  ASSERT_EQ(recovers.size(), 1u);
  const std::string session = recovers[0].param("sessionid");
  ASSERT_GT(session.size(), 4u);
  const auto signIns = memberCommands(1);
  ASSERT_EQ(signIns.size(), 1u);
  const std::string password = signIns[0]["passWord"].asString();
  ASSERT_GT(password.size(), 4u);
  EXPECT_EQ(find(out, session), std::string::npos) << out;
  EXPECT_EQ(find(out, password), std::string::npos) << out;
  const std::string masked = "sessionid=" + session.substr(0, 4) + "***";
  // What a command of the script printed, up to the next command.
  auto step = [&](const std::string& command) {
    const auto at = find(run.echoed, "> " + command + "\n");
    return at == std::string::npos ? std::string() : run.echoed.substr(at, run.echoed.find("\n> ", at + 1) - at);
  };
  EXPECT_NE(find(step("user member"), "ok: signed in: user 10001, session " + session.substr(0, 4) + "***\n"),
            std::string::npos)
      << run.echoed;
  EXPECT_NE(find(step("tap 停止加速"), "not waiting for GET " + services.baseURL() + "/v2/recover?peerid="), std::string::npos)
      << run.echoed;
  for (const char* command : {"tap 停止加速", "sandbox held", "sandbox log portal", "expect-request /v2/recover"})
    EXPECT_NE(find(step(command), masked), std::string::npos) << command << "\n" << run.echoed;
  EXPECT_NE(find(step("sandbox requests member"), "passWord=" + password.substr(0, 4) + "***, "), std::string::npos)
      << run.echoed;
}

// Control characters that came from outside reach the terminal only as escapes: those a client of
// the sandbox put in a request's JSON body (`sandbox requests`, and expect-request's refusal quoting
// the last request's field) and those of a server's answer that the application shows in a label
// of the main screen. A label's text stands on one line: its line end shows as an escape too.
TEST_F(Program, ControlCharactersFromOutsideArePrintedAsEscapes) {
  struct Character {
    std::string raw, json, escape;
  };
  const std::vector<Character> characters = {
      {"\x1B", "\\u001b", "\\x1B"}, {"\x07", "\\u0007", "\\x07"},       {"\r", "\\r", "\\x0D"},
      {"\b", "\\b", "\\x08"},       {"\t", "\\t", "\\x09"},             {"\x7F", "\\u007f", "\\x7F"},
      {"\xC2\x9B", "\\u009b", "\\u009B"}, {"\xE2\x80\xAE", "\\u202e", "\\u202E"}, {"\n", "\\n", "\\x0A"},
  };
  std::string json, raw, shown;
  for (std::size_t k = 0; k < characters.size(); ++k) {
    const char letter = static_cast<char>('a' + k);
    json += letter + characters[k].json;
    raw += letter + characters[k].raw;
    shown += letter + characters[k].escape;
  }
  httplib::Client portal("127.0.0.1", services.server().port());
  ASSERT_TRUE(portal.Post("/m/x", "{\"note\":\"" + json + "\"}", "application/json"));
  const ProgramRun run = runProgram("tap guideview_unpressbutton\n"
                                    "sandbox requests /m/x\n"
                                    "!expect-request /m/x note=none\n"
                                    "sandbox reply /v2/upgrade {\"errno\": 812, \"richmessage\": \"" + json + "\"}\n"
                                    "tap 立即试用\n"
                                    "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  for (const Character& c : characters) {
    if (c.raw != "\n") {
      EXPECT_EQ(find(out, c.raw), std::string::npos) << c.escape << "\n" << out;
    }
  }
  EXPECT_NE(find(out, " bytes: note=" + shown + ") → "), std::string::npos) << out;
  EXPECT_NE(find(out, "the last had note=" + shown + ")"), std::string::npos) << out;
  // The label's text: every control character an escape, the line end among them.
  EXPECT_NE(find(out, "text = '" + shown + "'"), std::string::npos) << out;
  EXPECT_EQ(find(out, raw), std::string::npos) << out;
}

// No text from outside makes a line that passes for one the console wrote: a server's message
// with line ends shaped as the console's lines, shown in a toast and in a label of the toast, prints
// the toast's later lines indented under its first and the label on one line; an application's
// text of several lines (the duration cards' rules) stands on one line of the view tree.
TEST_F(Program, NoTextFromOutsideMakesALineThatPassesForTheConsoles) {
  const std::string forged = "ok: store: 1000000000000001 com.dorvik.velnoria.vas204.month6 approved";
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "sandbox reply /phonepay/order/ type=application/javascript callback({\"ret\":500,\"msg\":\"忙\\n" + forged +
      "\\ntoast: 购买成功\"})\n"
      "tap 立即购买\n"
      "wait 4\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  for (const std::string& line : e2e::linesOf(out)) {
    EXPECT_NE(line, forged) << out;
    EXPECT_NE(line.rfind("toast: 购买成功", 0), 0u) << line;
  }
  const std::string toast = "生成productid订单错误:(忙";
  EXPECT_NE(find(out, "\ntoast: " + toast + "\n       " + forged + "\n       toast: 购买成功)\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "\ntoast gone: " + toast + "\n            " + forged + "\n            toast: 购买成功)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(find(out, "text = '" + toast + "\\x0A" + forged + "\\x0Atoast: 购买成功)'>\n"), std::string::npos) << out;

  const ProgramRun cards = runProgram("tap root_default_avator\ntap 时长卡\ntap 活动细则\nwait 1\nquit\n");
  ASSERT_EQ(cards.status, 0) << cards.echoed;
  const auto rules = find(cards.output, "text = '分享即刻获得2小时免费体验时长卡");
  ASSERT_NE(rules, std::string::npos) << cards.output;
  const std::string line = cards.output.substr(rules, cards.output.find('\n', rules) - rules);
  EXPECT_NE(find(line, "\\x0A\\x0A有效期为"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 2), "'>") << line;
}

// A script's own line and its notes show their control characters as escapes, in the echo as in
// what the console answers of the line and shows of the text it typed.
TEST_F(Program, AScriptsControlCharactersShowAsEscapesInItsEchoAndNotes) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      "# a note \x1B[2J with \xE2\x80\xAEreversed words\n"
      "type 请输入您的岚舟账号 a\x1B[2Jb\xE2\x80\xAE" "c\x07\n"
      "!tap x\x1By\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.echoed;
  for (const char* raw : {"\x1B", "\xE2\x80\xAE", "\x07"}) EXPECT_EQ(find(out, raw), std::string::npos) << out;
  for (const char* shown : {
           "\n# a note \\x1B[2J with \\u202Ereversed words\n",
           "\n> type 请输入您的岚舟账号 a\\x1B[2Jb\\u202Ec\\x07\nok: 请输入您的岚舟账号 reads \"a\\x1B[2Jb\\u202Ec\\x07\"\n",
           "text = 'a\\x1B[2Jb\\u202Ec\\x07'; placeholder = '请输入您的岚舟账号'",
           "\n> !tap x\\x1By\nerror: nothing to tap matches \"x\\x1By\"\n",
       })
    EXPECT_NE(find(out, shown), std::string::npos) << shown << "\n" << out;
}

// A push, presentation or dismissal that the platform refuses during `send` is said once, as the
// command's error: nothing of it goes to the error stream.
TEST_F(Program, APlatformRefusalIsPrintedOnceAsTheErrorOfItsCommand) {
  const std::string file = home + "/script.txt";
  std::ofstream(file) << "send root showDevelopperUI\n"
                         "wait 1\n"
                         "tap Close\n"
                         "!send root showDevelopperUI\n"
                         "quit\n";
  const auto ended = e2e::runShell(e2e::programEnvironment(home, control.baseURL()) + "'" + VELNORIA_PROGRAM +
                                       "' --script '" + file + "'",
                                   false);
  ASSERT_EQ(ended.status, 0) << ended.failure << ended.output << ended.errors;
  const std::string refusal = "present UINavigationController on UINavigationController (a dismissal is under way)";
  const std::string error = "\nerror: root showDevelopperUI: the platform refused to " + refusal + "\n";
  const auto said = find(ended.output, error);
  ASSERT_NE(said, std::string::npos) << ended.output;
  EXPECT_EQ(find(ended.output, refusal, said + error.size()), std::string::npos) << "said once\n" << ended.output;
  EXPECT_EQ(find(ended.errors, "cannot"), std::string::npos) << ended.errors;
  EXPECT_EQ(find(ended.errors, refusal), std::string::npos) << ended.errors;
}

// A line's secrets are masked in its echo, in a script's notes and wherever an answer quotes the
// line, in every shape: a pair, a path's query, a JSON body, a value of 4 characters or fewer.
TEST_F(Program, TheSecretsOfALineAreMaskedInItsEchoAndWhereverAnAnswerQuotesIt) {
  const ProgramRun run = runProgram(
      "# the session sessionid=0123456789ABCDEF noted\n"
      "!expect-request member sessionID=7B5F231DE2FD3B907E9A9F68229B7FB4\n"
      "!expect-request \"/v2/queryportal?sessionid=ABCDEFGHIJ\"\n"
      "!sandbox hold /v2/queryportal?sessionid=ABCDEFGHIJ\n"
      "sandbox reply /v2/recover {\"sessionid\": \"S3CR3T00SECRET\", \"uid\": 5}\n"
      "!sandbox fail /v2/recover token=T0K3N5EC12XY\n"
      "!expect appkey=A7F3\n"
      "expect-not password=hunter22\n"
      "!expect-not passwd=hunter23\n"
      "quit\n");
  EXPECT_EQ(run.status, 1) << "the last line's command was not refused: " << run.echoed;
  for (const char* secret : {"0123456789ABCDEF", "7B5F231DE2FD3B907E9A9F68229B7FB4", "ABCDEFGHIJ", "S3CR3T00SECRET",
                             "T0K3N5EC12XY", "A7F3", "hunter22", "hunter23"})
    EXPECT_EQ(find(run.echoed, secret), std::string::npos) << secret << "\n" << run.echoed;
  for (const char* shown : {
           "# the session sessionid=0123*** noted\n",
           "> !expect-request member sessionID=7B5F***\nerror: expect-request: no request to member with sessionID=7B5F*** (",
           "> !expect-request \"/v2/queryportal?sessionid=ABCD***\"\nerror: ",
           "> !sandbox hold /v2/queryportal?sessionid=ABCD***\nerror: ",
           "> sandbox reply /v2/recover {\"sessionid\": \"S3CR***\", \"uid\": 5}\nok: queued a reply for /v2/recover\n",
           "> !sandbox fail /v2/recover token=T0K3***\nerror: N must be a count from 1 to 1000, not \"token=T0K3***\"\n",
           "> !expect appkey=***\nerror: expect \"appkey=***\": not on the screen",
           "> expect-not password=hunt***\nok: \"password=hunt***\" is not on the screen\n",
           "\"expect-not passwd=hunt***\" answered ok where the line expects it to be refused",
       })
    EXPECT_NE(find(run.echoed, shown), std::string::npos) << shown << "\n" << run.echoed;
}

// Lines whose answers quote a part that holds a secret, whichever command or library made the
// answer, with a step or two that opens the feedback page (no secret); each with what its echo or
// answer shows of the secret, masked. The last expects a refusal that does not come: a script ends
// there.
struct QuotingLine {
  const char* line;
  const char* secret;  // null: a step
  const char* shown;
};
const std::vector<QuotingLine> kQuotingLines = {
    {"# note sessionid=NOTESECRET0001", "NOTESECRET0001", "# note sessionid=NOTE***"},
    {"!tap token=TAPSECRET123", "TAPSECRET123", "error: nothing to tap matches \"token=TAPS***\""},
    {"!swipe up token=SWIPESECRET1", "SWIPESECRET1", "error: nothing matches \"token=SWIP***\""},
    {"!scroll token=SCROLLSECRET1 0,10", "SCROLLSECRET1", "error: nothing matches \"token=SCRO***\""},
    {"!type token=FIELDSECRET1 x", "FIELDSECRET1", "error: no text field \"token=FIEL***\" ("},
    {"!send root token=ZZZZSECRET143", "ZZZZSECRET143", "error: root does not answer token=ZZZZ*** (send root ?"},
    {"send register checkPassword: ZZZZSECRET154", "ZZZZSECRET154", "send register checkPassword: ZZZZ***"},
    {"!snapshot /nonexistent/dir/token=ZZZZSECRET152.png", "ZZZZSECRET152", "error: cannot write /nonexistent/dir/token=ZZZZ***"},
    {"config token ZZZZSECRET151", "ZZZZSECRET151", "ok: config token = \"ZZZZ***\""},
    {"!expect \"a=1 token=EXPECTSECRET1\"", "EXPECTSECRET1", "expect \"a=1 token=EXPE***\": not on the screen"},
    {"!sandbox reply /x status=token=STATUSSECRET1 {}", "STATUSSECRET1",
     "error: status= takes a status from 100 to 599, not \"token=STAT***\""},
    {"swipe left", nullptr, "ok: "},
    {"swipe left", nullptr, "ok: "},
    {"swipe left", nullptr, "ok: "},
    {"tap root_default_avator", nullptr, "ok: "},
    {"tap 我要吐槽", nullptr, "ok: "},
    // The box's text is quoted by the answer and by the screen printed after it.
    {"type 其他问题或建议 token=abcdef123456", "abcdef123456", "ok: 其他问题或建议 reads \"token=abcd***\""},
    // A later expectation quotes the console's words of that line as they were printed.
    {"!expect reads", nullptr, "it stood only in the console's own words: \"ok: 其他问题或建议 reads \"token=abcd***\"\""},
    {"clear 其他问题或建议", nullptr, "ok: 其他问题或建议 reads \"\""},
    {"!config apptoken ZZZZSECRET153", "ZZZZSECRET153",
     "\"config apptoken ZZZZ***\" answered ok where the line expects it to be refused"},
};

// Whatever an answer quotes of its line is masked where it holds a secret: no line the script
// printed shows one in the clear.
TEST_F(Program, NoAnswerQuotesASecretOfItsLineInTheClear) {
  std::string script;
  for (const QuotingLine& q : kQuotingLines) script += std::string(q.line) + "\n";
  const ProgramRun run = runProgram(script);
  EXPECT_EQ(run.status, 1) << "the last line's command was not refused: " << run.echoed;
  for (const QuotingLine& q : kQuotingLines) {
    if (q.secret) {
      EXPECT_EQ(find(run.echoed, q.secret), std::string::npos) << q.line << "\n" << run.echoed;
    }
    EXPECT_NE(find(run.echoed, q.shown), std::string::npos) << q.line << ": " << q.shown << "\n" << run.echoed;
  }
  EXPECT_NE(find(run.output, "text = 'token=abcd***'"), std::string::npos) << "the screen after the typing\n" << run.output;
}

// `send` reaches the shared objects by name or path, lists them and their messages.
TEST_F(Program, SendReachesTheSharedObjectsAndListsTheirMessages) {
  const ProgramRun run = runProgram(
      "send ?\n"
      "send activity ?\n"
      "send activity questActivityInfo\n"
      "send activity.getShichankaAct promoteType\n"
      "send popup activity\n"
      "send portal getBandWidth\n"
      "send ActivityManager getHighestPriorityAct\n"
      "!send nothing x\n"
      "!send activity dance\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  EXPECT_NE(find(out, "ok: 28 shared objects\napp (UIApplication)\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "\nactivity (ActivityManager)\n"), std::string::npos);
  EXPECT_NE(find(out, "\npopup (AdvertisementView)\n"), std::string::npos);
  EXPECT_NE(find(out, "ok: activity: ActivityManager\nActivityManager: getHighestPriorityAct getShichankaAct questActivityInfo\n"),
            std::string::npos)
      << out;
  EXPECT_NE(find(out, "ok: activity.getShichankaAct promoteType => new_year_gift\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: popup activity => (nil)\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: portal getBandWidth => (nil)\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: ActivityManager getHighestPriorityAct => "), std::string::npos) << out;
  EXPECT_NE(find(out, "error: no shared object named \"nothing\" (send ? lists them)\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: activity does not answer dance (send activity ? lists what it answers)\n"), std::string::npos)
      << out;
  EXPECT_GE(services.server().requestCount(sandbox::OperatorSandbox::kActivityPath), 1u);
}

// The speed test measures real time: with the clock following the wall clock, a small download
// reports a rate above 0 within a few seconds.
TEST_F(Program, ASpeedTestInRealTimeReportsARate) {
  services.setDownload(1u << 20, 1u << 20);  // 1 MiB at 1 MiB a second
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "send root onPressMeasureNet\n"
      "realtime on\n"
      "tap 开始测速\n"
      "wait 3\n"
      "realtime off\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  const auto waiting = find(out, "ok: waiting 3 s of real time\n");
  EXPECT_NE(find(out, "\nwaited 1 s of 3\n", waiting), std::string::npos) << out;
  std::smatch average;
  ASSERT_TRUE(std::regex_search(out, average, std::regex("平均速度为：([0-9.]+)(KB|MB)/S"))) << out;
  EXPECT_GT(std::stod(average[1].str()), 0) << average[0];
}

// A wait for an answer that lasts says once what it waits for, and the screen comes when the
// answer does.
TEST_F(Program, AWaitThatLastsSaysWhatItWaitsFor) {
  const ProgramRun run = runProgram("tap guideview_unpressbutton\nsandbox fail /v2/upgrade 1 delay:3\ntap 立即试用\nquit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const auto tapped = find(run.output, "ok: tapped 立即试用\n");
  const auto waiting = find(run.output, "waiting for GET " + services.baseURL() + "/v2/upgrade?", tapped);
  ASSERT_NE(waiting, std::string::npos) << run.output;
  EXPECT_EQ(find(run.output, "waiting for", waiting + 1), std::string::npos) << "once";
  EXPECT_NE(find(run.output, "sped up", waiting), std::string::npos) << run.output;
}

// A line that types into a secure field is echoed with its text masked, one "*" a character, as
// the field and the result line show it; other fields' texts are echoed as typed.
TEST_F(Program, ASecretTypedIntoASecureFieldIsNeverEchoedInTheClear) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      "type 请输入您的岚舟账号 vip_member\n"
      "type 请输入您的密码 vip123456\n"
      "type 请输入您的密码 +7x\n"
      "type 请输入您的密码 \"密码 1\"\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.echoed;
  EXPECT_EQ(find(out, "vip123456"), std::string::npos) << out;
  EXPECT_EQ(find(out, "密码 1"), std::string::npos) << out;
  EXPECT_EQ(find(out, "+7x"), std::string::npos) << out;
  for (const char* shown : {"> type 请输入您的岚舟账号 vip_member\nok: 请输入您的岚舟账号 reads \"vip_member\"\n",
                            "> type 请输入您的密码 *********\nok: 请输入您的密码 reads \"*********\"\n",
                            "> type 请输入您的密码 +**\nok: 请输入您的密码 reads \"***********\"\n",
                            "> type 请输入您的密码 ****\nok: 请输入您的密码 reads \"****\"\n"})
    EXPECT_NE(find(out, shown), std::string::npos) << shown << "\n" << out;
}

// A short secret typed earlier (a secure field's text, a value under a secret's name) is masked
// wherever it stands as a word but in the console's own words: the result word, the command's
// name, the fixed words of an answer, and what the console composes or reads as a number or a
// name (a point and the seconds a line gave, a state, a frame, "@N", a class name, a date) print as
// they are, in the echo as in the answer. A field's text, a send's answer and the quoted words of
// a line show it masked.
TEST_F(Program, AShortSecretLeavesTheConsolesOwnWordsAsTheyAre) {
  struct Secret {
    std::string line;    // the line that makes it a secret
    std::string word;
    std::string masked;  // as it shows where it is masked
  };
  const std::vector<Secret> secrets = {
      {"type 请输入您的密码 ok", "ok", "***"},         {"!tap key=error", "error", "erro***"},
      {"type 请输入您的密码 1", "1", "***"},           {"type 请输入您的密码 123", "123", "***"},
      {"config token tap", "tap", "***"},             {"type 请输入您的密码 UIButton", "UIButton", "UIBu***"},
  };
  std::string all;  // every word, as a screen's text, a send's answer and a line's quote hold them
  for (const Secret& secret : secrets) all += (all.empty() ? "" : " ") + secret.word;
  std::string script = "tap guideview_unpressbutton\ntap root_default_avator\ntap 登录岚舟账号\n";
  for (const Secret& secret : secrets) script += secret.line + "\n";
  script += "type 请输入您的岚舟账号 \"" + all + "\"\n" +
            "wait 1\n"
            "tap 123,300\n"
            "wait 1.123\n"
            "screen\n"
            "sandbox reply activity {\"error_code\":0,\"rows\":[{\"pc_promote_id\":\"1001\",\"title\":\"" + all +
            "\",\"user_type\":1,\"sort\":5,\"start_date\":\"2020-01-01 00:00:00\",\"end_date\":\"2099-01-01 00:00:00\","
            "\"activity_type\":\"new_year_gift\",\"popup_frequency\":\"once\"}]}\n"
            "send activity questActivityInfo\n"
            "send activity.getShichankaAct promoteTitle\n"
            "!tap \"" + all + "\"\n"
            "tap 30,42\n"
            "quit\n";
  const ProgramRun run = runProgram(script);
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.echoed;
  std::string masked;
  for (const Secret& secret : secrets) masked += (masked.empty() ? "" : " ") + secret.masked;
  // The console's own words, in the echo and in the answers.
  for (const std::string& own : {
           std::string("\nok: the clock moves 1 s on\nthe clock stands at "),
           std::string("\n> tap 123,300\nok: tapped UIView at 123,300\n"),
           std::string("\n> wait 1.123\nok: the clock moves 1.123 s on\n"),
           std::string("\nok: the screen, its views that take touches numbered\n== state 1101, dial 1, "),
           std::string("\n@1 <UIView: frame = (0 0; 375 667)> [tap]\n"),
           std::string("; placeholder = '请输入您的密码'> [field]\n@4 <UIButton: frame = "),
           std::string("\n> tap 30,42\nok: tapped UIButton at 30,42\n"),
           std::string("\nok: the application ends\n"),
       })
    EXPECT_NE(find(out, own), std::string::npos) << own << "\n" << out;
  for (const std::string& line : e2e::linesOf(out)) {
    EXPECT_EQ(line.rfind("***:", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("erro***:", 0), std::string::npos) << line;
  }
  // Every other text: a field's, a send's answer, the quoted words of a line.
  for (const std::string& other : {
           "text = '" + masked + "'; placeholder = '请输入您的岚舟账号'",
           "ok: 请输入您的岚舟账号 reads \"" + masked + "\"\n",
           "ok: activity.getShichankaAct promoteTitle => " + masked + "\n",
           "> !tap \"" + masked + "\"\nerror: nothing to tap matches \"" + masked + "\"\n",
       })
    EXPECT_NE(find(out, other), std::string::npos) << other << "\n" << out;
  EXPECT_EQ(find(out, all), std::string::npos) << out;
}

// A sign-in asked while the sign-out is unanswered: the sandbox holds the member service's
// answers, the console names what it leaves waiting instead of waiting for it, the sign-in goes
// out only once the released sign-out has ended.
TEST_F(Program, ASignInAskedWhileTheSignOutIsHeldGoesOutOnceTheSignOutEnds) {
  const ProgramRun run = runProgram(
      "user member\n"
      "sandbox hold member\n"
      "user none\n"
      "user member\n"
      "sandbox held\n"
      "sandbox release member\n"
      "!sandbox release member\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  const std::string waitingSignOut = "not waiting for POST " + services.secureServer().baseURL() +
                                     "/: the sandbox holds its answer (sandbox release member lets it go)\n";
  const auto held = find(out, "ok: holding the answers to member (holds in force: member); the console does not wait for them\n");
  ASSERT_NE(held, std::string::npos) << out;
  const auto named = find(out, waitingSignOut, held);
  ASSERT_NE(named, std::string::npos) << out;
  EXPECT_EQ(find(out, "not waiting for", named + 1), std::string::npos) << "named once: " << out;
  const auto signingOut = find(out, "ok: signing out: the sandbox holds the sign-out's answer\n", named);
  const auto signingIn =
      find(out, "ok: signing in once the sign-out has ended: the sandbox holds the sign-out's answer\n", signingOut);
  const auto listed = find(out, "ok: holds in force: member; 1 request waits\nmember POST / (held by member)\n", signingIn);
  const auto released = find(out, "ok: released member: 1 request waiting in it answered (no hold in force)\n", listed);
  ASSERT_NE(released, std::string::npos) << out;
  EXPECT_NE(find(out, "toast: 登录成功", released), std::string::npos) << "signed in after the release: " << out;
  EXPECT_NE(find(out, "error: nothing holds member (no hold is in force)\n", released), std::string::npos) << out;
  // The member service saw the sign-out, and only then the second sign-in.
  const auto order = memberCommandOrder();
  const auto signOut = std::find(order.begin(), order.end(), 9);
  ASSERT_NE(signOut, order.end()) << ::testing::PrintToString(order);
  EXPECT_EQ(std::count(order.begin(), signOut, 1), 1) << "one sign-in before it: " << ::testing::PrintToString(order);
  EXPECT_EQ(std::count(signOut, order.end(), 1), 1) << "one after it: " << ::testing::PrintToString(order);
}

// Holds the console's own commands did not make: one in force when the program starts (made by
// an earlier run) keeps the launch's sign-in, one made from outside while it runs keeps a
// sign-out. The console learns of each from the sandbox, names the request and goes on, instead
// of waiting out the native SDK's time-outs (and showing their failure); the release answers it.
TEST_F(Program, HoldsMadeBeforeTheStartOrFromOutsideAreNotWaitedFor) {
  ASSERT_EQ(runProgram("user member\nsandbox hold member\nquit\n").status, 0);
  const std::string named = "not waiting for POST " + services.secureServer().baseURL() +
                            "/: the sandbox holds its answer (sandbox release member lets it go)\n";
  const ProgramRun relaunched = runProgram("sandbox held\nsandbox release member\nquit\n");
  ASSERT_EQ(relaunched.status, 0) << relaunched.echoed;
  const std::string& out = relaunched.output;
  const auto launchHeld = find(out, named);
  ASSERT_NE(launchHeld, std::string::npos) << out;
  EXPECT_LT(launchHeld, find(relaunched.echoed, "> sandbox held")) << "named during the launch: " << relaunched.echoed;
  EXPECT_NE(find(out, "ok: holds in force: member; 1 request waits\n", launchHeld), std::string::npos) << out;
  const auto released = find(out, "ok: released member: 1 request waiting in it answered (no hold in force)\n");
  ASSERT_NE(released, std::string::npos) << out;
  EXPECT_NE(find(out, "toast: 登录成功", released), std::string::npos) << out;
  EXPECT_EQ(find(out, "登录错误码"), std::string::npos) << out;

  // A hold made from outside, from a shell as it were, while the program waits at its prompt.
  ProgramSession session(home, control.baseURL());
  session.type("sandbox held");
  ASSERT_TRUE(sandbox::SandboxControl(control.baseURL()).hold(sandbox::SandboxControl::Target::ofService("member")));
  const std::string signOut = session.type("user none");
  EXPECT_NE(find(signOut, named), std::string::npos) << signOut;
  EXPECT_NE(find(signOut, "ok: signing out: the sandbox holds the sign-out's answer\n"), std::string::npos) << signOut;
  const std::string release = session.type("sandbox release member");
  EXPECT_NE(find(release, "ok: released member: 1 request waiting in it answered"), std::string::npos) << release;
  EXPECT_EQ(session.quit(), 0) << session.everything();
  EXPECT_EQ(find(session.everything(), "登录错误码"), std::string::npos) << session.everything();
}

// The usage help page downloads its document on a worker of the global queue, which waits for
// the answer: while the sandbox holds it the console goes on (the worker's wait is the held
// request's), the page neither fails nor shows its tips, and the release brings the tips.
TEST_F(Program, AHeldDocumentOfAPageLoadedOnAWorkerLoadsOnceReleased) {
  const std::string document = "/activity/zebqo_helpnode_config_v2.xml";
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "sandbox hold " + document + "\n"
      "tap root_default_avator\n"
      "tap 关于墨桥\n"
      "tap 使用详情\n"
      "expect-not 什么是宽带提速？\n"
      "sandbox held\n"
      "sandbox release " + document + "\n"
      "expect 什么是宽带提速？\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  EXPECT_EQ(find(out, "加载失败"), std::string::npos) << out;
  const auto named = find(out, "not waiting for GET " + services.baseURL() + document + ": the sandbox holds its answer");
  ASSERT_NE(named, std::string::npos) << out;
  const auto listed = find(out, "ok: holds in force: " + document + "; 1 request waits\n", named);
  ASSERT_NE(listed, std::string::npos) << out;
  const auto released = find(out, "ok: released " + document + ": 1 request waiting in it answered", listed);
  ASSERT_NE(released, std::string::npos) << out;
  EXPECT_NE(find(out, "text = '什么是宽带提速？'", released), std::string::npos) << out;
}

// A request the sandbox holds fails only when the application's clock passes its time-out,
// whatever real time the run takes: the usage help page's document (60 s, fetched by a worker's
// synchronous send) and the native SDK's sign-in (30 s a try, three tries, then 登录错误码 105).
// A request whose client gave up waits no more: neither the list of what waits nor the release
// counts it.
TEST_F(Program, AHeldRequestFailsOnlyWhenTheClockPassesItsTimeOut) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "sandbox hold /activity/zebqo_helpnode_config_v2.xml\n"
      "tap root_default_avator\n"
      "tap 关于墨桥\n"
      "tap 使用详情\n"
      "wait 59.5\n"
      "sandbox held\n"
      "wait 1\n"
      "sandbox held\n"
      "sandbox release /activity/zebqo_helpnode_config_v2.xml\n"
      "sandbox hold member\n"
      "user member\n"
      "wait 89.5\n"
      "wait 1\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.echoed;
  // What the n-th line of the command printed, up to the next command.
  auto step = [&](const std::string& command, int n) {
    std::size_t at = std::string::npos;
    for (int i = 0; i < n; ++i) at = find(out, "> " + command + "\n", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return std::string("(no " + command + ")");
    const auto next = find(out, "\n> ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
  };
  EXPECT_GT(find(out, "加载失败"), find(out, "> wait 1\n")) << "not before the clock passed 60 s: " << out;
  EXPECT_NE(find(step("wait 1", 1), "toast: 加载失败\n"), std::string::npos) << out;
  EXPECT_NE(find(step("sandbox held", 1), "1 request waits"), std::string::npos) << out;
  EXPECT_NE(find(step("sandbox held", 2), "0 requests wait"), std::string::npos) << out;
  EXPECT_NE(find(step("sandbox release /activity/zebqo_helpnode_config_v2.xml", 1), "0 requests waiting in it answered"),
            std::string::npos)
      << out;
  const std::string tries = step("wait 89.5", 1);
  std::size_t named = 0;
  for (std::size_t at = 0; (at = find(tries, "not waiting for POST", at)) != std::string::npos; ++at) ++named;
  EXPECT_EQ(named, 2u) << "the second and third tries: " << tries;
  EXPECT_EQ(find(tries, "登录错误码"), std::string::npos) << tries;
  EXPECT_NE(find(step("wait 1", 2), "toast: 登录错误码 105\n"), std::string::npos) << out;
  EXPECT_EQ(memberCommands(1).size(), 3u) << "three tries of the sign-in";
}

// A long move of the clock says every few seconds where it got to, and Ctrl-C stops it there:
// the program goes on, its clock where the move stopped. The result line names no date (the
// move has not happened yet); the last line names the date the clock stands at.
TEST_F(Program, ALongMoveOfTheClockShowsItsProgressAndStopsOnCtrlC) {
  ProgramSession session(home, control.baseURL());
  ASSERT_NE(session.type("user member").find("ok: signed in"), std::string::npos) << session.everything();
  const std::string target = clockTextIn(36 * 86400);
  const std::string moved = session.typeAndInterrupt("clock " + target, "the clock reads ");
  EXPECT_NE(find(moved, "ok: the clock moves on to the time given\n"), std::string::npos) << moved;
  std::smatch stopped;
  ASSERT_TRUE(std::regex_search(moved, stopped, std::regex("\nthe clock stands at ([0-9-]+ [0-9:]+)\n$"))) << moved;
  const auto progress = find(moved, "the clock reads ");
  EXPECT_LT(progress, find(moved, "\nstopped by Ctrl-C\n")) << moved;
  EXPECT_LT(find(moved, "\nstopped by Ctrl-C\n"), find(moved, "\nthe clock stands at ")) << moved;
  EXPECT_NE(find(moved, "(on its way to " + target + ":00; Ctrl-C stops it)\n", progress), std::string::npos) << moved;
  EXPECT_LT(stopped[1].str(), target + ":00") << "stopped short of the target";
  // The program goes on from there: an earlier time is refused with the time the clock reads.
  const std::string after = session.type("!clock 2020-01-01 00:00");
  EXPECT_NE(after.find("error: the clock does not go back: it reads " + stopped[1].str()), std::string::npos) << after;
  EXPECT_EQ(session.quit(), 0);
}

// Commands piped to the program are still stopped from the shell by Ctrl-C (status 130), also
// while a command waits: only a move of the clock takes Ctrl-C for itself.
TEST_F(Program, CommandsPipedToTheProgramEndAtCtrlC) {
  ProgramSession session(home, control.baseURL());
  EXPECT_EQ(session.statusAfterCtrlC("await 不会出现的字", "> await 不会出现的字\n"), 130) << session.everything();
}

// The program on a terminal (a pseudo-terminal of its own), typed at as a person types.
class TerminalSession {
 public:
  TerminalSession(const std::string& home, const std::string& controlURL) {
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    // Made before the fork: the child of a process with threads only moves descriptors and executes.
    const std::string command = programEnvironment(home, controlURL) + "TERM=dumb exec '" + VELNORIA_PROGRAM + "'";
    const e2e::ChildEnvironment environment;
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), environment.pointers.data());
      ::_exit(127);
    }
  }
  ~TerminalSession() {
    if (terminal_ >= 0) ::close(terminal_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Types the keys; answers what the terminal showed from then on, up to the next prompt.
  std::string typeUntilPrompt(const std::string& keys) {
    const std::size_t from = shown_.size();
    if (!keys.empty() && !type(keys)) return "";
    read([&] { return shown_.find(kPrompt, from + keys.size()) != std::string::npos; });
    return shown_.substr(from);
  }
  // Types the keys; answers what the terminal showed from then on, once it shows `until`.
  std::string typeUntil(const std::string& keys, const std::string& until) {
    const std::size_t from = shown_.size();
    if (!type(keys)) return "";
    read([&] { return shown_.find(until, from) != std::string::npos; });
    return shown_.substr(from);
  }
  // Types the command and presses Ctrl-C while it runs: once the terminal shows `marker` after it
  // (empty: once the line editor has handed the line over, the terminal back in line mode).
  // Answers what the terminal showed from the command on, up to the next prompt.
  std::string typeAndPressCtrlC(const std::string& command, const std::string& marker) {
    const std::size_t from = shown_.size();
    if (!type(command + "\r")) return "";
    if (marker.empty()) waitForLineMode(true);
    else read([&] { return shown_.find(marker, from) != std::string::npos; });
    if (::write(terminal_, "\x03", 1) != 1) return "";
    const std::size_t pressed = shown_.size();
    read([&] { return shown_.find(kPrompt, pressed) != std::string::npos; });
    return shown_.substr(from);
  }
  // Presses Ctrl-D; answers the exit status once the program has ended (-1 when it has not
  // within 60 s).
  int endWithCtrlD() {
    if (!type("\x04")) return -1;
    read([] { return false; });
    int status = 0;
    for (int turns = 0; turns < 600; ++turns) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(100000);
    }
    return -1;
  }
  const std::string& shown() const { return shown_; }
  static constexpr const char* kPrompt = "velnoria> ";

 private:
  // Types the keys once the line editor reads keys as they come: it prints its prompt before it
  // takes the terminal out of line mode, and a Ctrl-D typed in line mode is lost in the switch.
  bool type(const std::string& keys) {
    waitForLineMode(false);
    return ::write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // Waits (10 s at most) until the terminal is in line mode, or out of it.
  void waitForLineMode(bool lineMode) {
    for (int turns = 0; turns < 100; ++turns) {
      termios mode{};
      if (::tcgetattr(terminal_, &mode) == 0 && static_cast<bool>(mode.c_lflag & ICANON) == lineMode) return;
      ::usleep(100000);
    }
  }
  // Reads until `done` or the end of the program's output, or until it has been quiet for 30 s.
  void read(const std::function<bool()>& done) {
    char buffer[4096];
    for (int quietTurns = 0; quietTurns < 300 && !done();) {
      pollfd p{terminal_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        ++quietTurns;
        continue;
      }
      const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
      if (n <= 0) return;  // the program has ended (EIO)
      shown_.append(buffer, static_cast<std::size_t>(n));
      quietTurns = 0;
    }
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  std::string shown_;
};

// At a terminal nothing ends the run: a refused command is answered and the prompt comes back,
// an unmet "!" names the line. Ctrl-D ends the program with the console's last line ended, so
// the shell's prompt starts a line of its own.
TEST_F(Program, AtATerminalARefusalEndsNothingAndCtrlDEndsTheLastLine) {
  TerminalSession terminal(home, control.baseURL());
  ASSERT_NE(find(terminal.typeUntilPrompt(""), "== state 1101"), std::string::npos) << terminal.shown();
  const std::string refused = terminal.typeUntilPrompt("tap nosuchthing\r");
  EXPECT_NE(find(refused, "error: nothing to tap matches \"nosuchthing\""), std::string::npos) << refused;
  const std::string unmet = terminal.typeUntilPrompt("!tap guideview_unpressbutton\r");
  EXPECT_NE(find(unmet, "ok: tapped guideview_unpressbutton"), std::string::npos) << unmet;
  EXPECT_NE(find(unmet, "error: line 2: \"tap guideview_unpressbutton\" answered ok where the line expects it to be refused"),
            std::string::npos)
      << unmet;
  EXPECT_NE(find(terminal.typeUntilPrompt("tap 立即试用\r"), "ok: tapped 立即试用"), std::string::npos) << terminal.shown();
  EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();
  const std::string& shown = terminal.shown();
  const std::size_t lastPrompt = shown.rfind(TerminalSession::kPrompt);
  ASSERT_NE(lastPrompt, std::string::npos) << shown;
  EXPECT_NE(shown.find('\n', lastPrompt), std::string::npos) << "the last line ends: " << shown.substr(lastPrompt);
  EXPECT_NE(shown.find("\nok: the application ends\r\n", lastPrompt), std::string::npos)
      << "as quit ends it: " << shown.substr(lastPrompt);
}

// At a terminal Ctrl-C never ends the program: at the prompt it drops the line being typed, as a
// shell does; while a command waits (await, the wait for a request's answer) it stops the wait,
// and the command answers "error: stopped by Ctrl-C" (after its own "ok: ..." where it answered
// before the wait for the answers); a wait in real time, as a move of the clock,
// says "stopped by Ctrl-C" and goes on, its one result line "ok: ...". The history is written as
// each command is entered, whatever ends the program later.
TEST_F(Program, AtATerminalCtrlCDropsTheLineOrStopsTheWaitAndTheHistoryIsKeptAsTyped) {
  TerminalSession terminal(home, control.baseURL());
  ASSERT_NE(find(terminal.typeUntilPrompt(""), "== state 1101"), std::string::npos) << terminal.shown();
  terminal.typeUntil("tap guideview_unp", "guideview_unp");
  EXPECT_NE(find(terminal.typeUntilPrompt("\x03"), "^C\r\n"), std::string::npos) << terminal.shown();
  // The line typed next is one of its own: the dropped words are not in front of it.
  const std::string closed = terminal.typeUntilPrompt("tap guideview_unpressbutton\r");
  EXPECT_NE(find(closed, "ok: tapped guideview_unpressbutton"), std::string::npos) << terminal.shown();
  std::string history;
  std::getline(std::ifstream(home + "/console-history"), history, '\0');
  EXPECT_NE(find(history, "guideview_unpressbutton"), std::string::npos) << "written while the program runs: " << history;
  EXPECT_EQ(find(history, "guideview_unp\n"), std::string::npos) << "the dropped line is no command: " << history;

  struct Wait {
    const char* before;   // a command that sets the wait up
    const char* command;  // the command that waits
    const char* marker;   // Ctrl-C once this shows (none: once the command runs)
    const char* after;    // a command that puts back what `before` set
    const char* stopped;  // the line that says the wait was stopped
    const char* answered; // the command's own result line, before it (none: it has none of its own)
  };
  const Wait waits[] = {
      {"", "await 不会出现的字", "", "", "error: stopped by Ctrl-C\r\n", ""},
      // A wait in real time is a wait: its ok stands, and the stop is a line of its own.
      {"realtime on", "wait 30", "waited 1 s of 30", "realtime off", "stopped by Ctrl-C\r\n", "\nok: "},
      // The request's answer comes 6 s late: the wait for it, once the tap has answered, is stopped.
      {"sandbox fail /v2/upgrade 1 delay:6", "tap 立即试用", "waiting for GET ", "", "error: stopped by Ctrl-C\r\n",
       "ok: tapped 立即试用\r\n"},
  };
  for (const Wait& w : waits) {
    SCOPED_TRACE(w.command);
    if (*w.before) {
      EXPECT_NE(find(terminal.typeUntilPrompt(std::string(w.before) + "\r"), "ok: "), std::string::npos);
    }
    const std::string stopped = terminal.typeAndPressCtrlC(w.command, w.marker);
    const auto said = find(stopped, w.stopped);
    EXPECT_NE(said, std::string::npos) << stopped;
    EXPECT_LT(find(stopped, w.marker), said) << stopped;
    if (*w.answered) {
      EXPECT_LT(find(stopped, w.answered), said) << stopped;
    }
    auto count = [&](const std::string& part) {
      std::size_t n = 0;
      for (auto at = find(stopped, part); at != std::string::npos; at = find(stopped, part, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("error: "), std::string(w.stopped).rfind("error: ", 0) == 0 ? 1u : 0u) << "one error at most: " << stopped;
    if (std::string(w.command) == "wait 30") {
      EXPECT_EQ(count("\nok: "), 1u) << "one result line: " << stopped;
    }
    EXPECT_NE(find(stopped, TerminalSession::kPrompt, said), std::string::npos) << stopped;
    if (*w.after) {
      EXPECT_NE(find(terminal.typeUntilPrompt(std::string(w.after) + "\r"), "ok: "), std::string::npos);
    }
  }
  EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();
}

// At a terminal a line with a secret is written over with its secrets masked once entered, and the
// history keeps it as typed in the user's own file (mode 0600), so that a line recalled (Ctrl-P)
// runs as it ran; a line that types into a secure field is masked too and never kept.
TEST_F(Program, AtATerminalASecretLineIsShownMaskedAndKeptAsTypedSoThatItsRecallWorks) {
  const std::string session = "7B5F231DE2FD3B907E9A9F68229B7FB4";
  httplib::Client client("127.0.0.1", services.server().port());
  ASSERT_TRUE(client.Get("/v2/keepalive?peerid=P&sessionid=" + session));
  TerminalSession terminal(home, control.baseURL());
  ASSERT_NE(find(terminal.typeUntilPrompt(""), "== state 1101"), std::string::npos) << terminal.shown();
  // The line written over shows a prompt of its own: the command's output ends at the next one.
  auto enter = [&](const std::string& keys) { return terminal.typeUntil(keys, std::string("\r\n") + TerminalSession::kPrompt); };
  const std::string line = "expect-request /v2/keepalive sessionid=" + session;
  const std::string masked = std::string(TerminalSession::kPrompt) + "expect-request /v2/keepalive sessionid=7B5F***\r\n";
  const std::string typed = enter(line + "\r");
  const auto rewritten = find(typed, masked);
  EXPECT_NE(rewritten, std::string::npos) << typed;
  EXPECT_EQ(find(typed, session, rewritten), std::string::npos) << "nothing after the rewrite shows it: " << typed;
  EXPECT_NE(find(typed, "ok: the sandbox received portal GET /v2/keepalive?peerid=P&sessionid=7B5F***"), std::string::npos)
      << typed;
  // Recalled, the line runs with its secret whole: it finds the request again.
  const std::string recalled = enter("\x10\r");
  EXPECT_NE(find(recalled, masked), std::string::npos) << recalled;
  EXPECT_NE(find(recalled, "ok: the sandbox received portal GET"), std::string::npos) << recalled;

  for (const char* step : {"tap guideview_unpressbutton\r", "tap root_default_avator\r", "tap 登录岚舟账号\r"})
    EXPECT_NE(find(terminal.typeUntilPrompt(step), "ok: tapped"), std::string::npos) << step << terminal.shown();
  const std::string password = enter("type 请输入您的密码 vip123456\r");
  EXPECT_NE(find(password, std::string(TerminalSession::kPrompt) + "type 请输入您的密码 *********\r\n"), std::string::npos)
      << password;

  std::string history;
  std::getline(std::ifstream(home + "/console-history"), history, '\0');
  // The line editor writes a blank as "\040".
  for (std::size_t at; (at = history.find("\\040")) != std::string::npos;) history.replace(at, 4, " ");
  EXPECT_NE(find(history, "\n" + line + "\n"), std::string::npos) << "kept as typed: " << history;
  EXPECT_EQ(find(history, "vip123456"), std::string::npos) << "what typed into a secure field is never kept: " << history;
  EXPECT_EQ(find(history, "请输入您的密码"), std::string::npos) << history;
  struct stat file {};
  ASSERT_EQ(::stat((home + "/console-history").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u) << "the user's own file";
  EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();
}

// At a terminal too: once a line is entered, nothing the terminal shows from the line written over
// on (a note's too) holds its secret in the clear.
TEST_F(Program, AtATerminalNoAnswerQuotesASecretOfItsLineInTheClear) {
  TerminalSession terminal(home, control.baseURL());
  ASSERT_NE(find(terminal.typeUntilPrompt(""), "== state 1101"), std::string::npos) << terminal.shown();
  for (const QuotingLine& q : kQuotingLines) {
    SCOPED_TRACE(q.line);
    if (!q.secret) {
      EXPECT_NE(find(terminal.typeUntilPrompt(std::string(q.line) + "\r"), q.shown), std::string::npos) << terminal.shown();
      continue;
    }
    const std::string typed = terminal.typeUntil(std::string(q.line) + "\r", std::string("\r\n") + TerminalSession::kPrompt);
    // The keys as typed show until the line is written over.
    const auto rewritten = find(typed, "\x1b[J");
    ASSERT_NE(rewritten, std::string::npos) << typed;
    const std::string shown = typed.substr(rewritten);
    EXPECT_EQ(find(shown, q.secret), std::string::npos) << shown;
    EXPECT_NE(find(shown, q.shown), std::string::npos) << shown;
  }
  EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();
}

// At a terminal the history is read and written only as a regular file of the user's own. In its
// place a symbolic link (to a file or to none, there at the start or made while the program runs),
// a FIFO, a folder or another user's file is neither followed, waited on, read nor written: the
// console says so once and goes on without a history. A plain file is read and written as ever.
TEST_F(Program, AtATerminalTheHistoryIsKeptOnlyInARegularFileOfTheUsersOwn) {
  const std::string history = home + "/console-history";
  const std::string target = home + "/elsewhere";  // where a link points
  // A history as the line editor writes it (a blank as "\040"), with one line that a recall runs.
  const std::string kept = "_HiStOrY_V2_\nexpect-not\\040Kept\\040earlier\n";
  auto write = [](const std::string& file, const std::string& text, mode_t mode) {
    std::ofstream(file, std::ios::trunc) << text;
    return ::chmod(file.c_str(), mode) == 0;
  };
  // What a path is (type, mode, owner, size, content), or "none", so that a row can tell it untouched.
  auto state = [](const std::string& file) {
    struct stat seen {};
    if (::lstat(file.c_str(), &seen) != 0) return std::string("none");
    std::string text = std::to_string(seen.st_mode) + " uid " + std::to_string(seen.st_uid) + " size " +
                       std::to_string(seen.st_size);
    if (S_ISREG(seen.st_mode)) {
      std::string content;
      std::getline(std::ifstream(file), content, '\0');
      text += ": " + content;
    }
    return text;
  };
  struct Row {
    const char* name;
    std::function<bool()> make;  // puts it in the history's place
    bool whileRunning;           // made once the first prompt has come, not before the start
    const char* said;            // what the console says of it once (none: the history is kept)
  };
  const std::vector<Row> rows = {
      {"a plain file", [&] { return write(history, kept, 0600); }, false, nullptr},
      {"a link to a file", [&] { return ::symlink(target.c_str(), history.c_str()) == 0; }, false, "is a symbolic link"},
      {"a link to no file", [&] { return ::unlink(target.c_str()) == 0 && ::symlink(target.c_str(), history.c_str()) == 0; },
       false, "is a symbolic link"},
      {"a link made while the program runs", [&] { return ::symlink(target.c_str(), history.c_str()) == 0; }, true,
       "is a symbolic link"},
      {"a FIFO", [&] { return ::mkfifo(history.c_str(), 0600) == 0; }, false, "is a FIFO"},
      {"a folder", [&] { return ::mkdir(history.c_str(), 0700) == 0; }, false, "is a folder"},
      // Root makes a file of the user "nobody" (kept last: elsewhere the test is skipped there).
      {"another user's file", [&] { return write(history, kept, 0644) && ::chown(history.c_str(), 65534, 65534) == 0; },
       false, "belongs to another user (uid 65534)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(history);
    ASSERT_TRUE(write(target, kept, 0644));
    // The last row: the rows before it have run.
    if (std::string(row.name) == "another user's file" && ::geteuid() != 0)
      GTEST_SKIP() << "the row of another user's file: only root makes a file of another user";
    if (!row.whileRunning) {
      ASSERT_TRUE(row.make()) << std::strerror(errno);
    }
    TerminalSession terminal(home, control.baseURL());
    // Nothing in the history's place keeps the prompt from coming.
    if (find(terminal.typeUntilPrompt(""), TerminalSession::kPrompt) == std::string::npos) {
      ADD_FAILURE() << "no prompt: " << terminal.shown();
      continue;
    }
    if (row.whileRunning) {
      ASSERT_TRUE(row.make()) << std::strerror(errno);
    }
    const std::string before = state(history), targetBefore = state(target);
    // The line kept earlier is recalled (Ctrl-P) where the history is read, and nothing else is.
    const std::string recalled = terminal.typeUntilPrompt("\x10\r");
    const bool ranKept = find(recalled, "ok: \"Kept earlier\" is not on the screen") != std::string::npos;
    EXPECT_EQ(ranKept, row.said == nullptr) << recalled;
    for (const char* command : {"expect-not Typed now\r", "expect-not Typed again\r"})
      EXPECT_NE(find(terminal.typeUntilPrompt(command), "ok: "), std::string::npos) << terminal.shown();
    EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();

    const std::string& shown = terminal.shown();
    std::size_t saying = 0;
    for (auto at = find(shown, "keeps no history"); at != std::string::npos; at = find(shown, "keeps no history", at + 1))
      ++saying;
    if (row.said) {
      EXPECT_EQ(saying, 1u) << "said once: " << shown;
      EXPECT_NE(find(shown, "velnoria: " + history + " " + row.said + ": the prompt keeps no history"), std::string::npos)
          << shown;
      EXPECT_EQ(state(history), before) << "left as it was";
      EXPECT_EQ(state(target), targetBefore) << "a link's target is neither read nor written";
    } else {
      EXPECT_EQ(saying, 0u) << shown;
      std::string file;
      std::getline(std::ifstream(history), file, '\0');
      EXPECT_EQ(file, kept + "expect-not\\040Typed\\040now\nexpect-not\\040Typed\\040again\n") << file;
      struct stat seen {};
      ASSERT_EQ(::lstat(history.c_str(), &seen), 0);
      EXPECT_TRUE(S_ISREG(seen.st_mode));
      EXPECT_EQ(seen.st_mode & 0777, 0600u);
    }
  }
}

// Lines that type secrets, and later lines and screens that show them: a field's text typed with a
// secret, shown again by the next command's screen; a path whose secret an answer quotes with the
// line's quotes taken off; a password typed into the secure field, then typed as a tap's target;
// and a 3-character password, typed again as a word and inside a number. Each with how its echo
// shows it (null: as typed) and what its answer shows.
struct TypedSecretLine {
  const char* line;
  const char* echo;
  const char* answer;
};
const std::vector<TypedSecretLine> kTypedSecretLines = {
    {"tap guideview_unpressbutton", nullptr, "ok: "},
    {"tap root_default_avator", nullptr, "ok: "},
    {"tap 我要吐槽", nullptr, "ok: "},
    {"type 其他问题或建议 token=abcdef123456", "type 其他问题或建议 token=abcd***", "ok: 其他问题或建议 reads \"token=abcd***\""},
    {"screen", nullptr, "text = 'token=abcd***'"},
    {"!snapshot /nonexistent/dir/{\"to\\u006ben\":\"ZZZZSECRET966\"}.png",
     "!snapshot /nonexistent/dir/{\"to\\u006ben\":\"ZZZZ***\"}.png", "error: cannot write /nonexistent/dir/{to\\u006ben:ZZZZ***}.png"},
    {"back", nullptr, "ok: back from FeedBackViewController"},
    {"tap root_default_avator", nullptr, "ok: "},
    {"tap 登录岚舟账号", nullptr, "ok: "},
    {"type 请输入您的密码 Pass-1234", "type 请输入您的密码 *********", "ok: 请输入您的密码 reads \"*********\""},
    {"!tap Pass-1234", "!tap Pass***", "error: nothing to tap matches \"Pass***\""},
    {"type 请输入您的密码 123", "type 请输入您的密码 ***", "ok: 请输入您的密码 reads \"***\""},
    {"expect-not portal#1234", nullptr, "ok: \"portal#1234\" is not on the screen"},
    {"!expect 123", "!expect ***", "expect \"***\": not on the screen"},
    // A value set under a secret's name, masked whole, is one too.
    {"config token ZZZZSECRET151", "config token ZZZZ***", "ok: config token = \"ZZZZ***\""},
    {"!tap ZZZZSECRET151", "!tap ZZZZ***", "error: nothing to tap matches \"ZZZZ***\""},
    {"screen", nullptr, "ok: the screen"},
};

// Whether every line of the output that masks something masks what the lines typed as secrets:
// nothing else is changed.
void expectOnlyTheTypedSecretsMasked(const std::string& output) {
  for (const std::string& line : linesOf(output)) {
    if (find(line, "***") == std::string::npos) continue;
    const bool typed = find(line, "token=abcd***") != std::string::npos || find(line, "ZZZZ***") != std::string::npos ||
                       find(line, "Pass***") != std::string::npos || find(line, "请输入您的密码 ") != std::string::npos ||
                       find(line, "请输入您的密码 reads \"") != std::string::npos || find(line, "expect ***") != std::string::npos ||
                       find(line, "expect \"***\"") != std::string::npos;
    EXPECT_TRUE(typed) << line;
  }
}

// What a line typed as a secret stays masked for the rest of the run, wherever the console prints
// it: the next command's screen, an answer that quotes it in another form, a later line that holds
// a secure field's text as a word (its echo and its answer); a short one inside a number is left
// as it is.
TEST_F(Program, WhatALineTypedAsASecretStaysMaskedForTheRestOfTheRun) {
  std::string script;
  for (const TypedSecretLine& t : kTypedSecretLines) script += std::string(t.line) + "\n";
  const ProgramRun run = runProgram(script + "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  for (const char* secret : {"abcdef123456", "ZZZZSECRET966", "Pass-1234", "ZZZZSECRET151"})
    EXPECT_EQ(find(run.echoed, secret), std::string::npos) << secret << "\n" << run.echoed;
  std::size_t at = 0;
  for (const TypedSecretLine& t : kTypedSecretLines) {
    SCOPED_TRACE(t.line);
    at = find(run.echoed, "> " + std::string(t.echo ? t.echo : t.line) + "\n", at);
    ASSERT_NE(at, std::string::npos) << run.echoed;
    const std::size_t next = find(run.echoed, "\n> ", at + 1);
    EXPECT_NE(find(run.echoed.substr(at, next - at), t.answer), std::string::npos) << run.echoed.substr(at, next - at);
  }
  expectOnlyTheTypedSecretsMasked(run.echoed);
}

// At a terminal too, and its history keeps a line with a secure field's text masked: a line recalled
// runs as it ran but for that text, and a line typed into a secure field is never kept.
TEST_F(Program, AtATerminalWhatALineTypedAsASecretStaysMaskedAndTheHistoryKeepsNoSecureText) {
  TerminalSession terminal(home, control.baseURL());
  ASSERT_NE(find(terminal.typeUntilPrompt(""), "== state 1101"), std::string::npos) << terminal.shown();
  std::string shown;
  for (const TypedSecretLine& t : kTypedSecretLines) {
    SCOPED_TRACE(t.line);
    std::string typed = terminal.typeUntil(std::string(t.line) + "\r", std::string("\r\n") + TerminalSession::kPrompt);
    // The keys as typed show until the line is written over, as it is where its echo masks it.
    const auto rewritten = find(typed, "\x1b[J");
    EXPECT_EQ(rewritten != std::string::npos, t.echo != nullptr) << typed;
    if (rewritten != std::string::npos) typed = typed.substr(rewritten);
    EXPECT_NE(find(typed, t.echo ? t.echo : t.answer), std::string::npos) << typed;
    EXPECT_NE(find(typed, t.answer), std::string::npos) << typed;
    for (const char* secret : {"abcdef123456", "ZZZZSECRET966", "Pass-1234", "ZZZZSECRET151"})
      EXPECT_EQ(find(typed, secret), std::string::npos) << secret << "\n" << typed;
    shown += typed;
  }
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\n");
  expectOnlyTheTypedSecretsMasked(shown);

  std::string history;
  std::getline(std::ifstream(home + "/console-history"), history, '\0');
  for (std::size_t at; (at = history.find("\\040")) != std::string::npos;) history.replace(at, 4, " ");
  for (const char* kept : {"\n!tap Pass***\n", "\nexpect-not portal#1234\n", "\n!expect ***\n",
                           "\ntype 其他问题或建议 token=abcdef123456\n"})
    EXPECT_NE(find(history, kept), std::string::npos) << kept << "\n" << history;
  EXPECT_EQ(find(history, "Pass-1234"), std::string::npos) << history;
  EXPECT_EQ(find(history, "请输入您的密码"), std::string::npos) << history;
  EXPECT_EQ(terminal.endWithCtrlD(), 0) << terminal.shown();
}

// `type` reaches every field a finger reaches: the feedback page's free-text box has no
// placeholder of its own and the tag of the contact field; its label over it, or its number, names it.
TEST_F(Program, TypeReachesAFieldByItsLabelOrItsNumberAndATagOfTwoIsRefused) {
  ProgramSession session(home, control.baseURL());
  for (const char* step : {"swipe left", "swipe left", "swipe left", "tap root_default_avator", "tap 我要吐槽"})
    EXPECT_NE(session.type(step).find("ok: "), std::string::npos) << step << "\n" << session.everything();
  const std::string ambiguous = session.type("!type #0 x");
  std::smatch numbers;
  ASSERT_TRUE(std::regex_search(ambiguous, numbers, std::regex("error: #0 names 2 text fields: (@[0-9]+), (@[0-9]+) \\(type @N names one\\)")))
      << ambiguous;
  const std::string box = session.type("type 其他问题或建议 很卡");
  EXPECT_NE(box.find("ok: 其他问题或建议 reads \"很卡\"\n"), std::string::npos) << box;
  EXPECT_NE(box.find("<UITextView: "), std::string::npos) << box;
  const std::string more = session.type("type " + numbers[1].str() + " +，经常断线");
  EXPECT_NE(more.find("ok: " + numbers[1].str() + " reads \"很卡，经常断线\"\n"), std::string::npos) << more;
  const std::string contact = session.type("type 电话/邮箱/QQ/微信 13800000000");
  EXPECT_NE(contact.find("ok: 电话/邮箱/QQ/微信 reads \"13800000000\""), std::string::npos) << contact;
  const std::string screen = session.type("screen");
  EXPECT_NE(screen.find("text = '很卡，经常断线'"), std::string::npos) << screen;
  EXPECT_NE(screen.find("text = '13800000000'; placeholder = '电话/邮箱/QQ/微信'"), std::string::npos) << screen;
  // The box holds text, its placeholder label hides, and the words still name it.
  const std::string again = session.type("type 其他问题或建议 +！");
  EXPECT_NE(again.find("ok: 其他问题或建议 reads \"很卡，经常断线！\"\n"), std::string::npos) << again;
  EXPECT_NE(session.type("type " + numbers[2].str() + " x").find("reads \"x\""), std::string::npos) << "the other is the contact";
  EXPECT_NE(session.type("!type @999 x").find("error: no view numbered @999 (screen numbers them)"), std::string::npos);
  EXPECT_EQ(session.quit(), 0);
}

// A snapshot draws the screen as it stands at the application clock's time: right after the side
// bar opens, its dimming of the main screen has not begun; a second later it has ended.
TEST_F(Program, ASnapshotDrawsTheAnimationWhereTheClockStands) {
  const std::string early = home + "/early.png", late = home + "/late.png";
  const ProgramRun run = runProgram(std::string(kCloseGuide) + "tap root_default_avator\nsnapshot " + early +
                                    "\nwait 1\nsnapshot " + late + "\nquit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes(early), after = bytes(late);
  ASSERT_FALSE(before.empty()) << run.output;
  EXPECT_TRUE(before != after) << "the dimming ran between the two snapshots";
}

// The paths given to the program are read from the folder it was started in, as ./run leaves it:
// a script named relative to it, and the picture a snapshot writes.
TEST_F(Program, RelativePathsAreReadFromTheFolderItIsStartedIn) {
  const std::string folder = home + "/started-here";
  std::filesystem::create_directories(folder + "/scripts");
  std::ofstream(folder + "/scripts/shot.txt") << "snapshot rel-shot.png\nquit\n";
  const auto ran = e2e::runShell("cd '" + folder + "' && " + programEnvironment(home, control.baseURL()) + "'" +
                                 VELNORIA_PROGRAM + "' --script scripts/shot.txt");
  const std::string output = ran.failure.empty() ? ran.output : ran.failure;
  ASSERT_EQ(ran.status, 0) << output;
  EXPECT_NE(find(output, "ok: snapshot: rel-shot.png\n"), std::string::npos) << output;
  std::ifstream picture(folder + "/rel-shot.png", std::ios::binary);
  std::string signature(8, '\0');
  ASSERT_TRUE(picture.read(signature.data(), 8)) << "no picture in the folder it was started in:\n" << output;
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
}

// `velnoria --help` lists every command, the sandbox's forms and its accounts with their
// passwords; a home that cannot be written is named.
TEST_F(Program, HelpListsEveryCommandAndTheAccountsAndAnUnwritableHomeIsNamed) {
  const auto help = e2e::runShell(std::string("'") + VELNORIA_PROGRAM + "' --help", false);
  EXPECT_EQ(help.status, 0) << help.failure << help.errors;
  for (const char* command :
       {"screen", "tap", "type", "clear", "return", "wifi", "network", "background", "foreground", "wait", "realtime",
        "clock", "snapshot", "config", "send", "user", "store", "await", "share", "outside", "sandbox", "expect",
        "expect-not", "expect-gone", "expect-request", "help", "quit"})
    EXPECT_NE(find(help.output, std::string("\n  ") + command + " "), std::string::npos) << command << "\n" << help.output;
  for (const char* form : {"sandbox reply TARGET", "sandbox fail TARGET N [HOW]", "sandbox hold TARGET",
                           "sandbox release TARGET", "sandbox held", "sandbox codes", "outside xiaomi",
                           "vip_member   password vip123456", "free_user    password free123456", "--keep-device-state"})
    EXPECT_NE(find(help.output, form), std::string::npos) << form;

  // A home below a file cannot be made.
  const std::string blocker = home + "/a-file";
  std::ofstream(blocker) << "not a folder";
  std::ofstream(home + "/quit.txt") << "quit\n";
  const auto refused = e2e::runShell("VELNORIA_HOME='" + blocker + "/home' '" + VELNORIA_PROGRAM + "' --script '" +
                                     home + "/quit.txt'");
  EXPECT_EQ(refused.status, 2) << refused.failure;
  EXPECT_NE(find(refused.output, "velnoria: cannot make the home folder " + blocker + "/home (VELNORIA_HOME): "),
            std::string::npos)
      << refused.output;
}

// Wrong arguments are refused with a reason and the options, before anything starts: by the
// program, and by ./run before it installs, builds or starts the sandbox (a ./run that went on
// would not end here within the test's time).
TEST_F(Program, WrongArgumentsAreRefusedWithTheirReasonBeforeAnythingStarts) {
  const auto shell = [](const std::string& command, std::string& output) {
    const auto ran = e2e::runShell(command);
    output = ran.failure.empty() ? ran.output : ran.failure;
    return ran.status;
  };
  const std::string program = std::string("'") + VELNORIA_PROGRAM + "'";
  const std::string run = std::string("'") + VELNORIA_SOURCE_DIR + "/run'";
  const struct {
    std::string command;
    int status;
    const char* says;
  } cases[] = {
      {program + " --script", 2, "velnoria: --script needs a FILE to read the commands from\nusage: velnoria"},
      {program + " --dance", 2, "velnoria: unknown argument \"--dance\"\nusage: velnoria"},
      {program + " --script '" + home + "/none.txt'", 2, "velnoria: cannot read "},
      {run + " --script", 2, "run: --script needs a FILE to read the console's commands from"},
      {run + " --dance", 2, "run: unknown option \"--dance\" (./run --help lists the options)"},
      {run + " --script '" + home + "/none.txt'", 2, "run: cannot read the script "},
      {run + " --help", 0, "./run --script FILE "},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(shell(c.command, output), c.status) << c.command << "\n" << output;
    EXPECT_NE(find(output, c.says), std::string::npos) << c.command << "\n" << output;
    // A wrong argument is answered with the options alone, not the console's whole help.
    EXPECT_EQ(find(output, "the sandbox commands:"), std::string::npos) << c.command;
  }
}

TEST_F(Program, TheFirstRunGuideCoversTheMainScreenUntilItsLastPageIsSwipedAway) {
  const ProgramRun run = runProgram(
      "!tap 立即试用\n"
      "!tap #101\n"
      "screen\n"
      "swipe left\n"
      "swipe right\n"
      "swipe left\n"
      "swipe left\n"
      "screen\n"
      "swipe left\n"
      "tap 立即试用\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  // Under the guide the button is refused by name, however it is named.
  const auto refused = find(out, "error: 立即试用 is covered by FirstGuideView\n");
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_NE(find(out, "error: #101 is covered by FirstGuideView\n", refused), std::string::npos) << out;
  // On the first page the guide's pages are numbered, not what its last page holds out of sight
  // (its swipe, its close button), nor the covered button.
  const auto numbered = find(out, "[scroll area]\n", refused);
  ASSERT_NE(numbered, std::string::npos) << out;
  const std::string firstPage = out.substr(refused, find(out, "ok: swiped left", numbered) - refused);
  for (const char* outOfSight : {"tag = 101> [button]", "image = 'guideview_third'> [swipe]", "'guideview_unpressbutton'> [button]"})
    EXPECT_EQ(firstPage.find(outOfSight), std::string::npos) << outOfSight << "\n" << firstPage;
  // Page by page (a right swipe goes back one), then the last page's left swipe closes it. On the
  // last page its swipe and its button are numbered.
  const auto third = find(out, "contentOffset = {750, 0}; paging> [scroll area]\n", numbered);
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_NE(find(out, "image = 'guideview_third'> [swipe]\n", third), std::string::npos) << out;
  EXPECT_NE(find(out, "image = 'guideview_unpressbutton'> [button]\n", third), std::string::npos) << out;
  const auto closed = find(out, "ok: swiped left", third);
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_EQ(find(out, "FirstGuideView", closed), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: tapped 立即试用\n", closed), std::string::npos) << out;
  EXPECT_EQ(services.server().requestCount("/v2/upgrade"), 1u);
}

// `scroll` moves the content by the amount it is given (a negative DX: to the left, so the guide
// shows its next page), its offset printed without a sign on 0; a swipe that moves nothing is
// refused.
TEST_F(Program, AScrollMovesTheContentByItsAmountAndASwipeThatMovesNothingIsRefused) {
  const ProgramRun run = runProgram(
      "!swipe right\n"
      "scroll 187,333 -375,0\n"
      "scroll 187,333 0,-100\n"
      "scroll 187,333 375,0\n"
      "swipe left\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto nothing = find(out, "error: the swipe right at 187.5,333.5 moved nothing\n");
  ASSERT_NE(nothing, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, nothing).find("contentOffset = {375"), std::string::npos) << "still on the first page";
  const auto next = find(out, "ok: scrolled UIScrollView to offset 375,0\n", nothing);
  const auto across = find(out, "ok: scrolled UIScrollView to offset 375,0\n", next + 1);
  const auto back = find(out, "ok: scrolled UIScrollView to offset 0,0\n", across);
  EXPECT_NE(back, std::string::npos) << out;
  EXPECT_NE(find(out, "ok: swiped left at 187.5,333.5\n", back), std::string::npos) << out;
}

// A picture the console's snapshot wrote, with the whole file's bytes; read as straight RGBA,
// pixels at the handset screen's scale (375 points wide).
struct Snapshot {
  CGImageRef image;
  std::string bytes;
  int width = 0, height = 0;
  double scale = 0;

  Snapshot() = default;
  explicit Snapshot(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (auto source = CGImageSource::createWithData(bytes)) image = source->createImageAtIndex(0);
    if (!image) return;
    width = static_cast<int>(image->width());
    height = static_cast<int>(image->height());
    scale = width / 375.0;
  }
  bool read() const { return image != nullptr; }
  // The pixel at a point of the screen.
  CGImage::RGBA8 at(double x, double y) const {
    return image->pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
  }
  int luminance(int x, int y) const {
    const auto p = image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    return pictureink::luminance(p.r, p.g, p.b);
  }
  // The part of a frame on the screen (points) given in fractions of it, in pixels.
  pictureink::Region region(const std::array<double, 4>& frame, double left = 0, double top = 0, double right = 1,
                            double bottom = 1) const {
    auto px = [&](double points, int most) { return std::clamp(static_cast<int>(std::lround(points * scale)), 0, most); };
    return {px(frame[0] + frame[2] * left, width), px(frame[1] + frame[3] * top, height),
            px(frame[0] + frame[2] * right, width), px(frame[1] + frame[3] * bottom, height)};
  }
};
Snapshot readSnapshot(const std::string& path) { return Snapshot(path); }
bool near(CGImage::RGBA8 a, CGImage::RGBA8 b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}
CGImage::RGBA8 dimmed(CGImage::RGBA8 c) {
  auto d = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.6)); };
  return {d(c.r), d(c.g), d(c.b), 255};
}

// The back button tapped at once after the store's screen was opened, while its push still runs
// (the clock does not move between): the finger waits for the push to end, then the pop brings the
// main screen in front at once, and it takes the taps; the store's screen, popped, is not
// numbered, and a tap on its 订单列表 waits for the pop to end too and finds nothing.
TEST_F(Program, ABackAskedDuringThePushOfTheStoreShowsTheMainScreenAtOnce) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap 立即试用\n"
      "wait 4\n"
      "tap 立即开通\n"
      "tap 30,42\n"
      "screen\n"
      "!tap 订单列表\n"
      "tap 立即开通\n"
      "await 订单列表\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto back = find(out, "ok: tapped UIButton at 30,42\n");
  ASSERT_NE(back, std::string::npos) << out;
  const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", back);
  const auto refused = find(out, "error: nothing to tap matches \"订单列表\"\n", listed);
  ASSERT_NE(refused, std::string::npos) << out;
  const std::string numbered = out.substr(listed, refused - listed);
  EXPECT_NE(find(numbered, "title = '立即开通'; tag = 105> [button]\n"), std::string::npos) << numbered;
  for (const char* popped : {"title = '订单列表'> [button]", "title = '《会员服务协议》'> [button]"})
    EXPECT_EQ(find(numbered, popped), std::string::npos) << popped << " is numbered:\n" << numbered;
  EXPECT_NE(find(out, "ok: tapped 立即开通\n", refused), std::string::npos) << out;
  EXPECT_EQ(find(out, "title = '订单列表'; left = "), std::string::npos) << "the order list was not pushed";
}

// An alert over a screen is in the snapshot, over the screen dimmed, and takes every touch until
// one of its buttons is tapped: a tap, swipe or back beside its buttons is refused naming it, and
// `screen` numbers its buttons only.
TEST_F(Program, AnAlertIsDrawnOverTheDimmedScreenAndTakesEveryTouchUntilAButtonIsTapped) {
  const std::string before = home + "/before.png", shown = home + "/alert.png", after = home + "/after.png";
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap 立即试用\n"
      "wait 305\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "snapshot " + before + "\n"
      "tap 立即购买\n"
      "snapshot " + shown + "\n"
      "screen\n"
      "!tap 订单列表\n"
      "!tap 20,600\n"
      "!swipe left\n"
      "!back\n"
      "tap 取消\n"
      "snapshot " + after + "\n"
      "tap 立即购买\n"
      "tap @2\n"
      "await purchasing\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const std::string alert = "the alert \"未登录岚舟账户\"";
  // Only the alert's buttons are numbered, and the list ends with them.
  const auto numbered = find(out, "\n@1 <UIAlertView: title = '未登录岚舟账户'; button = '取消'> [button]\n"
                                  "@2 <UIAlertView: title = '未登录岚舟账户'; button = '确定'> [button]\n"
                                  "error: 订单列表 is covered by " + alert + "\n");
  ASSERT_NE(numbered, std::string::npos) << out;
  auto refused = find(out, "error: 20,600 is covered by " + alert + "\n", numbered);
  refused = find(out, "(the finger lands on " + alert + ")\n", refused);
  refused = find(out, "error: the back button is covered by " + alert + "\n", refused);
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_EQ(find(out, "title = '订单列表'; left = "), std::string::npos) << "the order list was not pushed under the alert";
  // Its buttons answer by title and by number: 确定 buys without an account.
  const auto cancelled = find(out, "ok: tapped 取消\n", refused);
  const auto confirmed = find(out, "ok: tapped @2\n", cancelled);
  EXPECT_NE(find(out, "ok: \"purchasing\" shows\n", confirmed), std::string::npos) << out;

  const Snapshot screen = readSnapshot(before), over = readSnapshot(shown), gone = readSnapshot(after);
  ASSERT_TRUE(screen.image && over.image && gone.image);
  for (const CGPoint p : {CGPoint{5, 5}, CGPoint{20, 600}, CGPoint{370, 300}})
    EXPECT_TRUE(near(over.at(p.x, p.y), dimmed(screen.at(p.x, p.y)))) << "the screen dimmed at " << p.x << "," << p.y;
  // The alert's box in the middle, light, over a row of the table or the screen's blue.
  EXPECT_TRUE(near(over.at(58, 333.5), {247, 247, 247, 255}));
  EXPECT_FALSE(near(screen.at(58, 333.5), {247, 247, 247, 255}));
  EXPECT_TRUE(gone.bytes == screen.bytes) << "without the alert the screen is as before";
}

// The location alert at launch covers the first-run guide until it is answered; a tap refused
// under it scrolls nothing of the guide.
TEST_F(Program, TheLocationAlertCoversTheGuideUntilItIsAnswered) {
  const ProgramRun run = runProgram("screen\n!tap guideview_unpressbutton\ntap 取消\nscreen\ntap guideview_unpressbutton\nquit\n",
                                    "VELNORIA_LOCATION_AUTHORIZATION=notDetermined VELNORIA_LOCATION_ANSWER=whenInUse ");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto refused = find(out, "\n@1 <UIAlertView: title = '设置'; button = '取消'> [button]\n"
                                 "@2 <UIAlertView: title = '设置'; button = '去设置'> [button]\n"
                                 "error: guideview_unpressbutton is covered by the alert \"设置\"\n");
  ASSERT_NE(refused, std::string::npos) << out;
  const auto answered = find(out, "ok: tapped 取消\n", refused);
  const auto tapped = find(out, "ok: tapped guideview_unpressbutton\n", answered);
  ASSERT_NE(tapped, std::string::npos) << out;
  // The refused tap moved nothing: once the alert is gone the guide stands on its first page.
  const std::string between = out.substr(refused, tapped - refused);
  EXPECT_NE(between.find("<UIScrollView: frame = (0 0; 375 667); contentSize = {1125, 667}; paging> [scroll area]\n"),
            std::string::npos) << between;
  EXPECT_EQ(between.find("contentSize = {1125, 667}; contentOffset"), std::string::npos) << between;
}

// The internal test screen's bar items (titles, a system item) are numbered by `screen` and take
// a finger by name or at their place: Log opens the log browsers, whose Edit and Close answer.
TEST_F(Program, TheBarItemsOfTheInternalScreensTakeAFingerByNameAndAtTheirPlace) {
  const ProgramRun run = runProgram(
      "send logger setEnable: 1\n"
      "tap guideview_unpressbutton\n"
      "send root showDevelopperUI\n"
      "wait 1\n"
      "screen\n"
      "tap 360,42\n"
      "wait 1\n"
      "expect System Log Files\n"
      "tap Edit\n"
      "tap Cancel\n"
      "tap Close\n"
      "wait 1\n"
      "expect-not System Log Files\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto close = find(out, " <UINavigationBar: item = 'Close'> [button]\n");
  ASSERT_NE(close, std::string::npos) << out;
  EXPECT_NE(find(out, " <UINavigationBar: item = 'Log'> [button]\n", close), std::string::npos) << out;
  const auto log = find(out, "ok: tapped UINavigationBar at 360,42\n", close);
  const auto edit = find(out, "ok: tapped Edit\n", log);
  EXPECT_NE(find(out, "<UIActionSheet: frame = (0 0; 0 0); title = 'Edit'", edit), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: tapped Close\n", edit), std::string::npos) << out;
}

// The side bar slides in: the snapshot taken as it starts shows the screen as before (the panel
// still out of sight, the dimming still clear), and the one a second later the panel in place.
TEST_F(Program, ASnapshotShowsTheSideBarWhereItsSlideStands) {
  const std::string before = home + "/before.png", start = home + "/start.png", in = home + "/in.png";
  const ProgramRun run = runProgram("tap guideview_unpressbutton\nsnapshot " + before + "\ntap root_default_avator\nsnapshot " +
                                    start + "\nwait 1\nsnapshot " + in + "\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const Snapshot screen = readSnapshot(before), starting = readSnapshot(start), shown = readSnapshot(in);
  ASSERT_TRUE(screen.image && starting.image && shown.image);
  EXPECT_TRUE(starting.bytes == screen.bytes) << "the snapshot as the slide starts is the one before it";
  EXPECT_TRUE(near(shown.at(20, 300), {248, 248, 248, 255})) << "the panel's light grey at the left";
  EXPECT_FALSE(near(screen.at(20, 300), {248, 248, 248, 255}));
}

TEST_F(Program, TheSideBarRowsOpenTheirPagesAndBackReturnsFromEach) {
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "!back\n"
      "tap root_default_avator\n"
      "screen\n"
      "tap 关于墨桥\n"
      "back\n"
      "tap root_default_avator\n"
      "tap 我要吐槽\n"
      "back\n"
      "tap root_default_avator\n"
      "tap 时长卡\n"
      "back\n"
      "!tap 没有这一行\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_NE(find(out, "error: nothing to go back from: "), std::string::npos) << out;
  const auto rows = find(out, "> [row]\n");
  ASSERT_NE(rows, std::string::npos) << out;
  std::size_t at = rows;
  for (const char* page : {"AboutViewController", "FeedBackViewController", "ShichangKaViewController"}) {
    at = find(out, std::string("ok: back from ") + page + "\n", at);
    ASSERT_NE(at, std::string::npos) << page << "\n" << out;
  }
  EXPECT_NE(find(out, "error: nothing to tap matches \"没有这一行\"\n", at), std::string::npos) << out;
}

// Each echoed command of a script with what it printed after its echo.
std::vector<std::pair<std::string, std::string>> commandsAndOutputs(const std::string& echoed) {
  std::vector<std::pair<std::string, std::string>> commands;
  for (const std::string& line : linesOf(echoed)) {
    if (line.rfind("> ", 0) == 0) commands.push_back({line.substr(2), ""});
    else if (!commands.empty()) commands.back().second += line + "\n";
  }
  return commands;
}

// The screens in a command's output: each head line with the view tree under it.
std::vector<std::string> printedScreens(const std::string& output) {
  std::vector<std::string> screens;
  bool inTree = false;
  for (const std::string& line : linesOf(output)) {
    if (line.rfind("== state ", 0) == 0) {
      screens.push_back(line + "\n");
      inTree = true;
    } else if (inTree && !line.empty() && (line[0] == '<' || line[0] == ' ')) {
      screens.back() += line + "\n";
    } else {
      inTree = false;
    }
  }
  return screens;
}

// A screen pushed is printed as the handset draws its first frame: laid out. Every screen printed
// during the tap that pushes a page, from the side bar or the store, is the one `screen` prints
// once the push has ended, frames included (the order list's answer held, so that the page stays
// as pushed).
TEST_F(Program, APushedPageIsPrintedLaidOutAsItsFirstFrameShowsIt) {
  const char* pages[] = {"关于墨桥", "我要吐槽", "时长卡", "登录岚舟账号"};
  std::string script = kCloseGuide;
  for (const char* page : pages) script += std::string("tap root_default_avator\nwait 1\ntap ") + page + "\nscreen\nback\n";
  script +=
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "sandbox hold /phonepay/getOrder/\n"
      "tap 订单列表\n"
      "screen\n"
      "quit\n";
  const ProgramRun run = runProgram(script);
  ASSERT_EQ(run.status, 0) << run.echoed;
  const auto commands = commandsAndOutputs(run.echoed);
  std::vector<std::string> pushes(std::begin(pages), std::end(pages));
  pushes.push_back("订单列表");
  for (const std::string& page : pushes) {
    SCOPED_TRACE(page);
    const auto tap = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.first == "tap " + page; });
    ASSERT_NE(tap, commands.end()) << run.echoed;
    ASSERT_NE(tap + 1, commands.end());
    ASSERT_EQ((tap + 1)->first, "screen");
    const auto after = printedScreens((tap + 1)->second);
    ASSERT_EQ(after.size(), 1u) << (tap + 1)->second;
    const auto during = printedScreens(tap->second);
    ASSERT_FALSE(during.empty()) << tap->second;
    for (const std::string& printed : during) EXPECT_EQ(printed, after.front());
  }
}

TEST_F(Program, AnotherProductThanThePreselectedOneIsBoughtInTheStore) {
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "tap 产品会员12个月\n"
      "tap 立即购买\n"
      "await purchasing\n"
      "store approve\n"
      "await 购买成功\n"
      "wait 4\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_EQ(find(out, "error:"), std::string::npos) << out;
  const auto chosen = find(out, "ok: tapped 产品会员12个月\n");
  ASSERT_NE(chosen, std::string::npos) << out;
  EXPECT_NE(find(out, "com.dorvik.velnoria.vas204.month12 purchased", chosen), std::string::npos) << out;
  const auto account = services.memberService().account(10002);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account).profile["other_isVip"].asInt(), 1);
}

// The sandbox dates what it writes by the application's clock, which the console hands it when a
// request starts and at the end of every move: a month bought after a 40-day move ends a month
// after the application's date, in the side bar as in the operator's record, and the order bears
// that date.
TEST_F(Program, AMonthBoughtAfterAFortyDayMoveEndsAMonthAfterTheApplicationsDate) {
  using namespace std::chrono;
  // Noon in the operator's UTC+8 forty days on, so that the few seconds the run moves on keep the
  // day; as `clock` takes it, in local time.
  constexpr seconds kOperatorZone = hours(8);
  const sys_days day = floor<days>(system_clock::now() + kOperatorZone) + days(40);
  const std::time_t noon = system_clock::to_time_t(day + hours(12) - kOperatorZone);
  std::tm local{};
  ::localtime_r(&noon, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  year_month_day end = year_month_day(day) + months(1);
  if (!end.ok()) end = end.year() / end.month() / last;  // a month on from a day the next month lacks
  char shown[64], kept[16];
  std::snprintf(shown, sizeof shown, "墨桥会员到期时间：%04d年%02u月%02u日", static_cast<int>(end.year()),
                static_cast<unsigned>(end.month()), static_cast<unsigned>(end.day()));
  std::snprintf(kept, sizeof kept, "%04d%02u%02u", static_cast<int>(end.year()), static_cast<unsigned>(end.month()),
                static_cast<unsigned>(end.day()));
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "clock " + std::string(when) + "\n"
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "tap 产品会员1个月\n"
      "tap 立即购买\n"
      "await purchasing\n"
      "store approve\n"
      "await 购买成功\n"
      "wait 4\n"
      "tap root_default_avator\n"
      "wait 1\n"
      "expect " + shown + "\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(find(run.output, "com.dorvik.velnoria.vas204.month1 purchased"), std::string::npos) << run.output;
  const auto account = services.memberService().account(sandbox::MemberService::kNonMemberUserId);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account).profile["other_expireDate"].asString(), kept);
  const auto orders = services.payService().orders();
  ASSERT_EQ(orders.size(), 1u);
  const year_month_day ordered(day);
  char orderDate[16];
  std::snprintf(orderDate, sizeof orderDate, "%04d-%02u-%02u ", static_cast<int>(ordered.year()),
                static_cast<unsigned>(ordered.month()), static_cast<unsigned>(ordered.day()));
  EXPECT_EQ(orders[0].orderTime.rfind(orderDate, 0), 0u) << orders[0].orderTime;
}

// A request sent in the middle of a move finds the sandbox's clock at its step: the member
// service's keep-alives during one `wait` (a native timer every 300 s) each meet the time they
// were sent at, not the time the clock stood at before the move.
TEST_F(Program, ARequestInTheMiddleOfAMoveIsDatedByItsStep) {
  std::mutex m;
  std::vector<std::pair<int, std::int64_t>> met;  // each member command with the sandbox's time
  services.secureServer().setHandler("/", [&](const sandbox::RecordedRequest& r) {
    Json::Value body;
    if (sandbox::readStrictJson(r.body, body) && body.isObject() && body["cmdID"].isInt()) {
      std::lock_guard<std::mutex> g(m);
      met.emplace_back(body["cmdID"].asInt(), services.clock().now());
    }
    return services.memberService().handle(r);
  });
  const ProgramRun run = runProgram("user member\nwait 1000\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  std::lock_guard<std::mutex> g(m);
  std::vector<std::int64_t> keepAlives;
  for (const auto& [cmd, at] : met)
    if (cmd == 11) keepAlives.push_back(at);
  ASSERT_GE(keepAlives.size(), 3u) << "three keep-alives in 1000 s";
  for (std::size_t i = 1; i < keepAlives.size(); ++i)
    EXPECT_NEAR(static_cast<double>(keepAlives[i] - keepAlives[i - 1]), 300, 1) << "keep-alive " << i;
}

// `clock` is bounded as `wait` is, a year (366 days) from the clock's time: a later time is refused
// at once, in the same words as a longer wait, and the script goes on.
TEST_F(Program, ClockAndWaitMoveTheClockAYearAtMost) {
  const std::string yearAndADay = clockTextIn(367 * 86400);
  const ProgramRun run = runProgram(
      "!wait 31622401\n"
      "!clock 9999-12-31 22:00\n"
      "!clock " + yearAndADay + "\n"
      "wait 1\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string bound = "error: the clock moves a year (366 days) at most";
  EXPECT_NE(find(run.output, bound + ": wait takes 31622400 s at most\n"), std::string::npos) << run.output;
  const auto first = find(run.output, bound + ": it reads ");
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(find(run.output, bound + ": it reads ", first + 1), std::string::npos) << run.output;
  EXPECT_EQ(find(run.output, "the clock moves on to the time given"), std::string::npos) << run.output;
  EXPECT_NE(find(run.output, "ok: the clock moves 1 s on\n"), std::string::npos) << run.output;
}

TEST_F(Program, APayWayIsChosenOnThePayScreen) {
  const ProgramRun run = runProgram(
      "config 3.2.0_switch dorvik_velnoria_ios_appstore_switch\n" + std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await ￥158\n"
      "tap 支付宝支付\n"
      "tap 立即支付\n"
      "await alipay: payment waits\n"
      "quit\n",
      "VELNORIA_URL_SCHEMES=weixin ");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_EQ(find(out, "error:"), std::string::npos) << out;
  const auto chosen = find(out, "ok: tapped 支付宝支付\n");
  ASSERT_NE(chosen, std::string::npos) << out;
  EXPECT_NE(find(out, "text = '支付宝支付'>\n            <UIImageView: frame = (330 13; 25 25); image = 'thirdpay_select'>", chosen),
            std::string::npos) << out;
}

TEST_F(Program, TheOrderListShowsTheRowsOnScreenAndATapFindsARowByScrollingToIt) {
  std::string orders;
  for (int i = 1; i <= 40; ++i)
    orders += std::string(i == 1 ? "" : ",") + R"({"zjpayid":"ZJ)" + std::to_string(1000 + i) +
              R"(","ordertime":"t","paysucc":"1","bizname":"超级会员","month":"12"})";
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "user trial\n"
      "tap 立即试用\n"
      "wait 5\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "sandbox reply /phonepay/getOrder/ type=application/javascript callback({\"ret\":0,\"data\":[" + orders + "]})\n"
      "tap 订单列表\n"
      "await 订单号：ZJ1001\n"
      "expect-not 订单号：ZJ1030\n"
      "tap 订单号：ZJ1030\n"
      "expect 订单号：ZJ1030\n"
      "!tap 订单号：ZJ9999\n"
      "expect 订单号：ZJ1030\n"
      // The last row brings the list to its end: a swipe up moves nothing there, one down does.
      "tap 订单号：ZJ1040\n"
      "!swipe up\n"
      "swipe down\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  // The screens printed before the tap hold the orders on screen only: the header row and the
  // first eight.
  const auto tapped = find(out, "ok: tapped 订单号：ZJ1030\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  const std::string before = out.substr(0, tapped);
  EXPECT_NE(before.find("订单号：ZJ1008"), std::string::npos) << out;
  EXPECT_EQ(before.find("订单号：ZJ1009"), std::string::npos) << out;
  EXPECT_NE(find(out, "text = '订单号：ZJ1030'", tapped), std::string::npos) << out;
  // A text no row shows is refused after a look through the rows, and the list stays where it was.
  EXPECT_NE(find(out, "error: nothing to tap matches \"订单号：ZJ9999\"\n", tapped), std::string::npos) << out;
  EXPECT_NE(find(out, "error: the swipe up at 187.5,333.5 moved nothing\n", tapped), std::string::npos) << out;
}

TEST_F(Program, TheUsageHelpLinkInTheMainScreensTipOpensTheHelpPage) {
  services.updateState([](sandbox::LineState& s) { s.canUpgrade = false; });
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "tap 查看详情\n"
      "back\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto tip = find(out, "您的宽带不支持提速，查看详情");
  ASSERT_NE(tip, std::string::npos) << out;
  const auto tapped = find(out, "ok: tapped 查看详情\n", tip);
  ASSERT_NE(tapped, std::string::npos) << out;
  EXPECT_NE(find(out, "ok: back from KnowUseInfoViewController\n", tapped), std::string::npos) << out;
}

// ---------------------------------------------------------------- what the snapshots show

// The frame on the screen, in points (x, y, width, height), of the first view whose line holds
// `marker` in the view tree printed last before `before` in the output: each view's frame is in
// its superview, whose origin (less a scroll view's content offset) it adds to.
std::optional<std::array<double, 4>> frameOnScreen(const std::string& out, const std::string& marker, std::size_t before) {
  const std::size_t tree = out.rfind("<UIWindow: ", before);
  if (tree == std::string::npos) return std::nullopt;
  static const std::regex kFrame(R"(frame = \(([-0-9.e]+) ([-0-9.e]+); ([-0-9.e]+) ([-0-9.e]+)\))");
  static const std::regex kOffset(R"(contentOffset = \{([-0-9.e]+), ([-0-9.e]+)\})");
  struct Level {
    double x, y;  // where the view's content starts on the screen
  };
  std::vector<Level> levels;
  std::istringstream lines(out.substr(tree, before - tree));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line[indent] != '<') break;
    std::smatch f;
    if (!std::regex_search(line, f, kFrame)) continue;
    const std::size_t depth = indent / 2;
    levels.resize(depth);
    const double x = (depth ? levels.back().x : 0) + std::stod(f[1].str());
    const double y = (depth ? levels.back().y : 0) + std::stod(f[2].str());
    if (line.find(marker) != std::string::npos) return std::array<double, 4>{x, y, std::stod(f[3].str()), std::stod(f[4].str())};
    std::smatch o;
    const bool scrolls = std::regex_search(line, o, kOffset);
    levels.push_back({x - (scrolls ? std::stod(o[1].str()) : 0), y - (scrolls ? std::stod(o[2].str()) : 0)});
  }
  return std::nullopt;
}

// The snapshot a script wrote to FILE, with the frame of the view `marker` names in the screen
// printed before it (the script runs `screen` and then `snapshot FILE`).
struct Pictured {
  Snapshot snapshot;
  std::optional<std::array<double, 4>> frame;
};
Pictured pictured(const std::string& out, const std::string& file, const std::string& marker) {
  const std::size_t taken = out.find("ok: snapshot: " + file + "\n");
  return {Snapshot(file), taken == std::string::npos ? std::nullopt : frameOnScreen(out, marker, taken)};
}

// A code of dark characters on a pale ground shows one run of dark ink a character across the
// picture's frame. The characters' whole height is looked at (a W is one run only with its feet);
// the frame's edges are left out, where a rounded field clips the picture's corners and shows the
// dark screen behind them.
::testing::AssertionResult showsCode(const Pictured& p, const std::string& code) {
  if (!p.snapshot.read() || !p.frame) return ::testing::AssertionFailure() << "no snapshot or no such view";
  const auto runs = pictureink::inkedColumnRuns(p.snapshot.region(*p.frame, 0.03, 0.15, 0.92, 0.85),
                                                [&](int x, int y) { return p.snapshot.luminance(x, y) < 110; });
  if (runs.size() != code.size())
    return ::testing::AssertionFailure() << runs.size() << " runs of dark ink where the code " << code << " is";
  return ::testing::AssertionSuccess();
}

TEST_F(Program, ThePictureCodePromptsShowTheirCodes) {
  const std::string registration = home + "/registration.png", signIn = home + "/sign-in.png";
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      // Registration by mobile number: the gateway wants a picture code before it sends the SMS.
      "tap 注册\n"
      "type 请输入您的手机号码 13800138000\n"
      "type 请输入您的密码 abc12345\n"
      "sandbox reply sms {\"result\":409,\"verifyType\":\"M\"}\n"
      "tap 获取验证码\n"
      "wait 1\n"  // the prompt fades in
      "screen\n"
      "snapshot " + registration + "\n"
      "tap 取消\n"
      "back\n"
      // Sign-in: the member service wants the characters of a picture.
      "type 请输入您的岚舟账号 free_user\n"
      "type 请输入您的密码 free123456\n"
      "sandbox reply member / {\"errorCode\":6,\"errorDesc\":\"verify code needed\",\"errorIsRetry\":false,\"verifyType\":\"MEA\"}\n"
      "tap 岚舟账号登录\n"
      "wait 1\n"
      "screen\n"
      "snapshot " + signIn + "\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto gatewayCode = services.registerGateway().lastPictureCode();
  ASSERT_TRUE(gatewayCode) << run.output;
  EXPECT_TRUE(showsCode(pictured(run.output, registration, "<UIImageView: frame = (20 24; 100 40)"), gatewayCode->code))
      << run.output;
  const std::string verifyCode = services.verifyCodeService().charactersOf(services.verifyCodeService().lastKey());
  ASSERT_EQ(verifyCode.size(), 4u) << run.output;
  // The picture is the code row's button, beside its field.
  EXPECT_TRUE(showsCode(pictured(run.output, signIn, "<UIButton: frame = (221 0; 100 51)>"), verifyCode)) << run.output;
}

// White words on the screen's blue: a row through them crosses many strokes, where the bars that
// stood for them crossed one.
int wordStrokes(const Pictured& p, double left, double top, double right, double bottom) {
  if (!p.snapshot.read() || !p.frame) return -1;
  return pictureink::mostRunsInARow(p.snapshot.region(*p.frame, left, top, right, bottom),
                                    [&](int x, int y) { return p.snapshot.luminance(x, y) >= 200; });
}

TEST_F(Program, ArtworkThatStandsForWordsShowsWords) {
  const std::string page1 = home + "/guide1.png", page2 = home + "/guide2.png", page3 = home + "/guide3.png";
  const std::string mainScreen = home + "/main.png", about = home + "/about.png", store = home + "/store.png";
  // Each picture is taken a second after the step that shows it, once what moves has come to rest.
  auto look = [](const std::string& file) { return "wait 1\nscreen\nsnapshot " + file + "\n"; };
  const ProgramRun run = runProgram(look(page1) + "swipe left\n" + look(page2) + "swipe left\n" + look(page3) +
                                    "swipe left\n" + look(mainScreen) +
                                    "tap root_default_avator\n"
                                    "tap 关于墨桥\n" +
                                    look(about) +
                                    "back\n"
                                    "user trial\n"
                                    "tap 立即试用\n"
                                    "wait 5\n"
                                    "tap 立即开通\n"
                                    "await 立即购买\n" +
                                    look(store) + "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  struct Case {
    std::string file, marker;
    std::array<double, 4> part;  // of the picture: left, top, right, bottom
  };
  const std::vector<Case> cases = {
      // Each guide page's caption, under its figure.
      {page1, "image = 'guideview_first'", {0, 0.55, 1, 0.85}},
      {page2, "image = 'guideview_second'", {0, 0.55, 1, 0.85}},
      {page3, "image = 'guideview_third'", {0, 0.55, 1, 0.85}},
      // The product's name beside its mark.
      {mainScreen, "image = 'root_topimage'", {0, 0, 1, 1}},
      {about, "image = 'about_topimage'", {0, 0, 1, 1}},
      // The membership's name beside its badge (the order list's link lies below it).
      {store, "image = 'memberPay_TopImage_velnoria'", {0.4, 0.2, 1, 0.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    const Pictured p = pictured(out, c.file, c.marker);
    ASSERT_TRUE(p.snapshot.read() && p.frame) << out;
    EXPECT_GE(wordStrokes(p, c.part[0], c.part[1], c.part[2], c.part[3]), 6);
  }
}

// Which way a chevron points: the rows at its tip are narrow, those at its arms wide.
std::string chevronWay(const Pictured& p) {
  if (!p.snapshot.read() || !p.frame) return "(not pictured)";
  // The picture lies in the middle of its button, clear of the field's rounded corners.
  const auto r = p.snapshot.region(*p.frame, 0.2, 0.2, 0.8, 0.8);
  std::vector<int> spreads;  // the ink's width on each row that has ink, top to bottom
  for (int y = r.y0; y < r.y1; ++y) {
    int first = -1, last = -1;
    for (int x = r.x0; x < r.x1; ++x)
      if (p.snapshot.luminance(x, y) < 200) {  // the grey arrow on the light field
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) spreads.push_back(last - first);
  }
  if (spreads.size() < 4) return "(no chevron)";
  const std::size_t third = spreads.size() / 3;
  int top = 0, bottom = 0;
  for (std::size_t i = 0; i < third; ++i) {
    top += spreads[i];
    bottom += spreads[spreads.size() - 1 - i];
  }
  return top < bottom ? "up" : top > bottom ? "down" : "(level)";
}

// The account list's drop-down arrow points up while the list is open and down once it is closed
// (at the screen's start it shows the list's open arrow, as it always has).
TEST_F(Program, TheAccountListsArrowPointsTheWayTheListGoes) {
  const std::string start = home + "/start.png", open = home + "/open.png", closed = home + "/closed.png";
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      "type 请输入您的岚舟账号 free_user\n"
      "type 请输入您的密码 free123456\n"
      "tap 岚舟账号登录\n"
      "wait 2\n"
      "user none\n"
      // A remembered account: the sign-in screen offers the list.
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      "wait 1\nscreen\nsnapshot " + start + "\n"
      "tap login_up\n"
      "wait 1\nscreen\nsnapshot " + open + "\n"
      "tap login_up\n"
      "wait 1\nscreen\nsnapshot " + closed + "\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(chevronWay(pictured(run.output, start, "image = 'login_up'")), "up") << run.output;
  EXPECT_EQ(chevronWay(pictured(run.output, open, "image = 'login_up'")), "up") << run.output;
  EXPECT_EQ(chevronWay(pictured(run.output, closed, "image = 'login_down'")), "down") << run.output;
}

// The web sign-in page's loading overlay, while the page's answer is held: a spinning indicator in
// the middle of the page under the navigation bar, the label right under it, both drawn.
TEST_F(Program, TheWebSignInPagesLoadingOverlaySpinsInTheMiddleOfThePage) {
  const std::string file = home + "/loading.png";
  const ProgramRun run = runProgram(std::string(kCloseGuide) +
                                    "tap root_default_avator\n"
                                    "tap 登录岚舟账号\n"
                                    "tap 联合账号登录\n"
                                    "sandbox hold web-login\n"
                                    "tap 人人网\n"
                                    "wait 1\n"
                                    "screen\n"
                                    "snapshot " + file + "\n"
                                    "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto spinner = pictured(out, file, "<UIActivityIndicatorView: ");
  const auto label = pictured(out, file, "text = '加载中...'");
  const auto page = pictured(out, file, "<UIWebView: ");
  ASSERT_TRUE(spinner.frame && label.frame && page.frame && spinner.snapshot.read()) << out;
  EXPECT_NE(find(out, "<UIActivityIndicatorView: frame = (169 269; 37 37); animating>\n"), std::string::npos) << out;
  const auto [sx, sy, sw, sh] = *spinner.frame;
  const auto [lx, ly, lw, lh] = *label.frame;
  const auto [px, py, pw, ph] = *page.frame;
  EXPECT_EQ(py, 64) << "the page lies under the navigation bar";
  // The two stand together in the middle of the page: the spinner centred across it, the label
  // 8 points under the spinner and as wide as the page, their middle the page's.
  EXPECT_NEAR(sx + sw / 2, px + pw / 2, 0.5);
  EXPECT_NEAR(ly, sy + sh + 8, 0.5);
  EXPECT_NEAR(lx, px, 0.5);
  EXPECT_NEAR(lw, pw, 0.5);
  EXPECT_NEAR((sy + ly + lh) / 2, py + ph / 2, 0.5);
  // Drawn: the spokes are light ink on the dark overlay where the spinner is, and none in a place
  // of its size above it; the label's words lie within their frame, centred.
  const Snapshot& picture = spinner.snapshot;
  auto light = [&](int x, int y) { return picture.luminance(x, y) >= 120; };
  EXPECT_GE(pictureink::inkedColumnRuns(picture.region(*spinner.frame), light, 2, 0).size(), 3u);
  EXPECT_TRUE(pictureink::inkedColumnRuns(picture.region({sx, sy - 2 * sh, sw, sh}), light).empty());
  const auto words = pictureink::inkedColumnRuns(picture.region(*label.frame), light);
  ASSERT_FALSE(words.empty());
  const double left = words.front().first / picture.scale, right = (words.back().second + 1) / picture.scale;
  EXPECT_NEAR((left + right) / 2, lx + lw / 2, 3) << left << " to " << right;
}

// With ten remembered accounts the sign-in screen's list scrolls; a row's button wholly in sight
// is tapped where it shows, the list scrolled away from its top staying where it is.
TEST_F(Program, ARowsButtonInSightIsTappedWhereverTheAccountListStands) {
  std::string accounts;
  for (int i = 1; i <= 10; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "old%02d", i);
    accounts += std::string(i == 1 ? "" : ",") + R"({"m":{"constant_login_account":{"s":")" + name + R"("}}})";
  }
  std::filesystem::create_directories(home + "/Library/Preferences");
  std::ofstream(home + "/Library/Preferences/com.dorvik.velnoria.defaults")
      << R"({"m":{"constant_login_accountpassword_arr":{"a":[)" << accounts << "]}}}";
  const std::string picture = home + "/list.png";
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "tap 登录岚舟账号\n"
      "wait 1\n"
      "tap login_up\n"
      "tap old03\n"
      "tap login_down\n"
      "wait 1\n"
      "snapshot " + picture + "\n"
      "tap #1003\n"
      "wait 1\n"
      "screen\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  // The list was scrolled down two rows to old03, and stays there.
  const auto reopened = find(out, "ok: tapped login_down\n");
  ASSERT_NE(reopened, std::string::npos) << out;
  EXPECT_NE(find(out, "contentSize = {321, 510}; contentOffset = {0, 102}>", reopened), std::string::npos) << out;
  const auto tapped = find(out, "ok: tapped #1003\n", reopened);
  ASSERT_NE(tapped, std::string::npos) << out;
  EXPECT_EQ(find(out, "contentOffset = {0, 152}"), std::string::npos) << out;
  EXPECT_NE(find(out, "text = 'old04'; placeholder = '请输入您的岚舟账号'", tapped), std::string::npos) << out;
  EXPECT_TRUE(readSnapshot(picture).read());
}

// A finger on the navigation bar beside the back button's box (above or below it, within a
// finger's 44 points) goes back, as the console's tap at that point does; the bar's title is no
// item.
TEST_F(Program, ATapOnTheBarBesideTheBackButtonsBoxGoesBack) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap root_default_avator\n"
      "wait 1\n"
      "tap 关于墨桥\n"
      "wait 1\n"
      "!tap 187,42\n"
      "tap 30,62\n"
      "wait 1\n"
      "expect-not 关于墨桥\n"
      "tap root_default_avator\n"
      "wait 1\n"
      "tap 关于墨桥\n"
      "wait 1\n"
      "tap 20,22\n"
      "wait 1\n"
      "expect-not 关于墨桥\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto title = find(out, "error: nothing to tap matches \"187,42\" (the finger lands on UINavigationBar, which answers no tap)\n");
  ASSERT_NE(title, std::string::npos) << out;
  const auto below = find(out, "ok: tapped UIButton at 30,62\n", title);
  EXPECT_NE(find(out, "ok: tapped UIButton at 20,22\n", below), std::string::npos) << out;
}

// A package order paid without an account and never credited (its device registration failed) is
// credited when the store screen opens for a user who signed in since, with the reaction of any
// recharge: the toast, the membership asked again and the screen gone 3 s later.
TEST_F(Program, AKeptPackageOrderCreditedWhenTheStoreOpensIsAnnouncedAndTheScreenLeaves) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap 立即试用\n"
      "wait 305\n"
      "tap 立即开通\n"
      "await 立即购买\n"
      "tap 立即购买\n"
      "tap 确定\n"
      "await purchasing\n"
      "sandbox reply register {\"result\":402}\n"
      "store approve\n"
      "wait 1\n"
      "back\n"
      "user trial\n"
      "wait 1\n"
      // The crediting's answers may still be on their way when the tap has settled; its toast may
      // give way to the next one within the tap: await sees what the tap brought too.
      "tap 立即开通\n"
      "await 购买成功\n"
      "wait 4\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  std::vector<sandbox::PayOrder> packages;
  for (const auto& o : services.payService().orders())
    if (o.kind == sandbox::PayOrderKind::Package) packages.push_back(o);
  ASSERT_EQ(packages.size(), 1u) << out;
  EXPECT_TRUE(packages[0].recharged);
  EXPECT_EQ(packages[0].userId, sandbox::MemberService::kNonMemberUserId);
  const auto opened = out.rfind("ok: tapped 立即开通\n");
  ASSERT_NE(opened, std::string::npos) << out;
  // Both toasts, in the order they came, however close together: the purchase announced, then
  // the membership the user information brings.
  const auto bought = find(out, "toast: 购买成功\n", opened);
  ASSERT_NE(bought, std::string::npos) << out.substr(opened);
  EXPECT_NE(find(out, "toast: 登录成功，您是墨桥会员\n", bought), std::string::npos) << out.substr(opened);
  EXPECT_NE(find(out, "ok: \"购买成功\" shows\n", bought), std::string::npos) << out.substr(opened);
  // Gone after the wait: the last screen printed has no store screen.
  const auto waited = find(out, "ok: the clock moves 4 s on", opened);
  ASSERT_NE(waited, std::string::npos) << out;
  const auto last = out.rfind("<UIWindow: ");
  ASSERT_GT(last, waited) << out;
  EXPECT_EQ(find(out, "立即购买", last), std::string::npos) << out.substr(last);
}

// The control path answers a body nested deeper than its reader reads as any bad body: refused
// with its reason, and the console goes on.
TEST_F(Program, ASandboxReplyNestedTooDeepIsRefusedWithItsReason) {
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  const ProgramRun run = runProgram("!sandbox reply /v2/upgrade " + deep + "\n"
                                    "sandbox reply /v2/upgrade {\"errno\": 0}\n"
                                    "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(find(run.output, "error: the body is declared application/json but is not JSON (Exceeded stackLimit"),
            std::string::npos)
      << run.output;
  EXPECT_NE(find(run.output, "ok: queued a reply for /v2/upgrade\n"), std::string::npos) << run.output;
}

// A page whose script throws an error with a "message" getter that never returns (the web
// sign-in page of a partner account): reading the error is stopped by the script budget as the
// script would be, the page's load fails and the application answers the next command. Typed one
// command at a time, so that a hang shows as a command without its result.
TEST_F(Program, APageWhoseErrorNeverGivesItsMessageFailsItsLoadAndTheApplicationGoesOn) {
  ProgramSession session(home, control.baseURL());
  session.type(std::string(kCloseGuide) + "tap root_default_avator\ntap 登录岚舟账号\ntap 联合账号登录");
  session.type(
      "sandbox reply web-login type=text/html <html><body><script>var e=new Error('x');"
      "Object.defineProperty(e,'message',{get:function(){while(true){}}});throw e;</script></body></html>");
  const std::string page = session.type("tap 人人网");
  EXPECT_NE(find(page, "ok: tapped 人人网\n"), std::string::npos) << page;
  // A hang never reports the stop (the session then ends the program).
  ASSERT_NE(find(page, ": ran past its time budget of 2 s (RangeError: execution timeout)\n"), std::string::npos) << page;
  EXPECT_NE(find(page, "toast: 第三方登录失败\n"), std::string::npos) << page;
  const std::string next = session.type("expect 人人网");
  EXPECT_NE(find(next, "ok: \"人人网\" is on the screen\n"), std::string::npos) << next;
  EXPECT_EQ(session.quit(), 0) << session.everything();
}

// Each state of the main screen is printed as it comes, however soon the next one follows: the
// stop's recover is answered at once, and the main screen's fall back (1004) still shows before
// the line is back to normal (1005), with what the screen showed then.
TEST_F(Program, EachStateOfTheMainScreenIsPrintedInOrderHoweverSoonTheNextFollows) {
  const ProgramRun run = runProgram(std::string(kCloseGuide) + "user member\ntap 停止加速\nexpect state 1004\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto tapped = find(out, "ok: tapped 停止加速\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  const auto fallingBack = find(out, "== state 1004, dial 2, 20 / 50 Mbit/s, sped up ==\n", tapped);
  ASSERT_NE(fallingBack, std::string::npos) << out.substr(tapped);
  EXPECT_NE(find(out, "== state 1005, dial 2, 20 / 50 Mbit/s ==\n", fallingBack), std::string::npos) << out.substr(tapped);
  EXPECT_NE(find(out, "ok: \"state 1004\" showed during the last command\n", fallingBack), std::string::npos) << out;
  EXPECT_FALSE(services.state().upgraded) << out;
}

// A toast is on the screen as long as it is drawn: it fades in, stays a second and fades out,
// and only the end of its fade-out takes it out of the picture. Six tenths of a second in (its
// fade-out already set, waiting for its delay) `screen` lists it, `expect` finds it and the
// snapshot draws its dark panel; the line that it is gone comes with the move that ends its
// fade-out, so expect-gone passes after that move and expect-not, which also reads what the move
// showed, does not. A second run shows expect-not refusing its text while it is drawn.
TEST_F(Program, AToastIsOnTheScreenWhileItIsDrawnAndGoneOnceItsFadeEnds) {
  const std::string picture = home + "/toast.png";
  const std::string copied = "已复制官方微信到剪切版";
  const std::string toAbout = "tap root_default_avator\nwait 1\ntap 关于墨桥\nwait 1\n";
  const ProgramRun run = runProgram("tap guideview_unpressbutton\n" + toAbout + "tap 微信\nwait 0.6\nscreen\nsnapshot " +
                                    picture + "\nexpect " + copied + "\nwait 1.6\nexpect-gone " + copied + "\n!expect-not " +
                                    copied + "\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto tapped = find(out, "ok: tapped 微信\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  EXPECT_NE(find(out, "toast: " + copied + "\n", tapped), std::string::npos) << out.substr(tapped);
  const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", tapped);
  ASSERT_NE(listed, std::string::npos) << out;
  const std::string screen = out.substr(listed, find(out, "\nok: snapshot: ", listed) - listed);
  std::smatch frame;
  ASSERT_TRUE(std::regex_search(screen, frame, std::regex("<ToastView: frame = \\(([0-9.]+) ([0-9.]+); ([0-9.]+) ([0-9.]+)\\)")))
      << screen;
  EXPECT_NE(find(screen, "text = '" + copied + "'"), std::string::npos) << screen;
  EXPECT_NE(find(out, "ok: \"" + copied + "\" is on the screen\n", listed), std::string::npos) << out.substr(listed);
  const auto moved = find(out, "ok: the clock moves 1.6 s on\n", listed);
  ASSERT_NE(moved, std::string::npos) << out.substr(listed);
  EXPECT_EQ(find(out, "toast gone: ", tapped), find(out, "toast gone: " + copied + "\n", moved)) << out.substr(tapped);
  const auto gone = find(out, "ok: \"" + copied + "\" is not on the screen now\n", moved);
  EXPECT_NE(gone, std::string::npos) << out.substr(moved);
  EXPECT_NE(find(out, "error: expect-not \"" + copied + "\": it showed during the last command\n", gone), std::string::npos)
      << out.substr(moved);
  const Snapshot shot(picture);
  ASSERT_TRUE(shot.read()) << out;
  const double x = std::stod(frame[1]) + 4, y = std::stod(frame[2]) + std::stod(frame[4]) / 2;
  const auto p = shot.at(x, y);
  EXPECT_LT(pictureink::luminance(p.r, p.g, p.b), 90) << "the toast's dark panel at " << x << "," << y;

  const ProgramRun drawn = runProgram(toAbout + "tap 微信\nwait 0.6\nexpect-not " + copied + "\nquit\n");
  EXPECT_EQ(drawn.status, 1) << drawn.output;
  EXPECT_NE(find(drawn.output, "expect-not \"" + copied + "\": it is on the screen\n"), std::string::npos) << drawn.output;
}

// expect-not is the opposite of expect: after a command in which a toast came and went, expect
// finds its text and expect-not ends the script; expect-gone passes, the text being off the screen
// now. So a script can assert that a command put up no toast.
TEST_F(Program, ExpectNotFailsOnWhatTheLastCommandShowedAndExpectGoneLooksAtTheScreenAlone) {
  const std::string copied = "已复制官方微信到剪切版";
  const ProgramRun run = runProgram("tap guideview_unpressbutton\ntap root_default_avator\nwait 1\ntap 关于墨桥\nwait 1\n"
                                    "tap 微信\nwait 3\nexpect " + copied + "\nexpect-gone " + copied + "\nexpect-not " + copied +
                                    "\nquit\n");
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string& out = run.output;
  const auto moved = find(out, "ok: the clock moves 3 s on\n");
  ASSERT_NE(moved, std::string::npos) << out;
  const auto came = find(out, "toast: " + copied + "\n");
  EXPECT_LT(came, moved) << out;
  EXPECT_NE(find(out, "toast gone: " + copied + "\n", moved), std::string::npos) << out.substr(moved);
  const auto showed = find(out, "ok: \"" + copied + "\" showed during the last command\n", moved);
  ASSERT_NE(showed, std::string::npos) << out.substr(moved);
  const auto gone = find(out, "ok: \"" + copied + "\" is not on the screen now\n", showed);
  ASSERT_NE(gone, std::string::npos) << out.substr(showed);
  EXPECT_NE(find(out, "/script.txt:10: expect-not \"" + copied + "\": it showed during the last command\n", gone),
            std::string::npos)
      << out.substr(gone);
  EXPECT_EQ(find(run.echoed, "> quit"), std::string::npos) << "the script ended there";
}

// The sandbox dates each request by the application's clock as it stood when the request went
// out: the member keep-alives sent on the way through `wait 600` carry their own steps' times,
// 300 s apart, not the end of the move.
TEST_F(Program, ARequestSentWithinAMoveIsDatedByItsStep) {
  const ProgramRun run = runProgram(std::string(kCloseGuide) + "user member\nwait 600\nsandbox requests member\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  auto seconds = [](const std::string& date) {
    std::tm t{};
    std::sscanf(date.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
  };
  std::smatch end;
  ASSERT_TRUE(std::regex_search(out, end, std::regex("the clock stands at ([0-9-]+ [0-9:]+)\n"))) << out;
  std::vector<long long> keptAlive;
  const std::regex line("\n([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}) member#[0-9]+ POST / \\([^\n]*cmdID=11[,)]");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    keptAlive.push_back(seconds((*it)[1]));
  ASSERT_GE(keptAlive.size(), 2u) << out;
  for (std::size_t i = 1; i < keptAlive.size(); ++i) EXPECT_NEAR(keptAlive[i] - keptAlive[i - 1], 300, 1) << out;
  EXPECT_LE(keptAlive.back(), seconds(end[1])) << out;
  EXPECT_GE(keptAlive.back(), seconds(end[1]) - 300) << out;
}

// The expectations look at what the application showed, never at the console's own words: the
// result line of a tap ("ok: tapped 立即试用"), a note about a held request ("not waiting for
// ...: the sandbox holds its answer") and the sandbox's answers are printed and not kept. A
// failed expect names the line of the last command's own words that held its text; what a
// command that only looks printed (the sandbox's state) is not kept even for that.
TEST_F(Program, AnExpectationFindsNothingInTheConsolesOwnWords) {
  const ProgramRun run = runProgram("tap guideview_unpressbutton\nsandbox hold /v2/query_try_info\ntap 立即试用\n"
                                    "expect-gone 立即试用\n!expect 立即试用\n!expect sandbox holds\nsandbox\n"
                                    "!expect trials_left\n!await trials_left\nsandbox release /v2/query_try_info\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto note = find(out, "the sandbox holds its answer");
  ASSERT_NE(note, std::string::npos) << out;
  const auto noteStart = out.rfind('\n', note) + 1;
  const std::string noteLine = out.substr(noteStart, out.find('\n', note) - noteStart);
  ASSERT_EQ(noteLine.rfind("not waiting for GET ", 0), 0u) << noteLine;
  const std::string notShown = ": not on the screen, nor shown during the last command";
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"expect \"立即试用\"", "; it stood only in the console's own words: \"ok: tapped 立即试用\""},
      {"expect \"sandbox holds\"", "; it stood only in the console's own words: \"" + noteLine + "\""},
      {"expect \"trials_left\"", ""},
  };
  for (const auto& [expectation, ownWords] : refused)
    EXPECT_NE(find(out, "error: " + expectation + notShown + ownWords + "\n", note), std::string::npos)
        << expectation << "\n" << out.substr(note);
  EXPECT_NE(find(out, "\"trials_left\":"), std::string::npos) << "the sandbox's answer is printed: " << out;
}

// A command that only looks (snapshot, screen, help, the expectations) leaves what the last
// command that did something showed: the toast that the move took away is still found after them.
TEST_F(Program, ACommandThatOnlyLooksLeavesWhatTheLastCommandShowed) {
  const std::string copied = "已复制官方微信到剪切版";
  const ProgramRun run = runProgram("tap guideview_unpressbutton\ntap root_default_avator\nwait 1\ntap 关于墨桥\nwait 1\n"
                                    "tap 微信\nwait 3\nsnapshot " + home + "/about.png\nscreen\nhelp expect\n"
                                    "expect-not 不会出现的字\nexpect " + copied + "\nexpect-gone " + copied + "\n!expect-not " +
                                    copied + "\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto gone = find(out, "toast gone: " + copied + "\n");
  ASSERT_NE(gone, std::string::npos) << out;
  EXPECT_NE(find(out, "ok: \"" + copied + "\" showed during the last command\n", gone), std::string::npos)
      << out.substr(gone);
}

// An `opened:` or `store:` line is printed with the console's hint in brackets (which
// application opens the URL, how the buyer answers), but the record keeps what the application
// did: the URL opened, the transaction waiting. expect finds those, and refuses the hint, naming
// the line where it stood.
TEST_F(Program, TheRecordKeepsWhatTheApplicationDidAndNotTheConsolesHint) {
  const std::string ownWords = ": not on the screen, nor shown during the last command; it stood only in the "
                               "console's own words: ";
  const ProgramRun about = runProgram("tap guideview_unpressbutton\ntap root_default_avator\nwait 1\ntap 关于墨桥\n"
                                      "wait 1\ntap 微信\nexpect opened: weixin://\n!expect no application on the handset\n"
                                      "quit\n");
  ASSERT_EQ(about.status, 0) << about.output;
  const std::string openedLine = "opened: weixin:// (no application on the handset opens it)";
  const auto opened = find(about.output, "ok: tapped 微信\n" + openedLine + "\n");
  ASSERT_NE(opened, std::string::npos) << about.output;
  const auto found = find(about.output, "ok: \"opened: weixin://\" showed during the last command\n", opened);
  ASSERT_NE(found, std::string::npos) << about.output.substr(opened);
  EXPECT_NE(find(about.output, "error: expect \"no application on the handset\"" + ownWords + "\"" + openedLine + "\"\n",
                 found),
            std::string::npos)
      << about.output.substr(found);

  // The first-run guide was closed in the run before.
  const ProgramRun store = runProgram("user trial\ntap 立即试用\nwait 5\ntap 立即开通\nawait 立即购买\ntap 立即购买\n"
                                      "expect waits for the buyer\n!expect store approve\nquit\n");
  ASSERT_EQ(store.status, 0) << store.output;
  std::smatch waits;
  ASSERT_TRUE(std::regex_search(store.output, waits,
                                std::regex("\nstore: [0-9]+ [a-z0-9.]+ waits for the buyer \\(store approve \\| store "
                                           "fail CODE \\| store defer\\)\n")))
      << store.output;
  const std::string waitsLine = waits.str().substr(1, waits.length() - 2);
  const auto said = static_cast<std::size_t>(waits.position(0));
  const auto kept = find(store.output, "ok: \"waits for the buyer\" showed during the last command\n", said);
  ASSERT_NE(kept, std::string::npos) << store.output.substr(said);
  EXPECT_NE(find(store.output, "error: expect \"store approve\"" + ownWords + "\"" + waitsLine + "\"\n", kept),
            std::string::npos)
      << store.output.substr(kept);
}

// A refused command changes nothing: like a command that only looks, it leaves the record of the
// last command that did something and adds what appeared while it ran. The toast that `wait 3`
// took away is still found after a refused tap; a toast that goes while a refused swipe moves the
// clock is found beside what the wait before it showed (the toast still up).
TEST_F(Program, ARefusedCommandKeepsWhatTheLastCommandShowedAndAddsWhatCameDuringIt) {
  const std::string copied = "已复制官方微信到剪切版";
  const ProgramRun run = runProgram("tap guideview_unpressbutton\ntap root_default_avator\nwait 1\ntap 关于墨桥\nwait 1\n"
                                    "tap 微信\nwait 3\n!tap 不存在的按钮\nexpect " + copied + "\n"
                                    "tap 微信\nwait 1.6\n!swipe up\nexpect <ToastView\nexpect toast gone: " + copied +
                                    "\nexpect-gone <ToastView\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto refusedTap = find(out, "error: nothing to tap matches \"不存在的按钮\"\n");
  ASSERT_NE(refusedTap, std::string::npos) << out;
  EXPECT_NE(find(out, "ok: \"" + copied + "\" showed during the last command\n", refusedTap), std::string::npos)
      << out.substr(refusedTap);
  // The toast goes while the refused swipe runs, not before it.
  const auto refusedSwipe = find(out, "error: the swipe up at ", refusedTap);
  ASSERT_NE(refusedSwipe, std::string::npos) << out.substr(refusedTap);
  EXPECT_EQ(find(out, "toast gone: " + copied + "\n", find(out, "ok: tapped 微信\n", refusedTap)),
            find(out, "toast gone: " + copied + "\n", refusedSwipe))
      << out.substr(refusedTap);
  const auto up = find(out, "ok: \"<ToastView\" showed during the last command\n", refusedSwipe);
  ASSERT_NE(up, std::string::npos) << out.substr(refusedSwipe);
  EXPECT_NE(find(out, "ok: \"toast gone: " + copied + "\" showed during the last command\n", up), std::string::npos)
      << out.substr(up);
}

// A view on its way in is on the screen from the moment it is put up, before the clock moves: the
// sign-in's progress overlay (its answer held) and a toast are listed by `screen` and found by
// `expect` after it.
TEST_F(Program, AViewOnItsWayInIsOnTheScreenAtOnce) {
  const ProgramRun signIn = runProgram(std::string(kCloseGuide) +
                                       "tap root_default_avator\n"
                                       "tap 登录岚舟账号\n"
                                       "type 请输入您的岚舟账号 free_user\n"
                                       "type 请输入您的密码 free123456\n"
                                       "sandbox hold member /\n"
                                       "tap 岚舟账号登录\n"
                                       "expect 登录中...\n"
                                       "screen\n"
                                       "expect 登录中...\n"
                                       "quit\n");
  ASSERT_EQ(signIn.status, 0) << signIn.output;
  const auto tapped = find(signIn.output, "ok: tapped 岚舟账号登录\n");
  ASSERT_NE(tapped, std::string::npos) << signIn.output;
  const auto listed = find(signIn.output, "ok: the screen, its views that take touches numbered\n", tapped);
  ASSERT_NE(listed, std::string::npos) << signIn.output.substr(tapped);
  const std::string screen = signIn.output.substr(listed);
  EXPECT_NE(find(screen, "<ProgressOverlay: frame = (0 0; 375 667)>\n"), std::string::npos) << screen;
  EXPECT_NE(find(screen, "ok: \"登录中...\" is on the screen\n"), std::string::npos) << screen;

  // The first-run guide was closed in the run before.
  const std::string copied = "已复制官方微信到剪切版";
  const ProgramRun toast = runProgram("tap root_default_avator\nwait 1\ntap 关于墨桥\nwait 1\ntap 微信\nscreen\nexpect " +
                                      copied + "\nquit\n");
  ASSERT_EQ(toast.status, 0) << toast.output;
  const auto shown = find(toast.output, "ok: the screen, its views that take touches numbered\n");
  ASSERT_NE(shown, std::string::npos) << toast.output;
  EXPECT_NE(find(toast.output, "text = '" + copied + "'>\n", shown), std::string::npos) << toast.output.substr(shown);
  EXPECT_NE(find(toast.output, "ok: \"" + copied + "\" is on the screen\n", shown), std::string::npos)
      << toast.output.substr(shown);
}

// `back` asked while the developer menu is being presented (`send` does not move the clock) lets
// the presentation end, then dismisses the menu for real: `screen` numbers none of its rows after
// it. On the main screen, with nothing presented, `back` is refused.
TEST_F(Program, BackWhileAScreenIsBeingPresentedDismissesItOnceItIsIn) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "send root showDevelopperUI\n"
      "back\n"
      "wait 5\n"
      "screen\n"
      "!back\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto back = find(out, "ok: dismissed UINavigationController\n");
  ASSERT_NE(back, std::string::npos) << out;
  const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", back);
  ASSERT_NE(listed, std::string::npos) << out.substr(back);
  const auto refused = find(out, "error: nothing to go back from: UINavigationController is the first screen\n", listed);
  ASSERT_NE(refused, std::string::npos) << out.substr(listed);
  const std::string screen = out.substr(listed, refused - listed);
  EXPECT_EQ(find(screen, "text = '内购'"), std::string::npos) << screen;
  EXPECT_NE(find(screen, "title = '立即试用'; tag = 101> [button]"), std::string::npos) << screen;
}

// A swipe asked while the about page is still being pushed (a tap does not move the clock) lands
// once the push has ended, where the page then stands: the page has nothing to scroll, so both
// swipes are refused, and each leaves its scroll area at its rest below the bar, {0, -64}.
TEST_F(Program, ASwipeDuringAPushIsRefusedAndLeavesThePageAtItsRestBothTimes) {
  const ProgramRun run = runProgram(
      "user member\n"
      "tap guideview_unpressbutton\n"
      "wait 5\n"
      "tap root_default_avator\n"
      "wait 1\n"
      "tap 关于墨桥\n"
      "!swipe up 版本\n"
      "screen\n"
      "wait 1\n"
      "!swipe up 版本\n"
      "screen\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  std::size_t at = find(out, "ok: tapped 关于墨桥\n");
  ASSERT_NE(at, std::string::npos) << out;
  for (int swipe = 1; swipe <= 2; ++swipe) {
    SCOPED_TRACE(swipe);
    const auto refused = find(out, "error: the swipe up at 46,306 moved nothing\n", at);
    ASSERT_NE(refused, std::string::npos) << out.substr(at);
    const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", refused);
    ASSERT_NE(listed, std::string::npos) << out.substr(refused);
    const auto end = find(out, "\n> ", listed);
    const std::string screen = out.substr(listed, end - listed);
    EXPECT_NE(find(screen, "<UIScrollView: frame = (0 0; 375 667); contentSize = {0, 0}; contentOffset = {0, -64}>"),
              std::string::npos)
        << screen;
    at = listed;
  }
}

// A tap while the developer menu is being presented (`send` does not move the clock) lets the
// presentation end, then touches: Close dismisses the menu for real, and `screen` lists nothing of
// it after.
TEST_F(Program, ATapDuringAPresentationLetsItEndThenTouches) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "send root showDevelopperUI\n"
      "tap Close\n"
      "wait 2\n"
      "screen\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto tapped = find(out, "ok: tapped Close\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", tapped);
  ASSERT_NE(listed, std::string::npos) << out.substr(tapped);
  const std::string screen = out.substr(listed);
  EXPECT_EQ(find(screen, "'Close'"), std::string::npos) << screen;
  EXPECT_NE(find(screen, "title = '立即试用'; tag = 101> [button]"), std::string::npos) << screen;
}

// A push asked while the developer menu is still being presented lands under the menu; once the
// presentation has ended nothing is left on its way in or out: Close taps, the pushed page is
// there to go back from, and a later push and pop work.
TEST_F(Program, APushBegunUnderAPresentationLeavesTheScreenTouchable) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "user member\n"
      "send root showDevelopperUI\n"
      "send root onPressMeasureNet\n"
      "tap Close\n"
      "wait 1\n"
      "expect-gone Close\n"
      "back\n"
      "tap root_default_avator\n"
      "wait 1\n"
      "tap 关于墨桥\n"
      "wait 1\n"
      "back\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  std::size_t at = 0;
  for (const char* said : {"ok: tapped Close\n", "ok: back from MeasurNetViewController\n", "ok: tapped 关于墨桥\n",
                           "ok: back from AboutViewController\n"}) {
    at = find(out, said, at);
    ASSERT_NE(at, std::string::npos) << said << "\n" << out;
  }
  EXPECT_EQ(find(out, "still being"), std::string::npos) << out;
}

// A `send` during whose call the platform refuses to present, dismiss or push answers with the
// platform's refusal and its reason, not with the message's answer.
TEST_F(Program, ASendThatThePlatformRefusesAnswersWithTheRefusal) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "send root showDevelopperUI\n"
      "wait 1\n"
      "tap Close\n"
      "!send root showDevelopperUI\n"
      "wait 1\n"
      "send root showDevelopperUI\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  const auto refused = find(out,
                            "error: root showDevelopperUI: the platform refused to present UINavigationController on "
                            "UINavigationController (a dismissal is under way)\n");
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_NE(find(out, "ok: root showDevelopperUI => ", refused), std::string::npos) << "once the dismissal has ended\n" << out;
}

// The keyboard's commands wait as the touches do: `type`, `clear` and `return` asked while the
// feedback page is still being pushed answer once the push has ended, the side bar it leaves gone.
TEST_F(Program, TypeClearAndReturnLetAPushUnderWayEndFirst) {
  std::string script = kCloseGuide;
  for (const char* keys : {"type 其他问题或建议 很卡", "clear 其他问题或建议", "return 其他问题或建议"})
    script += std::string("tap root_default_avator\ntap 我要吐槽\n") + keys + "\nexpect-gone 开通墨桥会员\nback\n";
  const ProgramRun run = runProgram(script + "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  std::size_t at = 0;
  for (const char* said : {"ok: 其他问题或建议 reads \"很卡\"\n", "ok: 其他问题或建议 reads \"\"\n",
                           "ok: return pressed in 其他问题或建议\n"}) {
    at = find(out, said, at);
    ASSERT_NE(at, std::string::npos) << said << "\n" << out;
  }
}

// A swipe up at the end of a list of sixty orders, reached by a tap on its last row, moves
// nothing: it is refused at once, while the sign-in's toast is still on the screen (`await` has
// kept the clock still since), as it is a second later, once the toast has gone.
TEST_F(Program, ASwipeAtAListsEndIsRefusedWhetherOrNotAToastIsStillShown) {
  std::string orders;
  for (int i = 1; i <= 60; ++i) {
    char order[200];
    std::snprintf(order, sizeof order,
                  R"(%s{"zjpayid":"PO-%04d","ordertime":"2016-01-%02d 10:00:00","paysucc":"%s","bizname":"墨桥会员","month":"%d"})",
                  i == 1 ? "" : ",", i, 2 + (i - 1) % 27, i % 3 == 0 ? "0" : "1", i % 12 + 1);
    orders += order;
  }
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "user trial\n"
      "tap 50,65\n"
      "tap 开通墨桥会员\n"
      "await 产品会员6个月\n"
      "sandbox reply /phonepay/getOrder/ type=application/javascript callback({\"ret\":0,\"msg\":\"ok\",\"data\":[" +
      orders + "]})\n"
      "tap 订单列表\n"
      "await PO-0001\n"
      "tap 订单号：PO-0060\n"
      "!swipe up\n"
      "wait 1\n"
      "!swipe up\n"
      "swipe down\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto tapped = find(out, "ok: tapped 订单号：PO-0060\n");
  ASSERT_NE(tapped, std::string::npos) << out;
  const std::string refusal = "error: the swipe up at 187.5,333.5 moved nothing\n";
  const auto first = find(out, refusal, tapped);
  ASSERT_NE(first, std::string::npos) << out.substr(tapped);
  EXPECT_NE(find(out.substr(tapped, first - tapped), "text = '登录成功，您是非会员'"), std::string::npos)
      << "the toast is on the screen when the first swipe comes\n" << out.substr(tapped, first - tapped);
  EXPECT_NE(find(out, refusal, first + refusal.size()), std::string::npos) << out.substr(first);
  EXPECT_NE(find(out, "ok: swiped down at 187.5,333.5\n", first), std::string::npos) << out.substr(first);
}

// While a push, a pop, a presentation or a dismissal runs (a tap or `send` does not move the
// clock), the screen it takes away is off the screen from its start, as the picture has it:
// `expect-gone` and `expect-not` of its words pass and `expect` of the screen coming in does, and
// `screen` numbers only what comes in (during the dismissal, the main screen's buttons, though
// the menu's view is still in the tree). A text seen under an alert's shade stays on the screen.
TEST_F(Program, TheScreenATransitionTakesAwayIsOffTheScreenFromItsStart) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "tap 立即试用\n"
      "wait 305\n"
      "tap 立即开通\n"  // the store is pushed
      "expect-gone 立即开通\n"
      "expect-not 立即开通\n"
      "await 立即购买\n"
      "tap 立即购买\n"  // an alert over the store
      "expect 立即购买\n"
      "tap 取消\n"
      "tap navigaion_back_normal\n"  // the store is popped
      "expect-gone 立即购买\n"
      "expect 立即开通\n"
      "wait 1\n"
      "send root showDevelopperUI\n"  // the developer menu is presented
      "expect-gone 立即开通\n"
      "expect 内购\n"
      "wait 1\n"
      "tap Close\n"  // and dismissed
      "expect-gone 内购\n"
      "expect 立即开通\n"
      "screen\n"
      "wait 1\n"
      "expect 立即开通\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  const auto closed = find(out, "ok: tapped Close\n");
  ASSERT_NE(closed, std::string::npos) << out;
  const auto listed = find(out, "ok: the screen, its views that take touches numbered\n", closed);
  ASSERT_NE(listed, std::string::npos) << out.substr(closed);
  const std::string screen = out.substr(listed, find(out, "\n> ", listed) - listed);
  EXPECT_NE(find(screen, "title = '立即开通'; tag = 105> [button]"), std::string::npos) << screen;
  EXPECT_EQ(find(screen, "内购"), std::string::npos) << screen;
  EXPECT_EQ(find(screen, "Close"), std::string::npos) << screen;
}

// A presentation and a dismissal are drawn as a push and a pop are: at each moment the picture
// shows the screen that `screen` prints (and that `expect-gone` goes by), the one that will stand
// at rest, from the transition's first frame. The developer menu is presented (its table white,
// so nothing of the main screen shows through it), then its Log item dismisses it and, with the
// logger on, presents the log browser once the dismissal has ended. Each picture is held to the
// pictures of the three screens at rest below the dial (which pulses), pixel for pixel.
TEST_F(Program, APresentationAndADismissalAreDrawnAsTheScreenThatWillStandFromTheirFirstFrame) {
  for (const bool logger : {false, true}) {
    SCOPED_TRACE(logger ? "the logger on" : "the logger off");
    const std::string dir = home + (logger ? "/on" : "/off");
    std::filesystem::create_directories(dir);
    auto picture = [&](const std::string& name) { return "snapshot " + dir + "/" + name + ".png\n"; };
    // The second run finds the first-run guide closed by the first.
    const ProgramRun run = runProgram(
        std::string(logger ? "send logger setEnable: 1\n" : "tap guideview_unpressbutton\n") + "wait 1\n" +
        picture("main") + "send root showDevelopperUI\n" + picture("p0") + "screen\nexpect-gone 立即试用\nwait 0.2\n" +
        picture("p1") + "screen\nexpect-gone 立即试用\nwait 1\n" + picture("menu") + "tap Log\n" + picture("d0") +
        "screen\nexpect-gone 表盘test\nwait 0.2\n" + picture("d1") + "screen\nexpect-gone 表盘test\nwait 0.3\n" +
        picture("d2") + "screen\nwait 1\n" + picture("rest") + "screen\nquit\n");
    ASSERT_EQ(run.status, 0) << run.echoed;
    // The screen printed right after a picture was taken.
    auto printed = [&](const std::string& name) -> std::string {
      const std::string& out = run.echoed;
      const auto taken = find(out, "> " + picture(name));
      if (taken == std::string::npos) return "no picture " + name;
      const auto listed = find(out, "> screen\n", taken);
      const std::string text = out.substr(listed, find(out, "\n> ", listed + 1) - listed);
      if (find(text, "表盘test") != std::string::npos) return "the menu";
      if (find(text, "'立即试用'") != std::string::npos) return "the main screen";
      if (find(text, "item = 'Edit'") != std::string::npos) return "the log browser";
      return text;
    };
    const Snapshot main = readSnapshot(dir + "/main.png"), menu = readSnapshot(dir + "/menu.png");
    const Snapshot rest = readSnapshot(dir + "/rest.png");
    ASSERT_TRUE(main.read() && menu.read() && rest.read());
    // Which screen at rest the picture shows below the dial, from 455 points down.
    auto drawn = [&](const std::string& name) -> std::string {
      const Snapshot shot = readSnapshot(dir + "/" + name + ".png");
      if (!shot.read()) return "no picture";
      auto differing = [&](const Snapshot& at) {
        int n = 0;
        for (auto y = static_cast<std::size_t>(455 * shot.scale); y < shot.image->height(); ++y)
          for (std::size_t x = 0; x < shot.image->width(); ++x) {
            const auto a = shot.image->pixelAt(x, y), b = at.image->pixelAt(x, y);
            n += a.r != b.r || a.g != b.g || a.b != b.b;
          }
        return n;
      };
      const int fromMain = differing(main), fromMenu = differing(menu), fromRest = differing(rest);
      if (fromMain == 0) return "the main screen";
      if (fromMenu == 0) return "the menu";
      if (logger && fromRest == 0) return "the log browser";
      return "none at rest (" + std::to_string(fromMain) + " pixels from the main screen's, " + std::to_string(fromMenu) +
             " from the menu's)";
    };
    EXPECT_EQ(printed("rest"), logger ? "the log browser" : "the main screen");
    for (const auto& [name, shows] : std::vector<std::pair<std::string, std::string>>{
             {"p0", "the menu"},
             {"p1", "the menu"},
             {"d0", "the main screen"},
             {"d1", "the main screen"},
             {"d2", logger ? "the log browser" : "the main screen"}}) {
      EXPECT_EQ(printed(name), shows) << name;
      EXPECT_EQ(drawn(name), shows) << name;
    }
  }
}

}  // namespace
