#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zjexternal {

// One row of a record table: column name to text.
using ZjSqliteRow = std::map<std::string, std::string>;

// A named table of records in an SQLite file. A store whose open failed holds no connection:
// count gives 0, select nothing, insert and removeFirst do nothing.
class ZjSqliteStorage {
 public:
  virtual ~ZjSqliteStorage() = default;

  // Opens the store of that name (closing first when this object is already open); only
  // "zjStatisticsReport" is a store. False when the name is another or the file cannot be
  // opened.
  virtual bool open(const std::string& name) = 0;
  // The number of rows; 0 when it cannot be read.
  virtual int64_t count() = 0;
  // Appends one row; a column missing from the map is stored as an empty text, names that are
  // not columns are ignored. A failure is logged.
  virtual void insert(const ZjSqliteRow& row) = 0;
  // The n oldest rows, oldest first (nothing for n <= 0).
  virtual std::vector<ZjSqliteRow> select(int64_t n) = 0;
  // Deletes the n oldest rows (nothing for n <= 0).
  virtual void removeFirst(int64_t n) = 0;
  // Clears the opened flag when a path is set; the connection stays.
  virtual void markClosed() = 0;
  // Closes the connection and forgets it. True.
  virtual bool close() = 0;
};

// A new record store (the platform's unless an override factory supplies one); the caller owns it.
ZjSqliteStorage* createSqliteStorage();

}  // namespace zjexternal
