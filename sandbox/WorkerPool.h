#pragma once
// The worker threads of a scripted server: one more starts whenever a connection comes and no
// worker is idle, so that requests nothing holds are answered at once however many wait in holds,
// delays or streamed bodies (the HTTP library's own pool has a fixed count of threads, and a
// connection waits behind them). Once such a crowd has gone the pool shrinks again: kKeptIdle
// workers stay idle for the next connections, and a worker past those ends once it has been idle
// for the idle time. An ended worker is joined by the next one that ends, by the next job or by
// the stop, so at most one ended thread waits to be joined.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class TaskQueue;
}

namespace sandbox {

// How long a worker past the kept idle ones waits for a connection before it ends: the setting
// VELNORIA_SANDBOX_WORKER_IDLE_SECONDS (seconds, above 0, at most a day), 10 without it. A value
// set that is not such a number gives the 10 s, and `error` (when given) says why.
double workerIdleSeconds(std::string* error = nullptr);
// The same for a value of that setting (null or empty: not set).
double workerIdleSecondsFrom(const char* value, std::string* error = nullptr);

class WorkerPool {
 public:
  // As many as the HTTP library's own pool has (at the least).
  static constexpr std::size_t kKeptIdle = 8;

  struct Counts {
    std::size_t live = 0;     // running a connection or idle
    std::size_t idle = 0;     // waiting for a connection
    std::size_t threads = 0;  // threads held: the live ones and at most one ended, not yet joined
    std::size_t started = 0;  // ever
  };

  explicit WorkerPool(double idleSeconds) : idleSeconds_(idleSeconds) {}
  ~WorkerPool() { shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void enqueue(std::function<void()> job);
  // Joins every worker once the jobs queued so far have run.
  void shutdown();
  void setIdleSeconds(double seconds);
  Counts counts() const;
  // Waits (real time, bounded) until at most `count` workers are live.
  bool waitForAtMost(std::size_t count, double seconds) const;

  // The HTTP library's side of a pool, which the library makes at the start of its loop and
  // deletes at its end (the pool itself stays its server's): its jobs go to `pool`.
  static httplib::TaskQueue* newTaskQueue(std::shared_ptr<WorkerPool> pool);

 private:
  void work(std::list<std::thread>::iterator self);
  // The worker `self` leaves the list; it waits to be joined in ended_, and joins the one that
  // waited there before it.
  void end(std::list<std::thread>::iterator self, std::unique_lock<std::mutex>& lk);

  mutable std::mutex m_;
  std::condition_variable cv_;               // jobs, the idle time, the stop: for the workers
  mutable std::condition_variable changed_;  // the count of workers: for those who wait on it
  std::deque<std::function<void()>> jobs_;
  std::list<std::thread> workers_;
  std::thread ended_;
  std::size_t idle_ = 0, started_ = 0;
  double idleSeconds_;
  bool stopping_ = false;
};

}  // namespace sandbox
