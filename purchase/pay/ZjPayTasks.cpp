/*
 * Runs the pay core's requests on the executor's worker and hands each decoded answer back to the
 * core. Most runs pass their URL and a small delivery function to the shared exchange, which tests
 * for a cancel, sends, tests again, delivers and finishes. The package order, the recharge and the
 * receipt report spell these steps out themselves, because they send without the first test. All
 * sends go through one perform, which turns a broken transfer into status 0, so delivery code has
 * a single failure path.
 */
#include "purchase/pay/ZjPayTasks.h"

#include "purchase/pay/ZjAppStorePay.h"
#include "zjexternal/src/ZjUtils.h"
#include "zjtasks/ZjExecutor.h"

namespace zjpay {

// ---- what every task shares --------------------------------------------------------------

ZjPayTask::ZjPayTask(ZjAppStorePay* owner, bool atMostOnce)
    : owner_(owner), endpoints_(ZjPayEndpoints::fromSettings()), atMostOnce_(atMostOnce), http_(zjexternal::createHttp()) {}

ZjPayTask::~ZjPayTask() = default;

void ZjPayTask::cancel() {
  // The state is set before the transfer is aborted, so that when the worker comes back from the
  // aborted perform it already sees the cancel and delivers nothing.
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

std::string ZjPayTask::source() const { return owner_->getSource(); }

std::string ZjPayTask::clientVersion() const { return owner_->getClientVersion(); }

// Status 0 is no HTTP status, so readAnswer treats a broken transfer like any status other than
// 200 and gives code -10; a status received before the break is not passed on.
int64_t ZjPayTask::perform(zjexternal::ZjHttpReq& request) {
  request.setSendAtMostOnce(atMostOnce_);
  const bool completed = http_->perform(&request, &response_);
  return completed ? response_.getResponseCode() : 0;
}

int64_t ZjPayTask::get(const std::string& url) {
  // A package order runs this again on the same task, so the request starts empty each time and
  // keeps nothing from the send before.
  request_ = zjexternal::ZjHttpReq();
  preparePayRequest(request_, url);
  return perform(request_);
}

// ---- 1 to 12 -------------------------------------------------------------------------------

void ZjReqProductIdTask::run() {
  exchange(params_, params_.url(endpoints_, source()), [&](const ZjPayAnswer& answer) {
    owner_->onReqProductIdResult(answer.code, answer.fields, answer.message);
  });
}

void ZjReqPriceListTask::run() {
  exchange(params_, params_.url(endpoints_, source()), [&](const ZjPayAnswer& answer) {
    if (params_.buyType == 0) {
      owner_->onReqPriceListResult(answer.code, answer.fields, answer.message);
    } else if (params_.buyType == 1) {
      owner_->onReqUpgradePriceListResult(answer.code, answer.fields, answer.message);
    }
  });
}

void ZjGenerateBuyOrderTask::run() {
  exchange(params_, params_.url(endpoints_, source(), clientVersion()), [&](const ZjPayAnswer& answer) {
    if (params_.platformType == ZjPayPlatformStore) {
      // The core gets the task itself to read its product id and platform type. The task finishes
      // only after this call returns.
      owner_->onGenerateAppleOrderResult(answer.code, answer.fields, answer.message, *this);
    } else {
      owner_->onGenerateOrderResult(answer.code, answer.fields, answer.extFields, answer.message,
                                    params_.platformType);
    }
  });
}

void ZjGenerateMonthlyOrderTask::run() {
  exchange(params_, params_.url(endpoints_, source(), clientVersion()), [&](const ZjPayAnswer& answer) {
    // For any other type the answer is dropped here, but exchange still finishes the task.
    if (params_.platformType == ZjPayPlatformWeChatMonthly || params_.platformType == ZjPayPlatformAlipayMonthly) {
      owner_->onGenerateOrderResult(answer.code, answer.fields, answer.extFields, answer.message,
                                    params_.platformType);
    }
  });
}

void ZjGenerDeviceBuyOrderTask::run() {
  // No cancel test before the send: a package order, once run, goes out.
  const int64_t status = get(params_.url(endpoints_, source(), clientVersion()));
  // With a limit of 3, failed sends raise the count 0, 1, 2 to 3; a fourth failure falls through
  // and is delivered as -10. That makes four sends at the most.
  if (status != 200 && repeats_ < repeatLimit_) {
    ++repeats_;
    // Behind whatever was posted meanwhile; the executor drops the post once cancelled, and
    // deletes the task after this run when it is not queued again.
    if (!isCancelled()) getExecutor()->post(this);
    // Leaves without finishing, since the task is to run again and nothing has been delivered yet.
    return;
  }
  if (isCancelled()) return;
  const ZjPayAnswer answer = params_.readAnswer(status, body());
  owner_->onGenerateDeviceOrderResult(answer.code, answer.fields, answer.message, params_.productId);
  finish();
}

void ZjGenerateUpgradeMemOrderTask::run() {
  exchange(params_, params_.url(endpoints_, source(), clientVersion()), [&](const ZjPayAnswer& answer) {
    if (params_.platformType == ZjPayPlatformWeChat || params_.platformType == ZjPayPlatformAlipay) {
      owner_->onGenerateOrderResult(answer.code, answer.fields, answer.extFields, answer.message,
                                    params_.platformType);
    }
  });
}

void ZjReqOrderIdTask::run() {
  exchange(params_, params_.url(endpoints_, source()), [&](const ZjPayAnswer& answer) {
    owner_->onReqOrderListResult(answer.code, answer.fields, answer.message);
  });
}

void ZjReqIsHaveAppleBuyTask::run() {
  exchange(params_, params_.url(endpoints_, source()), [&](const ZjPayAnswer& answer) {
    owner_->onReqIsHaveAppleBuyResult(answer.code, answer.purchaseFlag, answer.message);
  });
}

// The timestamp is taken when the task runs, not when it is posted, so waiting in the queue does
// not age the signed time.
void ZjRechargeUseridTask::run() {
  // No cancel test before the send: a recharge, once run, goes out.
  const int64_t status = get(params_.url(endpoints_, zjexternal::currentTimeSeconds()));
  if (isCancelled()) return;
  const ZjPayAnswer answer = params_.readAnswer(status, body());
  // The answer has no fields, so the order id comes from the task's own parameters.
  owner_->onRechargeUseridResult(answer.code, answer.message, params_.packageOrderId);
  finish();
}

void ZjCheckHaveSignMonthlyTask::run() {
  exchange(params_, params_.url(endpoints_, source(), clientVersion()), [&](const ZjPayAnswer& answer) {
    if (inner_) {
      // The platform type is not part of the request; the task only carries it through to the
      // delivery.
      owner_->onInnerCheckSignMonthlyResult(answer.code, platformType_, answer.message, answer.status);
    } else {
      owner_->onCheckSignMonthlyResult(answer.code, platformType_, answer.message, answer.status);
    }
  });
}

void ZjUnSignMonthlyBuyTask::run() {
  exchange(params_, params_.url(endpoints_, source(), clientVersion()), [&](const ZjPayAnswer& answer) {
    owner_->onUnsignMonthlyResult(answer.code, answer.message);
  });
}

void ZjReportAppleReceiptTask::run() {
  // No cancel test before the send: a receipt report, once run, goes out.
  postRequest_ = zjexternal::ZjHttpReqPostString();
  // This is a POST with its own request object, so it bypasses get and calls perform directly,
  // which still applies the at-most-once flag.
  params_.prepare(postRequest_, endpoints_);
  const int64_t status = perform(postRequest_);
  if (isCancelled()) return;
  const ZjPayAnswer answer = params_.readAnswer(status, body());
  owner_->onReportReceiptResult(answer.code, answer.fields, answer.message, params_.payOrderId);
  finish();
}

}  // namespace zjpay
