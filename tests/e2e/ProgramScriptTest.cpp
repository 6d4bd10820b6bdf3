// The program velnoria run as a separate process with a script, against the sandbox served by
// this test's process: what it prints, and what the sandbox was asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Runs the program with the script (its standard error joined to its output) in a fresh home;
// `environment` is put before the command ("NAME=VALUE ").
ProgramRun runScript(const std::string& script, const std::string& home, const std::string& controlURL,
                     const std::string& environment = "") {
  const std::string file = home + "/script.txt";
  std::ofstream(file) << script;
  const std::string command = environment + "VELNORIA_HOME='" + home + "' VELNORIA_NETWORK=wifi VELNORIA_WIFI_SSID=Home "
                              "VELNORIA_WIFI_BSSID=aa:bb:cc:dd:ee:ff VELNORIA_LOCATION_AUTHORIZATION=always "
                              "VELNORIA_SANDBOX_CONTROL_URL='" + controlURL + "' '" +
                              VELNORIA_PROGRAM + "' --script '" + file + "' 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  run.status = ::pclose(pipe);
  return run;
}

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
  ProgramRun runProgram(const std::string& script, const std::string& environment = "") {
    return runScript(script, home, control.baseURL(), environment);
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
  EXPECT_NE(find(out, "error: unknown command \"dance\"\n"), std::string::npos);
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
  // The gateway and the session hand-over run on the member SDK's own threads, which the console
  // does not wait for before "quit"; the member tests follow that road to its end.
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

}  // namespace
