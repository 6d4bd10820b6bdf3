#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/native/NativeTestSupport.h"
#include "tests/support/ChildProcesses.h"
#include "zjexternal/src/ZjIosKvStorage.h"
#include "zjexternal/src/ZjKVStorage.h"
#include "zjexternal/src/ZjPropertyList.h"

namespace zjexternal {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct KVStoreTest : ::testing::Test {
  nativetest::ScopedHome home;

  std::string folder() const { return home.library() + "/zj_sdks_kvstorage"; }
  std::string fileOf(const std::string& name) const { return folder() + "/" + name + ".plist"; }
  static std::unique_ptr<ZjKVStorage> opened(const std::string& name) {
    std::unique_ptr<ZjKVStorage> store(createKVStorage());
    EXPECT_TRUE(store->open(name));
    return store;
  }
};

TEST_F(KVStoreTest, WritesReachTheFileOnlyThroughFlush) {
  std::unique_ptr<ZjKVStorage> closed(createKVStorage());
  EXPECT_TRUE(fs::is_directory(folder()));  // made by the constructor
  closed->setString("k", "v");              // not open: dropped
  EXPECT_EQ(closed->getString("k", "default"), "default");
  EXPECT_FALSE(closed->flush());

  auto store = opened("zjmemberproperty");
  EXPECT_EQ(store->getString("k", "default"), "default");
  EXPECT_EQ(store->getInteger("userId", 7), 7);
  store->setInteger("userId", 1234567890123);
  store->setString("name", "a&b<c>\"q\"'");
  EXPECT_EQ(store->getInteger("userId", 0), 1234567890123);
  EXPECT_EQ(store->getString("name", ""), "a&b<c>\"q\"'");
  // A key read with the getter of the other kind gives the default.
  EXPECT_EQ(store->getString("userId", "d"), "d");
  EXPECT_EQ(store->getInteger("name", -5), -5);
  EXPECT_FALSE(fs::exists(fileOf("zjmemberproperty")));

  ASSERT_TRUE(store->flush());
  EXPECT_EQ(readFile(fileOf("zjmemberproperty")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>name</key>\n"
            "\t<string>a&amp;b&lt;c&gt;\"q\"'</string>\n"
            "\t<key>userId</key>\n"
            "\t<integer>1234567890123</integer>\n"
            "</dict>\n"
            "</plist>\n");
  EXPECT_EQ(fs::status(fileOf("zjmemberproperty")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  store->remove("");  // nothing
  store->remove("name");
  store.reset();  // not flushed: the removal is lost
  auto again = opened("zjmemberproperty");
  EXPECT_EQ(again->getString("name", ""), "a&b<c>\"q\"'");
  EXPECT_EQ(again->getInteger("userId", 0), 1234567890123);

  // Opening again flushes what the object holds first.
  again->setInteger("storageVersion", 101);
  EXPECT_TRUE(again->open("zjregisterproperty"));
  EXPECT_EQ(again->getInteger("storageVersion", 0), 0);
  EXPECT_EQ(opened("zjmemberproperty")->getInteger("storageVersion", 0), 101);

  auto empty = opened("nothing");
  ASSERT_TRUE(empty->flush());
  EXPECT_EQ(readFile(fileOf("nothing")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
}

TEST_F(KVStoreTest, EveryByteStringSurvivesTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"blanks around", "  \t lead and trail \n "},
      {"carriage returns", "line\r\nbreak\r"},
      {"markup", "<dict><key>x</key></dict> ]]> &amp; &#13;"},
      {"zero byte", std::string("a\0b", 3)},
      {"control characters", "\x01\x1f\x7f"},
      {"not UTF-8", "\xff\xfe\xc3"},
      {"surrogate in UTF-8", "\xed\xa0\x80"},
      {"non-character", "\xef\xbf\xbe"},
      {"Chinese", "中文测试"},
      {"large", std::string(200000, 'x') + "\x02"},
      {"key & <markup> 中", "keys may hold markup too"},
  };
  auto store = opened("bytes");
  for (const auto& [key, value] : cases) store->setString(key, value);
  store->setInteger("min", INT64_MIN);
  store->setInteger("max", INT64_MAX);
  ASSERT_TRUE(store->flush());
  auto reread = opened("bytes");
  for (const auto& [key, value] : cases) EXPECT_EQ(reread->getString(key, "<absent>"), value) << key;
  EXPECT_EQ(reread->getInteger("min", 0), INT64_MIN);
  EXPECT_EQ(reread->getInteger("max", 0), INT64_MAX);

  // A key that could not be written to the file is not taken.
  reread->setString("\xff key", "v");
  EXPECT_EQ(reread->getString("\xff key", "not taken"), "not taken");
}

// Random sets, removes, reads, flushes and reopenings against a std::map model of the file and of
// the open object.
TEST_F(KVStoreTest, BehavesLikeAMapAcrossReopenings) {
  using Value = std::variant<int64_t, std::string>;
  std::mt19937_64 random(20240611);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const std::vector<std::string> keys = {"userId", "storageVersion", "loginKey_42", "42", "signDeviceData",
                                         "loginSrvIpList", "", "a&b", "中文", "portal_update_time"};
  const std::vector<std::string> texts = {"", "plain", "with \"quotes\" and 'apostrophes'", "<xml>&amp;</xml>",
                                          std::string("nul\0byte", 8), "\r\n", "\xff\x01", "长文本"};

  std::map<std::string, Value> file;    // what the file holds
  std::map<std::string, Value> object;  // what the open object holds
  auto store = opened("model");
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = keys[pick(keys.size())];
    switch (pick(8)) {
      case 0:
      case 1: {
        const int64_t value = static_cast<int64_t>(random()) >> pick(64);
        store->setInteger(key, value);
        object[key] = value;
        break;
      }
      case 2:
      case 3: {
        const std::string value = texts[pick(texts.size())] + std::to_string(step % 7);
        store->setString(key, value);
        object[key] = value;
        break;
      }
      case 4:
        store->remove(key);
        if (!key.empty()) object.erase(key);
        break;
      case 5:
        ASSERT_TRUE(store->flush());
        file = object;
        break;
      case 6:  // the object goes without a flush; a new one reads the file
        store = opened("model");
        object = file;
        break;
      case 7:  // opening again flushes first
        ASSERT_TRUE(store->open("model"));
        file = object;
        break;
    }
    for (const std::string& k : keys) {
      auto it = object.find(k);
      const int64_t* number = it != object.end() ? std::get_if<int64_t>(&it->second) : nullptr;
      const std::string* text = it != object.end() ? std::get_if<std::string>(&it->second) : nullptr;
      ASSERT_EQ(store->getInteger(k, -77), number ? *number : -77) << "step " << step << " key " << k;
      ASSERT_EQ(store->getString(k, "<none>"), text ? *text : "<none>") << "step " << step << " key " << k;
    }
  }
}

// A file that is not a dictionary of the store's kinds is moved aside untouched; the store starts
// empty, and its next flush writes a new file beside the kept one.
TEST_F(KVStoreTest, UnreadableFilesAreMovedAsideNotOverwritten) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"not XML", "userId=42\n"},
      {"unclosed", head + "<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<string>x</string>\n"},
      {"another root", head + "<dict><key>a</key><string>x</string></dict>"},
      {"array in plist", head + "<plist><array><string>x</string></array></plist>"},
      {"two dictionaries", head + "<plist><dict/><dict/></plist>"},
      {"key without value", head + "<plist><dict><key>a</key></dict></plist>"},
      {"value without key", head + "<plist><dict><string>x</string></dict></plist>"},
      {"nested dictionary", head + "<plist><dict><key>a</key><dict/></dict></plist>"},
      {"boolean", head + "<plist><dict><key>a</key><true/></dict></plist>"},
      {"real", head + "<plist><dict><key>a</key><real>1.5</real></dict></plist>"},
      {"integer too large", head + "<plist><dict><key>a</key><integer>9223372036854775808</integer></dict></plist>"},
      {"integer with letters", head + "<plist><dict><key>a</key><integer>12a</integer></dict></plist>"},
      {"integer with two signs", head + "<plist><dict><key>a</key><integer>+-1</integer></dict></plist>"},
      {"data not Base64", head + "<plist><dict><key>a</key><data>*notbase64*</data></dict></plist>"},
      {"text between entries", head + "<plist><dict>stray<key>a</key><string>x</string></dict></plist>"},
      {"element inside a string", head + "<plist><dict><key>a</key><string>x<b/></string></dict></plist>"},
      {"internal entity", head + "<!DOCTYPE plist [<!ENTITY e \"expanded\">]>\n"
                                 "<plist><dict><key>a</key><string>&e;</string></dict></plist>"},
      {"external entity", head + "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
                                 "<plist><dict><key>a</key><string>&e;</string></dict></plist>"},
      {"entity expansion", head + "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                                  "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
                                  "<plist><dict><key>a</key><string>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</string></dict></plist>"},
      {"deep nesting", head + "<plist><dict><key>a</key><string>" + repeat("<i>", 3000) + repeat("</i>", 3000) +
                           "</string></dict></plist>"},
  };
  const std::string path = fileOf("broken");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path + ".unreadable");
    writeFile(path, c.bytes);
    auto store = opened("broken");
    EXPECT_EQ(store->getString("a", "<empty>"), "<empty>");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
    store->setString("fresh", "1");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(opened("broken")->getString("fresh", ""), "1");
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
  }

  // What the platform's own writer adds (a DOCTYPE naming an outside DTD, comments, blank
  // lines, CDATA, Base64 data in lines) reads, without the DTD being fetched.
  writeFile(path, head +
                      "<!DOCTYPE plist PUBLIC \"-//Handset//DTD PLIST 1.0//EN\" \"http://127.0.0.1:1/plist.dtd\">\n"
                      "<plist version=\"1.0\">\n<!-- kept by hand -->\n<dict>\n\n"
                      "\t<key>a</key>\n\t<string><![CDATA[<raw> & text]]></string>\n"
                      "\t<key>b</key>\n\t<integer> -12 </integer>\n"
                      "\t<key>c</key>\n\t<data>\n\tAAEC\n\t/w==\n\t</data>\n"
                      "</dict>\n</plist>\n");
  auto store = opened("broken");
  EXPECT_EQ(store->getString("a", ""), "<raw> & text");
  EXPECT_EQ(store->getInteger("b", 0), -12);
  EXPECT_EQ(store->getString("c", ""), std::string("\x00\x01\x02\xff", 4));
  EXPECT_TRUE(fs::exists(path));
}

// A valid file cut at every length reads either whole or, once moved aside, as an empty store.
TEST_F(KVStoreTest, TruncatedFilesNeverReadHalfway) {
  auto store = opened("cut");
  store->setInteger("userId", 42);
  store->setString("loginKey_42", "c2VjcmV0");
  store->setString("bytes", "\x01\x02");
  ASSERT_TRUE(store->flush());
  const std::string path = fileOf("cut");
  const std::string whole = readFile(path);
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string prefix = whole.substr(0, length);
    writeFile(path, prefix);
    auto reread = opened("cut");
    if (prefix.find("</plist>") != std::string::npos) {
      EXPECT_EQ(reread->getInteger("userId", 0), 42);
      EXPECT_EQ(reread->getString("bytes", ""), "\x01\x02");
    } else {
      EXPECT_EQ(reread->getInteger("userId", 0), 0);
      EXPECT_EQ(readFile(path + ".unreadable"), prefix);
    }
  }
}

TEST_F(KVStoreTest, AFailedFlushIsReportedAndKeepsTheChanges) {
  auto store = opened("member");
  store->setString("k", "v");
  // The stores' folder turns into a plain file: nothing can be written below it.
  fs::rename(folder(), folder() + ".away");
  writeFile(folder(), "not a folder");
  EXPECT_FALSE(store->flush());
  fs::remove(folder());
  fs::rename(folder() + ".away", folder());
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(opened("member")->getString("k", ""), "v");
  for (const auto& entry : fs::directory_iterator(folder())) {
    EXPECT_EQ(entry.path().filename(), "member.plist");  // no temporary file left behind
  }
}

// Two threads with store objects of one name: each flush applies that object's own changes to the
// file as it then is, so neither thread's keys are lost and removed keys do not come back.
TEST_F(KVStoreTest, TwoThreadsWritingOneStoreKeepEachOthersKeys) {
  constexpr int kRounds = 150;
  auto writer = [](int thread) {
    for (int i = 0; i < kRounds; ++i) {
      std::unique_ptr<ZjKVStorage> store(createKVStorage());
      EXPECT_TRUE(store->open("shared"));
      store->setInteger("t" + std::to_string(thread) + "-" + std::to_string(i), i);
      if (i % 3 == 0 && i > 0) store->remove("t" + std::to_string(thread) + "-" + std::to_string(i - 1));
      EXPECT_TRUE(store->flush());
    }
  };
  std::thread first(writer, 0), second(writer, 1);
  first.join();
  second.join();
  auto store = opened("shared");
  for (int thread = 0; thread < 2; ++thread) {
    for (int i = 0; i < kRounds; ++i) {
      const bool removed = (i + 1) % 3 == 0 && i + 1 < kRounds;
      EXPECT_EQ(store->getInteger("t" + std::to_string(thread) + "-" + std::to_string(i), -1), removed ? -1 : i)
          << thread << "/" << i;
    }
  }
}

constexpr int kRoundsEachProcessWrites = 60;

// Sets the keys "<process>-0" .. in the store "shared", flushing after each; the argument names
// the process.
const testchild::Role kFlushEveryKey("KVStoreTest.flushEveryKey", [](const testchild::Args& args) {
  std::unique_ptr<ZjKVStorage> store(createKVStorage());
  if (args.size() != 1 || !store->open("shared")) return false;
  for (int i = 0; i < kRoundsEachProcessWrites; ++i) {
    store->setInteger(args[0] + "-" + std::to_string(i), i);
    if (!store->flush()) return false;
  }
  return true;
});

// Two processes sharing one home, each with a store object of one name that flushes after every
// change: flush is a read-modify-write under the folder's advisory lock, so no key is lost.
TEST_F(KVStoreTest, TwoProcessesWritingOneStoreKeepEachOthersKeys) {
  ASSERT_TRUE(testchild::runTogether(kFlushEveryKey, {{"p0"}, {"p1"}}));
  auto store = opened("shared");
  for (int process = 0; process < 2; ++process)
    for (int i = 0; i < kRoundsEachProcessWrites; ++i)
      EXPECT_EQ(store->getInteger("p" + std::to_string(process) + "-" + std::to_string(i), -1), i) << process << "/" << i;
}

// Writes into the store "member" once its file is readable, once it cannot be read, and once it can
// neither be read nor set aside (the folder closed); the argument is the file. True when the first
// two were written and the last refused.
const testchild::Role kFlushOverUnreadableFile("KVStoreTest.flushOverUnreadable", [](const testchild::Args& args) {
  auto write = [](const std::string& key) {
    std::unique_ptr<ZjKVStorage> store(createKVStorage());
    if (!store->open("member")) return false;
    store->setString(key, "v");
    return store->flush();
  };
  if (args.size() != 1) return false;
  const std::string& path = args[0];
  if (!write("earlier") || ::chmod(path.c_str(), 0) != 0) return false;
  if (!write("later")) return false;
  if (::chmod(path.c_str(), 0) != 0 || ::chmod(fs::path(path).parent_path().c_str(), 0500) != 0) return false;
  const bool refused = !write("refused");
  return ::chmod(fs::path(path).parent_path().c_str(), 0700) == 0 && ::chmod(path.c_str(), 0600) == 0 && refused;
});

// A file that cannot be read (no read permission, in a process without root's rights) is moved
// aside; when it cannot be moved aside either, flush fails instead of writing over it.
TEST_F(KVStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string path = fileOf("member");
  ASSERT_TRUE(testchild::runUnprivileged(home.path(), kFlushOverUnreadableFile, {path}));
  EXPECT_NE(readFile(path + ".unreadable").find("earlier"), std::string::npos);
  auto store = opened("member");
  EXPECT_EQ(store->getString("later", ""), "v");
  EXPECT_EQ(store->getString("earlier", ""), "");
  EXPECT_EQ(store->getString("refused", ""), "");
}

TEST_F(KVStoreTest, ANameThatWouldLeaveTheFolderIsRefused) {
  auto store = opened("kept");
  store->setString("k", "v");
  for (const std::string& name : {std::string("../escaped"), std::string("a/b"), std::string("/tmp/x"),
                                  std::string("x/../../escaped"), std::string("nul\0/../escaped", 15)}) {
    EXPECT_FALSE(store->open(name)) << name;
  }
  EXPECT_EQ(store->getString("k", ""), "v") << "a refused name changes nothing";
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(opened("kept")->getString("k", ""), "v");
  EXPECT_FALSE(fs::exists(home.library() + "/escaped.plist"));
  EXPECT_FALSE(fs::exists(home.path() + "/escaped.plist"));
  // Dots alone stay inside the folder.
  EXPECT_TRUE(opened("..")->flush());
  EXPECT_TRUE(fs::exists(folder() + "/...plist"));
}

// A read-modify-write under the store's guard does not interleave with another thread's.
TEST_F(KVStoreTest, TheGuardMakesAReadModifyWriteWhole) {
  constexpr int kIncrements = 100;
  auto incrementer = [] {
    for (int i = 0; i < kIncrements; ++i) {
      ZjKVStorageGuard guard("counter");
      std::unique_ptr<ZjKVStorage> store(createKVStorage());
      EXPECT_TRUE(store->open("counter"));
      store->setInteger("n", store->getInteger("n", 0) + 1);
      EXPECT_TRUE(store->flush());
    }
  };
  std::thread first(incrementer), second(incrementer);
  first.join();
  second.join();
  EXPECT_EQ(opened("counter")->getInteger("n", 0), 2 * kIncrements);
}

}  // namespace
}  // namespace zjexternal
