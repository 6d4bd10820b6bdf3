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
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/Scheduler.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/ZJAPIManagerDelegate.h"
#include "service/api/ZJPortalServer.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ClientSettings.h"

namespace {

constexpr const char* kPortalPath = "/v2/queryportal";
constexpr const char* kPortalAnswer =
    R"({"errno":"0","province":"44","province_name":"广东","sp":"1","sp_name":"电信","interface_ip":"127.0.0.1","interface_port":"80"})";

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
