/*
 * Posts a payment's fields to the pay service, waits for the transfer's callback and judges the
 * JSON answer. confirmChannelPayment() makes the first attempt on the caller's thread; if it is
 * not taken, retryConfirmation() schedules another on the global queue, and each failed retry
 * schedules its successor. A false return therefore means not taken yet, as a later attempt may
 * still succeed.
 */
#include "platform/services/PayChannels.h"

#include <json/value.h>

#include <array>
#include <cstdio>
#include <future>
#include <memory>

#include "platform/core/Dispatch.h"
#include "platform/home/Settings.h"
#include "platform/json/JsonReader.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/OutsideAccounts.h"

namespace platform::paychannels {

std::string notifyURL() {
  return Settings::value(kNotifyURLSetting, kNotifyURLBuiltIn);
}

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// After an attempt the pay service did not take, the next one waits this long (seconds).
constexpr std::array<double, 4> kRetryDelays = {15, 60, 180, 600};

bool attemptConfirmation(const Fields& fields);

void retryConfirmation(const Fields& fields, std::size_t retry) {
  // Ends the chain: the retry with index 3 is the last, so a payment gets at most five attempts,
  // counting the first.
  if (retry >= kRetryDelays.size()) return;
  // The fields are captured by copy because the caller's list may be gone when the delay ends.
  DispatchQueue::global().after(kRetryDelays[retry], [fields, retry] {
    if (!attemptConfirmation(fields)) retryConfirmation(fields, retry + 1);
  });
}

bool attemptConfirmation(const Fields& fields) {
  net::TransferRequest request;
  request.method = "POST";
  request.url = notifyURL();
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  // The "&" is left out while the body is empty, so orderid P123 and payway zfb_jijian give
  // "orderid=P123&payway=zfb_jijian".
  for (const auto& [name, value] : fields)
    request.body += (request.body.empty() ? "" : "&") + outsideQueryValue(name) + "=" + outsideQueryValue(value);
  request.timeoutSeconds = 10;
  request.maxResponseBytes = 64 * 1024;
  request.blocksCaller = true;
  // Shared with the callback, which must set it exactly once: get() below has no time limit of its
  // own, and a second set_value() would throw.
  auto answer = std::make_shared<std::promise<net::TransferResult>>();
  auto future = answer->get_future();
  net::CurlEngine::instance().submit(std::move(request),
                                     [answer](net::TransferResult result) { answer->set_value(std::move(result)); });
  const net::TransferResult result = future.get();
  bool confirmed = false;
  if (result.curlCode == 0 && result.status == 200) {
    Json::Value v;
    // The order matters: JsonCpp's lookup by name needs an object, and a missing "ret" comes back
    // null, which is not integral. Thus {} and {"ret":"0"} both count as not taken.
    confirmed = platform::json::read(result.body, v, {.maxDepth = 16}) && v.isObject() && v["ret"].isIntegral() &&
                v["ret"].asInt64() == 0;
  }
  if (!confirmed)
    std::fprintf(stderr, "pay channel: the confirmation was not taken (status %ld%s%s)\n", result.status,
                 result.curlError.empty() ? "" : ", ", result.curlError.c_str());
  return confirmed;
}

}  // namespace

bool confirmChannelPayment(const Fields& fields) {
  if (attemptConfirmation(fields)) return true;
  // A channel's server tells the pay service again until it takes the confirmation.
  retryConfirmation(fields, 0);
  return false;
}

}  // namespace platform::paychannels
