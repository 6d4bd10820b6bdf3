#include "zjexternal/src/PThreadImp.h"

namespace zjexternal {

PThreadImp::~PThreadImp() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (joinable_ && pthread_equal(handle_, pthread_self())) {
    // Deleted from its own thread: it cannot wait for itself, so it lets go of it instead.
    pthread_detach(handle_);
    joinable_ = false;
    return;
  }
  joinLocked();
}

void* PThreadImp::entry(void* self) {
  auto* thread = static_cast<PThreadImp*>(self);
  thread->runnable_->run();
  thread->setRunning(false);
  return nullptr;
}

bool PThreadImp::start(ZjRunnable* runnable) {
  if (runnable == nullptr) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  // A previous thread that was never joined has already left its runnable (callers start again
  // only then); reclaim it before the handle is reused.
  joinLocked();
  runnable_ = runnable;
  // The flag goes up before the thread exists, so that a runnable that returns at once cannot
  // have its "not running" overwritten afterwards.
  setRunning(true);
  if (pthread_create(&handle_, nullptr, &PThreadImp::entry, this) != 0) {
    setRunning(false);
    return false;
  }
  joinable_ = true;
  return true;
}

void PThreadImp::stop() {}

void PThreadImp::join() {
  std::lock_guard<std::mutex> guard(mutex_);
  joinLocked();
}

void PThreadImp::joinLocked() {
  if (!joinable_) return;
  if (pthread_equal(handle_, pthread_self())) return;  // a thread cannot wait for itself
  pthread_join(handle_, nullptr);
  joinable_ = false;
}

ZjThread* newPThreadImp() { return new PThreadImp(); }

}  // namespace zjexternal
