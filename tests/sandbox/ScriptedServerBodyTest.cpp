// Request bodies as the scripted server logs them: whole, whatever their method, type and size,
// and a multipart form as its parts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"

using sandbox::RecordedRequest;
using sandbox::ScriptedServer;

namespace {

struct BodyCase {
  const char* method;
  const char* contentType;
  std::string body;
};

// A form of about `bytes` bytes whose last field is "last=end".
std::string formOfSize(std::size_t bytes) { return "filler=" + std::string(bytes, 'x') + "&last=end"; }

httplib::Result sendWithBody(httplib::Client& client, const BodyCase& c) {
  const std::string method = c.method;
  if (method == "POST") return client.Post("/b", c.body, c.contentType);
  if (method == "PUT") return client.Put("/b", c.body, c.contentType);
  if (method == "PATCH") return client.Patch("/b", c.body, c.contentType);
  return client.Delete("/b", c.body, c.contentType);
}

}  // namespace

TEST(ScriptedServerBodies, EveryMethodsBodyIsLoggedWholeWhateverItsTypeAndSize) {
  ScriptedServer server;
  server.setFallback([](const RecordedRequest& r) { return sandbox::reply(200, r.formParam("last"), "text/plain"); });
  httplib::Client client("127.0.0.1", server.port());
  // Around the library's own limit of 8,192 bytes for a form body, and far beyond it.
  const std::vector<BodyCase> cases = {
      {"POST", "application/x-www-form-urlencoded", formOfSize(8192 - 16)},
      {"POST", "application/x-www-form-urlencoded", formOfSize(8192)},
      {"POST", "application/x-www-form-urlencoded", formOfSize(1 << 20)},
      {"PUT", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"PATCH", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"DELETE", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"POST", "application/json", "{\"filler\":\"" + std::string(100000, 'j') + "\"}"},
      {"POST", "application/octet-stream", std::string("\0\x01\xff", 3) + std::string(100000, '\0')},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.contentType + ", " + std::to_string(c.body.size()) + " bytes");
    server.clearLog();
    auto res = sendWithBody(client, c);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const bool form = std::string(c.contentType) == "application/x-www-form-urlencoded";
    EXPECT_EQ(res->body, form ? "end" : "") << "the handler read the form";
    const auto logged = server.requests("/b");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, c.method);
    EXPECT_TRUE(logged[0].body == c.body) << "logged " << logged[0].body.size() << " bytes";
    EXPECT_EQ(logged[0].answerStatus, 200);
  }
}

TEST(ScriptedServerBodies, AMultipartFormIsLoggedAsItsPartsAndAMalformedOneIsRefusedAndLogged) {
  ScriptedServer server;
  server.setDefault("/m", sandbox::reply(200, "ok", "text/plain"));
  httplib::Client client("127.0.0.1", server.port());
  const std::string picture = std::string("\xff\xd8\xff", 3) + std::string(200000, '\x7f');
  auto res = client.Post("/m", httplib::MultipartFormDataItems{{"name", "小明", "", ""},
                                                               {"picture", picture, "me.jpg", "image/jpeg"},
                                                               {"empty", "", "", ""}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto logged = server.requests("/m");
  ASSERT_EQ(logged.size(), 1u);
  const auto& parts = logged[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "name");
  EXPECT_EQ(parts[0].content, "小明");
  EXPECT_EQ(parts[0].filename, "");
  EXPECT_EQ(parts[1].name, "picture");
  EXPECT_EQ(parts[1].filename, "me.jpg");
  EXPECT_EQ(parts[1].contentType, "image/jpeg");
  EXPECT_TRUE(parts[1].content == picture) << parts[1].content.size() << " bytes";
  EXPECT_EQ(parts[2].name, "empty");
  EXPECT_EQ(parts[2].content, "");

  // A form that never ends, and one whose boundary never comes: refused, logged with that answer,
  // and the server goes on.
  server.clearLog();
  const std::string cut = "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue";
  for (const char* contentType : {"multipart/form-data; boundary=x", "multipart/form-data; boundary=y"}) {
    SCOPED_TRACE(contentType);
    res = client.Post("/m", cut, contentType);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }
  logged = server.requests("/m");
  ASSERT_EQ(logged.size(), 2u);
  for (const auto& r : logged) EXPECT_EQ(r.answerStatus, 400);
  res = client.Post("/m", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}
