#pragma once
#include <string>
#include <vector>

#include "zjexternal/src/ZjSqliteStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zjexternal {

// ZjSqliteStorage over the SQLite file <Library>/zj_sdks_sqlitestorage/<name>.sqlite, whose one
// table has the store's name. Values reach SQLite only as bound parameters, so any text (quotes
// included) is stored as it is.
//
// Every statement runs under the one lock of the store's file (the same for every store object of
// the name, on any thread), so two objects never meet SQLite's busy answer. A file that turns out
// not to be a database, or a damaged one, is moved aside and the store starts again with an empty
// table, instead of failing every time it is opened.
//
// The file is kept in write-ahead-log mode with normal syncing: a store opened, given one row and
// closed (the statistics record's save) costs no disk sync, a committed row survives the process
// being killed, and the log file stays beside the database between opens. A commit that finds the
// log past its bound checkpoints it into the database. The process keeps one idle connection to
// the file from its first open, which keeps the log's index alive between the store's own
// connections (without it each open would rebuild the index from the whole log).
class ZjIosSqliteStorage : public ZjSqliteStorage {
 public:
  // The one store (and table) name.
  static constexpr const char* kStatisticsStore = "zjStatisticsReport";

  // Makes sure the stores' folder exists (a failure shows at open).
  ZjIosSqliteStorage();
  // Closes the connection if the store still holds one.
  ~ZjIosSqliteStorage() override;
  ZjIosSqliteStorage(const ZjIosSqliteStorage&) = delete;
  ZjIosSqliteStorage& operator=(const ZjIosSqliteStorage&) = delete;

  bool open(const std::string& name) override;
  int64_t count() override;
  void insert(const ZjSqliteRow& row) override;
  std::vector<ZjSqliteRow> select(int64_t n) override;
  void removeFirst(int64_t n) override;
  void markClosed() override;
  bool close() override;

  // Appends the rows in one transaction, with the insert statement prepared once: all of them,
  // or none and false.
  bool insertAll(const std::vector<ZjSqliteRow>& rows);

  // The fourteen record columns, in table order.
  static const std::vector<std::string>& columns();

  // Closes the idle connection the process keeps to each store file (tests: before a file is
  // changed behind SQLite's back, as between two runs of the application).
  static void closeKeptConnections();

 private:
  // sqlite3_open and the table; with `mayRecover`, a damaged file is moved aside and opened anew
  // once. Called with the file's lock held.
  bool openConnectionLocked(bool mayRecover);
  void closeConnectionLocked();
  // After a statement failed with code rc: when rc says the file is damaged, moves it aside and
  // opens a fresh one. True when the store then has a connection again.
  bool recoverLocked(int rc);
  // Moves the damaged file aside with its journal, log and log index.
  bool moveAsideLocked();
  // One insert through the prepared statement; SQLite's result code (SQLITE_DONE on success).
  int insertLocked(const ZjSqliteRow& row);
  std::string table() const;

  bool opened_ = false;
  std::string folder_;
  std::string name_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertStatement_ = nullptr;  // prepared at the first insert of a connection
};

ZjSqliteStorage* newIosSqliteStorage();

}  // namespace zjexternal
