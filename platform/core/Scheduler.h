#pragma once
// The engine behind every queue, delay and timer. Only platform code includes this header:
// the queues use it, and the test environment drives it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"

namespace platform {

struct ScheduledItem {
  double due = 0;
  std::uint64_t seq = 0;
  DispatchQueue* queue = nullptr;
  std::shared_ptr<DispatchQueue> queueKeepAlive;  // serial queues live while they have work
  Task task;
  std::shared_ptr<Cancelable> cancel;
  std::string label;
  std::source_location from;  // where the task was posted
};

class SerialQueue;

class Scheduler {
 public:
  static Scheduler& instance();

  void enqueue(DispatchQueue& q, Task task, std::source_location from, std::shared_ptr<DispatchQueue> keep = nullptr);
  std::shared_ptr<Cancelable> schedule(DispatchQueue& q, double due, Task task, std::string label,
                                       std::source_location from, std::shared_ptr<DispatchQueue> keep = nullptr);

  // Main thread and run loop.
  void setMainThread(std::thread::id id);
  bool isMainThread() const;
  // The main thread that a run loop or a test environment named, if any.
  bool mainThreadId(std::thread::id* id) const;
  void runMainLoop();
  void stopMainLoop();

  // ---- test control (TestEnvironment, ManualTime)
  // Where the global queue runs while a test or a program drives the queues: on the worker
  // threads, runReady waiting for them to go idle (Threads), or not waiting for them, so that its
  // caller decides what to wait for (ThreadsUnawaited: the console, which must not wait for a
  // worker blocked on a request that the sandbox holds); or on the calling thread (Deterministic).
  enum class GlobalMode { Threads, Deterministic, ThreadsUnawaited };
  void enterTestMode(GlobalMode mode);
  void leaveTestMode();
  // Runs ready work (main queue, and global/serial queues in deterministic mode) on the calling
  // thread, oldest first, until none is ready or `limit` tasks ran; returns how many ran. Waits
  // for threaded workers to go idle.
  std::size_t runReady(std::size_t limit);
  // How many tasks runReady has run in all, ever: a caller that remembers it knows whether any
  // work ran since it last looked.
  std::uint64_t tasksRunByHand() const;
  // Called on the running thread after each main-queue task that runReady runs (null: nothing):
  // the end of a turn of the main queue, when the screen shows what the turn made of it.
  void setAfterMainTask(std::function<void()> hook);
  // Whether runReady would find work: a ready task, or threaded workers still busy (that it waits
  // for).
  bool hasReadyWork();
  // The global queue's work on the worker threads: tasks running, tasks waiting for a worker (a
  // serial queue's turn among them), and how many workers there are.
  struct WorkerLoad {
    std::size_t running = 0, waiting = 0, workers = 0;
  };
  WorkerLoad workerLoad();
  // Moves delayed items due at or before `time` into their queues, earliest first, running
  // each batch before the next; the clock is set to each due time on the way.
  bool hasDueBefore(double time, double* nextDue);
  void releaseDue(double time);
  // Waits (in real time, at most `seconds`) until main-queue work is ready, or until
  // wakeMainWaiter is called (a call made while nobody waits ends the next wait at once).
  void waitForMainWork(double seconds);
  void wakeMainWaiter();
  std::size_t pendingCount();
  std::string describePending();
  double nextDueTime();  // NaN when nothing is scheduled
  // True while a test environment drives the queues.
  bool inTestMode() const;

 private:
  Scheduler();
  friend class SerialQueue;
  void pushReady(ScheduledItem item);  // lock held
  void startThreadsLocked();
  void workerLoop();
  void timerLoop();
  void runItem(ScheduledItem& item);
  // Runs the item with the lock released, and lets go of it before taking the lock again.
  void runUnlocked(std::unique_lock<std::mutex>& lk, ScheduledItem item);
  void purgeCancelled(std::vector<ScheduledItem>& sink);  // lock held; destroy `sink` unlocked

  mutable std::mutex m_;
  std::condition_variable mainCv_;
  std::condition_variable workCv_;
  std::condition_variable timerCv_;
  std::condition_variable idleCv_;
  std::uint64_t seq_ = 0;
  std::multimap<std::pair<double, std::uint64_t>, ScheduledItem> delayed_;
  std::deque<ScheduledItem> mainReady_;
  std::deque<ScheduledItem> globalReady_;  // global tasks and serial-queue drain turns
  bool testMode_ = false;
  GlobalMode globalMode_ = GlobalMode::Threads;
  bool threadsStarted_ = false;
  std::size_t workers_ = 0;
  int busyWorkers_ = 0;
  std::thread::id mainThread_;
  bool mainThreadSet_ = false;
  bool stopMain_ = false;
  bool wakeMainWaiter_ = false;
  std::uint64_t ranByHand_ = 0;
  std::function<void()> afterMainTask_;  // runReady's callers' thread only
};

}  // namespace platform
