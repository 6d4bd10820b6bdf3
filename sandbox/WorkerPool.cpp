#include "sandbox/WorkerPool.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "sandbox/SandboxSettings.h"

namespace sandbox {
namespace {

constexpr const char* kWorkerIdleSetting = "VELNORIA_SANDBOX_WORKER_IDLE_SECONDS";
constexpr double kWorkerIdleBuiltIn = 10;

class PoolQueue : public httplib::TaskQueue {
 public:
  explicit PoolQueue(std::shared_ptr<WorkerPool> pool) : pool_(std::move(pool)) {}
  void enqueue(std::function<void()> fn) override { pool_->enqueue(std::move(fn)); }
  void shutdown() override { pool_->shutdown(); }

 private:
  std::shared_ptr<WorkerPool> pool_;
};

}  // namespace

double workerIdleSeconds(std::string* error) {
  const auto value = SandboxSettings::lookUp(kWorkerIdleSetting);
  return workerIdleSecondsFrom(value ? value->c_str() : nullptr, error);
}

double workerIdleSecondsFrom(const char* value, std::string* error) {
  if (!value || !*value) return kWorkerIdleBuiltIn;
  // Seconds as a plain decimal number: none of the signs, exponents, hexadecimal digits,
  // infinities or NaNs that strtod would also take.
  const std::string text = value;
  const bool plain = text.find_first_not_of("0123456789.") == std::string::npos && text != ".";
  char* end = nullptr;
  errno = 0;
  const double seconds = plain ? std::strtod(value, &end) : 0;
  if (plain && errno == 0 && *end == '\0' && seconds > 0 && seconds <= 86400) return seconds;
  if (error)
    *error = std::string(kWorkerIdleSetting) + " must be a number of seconds above 0 and at most 86400, not \"" +
             text + "\"";
  return kWorkerIdleBuiltIn;
}

httplib::TaskQueue* WorkerPool::newTaskQueue(std::shared_ptr<WorkerPool> pool) { return new PoolQueue(std::move(pool)); }

void WorkerPool::enqueue(std::function<void()> job) {
  std::thread ended;
  {
    std::lock_guard<std::mutex> g(m_);
    jobs_.push_back(std::move(job));
    // Each job not yet taken has an idle worker of its own, or gets a new one.
    if (idle_ < jobs_.size()) {
      const auto self = workers_.emplace(workers_.end());
      try {
        // It starts by taking the lock: *self is its own by then.
        *self = std::thread([this, self] { work(self); });
        ++started_;
      } catch (const std::system_error&) {
        // No thread to be had: the job waits for the next worker that comes free.
        workers_.erase(self);
      }
    }
    ended = std::move(ended_);
  }
  cv_.notify_one();
  changed_.notify_all();
  if (ended.joinable()) ended.join();
}

void WorkerPool::shutdown() {
  std::thread ended;
  {
    std::lock_guard<std::mutex> g(m_);
    if (stopping_) return;
    stopping_ = true;
    ended = std::move(ended_);
  }
  cv_.notify_all();
  // From here on no worker ends of its own, and the listener calls enqueue no more: the list
  // stays as it is.
  for (auto& t : workers_) t.join();
  if (ended.joinable()) ended.join();
}

void WorkerPool::setIdleSeconds(double seconds) {
  {
    std::lock_guard<std::mutex> g(m_);
    idleSeconds_ = seconds;
  }
  cv_.notify_all();  // the idle ones look at their time again
}

WorkerPool::Counts WorkerPool::counts() const {
  std::lock_guard<std::mutex> g(m_);
  return {workers_.size(), idle_, workers_.size() + (ended_.joinable() ? 1 : 0), started_};
}

bool WorkerPool::waitForAtMost(std::size_t count, double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  return changed_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return workers_.size() <= count; });
}

void WorkerPool::work(std::list<std::thread>::iterator self) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    ++idle_;
    changed_.notify_all();
    auto idleSince = Clock::now();
    bool ending = false;
    while (jobs_.empty() && !stopping_) {
      const auto until =
          idleSince + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleSeconds_));
      if (Clock::now() < until) {
        cv_.wait_until(lk, until);
        continue;
      }
      if (idle_ > kKeptIdle) {
        ending = true;
        break;
      }
      idleSince = Clock::now();  // one of those kept: idle for another while
    }
    --idle_;
    if (ending) return end(self, lk);
    if (jobs_.empty()) return;  // stopping, with nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lk.unlock();
    job();
    lk.lock();
  }
}

void WorkerPool::end(std::list<std::thread>::iterator self, std::unique_lock<std::mutex>& lk) {
  std::thread before = std::move(ended_);
  ended_ = std::move(*self);
  workers_.erase(self);
  lk.unlock();
  changed_.notify_all();
  if (before.joinable()) before.join();
}

}  // namespace sandbox
