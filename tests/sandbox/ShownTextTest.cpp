// What a console shows of what the sandbox received (secrets masked by the rule of
// masking/Secrets.h, bytes that are not UTF-8 as \xNN), and the request log's line form, written
// and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "masking/Secrets.h"
#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"

namespace {

TEST(ShownText, SecretsShowTheirFirstFourCharactersAndAShortOneNone) {
  struct Case {
    std::string value, shown;
  };
  const std::vector<Case> cases = {
      {"D293EF6A41C0B7E5", "D293***"},
      {"A7F3C", "A7F3***"},
      // 4 characters or fewer would show whole before the mask: they show none.
      {"A7F3", "***"},
      {"pw", "***"},
      {"", ""},
      {"晚上掉线了吗", "晚上掉线***"},  // characters, not bytes
      {"晚上掉线", "***"},
      {"\xC9\xEE\xDB\xDA\xC9\xEE", "\xC9\xEE\xDB\xDA***"},  // not UTF-8: bytes
  };
  for (const Case& c : cases) EXPECT_EQ(masking::maskedSecret(c.value), c.shown) << c.value;
  for (const char* name : {"sessionid", "constant_login_sessenid", "sessionID", "passWord", "passwd", "userPwd",
                           "access_token", "appkey", "Key", "client_secret", "feedback.sessionKey", "key_id"})
    EXPECT_TRUE(masking::isSecretName(name)) << name;
  for (const char* name : {"peerid", "userid", "cmdID", "op", "feedback.content", "keepalive_interval", "", "ke", "sess"})
    EXPECT_FALSE(masking::isSecretName(name)) << name;
}

TEST(ShownText, QueriesFormsAndPlainTextsMaskTheValuesOfSecretParameters) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:4000/v2/upgrade?peerid=P&sessionid=D293EF6A41C0&user_type=1",
       "http://127.0.0.1:4000/v2/upgrade?peerid=P&sessionid=D293***&user_type=1"},
      {"/v2/keepalive?sessionid=D293EF6A41C0", "/v2/keepalive?sessionid=D293***"},
      // A name is read decoded; a value runs to the next "&" or "#", its escapes masked with it.
      {"/x?session%49d=ABCDEFGH&a=1", "/x?session%49d=ABCD***&a=1"},
      // A fragment's pairs are pairs too.
      {"/x?token=a%20b%26c#frag&key=1", "/x?token=a%20***#frag&key=***"},
      {"/cb#access_token=ABCDEFGH&expires_in=7200", "/cb#access_token=ABCD***&expires_in=7200"},
      {"/x?sessionid=&peerid=P", "/x?sessionid=&peerid=P"},
      {"/v2/queryportal", "/v2/queryportal"},
      {"userName=vip_member&passwd=0123456789ABCDEF&op=login", "userName=vip_member&passwd=0123***&op=login"},
      // An answer in plain text, a cookie, a line typed: a value also ends at a blank, or quoted at
      // its closing quote.
      {"token=T0K3N5EC12&expires_in=7200", "token=T0K3***&expires_in=7200"},
      {"Set-Cookie: sessionid=0123456789; Path=/", "Set-Cookie: sessionid=0123*** Path=/"},
      {"expect-request member sessionID=7B5F231DE2FD3B907E9A9F68229B7FB4",
       "expect-request member sessionID=7B5F***"},
      {R"(expect-request "/v2/queryportal?sessionid=ABCDEFGHIJ")", R"(expect-request "/v2/queryportal?sessionid=ABCD***")"},
      {R"(pwd="two words" key='A7F3C2' x="secret=no")", R"(pwd="two ***" key='A7F3***' x="secret=***")"},
      // "=" after no name, a name after no "=": nothing.
      {"=ABCDEFGH token ABCDEFGH sessionid: ABCDEFGH", "=ABCDEFGH token ABCDEFGH sessionid: ABCDEFGH"},
  };
  for (const Case& c : cases) EXPECT_EQ(masking::maskedText(c.text), c.shown) << c.text;
}

// A JSON text, whole or cut anywhere (the start of an answer is cut at 200 bytes), never shows a
// secret member's value past its first 4 characters, nor one carried in a string of its own.
TEST(ShownText, JsonTextsMaskSecretMembersWholeCutOrCarriedInAString) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {R"({"sessionid":"S3CR3T00","userPassword":"pw","uid":5})", R"({"sessionid":"S3CR***","userPassword":"***","uid":5})"},
      {R"({"errorCode":0, "sessionID" : "D293EF6A", "jumpKey": 123456789})",
       R"({"errorCode":0, "sessionID" : "D293***", "jumpKey": 1234***})"},
      // An escape is one character.
      {R"({"user":{"token":"a\"bcdef","name":"n"}})", R"({"user":{"token":"a\"bc***","name":"n"}})"},
      {R"({"loginKey":{"id":"X","n":1},"ok":true})", R"({"loginKey":{"id***,"ok":true})"},
      {R"({"text":"sessionid: ABCDEFGH"})", R"({"text":"sessionid: ABCDEFGH"})"},  // a value, not a member
      {R"(callback({"token":"ABCDEFGH"}))", R"(callback({"token":"ABCD***"}))"},
      // JSON, a form or a URL carried in a string; what shows of a secret there is written as the
      // string writes it.
      {R"({"data":"{\"token\":\"ABCDEFGH\",\"uid\":5}"})", R"({"data":"{\"token\":\"ABCD***\",\"uid\":5}"})"},
      {R"({"d":"{\"s\":\"{\\\"pwd\\\":\\\"hunter22\\\"}\"}"})", R"({"d":"{\"s\":\"{\\\"pwd\\\":\\\"hunt***\\\"}\"}"})"},
      {R"({"url":"http://h/x?sessionid=D293EF6A41C0&u=1","form":"op=login&passwd=0123456789"})",
       R"({"url":"http://h/x?sessionid=D293***&u=1","form":"op=login&passwd=0123***"})"},
      {R"({"data":"{\"token\":\"a\\\"bcdef\"}","note":"\u4e2d\u6587 key=\u4e2d\u6587\u4e2d\u6587x"})",
       R"({"data":"{\"token\":\"a\\\"bc***\"}","note":"\u4e2d\u6587 key=\u4e2d\u6587\u4e2d\u6587***"})"},
      // Cut inside the value, inside the name, after the colon, inside a string that carries JSON.
      {R"({"uid":5,"sessionid":"D293EF6A41)", R"({"uid":5,"sessionid":"D293***)"},
      {R"({"uid":5,"sessionid":"D2)", R"({"uid":5,"sessionid":"***)"},
      {R"({"uid":5,"sessio)", R"({"uid":5,"sessio)"},
      {R"({"uid":5,"sessionid": )", R"({"uid":5,"sessionid": )"},
      {R"({"data":"{\"token\":\"ABCDEFGH)", R"({"data":"{\"token\":\"ABCD***)"},
      // The start of an answer shows bytes that are not UTF-8 as \xNN: a mask shows the first of them.
      {R"({"nickName":"\xC9\xEE","sessionid":"\xC9\xEE\xDB\xDA\xC9"})", R"({"nickName":"\xC9\xEE","sessionid":"\xC9***"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(masking::maskedText(c.text), c.shown) << c.text;
}

// XML answers (the pay channels' notices): a secret element's text, its CDATA's inside, or all it
// holds; a secret attribute is a pair.
TEST(ShownText, XmlTextsMaskTheTextOfSecretElements) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"<xml><token>T0K3N5EC12</token><uid>5</uid></xml>", "<xml><token>T0K3***</token><uid>5</uid></xml>"},
      {"<xml><appkey><![CDATA[A7F3C2D19E]]></appkey><code><![CDATA[SUCCESS]]></code></xml>",
       "<xml><appkey><![CDATA[A7F3***]]></appkey><code><![CDATA[SUCCESS]]></code></xml>"},
      {R"(<sessionKey kind="a" secret="0123456789"><v>D293EF6A</v></sessionKey><b/>)",
       R"(<sessionKey kind="a" secret="0123***"><v>D***</sessionKey><b/>)"},
      {"<pwd/><pwd>ab</pwd><x>1 < 2</x>", "<pwd/><pwd>***</pwd><x>1 < 2</x>"},
      {"<xml><token>T0K3N5EC", "<xml><token>T0K3***"},  // cut
  };
  for (const Case& c : cases) EXPECT_EQ(masking::maskedText(c.text), c.shown) << c.text;
}

// A value held apart (a request's field, a dictionary's value) is masked whole by its name, else
// by what it carries: JSON in a form's value, a %-escaped one in a query's.
TEST(ShownText, AValueIsMaskedByItsNameOrByWhatItCarries) {
  struct Case {
    std::string name, value, shown;
  };
  const std::vector<Case> cases = {
      {"sessionID", "D293EF6A41C0", "D293***"},
      {"sessionID", R"({"a":1})", R"({"a"***)"},
      {"data", R"({"token":"ABCDEFGH","uid":5})", R"({"token":"ABCD***","uid":5})"},
      {"data", "op=x&token=ABCDEFGH", "op=x&token=ABCD***"},
      {"feedback.content", "晚上掉线", "晚上掉线"},
      {"url", "/x?data=%7B%22token%22%3A%22ABCDEFGH%22%7D&u=1", "/x?data=%7B%22token%22%3A%22ABCD***%22%7D&u=1"},
  };
  masking::SecretNames names;
  for (const Case& c : cases) {
    EXPECT_EQ(masking::maskedValue(c.name, c.value), c.shown) << c.name << "=" << c.value;
    EXPECT_EQ(names.maskedValue(c.name, c.value), c.shown) << "judged once: " << c.name << "=" << c.value;
  }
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
