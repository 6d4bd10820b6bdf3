/*
 * Drives the portal client against two local servers, the operator sandbox and a scripted
 * fallback, and checks the request targets, callbacks, statistics and kept fields that result. The
 * fixture points the settings at both servers; a test then queues answers, calls the client, runs
 * the environment until the recording delegate has heard enough callbacks, and reads the newest
 * model. The number waited for counts from the start of the test, so it rises with each request. A
 * portal query has to be answered before other requests can reach the sandbox, because its reply
 * supplies their address. The last test calls the host and port parsers directly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "platform/home/Settings.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/net/HTTPSession.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "service/GetPeerID.h"
#include "service/ReportManager.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "tests/support/RefusedAddress.h"

using namespace platform;
using sandbox::Answer;

namespace {
// Records every callback with its model.
class PortalDelegate : public NSObject, public VZBandWidthOperateDelegate {
  VELNORIA_OBJECT(PortalDelegate, NSObject)
 public:
  // The callback's name and its model, in order of arrival. The models differ in type, so they are
  // held as Id and cast back in last(). The size is what waitFor compares.
  std::vector<std::pair<std::string, Id>> calls;
  void onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>& m) override { calls.push_back({"portal", m}); }
  void onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& m) override { calls.push_back({"bandwidth", m}); }
  void onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>& m) override { calls.push_back({"trial", m}); }
  void onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>& m) override { calls.push_back({"upgrade", m}); }
  void onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>& m) override {
    calls.push_back({"keepalive", m});
  }
  void onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& m) override { calls.push_back({"recover", m}); }
  // Returns the newest model whichever callback brought it, or null before the first one.
  // Bandwidth and recover share BandWidthInfoModel, so a test that must tell them apart also looks
  // at calls.back().first.
  template <typename T>
  std::shared_ptr<T> last() const {
    return calls.empty() ? nullptr : cast<T>(calls.back().second);
  }
};

// The status is separate from the body, so a test can send an HTTP failure, as json("{}", 500), or
// a failure code inside a 200 answer.
Answer json(const std::string& body, int status = 200) {
  Answer a;
  a.status = status;
  a.body = body;
  return a;
}

// Both servers are declared after the environment and so are destroyed before it. Each test gets
// its own servers and delegate, which lets request and callback counts start at 0.
struct PortalFixture : ::testing::Test {
  testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  sandbox::ScriptedServer fallback;
  std::shared_ptr<PortalDelegate> delegate = std::make_shared<PortalDelegate>();
  std::shared_ptr<VZBandWidthOperateRequest> client;
  std::string tail;

  void SetUp() override {
    testsupport::applyClientSettings(operatorServices);
    platform::Settings::set("VELNORIA_PORTAL_FALLBACK_URL", fallback.baseURL());
    client = VZBandWidthOperateRequest::sharedInstance();
    client->setDelegate(delegate);
    char os[32];
    std::snprintf(os, sizeof os, "ios-%.2f", 9.32);
    // The end shared by the expected request targets. "%.2f" writes 9.32 with two decimals, so it
    // closes with os=ios-9.32; the leading "&" joins it to the parameters a test puts in front.
    tail = "&client_type=ios-zebqo-3.2.0&client_version=ioszebqo-3.2.0&os=" + std::string(os);
  }
  // The keepalive test stores a user id and a session in the standard defaults; the reset keeps
  // them from reaching the next test.
  void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
  // Runs until the delegate has heard `n` callbacks in all, for at most `seconds` of real time.
  void waitFor(std::size_t n, double seconds = 10) {
    ASSERT_TRUE(env.runUntil([&] { return delegate->calls.size() >= n; }, seconds));
  }
  // Path and query of the newest request for `path`, or an empty text if none came, so a
  // comparison with an expected target fails instead of reading past an empty list.
  std::string lastTarget(const std::string& path) {
    auto r = operatorServices.server().requests(path);
    return r.empty() ? "" : r.back().target;
  }
  // The last two values decide the user_type an upgrade sends: in these tests isVip 1 with vipType
  // 5 gives 1, and 0 with 0 gives 2.
  void signIn(std::uint64_t id, std::string session, int isVip, int vipType) {
    MemberTestAccount r;
    r.signedIn = true;
    r.userId = id;
    r.sessionId = std::move(session);
    r.isVip = isVip;
    r.vipType = vipType;
    signInForTest(r);
  }
  // A portal query whose five attempts all got failed replies: one report, nothing kept.
  void expectOneFailedReplyReportAfterFiveAttempts() {
    waitFor(1);
    // The sum over both hosts, two attempts on the first and three on the second; the tests that
    // call this helper differ only in how the replies are spoiled.
    EXPECT_EQ(operatorServices.server().requestCount("/v2/queryportal") + fallback.requestCount("/v2/queryportal"), 5u);
    EXPECT_EQ(delegate->calls.size(), 1u);
    auto m = delegate->last<BWProvideServerInfo>();
    EXPECT_EQ(m->errorCode, -1);
    EXPECT_EQ(m->errorMsg, kResponseSerializationErrorDomain);
    EXPECT_FALSE(client->interface) << "an address that is no address is never kept";
    // The count is back at 0 after the report, so the next query begins a new series of five.
    EXPECT_EQ(client->portalFailureTimes, 0);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // Leaves out the calls that set the statistics up, so the expected lists hold events alone, in
    // the order they were made.
    for (auto& c : UsageStatistics::recordedCalls())
      if (c.kind != UsageStatistics::Call::Kind::SetAppVersion && c.kind != UsageStatistics::Call::Kind::Start &&
          c.kind != UsageStatistics::Call::Kind::SetCrashReportEnabled)
        out.push_back(c.description());
    return out;
  }
};
}  // namespace

TEST_F(PortalFixture, TheRoadOfATrialUserSignedOut) {
  client->getPortalInfo();
  waitFor(1);
  auto portal = delegate->last<BWProvideServerInfo>();
  ASSERT_TRUE(portal);
  EXPECT_EQ(portal->errorCode, 0);
  EXPECT_EQ(portal->serviceProvider_name, "电信");
  EXPECT_EQ(client->interface, operatorServices.baseURL());

  const std::string peer = GetPeerID::peerID();
  client->getBandWidth();
  waitFor(2);
  // The bandwidth query drops the userid parameter for a signed-out user, while the trial query,
  // the upgrade, the keepalive and the recover below write userid=0 with an empty sessionid.
  EXPECT_EQ(lastTarget("/v2/bandwidth"), "/v2/bandwidth?peerid=" + peer + tail) << "no userid when signed out";
  auto bw = delegate->last<BandWidthInfoModel>();
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw->bandwidth->downstream, 20480);
  EXPECT_EQ(bw->maxbandwidth->downstream, 51200);
  EXPECT_TRUE(bw->canUpgrade);
  // The account comes from the bandwidth reply and is kept by the client. The upgrade, keepalive
  // and recover targets below carry it as dial_account=a1, so those checks depend on this step.
  EXPECT_EQ(client->dial_account, "a1");

  client->queryTryInfo();
  waitFor(3);
  EXPECT_EQ(lastTarget("/v2/query_try_info"), "/v2/query_try_info?peerid=" + peer + "&userid=0&sessionid=" + tail);
  EXPECT_EQ(delegate->last<BandWidthTryInfoModel>()->try_duration, 5);

  client->update();
  waitFor(4);
  EXPECT_EQ(lastTarget("/v2/upgrade"),
            "/v2/upgrade?peerid=" + peer + "&userid=0&sessionid=&dial_account=a1&user_type=2" + tail);
  EXPECT_EQ(delegate->last<BandWidthBaseInfoModel>()->errorCode, 0);

  client->keepAlive();
  waitFor(5);
  EXPECT_EQ(lastTarget("/v2/keepalive"), "/v2/keepalive?peerid=" + peer + "&userid=0&sessionid=&dial_account=a1" + tail);
  EXPECT_EQ(delegate->last<BandWidthKeepAliveInfoModel>()->updateClientType, "ios-zebqo-3.2.0");

  client->recover();
  waitFor(6);
  EXPECT_EQ(lastTarget("/v2/recover"), "/v2/recover?peerid=" + peer + "&userid=0&sessionid=&dial_account=a1" + tail);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, 0);

  // Covers the whole test, so an extra, missing or reordered event from any of the six calls fails
  // here. The downstream values are those of the bandwidth reply, 51200 at most and 20480 at
  // first, and 105 is a timed event whose begin must precede its end.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "event 101 {max_dowmstream = 51200; max_upstream = 8192; original_downstream = 20480; "
                          "original_upstream = 4096}",
                          "event 138", "event 109 {result = success}", "event 106 {provice_id = 44; service_provider_id = 1}",
                          "beginEvent 105", "endEvent 105", "event 102 {result = success}"}));
}

TEST_F(PortalFixture, PortalFailoverTwoOnThePortalHostThenThreeOnTheFallback) {
  // With the two fallback answers below this makes four failed attempts, so the fifth and last
  // allowed one is the first to succeed.
  for (int i = 0; i < 2; ++i) operatorServices.server().enqueue("/v2/queryportal", json("{}", 500));
  fallback.enqueue("/v2/queryportal", json("{}", 500));
  fallback.enqueue("/v2/queryportal", json(R"({"message":"no errno"})"));  // no code: a failed reply too
  // The default answers once the queued replies are used up, here from the fallback's third
  // request on. It names the sandbox's own port, as text.
  fallback.setDefault("/v2/queryportal",
                      json(R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":")" +
                           std::to_string(operatorServices.server().port()) + "\"}"));
  client->getPortalInfo();
  waitFor(1);
  EXPECT_EQ(operatorServices.server().requestCount("/v2/queryportal"), 2u);
  EXPECT_EQ(fallback.requestCount("/v2/queryportal"), 3u);
  EXPECT_EQ(delegate->calls.size(), 1u) << "retries are silent";
  EXPECT_EQ(delegate->last<BWProvideServerInfo>()->errorCode, 0);
  EXPECT_EQ(client->portalFailureTimes, 0);
  client->getPortalInfo();
  waitFor(2);
  // Two attempts from the first query and one from this one. Had the count not gone back to 0
  // after the success, the query would have begun on the fallback host.
  EXPECT_EQ(operatorServices.server().requestCount("/v2/queryportal"), 3u) << "the next query starts on the portal host";
}

TEST_F(PortalFixture, FiveRetryableFailuresAreReportedOnceThenTheCountStartsAgain) {
  for (int i = 0; i < 2; ++i) operatorServices.server().enqueue("/v2/queryportal", json("{}", 503));
  // A default serves all three fallback attempts. The code is 0 and the port is good, so the text
  // after the address is the only reason to refuse the reply.
  fallback.setDefault("/v2/queryportal", json(R"({"errno":0,"interface_ip":"10.0.0.1; rm -rf","interface_port":"81"})"));
  client->getPortalInfo();
  expectOneFailedReplyReportAfterFiveAttempts();
}

TEST_F(PortalFixture, APortalAnswering503WithAPlainPageFailsOverLikeAny5xx) {
  // The body is no JSON and does not claim to be; the 503 alone must be enough to send the query
  // on to the fallback after two attempts.
  Answer page = json("<p>Service Unavailable</p>", 503);
  page.contentType = "text/plain";
  for (int i = 0; i < 2; ++i) operatorServices.server().enqueue("/v2/queryportal", page);
  const int port = operatorServices.server().port();
  fallback.setDefault("/v2/queryportal",
                      json(R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":)" + std::to_string(port) + "}"));
  client->getPortalInfo();
  waitFor(1);
  EXPECT_EQ(operatorServices.server().requestCount("/v2/queryportal"), 2u);
  EXPECT_EQ(fallback.requestCount("/v2/queryportal"), 1u);
  EXPECT_EQ(delegate->last<BWProvideServerInfo>()->errorCode, 0);
  EXPECT_EQ(client->interface, "http://127.0.0.1:" + std::to_string(port)) << "a port may come as a whole number";
  EXPECT_EQ(client->interface_port, std::to_string(port));
}

// Each reply spoils one field and leaves the others acceptable: a host given as a number, a host
// in hexadecimal form, a boolean port, a boolean code and a code in hexadecimal text. A lenient
// reader would take false or "0x0" for 0 and so for a success.
TEST_F(PortalFixture, PortalRepliesWithoutAReadableCodeOrAddressAreFailedReplies) {
  // Five failed replies in a row: two on the portal host, three on the fallback host.
  operatorServices.server().enqueue("/v2/queryportal", json(R"({"errno":0,"interface_ip":2130706433,"interface_port":"81"})"));
  operatorServices.server().enqueue("/v2/queryportal", json(R"({"errno":0,"interface_ip":"0x7f.1","interface_port":"81"})"));
  fallback.enqueue("/v2/queryportal", json(R"({"errno":0,"interface_ip":"127.0.0.1","interface_port":true})"));
  fallback.enqueue("/v2/queryportal", json(R"({"errno":false,"interface_ip":"127.0.0.1","interface_port":"81"})"));
  fallback.enqueue("/v2/queryportal", json(R"({"errno":"0x0","interface_ip":"127.0.0.1","interface_port":"81"})"));
  client->getPortalInfo();
  expectOneFailedReplyReportAfterFiveAttempts();
}

TEST_F(PortalFixture, AnUpgradeCodeThatIsNoWholeNumberIsAFailedReplyNotASuccess) {
  client->getPortalInfo();
  waitFor(1);
  using namespace std::string_literals;
  // The bodies are codes a loose conversion could turn into 0: 4294967296 is 2 to the power 32, so
  // its low 32 bits are all zero, and 0.5 loses its fraction when cut to a whole number.
  const struct {
    // A std::string because the last body holds a NUL character. With the s suffix the literal
    // keeps its full length; as a plain C string it would end after {"errno":0} and be an ordinary
    // success.
    std::string body;
    std::string errorMsg;
  } cases[] = {
      {R"({"errno":false})", kResponseSerializationErrorDomain},
      {R"({"errno":0.5})", kResponseSerializationErrorDomain},
      {R"({"errno":"abc"})", kResponseSerializationErrorDomain},
      {R"({"errno":""})", kResponseSerializationErrorDomain},
      {R"({"errno":"0x10"})", kResponseSerializationErrorDomain},
      {R"({"errno":4294967296})", kResponseSerializationErrorDomain},
      // A failure code followed by a 0 is no success either: such an answer is no JSON.
      {R"({"errno":1,"errno":0})", NSJSONSerialization::kErrorDomain},
      {"{\"errno\":0}\0{\"errno\":1}"s, NSJSONSerialization::kErrorDomain},
  };
  // All answers are queued at once and served in order, one for each update() below.
  for (const auto& c : cases) operatorServices.server().enqueue("/v2/upgrade", json(c.body));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    client->update();
    // The portal reply was the first callback, so case 0 waits for the second.
    waitFor(2 + i);
    auto m = delegate->last<BandWidthBaseInfoModel>();
    EXPECT_EQ(m->errorCode, -1) << cases[i].body.c_str();
    EXPECT_EQ(m->errorMsg, cases[i].errorMsg) << cases[i].body.c_str();
  }
  // Round brackets make a vector of as many equal texts as there are cases: eight upgrades, each
  // leaving this one failure event and nothing else.
  EXPECT_EQ(events(), std::vector<std::string>(std::size(cases), "event 109 {result = fail:-1}"))
      << "no success statistics for a code that is not there";
}

// An upgrade answer that the JSON reader takes reaches the delegate whole: a message holding the
// escape "\u0000" or ten megabytes of text.
TEST_F(PortalFixture, AnUpgradeAnswerTheJsonReaderTakesReachesTheDelegateWhole) {
  client->getPortalInfo();
  waitFor(1);
  // Round brackets again: 10485760 times the letter x. Braces would make a short string out of the
  // two values.
  const std::string big(10 * 1024 * 1024, 'x');
  // The two texts differ for the first case. The answer carries the six characters of the escape,
  // while the model must hold one NUL between a and b; the length 3 is given because the literal
  // would otherwise stop at that NUL.
  const struct {
    std::string message;  // as written in the answer
    std::string read;     // as the model holds it
  } cases[] = {{"a\\u0000b", std::string("a\0b", 3)}, {big, big}};
  for (const auto& c : cases)
    operatorServices.server().enqueue("/v2/upgrade", json("{\"errno\":722,\"message\":\"" + c.message + "\"}"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    client->update();
    // Ten megabytes read and parsed under ThreadSanitizer on a busy two-core machine take more than
    // the usual ten seconds; the request's own time-out ends one that never comes.
    waitFor(2 + i, 60);
    auto m = delegate->last<BandWidthBaseInfoModel>();
    ASSERT_TRUE(m);
    // Prints at most 200 characters of the message, so a failure does not write ten megabytes to
    // the log.
    EXPECT_EQ(m->errorCode, 722) << i << ": " << m->errorMsg.value_or("").substr(0, 200);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a mismatch.
    EXPECT_TRUE(m->errorMsg == cases[i].read) << i;
  }
}

TEST_F(PortalFixture, ARefusedConnectionIsReportedAtOnce) {
  const testsupport::RefusedAddress closed;
  platform::Settings::set("VELNORIA_PORTAL_URL", closed.baseURL());
  // Starts as if one attempt had already failed, so the 0 expected below shows that the report
  // resets the count and not merely that it was never raised.
  client->portalFailureTimes = 1;
  client->getPortalInfo();
  waitFor(1);
  EXPECT_EQ(delegate->last<BWProvideServerInfo>()->errorMsg, NSURLError::kDomain);
  EXPECT_EQ(client->portalFailureTimes, 0);
  // A refused connection does not take the failover road of a 5xx reply: it is reported after the
  // first attempt and the fallback is never asked.
  EXPECT_EQ(fallback.requestCount("/v2/queryportal"), 0u);
}

TEST_F(PortalFixture, BeforeThePortalAnsweredRequestsFailLaterNotInside) {
  client->getBandWidth();
  // The failure must not arrive inside getBandWidth(), or a caller would be called back before its
  // own call returned. It comes only once waitFor runs the environment.
  EXPECT_TRUE(delegate->calls.empty());
  waitFor(1);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, -1);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorMsg, NSURLError::kDomain);
  // No address has been learned yet, so the failure is made without a request to the sandbox.
  EXPECT_EQ(operatorServices.server().requestCount("/v2/bandwidth"), 0u);
}

TEST_F(PortalFixture, SignedInUsersAndTheirSessionsTravelEscaped) {
  client->getPortalInfo();
  waitFor(1);
  const std::string peer = GetPeerID::peerID();
  // The id is 2 to the power 64 less 1, which a signed 64-bit conversion would write as -1. The
  // session holds "&" and "=", which must travel as %26 and %3D, or "ss" would be read as a
  // parameter of its own.
  signIn(18446744073709551615ULL, "se&ss=1", 1, 5);  // a super member with the largest id
  client->getBandWidth();
  waitFor(2);
  EXPECT_EQ(lastTarget("/v2/bandwidth"), "/v2/bandwidth?peerid=" + peer + "&userid=18446744073709551615" + tail);
  client->update();
  waitFor(3);
  EXPECT_EQ(lastTarget("/v2/upgrade"), "/v2/upgrade?peerid=" + peer +
                                           "&userid=18446744073709551615&sessionid=se%26ss%3D1&dial_account=a1&user_type=1" +
                                           tail);
  signIn(42, "s", 0, 0);  // signed in, not a member (a sign-in always names a user above 0)
  client->getBandWidth();
  waitFor(4);
  EXPECT_EQ(lastTarget("/v2/bandwidth"), "/v2/bandwidth?peerid=" + peer + "&userid=42" + tail);
  client->update();
  waitFor(5);
  EXPECT_NE(lastTarget("/v2/upgrade").find("&user_type=2"), std::string::npos) << "a trial user";
  // The upgrade before this was sent as user 42 with session s. The recover has to undo that
  // user's upgrade, so it keeps both after the sign-out instead of falling back to userid=0.
  signOutForTest();
  client->recover();
  waitFor(6);
  EXPECT_EQ(lastTarget("/v2/recover"), "/v2/recover?peerid=" + peer + "&userid=42&sessionid=s&dial_account=a1" + tail)
      << "the user and session of the last upgrade";
}

TEST_F(PortalFixture, KeepaliveReadsTheStoredIdsAndTheDialAccountAnUpgradeHandsBack) {
  client->getPortalInfo();
  waitFor(1);
  const std::string peer = GetPeerID::peerID();
  // A code other than 0 that still hands back an account: the client replaces its dial_account
  // with b2, and the keepalives below send it.
  operatorServices.server().enqueue("/v2/upgrade", json(R"({"errno":812,"dial_account":"b2","message":"held"})"));
  client->update();
  waitFor(2);
  EXPECT_EQ(delegate->last<BandWidthBaseInfoModel>()->errorCode, 812);
  EXPECT_EQ(client->dial_account, "b2");
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Only the user id is stored so far. The pair is used together or not at all, so this keepalive
  // still sends userid=0 and an empty session.
  defaults->setObjectForKey(str("42"), "constant_login_userid");
  client->keepAlive();
  waitFor(3);
  EXPECT_EQ(lastTarget("/v2/keepalive"), "/v2/keepalive?peerid=" + peer + "&userid=0&sessionid=&dial_account=b2" + tail)
      << "without a stored session both fall back";
  defaults->setObjectForKey(str("abcdefgh"), "constant_login_sessenid");
  client->keepAlive();
  waitFor(4);
  EXPECT_EQ(lastTarget("/v2/keepalive"),
            "/v2/keepalive?peerid=" + peer + "&userid=42&sessionid=abcdefgh&dial_account=b2" + tail);
  // The delegate receives 812, yet the statistics book the upgrade as a success, and the second
  // keepalive adds no event.
  EXPECT_EQ(events(), (std::vector<std::string>{"event 138", "event 109 {result = success}"}));
}

TEST_F(PortalFixture, ErrorCodesPassToTheDelegateWithTheirStatistics) {
  client->getPortalInfo();
  waitFor(1);
  // The two upgrade answers are served in this order, 722 to the first update() and 520 to the
  // second.
  operatorServices.server().enqueue("/v2/upgrade", json(R"({"errno":722})"));
  operatorServices.server().enqueue("/v2/upgrade", json(R"({"errno":520,"richmessage":"不能提速"})"));
  // This 503 is a code in the body of a 200 answer, not an HTTP status, so it goes to the delegate
  // as it stands.
  operatorServices.server().enqueue("/v2/bandwidth", json(R"({"errno":503,"dial_account":"c3"})"));
  Answer drop;
  drop.dropConnection = true;
  // A recover is sent once: a dropped connection is its failure.
  operatorServices.server().enqueue("/v2/recover", drop);
  client->update();
  waitFor(2);
  client->update();
  waitFor(3);
  EXPECT_EQ(delegate->last<BandWidthBaseInfoModel>()->richmessage, "不能提速");
  client->getBandWidth();
  waitFor(4);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, 503);
  EXPECT_EQ(client->dial_account, "c3") << "kept whatever the code";
  client->recover();
  waitFor(5);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, -1);
  EXPECT_EQ(operatorServices.server().requestCount("/v2/recover"), 1u);
  // Failures carry the code in their text, fail:520 for the upgrade and fail:-1 for the dropped
  // recover. Event 101 has no values here because the bandwidth reply brought none, unlike in the
  // test of the whole road.
  EXPECT_EQ(events(), (std::vector<std::string>{"event 140", "event 111", "event 140", "event 103 {result = fail:520}",
                                                "event 101", "endEvent 105", "event 102 {result = fail:-1}",
                                                "endEvent 105"}));
}

// The portal closes a reused connection without an answer. A query met by it is sent again by the
// transport and answered; the upgrade and the recover change the line and are sent once: the
// delegate hears a failure, and the portal saw one request.
TEST_F(PortalFixture, TheUpgradeAndTheRecoverAreSentOnceWhenTheirConnectionCloses) {
  client->getPortalInfo();
  waitFor(1);
  auto& portal = operatorServices.server();
  Answer drop;
  drop.dropConnection = true;
  // The portal query has left a connection open, so the drop meets a reused one, the case in which
  // the transport may send a query again.
  portal.enqueue("/v2/bandwidth", drop);
  client->getBandWidth();
  waitFor(2);
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, 0);
  EXPECT_EQ(portal.requestCount("/v2/bandwidth"), 2u) << "the query went again on a new connection";

  // Read before the upgrade, so the comparison at the end covers both the upgrade and the recover.
  const int trialsLeft = operatorServices.state().trialsLeft;
  portal.enqueue("/v2/upgrade", drop);
  client->update();
  waitFor(3);
  EXPECT_EQ(delegate->calls.back().first, "upgrade");
  EXPECT_EQ(delegate->last<BandWidthBaseInfoModel>()->errorCode, -1);
  EXPECT_EQ(portal.requestCount("/v2/upgrade"), 1u);

  client->getBandWidth();  // a connection to reuse again
  waitFor(4);
  portal.enqueue("/v2/recover", drop);
  client->recover();
  waitFor(5);
  // The bandwidth callback before this one carries the same model type, so the name is what proves
  // that the recover was answered.
  EXPECT_EQ(delegate->calls.back().first, "recover");
  EXPECT_EQ(delegate->last<BandWidthInfoModel>()->errorCode, -1);
  EXPECT_EQ(portal.requestCount("/v2/recover"), 1u);
  EXPECT_EQ(operatorServices.state().trialsLeft, trialsLeft) << "no trial was spent";
}

TEST_F(PortalFixture, CallsFromTheBackgroundRunOnTheMainThread) {
  client->getPortalInfo();
  waitFor(1);
  // The delegate's list has no lock, so the callback has to arrive on the thread that runs
  // waitFor, although the call starts on a background queue. The wait also keeps the fixture alive
  // while the block uses `this`.
  DispatchQueue::global().async([this] { client->getBandWidth(); });
  waitFor(2);
  EXPECT_EQ(delegate->calls.back().first, "bandwidth");
}

TEST(PortalClientAddresses, OnlyAddressesAndPortsAreAccepted) {
  // One label that is not a number makes the text a name, so "0x7f.host" and "123.example" pass,
  // as does "deadbeef", which lacks the 0x. If all labels are numbers, only four plain decimal
  // ones will do: "127.1", "0177.0.0.1" and "1.2.3.4.5" are refused.
  struct Case {
    const char* text;
    const char* host;  // null: refused
  } hosts[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "[::1]"},          {"portal.example", "portal.example"},
               {"a-b.c", "a-b.c"},         {"", nullptr},             {"1.2.3.4/evil", nullptr},
               {"h:80", nullptr},          {"-bad.host", nullptr},    {"x y", nullptr},
               {"a..b", nullptr},          {"host?q=1", nullptr},     {"user@host", nullptr},
               // Every label a number, but no dotted-decimal literal: IPv4 in a form URL parsers widen.
               {"2130706433", nullptr},    {"0x7f.1", nullptr},       {"0177.0.0.1", nullptr},
               {"127.1", nullptr},         {"0x7F000001", nullptr},   {"1.2.3.4.5", nullptr},
               {"1a.example", "1a.example"}, {"123.example", "123.example"}, {"0x7f.host", "0x7f.host"},
               {"deadbeef", "deadbeef"}};
  for (auto& c : hosts) {
    auto h = VZBandWidthOperateRequest::interfaceHost(c.text);
    if (c.host) {
      ASSERT_TRUE(h) << c.text;
      // An IPv6 address comes back in square brackets, "::1" as "[::1]", so that a port can follow
      // it in a URL without being read as part of the address.
      EXPECT_EQ(*h, c.host);
    } else {
      EXPECT_FALSE(h) << c.text;
    }
  }
  EXPECT_EQ(VZBandWidthOperateRequest::interfacePort(std::string("81")), 81);
  EXPECT_EQ(VZBandWidthOperateRequest::interfacePort(std::string("65535")), 65535);
  // 0 and 65536 lie just outside the accepted range of 1 to 65535. The whole text must be digits,
  // so a sign, a leading space or a trailing letter refuses it.
  for (const char* bad : {"0", "65536", "", "8a", "-1", "123456", " 81"})
    EXPECT_FALSE(VZBandWidthOperateRequest::interfacePort(std::string(bad))) << bad;
  // From a reply: a text as above, or a whole number; never a boolean or another kind.
  EXPECT_EQ(VZBandWidthOperateRequest::interfacePort(num(8080)), 8080);
  EXPECT_EQ(VZBandWidthOperateRequest::interfacePort(str("81")), 81);
  // num(true) would be port 1 if a boolean counted as a number, and 80.5 would be 80 if it were
  // cut. An array around a good port and a missing value are refused too; the message tests for
  // the missing one before asking for its description.
  for (const Id& bad : {num(true), num(80.5), num(0), num(65536), num(-81), str("x"), arr({num(81)}), Id()})
    EXPECT_FALSE(VZBandWidthOperateRequest::interfacePort(bad)) << (bad ? bad->description() : "nil");
}
