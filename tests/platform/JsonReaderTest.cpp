// The JSON reader every JsonCpp read of the client goes through: one value filling the text, no
// member named twice, no NUL byte, nesting bounded without an exception. That no other file of
// the client makes a reader is scripts/check-json-readers' rule.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/JsonReader.h"

using platform::json::Grammar;
using platform::json::read;
using namespace std::string_literals;

namespace {
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(JsonReader, ReadsOneValueAndRefusesEverythingElseWithAReason) {
  const struct {
    std::string text;
    bool lenient, strict;  // read in each grammar
  } cases[] = {
      {R"({"a":[1,{"b":null}],"c":"x"})", true, true},
      {" 42 \r\n", true, true},
      {R"([{"a":1},{"a":2}])", true, true},  // one name in two objects
      {R"({"a":1,"a":1})", false, false},
      {R"({"errno":1,"errno":0})", false, false},
      {R"([{"x":{"k":1,"y":[],"k":2}}])", false, false},
      {"123\0"s, false, false},
      {"{\"ret\":0}\0{\"ret\":1}"s, false, false},
      {"[\"a\0b\"]"s, false, false},
      {"\0"s, false, false},
      {"1 2", false, false},
      {"{} {}", false, false},
      {"[1]]", false, false},
      {"", false, false},
      {"// note\n[1] /* end */", true, false},
      {"[1,2,]", true, false},
      {"{", false, false},
      // Numbers as JSON writes them, and nothing JsonCpp would read as some other number.
      {"[0,-0,10,0.5,-1.5e-3,1E+2,2e0]", true, true},
      {"-", false, false},
      {R"({"errorCode":-})", false, false},
      {"[01]", false, false},
      {"[+1]", false, false},
      {"[1.]", false, false},
      {"[.5]", false, false},
      {"[1e]", false, false},
      {"[\"-\", \"+01.\"]", true, true},  // inside strings
      {"[1 /* 01, +2 */, // -\n 3]", true, false},  // inside comments
      {"[\"a\tb\"]", true, false},
  };
  for (const auto& c : cases) {
    for (const Grammar grammar : {Grammar::Lenient, Grammar::Strict}) {
      const bool expected = grammar == Grammar::Lenient ? c.lenient : c.strict;
      Json::Value v(7);
      std::string why;
      EXPECT_EQ(read(c.text, v, {.grammar = grammar}, &why), expected)
          << c.text.c_str() << (grammar == Grammar::Strict ? " (strict)" : " (lenient)");
      if (!expected) {
        EXPECT_TRUE(v.isNull()) << c.text.c_str();
        EXPECT_FALSE(why.empty()) << c.text.c_str();
      }
    }
  }
  Json::Value v;
  std::string why;
  EXPECT_FALSE(read(R"({"errno":1,"errno":0})", v, {}, &why));
  EXPECT_NE(why.find("errno"), std::string::npos) << why;
}

// JsonCpp throws past its nesting limit; the reader says no, at the limit exactly, and the
// thread's reader goes on reading afterwards.
TEST(JsonReader, NestingPastTheLimitFailsWithoutAnException) {
  for (const int limit : {1, 16, 64}) {
    SCOPED_TRACE(limit);
    Json::Value v;
    EXPECT_TRUE(read(nested(limit), v, {.maxDepth = limit}));
    std::string why;
    EXPECT_FALSE(read(nested(limit + 1), v, {.maxDepth = limit}, &why));
    EXPECT_EQ(why, "Values are nested deeper than " + std::to_string(limit) + ".");
    EXPECT_FALSE(read(std::string(200000, '['), v, {.maxDepth = limit}));
    EXPECT_FALSE(read(std::string(100000, '{'), v, {.maxDepth = limit, .grammar = Grammar::Strict}));
    EXPECT_FALSE(read(nested(limit).insert(limit, "7"), v, {.maxDepth = limit}))
        << "a scalar inside the deepest array is one level deeper";
    ASSERT_TRUE(read(" 7", v, {.maxDepth = limit}));
    EXPECT_EQ(v.asInt(), 7);
  }
}
