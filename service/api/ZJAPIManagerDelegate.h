#pragma once
// Told the outcome of a request manager's load, always on the main queue and never inside the
// call that started the load.
//
// Two optional callbacks are sent by message name, when the delegate's class registers them:
//   "apiManager:httpRequestFailedWithError:"  (the manager, the transport error): preferred over
//                                             apiManagerFailedWithError for transport failures
//   "apiManager:progress:"                    (the manager, the HTTP client's NSProgress)
#include <memory>

#include "platform/core/Values.h"

class ZJBaseAPIManager;

inline constexpr const char* kZJHttpRequestFailedSelector = "apiManager:httpRequestFailedWithError:";
inline constexpr const char* kZJProgressSelector = "apiManager:progress:";

class ZJAPIManagerDelegate {
 public:
  virtual ~ZJAPIManagerDelegate() = default;
  virtual void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) = 0;
  virtual void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                         const std::shared_ptr<NSError>& error) = 0;
};
