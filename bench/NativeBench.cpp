// The native cipher, JSON wrapper, HTTP client and statistics table beside bare OpenSSL, JsonCpp,
// libcurl and SQLite on the same work. Each BM_X_Wrapper has a BM_X_Bare twin; their ratio is
// printed last: by CPU time where it is judged against a goal (the reply parse, the GET, the saved
// record), by real time for the batch and the synced saves, and the cipher's also in instructions
// as callgrind counts them (InstructionPairs.h), judged against its goal. The GET and the saves
// run for a real time that goes mostly to waiting (on the loopback server, on the disk) and
// varies with the machine's load far more than the CPU time of the thread that makes them.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/reader.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/InstructionPairs.h"
#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"
#include "platform/home/AppHome.h"
#include "tests/support/RawHttpServer.h"
#include "zjexternal/src/OpenSSLCrypto.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjIosSqliteStorage.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjtasks/ZjStatRepTask.h"

namespace {

constexpr char kPass[] = "0A1B2C3D4E5F";

std::string buffer(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  return bytes;
}

// ---- cipher: salted AES-256-CBC and Base64 ------------------------------------------------

// One encryption through the crypto object.
std::string wrapperEncrypt(zjexternal::OpenSSLCrypto& crypto, const std::string& pass, const std::string& plain) {
  return crypto.aesEncrypt(pass, plain);
}

// The cipher and digest as a program written straight on EVP keeps them: fetched once from
// OpenSSL's providers (OpenSSL 3 would fetch the implementation of a legacy EVP_aes_256_cbc() or
// EVP_sha1() object again inside every EVP_BytesToKey and EVP_EncryptInit_ex).
struct BareAlgorithms {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  BareAlgorithms() = default;
  BareAlgorithms(const BareAlgorithms&) = delete;
  BareAlgorithms& operator=(const BareAlgorithms&) = delete;
  ~BareAlgorithms() {
    EVP_CIPHER_free(cipher);
    EVP_MD_free(digest);
  }
};

// The same work written straight on EVP: key derivation, encryption (a context per call), the key
// and IV cleansed once used, as the wrapper cleanses its own, Base64 through a BIO.
std::string bareEncrypt(const BareAlgorithms& algorithms, const std::string& pass, const std::string& plain) {
  const unsigned char* salt = reinterpret_cast<const unsigned char*>(zjexternal::OpenSSLCrypto::kFixedSalt);
  unsigned char key[EVP_MAX_KEY_LENGTH], iv[EVP_MAX_IV_LENGTH];
  EVP_BytesToKey(algorithms.cipher, algorithms.digest, salt, reinterpret_cast<const unsigned char*>(pass.data()),
                 static_cast<int>(pass.size()), 1, key, iv);
  std::string out = "Salted__";
  out += zjexternal::OpenSSLCrypto::kFixedSalt;
  out.resize(16 + plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, algorithms.cipher, nullptr, key, iv);
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(iv, sizeof iv);
  int n = 0, last = 0;
  auto* dest = reinterpret_cast<unsigned char*>(out.data() + 16);
  EVP_EncryptUpdate(ctx, dest, &n, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, dest + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(16 + static_cast<size_t>(n + last));
  BIO* chain = BIO_push(BIO_new(BIO_f_base64()), BIO_new(BIO_s_mem()));
  BIO_write(chain, out.data(), static_cast<int>(out.size()));
  (void)BIO_flush(chain);
  BUF_MEM* mem = nullptr;
  BIO_get_mem_ptr(chain, &mem);
  std::string text(mem->data, mem->length - 1);
  BIO_free_all(chain);
  return text;
}

void BM_Cipher_Wrapper(benchmark::State& state) {
  const std::string pass = kPass, plain = buffer(static_cast<size_t>(state.range(0)));
  zjexternal::OpenSSLCrypto crypto;
  for (auto _ : state) benchmark::DoNotOptimize(wrapperEncrypt(crypto, pass, plain));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Cipher_Bare(benchmark::State& state) {
  const std::string pass = kPass, plain = buffer(static_cast<size_t>(state.range(0)));
  const BareAlgorithms algorithms;
  for (auto _ : state) benchmark::DoNotOptimize(bareEncrypt(algorithms, pass, plain));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Cipher_Wrapper)->Arg(1024)->Arg(16 * 1024);
BENCHMARK(BM_Cipher_Bare)->Arg(1024)->Arg(16 * 1024);

// Both sides as parts counted under callgrind (SelfRun.h): "cipher-wrapper-SIZE", "cipher-bare-SIZE".
void addCipherParts(std::map<std::string, bench::Part>& parts, size_t size) {
  parts["cipher-wrapper-" + std::to_string(size)] = bench::countedPart([size]() -> std::function<void()> {
    auto crypto = std::make_shared<zjexternal::OpenSSLCrypto>();
    return [crypto, pass = std::string(kPass), plain = buffer(size)] {
      benchmark::DoNotOptimize(wrapperEncrypt(*crypto, pass, plain));
    };
  });
  parts["cipher-bare-" + std::to_string(size)] = bench::countedPart([size]() -> std::function<void()> {
    auto algorithms = std::make_shared<const BareAlgorithms>();
    return [algorithms, pass = std::string(kPass), plain = buffer(size)] {
      benchmark::DoNotOptimize(bareEncrypt(*algorithms, pass, plain));
    };
  });
}

bench::InstructionPair cipherPair(size_t size) {
  const std::string kib = std::to_string(size / 1024);
  const std::string arg = std::to_string(size);
  return {"Cipher/" + arg, "cipher, " + kib + " KiB: wrapper / bare EVP", "cipher-wrapper-" + arg, "cipher-bare-" + arg,
          "BM_Cipher_Wrapper/" + arg, "BM_Cipher_Bare/" + arg, 1.01, 100};
}

// ---- JSON: one service reply of 131 bytes ------------------------------------------------

const std::string kReply =  // 131 bytes
    "{\"errorCode\":0,\"userId\":1234567890123,\"sessionID\":\"9f2c41d07ab34e6d\",\"vipType\":2,"
    "\"expireDate\":\"2026-09-30\",\"nickName\":\"line-speed\"}";

void BM_JsonReply_Wrapper(benchmark::State& state) {
  for (auto _ : state) {
    ZjJsonValue value(0);
    benchmark::DoNotOptimize(value.parse(kReply));
    benchmark::DoNotOptimize(value.getInt64("userId"));
  }
}

void BM_JsonReply_Bare(benchmark::State& state) {
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (auto _ : state) {
    Json::Value value;
    benchmark::DoNotOptimize(reader->parse(kReply.data(), kReply.data() + kReply.size(), &value, nullptr));
    benchmark::DoNotOptimize(value["userId"].asInt64());
  }
}

BENCHMARK(BM_JsonReply_Wrapper);
BENCHMARK(BM_JsonReply_Bare);

// ---- HTTP: one GET on loopback, the connection reused ------------------------------------

nativetest::RawHttpServer& server() {
  static auto* s = [] {
    auto* raw = new nativetest::RawHttpServer();
    raw->setReply("/member", nativetest::okReply("{\"errorCode\":0}"));
    return raw;
  }();
  return *s;
}

void BM_HttpGet_Wrapper(benchmark::State& state) {
  std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
  zjexternal::ZjHttpReq req(server().baseURL() + "/member");
  for (auto _ : state) {
    zjexternal::ZjHttpResString res;
    if (!http->perform(&req, &res)) state.SkipWithError("transfer failed");
  }
}

size_t collect(char* bytes, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(bytes, size * count);
  return size * count;
}

void BM_HttpGet_Bare(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string url = server().baseURL() + "/member";
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
  }
  curl_easy_cleanup(easy);
}

BENCHMARK(BM_HttpGet_Wrapper)->UseRealTime();
BENCHMARK(BM_HttpGet_Bare)->UseRealTime();

// ---- statistics table: a thousand records inserted in one transaction ---------------------

constexpr int kRecords = 1000;

// A home folder of the benchmark's own for the store files, removed at exit.
const std::string& benchHome() {
  static const std::string* home = [] {
    auto* path = new std::string(bench::makeTemporaryFolder("zjbench"));
    platform::AppHome::setRootForTesting(*path);
    std::atexit([] { std::filesystem::remove_all(benchHome()); });
    return path;
  }();
  return *home;
}

std::vector<ZjStatRepInfo> statRecords() {
  std::vector<ZjStatRepInfo> records(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    ZjStatRepInfo& r = records[static_cast<size_t>(i)];
    r.setUrl("https://login.host:443/");
    r.setErrorCode(0);
    r.setResponseTime(120 + i);
    r.setRetryNum(0);
    r.setServerIp("127.0.0.1");
    r.setCmdId(103000);
    r.setDomain("login.host");
    r.setBType(75);
    r.setPlatform(3);
    r.setClientVersion("3.2.0");
    r.setSdkVersion("1.1.12.53");
    r.setAppName("Velnoria");
    r.setUserId(std::to_string(100000 + i));
    r.setMac("0123456789abcdef0123456789abcdef");
  }
  return records;
}

void BM_StatInsert1000_Wrapper(benchmark::State& state) {
  benchHome();
  const std::vector<ZjStatRepInfo> records = statRecords();
  zjexternal::ZjIosSqliteStorage store;
  if (!store.open(zjtasks::ZjStatRepTask::kStoreName)) state.SkipWithError("open failed");
  for (auto _ : state) {
    std::vector<zjexternal::ZjSqliteRow> rows;
    rows.reserve(records.size());
    for (const ZjStatRepInfo& record : records) rows.push_back(zjtasks::ZjStatRepTask::toRow(record));
    if (!store.insertAll(rows)) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Binds the record's fourteen columns, numbers as decimal text, to the insert statement.
void bindRecord(sqlite3_stmt* insert, const ZjStatRepInfo& r) {
  const std::string values[] = {r.getUrl(),        std::to_string(r.getErrorCode()), std::to_string(r.getResponseTime()),
                                std::to_string(r.getRetryNum()), r.getServerIp(),     std::to_string(r.getCmdId()),
                                r.getDomain(),      std::to_string(r.getBType()),     std::to_string(r.getPlatform()),
                                r.getClientVersion(), r.getSdkVersion(),            r.getAppName(),
                                r.getUserId(),      r.getMac()};
  for (int i = 0; i < 14; ++i) {
    sqlite3_bind_text64(insert, i + 1, values[i].data(), values[i].size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

int checkpointPastTheBound(void*, sqlite3* db, const char* schema, int pages) {
  if (pages >= 1024) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  } else if (pages >= 256) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS 'zjStatisticsReport' (reportId INTEGER PRIMARY KEY AUTOINCREMENT , "
    "'statReqUrl' TEXT, 'statErrorCode' TEXT, 'statResponsetTime' TEXT, 'statRetryNum' TEXT, 'statServerIp' TEXT, "
    "'statCmdId' TEXT, 'statDomain' TEXT, 'statBtype' TEXT, 'statPlatform' TEXT, 'statClientVersion' TEXT, "
    "'statSdkVersion' TEXT, 'statAppname' TEXT, 'statUserid' TEXT, 'statMacAddr' TEXT)";
const char kInsertRow[] =
    "INSERT INTO zjStatisticsReport (statReqUrl,statErrorCode,statResponsetTime,statRetryNum,statServerIp,statCmdId,"
    "statDomain,statBtype,statPlatform,statClientVersion,statSdkVersion,statAppname,statUserid,statMacAddr) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The settings the store gives every connection: the write-ahead log with normal syncing, cut back
// to a megabyte, checkpointed past the same bound, kept between connections and not checkpointed
// when one closes.
bool useStoreSettings(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  int persistent = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persistent);
  sqlite3_wal_hook(db, checkpointPastTheBound, nullptr);
  return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=1048576",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The same table and rows straight on SQLite: the store's connection settings, one
// transaction, the statement prepared once.
void BM_StatInsert1000_Bare(benchmark::State& state) {
  const std::string path = benchHome() + "/bare.sqlite";
  const std::vector<ZjStatRepInfo> records = statRecords();
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || !useStoreSettings(db) ||
      sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kInsertRow, -1, &insert, nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
  }
  for (auto _ : state) {
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const ZjStatRepInfo& r : records) {
      bindRecord(insert, r);
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) state.SkipWithError("insert failed");
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_StatInsert1000_Wrapper)->UseRealTime();
BENCHMARK(BM_StatInsert1000_Bare)->UseRealTime();

// ---- statistics table: one record saved as a task saves it --------------------------------
// Open the store, insert one row, close it: ZjStatRepTask::saveRecord, beside bare SQLite doing
// the same in write-ahead-log mode with normal syncing and a log kept between opens (checkpointed
// past the same bound, with one idle connection held open meanwhile, as the store holds one to
// keep the log's index alive), and beside the same in SQLite's default mode (a rollback journal
// synced at every commit), which is what a save cost before the store kept its log.

// One save on bare SQLite: open, the connection's settings, the table, one row, close.
bool bareSave(const std::string& path, const ZjStatRepInfo& r, bool writeAheadLog) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  if (ok && writeAheadLog) ok = useStoreSettings(db);
  ok = ok && sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, kInsertRow, -1, &insert, nullptr) == SQLITE_OK;
  if (ok) {
    bindRecord(insert, r);
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ok;
}

void BM_SaveRecord_Wrapper(benchmark::State& state) {
  benchHome();
  const ZjStatRepInfo record = statRecords()[0];
  for (auto _ : state) zjtasks::ZjStatRepTask::saveRecord(record);
}

void BM_SaveRecord_Bare(benchmark::State& state) {
  const std::string path = benchHome() + "/bare-save.sqlite";
  const ZjStatRepInfo record = statRecords()[0];
  if (!bareSave(path, record, true)) state.SkipWithError("save failed");
  sqlite3* idle = nullptr;  // keeps the log's index alive between the saves' connections
  sqlite3_open(path.c_str(), &idle);
  sqlite3_db_config(idle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(idle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    if (!bareSave(path, record, true)) state.SkipWithError("save failed");
  }
  sqlite3_close(idle);
}

void BM_SaveRecordSyncedEachTime(benchmark::State& state) {
  const std::string path = benchHome() + "/synced-save.sqlite";
  const ZjStatRepInfo record = statRecords()[0];
  for (auto _ : state) {
    if (!bareSave(path, record, false)) state.SkipWithError("save failed");
  }
}

BENCHMARK(BM_SaveRecord_Wrapper)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveRecord_Bare)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveRecordSyncedEachTime)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, bench::Part> parts;
  for (size_t size : {size_t{1024}, size_t{16 * 1024}}) addCipherParts(parts, size);
  if (auto status = bench::runPartIfAsked(argc, argv, parts)) return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  bench::InstructionPairs instructions({cipherPair(1024), cipherPair(16 * 1024)});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter({{"BM_Cipher_Wrapper/1024", "BM_Cipher_Bare/1024", 0, true, "cipher, 1 KiB: wrapper / bare EVP, CPU"},
                                 {"BM_Cipher_Wrapper/16384", "BM_Cipher_Bare/16384", 0, true,
                                  "cipher, 16 KiB: wrapper / bare EVP, CPU"},
                                 {"BM_JsonReply_Wrapper", "BM_JsonReply_Bare", 1.5, true,
                                  "a reply parsed / bare JsonCpp, CPU"},
                                 {"BM_HttpGet_Wrapper/real_time", "BM_HttpGet_Bare/real_time", 1.3, true,
                                  "a GET, connection reused / bare libcurl, CPU"},
                                 {"BM_SaveRecord_Wrapper/real_time", "BM_SaveRecord_Bare/real_time", 1.5, true,
                                  "a saved record / bare SQLite (open, row, close), CPU"},
                                 {"BM_SaveRecordSyncedEachTime/real_time", "BM_SaveRecord_Wrapper/real_time", 0, false,
                                  "a save synced each time / a saved record"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  instructions.print(reporter);
  reporter.PrintFailures();
  benchmark::Shutdown();
  return reporter.allRan() ? 0 : 1;
}
