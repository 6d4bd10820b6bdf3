/*
 * Drives the shared request generator against a test server and checks both ends: what the server
 * recorded and what the callbacks delivered. run() starts a request whose callbacks fill an
 * Outcome later, and waitAll() runs the environment until the given outcomes are done; only then
 * can a test read them or the recorded requests. The query style and the time-out belong to shared
 * objects, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/Foundation.h"
#include "service/api/ZJRequestGenerator.h"
#include "ServiceTestSupport.h"

using namespace platform;
using servicetest::answer;

namespace {
// Success and failure both set done, so a wait on it ends either way; error stays null on success.
// taskGiven records whether the callback received a task.
struct Outcome {
  bool done = false;
  Id reply;
  std::shared_ptr<NSError> error;
  std::shared_ptr<NSURLSessionTask> task;
  bool taskGiven = false;
};

// The part of that name (the server lists parts by name).
sandbox::RecordedPart part(const sandbox::RecordedRequest& r, const std::string& name) {
  for (auto& p : r.parts)
    if (p.name == name) return p;
  // ADD_FAILURE marks the test as failed but lets it go on, so the caller gets an empty part to
  // compare with.
  ADD_FAILURE() << "no part " << name;
  return {};
}

struct GeneratorFixture : servicetest::ServiceFixture {
  // A raw style or a short time-out left behind by one test would change the requests of the next.
  // 20 is the time-out that the settings test expects.
  ~GeneratorFixture() override {
    ZJRequestGenerator::setQueryStringSerializationWithStyle(ZJQueryStringStyleStandard);
    ZJRequestGenerator::sharedInstance()->httpSesstionManager()->requestSerializer->timeoutInterval = 20;
  }
  // The callbacks keep a reference to out and write to it when the request ends, so out must
  // outlive the request. Callers hold it in a local and call waitAll() before that local goes
  // away.
  void run(const std::string& method, const std::string& url, std::shared_ptr<NSDictionary> params, Outcome& out) {
    ZJRequestGenerator::runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure(
        method, url, params, nullptr,
        [&out](auto task, const Id& reply) { out.done = true, out.reply = reply, out.taskGiven = task != nullptr; },
        [&out](auto task, auto error) { out.done = true, out.error = error, out.taskGiven = task != nullptr; });
  }
  void waitAll(std::vector<Outcome*> outs) {
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but its
    // next lines still run.
    ASSERT_TRUE(env.runUntil([&] {
      for (auto* o : outs)
        if (!o->done) return false;
      return true;
    }));
  }
};
}  // namespace

TEST_F(GeneratorFixture, TheSessionHasTheServiceSettings) {
  auto generator = ZJRequestGenerator::sharedInstance();
  EXPECT_EQ(ZJRequestGenerator::sharedInstance(), generator);
  auto manager = generator->httpSesstionManager();
  EXPECT_EQ(generator->httpSesstionManager(), manager) << "one session for the process";
  EXPECT_EQ(manager->requestSerializer->timeoutInterval, 20);
  EXPECT_EQ(manager->requestSerializer->cachePolicy, NSURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
  // The cast proves that replies are read as JSON. The accepted types below include HTML and XML
  // ones, so a JSON body sent under such a label still gets through.
  auto json = std::dynamic_pointer_cast<JSONResponseSerializer>(manager->responseSerializer);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->acceptableContentTypes,
            (std::set<std::string>{"application/json", "text/json", "text/xml", "text/html", "application/xml",
                                   "application/html", "application/javascript"}));
  EXPECT_TRUE(generator->customQueryBlock());
}

TEST_F(GeneratorFixture, QueryBytesOfBothStylesAsTheServerReceivesThem) {
  server.setDefault("/v2/keepalive", answer(200, R"({"errno":0})"));
  // The keys are given unsorted, while the targets below expect them in the order note, os,
  // peerid, sessionid, userid. The empty sessionid must still appear, as "sessionid=". The three
  // bytes in note are one UTF-8 character, which goes out as %E4%B8%AD.
  auto params = NSDictionary::make({{"peerid", str("0A1B2C3D")},
                                    {"userid", num(0)},
                                    {"sessionid", str("")},
                                    {"os", str("ios_9.30")},
                                    {"note", str("a/b:c&d=e f+\xE4\xB8\xAD~")}});
  const std::string url = server.baseURL() + "/v2/keepalive";
  // The two styles differ here only in the slash: standard keeps a/b, raw sends a%2Fb. The literal
  // 2 gives the same bytes as raw. The last step returns to standard, to show that the setting can
  // be switched back.
  struct Step {
    std::int64_t style;
    std::string target;
  } steps[] = {
      {ZJQueryStringStyleStandard,
       "/v2/keepalive?note=a/b%3Ac%26d%3De%20f%2B%E4%B8%AD~&os=ios_9.30&peerid=0A1B2C3D&sessionid=&userid=0"},
      {ZJQueryStringStyleRaw,
       "/v2/keepalive?note=a%2Fb%3Ac%26d%3De%20f%2B%E4%B8%AD~&os=ios_9.30&peerid=0A1B2C3D&sessionid=&userid=0"},
      {2, "/v2/keepalive?note=a%2Fb%3Ac%26d%3De%20f%2B%E4%B8%AD~&os=ios_9.30&peerid=0A1B2C3D&sessionid=&userid=0"},
      {ZJQueryStringStyleStandard,
       "/v2/keepalive?note=a/b%3Ac%26d%3De%20f%2B%E4%B8%AD~&os=ios_9.30&peerid=0A1B2C3D&sessionid=&userid=0"},
  };
  for (auto& step : steps) {
    ZJRequestGenerator::setQueryStringSerializationWithStyle(step.style);
    Outcome out;
    run("GET", url, params, out);
    // Each step waits for its own request, so that requests().back() belongs to this step and the
    // style doesn't change under a running one.
    waitAll({&out});
    ASSERT_EQ(out.error, nullptr) << out.error->description() << " style " << step.style;
    EXPECT_TRUE(out.taskGiven);
    EXPECT_EQ(server.requests().back().target, step.target) << "style " << step.style;
  }
  // The peers' own values (hex, digits) come out of the raw style unchanged.
  EXPECT_EQ(ZJRequestGenerator::rawQueryString(NSDictionary::make({{"peerid", str("9F86D081884C7D65")}, {"userid", num(0)}})),
            "peerid=9F86D081884C7D65&userid=0");
  EXPECT_EQ(ZJRequestGenerator::rawQueryString(NSDictionary::make()), "");
  EXPECT_EQ(ZJRequestGenerator::rawQueryString(nullptr), "");
}

TEST_F(GeneratorFixture, MultipartPartsAsTheServerReceivesThem) {
  // The label text/html with a JSON body is deliberate: the reply must still arrive as an object.
  server.setDefault("/upload_logfile", answer(200, R"({"errno":0})", "text/html"));
  Outcome post, upload;
  // With POST the parameters stay out of the URL and become one form part for each key; the number
  // 7 arrives as the text "7".
  run("POST", server.baseURL() + "/upload_logfile", NSDictionary::make({{"k", str("v")}, {"n", num(7)}}), post);
  waitAll({&post});
  // The query is already part of the URL and the null parameters add nothing, so the file is the
  // only part the server should see.
  ZJRequestGenerator::runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
      server.baseURL() + "/upload_logfile?userid=1&sequence=515", nullptr,
      [](MultipartFormData& form) {
        form.appendPartWithFileDataNameFileNameMimeType(NSData(std::string("a\nb\n")), "file",
                                                        "serverLog_1_20260115_1768464000.txt", "text/plain");
      },
      nullptr, [&](auto, const Id& r) { upload.done = true, upload.reply = r; },
      [&](auto, auto e) { upload.done = true, upload.error = e; });
  waitAll({&upload});
  ASSERT_EQ(post.error, nullptr);
  ASSERT_EQ(upload.error, nullptr);
  ASSERT_TRUE(cast<NSDictionary>(upload.reply)) << "a JSON object";
  EXPECT_EQ(integerValue(cast<NSDictionary>(upload.reply)->objectForKey("errno")), 0);

  // The first request had ended before the second began, so reqs[0] is the plain POST and reqs[1]
  // the upload.
  auto reqs = server.requests("/upload_logfile");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/upload_logfile");
  ASSERT_EQ(reqs[0].parts.size(), 2u);
  EXPECT_EQ(part(reqs[0], "k").content, "v");
  EXPECT_EQ(part(reqs[0], "k").filename, "");
  EXPECT_EQ(part(reqs[0], "n").content, "7");
  EXPECT_EQ(reqs[1].target, "/upload_logfile?userid=1&sequence=515");
  ASSERT_EQ(reqs[1].parts.size(), 1u);
  EXPECT_EQ(reqs[1].parts[0].name, "file");
  EXPECT_EQ(reqs[1].parts[0].filename, "serverLog_1_20260115_1768464000.txt");
  EXPECT_EQ(reqs[1].parts[0].contentType, "text/plain");
  EXPECT_EQ(reqs[1].parts[0].content, "a\nb\n");
}

TEST_F(GeneratorFixture, FailuresCarryTheHTTPClientsCodes) {
  server.setDefault("/slow", answer(200, R"({"errno":0})"));
  server.hold("/slow");  // answered never: the client's time-out ends the wait
  server.setDefault("/status", answer(503, R"({"errno":0})"));
  server.setDefault("/plain", answer(200, R"({"errno":0})", "text/plain"));
  server.setDefault("/bad", answer(200, R"({"errno":)"));
  // Each row reaches another stage of failure: no answer in time, a refused connection, a 503
  // whose body still says errno 0, a content type outside the accepted set, JSON that is cut off,
  // and a malformed URL.
  struct Case {
    std::string url;
    long long code;
  } cases[] = {
      {server.baseURL() + "/slow", NSURLError::TimedOut},
      {servicetest::refusedBaseURL() + "/v2/queryportal", NSURLError::CannotConnectToHost},
      {server.baseURL() + "/status", NSURLError::BadServerResponse},
      {server.baseURL() + "/plain", NSURLError::CannotDecodeContentData},
      {server.baseURL() + "/bad", NSJSONSerialization::kErrorCode},
      {"http://[bad", NSURLError::BadURL},
  };
  // Sized before the first request starts, because the callbacks hold references to the elements
  // and a growing vector would move them.
  std::vector<Outcome> outs(std::size(cases));
  std::vector<Outcome*> all;
  auto& serializer = *ZJRequestGenerator::sharedInstance()->httpSesstionManager()->requestSerializer;
  const double usualTimeout = serializer.timeoutInterval;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Only the held request has a short time-out: on a loaded machine the others may take longer.
    serializer.timeoutInterval = cases[i].code == NSURLError::TimedOut ? 0.5 : usualTimeout;
    run("GET", cases[i].url, nullptr, outs[i]);
    all.push_back(&outs[i]);
  }
  // The usual value is back before anything is waited for, so the loop relies on a request taking
  // its time-out when it is started. Only the held request then runs with 0.5 seconds.
  serializer.timeoutInterval = usualTimeout;
  waitAll(all);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(outs[i].error) << cases[i].url;
    EXPECT_EQ(outs[i].error->code(), cases[i].code) << cases[i].url;
  }
}

TEST_F(GeneratorFixture, AnotherMethodSendsThePlainURLAndGivesNoTask) {
  server.setDefault("/thing", answer(200, R"({"errno":0})"));
  Outcome ok, refused;
  // The parameter must leave no trace in the target, which is compared below as plain /thing.
  run("PUT", server.baseURL() + "/thing", NSDictionary::make({{"ignored", str("1")}}), ok);
  run("DELETE", servicetest::refusedBaseURL() + "/thing", nullptr, refused);
  waitAll({&ok, &refused});
  ASSERT_EQ(ok.error, nullptr);
  // Other methods hand a null task to both callbacks, so calling code can't tell success from
  // failure by the task.
  EXPECT_FALSE(ok.taskGiven);
  ASSERT_TRUE(cast<NSDictionary>(ok.reply)) << "a JSON object";
  EXPECT_EQ(integerValue(cast<NSDictionary>(ok.reply)->objectForKey("errno")), 0);
  auto reqs = server.requests("/thing");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].target, "/thing");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), NSURLError::CannotConnectToHost);
  EXPECT_FALSE(refused.taskGiven);
}
