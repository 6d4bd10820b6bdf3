/*
 * Carries one registration exchange from request to report. run takes the parameters from the
 * derived task, sends them through transfer and passes the parsed answer to handleResponse.
 * Cancellation is checked on both sides of the blocking transfer, so an aborted one ends without a
 * report.
 */
#include "member/core/ZjRegistorTask.h"

#include "member/core/ZjMemberRegistor.h"

namespace zjmember {

// Only the pointer op is kept, so its text must outlive the task, as a string literal does.
ZjRegistorTask::ZjRegistorTask(ZjMemberRegistor* core, const char* op, Method method)
    : core_(core), op_(op), method_(method), http_(zjexternal::createHttp()) {}

ZjRegistorTask::~ZjRegistorTask() = default;

void ZjRegistorTask::cancel() {
  // The state goes first: when the abort makes perform return, run must already see the cancelled
  // state.
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

std::string ZjRegistorTask::queryUrl() const { return registeQueryUrl(op_, params()); }

int64_t ZjRegistorTask::transfer(zjexternal::ZjHttpReq& request, zjexternal::ZjHttpRes& response,
                                 int64_t& elapsedMs) {
  request.setUserAgent(kRegistorSdkVersion);
  const int64_t start = core_->nowMs();
  const bool completed = http_->perform(&request, &response);
  elapsedMs = core_->nowMs() - start;
  return completed ? response.getResponseCode() : 0;
}

void ZjRegistorTask::run() {
  if (isCancelled()) return;
  zjexternal::ZjHttpResString response;
  int64_t status = 0;
  int64_t elapsedMs = 0;
  if (method_ == Method::Get) {
    zjexternal::ZjHttpReq request(queryUrl());
    status = transfer(request, response, elapsedMs);
  } else {
    zjexternal::ZjHttpReqPostString request(registePostUrl());
    request.setBody(registePostBody(op_, params()));
    status = transfer(request, response, elapsedMs);
  }
  if (isCancelled()) return;
  handleResponse(readRegisteAnswer(acceptsStatus(status), response.body, noResultText()), elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
