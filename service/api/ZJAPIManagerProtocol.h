#pragma once
// What a concrete request manager answers: its path, version, method and server, and
// optionally its query style and retry policy.
//
// The optional operations are answered by message name: a manager answers one when its class
// registers it (VELNORIA_OBJECT's registerMethods):
//
//   "requestQueryStringSerizlizationStyle"  -> long long, the query style (0 when not answered)
//   "autoRetryCountWithErrorCode:"          (long long code) -> int, automatic retries allowed
//                                           (a manager that does not answer it never retries)
//   "retryTimeIntervalWithCode:"            (long long code) -> double, seconds before a retry
//                                           (10 when not answered)
#include <memory>
#include <optional>
#include <string>

class ZJServer;

inline constexpr const char* kZJRequestQueryStringStyleSelector = "requestQueryStringSerizlizationStyle";
inline constexpr const char* kZJAutoRetryCountSelector = "autoRetryCountWithErrorCode:";
inline constexpr const char* kZJRetryTimeIntervalSelector = "retryTimeIntervalWithCode:";

class ZJAPIManagerProtocol {
 public:
  virtual ~ZJAPIManagerProtocol() = default;
  // The path after the version ("bandwidth" of ".../v2/bandwidth").
  virtual std::string apiName() = 0;
  // The version path element; nullopt or empty when the path has none.
  virtual std::optional<std::string> apiVersion() = 0;
  // "GET" or "POST".
  virtual std::string httpMethod() = 0;
  virtual std::shared_ptr<ZJServer> server() = 0;
  // True for a request with an effect on the server (an upgrade, a recover): the transport never
  // sends it a second time, so a connection lost before the answer is the request's failure.
  virtual bool sendsAtMostOnce() { return false; }
};
