#pragma once
// The one HTTP session of the process, and the turning of a method, a URL, parameters and
// callbacks into a started request. Session: 20-second time-out, no response cache, JSON
// replies accepted as "application/json", "text/json", "text/xml", "text/html",
// "application/xml", "application/html" and "application/javascript". Completions arrive on the
// main queue.
//
// The query style belongs to the one shared request serialiser: whoever sets it sets it for
// every request built afterwards.
//   0  the HTTP client's standard encoding (percent-escaped pairs in key order)
//   1  raw: "key=value" pairs in the dictionary's key order joined by "&"; keys as they are,
//      values percent-escaped (everything but letters, digits and "-._~")
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/HTTPSession.h"

enum ZJQueryStringStyle : std::int64_t {
  ZJQueryStringStyleStandard = 0,
  ZJQueryStringStyleRaw = 1,
};

class ZJRequestGenerator : public NSObject {
  VELNORIA_OBJECT(ZJRequestGenerator, NSObject)
 public:
  using ProgressBlock = HTTPSessionManager::ProgressBlock;
  using Success = HTTPSessionManager::Success;
  using Failure = HTTPSessionManager::Failure;
  using ConstructingBlock = std::function<void(MultipartFormData&)>;

  static std::shared_ptr<ZJRequestGenerator> sharedInstance();

  // The session manager, built on first call (which also sets customQueryBlock).
  std::shared_ptr<HTTPSessionManager> httpSesstionManager();
  // The raw query serialisation of style 1 (empty until the session manager exists).
  HTTPRequestSerializer::QueryBlock customQueryBlock();

  // "GET": the parameters in the query. "POST": a multipart form of the parameters. Any other
  // method: a plain request of that method to the URL alone (parameters and progress unused),
  // whose callbacks get no task. Returns the started task. `sendAtMostOnce`: the request has an
  // effect on the server and is never sent a second time by the transport (GET and plain
  // requests).
  static std::shared_ptr<NSURLSessionTask> runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure(
      const std::string& method, const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
      ProgressBlock progress, Success success, Failure failure, bool sendAtMostOnce = false);
  // A multipart-form POST: the parameters as form parts, then what the block appends.
  static std::shared_ptr<NSURLSessionTask> runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
      const std::string& URLString, const std::shared_ptr<NSDictionary>& params, ConstructingBlock block,
      ProgressBlock progress, Success success, Failure failure);
  // 1 installs the raw query serialisation, 0 the standard one; any other value changes nothing.
  static void setQueryStringSerializationWithStyle(std::int64_t style);

  // The raw query of style 1; an empty or absent dictionary gives the empty text.
  static std::string rawQueryString(const std::shared_ptr<NSDictionary>& params);

 private:
  std::mutex m_;
  std::shared_ptr<HTTPSessionManager> manager_;
  HTTPRequestSerializer::QueryBlock customQueryBlock_;
};
