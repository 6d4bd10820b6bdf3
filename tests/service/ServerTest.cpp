/*
 * Checks how server objects judge replies and choose their addresses. A parser takes a reply and
 * fills two output slots, an error and a retry flag, which parse() gathers into one value. The
 * large table first sends each body through the request generator and a test server, then hands
 * the resulting object to the portal and the default parser, which must agree. The address test
 * changes settings and the online switch, which all server objects share and the fixture turns off
 * again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdlib.h>

#include "platform/Foundation.h"
#include "platform/home/Settings.h"
#include "service/api/ZJDefaultServer.h"
#include "service/api/ZJMediaServer.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJRequestGenerator.h"
#include "ServiceTestSupport.h"

using namespace platform;
using servicetest::answer;

namespace {
struct Parsed {
  std::shared_ptr<NSError> error;
  // Starts as true so that a parser which leaves the slot untouched fails the rows that expect
  // false.
  bool retry = true;
};

Parsed parse(const ZJServerDataProcessProtocol& parser, const Id& reply) {
  Parsed p;
  parser.handleDataErrorShouldRetry(reply, &p.error, &p.retry);
  return p;
}

// The code of the error a parse gave; nothing when it gave none.
std::optional<long long> errorCode(const Parsed& p) {
  return p.error ? std::optional<long long>(p.error->code()) : std::nullopt;
}

// Turns the user info into plain text so that one map comparison also catches entries that
// shouldn't be there. A null error or missing user info gives an empty map.
std::map<std::string, std::string> info(const std::shared_ptr<NSError>& error) {
  std::map<std::string, std::string> out;
  if (error && error->userInfo())
    for (auto& [k, v] : *error->userInfo()) out[k] = stringValue(v);
  return out;
}

struct ServerFixture : servicetest::ServiceFixture {
  // The switch is static and the address test leaves it on, so it is turned off here for the tests
  // that follow.
  ~ServerFixture() override { ZJServer::isOnline(false); }
};
}  // namespace

TEST_F(ServerFixture, ReplyParserTableOverLoopback) {
  // errno is tried first, and error_code counts only when errno gives no usable code. So errno 0
  // with error_code 7 is a success, while errno null with error_code 9 gives 9, and errno "abc"
  // with error_code "6" gives 6.
  struct Case {
    std::string body;
    std::string type;
    // -2000 is expected when the reply is no JSON object, -2001 when it is an object without a
    // usable code.
    long long code;  // 0: no error
    std::string domain;
    // A code sent by the server expects true; success and replies that can't be read expect false.
    bool retry;
    // Compared only in rows that expect an error. An empty richmessage is left out, and
    // client_type is passed on for 812 but not for 5. For -2001 a fixed text takes the place of
    // the server's own message.
    std::map<std::string, std::string> info;
  } cases[] = {
      {R"({"errno":0,"error_code":7})", "application/json", 0, "", false, {}},
      {R"({"errno":"0","error_code":7})", "text/html", 0, "", false, {}},
      {R"({"error_code":7})", "application/json", 7, "Server respond error", true, {}},
      {R"({"errno":"812","client_type":"pc","message":"held"})", "text/json", 812, "Server respond error", true,
       {{"msg", "held"}, {"client_type", "pc"}}},
      {R"({"errno":5,"message":"m","richmessage":"","client_type":"pc"})", "application/json", 5,
       "Server respond error", true, {{"msg", "m"}}},
      {R"({"errno":518,"richmessage":"<b>r</b>"})", "application/json", 518, "Server respond error", true,
       {{"richMsg", "<b>r</b>"}}},
      {R"({"message":"no code","province":"44"})", "application/json", -2001, "un-parserable result", false,
       {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":null})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":null,"error_code":9})", "application/json", 9, "Server respond error", true, {}},
      {R"({"errno":[1],"error_code":"10"})", "application/json", 10, "Server respond error", true, {}},
      // A code is a whole number in the 32-bit range, or a text that is exactly one; anything
      // else is no code at all, never 0.
      {R"({"errno":-5})", "application/json", -5, "Server respond error", true, {}},
      {R"({"errno":2147483647})", "application/json", 2147483647, "Server respond error", true, {}},
      {R"({"errno":"-2147483648"})", "application/json", INT32_MIN, "Server respond error", true, {}},
      {R"({"errno":3.0})", "application/json", 3, "Server respond error", true, {}},
      {R"({"errno":"abc"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":false})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":true})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":0.5})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":""})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":"0x10"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":" 0"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":"0.0"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":4294967296})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":"2147483648"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":"-"})", "application/json", -2001, "un-parserable result", false, {{"msg", "服务器返回无状态码"}}},
      {R"({"errno":"abc","error_code":"6"})", "application/json", 6, "Server respond error", true, {}},
      {R"([{"errno":0}])", "application/json", -2000, "un-parserable result", false, {{"msg", "不能解析的返回格式"}}},
      {"", "application/json", -2000, "un-parserable result", false, {{"msg", "不能解析的返回格式"}}},
  };
  // Sized first, because the callbacks write by index in whatever order the replies arrive.
  std::vector<Id> replies(std::size(cases));
  std::vector<bool> done(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // All requests are under way together, so a path for each row keeps the replies from being
    // mixed up.
    std::string path = "/reply" + std::to_string(i);
    server.setDefault(path, answer(200, cases[i].body, cases[i].type));
    // i is captured by value, since the loop has moved on by the time a callback runs. The failure
    // callback also sets done, so a failed request is reported at once and doesn't hold up the
    // wait.
    ZJRequestGenerator::runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure(
        "GET", server.baseURL() + path, nullptr, nullptr, [&, i](auto, const Id& r) { replies[i] = r, done[i] = true; },
        [&, i](auto, auto e) { ADD_FAILURE() << "case " << i << ": " << e->description(); done[i] = true; });
  }
  ASSERT_TRUE(env.runUntil([&] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); }));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The casts give both pointers the same base type, which the braced list needs.
    for (const ZJServerDataProcessProtocol* parser :
         {static_cast<const ZJServerDataProcessProtocol*>(ZJPortalServer::sharedServer().get()),
          static_cast<const ZJServerDataProcessProtocol*>(ZJDefaultServer::sharedServer().get())}) {
      auto p = parse(*parser, replies[i]);
      EXPECT_EQ(p.retry, c.retry) << c.body;
      if (c.code == 0) {
        EXPECT_EQ(p.error, nullptr) << c.body;
        continue;
      }
      ASSERT_TRUE(p.error) << c.body;
      EXPECT_EQ(p.error->code(), c.code) << c.body;
      EXPECT_EQ(p.error->domain(), c.domain) << c.body;
      EXPECT_EQ(info(p.error), c.info) << c.body;
    }
  }
}

TEST(ServerReplyParsing, RawBytesAndTextAreReadAsJSON) {
  // The reference outlasts the pointer returned here, so it relies on the shared server staying
  // alive.
  const auto& parser = *ZJPortalServer::sharedServer();
  EXPECT_EQ(errorCode(parse(parser, NSData::make(std::string(R"({"errno":3})")))), 3);
  EXPECT_EQ(parse(parser, str(R"({"errno":0})")).error, nullptr);
  // A bare 7 may be read as JSON, but it is no object, so it ends like cut-off text, null and a
  // plain number object.
  EXPECT_EQ(errorCode(parse(parser, NSData::make(std::string("7")))), -2000);
  EXPECT_EQ(errorCode(parse(parser, NSData::make(std::string("{\"errno\":")))), -2000);
  EXPECT_EQ(errorCode(parse(parser, nullptr)), -2000);
  EXPECT_EQ(errorCode(parse(parser, num(0))), -2000);
  // A failure code followed by a 0, as a repeated member or after a NUL byte, is no reply.
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL; a plain literal turned into a string would stop
  // there and look like a clean success.
  for (const std::string& body : {R"({"errno":1,"errno":0})"s, "{\"errno\":0}\0{\"errno\":1}"s}) {
    const auto p = parse(parser, NSData::make(body));
    ASSERT_TRUE(p.error) << body.c_str();
    EXPECT_EQ(p.error->code(), -2000) << body.c_str();
  }
  // Null slots are allowed.
  parser.handleDataErrorShouldRetry(NSDictionary::make({{"errno", num(5)}}), nullptr, nullptr);
}

TEST_F(ServerFixture, AddressesComeFromSettingsAndTheSwitchChoosesOne) {
  // Withheld so that values set outside the test can't hide the built-in addresses.
  for (auto name : {"VELNORIA_PORTAL_SERVER_URL", "VELNORIA_PORTAL_OFFLINE_URL", "VELNORIA_INTERFACE_API_URL",
                    "VELNORIA_MEDIA_URL"})
    platform::Settings::withhold(name);
  // New objects are used here because a shared one may have been made earlier, under other
  // settings.
  ZJPortalServer builtIn;
  EXPECT_EQ(builtIn.onlineURL(), "http://127.0.0.1:81");
  EXPECT_EQ(builtIn.offlineURL(), "http://127.0.0.1:81");
  EXPECT_EQ(ZJDefaultServer().url(), "http://127.0.0.1:8081");
  EXPECT_EQ(ZJMediaServer().url(), "http://127.0.0.1:8082");

  // The slash at the end must be dropped, so that a path such as /v2/keepalive can be added
  // without doubling it.
  platform::Settings::set("VELNORIA_PORTAL_SERVER_URL", "http://127.0.0.1:1081/");
  platform::Settings::set("VELNORIA_PORTAL_OFFLINE_URL", "http://127.0.0.1:2081");
  ZJPortalServer portal;
  EXPECT_EQ(portal.onlineURL(), "http://127.0.0.1:1081");
  EXPECT_EQ(portal.offlineURL(), "http://127.0.0.1:2081");
  ZJServer::isOnline(false);
  EXPECT_EQ(portal.url(), "http://127.0.0.1:2081") << "offline until the switch";
  ZJServer::isOnline(true);
  EXPECT_EQ(portal.url(), "http://127.0.0.1:1081");
  ZJServer plain("http://on", "http://off");
  EXPECT_EQ(plain.url(), "http://on") << "one switch for every server object";
  // url() must follow a later change of address, not only the one given at construction.
  plain.setOnlineURL("http://on2");
  EXPECT_EQ(plain.url(), "http://on2");
  platform::Settings::withhold("VELNORIA_PORTAL_SERVER_URL");
  platform::Settings::withhold("VELNORIA_PORTAL_OFFLINE_URL");

  EXPECT_EQ(ZJPortalServer::sharedServer(), ZJPortalServer::sharedServer());
  EXPECT_EQ(ZJMediaServer::sharedServer(), ZJMediaServer::sharedServer());
  // dynamic_cast gives null when the object's class doesn't derive from the parsing protocol.
  EXPECT_EQ(dynamic_cast<ZJServerDataProcessProtocol*>(ZJMediaServer::sharedServer().get()), nullptr)
      << "the media server parses nothing";
}
