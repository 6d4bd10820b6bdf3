// Malformed status codes ("errno" of a wrong type or out of range) put through the upgrade of the
// portal client and through the request layer on the portal server, many times over, in one
// process, against the sandbox: run by hand under the sanitizers (scripts/stress-errno), never by
// CTest. Each round answers one upgrade with the next malformed code of the table; every answer
// must end in a failure the client reports, never in a success, a hang or a crash.
//   errno_stress [ROUNDS]      (default 1000 rounds for each road)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "sandbox/OperatorSandbox.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/api/ZJAPIManagerDelegate.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJServer.h"
#include "tests/support/ClientSettings.h"

namespace {

// Rounds for each of the two tests, set by main before the tests run. The table has 29 codes, so
// the default 1000 rounds go through it 34 times and 14 codes further, while a value below 29
// leaves the end of the table untried.
int gRounds = 1000;

// The "errno" members, as the answer writes them: wrong types and numbers out of the 32 bits a
// status code has.
const std::vector<std::string> kMalformed = {
    "-4294967296", "4294967296", "2147483648", "-2147483649", "9223372036854775807", "-9223372036854775808",
    "18446744073709551615", "18446744073709551616", "-18446744073709551617", "1e308", "-1e308", "1e-320", "0.5",
    "-2147483648.5", "\"-4294967296\"", "\"4294967296\"", "\"abc\"", "\"\"", "\"-\"", "\"0x10\"", "\" 1\"",
    "\"99999999999999999999\"", "true", "false", "null", "[]", "[0]", "{}", "{\"errno\":0}",
};

// The table entry goes in unquoted, so a code meant as a JSON string brings its own quotes. Round
// 16 gives {"errno":"abc",...}, and so does round 45, since 45 % 29 is 16.
std::string answerWith(std::size_t round) {
  return "{\"errno\":" + kMalformed[round % kMalformed.size()] + ",\"message\":\"x\",\"province\":\"44\",\"sp\":\"1\"}";
}

// The HTTP status stays 200, so the malformed code in the body is the thing that has to make the
// answer fail.
sandbox::Answer json(const std::string& body) {
  sandbox::Answer a;
  a.status = 200;
  a.body = body;
  return a;
}

// How the rounds ended, counted by their outcome.
void report(const char* road, const std::map<std::string, int>& outcomes) {
  std::printf("%s: %d rounds over %zu malformed codes\n", road, gRounds, kMalformed.size());
  for (const auto& [outcome, count] : outcomes) std::printf("  %6d  %s\n", count, outcome.c_str());
}

// Upgrades are kept with their models and the other callbacks are only counted. The test waits on
// others for the portal reply and on the size of upgrades for each round.
class UpgradeListener : public NSObject, public VZBandWidthOperateDelegate {
  VELNORIA_OBJECT(UpgradeListener, NSObject)
 public:
  std::vector<std::shared_ptr<BandWidthBaseInfoModel>> upgrades;
  int others = 0;
  void onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>&) override { ++others; }
  void onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>&) override { ++others; }
  void onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>&) override { ++others; }
  void onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>& m) override { upgrades.push_back(m); }
  void onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>&) override { ++others; }
  void onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>&) override { ++others; }
};

class ManagerListener : public NSObject, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(ManagerListener, NSObject)
 public:
  std::vector<std::string> outcomes;
  // A success is recorded like the failures, so a code taken by mistake ends the round's wait and
  // then fails the prefix check with its name, rather than running into the time-out.
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>&, const Id&) override {
    outcomes.push_back("finished (a success)");
  }
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSError>& e) override {
    outcomes.push_back("failed: " + e->domain() + " " + std::to_string(e->code()));
  }
  // The different prefix keeps a broken connection from passing for a rejected code: the test
  // accepts only outcomes that begin with "failed: ".
  void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&,
                                            const std::shared_ptr<NSError>& e) override {
    outcomes.push_back("transport failed: " + e->domain() + " " + std::to_string(e->code()));
  }
};

// Members are built in this order and destroyed in reverse, so the environment exists before the
// sandbox and outlives it.
struct ErrnoStress : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  void SetUp() override { testsupport::applyClientSettings(operatorServices); }
};

TEST_F(ErrnoStress, ThroughThePortalClientsUpgrade) {
  auto listener = std::make_shared<UpgradeListener>();
  auto client = VZBandWidthOperateRequest::sharedInstance();
  client->setDelegate(listener);
  // The client takes the address for its later requests from the portal reply, so this query has
  // to be answered before the first upgrade.
  client->getPortalInfo();
  ASSERT_TRUE(env.runUntil([&] { return listener->others == 1; }));
  std::map<std::string, int> outcomes;
  for (int round = 0; round < gRounds; ++round) {
    // One answer is queued for the one update() of the round, which keeps the answer and the round
    // number in step.
    operatorServices.server().enqueue("/v2/upgrade", json(answerWith(static_cast<std::size_t>(round))));
    client->update();
    // A missing callback ends the test here, because the later rounds could no longer be matched
    // to their codes.
    ASSERT_TRUE(env.runUntil([&] { return listener->upgrades.size() == static_cast<std::size_t>(round) + 1; }))
        << "round " << round << ": " << answerWith(static_cast<std::size_t>(round));
    const auto& m = listener->upgrades.back();
    ++outcomes["errorCode " + std::to_string(m->errorCode) + ", " + m->errorMsg.value_or("(no message)")];
    EXPECT_EQ(m->errorCode, -1) << answerWith(static_cast<std::size_t>(round));
  }
  // Lets work still pending finish before the requests are counted, so an upgrade sent twice would
  // show as one request more than gRounds.
  env.runUntilIdle();
  report("the portal client's upgrade", outcomes);
  EXPECT_EQ(operatorServices.server().requestCount("/v2/upgrade"), static_cast<std::size_t>(gRounds));
}

TEST_F(ErrnoStress, ThroughTheRequestLayer) {
  auto portal = ZJPortalServer::sharedServer();
  // Both addresses are the sandbox's, so the choice between online and offline makes no difference
  // to where a request goes.
  portal->setOnlineURL(operatorServices.baseURL());
  portal->setOfflineURL(operatorServices.baseURL());
  auto line = std::make_shared<ZJServer>(operatorServices.baseURL(), operatorServices.baseURL());
  auto listener = std::make_shared<ManagerListener>();
  std::map<std::string, int> outcomes;
  for (int round = 0; round < gRounds; ++round) {
    operatorServices.server().enqueue("/v2/upgrade", json(answerWith(static_cast<std::size_t>(round))));
    // Each round has a new manager, while the one listener gathers the outcomes of them all; hence
    // the wait for round + 1 entries.
    auto manager = std::make_shared<JVUpgradeAPIManger>(line);
    manager->setDelegate(listener);
    manager->loadDataWithParams(nullptr);
    ASSERT_TRUE(env.runUntil([&] { return listener->outcomes.size() == static_cast<std::size_t>(round) + 1; }))
        << "round " << round << ": " << answerWith(static_cast<std::size_t>(round));
    ++outcomes[listener->outcomes.back()];
    // rfind from position 0 looks only at the start of the text: "failed: ..." gives 0, while
    // "transport failed: ..." and "finished (a success)" give npos.
    EXPECT_EQ(listener->outcomes.back().rfind("failed: ", 0), 0u) << answerWith(static_cast<std::size_t>(round));
  }
  env.runUntilIdle();
  report("the request layer's upgrade", outcomes);
  EXPECT_EQ(operatorServices.server().requestCount("/v2/upgrade"), static_cast<std::size_t>(gRounds));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv, so ROUNDS is argv[1] even beside a
  // --gtest_filter. Text that is no number reads as 0 and ends in the usage message.
  if (argc > 1) gRounds = std::atoi(argv[1]);
  if (gRounds < 1) {
    std::fprintf(stderr, "usage: errno_stress [ROUNDS]\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
