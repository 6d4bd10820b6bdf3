#pragma once
#include <atomic>

#include "zjexternal/src/ZjRunnable.h"

namespace zjexternal {

// A thread that runs one runnable per start. The same object may be started again once the
// previous runnable has returned. The object does not own the runnable.
class ZjThread {
 public:
  virtual ~ZjThread() = default;
  // Starts a thread running runnable->run() once; false for a null runnable or when no thread
  // could be made (the running flag then stays false).
  virtual bool start(ZjRunnable* runnable) = 0;
  virtual void stop() = 0;
  // Waits for the thread of the last start to end (at once when it has ended or was joined).
  virtual void join() = 0;
  // True from a successful start until the runnable's run() has returned. Read without a lock:
  // it may turn false just after it was read.
  bool isRunning() const { return running_.load(std::memory_order_acquire); }

 protected:
  void setRunning(bool running) { running_.store(running, std::memory_order_release); }

 private:
  std::atomic<bool> running_{false};
};

// A new thread object (the platform's unless an override factory supplies one); the caller owns it.
ZjThread* createThread();

}  // namespace zjexternal
