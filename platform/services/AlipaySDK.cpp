/*
 * Records authorisation and payment requests, builds the "safepay" URLs that answer them, and
 * reads such URLs back into the callbacks that wait. A request call stores its text, scheme and
 * callback under m_; the URL builders work from those records, and the process methods use the
 * "result" item to tell which kind of URL they hold before they take the kept callback out. An
 * authorisation waits as long as its callback is kept and is answered under the latest scheme,
 * whereas payments are answered oldest first through a counter. Callbacks run after m_ is
 * released, so they may call the service again.
 */
#include "platform/services/AlipaySDK.h"

#include <cstdlib>

#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/alipay_sign/AlipayAnswerSign.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/PayChannels.h"
#include "platform/services/WXApi.h"

namespace {

bool isSafepay(const std::shared_ptr<NSURL>& url) { return url && url->host() && *url->host() == "safepay"; }

// An authorisation's answer carries "result"; a payment's result does not.
bool isAuthorisationResult(const std::shared_ptr<NSURL>& url) {
  return isSafepay(url) && clientLibraryAnswerOfURL(url)->objectForKey("result") != nullptr;
}
bool isPaymentResult(const std::shared_ptr<NSURL>& url) { return isSafepay(url) && !isAuthorisationResult(url); }

void answer(const std::shared_ptr<NSURL>& url, const AlipaySDK::CompletionBlock& callback) {
  if (!isSafepay(url) || !callback) return;
  callback(clientLibraryAnswerOfURL(url));
}

// The URL's items as the authorisation's callback reads them: "resultStatus" a number.
std::shared_ptr<NSDictionary> authorisationAnswer(const std::shared_ptr<NSURL>& url) {
  const auto items = clientLibraryAnswerOfURL(url);
  NSDictionary::Map out;
  for (const auto& [key, value] : *items) {
    // clientLibraryAnswerOfURL puts the URL's host under "type", which is no part of the answer
    // itself.
    if (key == "type") continue;
    out[key] = value;
  }
  const std::string status = platform::stringValue(items->objectForKey("resultStatus"));
  char* end = nullptr;
  const long long number = std::strtoll(status.c_str(), &end, 10);
  // The number replaces the text only when the whole text was read: "9000" becomes 9000, while
  // "9000x" stops at the "x" and stays a text.
  if (!status.empty() && end && *end == '\0') out["resultStatus"] = platform::num(number);
  return NSDictionary::make(std::move(out));
}

// The quoted value of a member of the signed request ("app_id=\"...\""); empty when absent.
std::string requestMember(const std::string& info, const std::string& name) {
  const std::string key = name + "=\"";
  // The key counts only at the start of the text or after an "&", so asking for "id" does not
  // match inside app_id="12". For pid="7"&app_id="12" and the name "app_id", the "&" is found at
  // 7, the value starts at 7 + 1 + 8 = 16 and its closing quote is at 18, which gives "12". A
  // value without a closing quote counts as absent.
  std::size_t at = info.rfind(key, 0) == 0 ? 0 : info.find("&" + key);
  if (at == std::string::npos) return "";
  at += (at == 0 ? 0 : 1) + key.size();
  const std::size_t end = info.find('"', at);
  return end == std::string::npos ? "" : info.substr(at, end - at);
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
  // The last item ends at the text's size, so the next start lies one past it and ends the loop.
  // In a="1"&out_trade_no="X5" the first item ends at 5, the second starts at 6 and gives X5. The
  // "=" is compared along with the key, so a longer key with the same beginning does not match.
  while (start <= orderString.size()) {
    std::size_t end = orderString.find('&', start);
    if (end == std::string::npos) end = orderString.size();
    const std::string item = orderString.substr(start, end - start);
    if (item.compare(0, key.size() + 1, key + "=") == 0) {
      std::string value = item.substr(key.size() + 1);
      // The size check keeps a value that is a single quote character from counting as both its
      // opening and its closing quote.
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

void AlipaySDK::auth_V2WithInfoFromSchemeCallback(const std::string& info, const std::string& scheme,
                                                  CompletionBlock callback) {
  platform::noteStandInCall("AlipaySDK auth_V2 fromScheme: " + scheme);
  std::lock_guard<std::mutex> g(m_);
  authSchemes_.push_back(scheme);
  authInfos_.push_back(info);
  // Only the callback is replaced. The two lists keep growing, and their last entries are the ones
  // that belong to the callback kept here.
  authCallback_ = std::move(callback);
}

void AlipaySDK::processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback) {
  if (!isAuthorisationResult(url)) return;
  CompletionBlock waiting;
  {
    // Answered once: the callback is let go before it runs (it may ask again).
    std::lock_guard<std::mutex> g(m_);
    waiting = std::move(authCallback_);
    // A moved-from std::function may still hold something, and authorisationWaits() tests this
    // member, so it is emptied explicitly.
    authCallback_ = nullptr;
  }
  if (waiting) {
    waiting(authorisationAnswer(url));
    return;
  }
  answer(url, callback);
}

void AlipaySDK::processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url,
                                                             const CompletionBlock& callback) {
  if (!isPaymentResult(url)) return;
  const auto result = clientLibraryAnswerOfURL(url);
  CompletionBlock kept;
  // A URL without a status does not use up the waiting block: the block stays for a later answer
  // and the standby callback hears this URL instead.
  if (result->objectForKey("resultStatus")) {
    std::lock_guard<std::mutex> g(m_);
    kept = std::move(payBlock_);
    payBlock_ = nullptr;
  }
  if (kept) kept(result);
  else if (callback) callback(result);
}

std::vector<std::string> AlipaySDK::authInfos() const {
  std::lock_guard<std::mutex> g(m_);
  return authInfos_;
}

bool AlipaySDK::authorisationWaits() const {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<bool>(authCallback_);
}

std::string AlipaySDK::signedResult(const std::string& data) {
  return data + "&sign_type=\"RSA\"&sign=\"" + platform::alipay::answerSign(data) + "\"";
}

std::shared_ptr<NSURL> AlipaySDK::answerURL(int resultStatus, const std::string& result) {
  auto service = defaultService();
  const auto schemes = service->authSchemes();
  if (!service->authorisationWaits() || schemes.empty()) return nullptr;
  // The "result" item is written even when its text is empty, because isAuthorisationResult()
  // tests for its presence and not for its content.
  return NSURL::URLWithString(schemes.back() + "://safepay/?resultStatus=" +
                              std::to_string(resultStatus) + "&result=" + outsideQueryValue(result) + "&memo=");
}

std::shared_ptr<NSURL> AlipaySDK::authoriseURL(const std::string& account) {
  auto service = defaultService();
  const auto infos = service->authInfos();
  if (!service->authorisationWaits() || infos.empty()) return nullptr;
  const auto code = outsideCredential("zfbcode", account);
  if (!code) return nullptr;
  std::string data = "success=\"true\"&auth_code=" + *code + "&result_code=\"200\"";
  const std::string appId = requestMember(infos.back(), "app_id");
  if (!appId.empty()) data += "&app_id=" + appId;
  // The last piece to be signed: signedResult() signs the text as it stands, so anything added to
  // it afterwards would not be covered by the sign.
  data += "&user_id=" + account;
  return answerURL(9000, signedResult(data));
}

std::shared_ptr<NSURL> AlipaySDK::resultCodeURL(int resultCode) {
  // The outer status stays 9000 and the refusal is told inside the signed text: 1005 gives
  // success="false"&result_code="1005".
  return answerURL(9000, signedResult("success=\"false\"&result_code=\"" + std::to_string(resultCode) + "\""));
}

std::shared_ptr<NSURL> AlipaySDK::cancelURL() { return answerURL(6001, ""); }
std::shared_ptr<NSURL> AlipaySDK::failURL() { return answerURL(4000, ""); }
std::shared_ptr<NSURL> AlipaySDK::networkErrorURL() { return answerURL(6002, ""); }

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

std::size_t AlipaySDK::waitingPayments() const {
  std::lock_guard<std::mutex> g(m_);
  // Cannot fall below zero: payments are only ever appended, and payResultURL() raises the counter
  // only while it is below their number.
  return payRequests_.size() - answeredPays_;
}

std::shared_ptr<NSURL> AlipaySDK::payResultURL(int resultStatus) {
  // Filled under the lock and used after it, so m_ is not held while the pay service is called.
  PayRequest request;
  {
    std::lock_guard<std::mutex> g(m_);
    if (answeredPays_ >= payRequests_.size()) return nullptr;
    // A payment counts as answered once its URL is being built, whatever the status and whether or
    // not the URL comes back. With two requests and one answered, this takes index 1 and leaves
    // the counter at 2, so the next call returns null.
    request = payRequests_[answeredPays_++];
  }
  // Alipay's server tells the operator before Alipay returns to the application.
  if (resultStatus == 9000)
    // Not taken now: it is posted again on its own schedule until it is.
    (void)platform::paychannels::confirmChannelPayment(
        {{"orderid", orderItem(request.orderString, "out_trade_no")}, {"payway", "zfb_jijian"}});
  const std::string scheme = request.scheme.empty() ? "alipay" : request.scheme;
  // No "result" item is added here; its absence is what makes isPaymentResult() accept the URL.
  return NSURL::URLWithString(scheme + "://safepay/?resultStatus=" + std::to_string(resultStatus) +
                              "&memo=" + outsideQueryValue(memoFor(resultStatus)));
}
