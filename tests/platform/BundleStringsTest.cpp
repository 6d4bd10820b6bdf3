/*
 * Reads string tables through the bundle's own lookup, from files written as raw bytes into the
 * test's home folder. The key serves as the answer when an entry cannot be read, so a returned key
 * marks the point where a table stopped.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/NSBundle.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {
struct StringsFixture : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<NSBundle> bundle = NSBundle::mainBundle();
  void SetUp() override { bundle->setResourcePathForTesting(env.homeFolder()); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(env.homeFolder() + "/" + name, std::ios::binary) << bytes;
  }
  // Passes an empty fallback value, so a failed lookup returns the key.
  std::string lookup(const std::string& key, const std::string& table = "Main") {
    return bundle->localizedStringForKeyValueTable(key, "", table);
  }
};
}  // namespace

TEST_F(StringsFixture, TablesReadEntriesCommentsEscapesAndFallBackToTheKey) {
  write("Main.strings",
        "/* A comment */\n"
        "\"登录\" = \"Sign in\";\n"
        "// another comment\n"
        "\"quote\" = \"say \\\"hi\\\"\\n\";\n"
        "\"unicode\" = \"\\U5C9A\\u821f\";\n"
        "plain = word;\n"
        "\"self\";\n");
  EXPECT_EQ(lookup("登录"), "Sign in");
  EXPECT_EQ(lookup("quote"), "say \"hi\"\n");
  EXPECT_EQ(lookup("unicode"), "岚舟");
  EXPECT_EQ(lookup("plain"), "word");
  EXPECT_EQ(lookup("self"), "self");
  EXPECT_EQ(lookup("missing"), "missing") << "a key without an entry is its own text";
  EXPECT_EQ(bundle->localizedStringForKeyValueTable("missing", "fallback", "Main"), "fallback");
  EXPECT_EQ(lookup("登录", "NoSuchTable"), "登录");
  EXPECT_EQ(lookup("x", ""), "x") << "the default table may be missing too";
}

TEST_F(StringsFixture, ABrokenTableKeepsTheEntriesBeforeTheFaultAndUtf16TablesRead) {
  // Reading stops at "b", which lacks its semicolon, so the well-formed "c" after it is lost as
  // well.
  write("Broken.strings", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";\n\"d\" = \"unterminated");
  EXPECT_EQ(lookup("a", "Broken"), "1");
  EXPECT_EQ(lookup("c", "Broken"), "c");
  EXPECT_EQ(lookup("d", "Broken"), "d");
  // UTF-16 little endian with its byte-order mark.
  std::u16string text = u"\"确定\" = \"OK\";";
  std::string bytes = "\xFF\xFE";
  // Writes the low byte of each unit first, whatever the machine's own order: 'O' (0x004F) becomes
  // 4F 00.
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  write("Wide.strings", bytes);
  EXPECT_EQ(lookup("确定", "Wide"), "OK");
}
