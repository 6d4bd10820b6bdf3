// The program velnoria run as a separate process with a script, against the sandbox served by
// this test's process: what it prints, and what the sandbox was asked.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/JsonText.h"
#include "sandbox/OperatorSandbox.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;  // what the program printed, without the echoed commands
  std::string echoed;  // everything, the echoed commands ("> ...") included
};

// The output without the lines that echo the script's commands, so that a text found in it was
// printed by the application, not typed by the script.
std::string withoutEcho(const std::string& output) {
  std::string kept;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(start, 2, "> ") != 0) kept.append(output, start, end - start);
    start = end;
  }
  return kept;
}

// The environment every run of the program gets: its home, the Wi-Fi, the location
// authorisation and the control path of the test's sandbox.
std::string programEnvironment(const std::string& home, const std::string& controlURL) {
  return "VELNORIA_HOME='" + home + "' VELNORIA_NETWORK=wifi VELNORIA_WIFI_SSID=Home "
         "VELNORIA_WIFI_BSSID=aa:bb:cc:dd:ee:ff VELNORIA_LOCATION_AUTHORIZATION=always "
         "VELNORIA_SANDBOX_CONTROL_URL='" + controlURL + "' ";
}

// Runs the program with the script (its standard error joined to its output) in a fresh home;
// `environment` is put before the command ("NAME=VALUE ").
ProgramRun runScript(const std::string& script, const std::string& home, const std::string& controlURL,
                     const std::string& environment = "", const std::string& arguments = "") {
  const std::string file = home + "/script.txt";
  std::ofstream(file) << script;
  const std::string command = environment + programEnvironment(home, controlURL) + "'" + VELNORIA_PROGRAM +
                              "' --script '" + file + "' " + arguments + " 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.echoed.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = withoutEcho(run.echoed);
  return run;
}

// The program with its commands typed one at a time (a pipe, not a terminal), for a session whose
// later commands depend on what earlier ones printed.
class ProgramSession {
 public:
  ProgramSession(const std::string& home, const std::string& controlURL) {
    int toProgram[2], fromProgram[2];
    if (::pipe(toProgram) != 0 || ::pipe(fromProgram) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toProgram[0], STDIN_FILENO);
      ::dup2(fromProgram[1], STDOUT_FILENO);
      ::dup2(fromProgram[1], STDERR_FILENO);
      ::close(toProgram[1]);
      ::close(fromProgram[0]);
      const std::string command = programEnvironment(home, controlURL) + "exec '" + VELNORIA_PROGRAM + "'";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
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
  std::string type(const std::string& command) {
    const std::string marker = "session marker " + std::to_string(++markers_);
    const std::string typed = command + "\nexpect-not " + marker + "\n";
    if (::write(in_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return "(not typed)";
    const std::string end = "ok: \"" + marker + "\" is not on the screen\n";
    readUntil(end);
    const std::size_t at = printed_.find(end);
    if (at == std::string::npos) return withoutEcho(printed_);
    std::string output = withoutEcho(printed_.substr(0, at));
    printed_.erase(0, at + end.size());
    all_ += output;
    return output;
  }
  // Quits and answers the exit status.
  int quit() {
    const std::string typed = "quit\n";
    if (::write(in_, typed.data(), typed.size()) < 0) return -1;
    ::close(in_);
    in_ = -1;
    readUntil("");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    services.applyClientSettings();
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

  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  std::string home;
};

TEST_F(Program, AScriptSpeedsUpTheLineAndThePrintedScreensFollowIt) {
  const ProgramRun run = runProgram(
      "# a trial on Wi-Fi\n" + std::string(kCloseGuide) +
      "screen\n"
      "tap 立即试用\n"
      "wait 60\n"
      "dance\n"
      "tap 没有这个按钮\n"
      "send root isOpenUpdateBySelf\n"
      "sandbox trials_left=0\n"
      "sandbox fail /v2/keepalive 2 status:502\n"
      "sandbox fail /v2/keepalive two\n"
      "sandbox colour=blue\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;
  // The launch shows a line that can be sped up; the tap speeds it up; a minute of the trial goes.
  const auto ready = find(out, "== state 1101, dial 1, 20 / 50 Mbit/s ==");
  ASSERT_NE(ready, std::string::npos) << out;
  EXPECT_NE(find(out, "立即试用", ready), std::string::npos);
  EXPECT_NE(find(out, "\n@1 <", ready), std::string::npos) << out;  // the numbered views of `screen`
  EXPECT_NE(find(out, "title = '立即试用'; tag = 101> [button]\n", ready), std::string::npos) << out;
  const auto upgraded = find(out, "== state 1103, dial 2, 20 / 50 Mbit/s, sped up, trial 299 s left ==", ready);
  EXPECT_NE(upgraded, std::string::npos) << out;
  EXPECT_NE(find(out, "dial 3, 20 / 50 Mbit/s, sped up, trial 239 s left", upgraded), std::string::npos) << out;
  EXPECT_NE(find(out, "error: unknown command \"dance\" (help lists the commands)\n"), std::string::npos);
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
      "store approve\n"
      "store fail x\n"
      "store buy\n"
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
  // Paid and credited at the operator, and the store screen gone again: the main screen shows.
  const auto account = services.memberService().account(10002);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account).profile["other_isVip"].asInt(), 1);
  EXPECT_LT(out.rfind("墨桥会员"), out.rfind("== state")) << out;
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
      "outside wechat authorise alice\n"
      "send member weixinLoginWithController: nil\n"
      "outside wechat authorise al.ice\n"
      "outside wechat authorise alice\n"
      "outside qq cancel\n"
      "outside weibo dance\n"
      "outside wechat pay 0\n"
      "outside alipay pay x\n"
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

// Lines of the output, each with what came before it (for order checks).
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A script's output: each command echoed, then exactly one result line before the next command,
// and the screens it brought, the one the main screen passed through on the way included (the
// speed-up's answer comes a second late, so the screen of the query under way lasts past a look).
TEST_F(Program, EachCommandIsEchoedAndPrintsOneResultLineThenTheScreensItBrought) {
  const ProgramRun run = runProgram(
      "tap guideview_unpressbutton\n"
      "sandbox fail /v2/upgrade 1 delay:1\n"
      "tap 立即试用\n"
      "# a comment is not echoed\n"
      "wait 5\n"
      "dance\n"
      "wifi off\n"
      "background\n"
      "foreground\n"
      "config 3.2.0_switch on\n"
      "clock 2020-01-01 00:00\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const auto lines = linesOf(run.echoed);
  std::vector<std::string> commands;
  int results = -1;
  for (const std::string& line : lines) {
    if (line.rfind("> ", 0) == 0) {
      if (!commands.empty()) {
        EXPECT_EQ(results, 1) << "after " << commands.back();
      }
      commands.push_back(line.substr(2));
      results = 0;
    } else if (line.rfind("ok: ", 0) == 0 || line.rfind("error: ", 0) == 0) {
      ++results;
    }
  }
  EXPECT_EQ(results, 1) << "after " << commands.back();
  EXPECT_EQ(commands, (std::vector<std::string>{"tap guideview_unpressbutton", "sandbox fail /v2/upgrade 1 delay:1",
                                                "tap 立即试用", "wait 5", "dance", "wifi off",
                                                "background", "foreground", "config 3.2.0_switch on",
                                                "clock 2020-01-01 00:00", "quit"}));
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
  EXPECT_EQ(find(out, "comment"), std::string::npos);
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

// One clock: ten minutes of the application's clock run the member service's keep-alive (a
// native timer task every 300 s) twice, in a few seconds of real time; `clock` moves the native
// calendar with it, and never back.
TEST_F(Program, TenMinutesOfMemberKeepAlivesPassOnTheApplicationClock) {
  // Two hours ahead of now, as the program's clock (the machine's local time) reads.
  const std::time_t later = std::time(nullptr) + 2 * 3600;
  std::tm local{};
  ::localtime_r(&later, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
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
      "type 没有这个框 x\n"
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
      "sandbox reply /v2/upgrade {errno:8}\n"
      "sandbox reply member /regapi status=502 type=text/plain gateway down\n"
      "sandbox reply nowhere /x {}\n"
      "sandbox fail sms 2 status:500\n"
      "sandbox fail sms two\n"
      "sandbox fail qr 1 drop\n"
      "sandbox requests /v2/queryportal\n"
      "sandbox log /v2/nothing\n"
      "sandbox services\n"
      "sandbox codes\n"
      "sandbox help\n"
      "quit\n");
  ASSERT_EQ(run.status, 0) << run.echoed;
  const std::string& out = run.output;
  EXPECT_NE(find(out, "ok: queued a reply for /v2/upgrade\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: the body is declared application/json but is not JSON"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued a reply (status 502, text/plain) for member /regapi\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: no listener \"nowhere\" (one of portal, member"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued 2 × status:500 for sms\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "error: N must be a count from 1 to 1000, not \"two\"\n"), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: queued 1 × drop for qr\n"), std::string::npos) << out;
  EXPECT_NE(find(out, " to /v2/queryportal\nportal GET /v2/queryportal"), std::string::npos) << out;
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
      "send nothing x\n"
      "send activity dance\n"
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

// `velnoria --help` lists every command, the sandbox's forms and its accounts with their
// passwords; a home that cannot be written is named.
TEST_F(Program, HelpListsEveryCommandAndTheAccountsAndAnUnwritableHomeIsNamed) {
  ProgramRun help;
  FILE* pipe = ::popen((std::string("'") + VELNORIA_PROGRAM + "' --help").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.output.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0);
  for (const char* command : {"screen", "tap", "type", "clear", "return", "wifi", "network", "background", "foreground",
                              "wait", "realtime", "clock", "snapshot", "config", "send", "user", "store", "await",
                              "share", "outside", "sandbox", "expect", "expect-not", "expect-request", "help", "quit"})
    EXPECT_NE(find(help.output, std::string("\n  ") + command + " "), std::string::npos) << command << "\n" << help.output;
  for (const char* form : {"sandbox reply TARGET", "sandbox fail TARGET N [HOW]", "sandbox codes", "outside xiaomi",
                           "vip_member   password vip123456", "free_user    password free123456", "--keep-device-state"})
    EXPECT_NE(find(help.output, form), std::string::npos) << form;

  // A home below a file cannot be made.
  const std::string blocker = home + "/a-file";
  std::ofstream(blocker) << "not a folder";
  std::ofstream(home + "/quit.txt") << "quit\n";
  std::string refused;
  pipe = ::popen(("VELNORIA_HOME='" + blocker + "/home' '" + VELNORIA_PROGRAM + "' --script '" + home + "/quit.txt' 2>&1").c_str(),
                 "r");
  ASSERT_NE(pipe, nullptr);
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) refused.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 2);
  EXPECT_NE(find(refused, "velnoria: cannot make the home folder " + blocker + "/home (VELNORIA_HOME): "), std::string::npos)
      << refused;
}

TEST_F(Program, TheFirstRunGuideCoversTheMainScreenUntilItsLastPageIsSwipedAway) {
  const ProgramRun run = runProgram(
      "tap 立即试用\n"
      "tap #101\n"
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
  // The guide's pages and its last page's swipe are numbered; the covered button is not.
  const auto numbered = find(out, "[scroll area]\n", refused);
  ASSERT_NE(numbered, std::string::npos) << out;
  EXPECT_NE(find(out, "image = 'guideview_third'> [swipe]\n", numbered), std::string::npos) << out;
  EXPECT_EQ(out.substr(refused, numbered - refused).find("tag = 101> [button]"), std::string::npos) << out;
  // Page by page (a right swipe goes back one), then the last page's left swipe closes it.
  const auto third = find(out, "contentOffset = {750, 0}; paging>", numbered);
  ASSERT_NE(third, std::string::npos) << out;
  const auto closed = find(out, "ok: swiped left", third);
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_EQ(find(out, "FirstGuideView", closed), std::string::npos) << out;
  EXPECT_NE(find(out, "ok: tapped 立即试用\n", closed), std::string::npos) << out;
  EXPECT_EQ(services.server().requestCount("/v2/upgrade"), 1u);
}

TEST_F(Program, TheSideBarRowsOpenTheirPagesAndBackReturnsFromEach) {
  const ProgramRun run = runProgram(
      std::string(kCloseGuide) +
      "back\n"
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
      "tap 没有这一行\n"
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

}  // namespace
