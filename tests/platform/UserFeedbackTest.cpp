/*
 * Runs the shared feedback client against a scripted local HTTP server and checks both the request
 * it sends and the outcome it reports. The fixture points the client at the server's address and
 * at a recorder, which keeps each reported error; a null one stands for success. Answers are
 * queued before a post, and the outcome arrives while the test environment turns the run loop. The
 * client outlives each test, so its URL, key and delegate are set anew every time.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/Dispatch.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/UserFeedback.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"

using sandbox::Answer;
using sandbox::ScriptedServer;

namespace {

struct Recorder : UserFeedbackDelegate {
  std::vector<std::shared_ptr<NSError>> results;
  bool onMain = true;
  void postFinishedWithError(const std::shared_ptr<NSError>& error) override {
    results.push_back(error);
    // One report off the main thread makes this false for the rest of the test, since clearing the
    // results does not reset it.
    onMain = onMain && platform::DispatchQueue::isMainThread();
  }
};

struct FeedbackClient : ::testing::Test {
  platform::testkit::TestEnvironment env;
  ScriptedServer server;
  Recorder recorder;
  std::shared_ptr<UserFeedback> client = UserFeedback::sharedInstance();

  void SetUp() override {
    client->setServiceURL(server.baseURL() + "/feedback");
    client->setAppkeyDelegate("0123456789abcdef01234567", &recorder);
  }
  // The client is shared and outlives the recorder, a member of this fixture, so the raw pointer
  // is withdrawn before the fixture is destroyed.
  void TearDown() override { client->setAppkeyDelegate("", nullptr); }

  static std::shared_ptr<NSDictionary> message() {
    return NSDictionary::make({{"content", NSString::make("掉线了\n每晚都断")},
                               {"contact", NSDictionary::make({{"联系方式", NSString::make("13800000000")}})}});
  }
  // Posts and waits for the outcome.
  void postAndWait() {
    // Callers clear the results of an earlier post first; with one left over, the wait below would
    // end at once. A failed assertion here returns from this helper only, not from the test.
    client->post(message());
    ASSERT_TRUE(env.runUntil([&] { return !recorder.results.empty(); }));
    // Turning the loop until it is idle lets a second report arrive, so a count of one afterwards
    // means reported exactly once.
    env.runUntilIdle();
  }
};

TEST_F(FeedbackClient, SendsTheMessageAsJsonWithTheApplicationKey) {
  server.enqueue("/feedback", sandbox::reply(200, R"({"ok":true})"));
  postAndWait();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/feedback");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(requests[0].body, body));
  EXPECT_EQ(body["appkey"].asString(), "0123456789abcdef01234567");
  EXPECT_EQ(body["feedback"]["content"].asString(), "掉线了\n每晚都断");
  EXPECT_EQ(body["feedback"]["contact"]["联系方式"].asString(), "13800000000");
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0], nullptr);
  EXPECT_TRUE(recorder.onMain);
}

// Any answer but a 2xx, or none, is an error, reported once on the main queue.
TEST_F(FeedbackClient, EveryAnswerButASuccessIsAnError) {
  struct Case {
    const char* name;
    Answer answer;
    bool ok;
  };
  Answer dropped;
  dropped.dropConnection = true;
  const std::vector<Case> cases = {
      {"200", sandbox::reply(200, "{}"), true},
      {"204 without a body", sandbox::reply(204, ""), true},
      {"200 with any content type", sandbox::reply(200, "<ok/>", "text/html"), true},
      {"400", sandbox::reply(400, R"({"ok":false})"), false},
      {"503", sandbox::reply(503, ""), false},
      {"no answer", dropped, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.results.clear();
    server.enqueue("/feedback", c.answer);
    postAndWait();
    ASSERT_EQ(recorder.results.size(), 1u);
    EXPECT_EQ(recorder.results[0] == nullptr, c.ok);
  }
  EXPECT_TRUE(recorder.onMain);
}

TEST_F(FeedbackClient, PostsThatCannotStartFailThroughTheDelegate) {
  // Nobody listens there.
  client->setServiceURL("http://127.0.0.1:1/feedback");
  postAndWait();
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_NE(recorder.results[0], nullptr);

  // Without an application key nothing is sent.
  recorder.results.clear();
  client->setServiceURL(server.baseURL() + "/feedback");
  client->setAppkeyDelegate("", &recorder);
  client->post(message());
  // The refusal must come later from the run loop, so that a caller is not called back while still
  // inside its own post.
  EXPECT_TRUE(recorder.results.empty()) << "reported inside the call";
  env.runUntilIdle();
  ASSERT_EQ(recorder.results.size(), 1u);
  ASSERT_NE(recorder.results[0], nullptr);
  EXPECT_EQ(recorder.results[0]->domain(), kUserFeedbackErrorDomain);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedbackClient, AClearedDelegateHearsNothing) {
  client->post(message());
  // The post has already been made here; the same key is passed back so that only the delegate
  // changes.
  client->setAppkeyDelegate(client->appKey(), nullptr);
  ASSERT_TRUE(env.runUntil([&] { return server.requests().size() == 1; }));
  // The request has arrived; the extra second gives an outcome time to come back before its
  // absence is checked.
  env.fastForwardBy(1);
  EXPECT_TRUE(recorder.results.empty());
}

TEST_F(FeedbackClient, TheLogNotesPostsAndOutcomesButNotTheMessage) {
  server.enqueue("/feedback", sandbox::reply(200, "{}"));
  postAndWait();
  EXPECT_TRUE(client->logLines().empty()) << "the log is off unless switched on";

  UserFeedback::setLogEnabled(true);
  server.enqueue("/feedback", sandbox::reply(500, ""));
  recorder.results.clear();
  postAndWait();
  const auto lines = client->logLines();
  // The first post left no lines, so these are the second one's start and its failure from the 500
  // answer.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("posting"), std::string::npos);
  EXPECT_NE(lines[1].find("failed"), std::string::npos);
  std::vector<std::string> everything = lines;
  for (const auto& line : platform::standInCalls()) everything.push_back(line);
  for (const auto& line : everything) {
    for (const char* secret : {"掉线了", "13800000000", "0123456789abcdef01234567"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

}  // namespace
