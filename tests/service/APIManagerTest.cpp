/*
 * Drives an API manager against a loopback server on a mock clock, through loads, retries,
 * cancelling, log records and uploads, and then a base service's background task. The test
 * managers supply the name, version, method and server of a request, and a recording delegate
 * keeps each callback as an event. Answers are set up on the server before a load starts; the test
 * then runs the environment until the request is over and reads the events. Time moves only when a
 * test moves it, so a retry waits until the clock is forwarded.
 */
#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "service/api/ZJBaseAPIManager.h"
#include "service/api/ZJBaseService.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJServer.h"
#include "service/log/ZJFileWritter.h"
#include "service/log/ZJSystemLogger.h"
#include "ServiceTestSupport.h"

using namespace platform;
using servicetest::answer;
using servicetest::json;

namespace {
// The queues are told apart by identity, so the addresses are compared.
bool onMainQueue() { return &DispatchQueue::current() == &DispatchQueue::main(); }

// A manager that answers only the required operations: it never retries.
class PlainManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol {
  // The fields are public so that a test can shape the request before loading. They are read
  // through the overrides, and the computed address is kept by the manager, so the name, version
  // and server have to be set first.
  VELNORIA_OBJECT(PlainManager, ZJBaseAPIManager)
 public:
  std::string name = "bandwidth";
  std::optional<std::string> version = "v2";
  std::string method = "GET";
  std::shared_ptr<ZJServer> endpoint;
  int loadCompletes = 0, loadFailures = 0;
  std::string apiName() override { return name; }
  std::optional<std::string> apiVersion() override { return version; }
  std::string httpMethod() override { return method; }
  std::shared_ptr<ZJServer> server() override { return endpoint; }
  void loadComplete() override { ++loadCompletes; }
  void loadFailedWithError(const std::shared_ptr<NSError>&) override { ++loadFailures; }
};

// A manager with a retry policy and a query style; it notes the clock and queue of each load.
class RetryingManager : public PlainManager {
  VELNORIA_OBJECT(RetryingManager, PlainManager)
 public:
  int retries = 3;
  double interval = 10;
  long long style = 0;
  std::vector<double> loadTimes;
  std::vector<bool> loadsOnMain;
  // Asked for once in each load, which makes it a handy place to note when and on which queue the
  // load ran; the retry test counts on one entry per attempt.
  long long queryStyle() {
    loadTimes.push_back(Clock::current().now());
    loadsOnMain.push_back(onMainQueue());
    return style;
  }
  int retryCountFor(long long) { return retries; }
  double intervalFor(long long) { return interval; }
  // The optional operations are found by selector in this table rather than by override. A manager
  // that registers none of them, such as the plain one, reports that it does not retry.
  static void registerMethods(platform::MethodTable<RetryingManager>& t) {
    t.method(kZJRequestQueryStringStyleSelector, &RetryingManager::queryStyle);
    t.method(kZJAutoRetryCountSelector, &RetryingManager::retryCountFor);
    t.method(kZJRetryTimeIntervalSelector, &RetryingManager::intervalFor);
  }
};

// A delegate with the two required callbacks.
class Recorder : public NSObject, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(Recorder, NSObject)
 public:
  // A finish carries data and no error, a failure the reverse. The queue is noted inside the
  // callback, as it could not be told afterwards.
  struct Event {
    std::string kind;
    Id data;
    std::shared_ptr<NSError> error;
    bool onMain;
  };
  std::vector<Event> events;
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>&, const Id& data) override {
    events.push_back({"finish", data, nullptr, onMainQueue()});
  }
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSError>& e) override {
    events.push_back({"failed", nullptr, e, onMainQueue()});
  }
};

// A delegate that also answers the transport-failure callback.
class HTTPRecorder : public Recorder {
  VELNORIA_OBJECT(HTTPRecorder, Recorder)
 public:
  // Having this override is what moves transport failures away from apiManagerFailedWithError;
  // parser and server errors still go there.
  void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                            const std::shared_ptr<NSError>& e) override {
    EXPECT_TRUE(manager);
    events.push_back({"httpFailed", nullptr, e, onMainQueue()});
  }
};

struct ManagerFixture : servicetest::ServiceFixture {
  // The online switch is shared by all servers, so it is set to a known value before each test.
  // The log switch is shared as well and is turned off again at the end.
  ManagerFixture() { ZJServer::isOnline(false); }
  ~ManagerFixture() override { ZJSystemLogger::setEnable(false); }
  // A parsing server (the portal's kind) on the loopback server.
  std::shared_ptr<ZJServer> endpoint = [this] {
    // Both addresses lead to the loopback server, so the position of the online switch does not
    // matter to these tests. The server belongs to the base class and is therefore built before
    // this field.
    auto portal = std::make_shared<ZJPortalServer>();
    portal->setOnlineURL(server.baseURL());
    portal->setOfflineURL(server.baseURL());
    return portal;
  }();

  // Binds a new manager to the loopback server and the delegate, which may be null. Fields beyond
  // the server and name, such as version or method, are changed by the test before it loads.
  template <typename M>
  std::shared_ptr<M> make(std::shared_ptr<Recorder> delegate, std::string name = "bandwidth") {
    auto m = std::make_shared<M>();
    m->endpoint = endpoint;
    m->name = std::move(name);
    m->setDelegate(delegate);
    return m;
  }
  // The number is the total of requests seen on the path since the test began, not the number
  // since the last call: a second load waits for 2. A fatal failure in here leaves only this
  // function, and the calling test goes on.
  void settle(const std::shared_ptr<ZJBaseAPIManager>& m, std::size_t requests, const std::string& path) {
    ASSERT_TRUE(env.runUntil([&] { return server.requestCount(path) == requests && m->isLoading() == 0; }));
    // The load may be over before its callbacks have been delivered, so the queues are drained
    // before the events are read. A retry that waits on the clock stays pending.
    env.runUntilIdle();
  }
};
}  // namespace

TEST_F(ManagerFixture, RetriesFollowThePolicyOnTheMockClockThenOneFailureCallback) {
  struct Case {
    const char* what;
    int retries;
    double interval;
    sandbox::Answer reply;
    long long code;
  } cases[] = {
      {"bad status, 3 retries 10 s apart", 3, 10, answer(503, "{}"), NSURLError::BadServerResponse},
      {"server error code, 3 retries 10 s apart", 3, 10, json(R"({"errno":503,"message":"busy"})"), 503},
      {"bad status, 1 retry after 0.5 s", 1, 0.5, answer(500, "{}"), NSURLError::BadServerResponse},
  };
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a path of its own, so its request count starts at zero and no other case's
    // answer applies to it.
    const std::string name = "retry" + std::to_string(n++);
    server.setDefault("/v2/" + name, c.reply);
    auto delegate = std::make_shared<Recorder>();
    auto m = make<RetryingManager>(delegate, name);
    m->retries = c.retries;
    m->interval = c.interval;
    const double start = env.now();
    m->loadDataWithParams(NSDictionary::make({{"peerid", str("AB12")}}));
    // The first load comes on top of the retries, so a policy of 3 gives four requests.
    for (int attempt = 0; attempt <= c.retries; ++attempt) {
      if (attempt > 0) {
        EXPECT_TRUE(delegate->events.empty()) << "the delegate hears only the final outcome";
        EXPECT_EQ(m->retryCount(), attempt);
        // The next thing due is the retry itself, a full interval after the failure. Checking the
        // due time before moving the clock shows that the retry is neither early nor late.
        EXPECT_DOUBLE_EQ(env.nextDueTime(), env.now() + c.interval);
        env.fastForwardBy(c.interval);
      }
      settle(m, attempt + 1, "/v2/" + name);
    }
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].kind, "failed");
    ASSERT_TRUE(delegate->events[0].error);
    EXPECT_EQ(delegate->events[0].error->code(), c.code);
    EXPECT_TRUE(delegate->events[0].onMain);
    // Once the retries are used up the count goes back to zero, so the next load starts with the
    // full number.
    EXPECT_EQ(m->retryCount(), 0);
    EXPECT_EQ(m->isLoading(), 0);
    EXPECT_EQ(m->loadFailures, 1);
    // With 3 retries 10 s apart the loads are at start, +10, +20 and +30 s. Waiting for the server
    // takes no mock time, so the times can be compared exactly.
    ASSERT_EQ(m->loadTimes.size(), std::size_t(c.retries + 1));
    for (int i = 0; i <= c.retries; ++i) {
      EXPECT_DOUBLE_EQ(m->loadTimes[i], start + i * c.interval);
      EXPECT_TRUE(m->loadsOnMain[i]) << "every load, retries included, runs on the main queue";
    }
    EXPECT_EQ(server.requests("/v2/" + name).back().target, "/v2/" + name + "?peerid=AB12") << "same parameters";
    // No timer may be left over, or a further retry would fire into the next case.
    EXPECT_EQ(env.pendingTaskCount(), 0u);
  }
}

TEST_F(ManagerFixture, AParserErrorWithoutRetryHintEndsRetryingAndKeepsTheCount) {
  // The first answer is an error that is retried, the second an array the parser does not accept.
  // The second must end the load although the policy allows two more attempts.
  server.enqueue("/v2/bandwidth", json(R"({"errno":7})"));
  server.enqueue("/v2/bandwidth", json(R"([1])"));
  // This delegate has the transport callback too, so a parser error that took the wrong way would
  // show up as "httpFailed".
  auto delegate = std::make_shared<HTTPRecorder>();
  auto m = make<RetryingManager>(delegate);
  m->loadDataWithParams(nullptr);
  settle(m, 1, "/v2/bandwidth");
  EXPECT_TRUE(delegate->events.empty());
  env.fastForwardBy(10);
  settle(m, 2, "/v2/bandwidth");
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0].kind, "failed") << "parser errors always take apiManagerFailedWithError";
  ASSERT_TRUE(delegate->events[0].error);
  EXPECT_EQ(delegate->events[0].error->code(), -2000);
  // Unlike a load that has used up its retries, this one leaves the count at the one retry made.
  EXPECT_EQ(m->retryCount(), 1);
  EXPECT_TRUE(m->isSuccess()) << "the reply object is kept";
}

TEST_F(ManagerFixture, SuccessAndTheOutcomesOfAManagerWithoutRetryPolicy) {
  // The answers are used in the order they are queued, one for each of the three loads below.
  server.enqueue("/v2/bandwidth", json(R"({"errno":0,"bandwidth":{"downstream":20480}})"));
  server.enqueue("/v2/bandwidth", json(R"({"errno":711})"));
  server.enqueue("/v2/bandwidth", answer(404, "{}"));
  auto delegate = std::make_shared<Recorder>();
  auto m = make<PlainManager>(delegate);
  EXPECT_TRUE(m->autoProcessReceivedData());
  EXPECT_FALSE(m->shouldAutoRetry());
  // The manager finds its own protocol side. The cast is needed because the protocol is a second
  // base, whose address within the object can differ.
  EXPECT_EQ(m->child(), static_cast<ZJAPIManagerProtocol*>(m.get()));
  EXPECT_FALSE(m->isSuccess());

  m->loadDataWithParams(nullptr);
  // The load is counted as soon as the call returns, while its reply is still to come; until then
  // there is no success to report.
  EXPECT_EQ(m->isLoading(), 1);
  EXPECT_FALSE(m->isSuccess());
  settle(m, 1, "/v2/bandwidth");
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0].kind, "finish");
  // The delegate is handed the same reply that the manager keeps.
  EXPECT_EQ(m->originData(), delegate->events[0].data);
  EXPECT_TRUE(m->isSuccess());
  EXPECT_EQ(m->loadCompletes, 1);

  m->loadDataWithParams(nullptr);
  settle(m, 2, "/v2/bandwidth");
  ASSERT_EQ(delegate->events.size(), 2u);
  EXPECT_EQ(delegate->events[1].kind, "failed");
  ASSERT_TRUE(delegate->events[1].error);
  EXPECT_EQ(delegate->events[1].error->code(), 711);
  EXPECT_EQ(server.requestCount("/v2/bandwidth"), 2u) << "no retry policy, no retry";

  m->loadDataWithParams(nullptr);
  settle(m, 3, "/v2/bandwidth");
  ASSERT_EQ(delegate->events.size(), 3u);
  EXPECT_EQ(delegate->events[2].kind, "failed");
  ASSERT_TRUE(delegate->events[2].error);
  EXPECT_EQ(delegate->events[2].error->code(), NSURLError::BadServerResponse);
  EXPECT_FALSE(m->isSuccess()) << "a transport failure leaves no reply";
}

TEST_F(ManagerFixture, TheLogControlStyleManagerHandsRepliesOnUnparsed) {
  server.setDefault("/ZJNetAccPush/logs_control/logs_conf.js",
                    answer(200, R"([{"valid_start":20260101,"valid_end":20261231,"log_level":1}])", "application/javascript"));
  auto delegate = std::make_shared<Recorder>();
  auto m = make<PlainManager>(delegate, "ZJNetAccPush/logs_control/logs_conf.js");
  // An empty version adds no segment, so the path is the name alone.
  m->version = "";
  // With processing on, an array at the top is a parser error, as in the test with [1] above; with
  // it off the same kind of reply counts as a finish.
  m->setAutoProcessReceivedData(false);
  m->loadDataWithParams(nullptr);
  settle(m, 1, "/ZJNetAccPush/logs_control/logs_conf.js");
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0].kind, "finish");
  ASSERT_TRUE(cast<NSArray>(delegate->events[0].data));

  // A transport failure reaches apiManagerFailedWithError when the delegate lacks the optional
  // callback, and the optional callback when it has it.
  auto refused = std::make_shared<ZJServer>(servicetest::refusedBaseURL(), servicetest::refusedBaseURL());
  // The cast gives both list elements one type, which the braced list needs; the object stays an
  // HTTPRecorder, and the expected kind is picked by that.
  for (auto d : {std::make_shared<Recorder>(), std::static_pointer_cast<Recorder>(std::make_shared<HTTPRecorder>())}) {
    auto failing = make<PlainManager>(d, "x");
    failing->endpoint = refused;
    failing->loadDataWithParams(nullptr);
    // No server sees this request, so there is no count to wait for and the event itself is
    // awaited.
    ASSERT_TRUE(env.runUntil([&] { return !d->events.empty(); }));
    EXPECT_EQ(d->events[0].kind, cast<HTTPRecorder>(d) ? "httpFailed" : "failed");
    ASSERT_TRUE(d->events[0].error);
    EXPECT_EQ(d->events[0].error->code(), NSURLError::CannotConnectToHost);
  }
}

TEST_F(ManagerFixture, CallbacksComeLaterOnMainAndAMissingDelegateSilencesThem) {
  server.setDefault("/v2/bandwidth", json(R"({"errno":0})"));
  auto delegate = std::make_shared<Recorder>();
  auto m = make<PlainManager>(delegate);
  m->loadDataWithParams(nullptr);
  settle(m, 1, "/v2/bandwidth");
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_TRUE(delegate->events[0].onMain);

  // Nobody keeps the manager but its load; no delegate: the request still runs and data is set.
  std::weak_ptr<PlainManager> weak;
  {
    // Leaving the block drops the test's only reference, so from there on the running load alone
    // holds the manager.
    auto orphan = make<PlainManager>(nullptr);
    weak = orphan;
    orphan->loadDataWithParams(nullptr);
  }
  ASSERT_FALSE(weak.expired()) << "a load keeps its manager alive";
  // The count of 2 includes the load above. The manager must go once its load is over, which shows
  // that the load does not hold on to it for good.
  ASSERT_TRUE(env.runUntil([&] { return server.requestCount("/v2/bandwidth") == 2 && weak.expired(); }));
}

TEST_F(ManagerFixture, CancelEndsTheLoadAsATransportFailure) {
  server.setDefault("/v2/bandwidth", json(R"({"errno":0})"));
  // The answer is held back so that the load is still under way when it is cancelled.
  server.hold("/v2/bandwidth");
  auto delegate = std::make_shared<HTTPRecorder>();
  auto m = make<PlainManager>(delegate);
  m->cancel();  // nothing to cancel yet
  m->loadDataWithParams(nullptr);
  // Cancelling waits until the server has the request; otherwise the test could cancel a load that
  // was not yet sent.
  ASSERT_TRUE(server.waitForRequests("/v2/bandwidth", 1));
  m->cancel();
  ASSERT_TRUE(env.runUntil([&] { return !delegate->events.empty(); }));
  env.runUntilIdle();
  // One event in all: the early cancel reported nothing, and the real one is not followed by a
  // second callback.
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0].kind, "httpFailed");
  ASSERT_TRUE(delegate->events[0].error);
  EXPECT_EQ(delegate->events[0].error->code(), NSURLError::Cancelled);
  EXPECT_EQ(m->isLoading(), 0);
  EXPECT_FALSE(m->isSuccess());
}

TEST_F(ManagerFixture, FullURLFormsAreComputedOnceAndKept) {
  struct Case {
    std::optional<std::string> version;
    std::string name, url;
  } cases[] = {
      {"v2", "bandwidth", "http://off/v2/bandwidth"},
      {"", "ZJNetAccPush/logs_control/logs_conf.js", "http://off/ZJNetAccPush/logs_control/logs_conf.js"},
      {std::nullopt, "activity", "http://off/activity"},
  };
  auto endpoint = std::make_shared<ZJServer>("http://on", "http://off");
  for (auto& c : cases) {
    auto m = std::make_shared<PlainManager>();
    m->endpoint = endpoint;
    m->name = c.name;
    m->version = c.version;
    EXPECT_EQ(m->fullURLString(), c.url);
    ZJServer::isOnline(true);
    // The address was fixed at the first reading. A new manager is made for each case because a
    // used one would keep its old address.
    EXPECT_EQ(m->fullURLString(), c.url) << "kept after the switch";
    EXPECT_EQ(m->urlString(), c.url);
    ZJServer::isOnline(false);
  }
}

TEST(ZJBaseAPIManager, HTTPRequestErrorsLieOutside500To900) {
  PlainManager m;
  // The codes sit right at the edges: 499 and 901 are request errors, while 500 and 900 belong to
  // the range of server codes.
  for (long long code : {-1001LL, 0LL, 499LL, 901LL}) EXPECT_TRUE(m.isHTTPRequestError(code)) << code;
  for (long long code : {500LL, 812LL, 900LL}) EXPECT_FALSE(m.isHTTPRequestError(code)) << code;
  // An object that does not adopt the protocol keeps its fields unset and loads nothing.
  auto bare = std::make_shared<ZJBaseAPIManager>();
  EXPECT_EQ(bare->child(), nullptr);
  EXPECT_FALSE(bare->autoProcessReceivedData());
  EXPECT_FALSE(bare->shouldAutoRetry());
  bare->loadDataWithParams(nullptr);
  EXPECT_EQ(bare->isLoading(), 0);
  EXPECT_EQ(bare->fullURLString(), "");
}

TEST_F(ManagerFixture, EachOutcomeIsOneDebugLogRecordWithSecretsMasked) {
  ZJSystemLogger::setEnable(true);
  server.enqueue("/v2/upgrade", json(R"({"errno":0})"));
  server.enqueue("/v2/upgrade", answer(502, "{}"));
  auto delegate = std::make_shared<Recorder>();
  auto m = make<PlainManager>(delegate, "upgrade");
  // A value with a blank and a ";", which the line's own format uses too: masked whole.
  auto params = NSDictionary::make({{"sessionid", str("5e55i0n; T0ken")}, {"userid", num(7)}});
  // The first load has parameters and a good reply, the second neither, so the log holds one
  // record of each kind.
  m->loadDataWithParams(params);
  settle(m, 1, "/v2/upgrade");
  m->loadDataWithParams(nullptr);
  settle(m, 2, "/v2/upgrade");
  const std::string url = server.baseURL() + "/v2/upgrade";
  auto log = ZJFileWritter::contentOfFile(ZJFileWritter::instance()->fileName());
  ASSERT_TRUE(log);
  // The whole record is compared from the start of the file, time included. The session id keeps
  // its first four characters and "***" replaces the rest, while the userid stays readable.
  const std::string first = "2026-01-15 08:00:00: \n--------------\nHTTP request:\nMethod: GET\nURL: " + url +
                            "\nParams: {sessionid = 5e55***; userid = 7} \nServer response:\n{errno = 0}"
                            "\n--------------\n\n";
  EXPECT_EQ(log->substr(0, first.size()), first);
  // The tail after the blank would survive if the masking stopped at the ";" of the value.
  EXPECT_EQ(log->find("T0ken"), std::string::npos);
  // The search begins behind the first record, so a match can only come from the second.
  EXPECT_NE(log->find("\nParams: (null) \nFailed error:\nError Domain=com.velnoria.error.serialization.response Code=-1011",
                      first.size()),
            std::string::npos)
      << *log;
  // The value must not turn up with its blank and ";" taken out either.
  EXPECT_EQ(log->find("5e55i0nT0ken"), std::string::npos);
}

TEST_F(ManagerFixture, UploadSendsOneMultipartPostWithoutLogOrRetry) {
  server.setDefault("/upload_logfile", json(R"({"errno":0})"));
  auto delegate = std::make_shared<Recorder>();
  // A manager with a retry policy is used on purpose: its load times would show if an upload went
  // through the load path.
  auto m = make<RetryingManager>(delegate, "upload_logfile");
  m->version = std::nullopt;
  m->method = "POST";
  m->uploadDataNameFileNameMIME_TYPEParams(NSData(std::string("log bytes")), "file", "ignored.txt", "text/plain",
                                           NSDictionary::make({{"userid", str("1")}}));
  // Without a MIME type the data goes out as a plain field: the part has no file name, and the
  // name passed in is not used.
  m->uploadDataNameFileNameMIME_TYPEParams(NSData(std::string("field")), "note", "ignored", std::nullopt, nullptr);
  // Both uploads have been handed over, yet the loading count stays at zero, so it cannot be used
  // to wait for them; the test waits for the two events instead.
  EXPECT_EQ(m->isLoading(), 0);
  ASSERT_TRUE(env.runUntil([&] { return delegate->events.size() == 2; }));
  EXPECT_EQ(delegate->events[0].kind, "finish");
  auto reqs = server.requests("/upload_logfile");
  ASSERT_EQ(reqs.size(), 2u);
  // The two uploads may reach the server in either order, so each request is recognised by the
  // names of its parts and not by its position.
  for (auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    std::map<std::string, sandbox::RecordedPart> parts;
    for (auto& p : r.parts) parts[p.name] = p;
    if (parts.count("file")) {
      // The parameters travel as parts of their own next to the file, which makes two.
      ASSERT_EQ(parts.size(), 2u);
      EXPECT_EQ(parts["userid"].content, "1");
      EXPECT_EQ(parts["file"].filename, "file") << "the file part is named after the part";
      EXPECT_EQ(parts["file"].contentType, "text/plain");
      EXPECT_EQ(parts["file"].content, "log bytes");
    } else {
      ASSERT_EQ(parts.size(), 1u);
      EXPECT_EQ(parts["note"].filename, "");
      EXPECT_EQ(parts["note"].content, "field");
    }
  }
  EXPECT_TRUE(m->loadTimes.empty()) << "an upload is no load";

  // With GET nothing is sent at all, so after the queues are drained the count is still the two
  // requests from before.
  m->method = "GET";
  m->uploadDataNameFileNameMIME_TYPEParams(NSData(std::string("x")), "file", "f", "text/plain", nullptr);
  env.runUntilIdle();
  EXPECT_EQ(server.requestCount("/upload_logfile"), 2u) << "only a POST manager uploads";
}

namespace {
// Keeps the last result and counts the calls, so that a second delivery would be noticed; the
// queue is noted during the call.
class Receiver : public ZJTaskReceiverProtocol {
 public:
  std::shared_ptr<ZJBaseService> executor;
  Id taskId, result;
  bool onMain = false;
  int calls = 0;
  void taskExecutorTaskIdFinishTaskWithResult(const std::shared_ptr<ZJBaseService>& e, const Id& t,
                                              const Id& r) override {
    executor = e, taskId = t, result = r, onMain = onMainQueue(), ++calls;
  }
};
// Adopting the protocol is all this adds, and it is what lets the service run tasks; the bare
// service at the end of the test shows the contrast.
class TaskService : public ZJBaseService, public ZJBaseServiceProtocol {
  VELNORIA_OBJECT(TaskService, ZJBaseService)
};
}  // namespace

TEST(ZJBaseService, ABackgroundTaskHandsItsResultToTheReceiverOnMain) {
  testkit::TestEnvironment env;
  auto service = std::make_shared<TaskService>();
  auto receiver = std::make_shared<Receiver>();
  service->setTaskResultReceiver(receiver);
  ASSERT_EQ(service->child(), static_cast<ZJBaseServiceProtocol*>(service.get()));
  bool ranInBackground = false;
  // The block writes to a local by reference, so the environment must be run before the test's
  // scope ends.
  service->doBackgroundTaskWithTaskId(
      [&] {
        ranInBackground = &DispatchQueue::current() == &DispatchQueue::global();
        return str("result");
      },
      str("task-1"));
  // Nothing has run yet: the task and the hand-over to the receiver both wait until the queues are
  // run.
  EXPECT_EQ(receiver->calls, 0);
  env.runUntilIdle();
  EXPECT_TRUE(ranInBackground);
  EXPECT_EQ(receiver->calls, 1);
  EXPECT_TRUE(receiver->onMain);
  EXPECT_EQ(receiver->executor, service);
  EXPECT_EQ(stringValue(receiver->taskId), "task-1");
  EXPECT_EQ(stringValue(receiver->result), "result");

  // A service that does not adopt the protocol does nothing.
  auto bare = std::make_shared<ZJBaseService>();
  EXPECT_EQ(bare->child(), nullptr);
  bool ran = false;
  // The block would set the flag if it ran, so the flag shows that the task is dropped and not
  // merely left without a receiver.
  bare->doBackgroundTaskWithTaskId([&] { ran = true; return Id(); }, nullptr);
  env.runUntilIdle();
  EXPECT_FALSE(ran);
}
