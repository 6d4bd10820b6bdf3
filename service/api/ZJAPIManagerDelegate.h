#pragma once
// Told the outcome of a request manager's load, always on the main queue and never inside the
// call that started the load.
#include <memory>

#include "platform/core/Values.h"

class ZJBaseAPIManager;
class NSProgress;

// The transport-failure callback's message name, for a delegate that also answers it by name
// (the console sends it).
inline constexpr const char* kZJHttpRequestFailedSelector = "apiManager:httpRequestFailedWithError:";

class ZJAPIManagerDelegate {
 public:
  virtual ~ZJAPIManagerDelegate() = default;
  virtual void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) = 0;
  virtual void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                         const std::shared_ptr<NSError>& error) = 0;
  // A transport failure, after the manager's own retries. Unless overridden it is any failure.
  virtual void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                                    const std::shared_ptr<NSError>& error) {
    apiManagerFailedWithError(manager, error);
  }
  // The HTTP client's progress of a load (optional).
  virtual void apiManagerProgress(const std::shared_ptr<ZJBaseAPIManager>&, const std::shared_ptr<NSProgress>&) {}
};
