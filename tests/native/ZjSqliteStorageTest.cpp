#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/native/NativeTestSupport.h"
#include "tests/support/ChildProcesses.h"
#include "zjexternal/src/ZjIosSqliteStorage.h"
#include "zjexternal/src/ZjSqliteStorage.h"

namespace zjexternal {
namespace {

namespace fs = std::filesystem;

constexpr char kStore[] = "zjStatisticsReport";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A row whose every column holds "<column>-<tag>".
ZjSqliteRow row(const std::string& tag) {
  ZjSqliteRow r;
  for (const std::string& column : ZjIosSqliteStorage::columns()) r[column] = column + "-" + tag;
  return r;
}

std::vector<std::string> urls(const std::vector<ZjSqliteRow>& rows) {
  std::vector<std::string> out;
  for (const ZjSqliteRow& r : rows) out.push_back(r.at("statReqUrl"));
  return out;
}

struct SqliteStoreTest : ::testing::Test {
  nativetest::ScopedHome home;

  std::string path() const { return home.library() + "/zj_sdks_sqlitestorage/zjStatisticsReport.sqlite"; }
  static std::unique_ptr<ZjSqliteStorage> opened() {
    std::unique_ptr<ZjSqliteStorage> store(createSqliteStorage());
    EXPECT_TRUE(store->open(kStore));
    return store;
  }
};

TEST_F(SqliteStoreTest, CountInsertOldestFirstAndRemoveFirst) {
  auto store = opened();
  EXPECT_EQ(store->count(), 0);
  EXPECT_TRUE(store->select(10).empty());
  for (const char* tag : {"1", "2", "3"}) store->insert(row(tag));
  EXPECT_EQ(store->count(), 3);
  auto two = store->select(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], row("1"));  // every column back, oldest first
  EXPECT_EQ(two[1], row("2"));
  EXPECT_EQ(urls(store->select(100)), (std::vector<std::string>{"statReqUrl-1", "statReqUrl-2", "statReqUrl-3"}));

  store->removeFirst(2);
  EXPECT_EQ(urls(store->select(10)), std::vector<std::string>{"statReqUrl-3"});
  // Nothing for counts that are not positive (SQLite would read a negative limit as none).
  store->removeFirst(0);
  store->removeFirst(-1);
  EXPECT_TRUE(store->select(0).empty());
  EXPECT_TRUE(store->select(-1).empty());
  EXPECT_EQ(store->count(), 1);

  // Ids keep growing after deletions, so "oldest" stays insertion order.
  store->insert(row("4"));
  store->removeFirst(1);
  store->insert(row("5"));
  EXPECT_EQ(urls(store->select(10)), (std::vector<std::string>{"statReqUrl-4", "statReqUrl-5"}));

  // A row survives the store object and the connection (an application restart).
  EXPECT_TRUE(store->close());
  EXPECT_EQ(store->count(), 0);  // closed: no connection
  store.reset();
  EXPECT_EQ(opened()->count(), 2);
  EXPECT_EQ(fs::status(path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SqliteStoreTest, ValuesAreStoredAsTheyAre) {
  auto store = opened();
  ZjSqliteRow tricky;
  tricky["statReqUrl"] = "http://h/p?a=\"1\"&b='2'";
  tricky["statErrorCode"] = "\"); DROP TABLE zjStatisticsReport; --";
  tricky["statAppname"] = "速度'\"%_\\";
  tricky["statUserid"] = std::string("nul\0inside", 10);
  tricky["notAColumn"] = "ignored";
  store->insert(tricky);
  auto rows = store->select(1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("statReqUrl"), tricky["statReqUrl"]);
  EXPECT_EQ(rows[0].at("statErrorCode"), tricky["statErrorCode"]);
  EXPECT_EQ(rows[0].at("statAppname"), tricky["statAppname"]);
  EXPECT_EQ(rows[0].at("statUserid"), tricky["statUserid"]);
  EXPECT_EQ(rows[0].at("statMacAddr"), "");  // missing from the map: an empty text
  EXPECT_EQ(rows[0].size(), 14u);
  EXPECT_EQ(store->count(), 1);
}

TEST_F(SqliteStoreTest, OnlyTheStatisticsStoreOpens) {
  std::unique_ptr<ZjSqliteStorage> other(createSqliteStorage());
  EXPECT_FALSE(other->open("zjOtherTable"));
  EXPECT_FALSE(other->open("../zjStatisticsReport"));
  // A store without a connection reads nothing and writes nothing.
  other->insert(row("x"));
  other->removeFirst(1);
  EXPECT_EQ(other->count(), 0);
  EXPECT_TRUE(other->select(5).empty());
  EXPECT_TRUE(other->close());
  other->markClosed();
  EXPECT_FALSE(fs::exists(home.library() + "/zj_sdks_sqlitestorage/zjOtherTable.sqlite"));
  EXPECT_EQ(opened()->count(), 0);

  // Opening again closes the old connection first; the rows stay.
  auto store = opened();
  store->insert(row("1"));
  EXPECT_TRUE(store->open(kStore));
  EXPECT_EQ(store->count(), 1);
  store->markClosed();  // the connection stays
  EXPECT_EQ(store->count(), 1);
}

// A damaged file is kept aside and the store starts again, rather than failing every open (and
// losing every record) from then on.
TEST_F(SqliteStoreTest, DamagedFilesAreMovedAsideAndTheStoreStartsAgain) {
  {
    auto store = opened();
    std::vector<ZjSqliteRow> rows;
    for (int i = 0; i < 400; ++i) rows.push_back(row(std::to_string(i)));
    ASSERT_TRUE(static_cast<ZjIosSqliteStorage*>(store.get())->insertAll(rows));
  }
  // A file damaged between two runs of the application: nothing of this process is left open on
  // it, and it stands alone (a damaged database beside a sound log would be read through the log).
  auto damage = [&](const std::string& bytes) {
    ZjIosSqliteStorage::closeKeptConnections();
    fs::remove(path() + "-wal");
    fs::remove(path() + "-shm");
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;
  };
  {
    // Every row copied from the log into the database file.
    ZjIosSqliteStorage::closeKeptConnections();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string whole = readFile(path());
  ASSERT_GT(whole.size(), 8192u);
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"not a database", "this is not an SQLite file, only text that fills the first page ........."},
      {"header only", whole.substr(0, 100)},
      {"cut in the first page", whole.substr(0, 3000)},
      {"cut after the first page", whole.substr(0, 4096)},
      {"cut in the middle", whole.substr(0, whole.size() / 2)},
      {"last page missing", whole.substr(0, whole.size() - 4096)},
  };
  std::string zeroedPage = whole;
  std::fill(zeroedPage.begin() + 4096, zeroedPage.begin() + 8192, '\xee');
  cases.push_back({"a page overwritten", zeroedPage});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path() + ".unreadable");
    damage(c.bytes);
    std::unique_ptr<ZjSqliteStorage> store(createSqliteStorage());
    const bool open = store->open(kStore);
    // Whatever the damage, the store either reads it or keeps it aside and starts empty; then
    // a new row is stored and read back.
    const int64_t count = store->count();
    store->select(500);
    store->insert(row("new"));
    store->removeFirst(0);
    if (!open) {
      ADD_FAILURE() << "the store did not open";
      continue;
    }
    if (fs::exists(path() + ".unreadable")) {
      EXPECT_EQ(readFile(path() + ".unreadable"), c.bytes);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(urls(store->select(10)), std::vector<std::string>{"statReqUrl-new"});
    } else {
      ADD_FAILURE() << "a damaged file was read as it is (" << count << " rows)";
    }
  }

  // A file of zero bytes is an empty database, not a damaged one.
  damage("");
  fs::remove(path() + ".unreadable");
  auto store = opened();
  EXPECT_EQ(store->count(), 0);
  EXPECT_FALSE(fs::exists(path() + ".unreadable"));
}

// Store objects on two threads write one table at once; none of their rows is lost to SQLite's
// busy answer.
TEST_F(SqliteStoreTest, TwoThreadsInsertingKeepEveryRow) {
  constexpr int kRows = 100;
  auto writer = [](const std::string& name) {
    for (int i = 0; i < kRows; ++i) {
      std::unique_ptr<ZjSqliteStorage> store(createSqliteStorage());
      ASSERT_TRUE(store->open(kStore));
      store->insert(row(name + std::to_string(i)));
      if (i % 10 == 0) (void)store->select(3);
      store->close();
    }
  };
  std::thread first(writer, "a"), second(writer, "b");
  first.join();
  second.join();
  EXPECT_EQ(opened()->count(), 2 * kRows);
}

// A save opens the store, inserts a row and closes it. The commit goes to the write-ahead log,
// which stays beside the database when the store closes (no checkpoint and no sync at each close).
TEST_F(SqliteStoreTest, SavesAppendToALogThatStaysBesideTheDatabase) {
  for (const char* tag : {"1", "2", "3"}) {
    auto store = opened();
    store->insert(row(tag));
    store->close();
  }
  ASSERT_TRUE(fs::exists(path() + "-wal"));
  EXPECT_GT(fs::file_size(path() + "-wal"), 0u) << "the rows wait in the log";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);
  EXPECT_EQ(urls(opened()->select(10)), (std::vector<std::string>{"statReqUrl-1", "statReqUrl-2", "statReqUrl-3"}));
}

// The log does not grow without end: a commit that finds it past its bound (about a megabyte)
// checkpoints it into the database, and the log is cut back.
TEST_F(SqliteStoreTest, TheLogIsCheckpointedOnceItPassesItsBound) {
  constexpr int kSaves = 400;  // about three times past the bound
  uintmax_t largest = 0;
  for (int i = 0; i < kSaves; ++i) {
    auto store = opened();
    store->insert(row(std::to_string(i)));
    store->close();
    largest = std::max(largest, fs::file_size(path() + "-wal"));
  }
  EXPECT_LE(largest, 2u * 1024 * 1024);
  EXPECT_EQ(opened()->count(), kSaves);
}

// Commits three rows through stores it closes, then one row and a batch of ten through a store it
// leaves open.
const testchild::Role kCommitRows("SqliteStoreTest.commitRows", [](const testchild::Args&) {
  for (const char* tag : {"1", "2", "3"}) {
    std::unique_ptr<ZjSqliteStorage> store(createSqliteStorage());
    if (!store->open(kStore)) return false;
    store->insert(row(tag));
    store->close();
  }
  static ZjIosSqliteStorage* left = new ZjIosSqliteStorage();  // never closed
  if (!left->open(kStore)) return false;
  left->insert(row("open"));
  std::vector<ZjSqliteRow> batch;
  for (int i = 0; i < 10; ++i) batch.push_back(row("batch" + std::to_string(i)));
  return left->insertAll(batch);
});

// What was committed survives the process being killed, whether its store was closed or not.
TEST_F(SqliteStoreTest, CommittedRowsSurviveTheProcessBeingKilled) {
  ASSERT_TRUE(testchild::runThenKilled(kCommitRows));
  auto store = opened();
  EXPECT_EQ(store->count(), 14);
  const auto rows = store->select(14);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[3], row("open"));
  EXPECT_EQ(rows[13], row("batch9"));
}

TEST_F(SqliteStoreTest, InsertAllStoresABatchInOrder) {
  auto store = opened();
  auto* sqlite = static_cast<ZjIosSqliteStorage*>(store.get());
  std::vector<ZjSqliteRow> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(row(std::to_string(i)));
  ASSERT_TRUE(sqlite->insertAll(rows));
  EXPECT_EQ(store->count(), 1000);
  ASSERT_FALSE(store->select(1).empty());
  EXPECT_EQ(store->select(1)[0], row("0"));
  ASSERT_GE(store->select(1000).size(), 1000u);
  EXPECT_EQ(store->select(1000)[999], row("999"));
}

}  // namespace
}  // namespace zjexternal
