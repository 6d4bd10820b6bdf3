/*
 * Checks how a reply of the address lookup becomes an IPInfo or a failure, first on reply bodies
 * alone and then over HTTP against the sandbox. Both tests turn the result into one string with
 * shown(), so a table row compares the four members at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Foundation.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "promotions/IPInfoRequest.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ClientSettings.h"

using sandbox::Answer;
using sandbox::OperatorSandbox;
using sandbox::reply;

namespace {

// "ip|region|city|isp", or "failure".
std::string shown(const std::optional<IPInfo>& info) {
  return info ? info->ip + "|" + info->region + "|" + info->city + "|" + info->isp : "failure";
}

}  // namespace

TEST(IPInfoReply, TheDataObjectsMembersOrAFailure) {
  struct Case {
    const char* name;
    std::string body;
    std::string info;
  };
  // A JSON number is turned into text, 17 into "17", and a missing member reads "(null)", while a
  // missing data object fails the whole reply.
  const Case cases[] = {
      {"the service's reply", R"({"code":0,"data":{"ip":"10.1.2.3","country":"中国","region":"广东","city":"广州","isp":"电信"}})",
       "10.1.2.3|广东|广州|电信"},
      {"numbers and missing members", R"({"data":{"ip":17,"region":"广东"}})", "17|广东|(null)|(null)"},
      {"empty body", "", "failure"},
      {"cut short", R"({"code":0,"data":{"ip":"10.1.)", "failure"},
      {"not JSON", "<html>busy</html>", "failure"},
      {"an array", R"([{"data":{"ip":"10.1.2.3"}}])", "failure"},
      {"data as text", R"({"code":1,"data":"invalid ip"})", "failure"},
      {"data as an array", R"({"code":0,"data":["10.1.2.3"]})", "failure"},
      {"no data", R"({"code":0})", "failure"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(IPInfoRequest::infoFromReply(NSData::make(c.body))), c.info) << c.name;
  EXPECT_EQ(shown(IPInfoRequest::infoFromReply(nullptr)), "failure");
  EXPECT_EQ(shown(IPInfoRequest::infoFromReply(NSString::make(R"({"data":{"ip":"1"}})"))), "failure") << "text, not bytes";
}

TEST(IPInfoRequestOverHTTP, TheSandboxsLookupAndRefusedReplies) {
  platform::testkit::TestEnvironment env;
  OperatorSandbox sandbox;
  testsupport::applyClientSettings(sandbox);
  struct Case {
    const char* name;
    std::optional<Answer> answer;
    std::string info;
  };
  // The 502 carries a body that would parse, so its failure comes from the status alone.
  const Case cases[] = {
      {"the sandbox's answer", std::nullopt, "127.0.0.1|广东|广州|电信"},
      {"HTTP error", reply(502, R"({"code":0,"data":{"ip":"10.1.2.3"}})"), "failure"},
      {"empty body", reply(200, ""), "failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer) sandbox.server().enqueue(OperatorSandbox::kIpInfoPath, *c.answer);
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // address; a failure is thus an answer too and ends the wait.
    std::optional<std::optional<IPInfo>> outcome;
    IPInfoRequest::send([&outcome](std::optional<IPInfo> info) { outcome = std::move(info); });
    ASSERT_TRUE(env.runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(shown(*outcome), c.info);
  }
  auto asked = sandbox.server().requests(OperatorSandbox::kIpInfoPath);
  // One request for each case: a refused reply is not asked for again.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].target, "/service/getIpInfo2.php?ip=myip");
  // Lets the last transfer finish before the sandbox and the environment are destroyed at the end
  // of the scope.
  EXPECT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
}
