#pragma once
#include <pthread.h>

#include <mutex>

#include "zjexternal/src/ZjThread.h"

namespace zjexternal {

// ZjThread over POSIX threads. Every thread it starts is joined exactly once: by join(), by the
// next start() (which first waits for the previous thread, already past its runnable), or by the
// destructor. A thread is never cancelled: the destructor waits for the runnable to return.
class PThreadImp : public ZjThread {
 public:
  PThreadImp() = default;
  ~PThreadImp() override;
  PThreadImp(const PThreadImp&) = delete;
  PThreadImp& operator=(const PThreadImp&) = delete;

  bool start(ZjRunnable* runnable) override;
  void stop() override;
  void join() override;

 private:
  static void* entry(void* self);
  void joinLocked();

  std::mutex mutex_;  // guards handle_, joinable_ and runnable_ against concurrent start/join
  pthread_t handle_{};
  bool joinable_ = false;
  ZjRunnable* runnable_ = nullptr;
};

ZjThread* newPThreadImp();

}  // namespace zjexternal
