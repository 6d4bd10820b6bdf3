// libFuzzer target: the pay service's answers (outside input) as every request decodes them, the
// bytes taken once as a JSONP body and once as a plain JSON body. Whatever the bytes, decoding
// returns without throwing or crashing, and the code is -11, -12 or what the answer said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "purchase/pay/ZjPayRequests.h"

namespace {

void check(const zjpay::ZjPayAnswer& answer) {
  if (answer.code == zjpay::ZjPayResultJsonError && (!answer.fields.empty() || !answer.extFields.empty())) std::abort();
  if (answer.code == zjpay::ZjPayResultNetworkError) std::abort();  // every body here came with status 200
}

template <class Request>
void decodeAs(const std::string& body, int32_t platformType) {
  Request request;
  request.platformType = platformType;
  check(request.readAnswer(200, body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& body : {bytes, "callback(" + bytes + ")"}) {
    check(zjpay::ZjProductIdRequest().readAnswer(200, body));
    check(zjpay::ZjPriceListRequest().readAnswer(200, body));
    for (int32_t type : {0, 1, 2, 3}) decodeAs<zjpay::ZjBuyOrderRequest>(body, type);
    for (int32_t type : {21, 22}) decodeAs<zjpay::ZjMonthlyOrderRequest>(body, type);
    for (int32_t type : {1, 2}) decodeAs<zjpay::ZjUpgradeOrderRequest>(body, type);
    check(zjpay::ZjDeviceOrderRequest().readAnswer(200, body));
    check(zjpay::ZjOrderListRequest().readAnswer(200, body));
    check(zjpay::ZjIsHaveAppleBuyRequest().readAnswer(200, body));
    check(zjpay::ZjRechargeRequest().readAnswer(200, body));
    check(zjpay::ZjCheckSignMonthlyRequest().readAnswer(200, body));
    check(zjpay::ZjUnsignMonthlyRequest().readAnswer(200, body));
  }
  const zjpay::ZjPayAnswer receipt = zjpay::ZjReceiptReportRequest().readAnswer(200, bytes);
  if (receipt.code != zjpay::ZjPayResultReceiptAnswered || receipt.fields.at("zjresult") != bytes) std::abort();
  return 0;
}
