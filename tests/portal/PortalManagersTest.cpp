/*
 * Drives the portal and line API managers against a local sandbox server and checks both ends: the
 * request that arrives and the outcome that the delegate hears. The fixture points the shared
 * portal server and a plain line server at the sandbox, builds managers that report to one
 * recorder, and waits for outcomes by running the test environment's loop. Answers queued on the
 * sandbox before a load decide whether it ends as a finish, a refused reply or a transport
 * failure. Sign-in state, the online flag and the portal addresses are process-wide, so they are
 * set again before a test starts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "service/GetPeerID.h"
#include "portal/JVErrorManager.h"
#include "portal/JVPortalParameters.h"
#include "service/ReportManager.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/api/ZJPortalServer.h"
#include "tests/service/ServiceTestSupport.h"

using namespace platform;
using servicetest::json;

namespace {

// Every outcome a manager reports, in order.
class Outcomes : public NSObject, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(Outcomes, NSObject)
 public:
  // An event shares ownership of its manager, so one made inline in a load() call stays alive
  // until the events are cleared or the recorder goes.
  struct Event {
    std::string kind;  // "finish", "failed" (a reply the parser refused) or "httpFailed" (transport)
    std::shared_ptr<ZJBaseAPIManager> manager;
    // Set for "finish" only; the two failure kinds leave it null and fill error instead.
    Id data;
    std::shared_ptr<NSError> error;
  };
  std::vector<Event> events;
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& m, const Id& data) override {
    events.push_back({"finish", m, data, nullptr});
  }
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& m, const std::shared_ptr<NSError>& e) override {
    events.push_back({"failed", m, nullptr, e});
  }
  void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& m,
                                            const std::shared_ptr<NSError>& e) override {
    events.push_back({"httpFailed", m, nullptr, e});
  }
};

sandbox::Answer dropped() {
  sandbox::Answer a;
  a.dropConnection = true;
  return a;
}

struct ManagersFixture : ::testing::Test {
  testkit::TestEnvironment env;
  // Must stay above `line`: members are built in declaration order, and the initializer of `line`
  // asks this sandbox for its address.
  sandbox::OperatorSandbox operatorServices;
  std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
  // The line's interface, as the service makes it from a portal reply: a plain server object.
  std::shared_ptr<ZJServer> line = std::make_shared<ZJServer>(operatorServices.baseURL(), operatorServices.baseURL());
  std::string peer;

  void SetUp() override {
    testsupport::applyClientSettings(operatorServices);
    ZJServer::isOnline(false);
    auto portal = ZJPortalServer::sharedServer();
    // Both addresses lead to the sandbox, so a portal query reaches it whichever way the online
    // flag stands. The last test relies on this when it changes the online address alone and then
    // turns the flag on.
    portal->setOnlineURL(operatorServices.baseURL());
    portal->setOfflineURL(operatorServices.baseURL());
    UsageStatistics::clearRecordedCalls();
    // A member left signed in would change the userid, sessionid and user_type that the expected
    // queries spell out.
    signOutForTest();
    peer = GetPeerID::peerID();
  }
  // Undoes the flag and the sign-in, which outlive the fixture object. The portal addresses are
  // not put back here; SetUp sets them afresh.
  void TearDown() override {
    ZJServer::isOnline(false);
    signOutForTest();
  }

  template <typename M>
  std::shared_ptr<M> make() {
    std::shared_ptr<M> m;
    // The portal query takes its address from the shared portal server, so it has no server
    // argument; the other managers are given the line.
    if constexpr (std::is_same_v<M, JVPortalInfoAPIManager>) {
      m = std::make_shared<M>();
    } else {
      m = std::make_shared<M>(line);
    }
    m->setDelegate(outcomes);
    return m;
  }
  // Loads and waits for the one outcome, for at most `seconds` of real time; an outcome of kind
  // "(none)" when none came.
  const Outcomes::Event& load(const std::shared_ptr<ZJBaseAPIManager>& m, const std::shared_ptr<NSDictionary>& params,
                              double seconds = 10) {
    // Earlier outcomes may still be in the list, so the wait is for growth: with two events
    // recorded, it ends when a third arrives.
    const std::size_t before = outcomes->events.size();
    m->loadDataWithParams(params);
    // An ASSERT cannot be used in a function that returns a value, so a time-out is recorded here
    // and the caller then gets the "(none)" event.
    EXPECT_TRUE(env.runUntil([&] { return outcomes->events.size() > before; }, seconds));
    static const Outcomes::Event none{"(none)", nullptr, nullptr, nullptr};
    // The reference points into the events vector. Read it before another outcome is recorded,
    // since a push_back may move the elements; `none` is static so that it too outlives the call.
    return outcomes->events.size() > before ? outcomes->events.back() : none;
  }
  // Gives the raw target, path and query still percent-encoded, of the newest request on the path.
  // With no request it gives an empty string, so a comparison fails where back() on an empty list
  // would be undefined.
  std::string lastTarget(const std::string& path) {
    auto r = operatorServices.server().requests(path);
    return r.empty() ? "" : r.back().target;
  }
};

}  // namespace

TEST_F(ManagersFixture, EachRequestAsTheSandboxReceivesItSignedOutAndSignedIn) {
  // Keys stand in byte order, which puts user_type before userid because '_' sorts below 'i'. The
  // rows also pin small differences: the trial query writes os with a hyphen, the bandwidth query
  // carries no sessionid and drops userid when signed out, and user_type is 2 signed out but 1 for
  // the member.
  const std::string client = "client_type=ios-zebqo-3.2.0&client_version=ioszebqo-3.2.0";
  struct Case {
    const char* who;
    bool signedIn;
    // The expected queries; the standard encoding and the raw style both give the keys in order.
    std::string bandwidth, trial, upgrade, keepalive, recover;
  } cases[] = {
      {"signed out", false,
       client + "&os=ios_9.32&peerid=" + peer,
       client + "&os=ios-9.32&peerid=" + peer + "&sessionid=&userid=0",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer + "&sessionid=&user_type=2&userid=0",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer + "&sessionid=&userid=0",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer + "&sessionid=&userid=0"},
      // A member whose id needs all 64 bits and whose session holds reserved characters.
      {"signed-in member", true,
       client + "&os=ios_9.32&peerid=" + peer + "&userid=18446744073709551615",
       client + "&os=ios-9.32&peerid=" + peer + "&sessionid=se%26ss%3D1%20x&userid=18446744073709551615",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer +
           "&sessionid=se%26ss%3D1%20x&user_type=1&userid=18446744073709551615",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer + "&sessionid=se%26ss%3D1%20x&userid=18446744073709551615",
       client + "&dial_account=a1&os=ios_9.32&peerid=" + peer + "&sessionid=se%26ss%3D1%20x&userid=18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    // The id is 2^64 - 1. Passed through a signed 64-bit integer it would become -1, and through a
    // double it would round up to 18446744073709551616, so either detour shows in the query.
    if (c.signedIn) servicetest::signIn(18446744073709551615ULL, "se&ss=1 x", true);

    EXPECT_EQ(load(make<JVPortalInfoAPIManager>(), nullptr).kind, "finish");
    // The portal query sends no parameters, and the target must then be the bare path without a
    // trailing '?'.
    EXPECT_EQ(lastTarget("/v2/queryportal"), "/v2/queryportal");

    EXPECT_EQ(load(make<JVBandWidthAPIManager>(), JVPortalParameters::bandWidth()).kind, "finish");
    EXPECT_EQ(lastTarget("/v2/bandwidth"), "/v2/bandwidth?" + c.bandwidth);

    EXPECT_EQ(load(make<JVQueryTryInfoAPIMnager>(), JVPortalParameters::tryInfo()).kind, "finish");
    EXPECT_EQ(lastTarget("/v2/query_try_info"), "/v2/query_try_info?" + c.trial);

    // Kept in a variable because the recover request below is built from the userid and sessionid
    // that this upgrade sent.
    auto upgradeParams = JVPortalParameters::upgrade("a1");
    EXPECT_EQ(load(make<JVUpgradeAPIManger>(), upgradeParams).kind, "finish");
    EXPECT_EQ(lastTarget("/v2/upgrade"), "/v2/upgrade?" + c.upgrade);

    EXPECT_EQ(load(make<JVKeepAliveAPIManager>(), JVPortalParameters::keepAlive("a1")).kind, "finish");
    // An ASSERT, since the next line calls back() on the request list: an empty list would already
    // have ended the test here.
    ASSERT_EQ(lastTarget("/v2/keepalive"), "/v2/keepalive?" + c.keepalive);
    auto keepalive = operatorServices.server().requests("/v2/keepalive").back();
    // param() is compared with the decoded value, where the target above holds the encoded one:
    // se%26ss%3D1%20x must come back as "se&ss=1 x".
    EXPECT_EQ(keepalive.param("sessionid"), c.signedIn ? "se&ss=1 x" : "") << "the values arrive whole";

    // Signed out before the stop: recover sends back what the upgrade sent.
    signOutForTest();
    auto sentId = cast<NSNumber>(upgradeParams->objectForKey("userid"));
    // Ends the test before the null pointer would be dereferenced below. Signed out, the number is
    // still present, as 0.
    ASSERT_TRUE(sentId);
    auto recover = JVPortalParameters::recover(sentId->unsignedLongLongValue(),
                                               platform::stringValue(upgradeParams->objectForKey("sessionid")), "a1");
    EXPECT_EQ(load(make<JVRecoverAPIManager>(), recover).kind, "finish");
    EXPECT_EQ(lastTarget("/v2/recover"), "/v2/recover?" + c.recover);
  }
}

TEST_F(ManagersFixture, RetriesOnTheMockClockThenOneOutcome) {
  struct Case {
    const char* what;
    // Hides the manager's type so that one table can hold several classes. The type of `f` in the
    // lambdas is deduced, which is why the call needs the `template` keyword.
    std::function<std::shared_ptr<ZJBaseAPIManager>(ManagersFixture&)> make;
    const char* path;
    sandbox::Answer answer;  // every attempt's answer
    // Attempts after the first, so 3 means four requests in total.
    int retries;
    double interval;
    const char* outcome;
    // In the status cases this is the reply's errno, which may be written as a number (520) or as
    // a string ("803").
    long long code;  // 0: a transport error's code, whatever it is
  } cases[] = {
      {"keepalive dropped four times", [](auto& f) { return f.template make<JVKeepAliveAPIManager>(); }, "/v2/keepalive",
       dropped(), 3, 10, "httpFailed", 0},
      {"bandwidth dropped twice", [](auto& f) { return f.template make<JVBandWidthAPIManager>(); }, "/v2/bandwidth",
       dropped(), 1, 10, "httpFailed", 0},
      {"trial query dropped twice", [](auto& f) { return f.template make<JVQueryTryInfoAPIMnager>(); },
       "/v2/query_try_info", dropped(), 1, 0.5, "httpFailed", 0},
      {"portal query dropped twice", [](auto& f) { return f.template make<JVPortalInfoAPIManager>(); },
       "/v2/queryportal", dropped(), 1, 0.5, "httpFailed", 0},
      {"upgrade dropped", [](auto& f) { return f.template make<JVUpgradeAPIManger>(); }, "/v2/upgrade", dropped(), 0, 0,
       "httpFailed", 0},
      {"recover dropped", [](auto& f) { return f.template make<JVRecoverAPIManager>(); }, "/v2/recover", dropped(), 0, 0,
       "httpFailed", 0},
      {"portal status code", [](auto& f) { return f.template make<JVPortalInfoAPIManager>(); }, "/v2/queryportal",
       json(R"({"errno":520,"message":"busy"})"), 0, 0, "failed", 520},
      {"keepalive status code", [](auto& f) { return f.template make<JVKeepAliveAPIManager>(); }, "/v2/keepalive",
       json(R"({"errno":704})"), 0, 0, "failed", 704},
      {"bandwidth status code", [](auto& f) { return f.template make<JVBandWidthAPIManager>(); }, "/v2/bandwidth",
       json(R"({"errno":"803"})"), 0, 0, "failed", 803},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One answer per attempt, hence <=: three retries need four dropped connections.
    for (int i = 0; i <= c.retries; ++i) operatorServices.server().enqueue(c.path, c.answer);
    outcomes->events.clear();
    auto m = c.make(*this);
    // The server's count runs on across cases. The first keepalive case leaves 4 requests behind,
    // so the later keepalive case starts from 4 and expects 5.
    const std::size_t before = operatorServices.server().requestCount(c.path);
    m->loadDataWithParams(NSDictionary::make({{"peerid", str(peer)}}));
    for (int attempt = 0; attempt <= c.retries; ++attempt) {
      if (attempt > 0) {
        EXPECT_TRUE(outcomes->events.empty()) << "the delegate hears only the last outcome";
        // Checked before the clock moves: the next thing due must be the retry, exactly one
        // interval ahead.
        EXPECT_DOUBLE_EQ(env.nextDueTime(), env.now() + c.interval);
        env.fastForwardBy(c.interval);
      }
      // The arrival of the request is not enough, because the server can count it before the
      // client has learned how it ended; isLoading() going to 0 marks the end of the attempt.
      ASSERT_TRUE(env.runUntil([&] {
        return operatorServices.server().requestCount(c.path) == before + attempt + 1 && m->isLoading() == 0;
      }));
      // Lets work that is already due run, so the checks that follow see a settled state.
      env.runUntilIdle();
    }
    ASSERT_EQ(outcomes->events.size(), 1u);
    EXPECT_EQ(outcomes->events[0].kind, c.outcome);
    ASSERT_TRUE(outcomes->events[0].error);
    if (c.code != 0) {
      EXPECT_EQ(outcomes->events[0].error->code(), c.code);
    } else {
      EXPECT_EQ(outcomes->events[0].error->domain(), NSURLError::kDomain);
    }
    EXPECT_EQ(env.pendingTaskCount(), 0u) << "no retry left waiting";
    EXPECT_EQ(operatorServices.server().requestCount(c.path), before + c.retries + 1);
  }
}

TEST_F(ManagersFixture, TheLinesStatusCodesAreFailuresThatKeepTheReply) {
  operatorServices.server().enqueue(
      "/v2/upgrade",
      json(R"({"errno":812,"message":"held","richmessage":"已在其他端加速","province":"44","sp":1,"client_type":"ios-zebqo-3.1"})"));
  auto upgrade = make<JVUpgradeAPIManger>();
  // This refers into the recorder's list, so it is read in full before the recover loads further
  // down add events.
  const auto& outcome = load(upgrade, JVPortalParameters::upgrade("a1"));
  ASSERT_EQ(outcome.kind, "failed");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 812);
  auto info = outcome.error->userInfo();
  ASSERT_TRUE(info);
  // The error's dictionary renames two reply keys, message to msg and richmessage to richMsg,
  // while client_type keeps its name.
  EXPECT_EQ(stringValue(info->objectForKey("msg")), "held");
  EXPECT_EQ(stringValue(info->objectForKey("richMsg")), "已在其他端加速");
  EXPECT_EQ(stringValue(info->objectForKey("client_type")), "ios-zebqo-3.1");
  // True although the delegate heard a failure, so isSuccess() cannot replace a check of the
  // status code.
  EXPECT_TRUE(upgrade->isSuccess()) << "the reply stays with the manager";

  // The error manager reads the statistics from that reply.
  EXPECT_FALSE(JVErrorManager::dealUpgradeErrorWithApiManger(outcome.error, upgrade));
  // The whole list is compared, so an extra event or another order fails too. The ids come from
  // the reply's province "44" and sp 1.
  EXPECT_EQ(servicetest::statisticsEvents(), (std::vector<std::string>{"event 106 {provice_id = 44; service_provider_id = 1}", "beginEvent 105"}));

  // A reply without a status code, and one that is no object: the parser's errors, not a success.
  operatorServices.server().enqueue("/v2/recover", json(R"({"message":"ok"})"));
  operatorServices.server().enqueue("/v2/recover", json(R"([0])"));
  auto recover = make<JVRecoverAPIManager>();
  // Queued answers are used in order: the object without errno gives -2001, then the array gives
  // -2000, both through the same manager.
  for (long long code : {-2001LL, -2000LL}) {
    const auto& refused = load(recover, nullptr);
    ASSERT_TRUE(refused.error) << refused.kind;
    EXPECT_EQ(refused.error->code(), code);
  }
}

// What the JSON reader takes, the request layer takes: an upgrade answer whose message holds the
// escape "\u0000" or ten megabytes of text, in a success and in a refusal.
TEST_F(ManagersFixture, AnswersTheJsonReaderTakesAreTakenWhole) {
  const std::string big(10 * 1024 * 1024, 'x');
  struct Case {
    const char* what;
    std::string message;  // as written in the answer
    // The expected NUL string needs its explicit length of 3; built from the literal alone it
    // would stop at the NUL and hold just "a".
    std::string read;     // as the reply holds it
  } cases[] = {
      {"an escaped NUL", "a\\u0000b", std::string("a\0b", 3)},
      {"ten megabytes", big, big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int errorNumber : {0, 812}) {
      const std::string body = "{\"errno\":" + std::to_string(errorNumber) + ",\"message\":\"" + c.message + "\"}";
      operatorServices.server().enqueue("/v2/upgrade", json(body));
      SCOPED_TRACE(errorNumber);
      // Ten megabytes read and parsed under ThreadSanitizer on a busy two-core machine take more
      // than the usual ten seconds; the request's own time-out ends one that never comes.
      const auto& outcome = load(make<JVUpgradeAPIManger>(), nullptr, 60);
      if (errorNumber == 0) {
        ASSERT_EQ(outcome.kind, "finish") << (outcome.error ? outcome.error->description() : "");
        auto reply = cast<NSDictionary>(outcome.data);
        ASSERT_TRUE(reply);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch,
        // here up to ten megabytes each.
        EXPECT_TRUE(stringValue(reply->objectForKey("message")) == c.read);
      } else {
        ASSERT_EQ(outcome.kind, "failed") << (outcome.error ? outcome.error->description() : "");
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 812);
        ASSERT_TRUE(outcome.error->userInfo());
        EXPECT_TRUE(stringValue(outcome.error->userInfo()->objectForKey("msg")) == c.read);
      }
    }
  }
}

TEST_F(ManagersFixture, ThePortalQueryKeepsTheAddressOfItsFirstLoad) {
  auto portal = make<JVPortalInfoAPIManager>();
  EXPECT_EQ(load(portal, nullptr).kind, "finish");
  EXPECT_EQ(portal->fullURLString(), operatorServices.baseURL() + "/v2/queryportal");
  sandbox::ScriptedServer elsewhere;
  // Both steps are needed to redirect new managers: the online address changes here, and the flag
  // on the next line selects it.
  ZJPortalServer::sharedServer()->setOnlineURL(elsewhere.baseURL());
  ZJServer::isOnline(true);
  EXPECT_EQ(load(portal, nullptr).kind, "finish");
  // Both loads of the old manager must have landed on the sandbox, the second one after the
  // switch.
  EXPECT_EQ(operatorServices.server().requestCount("/v2/queryportal"), 2u);
  EXPECT_EQ(elsewhere.requestCount("/v2/queryportal"), 0u);
  EXPECT_EQ(make<JVPortalInfoAPIManager>()->fullURLString(), elsewhere.baseURL() + "/v2/queryportal")
      << "a new manager takes the server's address of its time";
}
