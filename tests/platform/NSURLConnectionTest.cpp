/*
 * Runs NSURLConnection against a scripted local server and checks what its delegate is told, in
 * which order and on which queue. A recorder serves as the delegate and turns messages into short
 * strings; the server either sends a fixed reply or a body that the test pushes piece by piece.
 * Messages for the main queue arrive while the test environment runs it, so tests alternate
 * between acting and running until a condition holds. A transfer has to be over before the
 * environment and the server are destroyed, which the fixture's teardown or the test itself waits
 * for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/net/CurlEngine.h"
#include "platform/net/NSURLConnection.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"

using namespace platform;
using sandbox::Answer;
using sandbox::BodyStream;
using sandbox::ScriptedServer;
using sandbox::reply;

namespace {

// Notes every message as "data <n>", "finish" or "fail <code>", and the queue it came on.
class Recorder : public NSObject {
  VELNORIA_OBJECT(Recorder, NSObject)
 public:
  // A null piece still counts as a message, noted as "data 0", but adds nothing to the byte total.
  void onData(const std::shared_ptr<NSURLConnection>& c, const std::shared_ptr<NSData>& d) {
    note(c, "data " + std::to_string(d ? d->length() : 0));
    bytes += d ? d->length() : 0;
  }
  void onFinish(const std::shared_ptr<NSURLConnection>& c) { note(c, "finish"); }
  void onFail(const std::shared_ptr<NSURLConnection>& c, const std::shared_ptr<NSError>& e) {
    note(c, "fail " + std::to_string(e ? e->code() : 0));
  }
  static void registerMethods(MethodTable<Recorder>& t) {
    t.method(NSURLConnectionDataDelegate::didReceiveData, &Recorder::onData);
    t.method(NSURLConnectionDataDelegate::didFinishLoading, &Recorder::onFinish);
    t.method(NSURLConnectionDataDelegate::didFailWithError, &Recorder::onFail);
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> g(m);
    return events_;
  }
  // The last event decides: anything that does not start with "data" is a finish or a failure. No
  // events yet means not ended.
  bool ended() {
    std::lock_guard<std::mutex> g(m);
    return !events_.empty() && events_.back().rfind("data", 0) != 0;
  }
  std::size_t count() {
    std::lock_guard<std::mutex> g(m);
    return events_.size();
  }
  std::uint64_t bytes = 0;
  // Main by default; a test that starts its connection on another queue has to set this before the
  // start.
  DispatchQueue* expectedQueue = &DispatchQueue::main();
  int offQueue = 0;
  // While this is null, messages from whichever connection are accepted and just the queue is
  // checked.
  std::shared_ptr<NSURLConnection> expectedConnection;

 private:
  void note(const std::shared_ptr<NSURLConnection>& c, std::string e) {
    std::lock_guard<std::mutex> g(m);
    // A mismatch is counted, not asserted, so the event is still recorded and the test checks
    // offQueue at its end.
    if (&DispatchQueue::current() != expectedQueue || (expectedConnection && c != expectedConnection)) ++offQueue;
    events_.push_back(std::move(e));
  }
  std::mutex m;
  std::vector<std::string> events_;
};

struct ConnectionFixture : ::testing::Test {
  testkit::TestEnvironment env;
  ScriptedServer server;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  // Every transfer has ended and told what it had to tell before the environment goes.
  void TearDown() override {
    EXPECT_TRUE(env.runUntil([] { return net::CurlEngine::instance().activeCount() == 0; }));
    // Comes after the wait, because a transfer that has just ended may have left its last messages
    // in the queue.
    env.runUntilIdle();
  }
  std::shared_ptr<NSURLRequest> request(const std::string& path) {
    auto r = std::make_shared<NSURLRequest>();
    r->URL = server.baseURL() + path;
    return r;
  }
  // The caller keeps the returned stream and decides when bytes go out and whether the body ends
  // by finish or abort. It has to be called before the request, so that the answer is waiting at
  // the path.
  std::shared_ptr<BodyStream> streamAt(const std::string& path) {
    auto stream = std::make_shared<BodyStream>();
    Answer a;
    a.contentType = "application/octet-stream";
    a.stream = stream;
    server.enqueue(path, a);
    return stream;
  }
};

}  // namespace

TEST_F(ConnectionFixture, PiecesReachTheDelegateOnTheStartingQueueInOrderAsTheyArrive) {
  auto stream = streamAt("/big");
  auto connection = NSURLConnection::connectionWithRequestDelegate(request("/big"), recorder);
  // Setting this after the start is early enough: the messages come through the main queue, which
  // has not run yet.
  recorder->expectedConnection = connection;
  // Each piece is delivered before the next one is even sent: nothing waits for the whole body.
  for (std::size_t size : {1000u, 70000u, 5u}) {
    const std::uint64_t before = recorder->bytes;
    stream->push(std::string(size, 'x'));
    // Waits on the byte total and not on the number of messages, since 70000 bytes may arrive in
    // several pieces. The three sizes add up to 71005.
    ASSERT_TRUE(env.runUntil([&] { return recorder->bytes == before + size; }));
  }
  EXPECT_FALSE(recorder->ended());
  stream->finish();
  ASSERT_TRUE(env.runUntil([&] { return recorder->ended(); }));
  // Drained once more before the events are read, so a second finish or late data would show up.
  env.runUntilIdle();
  auto events = recorder->events();
  EXPECT_EQ(events.back(), "finish");
  EXPECT_EQ(std::count(events.begin(), events.end(), "finish"), 1);
  EXPECT_EQ(recorder->bytes, 71005u);
  EXPECT_EQ(recorder->offQueue, 0);
  ASSERT_FALSE(server.requests("/big").empty());
  EXPECT_EQ(server.requests("/big")[0].method, "GET");
}

TEST_F(ConnectionFixture, FailuresEndWithOneErrorOfTheHTTPClientsCodes) {
  // make also prepares the server's answer, so it has to run before the connection starts. bound
  // is the limit on the body: 5000 bytes against 4096 must fail.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<NSURLRequest>(ConnectionFixture&)> make;
    std::size_t bound;
    long long code;
  };
  const Case cases[] = {
      {"nothing listens", [](ConnectionFixture&) {
         auto r = std::make_shared<NSURLRequest>();
         r->URL = "http://127.0.0.1:1/file";
         return r;
       }, 1024, NSURLError::CannotConnectToHost},
      {"body past the bound", [](ConnectionFixture& f) {
         f.server.enqueue("/long", reply(200, std::string(5000, 'y'), "application/octet-stream"));
         return f.request("/long");
       }, 4096, NSURLError::DataLengthExceedsMaximum},
      {"connection closed inside the body", [](ConnectionFixture& f) {
         auto stream = f.streamAt("/cut");
         stream->push("part");
         // Aborting after four bytes, without finish, ends the body early, so the client sees a
         // lost connection and not a short but complete file.
         stream->abort();
         return f.request("/cut");
       }, 1024, NSURLError::NetworkConnectionLost},
      {"no address", [](ConnectionFixture&) { return std::make_shared<NSURLRequest>(); }, 1024, NSURLError::BadURL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rec = std::make_shared<Recorder>();
    // Created without starting, because the body limit has to be set before the transfer begins.
    auto connection = NSURLConnection::initWithRequestDelegateStartImmediately(c.make(*this), rec, false);
    connection->maxResponseBytes = c.bound;
    connection->start();
    EXPECT_EQ(rec->count(), 0u) << "never inside the call";
    ASSERT_TRUE(env.runUntil([&] { return rec->ended(); }));
    env.runUntilIdle();
    auto events = rec->events();
    EXPECT_EQ(events.back(), "fail " + std::to_string(c.code));
    // Data may come before the failure, as with the cut body, so just the other events are
    // counted: exactly one, and the check above makes it the failure.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("data", 0) != 0; }), 1);
  }
}

TEST_F(ConnectionFixture, CancelSilencesTheDelegateAndClosesTheConnection) {
  auto stream = streamAt("/big");
  auto connection = NSURLConnection::connectionWithRequestDelegate(request("/big"), recorder);
  stream->push("first");
  ASSERT_TRUE(env.runUntil([&] { return recorder->count() == 1; }));
  // Pieces already on their way when the cancel comes are dropped too.
  stream->push("second");
  // "first" and "second" are 5 + 6 = 11 bytes, so the second piece has left the server. The main
  // queue has not run since, so the delegate cannot have been told of it.
  ASSERT_TRUE(stream->waitForBytesSent(11));
  connection->cancel();
  // Waited for before finish, so it is the cancel that closes the connection and not the end of
  // the body.
  EXPECT_TRUE(stream->waitForClientLeft());
  stream->finish();
  env.runUntilIdle();
  EXPECT_EQ(recorder->events(), (std::vector<std::string>{"data 5"}));
  connection->start();  // a cancelled connection does not start again
  env.runUntilIdle();
  EXPECT_EQ(server.requestCount("/big"), 1u);
}

TEST_F(ConnectionFixture, StartsWhenToldAndKeepsNoDelegateAlive) {
  server.setDefault("/small", reply(200, "hello", "text/plain"));
  auto connection = NSURLConnection::initWithRequestDelegateStartImmediately(request("/small"), recorder, false);
  // Gives a wrongly started transfer the chance to show itself before the request count is
  // checked.
  env.runUntilIdle();
  EXPECT_EQ(server.requestCount("/small"), 0u);
  connection->start();
  // The second start must change nothing: one request and one set of messages are expected.
  connection->start();
  ASSERT_TRUE(env.runUntil([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events(), (std::vector<std::string>{"data 5", "finish"}));
  EXPECT_EQ(server.requestCount("/small"), 1u);

  // A delegate that goes away is not kept alive by its connection, which still runs to its end.
  auto gone = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> watch = gone;
  auto second = NSURLConnection::connectionWithRequestDelegate(request("/small"), gone);
  gone.reset();
  // Holds at once, before the queue has run, so neither the connection nor a pending message owns
  // the delegate.
  EXPECT_TRUE(watch.expired());
  // The request count is the sign of progress here, as no recorder is left to ask. The first
  // transfer made it 1.
  ASSERT_TRUE(env.runUntil([&] { return server.requestCount("/small") == 2; }));
  env.runUntilIdle();
}

TEST(ConnectionQueues, AConnectionStartedOnASerialQueueIsToldThere) {
  // Builds its own environment instead of using the fixture, because the serial queue's block
  // needs the mode with real threads.
  testkit::TestEnvironment env(testkit::TestEnvironment::GlobalQueue::Threads);
  ScriptedServer server;
  server.setDefault("/small", reply(200, "hello", "text/plain"));
  auto queue = DispatchQueue::createSerial("connection-thread");
  auto recorder = std::make_shared<Recorder>();
  recorder->expectedQueue = queue.get();
  std::shared_ptr<NSURLConnection> connection;
  std::mutex m;
  queue->async([&] {
    auto r = std::make_shared<NSURLRequest>();
    r->URL = server.baseURL() + "/small";
    auto c = NSURLConnection::connectionWithRequestDelegate(r, recorder);
    std::lock_guard<std::mutex> g(m);
    // Kept outside the block, so the connection is still held after the block returns and while
    // its messages arrive.
    connection = c;
  });
  ASSERT_TRUE(env.runUntil([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events(), (std::vector<std::string>{"data 5", "finish"}));
  EXPECT_EQ(recorder->offQueue, 0);
  // Takes the place of the fixture's teardown: the transfer has to be over before the server and
  // the environment go.
  EXPECT_TRUE(env.runUntil([] { return net::CurlEngine::instance().activeCount() == 0; }));
}
