#pragma once

namespace zjtasks {

class ZjTask;

// Told on the worker thread after each task's run, without the executor's lock held.
class ZjExecutorObserver {
 public:
  virtual ~ZjExecutorObserver() = default;
  virtual void onTaskFinished(ZjTask* task) = 0;
};

}  // namespace zjtasks
