// Held answers of the scripted server: what a test relies on when it looks at a client's state
// while a request is out.
#include <gtest/gtest.h>

#include <string>

#include "platform/Foundation.h"
#include "platform/net/HTTPSession.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"

using namespace platform;
using sandbox::ScriptedServer;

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
        [&out](auto, const Id& o) { out.done = true, out.body = cast<NSData>(o)->toString(); },
        [&out](auto, auto e) { out.done = true, out.error = e; });
  }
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
