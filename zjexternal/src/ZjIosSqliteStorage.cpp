#include "zjexternal/src/ZjIosSqliteStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/home/InjectedFaults.h"
#include "platform/home/SharedObject.h"
#include "zjexternal/src/ZjStoreFiles.h"

namespace zjexternal {
namespace {

constexpr char kSqliteFolderName[] = "zj_sdks_sqlitestorage";
// Another connection to the file outside these store objects (another process) may hold it
// for a moment.
constexpr int kBusyTimeoutMs = 5000;
// Every connection: the write-ahead log (kept in the file once set), whose commits are synced
// only at checkpoints (a committed row survives the process being killed; only a power loss may
// take the last ones back), and the log cut back to a megabyte when it starts again.
constexpr char kConnectionSettings[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=1048576; ";
// A commit that leaves the log at this many pages (about a megabyte) or more checkpoints it
// (PASSIVE: never waits for a reader); at four times as many, the log is checkpointed whole and
// emptied, waiting for readers as a busy statement waits.
constexpr int kCheckpointPages = 256;

int checkpointPastTheBound(void*, sqlite3* db, const char* schema, int pages) {
  if (pages >= 4 * kCheckpointPages) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  } else if (pages >= kCheckpointPages) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

// A connection the process keeps to each store file, doing nothing. While one is open, the log's
// index (the "-shm" file) stays valid between the store's own connections: the first connection
// to a file would otherwise rebuild the index by reading the whole log at every open, and forget
// what a checkpoint copied, so the log could never start again from its beginning. Made at the
// first open of a file, dropped before a damaged file is moved aside; the test environment's reset
// closes them all.
class IndexKeeper {
 public:
  explicit IndexKeeper(sqlite3* db) : db_(db) {}
  ~IndexKeeper() { sqlite3_close(db_); }
  IndexKeeper(const IndexKeeper&) = delete;
  IndexKeeper& operator=(const IndexKeeper&) = delete;

 private:
  sqlite3* db_;
};
using IndexKeepers = std::map<std::string, std::shared_ptr<IndexKeeper>>;

platform::SharedValue<IndexKeepers>& indexKeepers() {
  static auto& keepers = platform::SharedValue<IndexKeepers>::make();
  return keepers;
}

// Called with the file's lock held, once the store's own connection has set the file up.
void keepIndexOpen(const std::string& path) {
  indexKeepers().with([&](IndexKeepers& keepers) {
    if (keepers.count(path)) return;
    sqlite3* db = nullptr;
    // A read maps the index; the connection then holds no transaction, so it never stands in a
    // checkpoint's way. Without it the store only works harder.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
      keepers[path] = std::make_shared<IndexKeeper>(db);
      return;
    }
    sqlite3_close(db);
  });
}

void dropIndexKeeper(const std::string& path) {
  std::shared_ptr<IndexKeeper> dropped;
  indexKeepers().with([&](IndexKeepers& keepers) {
    auto it = keepers.find(path);
    if (it == keepers.end()) return;
    dropped = std::move(it->second);
    keepers.erase(it);
  });
}  // closed here, outside the keepers' lock

bool isDamaged(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string columnList() {
  std::string list;
  for (const std::string& column : ZjIosSqliteStorage::columns()) {
    if (!list.empty()) list += ',';
    list += column;
  }
  return list;
}

// sqlite3_step, or the I/O error a test's fault hook asks for.
int step(sqlite3_stmt* statement) {
  if (platform::faultInjected(platform::FaultSite::SqliteStep, sqlite3_sql(statement))) return SQLITE_IOERR;
  return sqlite3_step(statement);
}

// A statement prepared for one call, finalized at the end of the scope.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : rc_(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr)) {}
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool prepared() const { return rc_ == SQLITE_OK && statement_ != nullptr; }
  int prepareResult() const { return rc_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int rc_;
};

}  // namespace

const std::vector<std::string>& ZjIosSqliteStorage::columns() {
  static const std::vector<std::string> names = {
      "statReqUrl",   "statErrorCode", "statResponsetTime", "statRetryNum",      "statServerIp",
      "statCmdId",    "statDomain",    "statBtype",         "statPlatform",      "statClientVersion",
      "statSdkVersion", "statAppname", "statUserid",        "statMacAddr"};
  return names;
}

ZjIosSqliteStorage::ZjIosSqliteStorage() : folder_(storeFolder(kSqliteFolderName)) {}

void ZjIosSqliteStorage::closeKeptConnections() {
  IndexKeepers dropped;
  indexKeepers().with([&](IndexKeepers& keepers) { dropped.swap(keepers); });
}

ZjIosSqliteStorage::~ZjIosSqliteStorage() {
  if (db_ != nullptr) close();
}

std::string ZjIosSqliteStorage::table() const { return name_; }

bool ZjIosSqliteStorage::open(const std::string& name) {
  if (db_ != nullptr) close();
  opened_ = false;
  name_ = name;
  path_ = folder_ + "/" + name + ".sqlite";
  // The name is checked before any file is made: it becomes a table name in statements, and a
  // path.
  if (name != kStatisticsStore) return false;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  if (!openConnectionLocked(true)) return false;
  opened_ = true;
  return true;
}

bool ZjIosSqliteStorage::openConnectionLocked(bool mayRecover) {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
    if (fd >= 0) ::close(fd);
  }
  int rc = sqlite3_open(path_.c_str(), &db_);
  if (rc != SQLITE_OK) {
    storeLog("res is:%d", rc);
    storeLog("打开数据库文件失败");
    closeConnectionLocked();
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The log stays when the connection closes (no checkpoint, no sync at every close); a
  // checkpoint runs when a commit finds it past the bound.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  int persistent = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persistent);
  sqlite3_wal_hook(db_, &checkpointPastTheBound, nullptr);
  std::string create = kConnectionSettings;
  create += "CREATE TABLE IF NOT EXISTS '" + table() + "' (reportId INTEGER PRIMARY KEY AUTOINCREMENT ";
  for (const std::string& column : columns()) create += ", '" + column + "' TEXT";
  create += ")";
  char* message = nullptr;
  rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, &message);
  if (message != nullptr) {
    storeLog("errormsg is %s", message);
    sqlite3_free(message);
  }
  if (rc == SQLITE_OK) {
    keepIndexOpen(path_);
    return true;
  }
  storeLog("create db fail！");
  closeConnectionLocked();
  if (mayRecover && isDamaged(rc) && moveAsideLocked()) return openConnectionLocked(false);
  return false;
}

bool ZjIosSqliteStorage::moveAsideLocked() {
  dropIndexKeeper(path_);  // it holds the damaged file open
  return moveStoreFileAside(path_, {"-journal", "-wal", "-shm"});
}

void ZjIosSqliteStorage::closeConnectionLocked() {
  sqlite3_finalize(insertStatement_);
  insertStatement_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

bool ZjIosSqliteStorage::recoverLocked(int rc) {
  if (!isDamaged(rc) || db_ == nullptr) return false;
  storeLog("errormsg is %s", sqlite3_errmsg(db_));
  closeConnectionLocked();
  if (!moveAsideLocked()) return false;
  return openConnectionLocked(false);
}

int64_t ZjIosSqliteStorage::count() {
  if (db_ == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  int rc;
  {
    Statement statement(db_, "SELECT COUNT(*) FROM " + table());
    if (!statement.prepared()) {
      rc = statement.prepareResult();
    } else {
      rc = step(statement.get());
      if (rc == SQLITE_ROW) return sqlite3_column_int64(statement.get(), 0);
    }
  }
  recoverLocked(rc);
  return 0;
}

int ZjIosSqliteStorage::insertLocked(const ZjSqliteRow& row) {
  if (insertStatement_ == nullptr) {
    std::string sql = "INSERT INTO " + table() + " (" + columnList() + ") VALUES(";
    for (size_t i = 0; i < columns().size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &insertStatement_, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(insertStatement_);
      insertStatement_ = nullptr;
      return rc;
    }
  }
  int index = 1;
  for (const std::string& column : columns()) {
    auto it = row.find(column);
    const std::string& value = it != row.end() ? it->second : std::string();
    // SQLITE_TRANSIENT: the empty text above is a temporary.
    sqlite3_bind_text64(insertStatement_, index++, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  const int rc = step(insertStatement_);
  sqlite3_reset(insertStatement_);
  sqlite3_clear_bindings(insertStatement_);
  return rc;
}

void ZjIosSqliteStorage::insert(const ZjSqliteRow& row) {
  if (db_ == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  int rc = insertLocked(row);
  if (rc != SQLITE_DONE && recoverLocked(rc)) rc = insertLocked(row);
  if (rc != SQLITE_DONE) storeLog("插入失败:%d", rc);
}

bool ZjIosSqliteStorage::insertAll(const std::vector<ZjSqliteRow>& rows) {
  if (db_ == nullptr) return false;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  for (const ZjSqliteRow& row : rows) {
    const int rc = insertLocked(row);
    if (rc != SQLITE_DONE) {
      storeLog("插入失败:%d", rc);
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::vector<ZjSqliteRow> ZjIosSqliteStorage::select(int64_t n) {
  std::vector<ZjSqliteRow> rows;
  if (db_ == nullptr || n <= 0) return rows;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  int rc;
  {
    Statement statement(db_, "SELECT " + columnList() + " FROM " + table() + " ORDER BY reportId LIMIT ?");
    if (!statement.prepared()) {
      rc = statement.prepareResult();
    } else {
      sqlite3_bind_int64(statement.get(), 1, n);
      while ((rc = step(statement.get())) == SQLITE_ROW) {
        ZjSqliteRow row;
        for (int i = 0; i < static_cast<int>(columns().size()); ++i) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
          const int length = sqlite3_column_bytes(statement.get(), i);
          row[columns()[static_cast<size_t>(i)]] = text != nullptr ? std::string(text, static_cast<size_t>(length)) : "";
        }
        rows.push_back(std::move(row));
      }
      if (rc == SQLITE_DONE) return rows;
    }
  }
  recoverLocked(rc);
  return {};
}

void ZjIosSqliteStorage::removeFirst(int64_t n) {
  if (db_ == nullptr || n <= 0) return;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  int rc;
  {
    Statement statement(db_, "DELETE FROM " + table() + " WHERE reportId IN (SELECT reportId FROM " + table() +
                                 " ORDER BY reportId LIMIT ?)");
    if (!statement.prepared()) {
      rc = statement.prepareResult();
    } else {
      sqlite3_bind_int64(statement.get(), 1, n);
      rc = step(statement.get());
      if (rc == SQLITE_DONE) return;
    }
  }
  storeLog("remove fail:%d", rc);
  recoverLocked(rc);
}

void ZjIosSqliteStorage::markClosed() {
  if (!path_.empty()) opened_ = false;
}

bool ZjIosSqliteStorage::close() {
  if (db_ != nullptr) {
    std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
    closeConnectionLocked();
  }
  opened_ = false;
  return true;
}

ZjSqliteStorage* newIosSqliteStorage() { return new ZjIosSqliteStorage(); }

}  // namespace zjexternal
