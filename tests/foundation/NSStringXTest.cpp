/*
 * Covers the string helpers by group: escaping and encodings, texts made from sizes, times, bytes
 * and lists, queries, slicing and searching, cleaning, yes-or-no tests, and links. Most tests walk
 * a table whose rows pair an input with its result, and the failing input is printed with the
 * message. The helpers are free of state, apart from those that read the clock or the default time
 * zone, whose test sets up an environment first. Many results are optional, and the tables keep
 * "no value" apart from an empty text.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/NSString+X.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSRegularExpression.h"
#include "platform/testing/TestEnvironment.h"

using namespace platform;
using std::nullopt;
using std::optional;
using std::string;

// ---- the operations the application calls

TEST(NSStringX, URLEncodingEscapesAllButUnreserved) {
  // The two encoders differ only in the slash, which the component form leaves alone.
  EXPECT_EQ(NSStringX::URLEncoding("a b/c?d=e"), "a%20b%2Fc%3Fd%3De");
  EXPECT_EQ(NSStringX::URLComponentEncoding("a b/c?d=e"), "a%20b/c%3Fd%3De");
  // Every ASCII punctuation mark, a non-ASCII character and the unreserved ones, on one input.
  const string all = "a b/c?d=e&f+g%h#i~j-k_l.m!*'();:@$,[]\"<>\\^`{|}中";
  EXPECT_EQ(NSStringX::URLEncoding(all),
            "a%20b%2Fc%3Fd%3De%26f%2Bg%25h%23i~j-k_l.m%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%E4%B8%AD");
  EXPECT_EQ(NSStringX::URLComponentEncoding(all),
            "a%20b/c%3Fd%3De%26f%2Bg%25h%23i~j-k_l.m%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%E4%B8%AD");
  // The third form is meant for whole URLs: it keeps the marks that give a URL its structure, such
  // as ? = & # and +, but still escapes the percent sign, quotes, angle brackets, braces and
  // non-ASCII bytes.
  EXPECT_EQ(NSStringX::URLEncodedString(all),
            "a%20b/c?d=e&f+g%25h#i~j-k_l.m!*'();:@$,[]%22%3C%3E%5C%5E%60%7B%7C%7D%E4%B8%AD");
  EXPECT_EQ(NSStringX::URLEncoding(""), "");
  // Control characters take two hex digits as well, so the tab is %09 and not %9.
  EXPECT_EQ(NSStringX::URLEncoding(string("\t\n\x7f", 3)), "%09%0A%7F");
  // Decoding undoes each of them.
  for (const auto& encoded : {NSStringX::URLEncoding(all), NSStringX::URLComponentEncoding(all)})
    EXPECT_EQ(NSStringX::URLDecoding(encoded), all);
}

// Both decoders refuse a broken escape and bytes that do not form UTF-8, giving no value instead
// of a partly decoded text. "%E5%8A" is such a case, with two bytes of a three-byte character.
// They part ways on "%25", which URLDecodedString leaves escaped.
TEST(NSStringX, URLDecoding) {
  struct Case {
    const char* text;
    optional<string> decoding;
    optional<string> decodedString;
  } cases[] = {
      {"a%20b%2Fc", "a b/c", "a b/c"},
      {"%E5%8A%A0%E9%80%9F", "加速", "加速"},
      {"100%25", "100%", "100%25"},
      {"plain", "plain", "plain"},
      {"%E5%8A", nullopt, nullopt},
      {"%FF", nullopt, nullopt},
      {"bad%2", nullopt, nullopt},
      {"bad%zz", nullopt, nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSStringX::URLDecoding(c.text), c.decoding) << c.text;
    EXPECT_EQ(NSStringX::URLDecodedString(c.text), c.decodedString) << c.text;
  }
}

// An empty needle is not found, even in an empty text, unlike std::string::find, which reports it
// at position 0.
TEST(NSStringX, ContainsStringAsThePlatformDoes) {
  struct Case {
    const char* text;
    const char* needle;
    bool contains;
  } cases[] = {
      {"serverLog_42_20260115", "serverLog_42_", true},
      {"abc", "abc", true},
      {"abc", "B", false},
      {"abc", "", false},
      {"", "", false},
      {"", "a", false},
      {"ab", "abc", false},
      {"加速😀", "😀", true},
      {"加速😀", "速😀", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NSStringX::containsString(c.text, c.needle), c.contains) << c.text;
  EXPECT_TRUE(NSStringX::containsStringOptions("ABC", "b", NSCaseInsensitiveSearch));
  // The anchored option looks only at the start of the text, and the B stands at index 1.
  EXPECT_FALSE(NSStringX::containsStringOptions("ABC", "B", NSAnchoredSearch));
}

TEST(NSStringX, Base64RoundTrips) {
  const char* texts[] = {"", "a", "ab", "abc", "secret密码!", "\x01\x7f"};
  for (const char* t : texts) {
    const string encoded = NSStringX::base64String(t);
    // The empty text is left out of the round trip because it encodes to an empty text, and
    // decoding that gives no value.
    if (*t) {
      EXPECT_EQ(NSStringX::stringFromBase64(encoded), t) << t;
    }
  }
  // Three bytes fill four characters exactly. Two bytes leave one "=" of padding and one byte
  // leaves two.
  EXPECT_EQ(NSStringX::base64String("abc"), "YWJj");
  EXPECT_EQ(NSStringX::base64String("ab"), "YWI=");
  EXPECT_EQ(NSStringX::base64String("a"), "YQ==");
  EXPECT_EQ(NSStringX::base64String(""), "");
  // The decoder skips what is not in the Base64 alphabet, padding included, so line breaks, a
  // stray "=" or missing padding do no harm. A lone "Y" carries only six bits, not enough for a
  // byte, and gives no value. Neither does an input with no usable characters.
  struct Case {
    const char* text;
    optional<string> decoded;
  } cases[] = {
      {"YWJj", "abc"},
      {"YW Jj\n", "abc"},
      {"Y\r\nW\tJ\nj", "abc"},
      {"YQ", "a"},
      {"YQ==", "a"},
      {"YWI", "ab"},
      {"=YWJj=", "abc"},
      {"Y中WJj", "abc"},      // a character without an ASCII form is skipped
      {"Y😀W J j", "abc"},
      {"Y", nullopt},
      {"====", nullopt},
      {"", nullopt},
      {"!!!", nullopt},
      {"/w==", nullopt},      // bytes that are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(NSStringX::stringFromBase64(c.text), c.decoded) << c.text;
}

// ---- texts from values

TEST(NSStringX, SizeTexts) {
  // A unit is left at 1000 of itself, but its value is divided by 1024. So 1000 bytes show as 1000
  // / 1024 = 0.98, rounded to 1.0KB, and 1,024,000 bytes move on to 1.0MB. One byte less is
  // 999.999 KB, which rounds to 1000.0KB. The terabyte is the last unit and has no upper limit.
  struct Case {
    std::uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0B"},
      {999, "999B"},
      {1000, "1.0KB"},
      {1536, "1.5KB"},
      {1023999, "1000.0KB"},
      {1024000, "1.0MB"},
      {1048575999, "1000.0MB"},
      {1048576000, "1.0GB"},
      {1073741823999ULL, "1000.0GB"},
      {1073741824000ULL, "0.98TB"},  // 1000 GB: two decimals of TB show the 1024-based value
      {1099511627776ULL, "1.00TB"},
      {1649267441664ULL, "1.50TB"},
      {UINT64_MAX, "16777216.00TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(NSStringX::stringWithFileSize(c.n), c.text) << c.n;
}

TEST(NSStringX, TimeTextsAndClock) {
  platform::testkit::TestEnvironment env;
  EXPECT_EQ(NSStringX::stringWithTime(0), "00:00:00");
  EXPECT_EQ(NSStringX::stringWithTime(3661), "01:01:01");
  // Hours wrap at a full day: 90,000 seconds are 25 hours and show as 01. For UINT32_MAX, 23,295
  // seconds remain after 49,710 whole days, which is 06:28:15.
  EXPECT_EQ(NSStringX::stringWithTime(90000), "01:00:00");
  EXPECT_EQ(NSStringX::stringWithTime(UINT32_MAX), "06:28:15");
  // stringWithTime1 formats in the default zone, so a fixed one is set and then cleared again. In
  // Shanghai the epoch reads 08:00.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai"));
  EXPECT_EQ(NSStringX::stringWithTime1(0), "1970-01-01 08:00");
  EXPECT_EQ(NSStringX::stringWithTime1(1768464000), "2026-01-15 16:00");
  NSTimeZone::setDefaultTimeZone(nullptr);
  EXPECT_EQ(NSStringX::stringTimestamp(), "1768464000");
  env.advanceClock(1.75);
  // The fraction of the clock is cut: 1.75 seconds later the stamp has grown by 1, where rounding
  // would add 2.
  EXPECT_EQ(NSStringX::stringTimestamp(), "1768464001");
  // The index is printed with its sign, so -1 is passed through and not refused.
  EXPECT_EQ(NSStringX::btUrlStringWithInfoHashIndex("ABC", -1), "bt://ABC/-1");
}

TEST(NSStringX, RandomLettersCoverTheWholeAlphabet) {
  EXPECT_EQ(NSStringX::stringRandom(0), "");
  EXPECT_EQ(NSStringX::stringRandom(-5), "");
  // With 20,000 evenly drawn letters the chance of missing one of the 26 is practically nil, so
  // the test can rely on seeing them all.
  const string s = NSStringX::stringRandom(20000);
  ASSERT_EQ(s.size(), 20000u);
  std::set<char> seen(s.begin(), s.end());
  // Asserted rather than expected, because the two checks below dereference the ends of the set.
  ASSERT_EQ(seen.size(), 26u) << "every letter A to Z, Z included";
  EXPECT_EQ(*seen.begin(), 'A');
  EXPECT_EQ(*seen.rbegin(), 'Z');
}

TEST(NSStringX, DigestsAndKeyedDigests) {
  EXPECT_EQ(NSStringX::md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(NSStringX::md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The explicit length of 7 puts the NUL and the letters after it into the string. The digest
  // still equals that of "abc".
  EXPECT_EQ(NSStringX::md5String(string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72") << "up to the NUL";
  // 0xC3 opens a two-byte character whose second byte is missing, so there is nothing valid to
  // hash.
  EXPECT_EQ(NSStringX::md5String("\xC3"), "") << "no UTF-8 form";
  // RFC 2202 case 2, as Base64.
  EXPECT_EQ(NSStringX::stringWithHMAC_SHA1Key("what do ya want for nothing?", "Jefe"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
  // The "_2" form is HMAC-SHA256 in hex (RFC 4231 case 2).
  EXPECT_EQ(NSStringX::stringWithHMAC_SHA1_2Key("what do ya want for nothing?", "Jefe"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(NSStringX::stringWithHMAC_SHA1_2Key(string("msg\0tail", 8), string("key\0x", 5)),
            "2d93cbc1be167bcb1637a4a23cbff01a7878f0c50ee833954ea5221bb1b8c628");
  // If the text were cut at the NUL, both calls would hash "msg" and agree, so differing digests
  // show that the tail was included.
  EXPECT_NE(NSStringX::stringWithHMAC_SHA1Key(string("msg\0tail", 8), "key"),
            NSStringX::stringWithHMAC_SHA1Key("msg", "key")) << "the SHA-1 form takes every byte";
}

TEST(NSStringX, TextsFromBytes) {
  EXPECT_EQ(NSStringX::stringWithData(*NSData::make("加速")), "加速");
  // These two bytes are one character in GBK but not valid UTF-8, which is the only encoding this
  // call tries.
  EXPECT_EQ(NSStringX::stringWithData(*NSData::make("\xD6\xD0")), nullopt);
  const auto gbk = NSData::make("\xD6\xD0\xCE\xC4");
  EXPECT_EQ(NSStringX::stringWithDataEncoding(*gbk, string("gbk")), "中文");
  EXPECT_EQ(NSStringX::stringWithDataEncoding(*gbk, string("UTF-8")), nullopt);
  // Without an encoding name the helper does not fall back to a default. Where a name is given,
  // its case does not matter, as "Utf-8" shows.
  EXPECT_EQ(NSStringX::stringWithDataEncoding(*gbk, nullopt), nullopt);
  EXPECT_EQ(NSStringX::stringWithDataEncoding(*NSData::make("中文"), string("Utf-8")), "中文");
  // UTF-8 is tried before GBK. The order matters, since UTF-8 bytes can often be read as GBK too
  // and would then give wrong characters.
  EXPECT_EQ(NSStringX::stringWithUTF8ORGBKString("中文"), "中文");
  EXPECT_EQ(NSStringX::stringWithUTF8ORGBKString("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(NSStringX::stringWithUTF8ORGBKString("\xFF\xFF"), nullopt);
  EXPECT_EQ(NSStringX::stringWithUTF8ORGBKString(nullptr), nullopt);
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xab, 0xff};
  // Each byte takes two upper-case digits, so 0x00 and 0x0f keep their leading zero.
  EXPECT_EQ(NSStringX::stringWithByteWithLen(bytes, 4), "000FABFF");
  // A length of zero, a negative length and a null pointer all give no value, while an empty list
  // further down gives an empty text.
  EXPECT_EQ(NSStringX::stringWithByteWithLen(bytes, 0), nullopt);
  EXPECT_EQ(NSStringX::stringWithByteWithLen(bytes, -1), nullopt);
  EXPECT_EQ(NSStringX::stringWithByteWithLen(nullptr, 4), nullopt);
  auto list = arr({str("a"), num(2), NSNull::null()});
  // Elements that are no strings are joined by their description, which for the null marker is
  // "<null>".
  EXPECT_EQ(NSStringX::stringWithArraySeparator(*cast<NSArray>(list), ", "), "a, 2, <null>");
  EXPECT_EQ(NSStringX::stringFromArrayWithDelimiter(*NSArray::make({str("x"), str("y")}), "|"), "x|y");
  EXPECT_EQ(NSStringX::stringFromArrayWithDelimiter(*NSArray::make(), "|"), "");
}

// ---- queries

TEST(NSStringX, QueryBuildingAndParsing) {
  auto params = NSDictionary::make({{"b", str("x y&z")}, {"a", num(1)}, {"k y", str("中")}});
  EXPECT_EQ(NSStringX::stringWithURLParams(*params), "a=1&b=x y&z&k y=中") << "nothing escaped";
  // Escapes spaces and non-ASCII characters in keys and values, but leaves the "&" inside "x y&z",
  // so the result splits into one more piece than there were entries.
  EXPECT_EQ(NSStringX::URLEncodedWtihDictionary(*params), "a=1&b=x%20y&z&k%20y=%E4%B8%AD");
  EXPECT_EQ(NSStringX::stringWithURLParams(*NSDictionary::make()), "");
  // The value comes before the key in the argument list. The first parameter is joined with "?",
  // and with "&" once the text has a query.
  EXPECT_EQ(NSStringX::addUrlParamForKey("http://h/p", "1", "a"), "http://h/p?a=1");
  EXPECT_EQ(NSStringX::addUrlParamForKey("http://h/p?a=1", "2", "b"), "http://h/p?a=1&b=2");

  // The value runs from the first "=" after the name to the next "&", so "id=a=b" gives "a=b". A
  // fragment is not cut off, hence "9#frag", and a bare query without a URL in front works too.
  struct Value {
    const char* text;
    const char* name;
    optional<string> value;
  } values[] = {
      {"a=1&b=2", "b", "2"},
      {"a=1&b=2", "a", "1"},
      {"a=1&b=2", "c", nullopt},
      {"http://h/p?uid=5&id=7", "id", "7"},  // the whole name, not the tail of "uid"
      {"http://h/p?uid=5", "id", nullopt},
      {"http://h/p?id=&x=1", "id", ""},
      {"http://h/p?x=1&id=a=b", "id", "a=b"},
      {"http://h/p?x=1&id=9#frag", "id", "9#frag"},
      {"", "a", nullopt},
  };
  for (const auto& v : values) EXPECT_EQ(NSStringX::getUrlValueOfName(v.text, v.name), v.value) << v.text << " " << v.name;

  // Only pieces with exactly one "=" count, so "y" and "z=3=4" are dropped. The last of two equal
  // names wins and values stay escaped. A text that is no URL gives an empty dictionary, not null.
  struct Query {
    const char* url;
    NSDictionary::Map expected;
  } queries[] = {
      {"http://h/p?x=1&y&z=3=4", {{"x", str("1")}}},
      {"http://h/p?a=1&a=2&b=%20", {{"a", str("2")}, {"b", str("%20")}}},
      {"http://h/p??a=1", {{"a", str("1")}}},
      {"http://h/p", {}},
      {"http://h/p?", {}},
      {"not a url?a=1", {}},
      {"", {}},
  };
  for (const auto& q : queries)
    EXPECT_TRUE(NSObjectEqual(NSStringX::urlQueryParams(q.url), NSDictionary::make(q.expected))) << q.url;
}

// ---- searching and slicing

TEST(NSStringX, SlicingAndSearching) {
  // The range includes from and excludes to, counted in UTF-16 units. In "加速😀x" the emoji takes
  // units 2 and 3, so 1 to 4 yields "速😀". An empty range at the very end is still allowed.
  struct Slice {
    const char* text;
    std::size_t from, to;
    optional<string> result;
  } slices[] = {
      {"abcdef", 1, 3, "bc"},
      {"abcdef", 0, 6, "abcdef"},
      {"abcdef", 6, 6, ""},
      {"加速😀x", 1, 4, "速😀"},
      {"abcdef", 3, 2, nullopt},   // out of range: nil, not a raised error
      {"abcdef", 2, 7, nullopt},
      {"abcdef", 9, 12, nullopt},
      {"", 0, 0, ""},
  };
  for (const auto& s : slices) EXPECT_EQ(NSStringX::substringFromTo(s.text, s.from, s.to), s.result) << s.text;

  EXPECT_EQ(NSStringX::indexOf("abcabc", "c"), 2u);
  EXPECT_EQ(NSStringX::lastIndexOf("abcabc", "c"), 5u);
  // Counts characters and not bytes: in UTF-8 the "c" would be at offset 6.
  EXPECT_EQ(NSStringX::indexOf("加速c", "c"), 2u);
  EXPECT_EQ(NSStringX::indexOf("abc", "x"), NSNotFound);
  // An empty needle is not found here either, in line with containsString.
  EXPECT_EQ(NSStringX::lastIndexOf("abc", ""), NSNotFound);
  EXPECT_TRUE(NSStringX::hasPrefixCaseInsensitive("HTTP://x", "http"));
  EXPECT_FALSE(NSStringX::hasPrefixCaseInsensitive("xhttp", "http"));
  EXPECT_TRUE(NSStringX::hasSuffixCaseInsensitive("A.TORRENT", ".torrent"));
  EXPECT_FALSE(NSStringX::hasSuffixCaseInsensitive("a.torrent.x", ".torrent"));
  // The suffix is longer than the text, which must give false without reading before its start.
  EXPECT_FALSE(NSStringX::hasSuffixCaseInsensitive("t", ".torrent"));
}

// The index picks a capture group. A pattern without groups returns the whole match whatever the
// index, even 5. A group that matched nothing gives an empty text, while one that took no part, an
// index out of range, no match or an invalid pattern gives no value.
TEST(NSStringX, RegularExpressionExtraction) {
  struct Case {
    const char* text;
    const char* pattern;
    int index;
    optional<string> result;
  } cases[] = {
      {"id=42;", "id=(\\d+)", 1, "42"},
      {"id=42;", "id=\\d+", 5, "id=42"},        // no group: the whole match
      {"id=42;", "(i)(d)", 2, "d"},
      {"id=;", "id=(\\d*)", 1, ""},             // the group matched nothing
      {"ac", "a(b)?c", 1, nullopt},             // the group took no part
      {"id=42", "id=(\\d+)", 2, nullopt},       // beyond the groups
      {"id=42", "id=(\\d+)", -1, nullopt},
      {"abc", "x(y)", 1, nullopt},
      {"abc", "(", 1, nullopt},
      {"加速😀=1", "😀=(\\d)", 1, "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NSStringX::stringWithRegexRangeIndex(c.text, c.pattern, c.index), c.result) << c.pattern;
  // Without an index the first group is returned.
  EXPECT_EQ(NSStringX::stringWithRegex("v=9", "v=(\\d)"), "9");
  // A dot at the very start marks no extension, and neither does a trailing slash, where the text
  // comes back whole as the file name. Only the empty text has no file name.
  struct Path {
    const char* text;
    optional<string> extension, filename;
  } paths[] = {
      {"dir/a.tar.gz", "gz", "a.tar.gz"},
      {"a.txt", "txt", "a.txt"},
      {".hidden", nullopt, ".hidden"},
      {"noext", nullopt, "noext"},
      {"dir/", nullopt, "dir/"},
      {"", nullopt, nullopt},
  };
  for (const auto& p : paths) {
    EXPECT_EQ(NSStringX::extension(p.text), p.extension) << p.text;
    EXPECT_EQ(NSStringX::filename(p.text), p.filename) << p.text;
  }
}

// ---- trimming and cleaning

TEST(NSStringX, TrimmingAndCleaning) {
  EXPECT_EQ(NSStringX::trim(" \t\n 加 速 \r\n"), "加 速");
  EXPECT_EQ(NSStringX::trim("   "), "");
  // The second argument is a set of characters, not a prefix: any mix of "-" and "=" goes from
  // both ends, and the "-" between a and b stays.
  EXPECT_EQ(NSStringX::trimWithSetString("--==a-b==--", "-="), "a-b");
  EXPECT_EQ(NSStringX::stripGivenChars("a-b_c-d", {"-", "_", ""}), "abcd");
  // Removing "XY" first brings a and b together, so the second entry then matches and nothing
  // remains.
  EXPECT_EQ(NSStringX::stripGivenChars("aXYb", {"XY", "ab"}), "") << "in list order, each on the result so far";
  // trimEx removes spaces only; other characters stay whole (U+4E20 ends in byte 0x20).
  EXPECT_EQ(NSStringX::trimEx(" 12 34 "), "1234");
  // The tab stays, since only the space character is removed.
  EXPECT_EQ(NSStringX::trimEx("丠 加速\t"), "丠加速\t");
  EXPECT_EQ(NSStringX::trimEx(""), "");
  // The text is unescaped in a single pass, so "&amp;amp;" becomes "&amp;" and not "&". Unknown
  // names, numeric forms and names without a semicolon stay as they are, as does a lone "&".
  struct Html {
    const char* in;
    const char* out;
  } html[] = {
      {"&lt;b&gt; &amp;amp; &copy;", "<b> &amp; &copy;"},
      {"&quot;q&quot;", "\"q\""},
      {"&&lt;", "&<"},
      {"&#60; &lt", "&#60; &lt"},
      {"&", "&"},
      {"加&gt;速", "加>速"},
  };
  for (const auto& h : html) EXPECT_EQ(NSStringX::stringByReplacingHtmlEscape(h.in), h.out) << h.in;
}

// ---- tests and counts

TEST(NSStringX, TestsAndCounts) {
  // Four parts of 0 to 255 must fill the whole text, so a space at either end is enough to fail.
  struct Ip {
    const char* text;
    bool ip;
  } ips[] = {{"192.168.1.1", true}, {"0.0.0.0", true},   {"255.255.255.255", true}, {"256.1.1.1", false},
             {"1.2.3", false},      {" 1.2.3.4", false}, {"1.2.3.4 ", false},       {"1.2.3.4.5", false},
             {"1234.1.1.1", false}, {"a.b.c.d", false},  {"", false}};
  for (const auto& c : ips) EXPECT_EQ(NSStringX::isIP(c.text), c.ip) << c.text;

  // Blanks around the number are accepted, as in " -7\n", but not within it. The whole text must
  // be used up, so "12a" fails, and a sign alone is no number. Each integer here also passes as a
  // float.
  struct Number {
    const char* text;
    bool pureInt, pureFloat;
  } numbers[] = {{"42", true, true},    {" -7\n", true, true}, {"3.5", false, true}, {"1e3", false, true},
                 {"12a", false, false}, {"", false, false},    {"  ", false, false}, {"+", false, false},
                 {".5", false, true},   {"5.", false, true},   {"1 2", false, false}};
  for (const auto& c : numbers) {
    EXPECT_EQ(NSStringX::isPureInt(c.text), c.pureInt) << c.text;
    EXPECT_EQ(NSStringX::isPureFloat(c.text), c.pureFloat) << c.text;
  }

  // A match needs one text to contain the other, in either direction: "movie.cn" holds "movie",
  // and "a movie.srt" holds it too. Two empty texts match, an empty and a filled one do not.
  struct Sub {
    const char* a;
    const char* b;
    bool matched;
  } subs[] = {{"movie", "movie", true}, {"movie.cn", "movie", true}, {"movie", "a movie.srt", true},
              {"abc", "abd", false},    {"", "", true},              {"", "x", false},
              {"加速", "加速字幕", true}, {"ab", "cd", false}};
  for (const auto& c : subs) EXPECT_EQ(NSStringX::isSubTitleMatched(c.a, c.b), c.matched) << c.a << "/" << c.b;

  // A run of ASCII letters and digits counts once and each other character counts by itself.
  // "hello", the space and "world" make 3. In "a1-b2, c" the three runs, the dash, the comma and
  // the space make 6.
  EXPECT_EQ(NSStringX::wordsCount("hello world"), 3);
  EXPECT_EQ(NSStringX::wordsCount("中文ab"), 3);
  EXPECT_EQ(NSStringX::wordsCount("a1-b2, c"), 6);
  EXPECT_EQ(NSStringX::wordsCount(""), 0);
  // Counts the non-zero bytes of the UTF-16 form: one for an ASCII letter, two for each Chinese
  // character here, so "中文a" gives 2 + 2 + 1 = 5.
  EXPECT_EQ(NSStringX::lengthOfASCIIEncoding("ab"), 2u);
  EXPECT_EQ(NSStringX::lengthOfASCIIEncoding("中文a"), 5u);
  EXPECT_EQ(NSStringX::lengthOfASCIIEncoding("Ā"), 1u) << "U+0100 has one non-zero byte";
}

// ---- links

TEST(NSStringX, LinkClassification) {
  struct Case {
    const char* text;
    bool url, magnet, ftp, http, itms, torrent, emule, store, multipart;
  } cases[] = {
      //                                                url    mag    ftp    http   itms   bt     ed2k   store  7z/r
      {"http://example.com/a.zip",                      true,  false, false, true,  false, false, false, false, false},
      {"HTTPS://Example.COM",                           true,  false, false, true,  false, false, false, false, false},
      {"ftp://files.example.org/x.7z.001",              true,  false, true,  false, false, false, false, false, true},
      {"MAGNET:?xt=urn:btih:abc",                       true,  true,  false, false, false, false, false, false, false},
      {"itms-services://?action=download",              true,  false, false, false, true,  false, false, false, false},
      {"itms-apps://apps/app/id1",                      true,  false, false, false, false, false, false, true,  false},
      {"https://apps.velnoria-store.test/cn/app/id42",  true,  false, false, true,  false, false, false, true,  false},
      {"httpx://apps.velnoria-store.test/app/",         true,  false, false, false, false, false, false, true,  false},
      {"https://other.example.com/app/id42",            true,  false, false, true,  false, false, false, false, false},
      {"ed2k://|file|a.avi|12|ABCD|/",                  false, false, false, false, false, false, true,  false, false},
      {"ED2K://%7Cfile%7Ca.avi%7C1%7CAB%7C/",           true,  false, false, false, false, false, true,  false, false},
      {"a.torrent",                                     false, false, false, false, false, true,  false, false, false},
      {"www.example.com",                               true,  false, false, false, false, false, false, false, false},
      {"192.168.1.1",                                   true,  false, false, false, false, false, false, false, false},
      {"see http://example.com",                        true,  false, false, false, false, false, false, false, false},
      {"xyz://a.b/c d?e=f",                             true,  false, false, false, false, false, false, false, false},
      {"a.r01",                                         false, false, false, false, false, false, false, false, true},
      {"a.7z",                                          false, false, false, false, false, false, false, false, true},
      {"just words",                                    false, false, false, false, false, false, false, false, false},
      {"",                                              false, false, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSStringX::isURLValidation(c.text), c.url) << c.text;
    EXPECT_EQ(NSStringX::isMagnetUrl(c.text), c.magnet) << c.text;
    EXPECT_EQ(NSStringX::isFtpUrl(c.text), c.ftp) << c.text;
    EXPECT_EQ(NSStringX::isHttpUrl(c.text), c.http) << c.text;
    EXPECT_EQ(NSStringX::isItmsServicesUrl(c.text), c.itms) << c.text;
    EXPECT_EQ(NSStringX::isBtTorrent(c.text), c.torrent) << c.text;
    EXPECT_EQ(NSStringX::isEmule(c.text), c.emule) << c.text;
    EXPECT_EQ(NSStringX::isAppStoreLink(c.text), c.store) << c.text;
    EXPECT_EQ(NSStringX::isMultiPartZip(c.text), c.multipart) << c.text;
  }
  auto found = NSStringX::detectorUrlCheckingResult("a http://x.org b www.y.com");
  ASSERT_TRUE(found);
  // Asserted before the elements are read by index, and the casts are checked next, before they
  // are dereferenced.
  ASSERT_EQ(found->count(), 2u);
  ASSERT_TRUE(cast<NSTextCheckingResult>(found->objectAtIndex(0)) && cast<NSTextCheckingResult>(found->objectAtIndex(1)));
  EXPECT_EQ(cast<NSTextCheckingResult>(found->objectAtIndex(0))->range(), NSMakeRange(2, 12));
  EXPECT_EQ(cast<NSTextCheckingResult>(found->objectAtIndex(1))->URL(), "http://www.y.com");
  EXPECT_EQ(NSStringX::detectorUrlCheckingResult("nothing")->count(), 0u);
}

TEST(NSStringX, LinkRewriting) {
  // The link ends at the first space. At the very start of the text the scheme matches in either
  // case, so "MAGNET:?xt=1" is returned with its spelling unchanged.
  struct Magnet {
    const char* text;
    optional<string> first;
  } magnets[] = {
      {"magnet:?xt=1 rest", "magnet:?xt=1"},
      {"MAGNET:?xt=1", "MAGNET:?xt=1"},
      {"see magnet:?xt=2&dn=a b", "magnet:?xt=2&dn=a"},
      {"see MAGNET:?xt=2", nullopt},  // inside the text only the exact case is found
      {"none", nullopt},
  };
  for (const auto& m : magnets) EXPECT_EQ(NSStringX::subStringForFirstMagnet(m.text), m.first) << m.text;

  // Spaces are removed from the name, size and hash fields and the prefix is written in lower
  // case, while what follows the hash is copied as it is, as with "/x|y". All three fields must be
  // closed by a "|", or the link is returned untouched.
  struct Emule {
    const char* in;
    const char* out;
  } emules[] = {
      {"ed2k://|file|name| 12 34 | AB CD |/", "ed2k://|file|name|1234|ABCD|/"},
      {"ED2K://|FILE|a b|1|h|/x|y", "ed2k://|file|ab|1|h|/x|y"},
      {"ed2k://|file|名 字|1 2|h|/", "ed2k://|file|名字|12|h|/"},
      {"ed2k://|file|name|12", "ed2k://|file|name|12"},  // a "|" missing: unchanged
      {"ed2k://|file|", "ed2k://|file|"},
      {"http://a|b|c|d", "http://a|b|c|d"},
  };
  for (const auto& e : emules) EXPECT_EQ(NSStringX::fixEmulelink(e.in), e.out) << e.in;

  // For a split archive the name keeps its folder and loses the whole ending, and the ending
  // starts with a dot, so joining the two gives the path back: "dir/a" and ".7z.001". For other
  // files the name is the last path component with its extension, and the ending comes without the
  // dot, or empty if there is none.
  struct Zip {
    const char* text;
    const char* name;
    const char* exp;
  } zips[] = {
      {"dir/a.7z.001", "dir/a", ".7z.001"},
      {"a.r01", "a", ".r01"},
      {"a.7z", "a", ".7z"},
      {"dir/a.zip", "a.zip", "zip"},
      {"noext", "noext", ""},
  };
  for (const auto& z : zips) {
    EXPECT_EQ(NSStringX::zipFileName(z.text), z.name) << z.text;
    EXPECT_EQ(NSStringX::zipFileExp(z.text), z.exp) << z.text;
  }
}
