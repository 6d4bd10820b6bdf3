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
