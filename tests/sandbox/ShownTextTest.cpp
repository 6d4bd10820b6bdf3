// What a console shows of what the sandbox received (control characters and bytes that are not
// UTF-8 as escapes), and the request log's line form, written and read back. The masking of
// secrets has its own tests (tests/masking/).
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

// A control character shows as an escape, wherever it stands: a byte of ASCII's below 0x20 or DEL
// as \xNN, a C1 control or a bidirectional one as \uNNNN; the characters around those ranges show
// as they are. On one line the line end is a control character as any other; in a text of lines
// it goes as it is.
TEST(ShownText, ControlCharactersShowAsEscapes) {
  struct Case {
    std::string raw, shown;
  };
  const std::vector<Case> cases = {
      {"\x1B", "\\x1B"},         {"\x07", "\\x07"},         {"\r", "\\x0D"},           {"\b", "\\x08"},
      {"\t", "\\x09"},           {"\n", "\\x0A"},           {std::string(1, '\0'), "\\x00"}, {"\x1F", "\\x1F"},
      {"\x7F", "\\x7F"},         {"\xC2\x80", "\\u0080"},    {"\xC2\x9B", "\\u009B"},    {"\xC2\x9F", "\\u009F"},
      {"\xE2\x80\xAA", "\\u202A"}, {"\xE2\x80\xAE", "\\u202E"}, {"\xE2\x81\xA6", "\\u2066"}, {"\xE2\x81\xA9", "\\u2069"},
      // Around them: printable ASCII, a no-break space, separators, marks and an unassigned place.
      {" ~", " ~"},               {"\xC2\xA0", "\xC2\xA0"},   {"\xE2\x80\xA9", "\xE2\x80\xA9"}, {"\xE2\x80\xAF", "\xE2\x80\xAF"},
      {"\xE2\x81\xA5", "\xE2\x81\xA5"}, {"\xE2\x81\xAA", "\xE2\x81\xAA"}, {"\xE2\x80\x8F", "\xE2\x80\x8F"},
  };
  for (const Case& c : cases) {
    const std::string raw = "a" + c.raw + "晚", shown = "a" + c.shown + "晚";
    EXPECT_EQ(sandbox::shownBytes(raw), shown) << c.shown;
    EXPECT_EQ(sandbox::shownLines(raw), c.raw == "\n" ? raw : shown) << c.shown;
  }
  EXPECT_EQ(sandbox::shownBytes("\x1B]0;T\x07\x1B[2J"), "\\x1B]0;T\\x07\\x1B[2J");
  EXPECT_EQ(sandbox::shownLines("toast: a\r\nb\x1B[1m\n"), "toast: a\\x0D\nb\\x1B[1m\n");
  // The first bytes hold whole characters only: an escape stands for its character whole.
  EXPECT_EQ(sandbox::shownBytes("a\x1B", 2), "a\\x1B");
  EXPECT_EQ(sandbox::shownBytes("a\xE2\x80\xAE", 3), "a");
}

// A backslash that came from outside shows as "\\" on one line, so that the four characters
// "\x1B" a client sent, the ESC it may send and a backslash before an escape's letters each show
// apart; a text of lines that a console composed keeps its backslashes as written.
TEST(ShownText, ABackslashShowsApartFromAnEscape) {
  struct Case {
    std::string raw, shown;
  };
  const std::vector<Case> cases = {
      {"x\\x1B[2Jy", "x\\\\x1B[2Jy"},  // the four characters, as a client may send them
      {"x\x1B[2Jy", "x\\x1B[2Jy"},       // a real ESC
      {"\\", "\\\\"},
      {"a\\\\b", "a\\\\\\\\b"},
      {"\\u202E\xE2\x80\xAE", "\\\\u202E\\u202E"},
      {std::string(40, 'a') + "\\" + std::string(40, 'b'), std::string(40, 'a') + "\\\\" + std::string(40, 'b')},
  };
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    EXPECT_EQ(sandbox::shownBytes(c.raw), c.shown) << c.shown;
    shown.push_back(sandbox::shownBytes(c.raw));
  }
  EXPECT_NE(shown[0], shown[1]) << "the four characters and the ESC show apart";
  EXPECT_EQ(sandbox::shownLines("a\\x1B\x1B\nb"), "a\\x1B\\x1B\nb");
}

// A shown text is cut between characters and never inside an escape.
TEST(ShownText, ACutNeverSplitsAnEscapeOrACharacter) {
  const std::string shown = sandbox::shownBytes("ab\x1B" "cd\xE2\x80\xAE" "晚");  // ab\x1Bcd\u202E晚
  ASSERT_EQ(shown, "ab\\x1Bcd\\u202E晚");
  const std::vector<std::pair<std::size_t, std::size_t>> cuts = {
      {0, 0}, {2, 2}, {3, 2}, {5, 2}, {6, 6}, {7, 7}, {8, 8}, {9, 8}, {13, 8}, {14, 14}, {15, 14}, {16, 14},
      {17, 17}, {99, 17}};
  for (const auto& [most, cut] : cuts) EXPECT_EQ(sandbox::shownCut(shown, most), cut) << most;
  // A backslash shown as "\\" is one escape too, wherever a run of them stands.
  const std::string slashes = sandbox::shownBytes("a\\\\x1Bb");  // a\\\\x1Bb: two backslashes, then "x1Bb"
  ASSERT_EQ(slashes, "a\\\\\\\\x1Bb");
  const std::vector<std::pair<std::size_t, std::size_t>> slashCuts = {{1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {9, 9}};
  for (const auto& [most, cut] : slashCuts) EXPECT_EQ(sandbox::shownCut(slashes, most), cut) << most;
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

  // Read in place, every escaped text of a line into one scratch, none over another, and the
  // scratch used again for the next line.
  sandbox::RequestLogLineView view;
  std::string scratch;
  ASSERT_TRUE(sandbox::RequestLogLine::read(std::string_view(text).substr(0, firstEnd), view, scratch));
  EXPECT_EQ(view.target, "/f?x=\t\\n\\");
  EXPECT_EQ(view.answer, "{\"a\":\"line\\nnext\"}\r\n\ttab");
  EXPECT_EQ(view.bodyBytes, 1234567890123u);
  ASSERT_EQ(view.fields.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(view.fields[i].first, fields[i].first) << i;
    EXPECT_EQ(view.fields[i].second, fields[i].second) << i;
  }
  ASSERT_TRUE(sandbox::RequestLogLine::read(std::string_view(text).substr(firstEnd + 1, text.size() - firstEnd - 2),
                                            view, scratch));
  EXPECT_EQ(view.listener, "verify1");
  EXPECT_EQ(view.target, "/image?t=MEA");
  EXPECT_TRUE(view.fields.empty());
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
