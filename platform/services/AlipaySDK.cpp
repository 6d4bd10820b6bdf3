#include "platform/services/AlipaySDK.h"

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/PayChannels.h"
#include "platform/services/WXApi.h"

namespace {
void answer(const std::shared_ptr<NSURL>& url, const AlipaySDK::CompletionBlock& callback) {
  if (!url || !url->host() || *url->host() != "safepay" || !callback) return;
  callback(clientLibraryAnswerOfURL(url));
}
// Alipay's text for a payment's status.
std::string memoFor(int status) {
  switch (status) {
    case 9000: return "支付成功";
    case 8000: return "正在处理中";
    case 6001: return "用户中途取消";
    case 6002: return "网络连接出错";
    case 4000: return "订单支付失败";
    default: return "";
  }
}

// The value of `key="value"` (or key=value) among the order text's "&"-joined items.
std::string orderItem(const std::string& orderString, const std::string& key) {
  std::size_t start = 0;
  while (start <= orderString.size()) {
    std::size_t end = orderString.find('&', start);
    if (end == std::string::npos) end = orderString.size();
    const std::string item = orderString.substr(start, end - start);
    if (item.compare(0, key.size() + 1, key + "=") == 0) {
      std::string value = item.substr(key.size() + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
    start = end + 1;
  }
  return "";
}
}  // namespace

std::shared_ptr<AlipaySDK> AlipaySDK::defaultService() {
  static auto& slot = platform::SharedObject<AlipaySDK>::make([] { return std::make_shared<AlipaySDK>(Passkey()); });
  return slot.get();
}

void AlipaySDK::auth_V2WithInfoFromSchemeCallback(const std::string&, const std::string& scheme, CompletionBlock) {
  platform::noteStandInCall("AlipaySDK auth_V2 fromScheme: " + scheme);
  std::lock_guard<std::mutex> g(m_);
  authSchemes_.push_back(scheme);
}

void AlipaySDK::processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback) {
  answer(url, callback);
}

void AlipaySDK::processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url,
                                                             const CompletionBlock& callback) {
  if (!url || !url->host() || *url->host() != "safepay") return;
  const auto result = clientLibraryAnswerOfURL(url);
  CompletionBlock kept;
  if (result->objectForKey("resultStatus")) {
    std::lock_guard<std::mutex> g(m_);
    kept = std::move(payBlock_);
    payBlock_ = nullptr;
  }
  if (kept) kept(result);
  else if (callback) callback(result);
}

std::vector<std::string> AlipaySDK::authSchemes() const {
  std::lock_guard<std::mutex> g(m_);
  return authSchemes_;
}

void AlipaySDK::payOrderFromSchemeCallback(const std::string& orderString, const std::string& scheme,
                                           CompletionBlock completionBlock) {
  platform::noteStandInCall("AlipaySDK payOrder fromScheme: " + scheme);
  std::lock_guard<std::mutex> g(m_);
  payRequests_.push_back({orderString, scheme});
  payBlock_ = std::move(completionBlock);
}

std::vector<AlipaySDK::PayRequest> AlipaySDK::payRequests() const {
  std::lock_guard<std::mutex> g(m_);
  return payRequests_;
}

std::shared_ptr<NSURL> AlipaySDK::payResultURL(int resultStatus) {
  PayRequest request;
  {
    std::lock_guard<std::mutex> g(m_);
    if (answeredPays_ >= payRequests_.size()) return nullptr;
    request = payRequests_[answeredPays_++];
  }
  // Alipay's server tells the operator before Alipay returns to the application.
  if (resultStatus == 9000)
    (void)platform::paychannels::confirmChannelPayment(
        {{"orderid", orderItem(request.orderString, "out_trade_no")}, {"payway", "zfb_jijian"}});
  const std::string scheme = request.scheme.empty() ? "alipay" : request.scheme;
  return NSURL::URLWithString(scheme + "://safepay/?resultStatus=" + std::to_string(resultStatus) +
                              "&memo=" + outsideQueryValue(memoFor(resultStatus)));
}
