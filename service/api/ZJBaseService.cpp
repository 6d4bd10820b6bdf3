/*
 * Runs a block on the global queue and delivers its result on the main queue.
 */
#include "service/api/ZJBaseService.h"

#include "platform/core/Dispatch.h"

void ZJBaseService::doBackgroundTaskWithTaskId(std::function<Id()> block, const Id& taskId) {
  auto self = std::static_pointer_cast<ZJBaseService>(this->self());
  if (!self || !child() || !block) return;
  platform::DispatchQueue::global().async([self, block = std::move(block), taskId] {
    Id result = block();
    platform::DispatchQueue::main().async([self, taskId, result] {
      // The receiver is looked up only after the block ends, so one replaced meanwhile gets no
      // result.
      if (auto receiver = self->child()->taskResultReceiver())
        receiver->taskExecutorTaskIdFinishTaskWithResult(self, taskId, result);
    });
  });
}
