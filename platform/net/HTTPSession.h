#pragma once
// The platform's HTTP client: a session manager with a request serialiser (query string,
// multipart forms), a response serialiser (status and content-type checks, JSON decoding) and
// tasks that can be cancelled. Completions are always posted to the completion queue (the main
// queue unless set otherwise), never run inside the call that started the task.
//
//   auto manager = HTTPSessionManager::manager();
//   manager->GETParametersProgressSuccessFailure(url, params, nullptr,
//       [](auto task, Id reply) { ... }, [](auto task, std::shared_ptr<NSError> error) { ... });
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Values.h"
#include "platform/net/CurlEngine.h"

// Error codes of the HTTP client's domain "NSURLErrorDomain".
namespace NSURLError {
inline constexpr const char* kDomain = "NSURLErrorDomain";
enum : long long {
  Unknown = -1,
  Cancelled = -999,
  BadURL = -1000,
  TimedOut = -1001,
  UnsupportedURL = -1002,
  CannotFindHost = -1003,
  CannotConnectToHost = -1004,
  NetworkConnectionLost = -1005,
  HTTPTooManyRedirects = -1007,
  BadServerResponse = -1011,
  CannotDecodeContentData = -1016,
  CannotParseResponse = -1017,
  DataLengthExceedsMaximum = -1103,
  SecureConnectionFailed = -1200,
  ServerCertificateUntrusted = -1202,
};
}  // namespace NSURLError

// The user-information key of a transfer error's text from libcurl ("Could not resolve host: x").
inline constexpr const char* kTransportErrorTextKey = "com.velnoria.error.transport.text";

// The domain of the response serialisers' errors (bad status, unacceptable content type). A bad
// status with an unacceptable content type as well is the bad-status error (-1011) with the
// content-type error (-1016) under NSUnderlyingErrorKey.
inline constexpr const char* kResponseSerializationErrorDomain = "com.velnoria.error.serialization.response";
// The domain of a JSON reply that cannot be read.
inline constexpr const char* kJSONReadingErrorDomain = "NSCocoaErrorDomain";

class NSProgress : public NSObject {
  VELNORIA_OBJECT(NSProgress, NSObject)
 public:
  int64_t completedUnitCount = 0;
  int64_t totalUnitCount = -1;
  double fractionCompleted() const {
    return totalUnitCount > 0 ? static_cast<double>(completedUnitCount) / static_cast<double>(totalUnitCount) : 0;
  }
};

class NSURLRequest : public NSObject {
  VELNORIA_OBJECT(NSURLRequest, NSObject)
 public:
  enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };
  std::string URL;
  std::string HTTPMethod = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string HTTPBody;
  double timeoutInterval = 60;
  CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
  bool multipart = false;
  std::vector<platform::net::FormPart> parts;
  // A request with an effect on the server is sent at most once: when the reused connection it
  // went out on closes before any answer, the task fails (-1005) instead of the transport sending
  // it again (platform::net::TransferRequest::sendAtMostOnce).
  bool sendAtMostOnce = false;
  std::string valueForHTTPHeaderField(const std::string& name) const;
  void setValueForHTTPHeaderField(const std::string& value, const std::string& name);
};

class NSHTTPURLResponse : public NSObject {
  VELNORIA_OBJECT(NSHTTPURLResponse, NSObject)
 public:
  std::string URL;
  long statusCode = 0;
  std::shared_ptr<NSDictionary> allHeaderFields;  // names as received
  // The content type without its parameters, lower case ("application/json"); empty if none.
  std::string MIMEType() const;
  std::string valueForHTTPHeaderField(const std::string& name) const;
};

class NSURLSessionTask : public NSObject {
  VELNORIA_OBJECT(NSURLSessionTask, NSObject)
 public:
  enum class State { Running, Canceling, Completed };
  std::uint64_t taskIdentifier() const { return identifier_; }
  State state() const;
  // Ends the transfer; its completion reports the cancellation (-999) once.
  void cancel();
  std::shared_ptr<NSURLRequest> originalRequest() const { return request_; }
  std::shared_ptr<NSHTTPURLResponse> response() const;
  std::shared_ptr<NSError> error() const;

 private:
  friend class HTTPSessionManager;
  mutable std::mutex m_;
  std::uint64_t identifier_ = 0;
  std::uint64_t engineId_ = 0;
  State state_ = State::Running;
  // Set once the completion is on the completion queue: the manager lists the task until then.
  bool completionQueued_ = false;
  std::shared_ptr<NSURLRequest> request_;
  std::shared_ptr<NSHTTPURLResponse> response_;
  std::shared_ptr<NSError> error_;
};

// The parts of a multipart form, as a constructing block appends them.
class MultipartFormData : public NSObject {
  VELNORIA_OBJECT(MultipartFormData, NSObject)
 public:
  void appendPartWithFormDataName(const NSData& data, const std::string& name);
  void appendPartWithFileDataNameFileNameMimeType(const NSData& data, const std::string& name,
                                                  const std::string& fileName, const std::string& mimeType);
  // False (with the error set) when the file cannot be read.
  bool appendPartWithFileURLNameFileNameMimeTypeError(const std::string& path, const std::string& name,
                                                      const std::string& fileName, const std::string& mimeType,
                                                      std::shared_ptr<NSError>* error);
  std::vector<platform::net::FormPart> parts;
};

class HTTPRequestSerializer : public NSObject {
  VELNORIA_OBJECT(HTTPRequestSerializer, NSObject)
 public:
  using QueryBlock = std::function<std::string(const std::shared_ptr<NSDictionary>& parameters)>;
  HTTPRequestSerializer();
  double timeoutInterval = 60;
  NSURLRequest::CachePolicy cachePolicy = NSURLRequest::CachePolicy::UseProtocolCachePolicy;
  void setValueForHTTPHeaderField(const std::string& value, const std::string& name);
  // A custom query serialisation replaces the standard encoding until it is cleared.
  void setQueryStringSerializationWithBlock(QueryBlock block);
  void clearQueryStringSerialization();
  bool hasCustomQueryStringSerialization() const;

  // GET, HEAD, DELETE carry the parameters in the query; other methods as a form body.
  std::shared_ptr<NSURLRequest> requestWithMethodURLStringParametersError(const std::string& method,
                                                                         const std::string& URLString,
                                                                         const std::shared_ptr<NSDictionary>& params,
                                                                         std::shared_ptr<NSError>* error);
  std::shared_ptr<NSURLRequest> multipartFormRequestWithMethodURLStringParametersConstructingBodyWithBlockError(
      const std::string& method, const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
      const std::function<void(MultipartFormData&)>& block, std::shared_ptr<NSError>* error);

  std::string queryStringFromParameters(const std::shared_ptr<NSDictionary>& params) const;
  // The standard encoding: key=value pairs in key order joined by "&", nested dictionaries as
  // key[sub], arrays as key[]; everything but letters, digits and "-._~/?" percent-escaped.
  static std::string standardQueryString(const std::shared_ptr<NSDictionary>& params);
  static std::string percentEscape(const std::string& text);

 private:
  mutable std::mutex m_;
  std::vector<std::pair<std::string, std::string>> headers_;
  QueryBlock queryBlock_;
};

class HTTPResponseSerializer : public NSObject {
  VELNORIA_OBJECT(HTTPResponseSerializer, NSObject)
 public:
  HTTPResponseSerializer();
  // Empty: any content type is acceptable.
  std::set<std::string> acceptableContentTypes;
  long minAcceptableStatus = 200, maxAcceptableStatus = 299;
  // Status and content type; on failure `error` holds -1011 or -1016 of the serialisation domain.
  bool validateResponseDataError(const NSHTTPURLResponse& response, const std::string& data,
                                 std::shared_ptr<NSError>* error) const;
  // The reply object: the body as data (subclasses decode it). Null with `error` on failure.
  virtual Id responseObjectForResponseDataError(const NSHTTPURLResponse& response, const std::string& data,
                                                std::shared_ptr<NSError>* error) const;
};

// Decodes a JSON reply (top-level scalars allowed with the reading option). An empty body
// gives no object and no error. Acceptable by default: "application/json", "text/json",
// "text/javascript".
class JSONResponseSerializer : public HTTPResponseSerializer {
  VELNORIA_OBJECT(JSONResponseSerializer, HTTPResponseSerializer)
 public:
  JSONResponseSerializer();
  unsigned readingOptions = 0;
  Id responseObjectForResponseDataError(const NSHTTPURLResponse& response, const std::string& data,
                                        std::shared_ptr<NSError>* error) const override;
};

class HTTPSessionManager : public NSObject {
  VELNORIA_OBJECT(HTTPSessionManager, NSObject)
 public:
  using Success = std::function<void(const std::shared_ptr<NSURLSessionTask>&, const Id&)>;
  using Failure = std::function<void(const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>&)>;
  using ProgressBlock = std::function<void(const std::shared_ptr<NSProgress>&)>;
  using Completion = std::function<void(const std::shared_ptr<NSHTTPURLResponse>&, const Id& responseObject,
                                        const std::shared_ptr<NSError>&)>;

  // A session manager with the default configuration (a plain request serialiser and the JSON
  // response serialiser).
  static std::shared_ptr<HTTPSessionManager> manager();
  HTTPSessionManager();

  std::shared_ptr<HTTPRequestSerializer> requestSerializer;
  std::shared_ptr<HTTPResponseSerializer> responseSerializer;
  platform::DispatchQueue* completionQueue = &platform::DispatchQueue::main();
  std::size_t maxResponseBytes = 32 * 1024 * 1024;

  // `sendAtMostOnce`: the GET has an effect on the server (NSURLRequest::sendAtMostOnce).
  std::shared_ptr<NSURLSessionTask> GETParametersProgressSuccessFailure(const std::string& URLString,
                                                                        const std::shared_ptr<NSDictionary>& params,
                                                                        ProgressBlock progress, Success success,
                                                                        Failure failure, bool sendAtMostOnce = false);
  std::shared_ptr<NSURLSessionTask> POSTParametersConstructingBodyWithBlockProgressSuccessFailure(
      const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
      std::function<void(MultipartFormData&)> block, ProgressBlock progress, Success success, Failure failure);
  // A task for a prepared request; the completion gets the response, the decoded object and the error.
  std::shared_ptr<NSURLSessionTask> dataTaskWithRequestCompletionHandler(const std::shared_ptr<NSURLRequest>& request,
                                                                         Completion completion,
                                                                         ProgressBlock progress = nullptr);

  // The platform's synchronous send: runs the request to its end on the calling thread and
  // returns what the response serialiser makes of the body (the body as data when there is
  // none), with the response (null when none came) and the error. The completion queue plays no
  // part, so any thread may call it, blocking for as long as the transfer lasts: the request's
  // time-out and maxResponseBytes bound it.
  Id sendSynchronousRequestReturningResponseError(const std::shared_ptr<NSURLRequest>& request,
                                                  std::shared_ptr<NSHTTPURLResponse>* response,
                                                  std::shared_ptr<NSError>* error);

  // Tasks whose completion is not yet queued: the running ones, and one that has ended until its
  // completion is on the completion queue. When none is listed, every completion is queued (a
  // task may still be listed for a moment after its completion ran).
  std::vector<std::shared_ptr<NSURLSessionTask>> tasks();

  // Tests: called on the transport's thread for each task that has ended, just before its
  // completion is queued on the completion queue (null: nothing), so that a test can hold a task
  // there. The test environment removes it when it ends.
  using TaskEndedHook = std::function<void(const std::shared_ptr<NSURLSessionTask>&)>;
  static void setTaskEndedHookForTesting(TaskEndedHook hook);

 private:
  std::shared_ptr<NSURLSessionTask> start(const std::shared_ptr<NSURLRequest>& request, Completion completion,
                                          ProgressBlock progress);
  void failSoon(const std::shared_ptr<NSURLSessionTask>& task, const std::shared_ptr<NSError>& error,
                Completion completion);
  std::shared_ptr<NSURLSessionTask> startSplit(const std::shared_ptr<NSURLRequest>& request,
                                               const std::shared_ptr<NSError>& requestError, ProgressBlock progress,
                                               Success success, Failure failure);
  std::mutex m_;
  std::vector<std::weak_ptr<NSURLSessionTask>> tasks_;
};

// The NSURLErrorDomain code of a finished transfer (0 when it succeeded).
long long NSURLErrorCodeForTransfer(const platform::net::TransferResult& result);
// An NSURLErrorDomain error with the platform's description for its code; the transport's own
// text (libcurl's), when given, under kTransportErrorTextKey.
std::shared_ptr<NSError> makeURLError(long long code, const std::string& url = {}, const std::string& transportText = {});
