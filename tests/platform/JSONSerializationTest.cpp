/*
 * Pins down which JSON texts the serializer reads and writes, and which it refuses. Two helpers
 * wrap text into data and back, so the tests compare strings with value trees built by hand.
 * Reading is checked for types, strict syntax, nesting depth and truncated input; writing for its
 * exact output, and for agreement between the writer and the validity check.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/Foundation.h"

using namespace platform;

namespace {
// Gives an empty Id on failure. By default no fragments are allowed, so a lone scalar fails too.
Id read(const std::string& text, unsigned options = 0, std::shared_ptr<NSError>* error = nullptr) {
  return NSJSONSerialization::JSONObjectWithDataOptionsError(*NSData::make(text), options, error);
}
std::string write(const Id& v, unsigned options = 0) {
  auto data = NSJSONSerialization::dataWithJSONObjectOptionsError(v, options);
  // The marker is not valid JSON, so it cannot be mistaken for something the writer produced.
  return data ? data->toString() : "<fail>";
}
}  // namespace

TEST(NSJSONSerialization, ReadsValueTrees) {
  // The third number is 2^64 - 1, which does not fit a signed 64-bit integer and must come back
  // without loss.
  Id v = read(R"({"a":[1,-2,18446744073709551615,2.5,true,null,"加\u901f\n"],"b":{},"c":""})");
  ASSERT_TRUE(v);
  Id expected = dict({{"a", arr({num(1), num(-2), num(18446744073709551615ULL), num(2.5), num(true), NSNull::null(),
                                 str("加速\n")})},
                      {"b", dict()},
                      {"c", str("")}});
  ASSERT_TRUE(NSObjectEqual(v, expected)) << v->description();
  EXPECT_TRUE(cast<NSNumber>(cast<NSArray>(cast<NSDictionary>(v)->objectForKey("a"))->objectAtIndex(4))->isBool());
  EXPECT_TRUE(cast<NSMutableDictionary>(v)) << "containers come back mutable";
  EXPECT_TRUE(read("\xEF\xBB\xBF[1]")) << "a byte-order mark is skipped";
  ASSERT_TRUE(cast<NSArray>(read(R"(["a\u0000b"])")));
  // The explicit length 3 is needed: built from the bare literal, the expected string would end at
  // the NUL and be just "a".
  EXPECT_EQ(stringValue(cast<NSArray>(read(R"(["a\u0000b"])"))->objectAtIndex(0)), std::string("a\0b", 3));
}

TEST(NSJSONSerialization, ScalarsOnlyWithTheOption) {
  EXPECT_FALSE(read("42"));
  EXPECT_TRUE(NSObjectEqual(read("42", NSJSONReadingFragmentsAllowed), num(42)));
  EXPECT_TRUE(NSObjectEqual(read("\"x\"", NSJSONReadingFragmentsAllowed), str("x")));
  EXPECT_TRUE(isNSNull(read(" null ", NSJSONReadingFragmentsAllowed)));
  EXPECT_EQ(write(str("x")), "<fail>");
  EXPECT_EQ(write(str("x"), NSJSONWritingFragmentsAllowed), "\"x\"");
}

TEST(NSJSONSerialization, MalformedInputFailsWithAnError) {
  using namespace std::string_literals;
  // Texts with a NUL inside need an explicit length or the s suffix, since conversion from a plain
  // literal would cut them there and test something else. The balanced run of kMaxDepth + 1
  // brackets is well formed apart from its depth.
  const std::string cases[] = {
      "",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "[1] x",
      "[1][2]",
      "// c\n[1]",
      "['a']",
      "{a:1}",
      "[NaN]",
      "[Infinity]",
      "[\"\\x\"]",
      "[\"\xC3\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\"]",
      "\xFF",
      "[1e99999]",
      std::string(100000, '['),
      std::string(NSJSONSerialization::kMaxDepth + 1, '[') + std::string(NSJSONSerialization::kMaxDepth + 1, ']'),
      std::string(50000, '{') ,
      "[" + std::string(100000, '1') + "e]",
      // Numbers as RFC 8259 writes them, and nothing else.
      "[01]",
      "[-01]",
      "[+1]",
      "[1.]",
      "[.5]",
      "[1.e5]",
      "[1e]",
      "[1e+]",
      "[-]",
      "[-a]",
      "00",
      // Raw control characters inside strings.
      "[\"a\tb\"]",
      "[\"a\nb\"]",
      std::string("[\"a\0b\"]", 7),
      "{\"k\x1f\":1}",
      // A member named twice in one object, at any depth.
      R"({"k":1,"k":2})",
      R"({"errno":1,"errno":0})",
      R"([{"a":{"b":1,"c":{},"b":1}}])",
      // Bytes after a NUL, which JsonCpp takes for the end of the text.
      "123\0"s,
      "[1]\0[2]"s,
      "{}\0"s,
      // Comments anywhere, inside objects too.
      "{/* c */\"a\":1}",
      "{\"a\":1 // c\n}",
      "{\"a\":/* c */1}",
      "[1,/* c */2]",
  };
  // Fragments are allowed here so that scalars such as 00 fail for their syntax, not for being
  // scalars. The error is declared inside the loop, so one left by an earlier case cannot satisfy
  // the check. Messages show 40 characters because some inputs are 100000 long.
  for (const auto& text : cases) {
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(read(text, NSJSONReadingFragmentsAllowed, &error)) << text.substr(0, 40);
    ASSERT_TRUE(error) << text.substr(0, 40);
    EXPECT_EQ(error->code(), NSJSONSerialization::kErrorCode);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
  }
  EXPECT_TRUE(NSObjectEqual(read(R"([{"a":1},{"a":2}])"), arr({dict({{"a", num(1)}}), dict({{"a", num(2)}})})))
      << "one name in two objects is no repetition";
  // Puts a floor under the limit: with kMaxDepth lowered to 99, these 100 levels would be one too
  // many and be refused.
  const std::string deepButAllowed = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(read(deepButAllowed));
  EXPECT_TRUE(NSObjectEqual(read(R"([0,-0,10,0.5,-1.5e-3,1E+2,2e0,"a/b\t\u001f","x\u007f"])"),
                            arr({num(0), num(0), num(10), num(0.5), num(-1.5e-3), num(100.0), num(2.0), str("a/b\t\x1f"),
                                 str("x\x7f")})))
      << "what RFC 8259 allows still reads: numbers, escaped control characters, DEL and \"/\" in strings";
}

TEST(NSJSONSerialization, InputCutAtEveryPointNeverCrashes) {
  const std::string text = R"({"errno":0,"list":[{"id":1,"name":"加速","v":-1.5e3,"ok":true,"n":null}]})";
  // The outer object closes with the very last byte, so no shorter prefix can be complete. The
  // loop starts with empty text and stops before the full length, which is read separately below.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    // A cut inside a multi-byte character is not UTF-8; every other cut is unfinished JSON.
    EXPECT_FALSE(read(text.substr(0, cut))) << cut;
  }
  EXPECT_TRUE(read(text));
}

TEST(NSJSONSerialization, WritesAndRefusesWhatJSONCannotHold) {
  Id tree = dict({{"b", arr({num(1), num(2.5), num(true), NSNull::null()})}, {"a", str("加\"/")}});
  // Keys come out sorted, although b was given first. The slash and the non-ASCII character are
  // written as they are, and the quote is escaped.
  EXPECT_EQ(write(tree), R"({"a":"加\"/","b":[1,2.5,true,null]})");
  EXPECT_TRUE(NSObjectEqual(read(write(tree)), tree));
  EXPECT_NE(write(tree, NSJSONWritingPrettyPrinted).find('\n'), std::string::npos);

  std::shared_ptr<NSError> error;
  // NaN and infinity have no JSON notation; dates, data and plain objects have no JSON type; the
  // null Id has no value at all; and \xC3 alone is an unfinished UTF-8 sequence.
  const Id bad[] = {arr({num(std::nan(""))}), arr({num(HUGE_VAL)}), arr({NSDate::date()}),
                    arr({NSData::make(std::string("x"))}), arr({std::make_shared<NSObject>()}), nullptr,
                    arr({str("\xC3")})};
  for (const Id& v : bad) {
    EXPECT_FALSE(NSJSONSerialization::dataWithJSONObjectOptionsError(v, 0, &error));
    EXPECT_TRUE(error);
    // The check must agree with the writer, so that callers can ask first instead of handling an
    // error.
    EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(v));
  }
  EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(tree));
}
