/*
 * Pins down the text side of the platform layer with tables of inputs and exact results:
 * encodings, searching and trimming, number scanning, URLs and paths, regular expressions and link
 * detection. The tests are independent and need no event loop. Two conventions run through them:
 * positions and lengths count UTF-16 units, not bytes, and input that cannot be handled gives an
 * empty result or a false return rather than a partial value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/Foundation.h"

using namespace platform;

TEST(TextEncoding, DecodesChineseEncodingsAndRejectsBadBytes) {
  // Two bytes make up one character here: D6 D0 is 中 and CE C4 is 文. GB 18030 extends the older
  // set, so the same bytes read alike in both.
  EXPECT_EQ(text::decode("\xD6\xD0\xCE\xC4", NSStringEncoding::EUC_CN), "中文");
  EXPECT_EQ(text::decode("\xD6\xD0\xCE\xC4", NSStringEncoding::GB18030), "中文");
  EXPECT_EQ(text::encode("加速", NSStringEncoding::EUC_CN), "\xBC\xD3\xCB\xD9");
  // A character outside GB 2312 has a GB 18030 form only.
  EXPECT_FALSE(text::encode("𠀀", NSStringEncoding::EUC_CN));
  auto gb = text::encode("a𠀀€", NSStringEncoding::GB18030);
  ASSERT_TRUE(gb);
  EXPECT_EQ(text::decode(*gb, NSStringEncoding::GB18030), "a𠀀€");
  // The first character takes four bytes in GB 18030, a form that EUC-CN does not have, so the
  // whole decode fails instead of returning the leading "a".
  EXPECT_FALSE(text::decode(*gb, NSStringEncoding::EUC_CN));

  // A lead byte with nothing after it, bytes that can start no character, and a lead byte followed
  // by a blank. The three are malformed in UTF-8 as well, so one list serves both encodings.
  const char* bad[] = {"\xD6", "\xFF\xFF", "\xD6\x20"};
  for (const char* b : bad) {
    EXPECT_FALSE(text::decode(b, NSStringEncoding::EUC_CN)) << b;
    EXPECT_FALSE(text::decode(b, NSStringEncoding::UTF8)) << b;
  }
  EXPECT_FALSE(text::decode("\x80", NSStringEncoding::ASCII));
  // With the last argument true, characters the encoding lacks are replaced instead of failing the
  // call. The emoji is four UTF-8 bytes and two UTF-16 units, yet yields a single mark.
  EXPECT_EQ(text::encode("aé😀b", NSStringEncoding::ASCII, true), "a??b") << "one ? per character";
  EXPECT_FALSE(text::encode("é", NSStringEncoding::ASCII));
  EXPECT_EQ(text::decode("", NSStringEncoding::GB18030), "");
}

TEST(TextSearch, RangesCountUtf16UnitsAndHonourOptions) {
  // An expected range of {} means not found, which is also the answer for an empty needle. The
  // emoji row starts at 2 because the emoji fills units 0 and 1. Anchored search matches only at
  // the start, or at the end when combined with backwards: "LLO" covers units 2 to 4 of the five
  // in "Hello".
  struct Case {
    const char* haystack;
    const char* needle;
    unsigned options;
    NSRange expected;
  } cases[] = {
      {"abcabc", "bc", 0, {1, 2}},
      {"abcabc", "bc", NSBackwardsSearch, {4, 2}},
      {"😀加速加速", "加速", 0, {2, 2}},
      {"Hello", "hello", 0, {}},
      {"Hello", "hELLO", NSCaseInsensitiveSearch, {0, 5}},
      {"Hello", "ell", NSAnchoredSearch, {}},
      {"Hello", "LLO", NSCaseInsensitiveSearch | NSAnchoredSearch | NSBackwardsSearch, {2, 3}},
      {"Hello", "", 0, {}},
      {"", "a", 0, {}},
      {"ab", "abc", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::rangeOfString(c.haystack, c.needle, c.options), c.expected) << c.haystack << " / " << c.needle;
  }
  EXPECT_EQ(text::trimCharacters(" \t\n\u3000加速 \r\n", NSCharacterSet::whitespaceAndNewlineCharacterSet()), "加速");
  // Trimming works from both ends and stops at the first character outside the set; U+3000, the
  // wide blank in the line above, counts as whitespace.
  EXPECT_EQ(text::trimCharacters("xx中xyx", NSCharacterSet::characterSetWithCharactersInString("xy")), "中");
  EXPECT_EQ(text::trimCharacters("   ", NSCharacterSet::whitespaceAndNewlineCharacterSet()), "");
  EXPECT_EQ(text::uppercase("abcé"), "ABCÉ");
  EXPECT_EQ(text::lowercase("0XAB"), "0xab");
  // Neighbouring separators leave an empty piece between them, while an empty separator splits
  // nothing.
  EXPECT_EQ(text::componentsSeparatedByString("a&&b", "&"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(text::componentsSeparatedByString("ab", ""), (std::vector<std::string>{"ab"}));
}

TEST(NSScanner, ScansNumbersAsThePlatformDoes) {
  // The last column tells whether the integer scan used up the text. Trailing whitespace does not
  // count as remaining, so " -17\n" is at its end, while "3.5" stops before the point. Integers
  // that overflow are clamped to the limit with their digits consumed. An exponent without digits
  // is dropped, so "1e" reads as 1, and "0x1A" reads as a decimal 0 that stops at the x.
  struct Case {
    const char* text;
    bool readsInteger;
    long long integer;
    bool readsDouble;
    double real;
    bool atEndAfterInteger;
  } cases[] = {
      {"42", true, 42, true, 42, true},
      {"  -17\n", true, -17, true, -17, true},
      {"+5", true, 5, true, 5, true},
      {"3.5", true, 3, true, 3.5, false},
      {".5", false, 0, true, 0.5, false},
      {"1e3", true, 1, true, 1000, false},
      {"1e", true, 1, true, 1, false},
      {"99999999999999999999", true, LLONG_MAX, true, 1e20, true},
      {"-99999999999999999999", true, LLONG_MIN, true, -1e20, true},
      {"abc", false, 0, false, 0, false},
      {"", false, 0, false, 0, false},
      {"-", false, 0, false, 0, false},
      {"0x1A", true, 0, true, 0, false},
      {"inf", false, 0, false, 0, false},
      {"1e999", true, 1, true, HUGE_VAL, false},
  };
  for (const auto& c : cases) {
    NSScanner a(c.text);
    long long i = -1;
    EXPECT_EQ(a.scanLongLong(&i), c.readsInteger) << c.text;
    if (c.readsInteger) {
      EXPECT_EQ(i, c.integer) << c.text;
      EXPECT_EQ(a.isAtEnd(), c.atEndAfterInteger) << c.text;
    } else {
      EXPECT_EQ(a.scanLocation(), 0u) << "a failed scan does not move: " << c.text;
    }
    // A second scanner is needed because the first may have moved past the number.
    NSScanner b(c.text);
    double d = -1;
    EXPECT_EQ(b.scanDouble(&d), c.readsDouble) << c.text;
    if (c.readsDouble) {
      EXPECT_DOUBLE_EQ(d, c.real) << c.text;
    }
  }
  unsigned hex = 0;
  EXPECT_TRUE(NSScanner("0xfF").scanHexInt(&hex));
  EXPECT_EQ(hex, 255u);
  // The 0x prefix is optional, and scanning stops at the first character that is not a hex digit.
  // Nine f digits exceed 32 bits and clamp to UINT_MAX.
  EXPECT_TRUE(NSScanner("1G").scanHexInt(&hex));
  EXPECT_EQ(hex, 1u);
  EXPECT_FALSE(NSScanner("GG").scanHexInt(&hex));
  EXPECT_TRUE(NSScanner("fffffffff").scanHexInt(&hex));
  EXPECT_EQ(hex, UINT_MAX);
  int small = 0;
  EXPECT_TRUE(NSScanner("99999999999").scanInt(&small));
  EXPECT_EQ(small, INT_MAX);
}

TEST(NSURL, ParsesPartsAndRejectsWhatNoURLHolds) {
  auto url = NSURL::URLWithString("http://user@host.example:8080/a/b%20c.txt?x=1&y=2#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "http");
  EXPECT_EQ(url->host(), "host.example");
  EXPECT_EQ(url->port(), 8080);
  // path() and lastPathComponent() return decoded text, so the %20 comes back as a blank.
  EXPECT_EQ(url->path(), "/a/b c.txt");
  EXPECT_EQ(url->lastPathComponent(), "b c.txt");
  EXPECT_EQ(url->query(), "x=1&y=2");
  EXPECT_EQ(url->fragment(), "frag");

  auto v6 = NSURL::URLWithString("http://[::1]:81/");
  ASSERT_TRUE(v6);
  // The brackets keep the colons of the address apart from the one before the port; host() returns
  // the address without them.
  EXPECT_EQ(v6->host(), "::1");
  EXPECT_EQ(v6->port(), 81);
  EXPECT_EQ(v6->path(), "/");

  auto relative = NSURL::URLWithString("x=1&y");
  ASSERT_TRUE(relative);
  // Without a question mark the text is all path, so there is no query even though it looks like
  // one.
  EXPECT_FALSE(relative->query());
  EXPECT_FALSE(relative->scheme());
  EXPECT_EQ(NSURL::URLWithString("http://h/dir/")->lastPathComponent(), "dir");
  EXPECT_EQ(NSURL::URLWithString("http://h")->path(), "");

  // In order: a raw blank, an escape with non-hex digits, a cut-off escape, a second #, unescaped
  // non-ASCII text, angle brackets, a port that is not a number and an unclosed bracket.
  const char* invalid[] = {"a b", "http://h/%zz", "http://h/%4", "http://h/#a#b", "http://h/中", "http://h/<x>",
                           "http://h:port/", "http://[::1/"};
  for (const char* s : invalid) EXPECT_FALSE(NSURL::URLWithString(s)) << s;

  // A file path is taken literally: the blank and the # would be rejected or start a fragment in
  // URLWithString(), but here they survive the round trip.
  auto file = NSURL::fileURLWithPath("/tmp/a b#.txt");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isFileURL());
  EXPECT_EQ(file->path(), "/tmp/a b#.txt");
}

TEST(NSURL, PathHelpers) {
  // Only the last dot of the last component starts an extension, so "a.7z.001" gives "001" and the
  // dot in "dir.d/file" is ignored. A dot at the very start or end of a name starts none. A
  // trailing slash is dropped, except for the root itself.
  struct Case {
    const char* path;
    const char* last;
    const char* extension;
    const char* withoutExtension;
  } cases[] = {
      {"/tmp/a.txt", "a.txt", "txt", "/tmp/a"},
      {"/tmp/", "tmp", "", "/tmp"},
      {"/", "/", "", "/"},
      {"a.7z.001", "a.7z.001", "001", "a.7z"},
      {"dir.d/file", "file", "", "dir.d/file"},
      {".profile", ".profile", "", ".profile"},
      {"name.", "name.", "", "name."},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(path::pathExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(path::stringByDeletingPathExtension(c.path), c.withoutExtension) << c.path;
  }
  EXPECT_EQ(path::removingPercentEncoding("a%20%E5%8A%A0"), "a 加");
  // The second argument lists characters whose escapes stay as written: %25 would decode to a
  // listed character and is kept, while %41 becomes A.
  EXPECT_EQ(path::removingPercentEncoding("%25%41", "%"), "%25A");
  // These are the first two bytes of the three that make up 加, so the decoded bytes are not valid
  // UTF-8.
  EXPECT_FALSE(path::removingPercentEncoding("%E5%8A"));
  EXPECT_FALSE(path::removingPercentEncoding("100%"));
}

TEST(NSRegularExpression, CompilesThePlatformsPatternsAndReportsGroups) {
  std::shared_ptr<NSError> error;
  auto link = NSRegularExpression::regularExpressionWithPatternOptionsError(
      "([a-zA-Z]{3,})://([\\w-]+\\.)*[\\w-]+(/[\\w- ./?%&=]*)?", NSRegularExpressionCaseInsensitive, &error);
  ASSERT_TRUE(link) << (error ? error->description() : "");
  EXPECT_EQ(link->numberOfCaptureGroups(), 3u);
  auto m = link->firstMatchInString("go to HTTP://a.b.example/x y?z=1 now");
  ASSERT_TRUE(m);
  // Six units come before the match, and its 30 reach the end of the text: 7 for the scheme and
  // ://, 11 for the host, 8 for "/x y?z=1" and 4 for " now".
  EXPECT_EQ(m->range(), NSMakeRange(6, 30)) << "the path's set takes blanks too";
  EXPECT_EQ(m->rangeAtIndex(1), NSMakeRange(6, 4));

  auto optional = NSRegularExpression::regularExpressionWithPatternOptionsError("a(b)?(c)", 0);
  auto m2 = optional->firstMatchInString("加ac");
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->range(), NSMakeRange(1, 2));
  // Group 1 exists but did not match, and group 9 does not exist; both answer with a range that is
  // not found, so callers need no bounds check.
  EXPECT_FALSE(m2->rangeAtIndex(1).found()) << "a group that took no part";
  EXPECT_EQ(m2->rangeAtIndex(2), NSMakeRange(2, 1));
  EXPECT_FALSE(m2->rangeAtIndex(9).found());
  EXPECT_EQ(optional->matchesInString("abc ac x").size(), 2u);

  EXPECT_FALSE(NSRegularExpression::regularExpressionWithPatternOptionsError("(", 0, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 2048);

  auto whole = NSRegularExpression::regularExpressionWithPatternOptionsError("\\d+", 0);
  EXPECT_TRUE(whole->matchesEntireString("123"));
  EXPECT_FALSE(whole->matchesEntireString("123 "));
}

TEST(NSDataDetector, FindsLinksInTextOrder) {
  struct Case {
    const char* text;
    std::vector<std::pair<NSRange, std::string>> links;
  } cases[] = {
      {"see http://example.com/a?b=1.", {{{4, 24}, "http://example.com/a?b=1"}}},
      {"www.example.com", {{{0, 15}, "http://www.example.com"}}},
      {"example.cn/path rest", {{{0, 15}, "http://example.cn/path"}}},
      {"Example.COM:8080", {{{0, 16}, "http://Example.COM:8080"}}},
      {"mail a.b@example.org!", {{{5, 15}, "mailto:a.b@example.org"}}},
      {"ftp://files.host/x.zip and https://b.org", {{{0, 22}, "ftp://files.host/x.zip"}, {{27, 13}, "https://b.org"}}},
      {"(see https://x.org/a)", {{{5, 15}, "https://x.org/a"}}},
      {"https://x.org/wiki/A_(b)", {{{0, 24}, "https://x.org/wiki/A_(b)"}}},
      {"加速 http://加速.example", {{{3, 17}, "http://加速.example"}}},
      {"192.168.1.1", {}},
      {"hello world", {}},
      {"foo.bar", {}},
      {"", {}},
  };
  auto detector = NSDataDetector::dataDetectorWithTypesError(NSTextCheckingTypeLink);
  ASSERT_TRUE(detector);
  for (const auto& c : cases) {
    auto found = detector->matchesInString(c.text);
    // A fatal check, because the loop below indexes both lists by the same position.
    ASSERT_EQ(found.size(), c.links.size()) << c.text;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i]->range(), c.links[i].first) << c.text;
      EXPECT_EQ(found[i]->URL(), c.links[i].second) << c.text;
    }
  }
  EXPECT_FALSE(NSDataDetector::dataDetectorWithTypesError(1ULL << 3)) << "only links are detected";
}
