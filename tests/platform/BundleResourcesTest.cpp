/*
 * Checks how text tables are parsed and how a bundle finds its texts and files. The parser is
 * called directly on strings in memory, while the bundle tests write real files into a folder
 * under the test environment's home and point the shared main bundle at it. That redirection must
 * come before a lookup, so the fixture does it in SetUp. The last test uses no fixture, because it
 * asks for the folder the bundle picks by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

namespace {

struct BundleFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<NSBundle> main = NSBundle::mainBundle();
  // Built from `env`, so it must stay declared after it.
  std::string res = env.homeFolder() + "/resources";
  void SetUp() override {
    std::filesystem::create_directories(res);
    main->setResourcePathForTesting(res);
  }
  // Creates the parent folders, so `rel` may contain some, as "Fonts/face.ttf" does. The stream is
  // a temporary that closes at the end of its statement, so the file is complete before the next
  // lookup.
  void write(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p(res + "/" + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

}  // namespace

TEST(StringTables, TheTextFormWithCommentsEscapesAndErrors) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    // A std::string because the UTF-16 texts contain zero bytes and need explicit lengths. The
    // little-endian one is 2 bytes of mark plus 8 units, 18 bytes; the big-endian one takes 19, so
    // the literal's closing zero becomes the odd tail.
    std::string text;
    Map expected;
  } cases[] = {
      {"plain", "\"a\" = \"1\";\n\"b\"=\"2\";", {{"a", "1"}, {"b", "2"}}},
      {"comments", "/* note */ \"a\" = \"1\"; // tail\n// \"x\" = \"y\";\n\"b\" = /* mid */ \"2\";", {{"a", "1"}, {"b", "2"}}},
      {"escapes", R"("q" = "say \"hi\"\n\\ \t";)", {{"q", "say \"hi\"\n\\ \t"}}},
      {"UTF-16 escapes and pairs", R"("k" = "\U4E2D\u6587 \UD83D\UDE00";)", {{"k", "中文 \xF0\x9F\x98\x80"}}},
      {"UTF-8 text", "\"登录\" = \"Sign in\";", {{"登录", "Sign in"}}},
      {"bare words and key only", "title = Title;\n\"same\";", {{"title", "Title"}, {"same", "same"}}},
      {"later entry wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
      {"stops at a missing semicolon", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", {{"a", "1"}}},
      {"unterminated text", "\"a\" = \"1\";\n\"b\" = \"2", {{"a", "1"}}},
      {"bad escape digits", "\"a\" = \"1\"; \"b\" = \"\\U12G4\";", {{"a", "1"}}},
      {"escape at the end", "\"a\" = \"\\", {}},
      {"unterminated comment", "\"a\" = \"1\"; /* open", {{"a", "1"}}},
      {"byte-order mark", "\xEF\xBB\xBF\"a\" = \"1\";", {{"a", "1"}}},
      {"UTF-16 little endian", std::string("\xFF\xFE\"\0a\0\"\0=\0\"\0\x2D\x4E\"\0;\0", 18), {{"a", "中"}}},
      {"UTF-16 big endian, odd tail", std::string("\xFE\xFF\0\"\0a\0\"\0=\0\"\0b\0\"\0;\0", 19), {{"a", "b"}}},
      {"empty", "", {}},
  };
  // The parser reports no error: a fault ends the reading and the entries before it are kept, as
  // with {"a", "1"} in the missing-semicolon case, where neither "b" nor "c" appears.
  for (const auto& c : cases) EXPECT_EQ(platform::parseStringTable(c.text), c.expected) << c.name;
}

TEST_F(BundleFixture, LocalizedTextsFallBackToTheValueThenTheKey) {
  write("Localizable.strings", "\"hello\" = \"你好\";\n");
  write("Login.strings", "\"title\" = \"登录\";\n");
  // An empty table name selects Localizable.strings.
  EXPECT_EQ(main->localizedStringForKeyValueTable("hello", "", ""), "你好");
  EXPECT_EQ(main->localizedStringForKeyValueTable("title", "", "Login"), "登录");
  // "hello" exists in Localizable.strings, but a named table does not fall back to it, so the key
  // comes back.
  EXPECT_EQ(main->localizedStringForKeyValueTable("hello", "", "Login"), "hello");
  EXPECT_EQ(main->localizedStringForKeyValueTable("absent", "Default", "Login"), "Default");
  EXPECT_EQ(main->localizedStringForKeyValueTable("absent", "", "NoSuchTable"), "absent");
  // A table changed on disk is read again.
  write("Login.strings", "\"title\" = \"Sign in\";\n\"extra\" = \"more\";\n");
  // The table was already read for "title" above, so a stale copy would answer "extra" with the
  // key itself.
  EXPECT_EQ(main->localizedStringForKeyValueTable("extra", "", "Login"), "more");
  EXPECT_EQ(main->localizedStringForKeyValueTable("title", "", "Login"), "Sign in");
}

TEST_F(BundleFixture, ResourcesAndNestedBundles) {
  EXPECT_EQ(main->bundlePath(), res);
  EXPECT_EQ(main->resourcePath(), res);
  write("logo.png", "png");
  write("Fonts/face.ttf", "ttf");
  std::filesystem::create_directories(res + "/ZJResources.bundle");
  EXPECT_EQ(main->pathForResourceOfType("logo", "png"), res + "/logo.png");
  // With an empty type the name is taken as the complete file name.
  EXPECT_EQ(main->pathForResourceOfType("logo.png", ""), res + "/logo.png");
  EXPECT_EQ(main->pathForResourceOfTypeInDirectory("face", "ttf", "Fonts"), res + "/Fonts/face.ttf");
  EXPECT_EQ(main->pathForResourceOfType("missing", "png"), std::nullopt);
  // An empty name finds nothing, even with a type given.
  EXPECT_EQ(main->pathForResourceOfType("", "png"), std::nullopt);
  auto path = main->pathForResourceOfType("ZJResources", "bundle");
  ASSERT_TRUE(path);
  auto nested = NSBundle::bundleWithPath(*path);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->bundlePath(), *path);
  // The nested folder is empty, so its information dictionary is present but has no entries.
  EXPECT_EQ(nested->infoDictionary()->count(), 0u);
  // An existing path is not enough: a bundle must be a folder, so a plain file gives null.
  EXPECT_EQ(NSBundle::bundleWithPath(res + "/logo.png"), nullptr);
  EXPECT_EQ(NSBundle::bundleWithPath(res + "/none.bundle"), nullptr);
}

TEST(BundleResources, TheResourceFolderDefaultsToTheSourceTree) {
  // With the variable set, the folder is whatever it names, and the checks on the default would
  // not apply.
  if (std::getenv("VELNORIA_RESOURCES")) GTEST_SKIP() << "the environment names the folder";
  std::string path = NSBundle::mainBundle()->resourcePath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "resources");
  EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
}
