// The one rule for what is shown of a secret (masking/Secrets.h): which names name a secret, what
// shows of its value, and where a value is found in each shape a text has (a query, a form, a
// plain text, JSON whole or cut, XML, and texts carried inside a JSON string or an escaped value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "masking/Secrets.h"

namespace {

TEST(Secrets, SecretsShowTheirFirstFourCharactersAndAShortOneNone) {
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

TEST(Secrets, QueriesFormsAndPlainTextsMaskTheValuesOfSecretParameters) {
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
TEST(Secrets, JsonTextsMaskSecretMembersWholeCutOrCarriedInAString) {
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
TEST(Secrets, XmlTextsMaskTheTextOfSecretElements) {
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
TEST(Secrets, AValueIsMaskedByItsNameOrByWhatItCarries) {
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

// A member is judged by its name as JSON reads it, its escapes decoded, in every text that shows it
// (a log line, a console line, an answer's start, a string carrying JSON); and "psw", the device
// account's password, names a secret as "pwd" does.
TEST(Secrets, AMemberIsJudgedByItsDecodedNameAndPswNamesAPassword) {
  for (const char* name : {"psw", "PSW", "userPsw", "data.psw"}) EXPECT_TRUE(masking::isSecretName(name)) << name;
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      // The registration gateway's answer for a device account, as a look shows its start.
      {R"({"data":{"psw":"880285F75EBFCFA2","userid":"30001"}})", R"({"data":{"psw":"8802***","userid":"30001"}})"},
      {"op=deviceReg&psw=880285F75EBFCFA2&x=1", "op=deviceReg&psw=8802***&x=1"},
      {"<psw>880285F75EBFCFA2</psw>", "<psw>8802***</psw>"},
      // Names written with escapes; the name shows as written.
      {R"({"pass\u0077ord":"hunter22","uid":5})", R"({"pass\u0077ord":"hunt***","uid":5})"},
      {R"({"to\u006Ben" : "ABCDEFGH"})", R"({"to\u006Ben" : "ABCD***"})"},
      {R"({"\u0073\u0065\u0073\u0073\u0069\u006f\u006eid":"D293EF6A41"})",
       R"({"\u0073\u0065\u0073\u0073\u0069\u006f\u006eid":"D293***"})"},
      {R"({"app\u004bey":1234567890,"n":1})", R"({"app\u004bey":1234***,"n":1})"},
      {R"({"ps\u0077":{"a":"b"}})", R"({"ps\u0077":{"a"***})"},
      // A console line that quotes one, and one carried in a string of JSON.
      {R"(sandbox reply /x {"pass\u0077ord":"ABCDEFGH"})", R"(sandbox reply /x {"pass\u0077ord":"ABCD***"})"},
      {R"({"data":"{\"to\\u006ben\":\"ABCDEFGH\"}"})", R"({"data":"{\"to\\u006ben\":\"ABCD***\"}"})"},
      // Cut after the name, inside its escape.
      {R"({"uid":5,"pass\u0077ord":"ABCDEF)", R"({"uid":5,"pass\u0077ord":"ABCD***)"},
      {R"({"uid":5,"pass\u00)", R"({"uid":5,"pass\u00)"},
      // Names that decode to no secret: an escaped backslash is a backslash, "\/" a slash.
      {R"({"pass\\u0077ord":"ABCDEFGH"})", R"({"pass\\u0077ord":"ABCDEFGH"})"},
      {R"({"to\/ken":"ABCDEFGH","\u0074ok":"ABCDEFGH"})", R"({"to\/ken":"ABCDEFGH","\u0074ok":"ABCDEFGH"})"},
  };
  masking::SecretNames names;
  for (const Case& c : cases) {
    EXPECT_EQ(masking::maskedText(c.text), c.shown) << c.text;
    EXPECT_EQ(names.maskedText(c.text), c.shown) << "judged once: " << c.text;
  }
}

}  // namespace
