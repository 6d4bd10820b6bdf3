// Held answers of the scripted server: what a test relies on when it looks at a client's state
// while a request is out; and what the log says of an answer that did not reach its client.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation.h"
#include "platform/net/HTTPSession.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ConnectionSockets.h"
#include "sandbox/ScriptedServer.h"
#include "tests/sandbox/LoggedRequest.h"
#include "tests/sandbox/RawConnection.h"

using namespace platform;
using sandbox::ScriptedServer;
using sandboxtest::loggedStatus;

namespace {

struct Outcome {
  bool done = false;
  std::string body;
  std::shared_ptr<NSError> error;
};

struct HoldFixture : ::testing::Test {
  testkit::TestEnvironment env;
  ScriptedServer server;
  std::shared_ptr<HTTPSessionManager> http = [] {
    auto m = HTTPSessionManager::manager();
    m->responseSerializer = std::make_shared<HTTPResponseSerializer>();
    return m;
  }();

  std::shared_ptr<NSURLSessionTask> get(const std::string& pathAndQuery, Outcome& out) {
    return http->GETParametersProgressSuccessFailure(
        server.baseURL() + pathAndQuery, nullptr, nullptr,
        [&out](auto, const Id& o) {
          auto data = cast<NSData>(o);
          out.done = true, out.body = data ? data->toString() : "(no data)";
        },
        [&out](auto, auto e) { out.done = true, out.error = e; });
  }
};

// A GET (or a request of another method without a body) sent on a connection of its own, with
// nothing in between: many can wait at once without a thread each.
class RawGet : public sandboxtest::RawConnection {
 public:
  RawGet(int port, const std::string& target, const std::string& method = "GET") : RawConnection(port) {
    send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }
  // What the server sent until it closed the connection (waiting at most ten seconds).
  std::string answer() { return read(); }
};

}  // namespace

TEST_F(HoldFixture, AHeldAnswerWaitsForItsReleaseAndIsChosenThen) {
  server.setDefault("/q", sandbox::reply(200, "before", "text/plain"));
  server.hold("/q");
  Outcome first, second;
  get("/q?n=1", first);
  get("/q?n=2", second);
  ASSERT_TRUE(server.waitForHeld("/q", 2));
  EXPECT_EQ(server.requestCount("/q"), 2u) << "logged as they arrive";
  env.runUntilIdle();
  EXPECT_FALSE(first.done);
  EXPECT_FALSE(second.done);

  // What the path answers when released, not when the request came, goes out.
  server.setDefault("/q", sandbox::reply(200, "after", "text/plain"));
  server.release("/q");
  ASSERT_TRUE(env.runUntil([&] { return first.done && second.done; }));
  EXPECT_EQ(first.body, "after");
  EXPECT_EQ(second.body, "after");
  EXPECT_EQ(server.heldCount("/q"), 0u);

  // Released for good: a later request is answered at once.
  Outcome later;
  get("/q", later);
  ASSERT_TRUE(env.runUntil([&] { return later.done; }));
  EXPECT_EQ(later.body, "after");
}

TEST_F(HoldFixture, OnlyTheChosenRequestsWaitAndOtherPathsNever) {
  server.setDefault("/q", sandbox::reply(200, "q", "text/plain"));
  server.setDefault("/other", sandbox::reply(200, "other", "text/plain"));
  server.hold("/q", [](const sandbox::RecordedRequest& r) { return r.param("n") == "1"; });
  Outcome held, free, other;
  get("/q?n=1", held);
  get("/q?n=2", free);
  get("/other", other);
  ASSERT_TRUE(env.runUntil([&] { return free.done && other.done; }));
  EXPECT_EQ(free.body, "q");
  EXPECT_EQ(other.body, "other");
  ASSERT_TRUE(server.waitForHeld("/q", 1));
  EXPECT_FALSE(held.done);
  server.release("/q");
  ASSERT_TRUE(env.runUntil([&] { return held.done; }));
  EXPECT_EQ(held.body, "q");
}

TEST_F(HoldFixture, AHoldEndsWithoutAnAnswerWhenTheClientLeavesOrTheServerStops) {
  server.setDefault("/q", sandbox::reply(200, "q", "text/plain"));
  server.hold("/q");
  Outcome cancelled;
  auto task = get("/q", cancelled);
  ASSERT_TRUE(server.waitForHeld("/q", 1));
  task->cancel();
  ASSERT_TRUE(env.runUntil([&] { return cancelled.done && server.heldCount("/q") == 0; }))
      << "the waiting worker lets go of a client that left";
  ASSERT_TRUE(cancelled.error);
  EXPECT_EQ(cancelled.error->code(), NSURLError::Cancelled);

  Outcome stopped;
  get("/q", stopped);
  ASSERT_TRUE(server.waitForHeld("/q", 1));
  server.stop();  // returns with the request still held: the connection closes unanswered
  ASSERT_TRUE(env.runUntil([&] { return stopped.done; }));
  EXPECT_TRUE(stopped.error) << "no answer, the body \"" << stopped.body << "\"";
}

// A named hold takes the requests its choice accepts, whatever their path; a hold of the path
// comes first. The requests waiting are listed as logged, in order, and a release of the name
// lets its own go (and says how many) and leaves the path's hold standing.
TEST_F(HoldFixture, ANamedHoldTakesTheRequestsItChoosesOnEveryPath) {
  for (const char* path : {"/pay/a", "/pay/b", "/free"}) server.setDefault(path, sandbox::reply(200, path, "text/plain"));
  server.holdWhen("pay", [](const sandbox::RecordedRequest& r) { return r.path.rfind("/pay/", 0) == 0; });
  server.hold("/pay/b");
  Outcome a, b, free;
  get("/pay/a?n=1", a);
  ASSERT_TRUE(server.waitForHeld("/pay/a", 1));
  get("/pay/b", b);
  ASSERT_TRUE(server.waitForHeld("/pay/b", 1));
  get("/free", free);
  ASSERT_TRUE(env.runUntil([&] { return free.done; }));
  EXPECT_FALSE(a.done);
  EXPECT_FALSE(b.done);

  const auto held = server.heldRequests();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].target, "/pay/a?n=1");
  EXPECT_EQ(held[1].target, "/pay/b");
  EXPECT_LT(held[0].serial, held[1].serial);

  EXPECT_EQ(server.releaseWhen("pay"), 1u) << "/pay/b waits in its path's hold";
  ASSERT_TRUE(env.runUntil([&] { return a.done; }));
  EXPECT_EQ(a.body, "/pay/a");
  EXPECT_FALSE(b.done);
  EXPECT_EQ(server.releaseWhen("pay"), 0u) << "nothing holds that name now";
  server.release("/pay/b");
  ASSERT_TRUE(env.runUntil([&] { return b.done; }));
  EXPECT_TRUE(server.heldRequests().empty());
}

// More requests wait in holds than the HTTP library's own pool has threads (max(8, cores - 1)):
// a request nothing holds is answered at once all the same, every held one is listed, and the
// release answers them all.
TEST_F(HoldFixture, UnheldRequestsAreAnsweredAtOnceWhileMoreWaitThanTheLibrarysPoolHasThreads) {
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t libraryPool = std::max(8u, cores > 0 ? cores - 1 : 0u);
  const std::size_t count = std::max<std::size_t>(100, libraryPool + 1);
  server.setDefault("/q", sandbox::reply(200, "held", "text/plain"));
  server.setDefault("/free", sandbox::reply(200, "free", "text/plain"));
  server.hold("/q");
  std::vector<std::unique_ptr<RawGet>> held;
  for (std::size_t i = 0; i < count; ++i) {
    // One after the other: a burst of connections would overrun the listener's short backlog.
    held.push_back(std::make_unique<RawGet>(server.port(), "/q?n=" + std::to_string(i)));
    ASSERT_TRUE(server.waitForHeld("/q", i + 1)) << server.heldCount("/q") << " of " << i + 1 << " wait";
  }
  EXPECT_EQ(server.heldRequests().size(), count);

  Outcome free;
  get("/free", free);
  ASSERT_TRUE(env.runUntil([&] { return free.done; }));
  EXPECT_EQ(free.body, "free");

  server.release("/q");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string answer = held[i]->answer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << i << ": " << answer;
    EXPECT_EQ(answer.substr(answer.size() - std::min<std::size_t>(answer.size(), 4)), "held") << i << ": " << answer;
  }
}

// A held request whose client has left is neither listed nor counted by the release, at once,
// before its hold's own wait has seen the client go; the release does not answer it either, so
// an answer queued for the path goes to the request still waiting.
TEST_F(HoldFixture, ARequestWhoseClientLeftIsNeitherListedNorCountedNorAnsweredByTheRelease) {
  server.setDefault("/q", sandbox::reply(200, "usual", "text/plain"));
  server.holdWhen("q", [](const sandbox::RecordedRequest& r) { return r.path == "/q"; });
  RawGet gone(server.port(), "/q?client=gone");
  ASSERT_TRUE(server.waitForHeld("/q", 1));
  RawGet staying(server.port(), "/q?client=staying");
  ASSERT_TRUE(server.waitForHeld("/q", 2));
  server.enqueue("/q", sandbox::reply(200, "queued", "text/plain"));

  gone.leave();
  const auto listed = server.heldRequests();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].target, "/q?client=staying");
  EXPECT_EQ(server.releaseWhen("q"), 1u) << "counted as listed";
  const std::string answer = staying.answer();
  EXPECT_EQ(answer.substr(answer.size() - std::min<std::size_t>(answer.size(), 6)), "queued") << answer;
  ASSERT_TRUE(server.waitForHeldAtMost("/q", 0));
}

// A request let go by a release is no longer held from that moment: a look at what is held made
// right after the release (as the console's, which then waits for the answer) does not list it,
// even when its worker has yet to wake, while a request in another hold stays listed. Each round
// looks at once, before the released worker is likely to have run.
TEST_F(HoldFixture, AReleasedRequestIsNotListedOrCountedAsHeldFromItsRelease) {
  server.setDefault("/pay", sandbox::reply(200, "paid", "text/plain"));
  server.setDefault("/member", sandbox::reply(200, "member", "text/plain"));
  server.holdWhen("member", [](const sandbox::RecordedRequest& r) { return r.path == "/member"; });
  RawGet other(server.port(), "/member");
  ASSERT_TRUE(server.waitForHeld("/member", 1));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    server.holdWhen("pay", [](const sandbox::RecordedRequest& r) { return r.path == "/pay"; });
    RawGet pay(server.port(), "/pay?round=" + std::to_string(round));
    ASSERT_TRUE(server.waitForHeld("/pay", 1));
    ASSERT_EQ(server.heldRequests().size(), 2u);

    ASSERT_EQ(server.releaseWhen("pay"), 1u);
    const auto held = server.heldRequests();
    EXPECT_EQ(server.heldCount("/pay"), 0u);
    std::string listed;
    for (const auto& h : held) listed += " " + h.target;
    ASSERT_EQ(held.size(), 1u) << "listed:" << listed;
    EXPECT_EQ(held[0].path, "/member");
    const std::string answer = pay.answer();
    EXPECT_EQ(answer.substr(answer.size() - std::min<std::size_t>(answer.size(), 4)), "paid") << answer;
    EXPECT_EQ(server.heldCount("/pay"), 0u) << "its worker counts it out no second time";
  }
  // The same for a path's hold.
  server.hold("/pay");
  RawGet pay(server.port(), "/pay?path=held");
  ASSERT_TRUE(server.waitForHeld("/pay", 1));
  server.release("/pay");
  EXPECT_EQ(server.heldCount("/pay"), 0u);
  ASSERT_EQ(server.heldRequests().size(), 1u);
  EXPECT_EQ(pay.answer().rfind("HTTP/1.1 200 ", 0), 0u);

  EXPECT_EQ(server.releaseWhen("member"), 1u);
  EXPECT_TRUE(server.heldRequests().empty());
  const std::string answer = other.answer();
  EXPECT_EQ(answer.substr(answer.size() - std::min<std::size_t>(answer.size(), 6)), "member") << answer;
  EXPECT_TRUE(server.waitForHeldAtMost("/member", 0, 0));
}

// Where several holds take a request it waits in one: a hold of its path before a named one, named
// ones by name. The list names that hold with it; another's release leaves it waiting, its own
// lets it go.
TEST_F(HoldFixture, EachWaitingRequestIsListedWithTheHoldItWaitsIn) {
  for (const char* path : {"/p", "/q"}) server.setDefault(path, sandbox::reply(200, path, "text/plain"));
  server.holdWhen("q", [](const sandbox::RecordedRequest& r) { return r.path == "/q"; });
  server.holdWhen("every", [](const sandbox::RecordedRequest&) { return true; });
  server.hold("/p");
  RawGet p(server.port(), "/p");
  ASSERT_TRUE(server.waitForHeld("/p", 1));
  RawGet q(server.port(), "/q");
  ASSERT_TRUE(server.waitForHeld("/q", 1));
  auto listed = [&] {
    std::string text;
    for (const auto& h : server.heldRequests())
      text += h.target + " in " + (h.named ? "the named hold " : "the hold of the path ") + h.hold + "; ";
    return text;
  };
  EXPECT_EQ(listed(), "/p in the hold of the path /p; /q in the named hold every; ");

  EXPECT_EQ(server.releaseWhen("q"), 0u);
  EXPECT_EQ(listed(), "/p in the hold of the path /p; /q in the named hold every; ");
  EXPECT_EQ(server.releaseWhen("every"), 1u) << "/p waits in its path's hold";
  EXPECT_EQ(listed(), "/p in the hold of the path /p; ");
  const std::string answered = q.answer();
  EXPECT_EQ(answered.substr(answered.size() - std::min<std::size_t>(answered.size(), 2)), "/q") << answered;
  server.release("/p");
  EXPECT_EQ(p.answer().rfind("HTTP/1.1 200 ", 0), 0u);
}

// A held request whose client goes away (closing its connection, or only its side of it) or
// whose server stops is logged as closed without an answer by the time it is counted out of the
// hold, and stays so after the hold's release; the next request is answered and logged as usual.
TEST(HeldRequestsLeft, AreLoggedAsClosedWithoutAnAnswer) {
  enum class How { ClientCloses, ClientClosesItsSide, ServerStops };
  for (How how : {How::ClientCloses, How::ClientClosesItsSide, How::ServerStops}) {
    SCOPED_TRACE(how == How::ClientCloses ? "the client closes" : how == How::ServerStops ? "the server stops" : "half closed");
    ScriptedServer server;
    server.setDefault("/q", sandbox::reply(200, "usual", "text/plain"));
    server.hold("/q");
    RawGet client(server.port(), "/q?first");
    ASSERT_TRUE(server.waitForHeld("/q", 1));
    if (how == How::ClientCloses) client.leave();
    if (how == How::ClientClosesItsSide) client.halfClose();
    if (how == How::ServerStops) server.stop();
    ASSERT_TRUE(server.waitForHeldAtMost("/q", 0));
    if (how != How::ClientCloses) {
      EXPECT_EQ(client.answer(), "");
    }
    auto logged = server.requests("/q");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].answerStatus, -1);
    if (how == How::ServerStops) continue;

    server.release("/q");
    RawGet later(server.port(), "/q?later");
    EXPECT_EQ(later.answer().rfind("HTTP/1.1 200 ", 0), 0u);
    logged = server.requests("/q");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].answerStatus, -1) << "after the release too";
    EXPECT_EQ(logged[1].answerStatus, 200);
    EXPECT_EQ(logged[1].answerStart, "usual");
  }
}

// A client that closes its side after a whole request gets nothing of an answer written once that
// close has reached the server (the HTTP library writes nothing to such a client): the log says
// the connection closed without an answer, whatever the answer's form, while the same answers to
// a client that stays go out as before and are logged with their status.
TEST(AnswersNotWritten, AreLoggedAsClosedWithoutAnAnswer) {
  ScriptedServer server;
  struct Case {
    const char* name;
    const char* method;
    std::function<sandbox::Answer()> answer;
    const char* sent;  // what the staying client reads after the answer's status line, in part
  };
  const std::vector<Case> cases = {
      {"text", "GET", [] { return sandbox::reply(200, "answered", "text/plain"); }, "\r\nContent-Length: 8\r\n"},
      {"error", "GET", [] { return sandbox::reply(503, "{\"errno\":1}"); }, "\r\n\r\n{\"errno\":1}"},
      {"empty", "GET", [] { return sandbox::reply(200, "", "text/plain"); }, "\r\nContent-Length: 0\r\n"},
      {"no content", "GET", [] { return sandbox::reply(204, "", "text/plain"); }, "\r\nContent-Length: 0\r\n"},
      {"stream", "GET",
       [] {
         sandbox::Answer a = sandbox::reply(200, "", "text/plain");
         a.stream = std::make_shared<sandbox::BodyStream>();
         a.stream->push("piece");
         a.stream->finish();
         return a;
       },
       "\r\nTransfer-Encoding: chunked\r\n"},
      {"head", "HEAD", [] { return sandbox::reply(200, "answered", "text/plain"); }, "\r\nContent-Length: 8\r\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(i);
    // Answers once the client's close of its side has reached the server, when its target asks.
    server.setHandler(path, [&server, &c](const sandbox::RecordedRequest& r) {
      if (r.param("closing") == "1") {
        const int peerPort = std::stoi(r.remote.substr(r.remote.rfind(':') + 1));
        pollfd p{sandbox::connectionSocket(server.port(), peerPort), POLLRDHUP, 0};
        EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the client's close of its side reached the server";
      }
      return c.answer();
    });
    const int status = c.answer().status;

    RawGet staying(server.port(), path, c.method);
    const std::string sent = staying.answer();
    EXPECT_EQ(sent.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0), 0u) << sent;
    EXPECT_NE(sent.find(c.sent), std::string::npos) << sent;
    EXPECT_EQ(loggedStatus(server, path), status);

    if (std::string(c.method) == "HEAD") continue;  // the library tells of no write of an answer to HEAD
    RawGet closing(server.port(), path + "?closing=1", c.method);
    closing.halfClose();
    EXPECT_EQ(closing.answer(), "");
    EXPECT_EQ(loggedStatus(server, path + "?closing=1"), -1);
  }

  // Clients that close their side at once, whether before the answer is written or after: an
  // answer that reached its client whole is logged with its status, one that did not with -1 (a
  // request without a length is refused unread, 411).
  server.setDefault("/burst", sandbox::reply(200, "burst", "text/plain"));
  for (int i = 0; i < 20; ++i) {
    const std::string target = "/burst?n=" + std::to_string(i);
    const bool refused = i % 2 == 1;
    RawGet client(server.port(), target, refused ? "POST" : "GET");
    client.halfClose();
    const std::string sent = client.answer();
    const std::string end = refused ? "transfer coding" : "burst";
    const bool whole = sent.rfind(refused ? "HTTP/1.1 411 " : "HTTP/1.1 200 ", 0) == 0 && sent.size() >= end.size() &&
                       sent.compare(sent.size() - end.size(), end.size(), end) == 0;
    SCOPED_TRACE(target + (whole ? " reached its client" : " did not reach its client whole") + ": " + sent);
    EXPECT_EQ(loggedStatus(server, target), whole ? (refused ? 411 : 200) : -1);
  }
}

// The pool grows while many requests wait and shrinks once they have gone: past the eight it
// keeps idle, a worker ends (and is joined) after the idle time, and those kept take the next
// connections without a new thread.
TEST_F(HoldFixture, TheWorkersPastTheKeptIdleOnesEndOnceIdleAndTheKeptOnesServeTheNextRequests) {
  constexpr std::size_t kKept = 8, kHeld = 40;
  server.setWorkerIdleSeconds(0.05);
  server.setDefault("/q", sandbox::reply(200, "held", "text/plain"));
  server.hold("/q");
  std::vector<std::unique_ptr<RawGet>> held;
  for (std::size_t i = 0; i < kHeld; ++i) {
    held.push_back(std::make_unique<RawGet>(server.port(), "/q?n=" + std::to_string(i)));
    ASSERT_TRUE(server.waitForHeld("/q", i + 1));
  }
  EXPECT_GE(server.workers().live, kHeld);
  server.release("/q");
  for (auto& request : held) EXPECT_EQ(request->answer().rfind("HTTP/1.1 200 ", 0), 0u);
  held.clear();

  ASSERT_TRUE(server.waitForWorkersAtMost(kKept)) << server.workers().live << " workers live";
  auto workers = server.workers();
  EXPECT_EQ(workers.live, kKept);
  EXPECT_EQ(workers.idle, kKept);
  EXPECT_LE(workers.threads, kKept + 1) << "ended workers are joined";

  // As many held requests as workers kept: each finds one idle.
  server.hold("/q");
  for (std::size_t i = 0; i < kKept; ++i) {
    held.push_back(std::make_unique<RawGet>(server.port(), "/q?again=" + std::to_string(i)));
    ASSERT_TRUE(server.waitForHeld("/q", i + 1));
  }
  EXPECT_EQ(server.workers().started, workers.started) << "no worker started while " << kKept << " were idle";
  server.release("/q");
  for (auto& request : held) EXPECT_EQ(request->answer().rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST(WorkerIdleSetting, TakesSecondsAboveZeroUpToADayAndRefusesAnythingElse) {
  struct Case {
    const char* value;
    double seconds;
    bool refused;
  };
  const std::vector<Case> cases = {
      {nullptr, 10, false}, {"", 10, false},      {"10", 10, false},   {"0.05", 0.05, false},
      {"86400", 86400, false}, {"0", 10, true},   {"-1", 10, true},    {"86401", 10, true},
      {"1e3", 10, true},       {"0x10", 10, true}, {"inf", 10, true},  {"nan", 10, true},
      {" 5", 10, true},        {"5s", 10, true},   {".", 10, true},    {"1.2.3", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "not set");
    std::string error;
    EXPECT_EQ(sandbox::workerIdleSecondsFrom(c.value, &error), c.seconds);
    if (c.refused) EXPECT_NE(error.find("VELNORIA_SANDBOX_WORKER_IDLE_SECONDS must be a number of seconds"), std::string::npos) << error;
    else EXPECT_EQ(error, "");
  }
}
