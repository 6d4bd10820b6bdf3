/*
 * Carries a request from its parameters to the delegate. loadDataWithParams starts it, and onReply
 * or onFailure takes the outcome, which goes either to retryIfAllowed for another load later or to
 * scheduleFinish or scheduleFailed for the delegate. The concrete manager supplies path, method
 * and server through child(), and its optional retry policy and query style by message name.
 * Counters and fields have no lock, so loading, outcomes and cancelling a waiting retry assert the
 * main thread. The closures hold the manager strongly, keeping it alive until they have run.
 */
#include "service/api/ZJBaseAPIManager.h"

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/api/ZJServer.h"
#include "service/api/ZJServerDataProcessProtocol.h"
#include "platform/core/LogSecrets.h"
#include "service/log/ZJSystemLogger.h"

namespace {
constexpr double kDefaultRetryInterval = 10;

std::string describe(const Id& object) { return object ? object->description() : "(null)"; }
}  // namespace

ZJBaseAPIManager::ZJBaseAPIManager() = default;

// Runs on first use, not in the constructor: while the base is being constructed the derived part
// does not exist yet, so the cast to ZJAPIManagerProtocol would fail.
void ZJBaseAPIManager::ensureInitialised() {
  if (initialised_) return;
  initialised_ = true;
  if (auto* adopted = dynamic_cast<ZJAPIManagerProtocol*>(this)) {
    child_ = adopted;
    shouldAutoRetry_ = respondsToSelector(kZJAutoRetryCountSelector);
    autoProcessReceivedData_ = true;
  }
}

bool ZJBaseAPIManager::autoProcessReceivedData() {
  ensureInitialised();
  return autoProcessReceivedData_;
}

void ZJBaseAPIManager::setAutoProcessReceivedData(bool value) {
  // Initialising first matters in the setters too, since a later first-time initialisation would
  // overwrite the value just set.
  ensureInitialised();
  autoProcessReceivedData_ = value;
}

bool ZJBaseAPIManager::shouldAutoRetry() {
  ensureInitialised();
  return shouldAutoRetry_;
}

void ZJBaseAPIManager::setShouldAutoRetry(bool value) {
  ensureInitialised();
  shouldAutoRetry_ = value;
}

ZJAPIManagerProtocol* ZJBaseAPIManager::child() {
  ensureInitialised();
  return child_;
}

void ZJBaseAPIManager::setChild(ZJAPIManagerProtocol* child) {
  ensureInitialised();
  child_ = child;
}

std::shared_ptr<ZJBaseAPIManager> ZJBaseAPIManager::sharedSelf() {
  return selfAs<ZJBaseAPIManager>();
}

std::int64_t ZJBaseAPIManager::queryStringStyle() {
  if (!respondsToSelector(kZJRequestQueryStringStyleSelector)) return 0;
  return platform::integerValue(performSelector(kZJRequestQueryStringStyleSelector));
}

std::int32_t ZJBaseAPIManager::autoRetryCountWithErrorCode(std::int64_t code) {
  if (!respondsToSelector(kZJAutoRetryCountSelector)) return 0;
  return static_cast<std::int32_t>(
      platform::integerValue(performSelector(kZJAutoRetryCountSelector, {NSNumber::make(static_cast<long long>(code))})));
}

double ZJBaseAPIManager::retryTimeIntervalWithCode(std::int64_t code) {
  if (!respondsToSelector(kZJRetryTimeIntervalSelector)) return kDefaultRetryInterval;
  return platform::doubleValue(
      performSelector(kZJRetryTimeIntervalSelector, {NSNumber::make(static_cast<long long>(code))}));
}

std::string ZJBaseAPIManager::fullURLString() {
  auto* c = child();
  // Built once and then kept, so a server URL that changes later is not picked up. Version "v2"
  // and name "bandwidth" give "<server>/v2/bandwidth"; with an empty version the element and its
  // slash are left out.
  if (urlString_.empty() && c) {
    auto server = c->server();
    std::string url = server ? server->url() : std::string();
    if (auto version = c->apiVersion(); version && !version->empty()) url += "/" + *version;
    urlString_ = url + "/" + c->apiName();
  }
  return urlString_;
}

void ZJBaseAPIManager::loadDataWithParams(const std::shared_ptr<NSDictionary>& params) {
  platform::assertMainThread();
  auto self = sharedSelf();
  auto* c = child();
  // Returns silently: no counter changes and the delegate hears nothing.
  if (!self || !c) return;
  // A counter, not a flag: each load adds one and its reply or failure takes one away. It does not
  // include a retry that is still waiting; waitingRetries_ counts those.
  ++isLoading_;
  data_ = nullptr;
  // The style is shared by all users of the generator, so it is set again right before each
  // request is built; another manager may have changed it since.
  ZJRequestGenerator::setQueryStringSerializationWithStyle(queryStringStyle());
  const std::string method = c->httpMethod();
  task_ = ZJRequestGenerator::runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure(
      method, fullURLString(), params, [self](const std::shared_ptr<NSProgress>& p) { self->sendProgress(p); },
      [self, method, params](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) {
        self->onReply(method, params, reply);
      },
      [self, method, params](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>& error) {
        self->onFailure(method, params, error);
      },
      c->sendsAtMostOnce());
}

void ZJBaseAPIManager::logOutcome(const std::string& method, const std::shared_ptr<NSDictionary>& params,
                                  const char* heading, const Id& outcome) {
  // Secrets are masked in the values before the line is put together.
  using platform::log::maskSecrets;
  ZJSystemLogger::write("HTTP request:\nMethod: " + method + "\nURL: " + platform::log::maskedText(fullURLString()) +
                        "\nParams: " + describe(maskSecrets(params)) + " \n" + heading + "\n" +
                        describe(maskSecrets(outcome)));
}

void ZJBaseAPIManager::onReply(const std::string& method, const std::shared_ptr<NSDictionary>& params,
                               const Id& reply) {
  platform::assertMainThread();
  logOutcome(method, params, "Server response:", reply);
  --isLoading_;
  data_ = reply;
  // With automatic processing off the reply is not inspected, so even one carrying an error status
  // reaches the delegate as a finish.
  if (!autoProcessReceivedData()) {
    retryCount_ = 0;
    loadComplete();
    scheduleFinish(reply);
    return;
  }
  std::shared_ptr<NSError> error;
  bool shouldRetry = false;
  processReceivedDataErrorShouldRetry(reply, &error, &shouldRetry);
  if (!error) {
    loadComplete();
    scheduleFinish(reply);
    retryCount_ = 0;
    return;
  }
  if (shouldRetry) {
    // A scheduled retry ends this attempt without telling the delegate. When no retry is left, the
    // count is reset so that the next load starts with its full allowance.
    if (retryIfAllowed(error->code(), params)) return;
    retryCount_ = 0;
  }
  loadFailedWithError(error);
  scheduleFailed(error, false);
}

// The default leaves `error` untouched when the server is no ZJServerDataProcessProtocol, and
// onReply then treats the reply as a success. JVLineAPIManager overrides this to apply the
// portal's rules in that case.
void ZJBaseAPIManager::processReceivedDataErrorShouldRetry(const Id& reply, std::shared_ptr<NSError>* error,
                                                           bool* shouldRetry) {
  if (shouldRetry) *shouldRetry = false;
  auto* c = child();
  auto server = c ? c->server() : nullptr;
  if (auto* parser = dynamic_cast<const ZJServerDataProcessProtocol*>(server.get())) {
    parser->handleDataErrorShouldRetry(reply, error, shouldRetry);
  }
}

void ZJBaseAPIManager::onFailure(const std::string& method, const std::shared_ptr<NSDictionary>& params,
                                 const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  logOutcome(method, params, "Failed error:", error);
  --isLoading_;
  // A missing error object is looked up in the retry policy as code 0.
  if (retryIfAllowed(error ? error->code() : 0, params)) return;
  retryCount_ = 0;
  loadFailedWithError(error);
  scheduleFailed(error, true);
}

bool ZJBaseAPIManager::retryIfAllowed(std::int64_t code, const std::shared_ptr<NSDictionary>& params) {
  // The limit is asked for anew with each failure's code, while the count runs on across attempts.
  // With a limit of 3, counts 0, 1 and 2 pass and 3 is refused, giving four sends in total.
  if (!shouldAutoRetry() || retryCount_ >= autoRetryCountWithErrorCode(code)) return false;
  const double interval = retryTimeIntervalWithCode(code);
  ++retryCount_;
  // The wait runs in the background; the load itself goes back to the main queue, where the
  // manager's fields and the shared query style are kept.
  auto self = sharedSelf();
  ++waitingRetries_;
  // The delayed block is not withdrawn on cancelling; it compares this snapshot instead. If it was
  // taken at 0 and cancelWaitingRetry has raised the counter to 1, the block returns without
  // decrementing waitingRetries_, which was already set to zero there.
  const std::uint64_t cancellations = retryCancellations_;
  platform::DispatchQueue::global().after(interval, [self, params, cancellations] {
    platform::DispatchQueue::main().async([self, params, cancellations] {
      if (self->retryCancellations_ != cancellations) return;
      --self->waitingRetries_;
      self->loadDataWithParams(params);
    });
  });
  return true;
}

// Drops every retry still waiting and returns whether there was one. It does not call the delegate
// or touch a request already under way.
bool ZJBaseAPIManager::cancelWaitingRetry() {
  platform::assertMainThread();
  if (waitingRetries_ == 0) return false;
  waitingRetries_ = 0;
  ++retryCancellations_;
  retryCount_ = 0;
  return true;
}

void ZJBaseAPIManager::scheduleFinish(const Id& reply) {
  auto self = sharedSelf();
  platform::DispatchQueue::main().async([self, reply] {
    // The delegate is read at delivery, not when the block is queued, so one replaced or cleared
    // in between is respected.
    if (auto delegate = self->delegate()) delegate->apiManagerFinishWithOriginData(self, reply);
  });
}

void ZJBaseAPIManager::scheduleFailed(const std::shared_ptr<NSError>& error, bool transport) {
  auto self = sharedSelf();
  platform::DispatchQueue::main().async([self, error, transport] {
    auto delegate = self->delegate();
    if (!delegate) return;
    // Only onFailure passes true; portal errors and upload failures take the general callback.
    if (transport) delegate->apiManagerHttpRequestFailedWithError(self, error);
    else delegate->apiManagerFailedWithError(self, error);
  });
}

void ZJBaseAPIManager::sendProgress(const std::shared_ptr<NSProgress>& progress) {
  // Called directly from the generator's progress callback, without a hop to the main queue.
  if (auto delegate = this->delegate()) delegate->apiManagerProgress(sharedSelf(), progress);
}

void ZJBaseAPIManager::cancel() {
  // Reaches only the task of the latest load; a waiting retry is left to cancelWaitingRetry.
  if (task_) task_->cancel();
}

void ZJBaseAPIManager::uploadDataNameFileNameMIME_TYPEParams(const NSData& data, const std::string& name,
                                                             const std::string& fileName,
                                                             const std::optional<std::string>& mimeType,
                                                             const std::shared_ptr<NSDictionary>& params) {
  (void)fileName;  // the file part is named after the part name
  auto self = sharedSelf();
  auto* c = child();
  // Uploads need a child whose method is POST; otherwise nothing is sent or reported. They bypass
  // the load's bookkeeping: no isLoading_ count, no task_, no retry and no parsing of the reply.
  if (!self || !c || c->httpMethod() != "POST") return;
  // The form block gets its own data object, so it does not depend on the caller's reference after
  // this method returns.
  auto bytes = std::make_shared<NSData>(data.bytes());
  ZJRequestGenerator::runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
      fullURLString(), params,
      [bytes, name, mimeType](MultipartFormData& form) {
        if (mimeType) {
          form.appendPartWithFileDataNameFileNameMimeType(*bytes, name, name, *mimeType);
        } else {
          // Without a MIME type the bytes go in as a plain form field, with no file name.
          form.appendPartWithFormDataName(*bytes, name);
        }
      },
      [self](const std::shared_ptr<NSProgress>& p) { self->sendProgress(p); },
      [self](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) {
        self->data_ = reply;
        self->scheduleFinish(reply);
      },
      [self](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>& error) {
        self->scheduleFailed(error, false);
      });
}
