/*
 * Checks ZjJsonValue, a JSON value that is built member by member or filled by parse, then read
 * through typed getters or written back with toString. One rule runs through the cases: an absent
 * member or element behaves like the JSON value true, so it reads as 1 and writes as "true\n". A
 * failed parse leaves null, whose members are absent too, so the error code of a broken reply
 * reads as 1 and not as 0. Getters that return a whole value hand back a copy, which the tests
 * hold in an owning Handle. The cases are independent and build their own values.
 */
#include "zjexternal/src/ZjJsonValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace {

using Handle = std::unique_ptr<ZjJsonValue>;

// Arrays nested to the given depth, with nothing inside: nested(2) is "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ZjJsonValue, BuiltObjectsWriteCompactWithMembersInNameOrderAndOneLineFeed) {
  ZjJsonValue v(0);
  // A null value answers yes to both questions because it can still become either one. The first
  // set call turns it into an object, and a first append would turn it into an array.
  EXPECT_TRUE(v.isArray());
  EXPECT_TRUE(v.isObject());
  EXPECT_FALSE(v.isMember("a"));
  v.setString("b", "x");
  v.setInt("a", 1);
  EXPECT_EQ(v.toString(), "{\"a\":1,\"b\":\"x\"}\n");

  ZjJsonValue list(6);
  list.append(ZjJsonValue("one"));
  ZjJsonValue inner(0);
  // This is 2^53 + 1, which a double cannot hold. It would come back as ...992 if the value passed
  // through floating point on the way in or out.
  inner.setInt64("uid", 9007199254740993LL);
  inner.setCString("B", "é");
  list.append(inner);
  v.setValue("list", list);
  // The copy is taken before "self" is added, so the inner object has no "self" of its own. It
  // also keeps "a" as 1 when the next line changes the outer one to -2.
  v.setValue("self", v);  // a copy of what it held before
  v.setInt("a", -2);      // replaces
  EXPECT_EQ(v.toString(),
            "{\"a\":-2,\"b\":\"x\",\"list\":[\"one\",{\"B\":\"é\",\"uid\":9007199254740993}],"
            "\"self\":{\"a\":1,\"b\":\"x\",\"list\":[\"one\",{\"B\":\"é\",\"uid\":9007199254740993}]}}\n");
  EXPECT_EQ(v.size(), 4);
  EXPECT_EQ(list.size(), 2);
  EXPECT_TRUE(Handle(v.getMember("a"))->isInt());  // integers set through the wrapper are signed

  ZjJsonValue escaped(0);
  escaped.setString("t", std::string("q\"b\\n\n\x01", 7));
  EXPECT_EQ(escaped.toString(), "{\"t\":\"q\\\"b\\\\n\\n\\u0001\"}\n");
  EXPECT_EQ(ZjJsonValue(6).toString(), "[]\n");
  EXPECT_EQ(ZjJsonValue(7).toString(), "{}\n");
  EXPECT_EQ(ZjJsonValue(0).toString(), "null\n");
}

TEST(ZjJsonValue, AMembersTextIsWhatItsHandleWouldWrite) {
  ZjJsonValue v(0);
  ASSERT_TRUE(v.parse(R"({"data":[{"b":"é","a":1}],"msg":"ok","n":null,"o":{}})"));
  for (const char* name : {"data", "msg", "n", "o", "absent"}) {
    SCOPED_TRACE(name);
    // The temporary Handle owns the copy until the end of the statement, long enough for toString
    // to return its text.
    EXPECT_EQ(v.getMemberText(name), Handle(v.getMember(name))->toString());
  }
  EXPECT_EQ(v.getMemberText("data"), "[{\"a\":1,\"b\":\"é\"}]\n");
  EXPECT_EQ(v.getMemberText("absent"), "true\n");
  EXPECT_EQ(ZjJsonValue(6).getMemberText("data"), "true\n") << "an array has no members";
}

TEST(ZjJsonValue, ElementsAndAbsentElements) {
  ZjJsonValue list(6);
  ZjJsonValue one(0);
  one.setInt("n", 1);
  list.append(one);
  list.append(ZjJsonValue("two"));
  EXPECT_EQ(list.size(), 2);
  Handle first(list.getAt(0));
  EXPECT_EQ(first->getInt("n"), 1);
  first->setInt("n", 5);  // a copy: the list keeps its element
  EXPECT_EQ(Handle(list.getAt(0))->getInt("n"), 1);
  EXPECT_TRUE(Handle(list.getAt(1))->isString());
  // Index 2 is one past the end, 5 lies well beyond it and -1 is below the range. An absent
  // element differs from null here: it is neither array nor object, so code can't mistake it for
  // an empty container.
  for (int32_t index : {2, 5, -1}) {
    Handle absent(list.getAt(index));
    EXPECT_FALSE(absent->isArray()) << index;
    EXPECT_FALSE(absent->isObject()) << index;
    EXPECT_FALSE(absent->isInt()) << index;
    EXPECT_FALSE(absent->isString()) << index;
    EXPECT_EQ(absent->size(), 0) << index;
    EXPECT_EQ(absent->toString(), "true\n") << index;
  }
  EXPECT_EQ(Handle(ZjJsonValue(0).getAt(0))->toString(), "true\n");
  EXPECT_EQ(Handle(one.getAt(0))->toString(), "true\n") << "an object has no elements";
}

// What every getter reads for each kind of member value, absent included: JsonCpp's
// conversions where it has one, and the absent member's true where it has none.
TEST(ZjJsonValue, GettersReadWrongTypesAsAnAbsentMember) {
  // Each row gives one value and the result of each getter. 2147483648 does not fit in 32 bits, so
  // getInt falls back to 1 while getInt64 reads it exactly. Fractions are cut toward zero, as -2.5
  // giving -2 shows. A member that is present but null reads as 0 and "", unlike an absent one,
  // which reads as 1 and "true". getIntWithDefault is stricter than getInt: it takes integers
  // within 32 bits and returns the default for the rest, even for 1.5 or false.
  struct Case {
    const char* json;  // the member's value; null pointer: no member
    int32_t i;
    int64_t i64;
    double d;
    bool b;
    std::string s;
    int32_t withDefault;  // getIntWithDefault(name, -7)
  } cases[] = {
      {nullptr, 1, 1, 1.0, true, "true", -7},
      {"0", 0, 0, 0.0, false, "0", 0},
      {"-1", -1, -1, -1.0, true, "-1", -1},
      {"2147483647", 2147483647, 2147483647, 2147483647.0, true, "2147483647", 2147483647},
      {"2147483648", 1, 2147483648LL, 2147483648.0, true, "2147483648", -7},
      {"-5000000000", 1, -5000000000LL, -5e9, true, "-5000000000", -7},
      {"18446744073709551615", 1, 1, 18446744073709551615.0, true, "18446744073709551615", -7},
      {"1.5", 1, 1, 1.5, true, "1.5", -7},
      {"-2.5", -2, -2, -2.5, true, "-2.5", -7},
      {"1e20", 1, 1, 1e20, true, "1e+20", -7},
      {"\"0\"", 1, 1, 1.0, true, "0", -7},
      {"\"12abc\"", 1, 1, 1.0, true, "12abc", -7},
      {"true", 1, 1, 1.0, true, "true", -7},
      {"false", 0, 0, 0.0, false, "false", -7},
      {"null", 0, 0, 0.0, false, "", -7},
      {"[1]", 1, 1, 1.0, true, "true", -7},
      {"{\"a\":1}", 1, 1, 1.0, true, "true", -7},
  };
  for (const Case& c : cases) {
    ZjJsonValue v(0);
    ASSERT_TRUE(v.parse(c.json ? std::string("{\"m\":") + c.json + "}" : "{}")) << c.json;
    // A std::string can't be made from a null pointer, so the row without a member needs a label
    // of its own.
    const std::string label = c.json ? c.json : "(absent)";
    EXPECT_EQ(v.isMember("m"), c.json != nullptr) << label;
    EXPECT_EQ(v.getInt("m"), c.i) << label;
    EXPECT_EQ(v.getInt64("m"), c.i64) << label;
    EXPECT_DOUBLE_EQ(v.getDouble("m"), c.d) << label;
    EXPECT_EQ(v.getBool("m"), c.b) << label;
    EXPECT_EQ(v.getString("m"), c.s) << label;
    EXPECT_EQ(v.getIntWithDefault("m", -7), c.withDefault) << label;
  }
}

TEST(ZjJsonValue, MemberTypesAreNumberedAsTheConstructorNumbersThem) {
  ZjJsonValue object(0);
  ASSERT_TRUE(object.parse(R"({"null":null,"int":-3,"big":18446744073709551615,"real":0.5,"text":"t",)"
                           R"("yes":true,"list":[1],"object":{"a":1},"intOnce":1.0})"));
  // The type follows from how the number is written and its size: 18446744073709551615 is too
  // large for a signed 64-bit integer and gets 2, while 1.0 stays a real, 3, although it is whole.
  // Absent members give -1, which can't clash with the types 0 to 7.
  const std::pair<const char*, int32_t> cases[] = {{"null", 0},  {"int", 1},    {"big", 2},    {"real", 3},
                                                   {"text", 4},  {"yes", 5},    {"list", 6},   {"object", 7},
                                                   {"intOnce", 3}, {"absent", -1}, {"", -1}};
  for (const auto& [name, type] : cases) EXPECT_EQ(object.getMemberType(name), type) << name;
}

TEST(ZjJsonValue, MembersOfThingsThatAreNotObjects) {
  ZjJsonValue text("abc");
  ZjJsonValue list(6);
  // An int argument picks the type and not the content, so this is an integer value, not the
  // number 1.
  ZjJsonValue number(1);
  for (ZjJsonValue* v : {&text, &list, &number}) {
    const std::string before = v->toString();
    EXPECT_FALSE(v->isMember("a"));
    EXPECT_EQ(v->getInt("a"), 1);
    EXPECT_EQ(v->getString("a"), "true");
    EXPECT_STREQ(v->getCString("a"), "");
    EXPECT_EQ(Handle(v->getMember("a"))->toString(), "true\n");
    EXPECT_EQ(v->getMemberType("a"), -1);
    v->setInt("a", 1);  // nothing happens: only null and objects take members
    v->setString("a", "x");
    EXPECT_EQ(v->toString(), before);
  }
  ZjJsonValue object(7);
  object.append(ZjJsonValue("x"));  // only null and arrays take elements
  EXPECT_EQ(object.toString(), "{}\n");
  ZjJsonValue fresh(0);
  fresh.append(ZjJsonValue("x"));
  EXPECT_EQ(fresh.toString(), "[\"x\"]\n");

  EXPECT_TRUE(ZjJsonValue(1).isInt());
  // Type 2, the unsigned integer, does not count as isInt either.
  for (int type : {0, 2, 3, 4, 5, 6, 7}) EXPECT_FALSE(ZjJsonValue(type).isInt()) << type;
  EXPECT_TRUE(ZjJsonValue(4).isString());
  EXPECT_EQ(ZjJsonValue(99).toString(), "null\n");
  EXPECT_EQ(ZjJsonValue(static_cast<const char*>(nullptr)).toString(), "\"\"\n");
  EXPECT_FALSE(ZjJsonValue(0).isMember(static_cast<const char*>(nullptr)));
}

TEST(ZjJsonValue, CStringsLiveInTheValue) {
  ZjJsonValue v(0);
  ASSERT_TRUE(v.parse("{\"sid\":\"s-1\",\"n\":5}"));
  // The pointer refers to text held by the value, not to a fresh copy, so it must not be used
  // after v is gone. Unlike getString, getCString converts nothing: the number 5 below gives ""
  // rather than "5".
  const char* sid = v.getCString("sid");
  v.setInt("other", 1);  // other members may change
  EXPECT_STREQ(sid, "s-1");
  EXPECT_EQ(sid, v.getCString("sid"));
  EXPECT_STREQ(v.getCString("n"), "");
  EXPECT_STREQ(v.getCString("absent"), "");
}

TEST(ZjJsonValue, TextsOfOtherEncodingsPassThroughByteForByte) {
  // GB 18030 bytes (not UTF-8): read and written as they are, not escaped or replaced.
  const std::string name = "\xd5\xc5\xc8\xfd\x81\x30\x81\x30";
  const std::string reply = "{\"nickName\":\"" + name + "\",\"userId\":1}";
  ZjJsonValue v(0);
  ASSERT_TRUE(v.parse(reply));
  EXPECT_EQ(v.getString("nickName"), name);
  // The round trip can match exactly because the reply is already compact and its members are in
  // name order. Only the line feed is added.
  EXPECT_EQ(v.toString(), reply + "\n");
  ZjJsonValue built(0);
  built.setString("n", name);
  EXPECT_EQ(built.toString(), "{\"n\":\"" + name + "\"}\n");
}

TEST(ZjJsonValue, ParsingAcceptsCommentsAndAnyTopValue) {
  ZjJsonValue v(0);
  EXPECT_TRUE(v.parse("// answer\n{\"errorCode\":0 /* ok */}"));
  EXPECT_EQ(v.getIntWithDefault("errorCode", -1), 0);
  EXPECT_EQ(v.toString(), "{\"errorCode\":0}\n");
  EXPECT_TRUE(v.parse("{\"errorCode\":0}\r\n\t // done\n")) << "blanks and comments may follow the value";
  // Each parse replaces the whole previous value, so one object can be reused for texts of
  // different kinds.
  EXPECT_TRUE(v.parse("42"));
  EXPECT_TRUE(v.isInt());
  EXPECT_TRUE(v.parse("\"text\""));
  EXPECT_TRUE(v.isString());
  EXPECT_TRUE(v.parse("{\"errorCode\":3}"));
  EXPECT_EQ(v.getInt("errorCode"), 3);
  EXPECT_EQ(v.getInt("result"), 1) << "a reply without the member reads as failure 1";
}

// No malformed answer reads as a success: a member named twice, anything after the value (a NUL
// byte first) or a number JsonCpp alone would read as 0 makes the text malformed.
TEST(ZjJsonValue, MalformedAnswersNeverReadAsSuccess) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of a literal. Without it the string would end at the NUL
  // byte, and "42\0" would be tested as plain "42", which is valid.
  const std::string malformed[] = {
      R"({"errorCode":1,"errorCode":0})",
      R"({"vip":{"type":2,"type":0},"errorCode":0})",
      R"({"errorCode":-})",
      R"({"errorCode":00})",
      R"({"errorCode":+0})",
      "{\"errorCode\":3}\0{\"errorCode\":0}"s,
      "42\0"s,
      "{\"errorCode\":0} /* done */\0"s,
  };
  for (const auto& text : malformed) {
    ZjJsonValue v(0);
    EXPECT_FALSE(v.parse(text)) << text.c_str();
    // The failed parse has left null, so errorCode is absent and reads as 1, even where the text
    // contained a 0.
    EXPECT_EQ(v.getInt("errorCode"), 1) << text.c_str();
  }
  ZjJsonValue v(0);
  ASSERT_TRUE(v.parse(R"({"a":{"errorCode":1},"errorCode":0})")) << "one name in two objects is no repetition";
  EXPECT_EQ(v.getInt("errorCode"), 0);
}

// Malformed, truncated, deep and large input: parse says no (or yes) and nothing breaks.
TEST(ZjJsonValue, MalformedDeepAndLargeInput) {
  const char* malformed[] = {"", "not json", "{", "{\"a\":}", "{\"a\" 1}", "[1,,2]", "[1e999]",
                             "\"unterminated", "{\"a\":\"\\u12\"}", "{\"a\":tru}", "[1e]", "\x01\x02",
                             "{\"a\":\"\\ud800\"", "nul", "{\"a\":1})", "{\"a\":1};", "{} {}", "1 2"};
  for (const char* text : malformed) {
    ZjJsonValue v(0);
    // Gives the value some content first, so the check below proves that a failed parse also
    // discards what was there.
    v.setInt("before", 1);
    EXPECT_FALSE(v.parse(text)) << text;
    EXPECT_EQ(v.toString(), "null\n") << "a failed parse leaves null";
  }

  const std::string reply =
      "{\"errorCode\":0,\"userId\":1234567890123,\"sessionID\":\"ab12\",\"vip\":{\"type\":2,\"end\":\"2026-01-01\"},"
      "\"list\":[1,2.5,\"x\",null,true]}";
  // The outer brace closes only at the last character, so every shorter prefix is incomplete,
  // including the empty one at cut 0.
  for (size_t cut = 0; cut < reply.size(); ++cut) {
    ZjJsonValue v(0);
    EXPECT_FALSE(v.parse(reply.substr(0, cut))) << cut;
    EXPECT_FALSE(v.isMember("errorCode"));
  }
  ZjJsonValue whole(0);
  ASSERT_TRUE(whole.parse(reply));
  EXPECT_EQ(whole.getInt64("userId"), 1234567890123LL);

  ZjJsonValue deep(0);
  // The depths tried lie 8 below and 8 above the limit, so the exact boundary is not fixed here.
  EXPECT_TRUE(deep.parse(nested(ZjJsonValue::kMaxParseDepth - 8)));
  EXPECT_FALSE(deep.parse(nested(ZjJsonValue::kMaxParseDepth + 8)));
  EXPECT_FALSE(deep.parse(nested(200000))) << "far too deep: refused, not a stack overflow";
  EXPECT_FALSE(deep.parse(std::string(200000, '{')));

  std::string big = "[";
  for (int i = 0; i < 100000; ++i) big += std::to_string(i) + ",";
  // Overwrites the trailing comma, which turns the text into a valid array from 0 to 99999.
  big.back() = ']';
  ZjJsonValue large(0);
  ASSERT_TRUE(large.parse(big));
  EXPECT_EQ(large.size(), 100000);
  EXPECT_EQ(Handle(large.getAt(99999))->toString(), "99999\n");
  ZjJsonValue hugeText(0);
  // -1e308 still fits in a double, so the text parses, whereas 1e999 in the malformed list
  // overflows and is refused.
  ASSERT_TRUE(hugeText.parse("{\"t\":\"" + std::string(1 << 20, 'a') + "\",\"n\":-1e308}"));
  EXPECT_EQ(hugeText.getString("t").size(), 1u << 20);
  EXPECT_EQ(hugeText.getInt("n"), 1) << "a number far out of range";
}

}  // namespace
