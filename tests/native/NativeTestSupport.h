#pragma once
// Helpers of the native tests: bounded waits, a recorder of what listeners hear, probe tasks
// that log what happens to them, settings for one scope, a manual clock installed for a test, a home folder of the
// test's own, and the process's thread count.
#include <dirent.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/home/AppHome.h"
#include "tests/support/ScopedSettings.h"
#include "zjexternal/src/ZjClock.h"
#include "zjtasks/ZjExecutor.h"
#include "zjtasks/ZjTask.h"

namespace nativetest {

using namespace std::chrono_literals;

// Long enough never to be reached by a passing test, short enough to fail a hung one fast.
constexpr std::chrono::milliseconds kWaitLimit = 20s;

// A condition for tests: state that waiters look at is changed inside update(), which wakes
// them while it still holds the mutex, so a waiter that sees the change may destroy what the
// updater touched.
class Signal {
 public:
  void update(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    change();
    cv_.notify_all();
  }
  void poke() {
    update([] {});
  }
  bool waitUntil(const std::function<bool()>& fn, std::chrono::milliseconds limit = kWaitLimit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, fn);
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
};

// What a listener heard, in order: added on one thread, read and waited for on another.
template <class T>
class Recorder {
 public:
  void add(T item) {
    signal_.update([&] { items_.push_back(std::move(item)); });
  }
  std::vector<T> all() {
    std::lock_guard<std::mutex> guard(signal_.mutex());
    return items_;
  }
  size_t count() { return all().size(); }
  // Until at least n items have come.
  bool waitFor(size_t n) {
    return signal_.waitUntil([&] { return items_.size() >= n; });
  }
  // Until the items satisfy fn (called with the mutex held).
  bool waitUntil(const std::function<bool(const std::vector<T>&)>& fn) {
    return signal_.waitUntil([&] { return fn(items_); });
  }
  // The n-th item (from 0), or a default one when it has not come.
  T itemAt(size_t n) {
    std::lock_guard<std::mutex> guard(signal_.mutex());
    return n < items_.size() ? items_[n] : T{};
  }

 private:
  Signal signal_;
  std::vector<T> items_;  // guarded by signal_
};

// A gate that blocks threads until opened.
class Gate {
 public:
  void open() {
    { std::lock_guard<std::mutex> guard(mutex_); open_ = true; }
    cv_.notify_all();
  }
  bool pass(std::chrono::milliseconds limit = kWaitLimit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What happened to the probe tasks of one test: the names in run order, and counters.
struct TaskLog {
  Signal signal;
  std::vector<std::string> ran;           // guarded by signal.mutex()
  std::vector<std::string> deleted;       // guarded by signal.mutex()
  std::vector<int> deletedInState;        // guarded by signal.mutex()
  int cancels = 0;                        // guarded by signal.mutex()

  void note(const std::function<void()>& change) { signal.update(change); }
  template <class T>
  T read(const std::function<T()>& fn) {
    std::lock_guard<std::mutex> guard(signal.mutex());
    return fn();
  }
  std::vector<std::string> ranNames() { return read<std::vector<std::string>>([this] { return ran; }); }
  size_t deletions() { return read<size_t>([this] { return deleted.size(); }); }
  bool waitRan(size_t n) { return signal.waitUntil([&] { return ran.size() >= n; }); }
  bool waitDeleted(size_t n) { return signal.waitUntil([&] { return deleted.size() >= n; }); }
};

// A task that logs its run, its cancel and its deletion. The body runs inside run; when it
// returns true the task has posted itself again and stays running, else it finishes.
class ProbeTask : public zjtasks::ZjTask {
 public:
  using Body = std::function<bool(ProbeTask&)>;
  ProbeTask(TaskLog& log, std::string name, Body body = {})
      : log_(log), name_(std::move(name)), body_(std::move(body)) {}
  ~ProbeTask() override {
    const int state = getState();
    log_.note([&] {
      log_.deleted.push_back(name_);
      log_.deletedInState.push_back(state);
    });
  }
  void run() override {
    if (getState() == zjtasks::ZjTaskCancelled) return;
    log_.note([&] { log_.ran.push_back(name_); });
    const bool reposted = body_ ? body_(*this) : false;
    if (!reposted && getState() != zjtasks::ZjTaskCancelled) setState(zjtasks::ZjTaskFinished);
  }
  void cancel() override {
    setState(zjtasks::ZjTaskCancelled);
    log_.note([&] { ++log_.cancels; });
  }
  const std::string& name() const { return name_; }

 private:
  TaskLog& log_;
  std::string name_;
  Body body_;
};

// Installs a manual clock for the executors made during a test.
class ScopedManualClock {
 public:
  ScopedManualClock() : clock_(std::make_shared<zjexternal::ZjManualClock>(1000000)) {
    zjexternal::setCurrentClock(clock_);
  }
  ~ScopedManualClock() { zjexternal::setCurrentClock(nullptr); }
  void advanceMs(int64_t ms) { clock_->advanceMs(ms); }
  zjexternal::ZjManualClock& clock() { return *clock_; }

 private:
  std::shared_ptr<zjexternal::ZjManualClock> clock_;
};

// A fresh application home folder for one test (the stores' Library folder lies below it),
// removed at its end.
class ScopedHome {
 public:
  ScopedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zjhome-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    platform::AppHome::setRootForTesting(path_);
  }
  ~ScopedHome() {
    platform::AppHome::setRootForTesting("");
    std::filesystem::remove_all(path_);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;
  const std::string& path() const { return path_; }
  std::string library() const { return path_ + "/Library"; }

 private:
  std::string path_;
};

// Settings of the process for one scope; the earlier values come back at its end.
using testsupport::ScopedSettings;

// Polls fn until it is true; false when the limit passes. Only for states that announce
// nothing: an executor turning idle as its worker ends, threads that end.
inline bool pollUntil(const std::function<bool()>& fn, std::chrono::milliseconds limit = kWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fn()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The number of threads of this process, from procfs.
inline int threadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// The thread count to come back to, taken once a thread has come and gone (a sanitizer may
// start a helper thread of its own with the first thread).
inline int threadBaseline() {
  std::thread([] {}).join();
  return threadCount();
}

// Until the thread count is at most the baseline; false when the limit passes.
inline bool waitThreadCountAtMost(int baseline, std::chrono::milliseconds limit = kWaitLimit) {
  return pollUntil([baseline] { return threadCount() <= baseline; }, limit);
}

}  // namespace nativetest
