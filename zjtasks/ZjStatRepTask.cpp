/*
 * Saves one request record as a row, then uploads the oldest rows once enough have gathered. run
 * drives it: saveRecord writes the row, a process-wide gate admits one uploader, fromRow and
 * buildReportUrl turn a batch into a URL, and an answer of 200 lets that batch be deleted. Tasks
 * share the table, so one may send rows that others stored. While a backlog remains, the task
 * posts itself back to its executor and run starts over.
 */
#include "zjtasks/ZjStatRepTask.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/home/Settings.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjexternal/src/ZjUtils.h"
#include "zjtasks/ZjExecutor.h"

namespace zjtasks {
namespace {

// Held by the task that is between reading a batch and deleting it.
std::mutex& batchGate() {
  // Never deleted, so a worker still running at process exit cannot touch a destroyed mutex.
  static auto* gate = new std::mutex();
  return *gate;
}

// The number at the start of a stored text as a 32-bit value (saturated), 0 when there is none.
int32_t readInt32(const std::string& text) {
  // Clamping before the cast holds a large value at the edge instead of wrapping it: 3000000000
  // becomes 2147483647.
  const int64_t value = zjexternal::stringToLong(text);
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// A missing column reads as empty text, so an absent number becomes 0, not the unset -1.
std::string column(const zjexternal::ZjSqliteRow& row, const char* name) {
  auto it = row.find(name);
  return it != row.end() ? it->second : std::string();
}

}  // namespace

ZjStatRepTask::ZjStatRepTask(const ZjStatRepInfo& info) : info_(info), http_(zjexternal::createHttp()) {
  request_.setBody("");
}

ZjStatRepTask::~ZjStatRepTask() { delete http_; }

std::string ZjStatRepTask::reportBaseUrl() {
  // All final slashes go, because buildReportUrl adds "/report" with a slash of its own.
  std::string base = platform::Settings::value(kReportUrlSetting, kDefaultReportUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// fromRow looks up these exact names, so a name changed here must change there too.
zjexternal::ZjSqliteRow ZjStatRepTask::toRow(const ZjStatRepInfo& info) {
  using zjexternal::intToString;
  return {
      {"statReqUrl", info.getUrl()},
      {"statErrorCode", intToString(info.getErrorCode())},
      {"statResponsetTime", zjexternal::longToString(info.getResponseTime())},
      {"statRetryNum", intToString(info.getRetryNum())},
      {"statServerIp", info.getServerIp()},
      {"statCmdId", intToString(info.getCmdId())},
      {"statDomain", info.getDomain()},
      {"statBtype", intToString(info.getBType())},
      {"statPlatform", intToString(info.getPlatform())},
      {"statClientVersion", info.getClientVersion()},
      {"statSdkVersion", info.getSdkVersion()},
      {"statAppname", info.getAppName()},
      {"statUserid", info.getUserId()},
      {"statMacAddr", info.getMac()},
  };
}

ZjStatRepInfo ZjStatRepTask::fromRow(const zjexternal::ZjSqliteRow& row) {
  ZjStatRepInfo info;
  info.setUrl(column(row, "statReqUrl"));
  info.setErrorCode(readInt32(column(row, "statErrorCode")));
  info.setResponseTime(readInt32(column(row, "statResponsetTime")));
  info.setRetryNum(readInt32(column(row, "statRetryNum")));
  info.setServerIp(column(row, "statServerIp"));
  info.setCmdId(readInt32(column(row, "statCmdId")));
  info.setDomain(column(row, "statDomain"));
  info.setBType(readInt32(column(row, "statBtype")));
  info.setPlatform(readInt32(column(row, "statPlatform")));
  info.setClientVersion(column(row, "statClientVersion"));
  info.setSdkVersion(column(row, "statSdkVersion"));
  info.setAppName(column(row, "statAppname"));
  info.setUserId(column(row, "statUserid"));
  info.setMac(column(row, "statMacAddr"));
  return info;
}

void ZjStatRepTask::saveRecord(const ZjStatRepInfo& info) {
  std::unique_ptr<zjexternal::ZjSqliteStorage> store(zjexternal::createSqliteStorage());
  if (store->open(kStoreName)) store->insert(toRow(info));
  store->close();
}

// A single record with error code 0 and nothing else set gives
// "/report?cnt=1&errorcode0=0&cmdid0=-1&b_type0=-1" after the base address.
std::string ZjStatRepTask::buildReportUrl(const std::vector<ZjStatRepInfo>& records) {
  std::string url = reportBaseUrl() + "/report?cnt=" + std::to_string(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ZjStatRepInfo& r = records[i];
    const std::string index = std::to_string(i);
    auto text = [&](const char* key, const std::string& value) {
      if (!value.empty()) url += std::string("&") + key + index + "=" + zjexternal::percentEncode(value);
    };
    auto number = [&](const char* key, int64_t value, int64_t unset) {
      if (value != unset) url += std::string("&") + key + index + "=" + std::to_string(value);
    };
    text("url", r.getUrl());
    number("errorcode", r.getErrorCode(), -1);
    number("responsetime", r.getResponseTime(), -1);
    number("retrynum", r.getRetryNum(), -1);
    text("serverip", r.getServerIp());
    number("cmdid", r.getCmdId(), 0);  // an unset -1 goes out as "-1"
    text("domain", r.getDomain());
    number("b_type", r.getBType(), 0);
    number("platform", r.getPlatform(), -1);
    text("clientversion", r.getClientVersion());
    text("sdkversion", r.getSdkVersion());
    text("appname", r.getAppName());
    // Without an index, a batch repeats these two keys for each record that has them.
    if (!r.getUserId().empty()) url += "&uid=" + zjexternal::percentEncode(r.getUserId());
    if (!r.getMac().empty()) url += "&mac=" + zjexternal::percentEncode(r.getMac());
  }
  return url;
}

void ZjStatRepTask::parseResponse() {
  if (response_.getResponseCode() != 200) return;
  ZjJsonValue answer(0);
  if (!answer.parse(response_.getBody())) return;
  // Both read and dropped: a report is sent once, whatever the service answers.
  if (answer.isMember("ret")) (void)answer.getInt("ret");
  if (answer.isMember("msg")) (void)answer.getString("msg");  // (see above)
}

void ZjStatRepTask::finish() {
  if (getState() != ZjTaskCancelled) setState(ZjTaskFinished);
}

// A batch accepted after the cancel is still deleted; run looks at the state again before it posts
// itself or finishes.
void ZjStatRepTask::cancel() { setState(ZjTaskCancelled); }

void ZjStatRepTask::run() {
  // A task cancelled before its first run ends here without storing its record.
  if (getState() == ZjTaskCancelled) return;
  // Storing comes before the gate, so the record is kept even when no upload follows. The flag
  // stops later runs of a reposted task from inserting it again.
  if (toBeStored_) {
    saveRecord(info_);
    toBeStored_ = false;
  }

  // Trying instead of waiting keeps this worker free for its other tasks while another thread's
  // transfer runs.
  std::unique_lock<std::mutex> gate(batchGate(), std::try_to_lock);
  if (!gate.owns_lock()) {
    finish();  // another task is sending a batch; these rows wait for a later task
    return;
  }
  std::unique_ptr<zjexternal::ZjSqliteStorage> store(zjexternal::createSqliteStorage());
  const int64_t stored = store->open(kStoreName) ? store->count() : 0;
  // A failed open counts as 0 rows and ends here too; five rows are the fewest that get sent.
  if (stored <= 4) {
    store->close();
    finish();
    return;
  }
  std::vector<ZjStatRepInfo> batch;
  for (const zjexternal::ZjSqliteRow& row : store->select(std::min(stored, kBatchSize))) batch.push_back(fromRow(row));
  store->close();
  if (batch.empty()) {
    finish();
    return;
  }

  request_.setUrl(buildReportUrl(batch));
  http_->perform(&request_, &response_);
  // On any other code the rows stay and this task does not post itself again, so a later task
  // picks them up.
  const bool accepted = response_.getResponseCode() == 200;
  if (accepted) {
    // Only what was sent: the batch read above.
    if (store->open(kStoreName)) store->removeFirst(static_cast<int64_t>(batch.size()));
    store->close();
    budget_ -= static_cast<int64_t>(batch.size());
  }
  gate.unlock();

  // With 25 rows the batches are 10, 10 and 5: the last run sees stored at 5 and stops. A backlog
  // that never shrinks ends after 20 full batches, when budget_ has gone from 200 to 0.
  if (stored > kBatchSize && accepted && budget_ > 0 && getState() != ZjTaskCancelled) {
    if (ZjExecutor* executor = getExecutor()) {
      executor->post(this);  // the next batch goes after the work already queued
      return;
    }
  }
  if (getState() != ZjTaskCancelled) {
    parseResponse();
    setState(ZjTaskFinished);
  }
}

}  // namespace zjtasks
