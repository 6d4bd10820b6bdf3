#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjexternal/src/ZjSqliteStorage.h"
#include "zjtasks/ZjStatRepInfo.h"
#include "zjtasks/ZjTask.h"

namespace zjtasks {

// Stores one statistics record in the statistics table and, once more than four records wait
// there, uploads the oldest in batches of up to ten to the statistics service (one POST with an
// empty body, the records in its query). Rows are deleted only after the service answered 200.
// With more than ten rows the task posts itself again after each accepted batch, up to 200 rows
// per task; the rest wait for the next statistics task.
//
// One batch at a time per process: while one task is between reading a batch and deleting it,
// another finds the table busy and leaves its rows to a later task, so no batch is sent twice
// and no row is deleted unsent.
class ZjStatRepTask : public ZjTask {
 public:
  // The setting that names the statistics service's base address (scheme, host, port), and its
  // built-in value: plain HTTP on port 1800.
  static constexpr const char* kReportUrlSetting = "VELNORIA_STAT_REPORT_URL";
  static constexpr const char* kDefaultReportUrl = "http://127.0.0.1:1800";
  // The record store that holds the rows.
  static constexpr const char* kStoreName = "zjStatisticsReport";
  static constexpr int64_t kBatchSize = 10;
  static constexpr int64_t kUploadBudget = 200;

  explicit ZjStatRepTask(const ZjStatRepInfo& info);
  ~ZjStatRepTask() override;

  void run() override;
  // Sets the state to cancelled; a transfer in progress runs to its end.
  void cancel() override;

  // Appends the record to the statistics table, numbers as decimal text (unset ones as "-1").
  static void saveRecord(const ZjStatRepInfo& info);
  // The report URL of a batch: the base address, "/report?cnt=" and the batch size, then for
  // each record (index from 0, oldest first) "&<field><index>=<value>" per set field, and
  // "&uid=" and "&mac=" without an index. Values are percent-encoded.
  static std::string buildReportUrl(const std::vector<ZjStatRepInfo>& records);
  // Reads "ret" and "msg" of a 200 answer; nothing depends on them.
  void parseResponse();

  // The base address in force (the setting, else the built-in value), without a final "/".
  static std::string reportBaseUrl();
  // A record as a row of the statistics table, and back (numbers read as 32-bit decimals, 0
  // when a text is not one).
  static zjexternal::ZjSqliteRow toRow(const ZjStatRepInfo& info);
  static ZjStatRepInfo fromRow(const zjexternal::ZjSqliteRow& row);

 private:
  void finish();

  ZjStatRepInfo info_;
  bool toBeStored_ = true;
  zjexternal::ZjHttpReqPostString request_;
  zjexternal::ZjHttpResString response_;
  zjexternal::ZjHttp* http_;
  int64_t budget_ = kUploadBudget;
};

}  // namespace zjtasks
