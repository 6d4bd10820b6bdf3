#pragma once
// The base of the service objects. A service whose class also adopts ZJBaseServiceProtocol can
// run a task in the background and hand its result to the protocol's receiver on the main queue.
#include <functional>
#include <memory>

#include "platform/core/Values.h"

class ZJBaseService;

// Takes a background task's result, on the main queue.
class ZJTaskReceiverProtocol {
 public:
  virtual ~ZJTaskReceiverProtocol() = default;
  virtual void taskExecutorTaskIdFinishTaskWithResult(const std::shared_ptr<ZJBaseService>& executor, const Id& taskId,
                                                      const Id& result) = 0;
};

// Adopted by a service that hands background results on; the receiver is held weakly.
class ZJBaseServiceProtocol {
 public:
  virtual ~ZJBaseServiceProtocol() = default;
  std::shared_ptr<ZJTaskReceiverProtocol> taskResultReceiver() const { return taskResultReceiver_.lock(); }
  void setTaskResultReceiver(const std::shared_ptr<ZJTaskReceiverProtocol>& receiver) {
    taskResultReceiver_ = receiver;
  }

 private:
  std::weak_ptr<ZJTaskReceiverProtocol> taskResultReceiver_;
};

class ZJBaseService : public NSObject {
  VELNORIA_OBJECT(ZJBaseService, NSObject)
 public:
  ZJBaseService() = default;
  // The service itself when its class adopts ZJBaseServiceProtocol, else null.
  ZJBaseServiceProtocol* child() { return dynamic_cast<ZJBaseServiceProtocol*>(this); }
  // With a child: runs the block on the global queue, then on the main queue tells the child's
  // receiver (if it still exists) the service, the task id and the block's result. Without a
  // child (or a block): nothing. The service is kept alive until then.
  void doBackgroundTaskWithTaskId(std::function<Id()> block, const Id& taskId);
};
