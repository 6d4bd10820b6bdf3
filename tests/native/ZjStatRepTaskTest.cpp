#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/native/NativeTestSupport.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjSqliteStorage.h"
#include "zjtasks/ZjExecutor.h"
#include "zjtasks/ZjStatRepInfo.h"
#include "zjtasks/ZjStatRepTask.h"

namespace zjtasks {
namespace {

using sandbox::Answer;
using sandbox::OperatorSandbox;
using sandbox::StatReport;

// Points the statistics service's setting at a base address for one scope.
class ScopedReportUrl {
 public:
  explicit ScopedReportUrl(const std::string& base) { platform::Settings::set(ZjStatRepTask::kReportUrlSetting, base); }
  ~ScopedReportUrl() { platform::Settings::withhold(ZjStatRepTask::kReportUrlSetting); }
};

// Record n of a test: every field set, the url naming the record.
ZjStatRepInfo record(int n) {
  ZjStatRepInfo info;
  info.setUrl("https://login.host:443/cmd?n=" + std::to_string(n));
  info.setErrorCode(n % 4 == 0 ? -1 : n % 4);
  info.setResponseTime(100 + n);
  info.setRetryNum(0);
  info.setServerIp("127.0.0.1");
  info.setCmdId(103000);
  info.setDomain("login.host");
  info.setBType(75);
  info.setPlatform(3);
  info.setClientVersion("3.2.0");
  info.setSdkVersion("1.1.12.53");
  info.setAppName("速度 app");
  info.setUserId(std::to_string(1000 + n));
  info.setMac("AA:BB:CC");
  return info;
}

// The fields a report carries for record n, as the sandbox reads them.
std::map<std::string, std::string> reported(int n) {
  std::map<std::string, std::string> fields = {
      {"url", "https://login.host:443/cmd?n=" + std::to_string(n)},
      {"responsetime", std::to_string(100 + n)},
      {"retrynum", "0"},
      {"serverip", "127.0.0.1"},
      {"cmdid", "103000"},
      {"domain", "login.host"},
      {"b_type", "75"},
      {"platform", "3"},
      {"clientversion", "3.2.0"},
      {"sdkversion", "1.1.12.53"},
      {"appname", "速度 app"},
      {"uid", std::to_string(1000 + n)},
      {"mac", "AA:BB:CC"},
  };
  if (n % 4 != 0) fields["errorcode"] = std::to_string(n % 4);
  return fields;
}

std::vector<std::string> storedUrls() {
  std::unique_ptr<zjexternal::ZjSqliteStorage> store(zjexternal::createSqliteStorage());
  std::vector<std::string> urls;
  if (!store->open(ZjStatRepTask::kStoreName)) return urls;
  for (const auto& row : store->select(100000)) urls.push_back(row.at("statReqUrl"));
  return urls;
}

// A statistics task that tells when its executor has deleted it.
class WatchedTask : public ZjStatRepTask {
 public:
  WatchedTask(const ZjStatRepInfo& info, nativetest::Signal& signal, int& deleted)
      : ZjStatRepTask(info), signal_(signal), deleted_(deleted) {}
  ~WatchedTask() override {
    signal_.update([&] { ++deleted_; });
  }

 private:
  nativetest::Signal& signal_;
  int& deleted_;
};

// A home folder, the operator's services and an executor for the statistics tasks.
struct StatsWorld {
  nativetest::ScopedHome home;
  OperatorSandbox services;
  ScopedReportUrl setting{services.baseURL()};
  ZjExecutor* executor = new ZjExecutor(0);
  nativetest::Signal signal;
  int deleted = 0;  // guarded by signal

  ~StatsWorld() { delete executor; }

  // Stores records [from, to) as earlier tasks would have.
  static void storeRecords(int from, int to) {
    for (int n = from; n < to; ++n) ZjStatRepTask::saveRecord(record(n));
  }
  // Posts tasks for the records and waits until the executor is done with every one of them.
  void runTasks(ZjExecutor* on, int from, int to) {
    for (int n = from; n < to; ++n) on->post(new WatchedTask(record(n), signal, deleted));
  }
  bool waitDeleted(int count) {
    return signal.waitUntil([&] { return deleted >= count; });
  }
  std::vector<int> sentCounts() {
    std::vector<int> counts;
    for (const auto& request : services.server().requests("/report")) counts.push_back(std::stoi(request.param("cnt")));
    return counts;
  }
};

TEST(ZjStatRepInfo, StartsUnsetAndKeepsWhatIsSet) {
  ZjStatRepInfo info;
  EXPECT_EQ(info.getErrorCode(), -1);
  EXPECT_EQ(info.getResponseTime(), -1);
  EXPECT_EQ(info.getRetryNum(), -1);
  EXPECT_EQ(info.getCmdId(), -1);
  EXPECT_EQ(info.getBType(), -1);
  EXPECT_EQ(info.getPlatform(), -1);
  EXPECT_EQ(info.getUrl() + info.getServerIp() + info.getDomain() + info.getClientVersion() + info.getSdkVersion() +
                info.getAppName() + info.getUserId() + info.getMac(),
            "");
  const ZjStatRepInfo full = record(5);
  EXPECT_EQ(full.getResponseTime(), 105);
  EXPECT_EQ(full.getAppName(), "速度 app");
  EXPECT_EQ(full.getMac(), "AA:BB:CC");
}

TEST(ZjStatRepTask, TheReportUrlCarriesEverySetFieldWithTheRecordsIndex) {
  ScopedReportUrl setting("http://stats.host:1800/");
  // The first record of five: a url, errorcode 0, responsetime 120, cmdid 1, platform 3, userid 42.
  ZjStatRepInfo first;
  first.setUrl("u");
  first.setErrorCode(0);
  first.setResponseTime(120);
  first.setCmdId(1);
  first.setBType(0);
  first.setPlatform(3);
  first.setUserId("42");
  ZjStatRepInfo unset;  // cmdid and b_type are left out only when 0: their unset -1 is sent
  ZjStatRepInfo zeros;
  zeros.setCmdId(0);
  zeros.setBType(0);
  zeros.setMac("m");
  EXPECT_EQ(ZjStatRepTask::buildReportUrl({first, unset, zeros, unset, unset}),
            "http://stats.host:1800/report?cnt=5&url0=u&errorcode0=0&responsetime0=120&cmdid0=1&platform0=3&uid=42"
            "&cmdid1=-1&b_type1=-1&mac=m&cmdid3=-1&b_type3=-1&cmdid4=-1&b_type4=-1");

  // Every field, in the order of the record; values percent-encoded; uid and mac repeat per
  // record without an index.
  ZjStatRepInfo all = record(1);
  all.setUrl("http://h:81/a?b=1&c=d e");
  all.setMac("AA:BB");
  ZjStatRepInfo noUrl = record(2);
  noUrl.setUrl("");
  noUrl.setErrorCode(-1);
  EXPECT_EQ(ZjStatRepTask::buildReportUrl({all, noUrl}),
            "http://stats.host:1800/report?cnt=2"
            "&url0=http%3A%2F%2Fh%3A81%2Fa%3Fb%3D1%26c%3Dd%20e&errorcode0=1&responsetime0=101&retrynum0=0"
            "&serverip0=127.0.0.1&cmdid0=103000&domain0=login.host&b_type0=75&platform0=3&clientversion0=3.2.0"
            "&sdkversion0=1.1.12.53&appname0=%E9%80%9F%E5%BA%A6%20app&uid=1001&mac=AA%3ABB"
            "&responsetime1=102&retrynum1=0&serverip1=127.0.0.1&cmdid1=103000&domain1=login.host&b_type1=75"
            "&platform1=3&clientversion1=3.2.0&sdkversion1=1.1.12.53&appname1=%E9%80%9F%E5%BA%A6%20app&uid=1002"
            "&mac=AA%3ABB%3ACC");

  platform::Settings::withhold(ZjStatRepTask::kReportUrlSetting);
  EXPECT_EQ(ZjStatRepTask::buildReportUrl({}), "http://127.0.0.1:1800/report?cnt=0");
}

TEST(ZjStatRepTask, RowsHoldNumbersAsDecimalText) {
  nativetest::ScopedHome home;
  ZjStatRepTask::saveRecord(ZjStatRepInfo());
  ZjStatRepTask::saveRecord(record(7));
  std::unique_ptr<zjexternal::ZjSqliteStorage> store(zjexternal::createSqliteStorage());
  ASSERT_TRUE(store->open(ZjStatRepTask::kStoreName));
  auto rows = store->select(2);
  ASSERT_EQ(rows.size(), 2u);
  for (const char* number : {"statErrorCode", "statResponsetTime", "statRetryNum", "statCmdId", "statBtype", "statPlatform"})
    EXPECT_EQ(rows[0].at(number), "-1") << number;
  EXPECT_EQ(rows[0].at("statReqUrl"), "");
  EXPECT_EQ(rows[1].at("statResponsetTime"), "107");
  EXPECT_EQ(rows[1].at("statAppname"), "速度 app");

  // Read back: numbers through a 32-bit reading, 0 for a text that is not one.
  EXPECT_EQ(ZjStatRepTask::buildReportUrl({ZjStatRepTask::fromRow(rows[1])}),
            ZjStatRepTask::buildReportUrl({record(7)}));
  auto odd = rows[1];
  odd["statErrorCode"] = "x";
  odd["statResponsetTime"] = "99999999999";
  const ZjStatRepInfo read = ZjStatRepTask::fromRow(odd);
  EXPECT_EQ(read.getErrorCode(), 0);
  EXPECT_EQ(read.getResponseTime(), 2147483647);
}

// How many rows a task finds decides the uploads; only an answer of 200 deletes what was sent.
TEST(ZjStatRepTask, BatchesAndWhatStaysAgainstTheService) {
  struct Case {
    const char* what;
    int storedBefore;             // rows already waiting; the task adds one
    std::vector<int> statuses;    // answers queued before the service's own (200)
    bool unreachable;             // no service at the address
    std::vector<int> sentCounts;  // "cnt" of each upload
    int remaining;                // rows left, the newest
  };
  const std::vector<Case> cases = {
      {"4 stored make 5: one upload of all", 4, {}, false, {5}, 0},
      {"3 stored make 4: no upload", 3, {}, false, {}, 4},
      {"22 stored make 23: two uploads of 10, 3 stay", 22, {}, false, {10, 10}, 3},
      {"a refused upload keeps every row", 4, {500}, false, {5}, 5},
      {"a refused first batch of 23 ends the task", 22, {503}, false, {10}, 23},
      {"a service that cannot be reached", 9, {}, true, {}, 10},
      {"at most 200 rows per task", 249, {}, false, std::vector<int>(20, 10), 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatsWorld world;
    std::unique_ptr<ScopedReportUrl> nowhere;
    if (c.unreachable) nowhere = std::make_unique<ScopedReportUrl>("http://127.0.0.1:1");
    for (int status : c.statuses) {
      Answer refusal;
      refusal.status = status;
      refusal.body = R"({"ret":1,"msg":"busy"})";
      world.services.server().enqueue("/report", refusal);
    }
    StatsWorld::storeRecords(0, c.storedBefore);
    world.runTasks(world.executor, c.storedBefore, c.storedBefore + 1);
    ASSERT_TRUE(world.waitDeleted(1));
    EXPECT_EQ(world.sentCounts(), c.sentCounts);
    for (const auto& request : world.services.server().requests("/report")) {
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.body, "");
    }

    // The accepted reports hold the oldest records, in order, field by field.
    int next = 0;
    for (const StatReport& report : world.services.statReports()) {
      ASSERT_EQ(static_cast<int>(report.records.size()), report.count);
      for (const auto& fields : report.records) EXPECT_EQ(fields, reported(next++));
    }
    const int total = c.storedBefore + 1;
    EXPECT_EQ(next, total - c.remaining);
    std::vector<std::string> expected;
    for (int n = total - c.remaining; n < total; ++n) expected.push_back(record(n).getUrl());
    EXPECT_EQ(storedUrls(), expected);
  }
}

// The member and registration cores run statistics tasks on two executors against one table:
// every record reaches the service exactly once or is still waiting, none is lost or sent twice.
TEST(ZjStatRepTask, TwoExecutorsShareTheTableWithoutLosingOrRepeatingRows) {
  StatsWorld world;
  auto* second = new ZjExecutor(1);
  constexpr int kPerExecutor = 40;
  for (int n = 0; n < kPerExecutor; ++n) {
    world.runTasks(world.executor, n, n + 1);
    world.runTasks(second, kPerExecutor + n, kPerExecutor + n + 1);
  }
  ASSERT_TRUE(world.waitDeleted(2 * kPerExecutor));
  delete second;

  std::multiset<std::string> seen;
  for (const StatReport& report : world.services.statReports()) {
    for (const auto& fields : report.records) seen.insert(fields.at("url"));
  }
  for (const std::string& url : storedUrls()) seen.insert(url);
  std::multiset<std::string> all;
  for (int n = 0; n < 2 * kPerExecutor; ++n) all.insert(record(n).getUrl());
  EXPECT_EQ(seen, all);
}

TEST(ZjStatRepTask, ACancelledTaskStoresAndSendsNothing) {
  StatsWorld world;
  StatsWorld::storeRecords(0, 4);
  auto* task = new WatchedTask(record(4), world.signal, world.deleted);
  task->cancel();
  EXPECT_EQ(task->getState(), ZjTaskCancelled);
  world.executor->post(task);
  ASSERT_TRUE(world.waitDeleted(1));
  EXPECT_EQ(storedUrls().size(), 4u);
  EXPECT_EQ(world.services.server().requestCount("/report"), 0u);
}

// The sandbox's statistics service refuses what is not a report.
TEST(ZjStatRepTask, TheServiceRefusesMalformedReports) {
  OperatorSandbox services;
  const std::string base = services.baseURL() + "/report?";
  std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
  auto post = [&](const std::string& url, const std::string& body) {
    zjexternal::ZjHttpReqPostString request(url);
    request.setBody(body);
    zjexternal::ZjHttpResString response;
    EXPECT_TRUE(http->perform(&request, &response));
    return response.getResponseCode();
  };
  EXPECT_EQ(post(base + "cnt=1&url0=a&uid=1&mac=m", ""), 200);
  EXPECT_EQ(post(base + "cnt=1&url0=a", "body"), 400);
  EXPECT_EQ(post(base + "url0=a&cnt=1", ""), 400);
  EXPECT_EQ(post(base + "cnt=0", ""), 400);
  EXPECT_EQ(post(base + "cnt=1&url1=a", ""), 400);
  EXPECT_EQ(post(base + "cnt=2&url1=a&url0=b", ""), 400);
  EXPECT_EQ(post(base + "cnt=1&url0=a&url0=b", ""), 400);
  EXPECT_EQ(post(base + "cnt=1&speed0=3", ""), 400);
  EXPECT_EQ(post(base + "cnt=1&url=a", ""), 400);
  ASSERT_EQ(services.statReports().size(), 1u);
  ASSERT_FALSE(services.statReports()[0].records.empty());
  EXPECT_EQ(services.statReports()[0].records[0], (std::map<std::string, std::string>{{"url", "a"}, {"uid", "1"}, {"mac", "m"}}));
}

}  // namespace
}  // namespace zjtasks
