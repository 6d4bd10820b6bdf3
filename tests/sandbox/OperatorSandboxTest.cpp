/*
 * Drives the sandbox's operator service over HTTP through the platform's session manager and
 * checks the JSON it answers. Each test gets a fresh fixture, whose get turns the asynchronous
 * request into a blocking call. Requests within one test share the sandbox's state, so their order
 * matters: an upgrade changes what later bandwidth and keepalive requests answer. The second test
 * also sets that state directly and queues a scripted answer ahead of the computed ones.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/Foundation.h"
#include "platform/net/HTTPSession.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"

using namespace platform;

namespace {
struct SandboxFixture : ::testing::Test {
  testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  // The trials left count for the operator's day on the sandbox's clock: one time for the whole
  // test, so that no day turns within it.
  SandboxFixture() { operatorServices.clock().set(1901160000); }
  // The raw response serializer hands the body over unparsed; get relies on that when it casts the
  // object to NSData.
  std::shared_ptr<HTTPSessionManager> http = [] {
    auto m = HTTPSessionManager::manager();
    m->responseSerializer = std::make_shared<HTTPResponseSerializer>();
    return m;
  }();

  // A failed request also ends the wait, leaving body empty, so the test goes on to its own checks
  // instead of waiting for the time limit.
  Json::Value get(const std::string& pathAndQuery) {
    bool done = false;
    std::string body;
    http->GETParametersProgressSuccessFailure(
        operatorServices.baseURL() + pathAndQuery, nullptr, nullptr,
        [&](auto, const Id& o) {
          auto data = cast<NSData>(o);
          done = true, body = data ? data->toString() : "(no data)";
        },
        [&](auto, auto) { done = true; });
    EXPECT_TRUE(env.runUntil([&] { return done; }));
    Json::Value v;
    Json::Reader().parse(body, v);
    return v;
  }
};
}  // namespace

TEST_F(SandboxFixture, AWorkingLineFromPortalToRecover) {
  auto portal = get("/v2/queryportal");
  EXPECT_EQ(portal["errno"].asInt(), 0);
  EXPECT_EQ(portal["interface_ip"].asString(), "127.0.0.1");
  EXPECT_EQ(portal["interface_port"].asString(), std::to_string(operatorServices.server().port()));

  auto bw = get("/v2/bandwidth?peerid=P&client_type=ios-zebqo-3.2.0&client_version=ioszebqo-3.2.0&os=ios-9.30");
  EXPECT_EQ(bw["bandwidth"]["downstream"].asInt(), 20480);
  EXPECT_EQ(bw["max_bandwidth"]["downstream"].asInt(), 51200);
  EXPECT_TRUE(bw["can_upgrade"].asBool());

  auto trial = get("/v2/query_try_info?peerid=P&userid=0&sessionid=");
  EXPECT_EQ(trial["number_of_try"].asInt(), 2);
  EXPECT_EQ(trial["try_duration"].asInt(), 5);

  EXPECT_EQ(get("/v2/upgrade?peerid=P&userid=0&sessionid=&dial_account=a1&user_type=2&client_type=ios-zebqo-3.2.0")["errno"].asInt(), 0);
  // The upgraded line now runs at the 51200 that was only the maximum before, when the downstream
  // was 20480.
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["bandwidth"]["downstream"].asInt(), 51200);
  auto alive = get("/v2/keepalive?peerid=P&userid=0&sessionid=&dial_account=a1");
  EXPECT_EQ(alive["errno"].asInt(), 0);
  // This keepalive sends no client_type; the value is the one the upgrade request gave.
  EXPECT_EQ(alive["client_type"].asString(), "ios-zebqo-3.2.0");
  // The upgrade used one of the two trials reported above.
  EXPECT_EQ(operatorServices.state().trialsLeft, 1);

  EXPECT_EQ(get("/v2/recover?peerid=P")["errno"].asInt(), 0);
  EXPECT_EQ(get("/v2/keepalive?peerid=P")["errno"].asInt(), 704);
}

TEST_F(SandboxFixture, StateAndScriptedAnswersShapeTheReplies) {
  // This is a copy, so the edits take effect only at setState.
  auto s = operatorServices.state();
  s.trialsLeft = 0;
  s.canUpgrade = false;
  s.logLevel = 1;
  s.logValidStart = "20260101";
  s.logValidEnd = "20261231";
  operatorServices.setState(s);
  EXPECT_EQ(get("/v2/query_try_info?peerid=P")["errno"].asInt(), 508);
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=1")["errno"].asInt(), 520);
  auto conf = get("/ZJNetAccPush/logs_control/logs_conf.js");
  ASSERT_TRUE(conf.isArray());
  EXPECT_EQ(conf[0]["log_level"].asInt(), 1);

  sandbox::Answer busy;
  busy.body = R"({"errno":812,"dial_account":"b2"})";
  operatorServices.server().enqueue("/v2/upgrade", busy);
  EXPECT_EQ(get("/v2/upgrade?peerid=P")["errno"].asInt(), 812);
  EXPECT_EQ(get("/v2/upgrade?peerid=P")["errno"].asInt(), 520) << "a queued answer is used once";
  // Scripted answers count as requests too: 520 from the state, the queued 812, then 520 again.
  EXPECT_EQ(operatorServices.server().requestCount("/v2/upgrade"), 3u);
}
