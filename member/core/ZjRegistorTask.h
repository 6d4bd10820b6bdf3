#pragma once
// The frame every registration task shares: one exchange with the registration gateway through
// the task's own HTTP client, then one call of a notify operation of the core that made it.
//
// run: return at once when cancelled; build the request (a GET with the whole parameter text in
// its query, or a POST of it as the body); perform it with the SDK's user agent, timing it on the
// core's clock; return silently when cancelled meanwhile; else read the answer (its accepted
// status, JSON, "result") and hand it to handleResponse, then finish. A transfer that did not
// complete counts as one without a status.
//
// The core outlives its tasks: its uninit waits for the running one.
#include <cstdint>
#include <memory>
#include <string>

#include "member/core/ZjRegisteProtocol.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMemberRegistor;

class ZjRegistorTask : public zjtasks::ZjTask {
 public:
  ~ZjRegistorTask() override;
  void run() override;
  // Any thread: the cancelled state, then the transfer in progress is aborted.
  void cancel() override;

 protected:
  enum class Method { Get, Post };
  ZjRegistorTask(ZjMemberRegistor* core, const char* op, Method method);

  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }
  // The operation's parameters after "op", in the order they are sent.
  virtual ZjRegisteParams params() const = 0;
  virtual bool acceptsStatus(int64_t status) const { return status == 200; }
  virtual ZjRegisteNoResultText noResultText() const { return ZjRegisteNoResultText::NoWantedData; }
  // Reads the values of the answer and calls the core's notify operation.
  virtual void handleResponse(const ZjRegisteAnswer& answer, int64_t elapsedMs) = 0;

  // The URL of the operation's GET with these parameters.
  std::string queryUrl() const;
  // Performs one transfer with the SDK's user agent; the HTTP status, 0 when the transfer did
  // not complete. elapsedMs is set to its duration on the core's clock.
  int64_t transfer(zjexternal::ZjHttpReq& request, zjexternal::ZjHttpRes& response, int64_t& elapsedMs);

  ZjMemberRegistor* const core_;
  const char* const op_;

 private:
  const Method method_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
};

}  // namespace zjmember
