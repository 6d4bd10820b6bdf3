// The process's settings (platform/home/Settings.h): a table over the environment, set by tests
// while other threads read it, and handed to children in the environment they are started with.
#include "platform/home/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::Settings;

// The table as the test found it comes back at its end.
struct SettingsTable : ::testing::Test {
  const Settings::Table before = Settings::table();
  ~SettingsTable() override { Settings::replaceTable(before); }

  // Two names this process's environment holds (with their values), for what the table does over
  // them; nothing where it holds fewer.
  static std::vector<std::pair<std::string, std::string>> environmentNames() {
    std::vector<std::pair<std::string, std::string>> found;
    for (char** e = environ; *e && found.size() < 2; ++e) {
      const std::string_view entry = *e;
      const auto equals = entry.find('=');
      if (equals == 0 || equals == std::string_view::npos) continue;
      found.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    }
    if (found.size() < 2) found.clear();
    return found;
  }
  static std::vector<std::string> entriesNamed(const std::vector<std::string>& entries, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : entries)
      if (e.rfind(name + "=", 0) == 0) found.push_back(e);
    return found;
  }
};

// The table stands over the environment: a value set there is read, a withheld name reads as not
// set, a forgotten one gives the environment's value again; `value` gives its fallback for a
// setting that is not set or empty.
TEST_F(SettingsTable, StandsOverTheEnvironmentUntilForgotten) {
  const auto names = environmentNames();
  if (names.empty()) GTEST_SKIP() << "the environment names fewer than two variables";
  const auto& [name, environmentValue] = names[0];
  EXPECT_EQ(Settings::lookUp(name), environmentValue) << "nothing in the table: the environment's";

  ASSERT_TRUE(Settings::set(name, "from the table"));
  EXPECT_EQ(Settings::lookUp(name), "from the table");
  EXPECT_EQ(Settings::value(name, "fallback"), "from the table");
  ASSERT_TRUE(Settings::set(name, ""));
  EXPECT_EQ(Settings::lookUp(name), "") << "an empty value is a value";
  EXPECT_EQ(Settings::value(name, "fallback"), "fallback");
  ASSERT_TRUE(Settings::withhold(name));
  EXPECT_EQ(Settings::lookUp(name), std::nullopt);
  EXPECT_EQ(Settings::value(name, "fallback"), "fallback");
  Settings::forget(name);
  EXPECT_EQ(Settings::lookUp(name), environmentValue);
  EXPECT_EQ(std::getenv(name.c_str()), environmentValue) << "the environment itself never changes";

  const std::string onlyInTable = "VELNORIA_SETTINGS_TEST_ONLY_IN_THE_TABLE";
  EXPECT_EQ(Settings::lookUp(onlyInTable), std::nullopt);
  ASSERT_TRUE(Settings::set(onlyInTable, "set"));
  EXPECT_EQ(Settings::value(onlyInTable), "set");
  EXPECT_EQ(std::getenv(onlyInTable.c_str()), nullptr);
  Settings::forget(onlyInTable);
  EXPECT_EQ(Settings::lookUp(onlyInTable), std::nullopt);
}

// What no environment could hold is refused and changes nothing.
TEST_F(SettingsTable, RefusesWhatNoEnvironmentCouldHold) {
  ASSERT_TRUE(Settings::set("VELNORIA_SETTINGS_TEST", "kept"));
  const auto table = Settings::table();
  using namespace std::string_view_literals;
  const struct {
    std::string_view name, value;
  } refused[] = {{"", "x"}, {"A=B", "x"}, {"=", "x"}, {"A\0B"sv, "x"}, {"VELNORIA_SETTINGS_TEST", "x\0y"sv}};
  for (const auto& r : refused) {
    EXPECT_FALSE(Settings::set(r.name, r.value)) << r.name;
    if (r.value == "x") {
      EXPECT_FALSE(Settings::withhold(r.name)) << r.name;
    }
  }
  EXPECT_EQ(Settings::table(), table);
  EXPECT_EQ(Settings::lookUp("A=B"), std::nullopt);
  EXPECT_EQ(Settings::lookUp(""), std::nullopt);
}

// Threads read settings while a test sets, withholds and forgets them, and the table grows and
// shrinks under them (long values, so that every change allocates anew): each read is one of the
// values the setting had, never a torn or freed one. A table without its lock is a data race that
// ThreadSanitizer reports here, and a use of freed memory that AddressSanitizer reports.
TEST_F(SettingsTable, ThreadsReadWhileATestSetsIt) {
  const std::string name = "VELNORIA_SETTINGS_TEST_READ";
  const std::string first(300, 'a'), second(500, 'b');
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const auto v = Settings::lookUp(name);
        if (v && *v != first && *v != second) ++wrong;
        const std::string value = Settings::value(name, first);  // withheld or forgotten: the fallback
        if (value != first && value != second) ++wrong;
        ++reads;
      }
    });
  }
  for (int i = 0; i < 3000 || reads.load() < 100; ++i) {
    ASSERT_TRUE(Settings::set(name, i % 2 ? first : second));
    ASSERT_TRUE(Settings::set("VELNORIA_SETTINGS_TEST_" + std::to_string(i % 50), std::string(i % 200, 'c')));
    if (i % 3 == 0) {
      ASSERT_TRUE(Settings::withhold(name));
    }
    if (i % 7 == 0) Settings::forget(name);
    if (i % 11 == 0) Settings::replaceTable(before);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

// A child is given this process's environment with the table over it: a set name's value instead
// of the environment's (once), a withheld name left out, a name only the table holds added, the
// caller's entries over all of them; the rest as the environment holds it.
TEST_F(SettingsTable, AChildIsGivenTheTableOverTheEnvironment) {
  const auto names = environmentNames();
  if (names.empty()) GTEST_SKIP() << "the environment names fewer than two variables";
  const auto& [replaced, replacedWas] = names[0];
  const auto& [withheld, withheldWas] = names[1];
  ASSERT_TRUE(Settings::set(replaced, "from the table"));
  ASSERT_TRUE(Settings::withhold(withheld));
  ASSERT_TRUE(Settings::set("VELNORIA_SETTINGS_TEST_ADDED", "added"));
  ASSERT_TRUE(Settings::set("VELNORIA_SETTINGS_TEST_OVER", "the table's"));

  const auto child = Settings::childEnvironment({"VELNORIA_SETTINGS_TEST_OVER=the caller's", "VELNORIA_SETTINGS_TEST_NEW=new"});
  EXPECT_EQ(entriesNamed(child, replaced), std::vector<std::string>{replaced + "=from the table"});
  EXPECT_EQ(entriesNamed(child, withheld), std::vector<std::string>{});
  EXPECT_EQ(entriesNamed(child, "VELNORIA_SETTINGS_TEST_ADDED"), std::vector<std::string>{"VELNORIA_SETTINGS_TEST_ADDED=added"});
  EXPECT_EQ(entriesNamed(child, "VELNORIA_SETTINGS_TEST_OVER"),
            std::vector<std::string>{"VELNORIA_SETTINGS_TEST_OVER=the caller's"});
  EXPECT_EQ(entriesNamed(child, "VELNORIA_SETTINGS_TEST_NEW"), std::vector<std::string>{"VELNORIA_SETTINGS_TEST_NEW=new"});
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string entryName = entry.substr(0, entry.find('='));
    if (entryName == replaced || entryName == withheld) continue;
    EXPECT_NE(std::find(child.begin(), child.end(), entry), child.end()) << entry << " kept";
  }
  EXPECT_EQ(std::getenv(replaced.c_str()), replacedWas);
  EXPECT_EQ(std::getenv(withheld.c_str()), withheldWas);
}

}  // namespace
