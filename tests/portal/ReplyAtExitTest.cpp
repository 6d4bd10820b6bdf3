// The request layer on the portal server, in processes that end right at a reply: each child
// process asks the portal query of a loopback server (plain, or over TLS) that answers
// {"errno":"0",...} and ends as
// the reply comes (inside the delegate's callback, once the manager is let go, or while the reply
// is still on its way through the engine), by exit, so the exit handlers and the destructors of
// the statics run while the engine, the queues' workers and the server's threads still run. No
// child may end otherwise than with status 0. Run many times over by hand under the sanitizers
// (scripts/stress-reply-at-exit), it looks for crashes at a manager's end and at exit.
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

namespace {

constexpr const char* kPortalPath = "/v2/queryportal";
constexpr const char* kPortalAnswer =
    R"({"errno":"0","province":"44","province_name":"广东","sp":"1","sp_name":"电信","interface_ip":"127.0.0.1","interface_port":"80"})";

// Where the child's process ends.
enum class End {
  InTheCallback,   // exit inside the delegate's finish callback
  ManagerLetGo,    // the callback lets the manager go; the process ends as the callback returns
  ReplyOnItsWay,   // manager and delegate let go at once; exit once the server has the request
};

// Ends the process inside the callback, or lets the manager go and stops the loop.
class EndingListener : public NSObject, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(EndingListener, NSObject)
 public:
  End end = End::InTheCallback;
  std::shared_ptr<ZJBaseAPIManager> manager;
  bool finished = false, failed = false;
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>&, const Id&) override {
    if (end == End::InTheCallback) std::exit(0);
    finished = true;
    manager = nullptr;
    platform::RunLoop::stopMain();
  }
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSError>&) override {
    failed = true;
    platform::RunLoop::stopMain();
  }
};

// The child's work: args are the end ("callback", "let go", "on its way"), the clock ("run loop":
// the application's main run loop on real time; "test": a test environment, which is taken down,
// with the server, before the process ends, as a test program does) and the scheme ("http", or
// "https" with the sandbox's test CA trusted).
bool replyThenExit(const testchild::Args& args) {
  if (args.size() != 3) return false;
  const End end = args[0] == "callback" ? End::InTheCallback : args[0] == "let go" ? End::ManagerLetGo : End::ReplyOnItsWay;
  const bool underTest = args[1] == "test";
  const bool secure = args[2] == "https";
  auto env = underTest ? std::make_unique<platform::testkit::TestEnvironment>() : nullptr;
  if (secure) sandbox::TestCA::instance().trustInThisProcess();
  auto server = std::make_unique<sandbox::ScriptedServer>(secure ? sandbox::ScriptedServer::Scheme::Https
                                                                 : sandbox::ScriptedServer::Scheme::Http);
  server->setDefault(kPortalPath, sandbox::reply(200, kPortalAnswer));
  auto portal = ZJPortalServer::sharedServer();
  portal->setOnlineURL(server->baseURL());
  portal->setOfflineURL(server->baseURL());

  auto listener = std::make_shared<EndingListener>();
  listener->end = end;
  // The application's main thread is this one; a test environment makes it so itself.
  if (!underTest) platform::Scheduler::instance().setMainThread(std::this_thread::get_id());
  {
    auto manager = std::make_shared<JVPortalInfoAPIManager>();
    manager->setDelegate(listener);
    manager->loadDataWithParams(nullptr);
    if (end == End::ReplyOnItsWay) {
      listener = nullptr;  // the load alone holds the manager now
      if (!server->waitForRequests(kPortalPath, 1)) return false;
      std::exit(0);
    }
    listener->manager = manager;
  }
  if (underTest) {
    if (!env->runUntil([&] { return listener->finished || listener->failed; })) return false;
  } else {
    platform::RunLoop::runMain();
  }
  if (!listener->finished) return false;
  listener = nullptr;
  if (underTest) {
    server = nullptr;
    env = nullptr;
  }
  std::exit(0);
}

const testchild::Role kReplyThenExit("ReplyAtExit.replyThenExit", replyThenExit);

}  // namespace

TEST(RequestLayerAtExit, ProcessesEndingAtAPortalReplyEndCleanly) {
  platform::testkit::TestEnvironment env;  // the children's home is its fresh one
  const std::vector<testchild::Args> cases = {
      {"callback", "run loop", "http"},  {"let go", "run loop", "http"}, {"on its way", "run loop", "http"},
      {"callback", "test", "http"},      {"let go", "test", "http"},     {"on its way", "test", "http"},
      {"callback", "run loop", "https"}, {"let go", "test", "https"},    {"on its way", "run loop", "https"},
  };
  const auto statuses = testchild::runEach(kReplyThenExit, cases);
  ASSERT_EQ(statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(statuses[i], 0) << "ending " << cases[i][0] << ", on the " << cases[i][1] << ", over " << cases[i][2]
                              << " (128 + n: ended by signal n; 1: no successful reply came)";
}
