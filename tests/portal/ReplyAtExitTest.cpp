// The request layer on the portal server, in processes that end right at a reply: each child
// process asks the portal query of a loopback server (plain or over TLS, served by the test's
// process) that answers {"errno":"0",...}, or streams a long body over TLS, and ends by exit as
// the reply comes: inside the delegate's callback, once the manager is let go, or at the first
// bytes of the reply, with more requests just sent and the rest of the reply still on its way
// through the engine (a TLS handshake, a session ticket, records to read). So the exit handlers
// (OpenSSL's cleanup among them) and the destructors of the statics run while the engine and the
// queues' workers still run. No child may end otherwise than with status 0. Run many times over by
// hand under the sanitizers (scripts/stress-reply-at-exit), it looks for crashes at a manager's
// end and at exit.
//
// The native HTTP client (zjexternal) runs its transfers on the threads that ask for them, and
// the member service it reaches is served over TLS, so a native TLS transfer in flight when the
// process ends is the ordinary case: children with native transfers on threads of their own end
// by exit with those transfers in their handshakes, reading a long body, one after another on new
// connections, beside the platform engine's, and from inside one transfer's own hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/Scheduler.h"
#include "platform/net/CurlEngine.h"
#include "platform/tls/LibcurlUse.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/ZJAPIManagerDelegate.h"
#include "service/api/ZJPortalServer.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ClientSettings.h"
#include "zjexternal/src/ZjHttp.h"

namespace {

constexpr const char* kPortalPath = "/v2/queryportal";
constexpr const char* kPortalAnswer =
    R"({"errno":"0","province":"44","province_name":"广东","sp":"1","sp_name":"电信","interface_ip":"127.0.0.1","interface_port":"80"})";

// A crash ends the child at once, as it ends a program built without a sanitizer: a sanitizer's
// handler would first write its report, and a process that ends by exit meanwhile would end with
// status 0, the crash untold.
void crashesEndTheProcessAtOnce() {
  for (int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::signal(crash, SIG_DFL);
}

// Where the child's process ends.
enum class End {
  InTheCallback,  // exit inside the delegate's finish callback
  ManagerLetGo,   // the callback lets the manager go; the process ends as the callback returns
  ReplyOnItsWay,  // the manager let go at once; at the first bytes of the reply, four more
                  // requests go out (new connections) and the process ends with them in flight
};

// Ends the process inside a callback, or lets the manager go and stops the loop.
class EndingListener : public NSObject, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(EndingListener, NSObject)
 public:
  End end = End::InTheCallback;
  std::shared_ptr<ZJBaseAPIManager> manager;
  bool finished = false, failed = false;
  void apiManagerProgress(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSProgress>&) override {
    if (end == End::ReplyOnItsWay) endWithRequestsInFlight();
  }
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>&, const Id&) override {
    if (end == End::InTheCallback) std::exit(0);
    if (end == End::ReplyOnItsWay) endWithRequestsInFlight();  // no bytes were told before the whole reply
    finished = true;
    manager = nullptr;
    platform::RunLoop::stopMain();
  }
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSError>&) override {
    failed = true;
    platform::RunLoop::stopMain();
  }

 private:
  [[noreturn]] static void endWithRequestsInFlight() {
    for (int i = 0; i < 4; ++i) std::make_shared<JVPortalInfoAPIManager>()->loadDataWithParams(nullptr);
    std::exit(0);
  }
};

// The child's work: args are the end ("callback", "let go", "on its way"), the clock ("run loop":
// the application's main run loop on real time; "test": a test environment, which is taken down
// before the process ends, as a test program does) and the portal's address.
bool replyThenExit(const testchild::Args& args) {
  if (args.size() != 3) return false;
  crashesEndTheProcessAtOnce();
  const End end = args[0] == "callback" ? End::InTheCallback : args[0] == "let go" ? End::ManagerLetGo : End::ReplyOnItsWay;
  const bool underTest = args[1] == "test";
  auto env = underTest ? std::make_unique<platform::testkit::TestEnvironment>() : nullptr;
  auto portal = ZJPortalServer::sharedServer();
  portal->setOnlineURL(args[2]);
  portal->setOfflineURL(args[2]);

  auto listener = std::make_shared<EndingListener>();
  listener->end = end;
  // The application's main thread is this one; a test environment makes it so itself.
  if (!underTest) platform::Scheduler::instance().setMainThread(std::this_thread::get_id());
  {
    auto manager = std::make_shared<JVPortalInfoAPIManager>();
    manager->setDelegate(listener);
    manager->loadDataWithParams(nullptr);
    if (end != End::ReplyOnItsWay) listener->manager = manager;  // else the load alone holds it
  }
  if (underTest) {
    if (!env->runUntil([&] { return listener->finished || listener->failed; })) return false;
  } else {
    platform::RunLoop::runMain();
  }
  if (!listener->finished) return false;
  listener = nullptr;
  env = nullptr;
  std::exit(0);
}

const testchild::Role kReplyThenExit("ReplyAtExit.replyThenExit", replyThenExit);

// ---- native transfers at exit ----

constexpr const char* kStreamPath = "/native/stream";  // a long body, read for seconds
constexpr const char* kHeldPath = "/native/held";      // answered only when the server stops
constexpr const char* kShortPath = "/native/short";    // a short answer at once

// Counts down to zero once; a waiter sees it reach zero.
class Countdown {
 public:
  explicit Countdown(int count) : count_(count) {}
  void done() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  int count_;
};

// A body that is counted, not kept; the first bytes are told once.
class FirstBytesResponse : public zjexternal::ZjHttpRes {
 public:
  explicit FirstBytesResponse(std::function<void()> atFirstBytes) : atFirstBytes_(std::move(atFirstBytes)) {}
  size_t write(const char*, size_t length) override {
    if (atFirstBytes_) std::exchange(atFirstBytes_, nullptr)();
    return length;
  }

 private:
  std::function<void()> atFirstBytes_;
};

// An exit handler registered before libcurl's set-up, so run after the stop at exit and before
// OpenSSL's handler: the process ends with status 3 when the stop's bound ran out with a thread
// still inside libcurl (it waits for no stretch of the thread that runs exit), 4 when no stop ran.
void checkTheStopAtExit() {
  using Stop = platform::net::LibcurlUse::Stop;
  const Stop stop = platform::net::LibcurlUse::exitStop();
  if (stop != Stop::EveryStretchClosed) ::_exit(stop == Stop::BoundRanOut ? 3 : 4);
}

// A thread that has nothing more to do waits for ever, as a native executor's idle worker does:
// it neither returns nor ends while the process ends.
[[noreturn]] void idleForEver() {
  std::promise<void>().get_future().wait();
  std::abort();  // never reached
}

// One native transfer on a thread of its own, as a native task's worker runs one; the client is
// made first, on the calling thread, as a task makes its client before it is run (so libcurl is
// set up, and the stop at exit registered, before the process can end).
void nativeTransfer(std::string url, std::function<void()> atFirstBytes = {}) {
  std::unique_ptr<zjexternal::ZjHttp> client(zjexternal::createHttp());
  std::thread([http = std::move(client), url = std::move(url), atFirstBytes = std::move(atFirstBytes)]() mutable {
    zjexternal::ZjHttpReq request(url);
    FirstBytesResponse response(std::move(atFirstBytes));
    (void)http->perform(&request, &response);  // how it ended does not matter: the process ends
    http.reset();
    idleForEver();
  }).detach();
}

// The child's work: args are where it ends and the HTTPS server's address.
//   "starting": four transfers just begun (TLS handshakes under way), the end from the main thread
//   "streaming": at the first bytes of a long body, four transfers just begun
//   "own thread": at the first bytes of a long body, inside the client's hook on the transfer's
//       own thread, with another long body on its way and four transfers just begun there
//   "one after another": a thread runs short transfers one after another, each on a new
//       connection (a cancel between them lets its connection go); at the first's end, with a long
//       body on its way
//   "with the engine": once a long body comes through the native client and another through the
//       platform's engine, four native transfers just begun
bool nativeThenExit(const testchild::Args& args) {
  if (args.size() != 2) return false;
  crashesEndTheProcessAtOnce();
  std::atexit(&checkTheStopAtExit);
  const std::string& end = args[0];
  const std::string stream = args[1] + kStreamPath, held = args[1] + kHeldPath, shortAnswer = args[1] + kShortPath;
  auto fourMore = [&] {
    for (int i = 0; i < 4; ++i) nativeTransfer(held);
  };
  if (end == "starting") {
    fourMore();
  } else if (end == "streaming") {
    Countdown firstBytes(1);
    nativeTransfer(stream, [&] { firstBytes.done(); });
    firstBytes.wait();
    fourMore();
  } else if (end == "own thread") {
    Countdown otherStreaming(1);
    nativeTransfer(stream, [&] { otherStreaming.done(); });
    otherStreaming.wait();
    nativeTransfer(stream, [&] {
      fourMore();
      std::exit(0);
    });
    idleForEver();  // the process ends on the transfer's thread
  } else if (end == "one after another") {
    Countdown firstEnded(1), streaming(1);
    nativeTransfer(stream, [&] { streaming.done(); });
    std::thread([&firstEnded, shortAnswer] {
      for (;;) {
        std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
        zjexternal::ZjHttpReq request(shortAnswer);
        FirstBytesResponse response(nullptr);
        const bool answered = http->perform(&request, &response);
        (void)http->cancel();  // its connection goes with the client: the next one makes a new one
        http.reset();
        firstEnded.done();
        if (!answered) idleForEver();
      }
    }).detach();
    streaming.wait();
    firstEnded.wait();
  } else if (end == "with the engine") {
    Countdown firstBytes(2);
    nativeTransfer(stream, [&] { firstBytes.done(); });
    platform::net::TransferRequest request;
    request.url = stream;
    auto told = std::make_shared<std::once_flag>();
    request.onBodyPiece = [&firstBytes, told](const char*, std::size_t) {
      std::call_once(*told, [&] { firstBytes.done(); });
    };
    platform::net::CurlEngine::instance().submit(std::move(request), [](platform::net::TransferResult) {});
    firstBytes.wait();
    fourMore();
  } else {
    return false;
  }
  std::exit(0);
}

const testchild::Role kNativeThenExit("ReplyAtExit.nativeThenExit", nativeThenExit);

}  // namespace

TEST(RequestLayerAtExit, ProcessesEndingAtAPortalReplyEndCleanly) {
  platform::testkit::TestEnvironment env;  // the children's home is its fresh one
  testsupport::trustTestCA();  // and the children's, started with this process's settings
  sandbox::ScriptedServer plain, secure(sandbox::ScriptedServer::Scheme::Https),
      streaming(sandbox::ScriptedServer::Scheme::Https);
  plain.setDefault(kPortalPath, sandbox::reply(200, kPortalAnswer));
  secure.setDefault(kPortalPath, sandbox::reply(200, kPortalAnswer));
  // A reply that keeps the engine reading TLS records for seconds, well within the 32 MiB a
  // reply may have.
  streaming.setHandler(kPortalPath, [](const sandbox::RecordedRequest&) {
    sandbox::Answer a;
    a.stream = sandbox::BodyStream::atRate(30 << 20, 48 << 20);
    return a;
  });
  const std::string http = plain.baseURL(), https = secure.baseURL(), stream = streaming.baseURL();
  const std::vector<testchild::Args> cases = {
      {"callback", "run loop", http},    {"let go", "run loop", http},  {"on its way", "run loop", http},
      {"callback", "test", http},        {"let go", "test", http},      {"on its way", "test", http},
      {"callback", "run loop", https},   {"let go", "test", https},     {"on its way", "run loop", https},
      {"on its way", "run loop", stream}, {"on its way", "test", stream},
  };
  const auto statuses = testchild::runEach(kReplyThenExit, cases);
  ASSERT_EQ(statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(statuses[i], 0) << "ending " << cases[i][0] << ", on the " << cases[i][1] << ", from " << cases[i][2]
                              << (cases[i][2] == stream ? " (streaming)" : "")
                              << " (128 + n: ended by signal n; 66: a sanitizer's report; 1: no reply came)";
}

TEST(RequestLayerAtExit, ProcessesEndingWithNativeTlsTransfersInFlightEndCleanly) {
  platform::testkit::TestEnvironment env;
  testsupport::trustTestCA();
  sandbox::ScriptedServer server(sandbox::ScriptedServer::Scheme::Https);
  server.setHandler(kStreamPath, [](const sandbox::RecordedRequest&) {
    sandbox::Answer a;
    a.stream = sandbox::BodyStream::atRate(30 << 20, 48 << 20);
    return a;
  });
  server.hold(kHeldPath);  // its requests wait until the server stops (or their client goes)
  server.setDefault(kHeldPath, sandbox::reply(200, "{}"));
  server.setDefault(kShortPath, sandbox::reply(200, "{}"));
  const std::vector<std::string> ends = {"starting", "streaming", "own thread", "one after another",
                                         "with the engine"};
  std::vector<testchild::Args> cases;
  for (const auto& end : ends) cases.push_back({end, server.baseURL()});
  const auto statuses = testchild::runEach(kNativeThenExit, cases);
  ASSERT_EQ(statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(statuses[i], 0) << "ending " << cases[i][0]
                              << " (128 + n: ended by signal n; 66: a sanitizer's report; 3: a thread was still inside libcurl"
                              << " when the stop at exit gave up; 4: no stop ran at exit; 1: a bad case)";
}
