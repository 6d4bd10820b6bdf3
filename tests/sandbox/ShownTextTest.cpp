// What a console shows of what the sandbox received (bytes that are not UTF-8 as \xNN), and the
// request log's line form, written and read back. The masking of secrets has its own tests
// (tests/masking/).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"

namespace {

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
