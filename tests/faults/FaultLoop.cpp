#include "tests/faults/FaultLoop.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/PropertyCoding.h"
#include "platform/home/AtomicFile.h"
#include "platform/json/JsonReader.h"
#include "zjexternal/src/ZjPropertyList.h"

namespace faulttest {

std::string Call::describe() const { return std::string(platform::faultSiteName(site)) + " (" + what + ")"; }

Injector::Injector(int failAt) {
  state_->failAt = failAt;
  platform::setFaultHookForTesting([state = state_](platform::FaultSite site, const std::string& what) {
    std::lock_guard<std::mutex> guard(state->lock);
    state->calls.push_back({site, what});
    if (static_cast<int>(state->calls.size()) != state->failAt) return false;
    state->failed = state->calls.back();
    return true;
  });
}

Injector::~Injector() { platform::setFaultHookForTesting(nullptr); }

int Injector::count() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return static_cast<int>(state_->calls.size());
}

std::optional<Call> Injector::failed() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->failed;
}

std::string Outcome::describe() const {
  std::string text = succeeded ? "success" : "failure";
  for (const auto& error : errors) text += " [" + error + "]";
  return text;
}

namespace {

bool sqliteReads(const std::string& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  sqlite3_busy_timeout(db, 10000);  // a statistics task may still be writing
  sqlite3_stmt* check = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
       sqlite3_step(check) == SQLITE_ROW &&
       std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  sqlite3_close(db);
  return ok;
}

// Lines "NAME=value" ('#' starts a comment): the device-state file.
bool settingsRead(const std::string& bytes) {
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#' && line.find('=') == std::string::npos) return false;
  return true;
}

// Whether the bytes read as one of the client's store formats.
bool storeReads(const std::string& path, const std::string& bytes) {
  if (path.ends_with(".sqlite")) return sqliteReads(path);
  if (path.ends_with(".conf")) return settingsRead(bytes);
  if (platform::coding::decode(bytes)) return true;
  zjexternal::ZjKVDictionary dictionary;
  if (zjexternal::readPropertyList(bytes, dictionary)) return true;
  Json::Value value;
  return platform::json::read(bytes, value);
}

// The regular files below `home`, and whether one of them is a write's temporary file.
struct Files {
  std::vector<std::filesystem::path> paths;
  bool writeUnderWay = false;
  std::error_code error;
};
Files filesBelow(const std::string& home) {
  namespace fs = std::filesystem;
  Files files;
  for (auto it = fs::recursive_directory_iterator(home, files.error);
       !files.error && it != fs::recursive_directory_iterator(); it.increment(files.error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    files.paths.push_back(it->path());
    if (it->path().filename().string().find(".tmp-") != std::string::npos) files.writeUnderWay = true;
  }
  return files;
}

}  // namespace

void expectStoresWhole(const std::string& home) {
  // A worker may still be writing a store the flow's last answer asked for (the member core
  // keeps its server lists after the sign-in's result is out), or begin to while the files are
  // listed: a listing is taken again until it holds no write's temporary file. One that stays
  // is an unfinished write's.
  Files files = filesBelow(home);
  for (int i = 0; i < 500 && files.writeUnderWay; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    files = filesBelow(home);
  }
  for (const auto& file : files.paths) {
    const std::string path = file.string();
    const std::string name = file.filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "an unfinished write left " << path;
    EXPECT_FALSE(name.ends_with(".unreadable")) << "a store was damaged: " << path;
    if (name.find(".tmp-") != std::string::npos) continue;
    if (name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm")) continue;
    std::string bytes;
    ASSERT_EQ(platform::readWholeFile(path, bytes), platform::FileRead::Read) << path;
    EXPECT_TRUE(storeReads(path, bytes)) << "does not read: " << path;
  }
  EXPECT_FALSE(files.error) << files.error.message();
}

}  // namespace faulttest
