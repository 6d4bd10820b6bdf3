/*
 * Drives HTTPSessionManager against a ScriptedServer and checks both what the server recorded and
 * what the callers were told. A case sets answers for its paths, starts requests through the
 * fixture's get() or the manager itself, and pumps the main queue with env.runUntil until the
 * callbacks have filled an Outcome; synchronous sends block their calling thread instead. The
 * fault hook, the task-ended hook, the CurlEngine's settings and the CA setting reach beyond one
 * manager, so a case that sets one also resets it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Foundation.h"
#include "platform/home/InjectedFaults.h"
#include "platform/home/Settings.h"
#include "platform/net/HTTPSession.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/RefusedAddress.h"

using namespace platform;
using sandbox::Answer;
using sandbox::ScriptedServer;

namespace {
// What the callbacks of one request leave behind. Both callbacks raise `calls`, so a request
// reported twice shows as 2, and `done` is what the waits poll. The fields are plain, not atomic:
// completions run on the main queue, which the test's own thread pumps.
struct Outcome {
  bool done = false;
  int calls = 0;
  Id object;
  std::shared_ptr<NSError> error;
  std::shared_ptr<NSURLSessionTask> task;
  bool onMain = false;
};

// Members are destroyed in reverse order, so the fixture lets go of its manager before the server
// goes, and the environment goes last.
struct HTTPFixture : ::testing::Test {
  testkit::TestEnvironment env;
  ScriptedServer server;
  std::shared_ptr<HTTPSessionManager> manager = plainManager();
  // Swaps the manager's own response serialiser for the plain one, so a success hands over the
  // body as NSData instead of decoded JSON. The JSON case below puts the unmodified manager back.
  static std::shared_ptr<HTTPSessionManager> plainManager() {
    auto m = HTTPSessionManager::manager();
    m->responseSerializer = std::make_shared<HTTPResponseSerializer>();
    return m;
  }

  // Starts a GET and records its end in `out`, which the callbacks hold by reference: it must stay
  // where it is until the request has completed. `params` may be null. Each callback fills its own
  // field, object or error, and leaves the other as it was, so every request needs a fresh
  // Outcome.
  std::shared_ptr<NSURLSessionTask> get(const std::string& url, std::shared_ptr<NSDictionary> params, Outcome& out) {
    return manager->GETParametersProgressSuccessFailure(
        url, params, nullptr,
        [&out](auto task, const Id& object) {
          out.done = true, out.calls++, out.object = object, out.task = task;
          out.onMain = DispatchQueue::isMainThread();
        },
        [&out](auto task, auto error) {
          out.done = true, out.calls++, out.error = error, out.task = task;
          out.onMain = DispatchQueue::isMainThread();
        });
  }
  // ASSERT_TRUE returns from this function alone; when the pumping gives up, the case still goes
  // on to its own checks.
  void wait(Outcome& out) { ASSERT_TRUE(env.runUntil([&] { return out.done; })); }
};

}  // namespace

TEST_F(HTTPFixture, StandardQueryIsEscapedInKeyOrderAndCompletionComesLaterOnMain) {
  server.setDefault("/v2/bandwidth", sandbox::reply(200, "ok", "text/plain"));
  Outcome out;
  // Given out of order on purpose, with a value of each kind the encoding treats differently: text
  // to escape, an array and a null.
  auto params = NSDictionary::make({{"peerid", str("AB12")}, {"os", str("ios 9.30")}, {"a&b", str("x=y/z")},
                                    {"list", arr({num(1), num(2)})}, {"none", NSNull::null()}});
  get(server.baseURL() + "/v2/bandwidth", params, out);
  EXPECT_FALSE(out.done) << "a completion never runs inside the call";
  wait(out);
  EXPECT_TRUE(out.onMain);
  EXPECT_EQ(out.calls, 1);
  ASSERT_EQ(out.error, nullptr);
  ASSERT_TRUE(cast<NSData>(out.object));
  EXPECT_EQ(cast<NSData>(out.object)->toString(), "ok");
  auto reqs = server.requests("/v2/bandwidth");
  ASSERT_EQ(reqs.size(), 1u);
  // Keys come sorted, from a&b to peerid. "x=y/z" keeps its slash but not its equals sign, giving
  // x%3Dy/z; the array repeats its key with escaped brackets for each element; the null leaves a
  // bare key without "="; the space becomes %20, not "+".
  EXPECT_EQ(reqs[0].target, "/v2/bandwidth?a%26b=x%3Dy/z&list%5B%5D=1&list%5B%5D=2&none&os=ios%209.30&peerid=AB12");
  EXPECT_EQ(out.task->response()->statusCode, 200);
}

TEST_F(HTTPFixture, CustomQueryBlockReplacesTheStandardEncoding) {
  server.setDefault("/q", sandbox::reply(200, ""));
  // The block's text goes out as it is, in place of the standard encoding, so escaping is the
  // block's own business.
  manager->requestSerializer->setQueryStringSerializationWithBlock([](const std::shared_ptr<NSDictionary>& p) {
    std::string q;
    // Each pair ends in "&", as in "peerid=A:B,C&userid=0&"; the last one is dropped after the
    // loop. The emptiness check is needed because pop_back on an empty string is undefined.
    for (auto& [k, v] : *p) q += k + "=" + v->description() + "&";
    if (!q.empty()) q.pop_back();
    return q;
  });
  Outcome out;
  get(server.baseURL() + "/q?x=1", NSDictionary::make({{"peerid", str("A:B,C")}, {"userid", num(0)}}), out);
  wait(out);
  ASSERT_EQ(server.requestCount("/q"), 1u);
  // The URL already has a query, so the block's text joins it with "&" rather than a second "?".
  // The colon and comma stay raw, where the standard encoding would write %3A and %2C.
  EXPECT_EQ(server.requests("/q")[0].target, "/q?x=1&peerid=A:B,C&userid=0");
}

TEST_F(HTTPFixture, MultipartPostCarriesFieldsAndFileParts) {
  server.setDefault("/upload_logfile", sandbox::reply(200, "{}"));
  Outcome out;
  manager->POSTParametersConstructingBodyWithBlockProgressSuccessFailure(
      server.baseURL() + "/upload_logfile?userid=1", NSDictionary::make({{"k", str("v")}}),
      [](MultipartFormData& form) {
        // The block adds the file to a form that also carries the parameters, so the server sees
        // two parts: the field `k` and this file.
        form.appendPartWithFileDataNameFileNameMimeType(NSData(std::string("line 1\nline 2\n")), "file",
                                                        "serverLog_1_20260115_1768464000.txt", "text/plain");
      },
      nullptr, [&](auto, const Id&) { out.done = true; }, [&](auto, auto e) { out.done = true, out.error = e; });
  wait(out);
  ASSERT_EQ(out.error, nullptr);
  auto r = server.requests("/upload_logfile").at(0);
  EXPECT_EQ(r.method, "POST");
  // The URL keeps its own query and the parameters stay out of it, since they travel in the body.
  EXPECT_EQ(r.target, "/upload_logfile?userid=1");
  ASSERT_EQ(r.parts.size(), 2u);
  // Finds a part by name, whatever the order of the parts. A missing name gives a blank part, so
  // the expectations below fail with readable values instead of reading past the list.
  auto part = [&](const std::string& name) {
    for (auto& p : r.parts)
      if (p.name == name) return p;
    return sandbox::RecordedPart{};
  };
  EXPECT_EQ(part("k").content, "v");
  EXPECT_EQ(part("k").filename, "");
  EXPECT_EQ(part("file").filename, "serverLog_1_20260115_1768464000.txt");
  EXPECT_EQ(part("file").contentType, "text/plain");
  EXPECT_EQ(part("file").content, "line 1\nline 2\n");
}

TEST_F(HTTPFixture, FailuresCarryTheirCodes) {
  // text/plain is left out, so the /type reply fails on its content type although its status is
  // 200.
  manager->responseSerializer->acceptableContentTypes = {"application/json", "text/html"};
  // Far below the 5000 bytes of /big, which must end in an error rather than a shortened body.
  manager->maxResponseBytes = 1000;
  Answer drop;
  drop.dropConnection = true;
  server.setDefault("/404", sandbox::reply(404, "{}"));
  server.setDefault("/type", sandbox::reply(200, "x", "text/plain"));
  server.setDefault("/503page", sandbox::reply(503, "Service Unavailable", "text/plain"));
  server.setDefault("/slow", sandbox::reply(200, "{}"));
  server.hold("/slow");  // answered never: the client's time-out ends the wait
  server.setDefault("/drop", drop);
  server.setDefault("/big", sandbox::reply(200, std::string(5000, 'x')));

  const testsupport::RefusedAddress closed;
  std::string refused = closed.baseURL() + "/x";

  struct Case {
    std::string url;
    std::string domain;
    long long code;
    long long underlying = 0;     // the code of the error beneath, 0: none
    const char* transportText = nullptr;  // a part of libcurl's text in the user information
  } cases[] = {
      {server.baseURL() + "/404", kResponseSerializationErrorDomain, NSURLError::BadServerResponse},
      {server.baseURL() + "/type", kResponseSerializationErrorDomain, NSURLError::CannotDecodeContentData},
      // A bad status wins over a bad content type, which stays beneath it.
      {server.baseURL() + "/503page", kResponseSerializationErrorDomain, NSURLError::BadServerResponse,
       NSURLError::CannotDecodeContentData},
      {server.baseURL() + "/slow", NSURLError::kDomain, NSURLError::TimedOut, 0, "timed out"},
      {server.baseURL() + "/drop", NSURLError::kDomain, NSURLError::NetworkConnectionLost, 0, ""},
      {server.baseURL() + "/big", NSURLError::kDomain, NSURLError::DataLengthExceedsMaximum, 0, ""},
      {refused, NSURLError::kDomain, NSURLError::CannotConnectToHost, 0, "127.0.0.1"},
      {"ftp://127.0.0.1/x", NSURLError::kDomain, NSURLError::UnsupportedURL, 0, "ftp"},
      {"http://[bad", NSURLError::kDomain, NSURLError::BadURL},
  };
  // Made at full size before the first request: the callbacks keep references to the elements, and
  // a vector that grew would move them.
  std::vector<Outcome> outs(std::size(cases));
  const double usualTimeout = manager->requestSerializer->timeoutInterval;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Only the held request has a short time-out: on a loaded machine the others may take longer.
    manager->requestSerializer->timeoutInterval = cases[i].code == NSURLError::TimedOut ? 0.5 : usualTimeout;
    get(cases[i].url, nullptr, outs[i]);
  }
  // The requests run side by side, so one wait covers them all, in whatever order they end.
  ASSERT_TRUE(env.runUntil([&] {
    for (auto& o : outs)
      if (!o.done) return false;
    return true;
  }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(outs[i].error) << cases[i].url;
    EXPECT_EQ(outs[i].error->domain(), cases[i].domain) << cases[i].url;
    EXPECT_EQ(outs[i].error->code(), cases[i].code) << cases[i].url;
    EXPECT_EQ(outs[i].calls, 1);
    // The user information may be null, so both look-ups below fall back: to 0 for no error
    // beneath and to an empty text.
    auto info = outs[i].error->userInfo();
    auto beneath = info ? cast<NSError>(info->objectForKey(NSUnderlyingErrorKey)) : nullptr;
    EXPECT_EQ(beneath ? beneath->code() : 0, cases[i].underlying) << cases[i].url;
    const std::string text = info ? stringValue(info->objectForKey(kTransportErrorTextKey)) : "";
    // Three cases: null demands that there is no transport text; "" demands some text but leaves
    // its wording open, as find("") matches at 0; other values must occur in the text.
    if (cases[i].transportText) {
      EXPECT_FALSE(text.empty()) << cases[i].url;
      EXPECT_NE(text.find(cases[i].transportText), std::string::npos) << cases[i].url << ": " << text;
    } else {
      EXPECT_EQ(text, "") << cases[i].url;
    }
  }
}

TEST_F(HTTPFixture, ATransferThatCannotStartFailsOnceWithLibcurlsReason) {
  server.setDefault("/k", sandbox::reply(200, "ok", "text/plain"));
  // Each libcurl step of a start fails once, through the fault hook answering only that step.
  struct Case {
    // Compared with the name the hook is given, so it must match the engine's spelling of the step
    // exactly.
    const char* step;
    const char* text;
  } cases[] = {{"curl_easy_init", "curl_easy_init failed"}, {"curl_multi_add_handle", "Out of memory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Fails the named step the first time it is reached. The && order matters: the counter moves
    // just for a matching site and step, so other steps do not use up the one failure. The count
    // sits behind a shared pointer because the hook is a copyable function object, and its copies
    // must share one count.
    platform::setFaultHookForTesting([c, seen = std::make_shared<std::atomic<int>>(0)](platform::FaultSite site,
                                                                                      const std::string& what) {
      return site == platform::FaultSite::HttpStart && what == c.step && (*seen)++ == 0;
    });
    Outcome failed, next;
    get(server.baseURL() + "/k", nullptr, failed);
    wait(failed);
    get(server.baseURL() + "/k", nullptr, next);
    wait(next);
    // Gives a second completion the chance to arrive; without it, the count of one below would
    // prove little.
    env.runUntilIdle();
    EXPECT_EQ(failed.calls, 1);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->domain(), NSURLError::kDomain);
    EXPECT_EQ(failed.error->code(), NSURLError::Unknown);
    ASSERT_TRUE(failed.error->userInfo());
    EXPECT_EQ(stringValue(failed.error->userInfo()->objectForKey(kTransportErrorTextKey)), c.text);
    // A task that never got as far as sending still ends in the completed state.
    EXPECT_EQ(failed.task->state(), NSURLSessionTask::State::Completed);
    EXPECT_EQ(next.error, nullptr) << "the engine goes on with the next transfer";
    // Taken away before the next round sets a hook for its own step.
    platform::setFaultHookForTesting(nullptr);
  }
  // Two rounds, each with one failed start and one good request, so the server has seen two
  // requests, not four.
  EXPECT_EQ(server.requestCount("/k"), std::size(cases)) << "the transfers that could not start sent nothing";
  // A transfer counts as active until its completion has been handed on, which may be a moment
  // after the completion ran here.
  EXPECT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
}

TEST_F(HTTPFixture, CancelReportsOnceAsCancelled) {
  server.setDefault("/slow", sandbox::reply(200, "{}"));
  server.hold("/slow");
  Outcome out;
  auto task = get(server.baseURL() + "/slow", nullptr, out);
  // Makes sure the request has reached the server, so that the cancel meets a transfer in flight
  // and not one still waiting to start.
  ASSERT_TRUE(server.waitForRequests("/slow", 1));
  task->cancel();
  // A second cancel must be harmless: the call count below stays at one.
  task->cancel();
  wait(out);
  env.runUntilIdle();
  EXPECT_EQ(out.calls, 1);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code(), NSURLError::Cancelled);
  EXPECT_EQ(task->state(), NSURLSessionTask::State::Completed);
}

// A caller that waits until the manager lists no task, then runs the completion queue, has run
// every completion: a task that has ended stays listed until its completion is queued. The
// transport's thread is held at that moment, between the end and the queueing.
TEST_F(HTTPFixture, ATaskStaysListedUntilItsCompletionIsQueued) {
  server.setDefault("/k", sandbox::reply(200, "ok", "text/plain"));
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  auto held = std::make_shared<std::atomic<bool>>(false);
  // Stops the first task that ends. exchange() returns false once and true from then on, so later
  // tasks pass straight through; a second set_value on the promise would throw. The hook holds a
  // shared_future because, unlike a plain future, it can be copied along with the hook.
  HTTPSessionManager::setTaskEndedHookForTesting([&reached, released, held](const auto&) {
    if (held->exchange(true)) return;
    reached.set_value();
    released.wait();
  });
  // Lets the transport's thread go on, at the latest when the test ends, whatever fails.
  struct Release {
    std::promise<void>& release;
    bool done = false;
    // Runs its body once, though it is called both by the case and by the destructor: a second
    // set_value would throw. The hook goes before the thread is released, so no later task runs
    // into it.
    void now() {
      if (std::exchange(done, true)) return;
      HTTPSessionManager::setTaskEndedHookForTesting(nullptr);
      release.set_value();
    }
    // `transport` is declared after the promises and so destroyed before them: an assertion that
    // leaves the case early still frees the waiting thread while the promise exists.
    ~Release() { now(); }
  } transport{release};

  Outcome out;
  auto task = get(server.baseURL() + "/k", nullptr, out);
  // From here on the transport's thread is known to stand inside the hook. The limit turns a hook
  // that is not called into a failure instead of a hang.
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  env.runUntilIdle();
  EXPECT_FALSE(out.done) << "no completion is queued yet";
  const auto listed = manager->tasks();
  EXPECT_EQ(listed.size(), 1u) << "the task has ended, but its completion is not queued yet";
  // The size check above does not end the case, so an empty list is handled here before it is
  // indexed.
  EXPECT_EQ(listed.empty() ? nullptr : listed[0].get(), task.get());

  transport.now();
  // Waits on the task list alone, not on `out.done`: the point is that one idle run after the list
  // empties is enough to deliver the completion.
  ASSERT_TRUE(env.runUntil([&] { return manager->tasks().empty(); }));
  env.runUntilIdle();
  EXPECT_TRUE(out.done) << "the list was empty before the completion was queued";
  EXPECT_EQ(out.calls, 1);
}

TEST(HTTPRequestSerializer, StandardEscapingKeepsOnlyUnreservedSlashAndQuestionMark) {
  // Text beyond ASCII is escaped byte by byte in upper-case hexadecimal: the three bytes E5 8A A0
  // become %E5%8A%A0. The percent sign itself becomes %25, so text that looks escaped already is
  // escaped again.
  EXPECT_EQ(HTTPRequestSerializer::percentEscape("aZ09-._~/?:#[]@!$&'()*+,;= %\xE5\x8A\xA0"),
            "aZ09-._~/?%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%20%25%E5%8A%A0");
  EXPECT_EQ(HTTPRequestSerializer::standardQueryString(NSDictionary::make()), "");
  // A nested dictionary puts its inner key in brackets after the outer one: d[k]=1.5, with the
  // brackets escaped.
  EXPECT_EQ(HTTPRequestSerializer::standardQueryString(NSDictionary::make({{"d", dict({{"k", num(1.5)}})}})), "d%5Bk%5D=1.5");
}

TEST_F(HTTPFixture, JSONRepliesAreDecodedAndBadOnesRejected) {
  // Replaces the fixture's plain manager with an unmodified one. The cast in the next line is
  // unchecked and relies on that manager's serialiser being the JSON one.
  manager = HTTPSessionManager::manager();
  auto json = std::static_pointer_cast<JSONResponseSerializer>(manager->responseSerializer);
  // Adds to the accepted types and leaves the others in place; /plain is still refused for its
  // type.
  json->acceptableContentTypes.insert("text/html");
  // Lets a reply be a bare value such as 42, with no object or array around it.
  json->readingOptions = NSJSONReadingFragmentsAllowed;
  server.setDefault("/obj", sandbox::reply(200, R"({"errno":0,"list":[1,"a"]})"));
  server.setDefault("/html", sandbox::reply(200, R"({"errno":7})", "text/html; charset=utf-8"));
  server.setDefault("/frag", sandbox::reply(200, "42"));
  server.setDefault("/empty", sandbox::reply(200, ""));
  server.setDefault("/bad", sandbox::reply(200, R"({"errno":)"));
  server.setDefault("/plain", sandbox::reply(200, "{}", "text/plain"));
  // References to a map's elements stay valid as more are inserted, so the callbacks may hold them
  // while the loop goes on adding outcomes.
  std::map<std::string, Outcome> outs;
  for (auto p : {"/obj", "/html", "/frag", "/empty", "/bad", "/plain"}) get(server.baseURL() + p, nullptr, outs[p]);
  ASSERT_TRUE(env.runUntil([&] {
    for (auto& [k, o] : outs)
      if (!o.done) return false;
    return true;
  }));
  ASSERT_TRUE(cast<NSDictionary>(outs["/obj"].object) && cast<NSDictionary>(outs["/html"].object));
  EXPECT_EQ(integerValue(cast<NSDictionary>(outs["/obj"].object)->objectForKey("errno")), 0);
  EXPECT_EQ(integerValue(cast<NSDictionary>(outs["/html"].object)->objectForKey("errno")), 7);
  EXPECT_EQ(integerValue(outs["/frag"].object), 42);
  // An empty body is a success without an object, not a decoding error, so callers must expect
  // null in the success callback.
  EXPECT_EQ(outs["/empty"].error, nullptr);
  EXPECT_EQ(outs["/empty"].object, nullptr);
  ASSERT_TRUE(outs["/bad"].error);
  // Broken JSON and a refused type fail differently: the cut-off body gives 3840, while /plain
  // holds valid JSON and fails on its content type.
  EXPECT_EQ(outs["/bad"].error->code(), 3840);
  ASSERT_TRUE(outs["/plain"].error);
  EXPECT_EQ(outs["/plain"].error->code(), NSURLError::CannotDecodeContentData);
}

TEST_F(HTTPFixture, ConnectionsAreReused) {
  server.setDefault("/k", sandbox::reply(200, "{}"));
  // One after another, each waited for, so the connection is free again when the next request
  // needs one. Requests that overlapped could open more.
  for (int i = 0; i < 5; ++i) {
    Outcome out;
    get(server.baseURL() + "/k", nullptr, out);
    wait(out);
  }
  EXPECT_EQ(server.connectionCount(), 1u);
}

// The server closes a reused connection without an answer. The transport sends a request that
// met it again on a new connection, unless the request has an effect and goes at most once: then
// the task fails as a lost connection, and the server saw it once.
TEST_F(HTTPFixture, ARequestSentAtMostOnceFailsWhereTheTransportWouldSendItAgain) {
  server.setDefault("/k", sandbox::reply(200, "{}"));
  server.setDefault("/upgrade", sandbox::reply(200, "{}"));
  Answer drop;
  drop.dropConnection = true;
  for (bool once : {false, true}) {
    SCOPED_TRACE(once ? "at most once" : "may be sent again");
    Outcome opened;  // a connection to reuse
    get(server.baseURL() + "/k", nullptr, opened);
    wait(opened);
    // Queued for one request, ahead of the path's default answer: the first attempt loses its
    // connection, and a repeat would get the 200.
    server.enqueue("/upgrade", drop);
    // Both rounds use the same server, so the check below counts from here.
    const size_t before = server.requestCount("/upgrade");
    auto request = manager->requestSerializer->requestWithMethodURLStringParametersError(
        "GET", server.baseURL() + "/upgrade", nullptr, nullptr);
    request->sendAtMostOnce = once;
    Outcome out;
    manager->dataTaskWithRequestCompletionHandler(request, [&](auto&, const Id&, const std::shared_ptr<NSError>& e) {
      out.done = true, out.calls++, out.error = e;
    });
    wait(out);
    EXPECT_EQ(out.calls, 1);
    // Sent again, the request reaches the server twice: the dropped attempt and the one answered
    // with 200. At most once, it stops after the dropped attempt.
    EXPECT_EQ(server.requestCount("/upgrade") - before, once ? 1u : 2u);
    if (once) {
      ASSERT_TRUE(out.error);
      EXPECT_EQ(out.error->code(), NSURLError::NetworkConnectionLost);
    } else {
      EXPECT_EQ(out.error, nullptr);
    }
  }
}

TEST(HTTPSessionTLS, CertificatesAreCheckedAgainstTheConfiguredCA) {
  testkit::TestEnvironment env;
  ScriptedServer tls(ScriptedServer::Scheme::Https);
  tls.setDefault("/member", sandbox::reply(200, "{}"));
  auto manager = HTTPSessionManager::manager();
  // Fetches through the same manager each time and returns the error, null for success, so both
  // trust settings are tried on the same request.
  auto fetch = [&] {
    bool done = false;
    std::shared_ptr<NSError> error;
    manager->GETParametersProgressSuccessFailure(
        tls.baseURL() + "/member", nullptr, nullptr, [&](auto, auto) { done = true; },
        [&](auto, auto e) { done = true, error = e; });
    EXPECT_TRUE(env.runUntil([&] { return done; }));
    return error;
  };
  // Without a configured CA the test server's certificate has no issuer the client accepts, so the
  // fetch must fail before it gets an answer.
  platform::Settings::withhold("VELNORIA_CA_FILE");
  auto untrusted = fetch();
  ASSERT_TRUE(untrusted);
  EXPECT_EQ(untrusted->code(), NSURLError::ServerCertificateUntrusted);
  testsupport::trustTestCA();
  EXPECT_EQ(fetch(), nullptr);
  // Takes the setting away again, so that later cases in this process do not start out trusting
  // the test CA.
  platform::Settings::withhold("VELNORIA_CA_FILE");
}

TEST_F(HTTPFixture, SynchronousSendWaitsOnTheCallingThreadWithoutTheMainQueue) {
  server.setDefault("/a.png", sandbox::reply(200, "bytes", "image/png"));
  server.setDefault("/gone", sandbox::reply(404, "no", "text/plain"));
  server.setDefault("/slow", sandbox::reply(200, "late"));
  server.hold("/slow");  // answered never: the client's time-out ends the wait
  // Builds a fresh request on each call, so a change to the serialiser's time-out applies from the
  // next send on.
  auto send = [&](const std::string& path, std::shared_ptr<NSHTTPURLResponse>* response,
                  std::shared_ptr<NSError>* error) {
    auto request = manager->requestSerializer->requestWithMethodURLStringParametersError("GET", server.baseURL() + path,
                                                                                       nullptr, nullptr);
    return manager->sendSynchronousRequestReturningResponseError(request, response, error);
  };
  std::shared_ptr<NSHTTPURLResponse> response;
  std::shared_ptr<NSError> error;
  // On the test's (main) thread, with nothing pumping the main queue: the answer still comes.
  const auto image = cast<NSData>(send("/a.png", &response, &error));
  // `response` and `error` are used again by the sends that follow, so the checks on them also
  // show that a send replaces what the one before left.
  ASSERT_TRUE(image) << (error ? error->localizedDescription() : "no error");
  EXPECT_EQ(image->toString(), "bytes");
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->MIMEType(), "image/png");
  // The plain serialiser refuses a 404 but the response says what came.
  send("/gone", &response, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSURLError::BadServerResponse);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->statusCode, 404);
  // The time-out ends the wait; no response came. (Only this request has a short time-out: on a
  // loaded machine the others may take longer.)
  manager->requestSerializer->timeoutInterval = 0.5;
  EXPECT_EQ(send("/slow", &response, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSURLError::TimedOut);
  // Held the 404 until now: a send that got no answer clears it, so a caller cannot take an old
  // response for a new one.
  EXPECT_EQ(response, nullptr);
  // A null request is reported as a bad URL through the error, like other failures.
  EXPECT_EQ(manager->sendSynchronousRequestReturningResponseError(nullptr, &response, &error), nullptr);
  EXPECT_EQ(error->code(), NSURLError::BadURL);
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "nothing was queued for the main queue";
}

// A program that owns the application's clock hears each transfer's start before the request
// goes out, on the thread that submits it (the main thread's request, a synchronous send on
// another), with its start on the platform's clock; reset, it hears nothing more.
TEST_F(HTTPFixture, ATransfersStartIsHeardOnTheSubmittingThreadBeforeItGoesOut) {
  server.setDefault("/a", sandbox::reply(200, "a", "text/plain"));
  struct Heard {
    double at;
    std::thread::id thread;
    // How many requests the server had recorded when the start was heard, which shows whether the
    // listener ran before the request went out.
    std::size_t requestsArrived;
  };
  // The listener runs on whichever thread submits, here the main thread and the async one, so the
  // list needs a lock.
  std::mutex m;
  std::vector<Heard> heard;
  // Captures locals by reference, so it has to be taken away before the case ends.
  net::CurlEngine::instance().setOnTransferStart([&](double at) {
    std::lock_guard<std::mutex> g(m);
    heard.push_back({at, std::this_thread::get_id(), server.requestCount("/a")});
  });
  Outcome out;
  get(server.baseURL() + "/a", nullptr, out);
  wait(out);
  std::thread::id sender;
  // get() waits for the other thread, which makes `sender` readable afterwards. The main queue is
  // not pumped meanwhile, and the synchronous send does not need it.
  std::async(std::launch::async, [&] {
    sender = std::this_thread::get_id();
    auto request = manager->requestSerializer->requestWithMethodURLStringParametersError("GET", server.baseURL() + "/a",
                                                                                       nullptr, nullptr);
    EXPECT_TRUE(manager->sendSynchronousRequestReturningResponseError(request, nullptr, nullptr));
  }).get();
  net::CurlEngine::instance().setOnTransferStart(nullptr);
  // A third request after the reset: the server counts three in the end, the list two.
  Outcome later;
  get(server.baseURL() + "/a", nullptr, later);
  wait(later);
  std::lock_guard<std::mutex> g(m);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
  EXPECT_EQ(heard[1].thread, sender);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    // An exact comparison, which relies on the environment's clock standing still during the case.
    EXPECT_EQ(heard[i].at, env.now());
    // The first start finds no request at the server and the second finds one, so the expected
    // count equals the index.
    EXPECT_EQ(heard[i].requestsArrived, i) << "heard before it went out";
  }
  EXPECT_EQ(server.requestCount("/a"), 3u);
}

// A program that owns the application's clock keeps the time-outs itself: while it does, a
// transfer outlives its own time-out (a synchronous send waits on with it), the engine lists it
// with its number, its start on the platform's clock and whether a thread waits for it, and
// timeOut ends it once as timed out, its connection closed (the held request sees its client
// leave). Afterwards libcurl keeps the time-outs again.
TEST_F(HTTPFixture, TimeOutsKeptByTheCallerEndTransfersWhenItSays) {
  // Hands the time-outs back to libcurl however the block is left, also when an assertion returns
  // early; otherwise later transfers would have nobody to time them out.
  struct KeptWhileInScope {
    KeptWhileInScope() { net::CurlEngine::instance().setTimeoutsKeptByCaller(true); }
    ~KeptWhileInScope() { net::CurlEngine::instance().setTimeoutsKeptByCaller(false); }
  };
  auto& engine = net::CurlEngine::instance();
  server.setDefault("/slow", sandbox::reply(200, "late"));
  server.hold("/slow");
  manager->requestSerializer->timeoutInterval = 0.3;
  auto send = [&](std::shared_ptr<NSError>* error) {
    auto request = manager->requestSerializer->requestWithMethodURLStringParametersError("GET", server.baseURL() + "/slow",
                                                                                       nullptr, nullptr);
    return manager->sendSynchronousRequestReturningResponseError(request, nullptr, error);
  };
  Outcome out;
  std::shared_ptr<NSError> syncError;
  {
    // In force before either transfer starts, and ended with the block, so that the last send runs
    // under libcurl's time-out again.
    const KeptWhileInScope kept;
    get(server.baseURL() + "/slow", nullptr, out);
    auto sync = std::async(std::launch::async, [&] { return send(&syncError); });
    // Both requests, the asynchronous and the synchronous one, are held at the server, so both
    // transfers are in flight from here.
    ASSERT_TRUE(server.waitForHeld("/slow", 2));
    // 1.5 s is five times the transfer's own time-out, enough for it to have struck if libcurl
    // still kept it.
    EXPECT_EQ(sync.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
        << "its own time-out of 0.3 s did not end it";
    // Delivers whatever might be queued, so that `done` being false means that no completion came,
    // not that none was run.
    env.runUntilIdle();
    EXPECT_FALSE(out.done);
    const auto listed = engine.inFlight();
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& t : listed) {
      EXPECT_EQ(t.startedOnClock, env.now());
      EXPECT_EQ(t.timeoutSeconds, 0.3);
    }
    // The sum of the two flags is 1 when exactly one thread is waiting, whichever order the engine
    // lists the transfers in.
    EXPECT_EQ(listed[0].blocksCaller + listed[1].blocksCaller, 1) << "the synchronous send's";
    // The numbers come from the list taken above; the same list serves again below, when its
    // transfers have ended.
    for (const auto& t : listed) engine.timeOut(t.id);
    // The asynchronous failure needs the main queue pumped; the synchronous one comes back through
    // its future.
    wait(out);
    EXPECT_EQ(sync.get(), nullptr);
    for (const auto& t : listed) engine.timeOut(t.id);  // ended already: nothing happens
    env.runUntilIdle();
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), NSURLError::TimedOut);
    ASSERT_TRUE(syncError);
    EXPECT_EQ(syncError->code(), NSURLError::TimedOut);
    ASSERT_TRUE(out.error->userInfo());
    EXPECT_NE(stringValue(out.error->userInfo()->objectForKey(kTransportErrorTextKey)).find("timed out"), std::string::npos);
    EXPECT_TRUE(server.waitForHeldAtMost("/slow", 0)) << "the held requests saw their clients leave";
  }
  // The path is still held, so this send can end just by its own 0.3 s.
  EXPECT_EQ(send(&syncError), nullptr);
  EXPECT_EQ(syncError->code(), NSURLError::TimedOut) << "libcurl's own time-out again";
}
