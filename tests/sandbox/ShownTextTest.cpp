// What a console shows of what the sandbox received (secrets masked, bytes that are not UTF-8 as
// \xNN), and the request log's line form, written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"

namespace {

TEST(ShownText, SecretsShowTheirFirstFourCharacters) {
  struct Case {
    std::string value, shown;
  };
  const std::vector<Case> cases = {
      {"D293EF6A41C0B7E5", "D293***"},
      {"pw", "pw***"},
      {"", ""},
      {"晚上掉线了吗", "晚上掉线***"},  // characters, not bytes
      {"\xC9\xEE\xDB\xDA\xC9\xEE", "\xC9\xEE\xDB\xDA***"},  // not UTF-8: bytes
  };
  for (const Case& c : cases) EXPECT_EQ(sandbox::maskedSecret(c.value), c.shown) << c.value;
  for (const char* name : {"sessionid", "constant_login_sessenid", "sessionID", "passWord", "passwd", "userPwd",
                           "access_token", "appkey", "Key", "client_secret", "feedback.sessionKey"})
    EXPECT_TRUE(sandbox::isSecretName(name)) << name;
  for (const char* name : {"peerid", "userid", "cmdID", "op", "feedback.content", "keepalive_interval"})
    EXPECT_FALSE(sandbox::isSecretName(name)) << name;
}

TEST(ShownText, QueriesAndFormsMaskTheValuesOfSecretParameters) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> urls = {
      {"http://127.0.0.1:4000/v2/upgrade?peerid=P&sessionid=D293EF6A41C0&user_type=1",
       "http://127.0.0.1:4000/v2/upgrade?peerid=P&sessionid=D293***&user_type=1"},
      {"/v2/keepalive?sessionid=D293EF6A41C0", "/v2/keepalive?sessionid=D293***"},
      // A name is read decoded; a value runs to the next "&" or "#", its escapes masked with it.
      {"/x?session%49d=ABCDEFGH&a=1", "/x?session%49d=ABCD***&a=1"},
      {"/x?token=a%20b%26c#frag&key=1", "/x?token=a%20***#frag&key=1"},
      {"/x?sessionid=&peerid=P", "/x?sessionid=&peerid=P"},
      {"/sessionid=ABCDEFGH", "/sessionid=ABCDEFGH"},  // a path, no query
  };
  for (const Case& c : urls) EXPECT_EQ(sandbox::maskedQuery(c.text), c.shown) << c.text;
  EXPECT_EQ(sandbox::maskedForm("userName=vip_member&passwd=0123456789ABCDEF&op=login"),
            "userName=vip_member&passwd=0123***&op=login");
}

// A JSON text, whole or cut anywhere (the start of an answer is cut at 200 bytes), never shows a
// secret member's value past its first 4 characters.
TEST(ShownText, JsonTextsMaskSecretMembersWholeOrCut) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {R"({"sessionid":"S3CR3T00","userPassword":"pw","uid":5})", R"({"sessionid":"S3CR***","userPassword":"pw***","uid":5})"},
      {R"({"errorCode":0, "sessionID" : "D293EF6A", "jumpKey": 123456789})",
       R"({"errorCode":0, "sessionID" : "D293***", "jumpKey": 1234***})"},
      {R"({"user":{"token":"a\"bcdef","name":"n"}})", R"({"user":{"token":"a\"b***","name":"n"}})"},
      {R"({"loginKey":{"id":"X","n":1},"ok":true})", R"({"loginKey":{"id***,"ok":true})"},
      {R"({"text":"sessionid: ABCDEFGH"})", R"({"text":"sessionid: ABCDEFGH"})"},  // a value, not a member
      {R"(callback({"token":"ABCDEFGH"}))", R"(callback({"token":"ABCD***"}))"},
      // Cut inside the value, inside the name, after the colon.
      {R"({"uid":5,"sessionid":"D293EF6A41)", R"({"uid":5,"sessionid":"D293***)"},
      {R"({"uid":5,"sessionid":"D2)", R"({"uid":5,"sessionid":"D2***)"},
      {R"({"uid":5,"sessio)", R"({"uid":5,"sessio)"},
      {R"({"uid":5,"sessionid": )", R"({"uid":5,"sessionid": )"},
      // The start of an answer shows bytes that are not UTF-8 as \xNN: a mask shows the first of them.
      {R"({"nickName":"\xC9\xEE","sessionid":"\xC9\xEE\xDB\xDA\xC9"})", R"({"nickName":"\xC9\xEE","sessionid":"\xC9***"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(sandbox::maskedJsonText(c.text), c.shown) << c.text;
}

TEST(ShownText, BytesThatAreNotUtf8ShowAsEscapes) {
  EXPECT_EQ(sandbox::shownBytes("晚上掉线"), "晚上掉线");
  EXPECT_EQ(sandbox::shownBytes("\xC9\xEE city \xff"), "\\xC9\\xEE city \\xFF");
  EXPECT_EQ(sandbox::shownBytes("\xE6\x99"), "\\xE6\\x99") << "a character cut short";
  EXPECT_EQ(sandbox::shownBytes("\xC0\xAF\xED\xA0\x80"), "\\xC0\\xAF\\xED\\xA0\\x80") << "overlong, surrogate";
  // Only the characters that lie wholly in the first bytes.
  EXPECT_EQ(sandbox::shownBytes("ab晚上", 4), "ab");
  EXPECT_EQ(sandbox::shownBytes("ab晚上", 5), "ab晚");
}

// Every text a line carries reads back as written: tabs, line ends, backslashes, the form's "&",
// "=" and "%", bytes that are not UTF-8.
TEST(RequestLogLine, WhatIsWrittenReadsBackAsItWas) {
  const sandbox::RequestLogLine::Fields fields = {
      {"feedback.content", "晚上掉线\n\t%&="}, {"a&b=c", ""}, {"gb", "\xC9\xEE\xff"}, {"", "x"}};
  std::string text;
  sandbox::RequestLogLine::write(text, "portal", "POST", "/f?x=\t\\n\\", 1234567890123, -1,
                                 "{\"a\":\"line\\nnext\"}\r\n\ttab", fields);
  sandbox::RequestLogLine::write(text, "verify1", "GET", "/image?t=MEA", 0, 200, "", {});
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  const auto firstEnd = text.find('\n');
  sandbox::RequestLogLine line;
  ASSERT_TRUE(sandbox::RequestLogLine::read(std::string_view(text).substr(0, firstEnd), line)) << text;
  EXPECT_EQ(line.listener, "portal");
  EXPECT_EQ(line.method, "POST");
  EXPECT_EQ(line.target, "/f?x=\t\\n\\");
  EXPECT_EQ(line.bodyBytes, 1234567890123u);
  EXPECT_EQ(line.status, -1);
  EXPECT_EQ(line.answer, "{\"a\":\"line\\nnext\"}\r\n\ttab");
  EXPECT_EQ(line.fields, fields);
  ASSERT_TRUE(sandbox::RequestLogLine::read(std::string_view(text).substr(firstEnd + 1, text.size() - firstEnd - 2), line));
  EXPECT_EQ(line.target, "/image?t=MEA");
  EXPECT_EQ(line.status, 200);
  EXPECT_TRUE(line.fields.empty());
}

TEST(RequestLogLine, ALineThatIsNoneIsRefused) {
  for (const char* text : {
           "",
           "portal\tGET\t/x\t0\t200\tanswer",                   // an item short
           "portal\tGET\t/x\t0\t200\tanswer\t\textra",          // one too many
           "portal\tGET\t/x\t-1\t200\t\t",                      // a negative size
           "portal\tGET\t/x\t0\t2x\t\t",                        // a status that is no number
           "portal\tGET\t/x\t\t200\t\t",                        // no size
           "portal\tGET\t/x\\q\t0\t200\t\t",                    // an unknown escape
           "portal\tGET\t/x\\\t0\t200\t\t",                     // a backslash at the end
           "portal\tGET\t/x\t0\t200\t\tname",                   // a field without "="
           "portal\tGET\t/x\t0\t200\t\ta=%4",                   // an escape cut short
           "portal\tGET\t/x\t0\t200\t\ta=%G1",                  // not hexadecimal
           "portal\tGET\t/x\t0\t200\t\ta=1&&b=2",               // an empty field
       }) {
    sandbox::RequestLogLine line;
    EXPECT_FALSE(sandbox::RequestLogLine::read(text, line)) << text;
  }
}

}  // namespace
