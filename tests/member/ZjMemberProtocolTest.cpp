/*
 * Checks the member protocol's helper functions, mostly with tables of input and expected output
 * and without a server. A status and a body go through readMemberAnswer, and its answer is then
 * read either as login error information or as a keep-alive result. Other tests cover the SDK
 * number, the device sign and the password wrapping. The server lists and the login URL depend on
 * process-wide settings, so the steps of those two tests must keep their order and end by
 * withdrawing what they set.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"

using namespace zjmember;

// Without a dot the number is 1. After the last dot only leading digits count, so "99z" gives 99,
// while nothing or a letter there gives 0.
TEST(ZjMemberProtocolTest, SdkVersionNumberIsWhatFollowsTheLastDot) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"1.1.12.53", 53}, {"1.1.12.54", 54}, {"53", 1}, {"", 1}, {"1.2.", 0}, {"1.2.x7", 0}, {"a.b.99z", 99}};
  for (const auto& [text, number] : cases) EXPECT_EQ(getSdkVersionNumber(text), number) << text;
}

TEST(ZjMemberProtocolTest, DeviceSignHasItsFormAndDependsOnEveryInput) {
  const std::string sign = makeDeviceSign("VENDOR", "com.dorvik.velnoria", 75, "k");
  // 71 is the 7 characters of "div101." and two MD5 texts of 32 digits each.
  ASSERT_EQ(sign.size(), 71u);
  EXPECT_EQ(sign.substr(0, 7), "div101.");
  EXPECT_EQ(sign.substr(7, 32), "58b3a4895f94d6dc11c4697dbd9fbbbc") << "MD5 hex of the device identifier";
  EXPECT_EQ(sign.substr(39), "35654b6f17c170945e18a74d89782420")
      << "MD5 hex of the SHA-1 hex of H1, bundle identifier, business type and key";
  // Each variant changes one input: the bundle identifier, the business type, the key. The first
  // 39 characters (7 + 32) cover only the prefix and the device, so they stay; the last 32 must
  // change.
  for (const std::string& other : {makeDeviceSign("VENDOR", "com.dorvik.other", 75, "k"),
                                   makeDeviceSign("VENDOR", "com.dorvik.velnoria", 76, "k"),
                                   makeDeviceSign("VENDOR", "com.dorvik.velnoria", 75, "K")}) {
    EXPECT_EQ(other.substr(0, 39), sign.substr(0, 39));
    EXPECT_NE(other.substr(39), sign.substr(39));
  }
}

// Canned answers in, results out.
TEST(ZjMemberProtocolTest, TableOfAnswers) {
  // One answer as received, with the result and the error information it must lead to.
  struct Case {
    int64_t status;
    std::string body;
    int32_t result;
    std::string errorDesc;
    int32_t errorCode;
  };
  // The status is judged first: anything but 200, even 201 with a good body, gives 105 and keeps
  // the status as error code. Text that does not parse gives 104 and -1. Valid JSON without a
  // whole-number errorCode gives 1, so a missing or mistyped code never passes for success.
  // 4294967296 is 2^32 and would become 0, a success, if cut to 32 bits.
  const std::vector<Case> cases = {
      {200, R"({"errorCode":0,"userID":1})", 0, "", 0},
      {200, R"({"errorCode":3,"errorDesc":"wrong","errorDescUrl":"u","errorIsRetry":true})", 3, "wrong", 3},
      {200, R"({"errorCode":"0"})", 1, "", 1},
      {200, R"({"errorCode":false})", 1, "", 1},
      {200, R"({"errorCode":null})", 1, "", 1},
      {200, R"({"errorCode":0.0})", 1, "", 1},
      {200, R"({"errorCode":4294967296})", 1, "", 1},
      {200, R"({})", 1, "", 1},
      {200, R"([0])", 1, "", 1},
      {200, R"("errorCode")", 1, "", 1},
      {200, R"({"errorCode":6,"errorDesc":7})", 6, "", 6},
      {200, R"({"errorCode":0)", 104, "parse json error", -1},
      {200, "", 104, "parse json error", -1},
      {200, "<html>busy</html>", 104, "parse json error", -1},
      {503, R"({"errorCode":0})", 105, "net or server error", 503},
      {0, "", 105, "net or server error", 0},
      {201, R"({"errorCode":0})", 105, "net or server error", 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    ZjMemberAnswer answer = readMemberAnswer(c.status, c.body);
    EXPECT_EQ(answer.result, c.result);
    // The parsed JSON is there unless the answer failed with 104 or 105, so code that reads it
    // must expect null in those two cases.
    EXPECT_EQ(answer.json != nullptr, c.result != 104 && c.result != 105);
    ZjLoginErrorInfo error = makeLoginErrorInfo(answer);
    EXPECT_EQ(error.errorDesc, c.errorDesc);
    EXPECT_EQ(error.errorCode, c.errorCode);
  }
  // Uses the second entry of the table, the one with all the error fields; moving entries breaks
  // this check.
  ZjLoginErrorInfo full = makeLoginErrorInfo(readMemberAnswer(200, cases[1].body));
  EXPECT_EQ(full.errorDescUrl, "u");
  EXPECT_TRUE(full.errorIsRetry);
  EXPECT_EQ(makeLoginErrorInfo(readMemberAnswer(200, R"({"errorCode":0,"errorDesc":"x"})")).errorDesc, "")
      << "a success keeps no description";
}

// Separates an answer that reports an error, which still counts, from one that could not be read,
// which does not.
TEST(ZjMemberProtocolTest, KeepAliveAnswersCountOnlyWhenTheyAreJson) {
  struct Case {
    int64_t status;
    const char* body;
    bool counts;
    int32_t errorCode, shouldKick, msgType;
  };
  // Wrongly typed fields read as 0: the text "1" does not kick. A missing errorCode gives 1, yet
  // the answer counts. When the status or the parsing fails, the code is 1 rather than 104 or 105,
  // and a shouldKick in the body is ignored.
  const std::vector<Case> cases = {
      {200, R"({"errorCode":0})", true, 0, 0, 0},
      {200, R"({"errorCode":0,"shouldKick":1,"msgType":1})", true, 0, 1, 1},
      {200, R"({"errorCode":0,"shouldKick":"1","msgType":true})", true, 0, 0, 0},
      {200, R"({"errorCode":5,"shouldKick":2})", true, 5, 2, 0},
      {200, R"({"shouldKick":1})", true, 1, 1, 0},
      {200, "nope", false, 1, 0, 0},
      {500, R"({"errorCode":0,"shouldKick":1})", false, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ZjKeepAliveAnswer alive = readKeepAliveAnswer(readMemberAnswer(c.status, c.body));
    EXPECT_EQ(alive.counts, c.counts);
    EXPECT_EQ(alive.errorCode, c.errorCode);
    EXPECT_EQ(alive.shouldKick, c.shouldKick);
    EXPECT_EQ(alive.msgType, c.msgType);
  }
}

// A stored list is used whole or not at all; if it is refused, the built-in list of the requested
// kind takes its place.
TEST(ZjMemberProtocolTest, ServerListsFallBackToTheBuiltInOnes) {
  const std::vector<ZjServerEntry> stored = {{"https", "a.example", "443"}, {"https", "10.0.0.1", "8443"},
                                             {"https", "[::1]", "1"}};
  // The order of the keys is free and unknown keys are ignored, but the order of the entries is
  // kept.
  const std::string storedText =
      R"([{"type":"https","ip":"a.example","port":"443"},{"port":"8443","ip":"10.0.0.1","type":"https"},)"
      R"({"type":"https","ip":"[::1]","port":"1","extra":0}])";
  EXPECT_EQ(serverListOrBuiltIn(storedText, ZjServerListKind::Login), stored);
  EXPECT_EQ(stored[1].url(), "https://10.0.0.1:8443");

  const auto login = builtInServerList(ZjServerListKind::Login);
  const auto device = builtInServerList(ZjServerListKind::DeviceLogin);
  const auto portal = builtInServerList(ZjServerListKind::Portal);
  ASSERT_EQ(login.size(), 3u);
  ASSERT_EQ(device.size(), 3u);
  ASSERT_EQ(portal.size(), 1u);
  EXPECT_EQ(device[0].url(), "https://127.0.0.1:443");
  // Joining type and port checks both in one comparison.
  for (const auto& e : login) EXPECT_EQ(e.type + e.port, "https443");

  // One bad entry, such as the 7 after a good server, rejects the whole list. The type must be
  // https, and the port must be text made of digits from 1 to 65535. Hosts with a slash or an at
  // sign are refused, as they would change the meaning of the URL built from them.
  const std::vector<std::string> notLists = {
      "", "not json", "{}", "[]", "null", R"("x")", R"({"type":"https","ip":"h","port":"443"})",
      R"([{"type":"https","ip":"h","port":"443"},7])",
      R"([{"type":"https","ip":"h"}])",
      R"([{"type":"https","ip":"h","port":443}])",
      R"([{"type":"http","ip":"h","port":"443"}])",
      R"([{"type":"file","ip":"h","port":"443"}])",
      R"([{"type":"https","ip":"h/x?y=","port":"443"}])",
      R"([{"type":"https","ip":"user@h","port":"443"}])",
      R"([{"type":"https","ip":"","port":"443"}])",
      R"([{"type":"https","ip":"h","port":"0"}])",
      R"([{"type":"https","ip":"h","port":"65536"}])",
      R"([{"type":"https","ip":"h","port":"44a"}])",
  };
  for (const auto& text : notLists) {
    EXPECT_EQ(parseServerList(text), std::nullopt) << text;
    EXPECT_EQ(serverListOrBuiltIn(text, ZjServerListKind::Portal), portal) << text;
    EXPECT_EQ(serverListOrBuiltIn(text, ZjServerListKind::DeviceLogin), device) << text;
  }

  // The setting is read at each call, so a change shows at once in the next list.
  platform::Settings::set("VELNORIA_MEMBER_PORTAL_LIST", R"([{"type":"https","ip":"127.0.0.1","port":"9443"}])");
  ASSERT_FALSE(builtInServerList(ZjServerListKind::Portal).empty());
  EXPECT_EQ(builtInServerList(ZjServerListKind::Portal)[0].port, "9443") << "the setting's list";
  platform::Settings::set("VELNORIA_MEMBER_PORTAL_LIST", "broken");
  // Compares with the list taken before the setting was made, which is the compiled-in one.
  EXPECT_EQ(builtInServerList(ZjServerListKind::Portal), portal) << "a broken setting gives the compiled-in list";
  // Settings are process-wide; left in place, this one would reach the tests that run later.
  platform::Settings::withhold("VELNORIA_MEMBER_PORTAL_LIST");
}

TEST(ZjMemberProtocolTest, CurrentLoginUrlStartsAtTheDefaultAndGoesBack) {
  platform::testkit::TestEnvironment env;  // resets the process-wide URL when it ends
  platform::Settings::set("VELNORIA_MEMBER_LOGIN_URL", "https://127.0.0.1:7443/");
  // The slash at the end is dropped, so a path can be appended without doubling it.
  EXPECT_EQ(defaultLoginUrl(), "https://127.0.0.1:7443");
  EXPECT_EQ(currentLoginUrl(), "https://127.0.0.1:7443");
  // A URL set here wins over the default until it is reset.
  setCurrentLoginUrl("https://10.1.1.1:443");
  EXPECT_EQ(currentLoginUrl(), "https://10.1.1.1:443");
  resetCurrentLoginUrl();
  EXPECT_EQ(currentLoginUrl(), "https://127.0.0.1:7443");
  platform::Settings::withhold("VELNORIA_MEMBER_LOGIN_URL");
  // After a reset the default is looked up afresh rather than remembered, so withdrawing the
  // setting brings back the compiled-in URL.
  EXPECT_EQ(currentLoginUrl(), "https://127.0.0.1:443");
}

TEST(ZjMemberProtocolTest, PasswordWrappingIsRawRsaOfTheMd5Hex) {
  const std::string modulus = loginServerModulus();
  // 256 hex digits are 128 bytes, a 1024-bit modulus; the wrapped password has the same width.
  ASSERT_EQ(modulus.size(), 256u);
  const std::string wrapped = wrapPassword("secret", modulus);
  EXPECT_EQ(wrapped.size(), 256u);
  EXPECT_EQ(wrapped.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(wrapPassword("secret", modulus), wrapped) << "no padding: the same text wraps the same way";
  EXPECT_NE(wrapPassword("secret2", modulus), wrapped);
  // A modulus that cannot be read gives empty text instead of a wrapped password, so callers have
  // to check for it.
  EXPECT_EQ(wrapPassword("secret", "not hex"), "");
}
