#pragma once
// The base of every request manager: one object per kind of request, described by a subclass
// that also adopts ZJAPIManagerProtocol. The base builds the full URL, sends the request through
// ZJRequestGenerator, writes request and outcome to the local debug log, lets the server parse
// the reply (ZJServerDataProcessProtocol), retries automatically where the subclass asks for it,
// and tells its ZJAPIManagerDelegate the final outcome on the main queue.
//
//   class BandwidthManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol { ... };
//   auto m = std::make_shared<BandwidthManager>();
//   m->setDelegate(screen);
//   m->loadDataWithParams(params);
//
// Managers are held by shared pointers and used on the main queue only: their fields, the
// shared query style and every load (automatic retries included) live there. A load keeps its
// manager alive until the request ends.
//
// Initialisation completes on first use of a manager (a constructor cannot see its subclass):
// when the manager adopts ZJAPIManagerProtocol, `child` is the manager itself,
// `autoProcessReceivedData` is true and `shouldAutoRetry` tells whether it answers
// "autoRetryCountWithErrorCode:"; otherwise all three stay unset.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HTTPSession.h"
#include "service/api/ZJAPIManagerDelegate.h"
#include "service/api/ZJAPIManagerProtocol.h"

class ZJBaseAPIManager : public NSObject {
  VELNORIA_OBJECT(ZJBaseAPIManager, NSObject)
 public:
  ZJBaseAPIManager();

  // Starts a request; the outcome arrives through the delegate.
  void loadDataWithParams(const std::shared_ptr<NSDictionary>& params);
  // The server's address at the first call, "/" and the version when there is one, "/" and the
  // path; computed once, then kept.
  std::string fullURLString();
  // Cancels the current task, if any.
  void cancel();
  // Drops the automatic retries that are waiting to be sent: none of them is sent, no callback
  // comes for them, and the retry count starts again at 0. True when one was waiting.
  bool cancelWaitingRetry();
  // The reply object of the last load.
  Id originData() const { return data_; }
  // True when the manager holds a reply object from its last load.
  bool isSuccess() const { return data_ != nullptr; }
  // True for a code below 500 or above 900 (transport errors; the portal's codes lie between).
  bool isHTTPRequestError(std::int64_t code) const { return code < 500 || code > 900; }
  // A multipart upload for a "POST" manager: the parameters as form parts, and the data as a
  // file part (name and file name both `name`) with the MIME type, or as a plain form part
  // without one. No log, no parsing, no retry. Other methods: nothing.
  void uploadDataNameFileNameMIME_TYPEParams(const NSData& data, const std::string& name, const std::string& fileName,
                                             const std::optional<std::string>& mimeType,
                                             const std::shared_ptr<NSDictionary>& params);

  // Hooks called just before the success and failure callbacks are scheduled.
  virtual void loadComplete() {}
  virtual void loadFailedWithError(const std::shared_ptr<NSError>& error) { (void)error; }
  // Reads a reply (when autoProcessReceivedData): fills `error` only for a failed reply and
  // sets `shouldRetry`. By default the server's parser reads it, when the server adopts
  // ZJServerDataProcessProtocol; otherwise every reply is a success.
  virtual void processReceivedDataErrorShouldRetry(const Id& reply, std::shared_ptr<NSError>* error,
                                                   bool* shouldRetry);

  bool autoProcessReceivedData();
  void setAutoProcessReceivedData(bool value);
  bool shouldAutoRetry();
  void setShouldAutoRetry(bool value);
  std::int32_t retryCount() const { return retryCount_; }
  void setRetryCount(std::int32_t value) { retryCount_ = value; }
  // Loads started and not yet completed.
  std::int64_t isLoading() const { return isLoading_; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string value) { identifier_ = std::move(value); }
  // Held weakly.
  std::shared_ptr<ZJAPIManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ZJAPIManagerDelegate>& delegate) { delegate_ = delegate; }
  // The manager itself when it adopts ZJAPIManagerProtocol, else null.
  ZJAPIManagerProtocol* child();
  void setChild(ZJAPIManagerProtocol* child);
  std::shared_ptr<NSURLSessionTask> task() const { return task_; }
  void setTask(std::shared_ptr<NSURLSessionTask> task) { task_ = std::move(task); }
  Id data() const { return data_; }
  void setData(Id data) { data_ = std::move(data); }
  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string value) { urlString_ = std::move(value); }

 private:
  void ensureInitialised();
  std::shared_ptr<ZJBaseAPIManager> sharedSelf();
  std::int64_t queryStringStyle();
  std::int32_t autoRetryCountWithErrorCode(std::int64_t code);
  double retryTimeIntervalWithCode(std::int64_t code);
  bool retryIfAllowed(std::int64_t code, const std::shared_ptr<NSDictionary>& params);
  void onReply(const std::string& method, const std::shared_ptr<NSDictionary>& params, const Id& reply);
  void onFailure(const std::string& method, const std::shared_ptr<NSDictionary>& params,
                 const std::shared_ptr<NSError>& error);
  void logOutcome(const std::string& method, const std::shared_ptr<NSDictionary>& params, const char* heading,
                  const Id& outcome);
  void scheduleFinish(const Id& reply);
  void scheduleFailed(const std::shared_ptr<NSError>& error, bool transport);
  void sendProgress(const std::shared_ptr<NSProgress>& progress);

  bool initialised_ = false;
  bool autoProcessReceivedData_ = false;
  bool shouldAutoRetry_ = false;
  std::int32_t retryCount_ = 0;
  std::int32_t waitingRetries_ = 0;
  std::uint64_t retryCancellations_ = 0;  // a waiting retry made before the last cancellation is dropped
  std::int64_t isLoading_ = 0;
  std::string identifier_;
  std::weak_ptr<ZJAPIManagerDelegate> delegate_;
  ZJAPIManagerProtocol* child_ = nullptr;
  std::shared_ptr<NSURLSessionTask> task_;
  Id data_;
  std::string urlString_;
};
