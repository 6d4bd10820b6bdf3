#pragma once
// Queues: the main queue (drained by the main run loop on the main thread), the global
// concurrent queue (a small pool of worker threads), and serial queues. Delays read the
// platform clock, so a test environment with a mock clock decides when they are due.
//
//   DispatchQueue::main().async([]{ ... });
//   DispatchQueue::global().after(10.0, []{ ... });
//   auto handle = DispatchQueue::main().afterCancelable(3.0, []{ ... }); handle->cancel();
//
// Every post records where it came from (the caller's file, line and function, taken by the
// defaulted `from` argument): a test that waits in vain lists the pending work by origin.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>

namespace platform {

using Task = std::function<void()>;

// A handle on scheduled work. Cancelling it before it runs means it never runs.
class Cancelable {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

class DispatchQueue {
 public:
  enum class Kind { Main, Global, Serial };
  virtual ~DispatchQueue();

  static DispatchQueue& main();
  static DispatchQueue& global();
  // A serial queue of our own: its tasks run one at a time, in order, off the main thread.
  static std::shared_ptr<DispatchQueue> createSerial(std::string label);
  // The queue that runs the calling code: the main queue on the main thread, the queue of the
  // running task on a worker, the global queue on any other thread.
  static DispatchQueue& current();
  static bool isMainThread();

  using Origin = std::source_location;

  void async(Task task, Origin from = Origin::current());
  // Runs the task after `seconds` (0 or less: on a later turn of the queue, after what is
  // already queued). The delay becomes a due time on the platform clock.
  void after(double seconds, Task task, Origin from = Origin::current());
  std::shared_ptr<Cancelable> afterCancelable(double seconds, Task task, Origin from = Origin::current());
  // Schedules at an absolute clock time; `label` says what the task is (shown with its origin).
  std::shared_ptr<Cancelable> at(double dueTime, Task task, std::string label = {}, Origin from = Origin::current());

  Kind kind() const { return kind_; }
  const std::string& label() const { return label_; }

 protected:
  DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

 private:
  friend class Scheduler;
  Kind kind_;
  std::string label_;
};

// Runs `fn` once per flag for the process, whichever thread comes first.
inline void dispatchOnce(std::once_flag& flag, const std::function<void()>& fn) { std::call_once(flag, fn); }

// The main run loop. The application's entry point calls run(); tests use a TestEnvironment.
class RunLoop {
 public:
  // Marks the calling thread as the main thread and runs main-queue tasks until stop().
  static void runMain();
  static void stopMain();
};

}  // namespace platform
