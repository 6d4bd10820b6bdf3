/*
 * Pins down the text helpers of zjexternal, mostly through tables of inputs and expected results,
 * and then host lookup and calendar time. The tables fix the edge cases callers can meet: which
 * characters count as blanks, what becomes of empty pieces, and what a text that is not a number
 * reads as.
 */
#include "zjexternal/src/ZjUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace zjexternal {
namespace {

TEST(ZjUtils, TrimRemovesSpacesAndTabsOnly) {
  struct Case {
    std::string in, left, right, both;
  };
  const Case cases[] = {
      {"  ab\t", "ab\t", "  ab", "ab"},
      {"\r\n", "\r\n", "\r\n", "\r\n"},          // CR and LF are not blanks here
      {" \t  ", " \t  ", " \t  ", " \t  "},      // only blanks: left as it is
      {"a b", "a b", "a b", "a b"},
      {"", "", "", ""},
      {"\tx\r\n ", "x\r\n ", "\tx\r\n", "x\r\n"},
  };
  for (const Case& c : cases) {
    // Trimming changes its argument, so each function gets its own copy. It stops at the first
    // character that is no blank: in the last row the right side loses its space, but the line
    // feed protects the rest.
    std::string left = c.in, right = c.in, both = c.in;
    EXPECT_EQ(trimLeft(left), c.left) << '"' << c.in << '"';
    EXPECT_EQ(trimRight(right), c.right) << '"' << c.in << '"';
    EXPECT_EQ(trim(both), c.both) << '"' << c.in << '"';
    EXPECT_EQ(&trim(both), &both);  // changed in place, the same text returned
  }
}

TEST(ZjUtils, StartsWith) {
  EXPECT_TRUE(startsWith("abc", ""));
  EXPECT_TRUE(startsWith("", ""));
  EXPECT_TRUE(startsWith("abc", "ab"));
  EXPECT_TRUE(startsWith("abc", "abc"));
  EXPECT_FALSE(startsWith("abc", "abcd"));
  EXPECT_FALSE(startsWith("abc", "b"));
  EXPECT_FALSE(startsWith("", "a"));
}

TEST(ZjUtils, SplitStringLeavesOutEmptyPieces) {
  struct Case {
    std::string text, separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a;;b;", ";", {"a", "b"}},
      {";", ";", {}},
      {"", ";", {}},
      {"abc", ";", {"abc"}},
      {"Location: http://h: 1", ": ", {"Location", "http://h", "1"}},
      {"Content-Type: text/html", ": ", {"Content-Type", "text/html"}},
      {"abc", "", {"abc"}},
      {"", "", {}},
      {"a<>b<><>c", "<>", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitString(c.text, c.separator), c.pieces) << '"' << c.text << "\" at \"" << c.separator << '"';
  }
}

TEST(ZjUtils, AppendPath) {
  EXPECT_EQ(appendPath("dir", "f"), "dir/f");
  EXPECT_EQ(appendPath("dir/", "f"), "dir/f");
  EXPECT_EQ(appendPath("", "f"), "f");
  // A trailing backslash counts as a separator too, so no slash is added. An empty directory adds
  // none either, which keeps the path relative.
  EXPECT_EQ(appendPath("dir\\", "f"), "dir\\f");
  EXPECT_EQ(appendPath("/", "f"), "/f");
}

TEST(ZjUtils, NumbersToAndFromText) {
  EXPECT_EQ(longToString(-1), "-1");
  EXPECT_EQ(longToString(0), "0");
  EXPECT_EQ(longToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(longToString(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is applied
  // only after the literal has its type.
  EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(intToString(120), "120");

  struct Case {
    std::string text;
    int64_t value;
  };
  // Leading white space, line feeds included, is skipped, then a sign and digits are read up to
  // the first other character. Without digits the result is 0, the same as for a real zero.
  const Case reads[] = {
      {" 42a", 42}, {"a42", 0}, {"", 0}, {"-7", -7}, {"+5", 5}, {"\t\n 12 13", 12},
      {"-", 0}, {"9223372036854775807", std::numeric_limits<int64_t>::max()},
  };
  for (const Case& c : reads) EXPECT_EQ(stringToLong(c.text), c.value) << '"' << c.text << '"';

  EXPECT_EQ(doubleToString(0.5), "0.5");
  // Six significant digits are kept, so large values lose precision and do not survive a round
  // trip through text.
  EXPECT_EQ(doubleToString(1234567.0), "1.23457e+06");
  EXPECT_EQ(doubleToString(100.0), "100");
  EXPECT_EQ(doubleToString(-0.125), "-0.125");
  EXPECT_EQ(doubleToString(1e-5), "1e-05");
}

TEST(ZjUtils, BytesToHexString) {
  const unsigned char bytes[] = {0x0F, 0xA0, 0x00, 0xFF};
  EXPECT_EQ(bytesToHexString(bytes, 2), "0FA0");
  EXPECT_EQ(bytesToHexString(bytes, 4), "0FA000FF");
  EXPECT_EQ(bytesToHexString(bytes, 0), "");
  // A negative length and a null pointer give an empty text, just like no bytes at all.
  EXPECT_EQ(bytesToHexString(bytes, -3), "");
  EXPECT_EQ(bytesToHexString(nullptr, 4), "");
}

// Only names that resolve without the network (literals and the hosts file).
TEST(ZjUtils, HostToIpString) {
  EXPECT_EQ(hostToIpString("127.0.0.1"), "127.0.0.1");
  // Where localhost also has an IPv6 address, the IPv4 one is expected.
  EXPECT_EQ(hostToIpString("localhost"), "127.0.0.1");
  EXPECT_EQ(hostToIpString(""), "");
}

TEST(ZjUtils, CurrentTimeSecondsIsCalendarTime) {
  // The second may change during the test, so the reading is bracketed rather than compared for
  // equality. This holds only while no clock with its own calendar is installed.
  const int64_t before = static_cast<int64_t>(::time(nullptr));
  const int64_t now = currentTimeSeconds();
  const int64_t after = static_cast<int64_t>(::time(nullptr));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace zjexternal
