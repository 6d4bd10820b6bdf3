/*
 * Checks the platform layer's value types and the text coding that stores them: equality, number
 * and text conversion, UTF-16 lengths, array searches and removals, and encoding to text and back.
 * Each test builds its values inline and shares no state with the others. Equality by value
 * carries the round trip test too, since the decoded tree is compared with the one that was
 * encoded.
 */
#include <gtest/gtest.h>

#include "platform/Foundation.h"
#include "platform/core/PropertyCoding.h"

using namespace platform;

TEST(Values, EqualityIsByValueForValuesAndByIdentityForObjects) {
  EXPECT_TRUE(NSObjectEqual(str("a"), str("a")));
  EXPECT_FALSE(NSObjectEqual(str("a"), str("b")));
  EXPECT_TRUE(NSObjectEqual(num(1), num(1.0)));
  EXPECT_TRUE(NSObjectEqual(num(1), num(1ULL)));
  // Both have the same 64 bits, all ones, so the comparison has to heed the sign and not just the
  // raw bits.
  EXPECT_FALSE(NSObjectEqual(num(-1), num(18446744073709551615ULL)));
  EXPECT_TRUE(NSObjectEqual(arr({str("a"), num(2)}), arr({str("a"), num(2)})));
  EXPECT_TRUE(NSObjectEqual(dict({{"k", str("v")}}), dict({{"k", str("v")}})));
  EXPECT_FALSE(NSObjectEqual(std::make_shared<NSObject>(), std::make_shared<NSObject>()));
  EXPECT_TRUE(isNSNull(NSNull::null()));
  EXPECT_FALSE(isNSNull(nullptr));
  EXPECT_FALSE(isNSNull(str("")));
}

TEST(Values, NumbersConvertAsThePlatformDoes) {
  EXPECT_EQ(NSNumber::make(3.75)->intValue(), 3);
  EXPECT_EQ(NSNumber::make(true)->stringValue(), "1");
  EXPECT_EQ(NSNumber::make(0.1)->stringValue(), "0.1");
  EXPECT_EQ(NSNumber::make(18446744073709551615ULL)->stringValue(), "18446744073709551615");
  // A value too large for the type is held at its maximum instead of wrapping.
  EXPECT_EQ(NSNumber::make(1e300)->longLongValue(), INT64_MAX);
  EXPECT_TRUE(boolValue(str("YES")));
  EXPECT_FALSE(boolValue(str("no")));
  EXPECT_EQ(integerValue(str("42abc")), 42);
}

TEST(Values, TextLengthsCountUtf16Units) {
  EXPECT_EQ(NSString::make("abc")->length(), 3u);
  EXPECT_EQ(NSString::make("加速")->length(), 2u);
  // The emoji lies beyond U+FFFF and takes a surrogate pair, so the length is 1 + 2 = 3.
  EXPECT_EQ(NSString::make("a😀")->length(), 3u);
  // The a is unit 0, 加 is unit 1 and the emoji units 2 and 3, so three units from 1 take both
  // characters whole.
  EXPECT_EQ(text::utf16Substring("a加😀b", 1, 3), "加😀");
  EXPECT_EQ(text::utf16Substring("abc", 5, 1), "");
  EXPECT_FALSE(text::isValidUtf8("\xC3"));
}

TEST(Values, MutableArrayRemovalByEqualityAndIdentity) {
  auto a = NSMutableArray::make({num(1), num(2), num(1), num(3)});
  // Every equal element goes, the 1 at index 2 as well as the one passed in.
  a->removeObject(a->objectAtIndex(0));
  EXPECT_TRUE(NSObjectEqual(a, arr({num(2), num(3)})));
  auto x = str("x");
  auto b = NSMutableArray::make({x, str("x")});
  // The second string is equal but another object, so it stays.
  b->removeObjectIdenticalTo(x);
  EXPECT_EQ(b->count(), 1u);
  b->removeObjectAtIndex(7);  // out of range: nothing happens
  EXPECT_EQ(b->count(), 1u);
}

TEST(Values, ArraySearchesAndTextSearchesShareOneNotFound) {
  auto x = str("x");
  auto a = NSArray::make({num(1), x});
  EXPECT_EQ(a->indexOfObject(str("x")), 1u);
  EXPECT_EQ(a->indexOfObjectIdenticalTo(x), 1u);
  EXPECT_EQ(a->indexOfObject(num(2)), NSNotFound);
  EXPECT_EQ(a->indexOfObjectIdenticalTo(str("x")), NSNotFound);
  EXPECT_EQ(NSNotFound, static_cast<std::size_t>(INT64_MAX)) << "the platform's largest signed integer";
  EXPECT_FALSE(a->containsObject(num(2)));
}

TEST(PropertyCoding, RoundTripKeepsEveryKind) {
  Id tree = dict({{"s", str("加速 \"q\"")},
                  {"i", num(-5)},
                  {"u", num(18446744073709551615ULL)},
                  {"r", num(2.5)},
                  {"b", num(true)},
                  {"d", NSData::make(std::string("\0\xff", 2))},
                  {"t", NSDate::dateWithTimeIntervalSince1970(1.5)},
                  {"a", arr({NSNull::null(), arr()})},
                  {"$m", dict()}});
  auto text = coding::encode(tree);
  ASSERT_TRUE(text);
  Id back = coding::decode(*text);
  ASSERT_TRUE(back);
  ASSERT_TRUE(NSObjectEqual(tree, back));
  // Numbers compare equal across kinds, as 1 and 1.0 do, so whether the boolean is still one is
  // asked separately.
  EXPECT_TRUE(cast<NSNumber>(cast<NSDictionary>(back)->objectForKey("b"))->isBool());
}

TEST(PropertyCoding, ObjectsThatCannotBeStoredAreRefused) {
  EXPECT_FALSE(coding::encode(arr({std::make_shared<NSObject>()})));
  EXPECT_EQ(coding::deepCopy(dict({{"o", std::make_shared<NSObject>()}})), nullptr);
}

TEST(PropertyCoding, MalformedTextIsAnErrorNotACrash) {
  const char* cases[] = {
      "", "{", "[]", "{\"s\":1}", "{\"q\":1}", "{\"a\":[{\"s\":\"x\"},{}]}", "{\"d\":\"@@@\"}",
      "{\"s\":\"a\",\"i\":1}", "{\"m\":{\"k\":{\"i\":\"1\"}}}", "{\"i\":1e400}",
  };
  for (const char* c : cases) {
    std::string err;
    EXPECT_EQ(coding::decode(c, &err), nullptr) << c;
    EXPECT_FALSE(err.empty()) << c;
  }
  std::string deep;
  // These are 2000 nested arrays that are never closed; the decoder must answer null and not
  // exhaust the stack.
  for (int i = 0; i < 2000; ++i) deep += "{\"a\":[";
  EXPECT_EQ(coding::decode(deep), nullptr);
}
