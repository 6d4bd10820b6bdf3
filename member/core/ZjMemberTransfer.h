#pragma once
// One task's exchange with the member service: its HTTP client, the POST of a JSON command to
// the task's URL and the answer, with the transfer's response time. Used on the task's worker;
// cancel may come from any thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "member/core/ZjMemberProtocol.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"

namespace zjmember {

class ZjMemberTransfer {
 public:
  // Aimed at the URL; a new HTTP client.
  explicit ZjMemberTransfer(const std::string& url);
  ~ZjMemberTransfer();
  ZjMemberTransfer(const ZjMemberTransfer&) = delete;
  ZjMemberTransfer& operator=(const ZjMemberTransfer&) = delete;

  const std::string& url() const { return request_.getUrl(); }
  void setUrl(const std::string& url) { request_.setUrl(url); }
  zjexternal::ZjHttp& http() { return *http_; }

  // POSTs the command body with the SDK's user agent and waits for the answer (or the failure).
  void send(const std::string& body);
  // Aborts a transfer in progress.
  void cancel() { http_->cancel(); }

  // The HTTP status of the last transfer; 0 when it did not complete (no answer, or one cut
  // short).
  int64_t httpStatus() const { return completed_ ? response_.getResponseCode() : 0; }
  // The last transfer's answer as the commands read it.
  ZjMemberAnswer answer() const { return readMemberAnswer(httpStatus(), response_.getBody()); }
  // Milliseconds of real time the last transfer took.
  int64_t responseTimeMs() const { return responseTimeMs_; }

 private:
  std::unique_ptr<zjexternal::ZjHttp> http_;
  zjexternal::ZjHttpReqPostString request_;
  zjexternal::ZjHttpResString response_;
  int64_t responseTimeMs_ = 0;
  bool completed_ = false;
};

}  // namespace zjmember
