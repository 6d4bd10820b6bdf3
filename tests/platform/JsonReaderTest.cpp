// The JSON reader every JsonCpp read of the client goes through: one value filling the text, no
// member named twice, no NUL byte, nesting bounded without an exception; and no other reader in
// the client's sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Only the reader makes JsonCpp readers in the client (the sandbox, being the operator's side,
// the tests, and the benchmarks that weigh the client's reads against bare JsonCpp read as they
// like): a text reaches a value through it or not at all.
TEST(JsonReader, NoOtherFileOfTheClientMakesAJsonCppReader) {
  namespace fs = std::filesystem;
  const fs::path root = VELNORIA_SOURCE_DIR;
  const std::vector<std::string> forms = {"CharReader", "Json::Reader", "parseFromStream", "Json::Features"};
  std::vector<std::string> found;
  std::size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const std::string top = relative.begin()->string();
    if (it->is_directory()) {
      if (top.starts_with(".") || top.starts_with("build") || top == "tests" || top == "sandbox" || top == "bench" ||
          relative == fs::path("platform/json"))
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp") continue;
    ++files;
    std::ifstream in(it->path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      for (const auto& form : forms)
        if (line.find(form) != std::string::npos)
          found.push_back(relative.string() + ":" + std::to_string(n) + ": " + line);
  }
  EXPECT_GT(files, 500u) << "the scan found the source tree";
  EXPECT_TRUE(found.empty()) << "read JSON through platform/json/JsonReader.h:\n" << [&] {
    std::string all;
    for (const auto& f : found) all += f + "\n";
    return all;
  }();
}
