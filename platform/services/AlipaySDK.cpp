#include "platform/services/AlipaySDK.h"

#include <cstdlib>

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/AlipayAnswerSign.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/WXApi.h"

namespace {

bool isSafepay(const std::shared_ptr<NSURL>& url) { return url && url->host() && *url->host() == "safepay"; }

void answer(const std::shared_ptr<NSURL>& url, const AlipaySDK::CompletionBlock& callback) {
  if (!isSafepay(url) || !callback) return;
  callback(clientLibraryAnswerOfURL(url));
}

// The URL's items as the authorisation's callback reads them: "resultStatus" a number.
std::shared_ptr<NSDictionary> authorisationAnswer(const std::shared_ptr<NSURL>& url) {
  const auto items = clientLibraryAnswerOfURL(url);
  NSDictionary::Map out;
  for (const auto& [key, value] : *items) {
    if (key == "type") continue;
    out[key] = value;
  }
  const std::string status = platform::stringValue(items->objectForKey("resultStatus"));
  char* end = nullptr;
  const long long number = std::strtoll(status.c_str(), &end, 10);
  if (!status.empty() && end && *end == '\0') out["resultStatus"] = platform::num(number);
  return NSDictionary::make(std::move(out));
}

// The quoted value of a member of the signed request ("app_id=\"...\""); empty when absent.
std::string requestMember(const std::string& info, const std::string& name) {
  const std::string key = name + "=\"";
  std::size_t at = info.rfind(key, 0) == 0 ? 0 : info.find("&" + key);
  if (at == std::string::npos) return "";
  at += (at == 0 ? 0 : 1) + key.size();
  const std::size_t end = info.find('"', at);
  return end == std::string::npos ? "" : info.substr(at, end - at);
}

}  // namespace

std::shared_ptr<AlipaySDK> AlipaySDK::defaultService() {
  static auto& slot = platform::SharedObject<AlipaySDK>::make([] { return std::make_shared<AlipaySDK>(Passkey()); });
  return slot.get();
}

void AlipaySDK::auth_V2WithInfoFromSchemeCallback(const std::string& info, const std::string& scheme,
                                                  CompletionBlock callback) {
  platform::noteStandInCall("AlipaySDK auth_V2 fromScheme: " + scheme);
  authSchemes_.push_back(scheme);
  authInfos_.push_back(info);
  authCallback_ = std::move(callback);
}

void AlipaySDK::processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback) {
  if (isSafepay(url) && authCallback_) {
    // Answered once: the callback is let go before it runs (it may ask again).
    auto waiting = std::move(authCallback_);
    authCallback_ = nullptr;
    waiting(authorisationAnswer(url));
    return;
  }
  answer(url, callback);
}

void AlipaySDK::processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url,
                                                             const CompletionBlock& callback) {
  answer(url, callback);
}

std::vector<std::string> AlipaySDK::authSchemes() const { return authSchemes_; }
std::vector<std::string> AlipaySDK::authInfos() const { return authInfos_; }

std::string AlipaySDK::signedResult(const std::string& data) {
  return data + "&sign_type=\"RSA\"&sign=\"" + platform::alipay::answerSign(data) + "\"";
}

std::shared_ptr<NSURL> AlipaySDK::answerURL(int resultStatus, const std::string& result) {
  auto service = defaultService();
  if (!service->authCallback_ || service->authSchemes_.empty()) return nullptr;
  return NSURL::URLWithString(service->authSchemes_.back() + "://safepay/?resultStatus=" +
                              std::to_string(resultStatus) + "&result=" + outsideQueryValue(result) + "&memo=");
}

std::shared_ptr<NSURL> AlipaySDK::authoriseURL(const std::string& account) {
  auto service = defaultService();
  if (!service->authCallback_ || service->authInfos_.empty()) return nullptr;
  const auto code = outsideCredential("zfbcode", account);
  if (!code) return nullptr;
  std::string data = "success=\"true\"&auth_code=" + *code + "&result_code=\"200\"";
  const std::string appId = requestMember(service->authInfos_.back(), "app_id");
  if (!appId.empty()) data += "&app_id=" + appId;
  data += "&user_id=" + account;
  return answerURL(9000, signedResult(data));
}

std::shared_ptr<NSURL> AlipaySDK::resultCodeURL(int resultCode) {
  return answerURL(9000, signedResult("success=\"false\"&result_code=\"" + std::to_string(resultCode) + "\""));
}

std::shared_ptr<NSURL> AlipaySDK::cancelURL() { return answerURL(6001, ""); }
std::shared_ptr<NSURL> AlipaySDK::failURL() { return answerURL(4000, ""); }
std::shared_ptr<NSURL> AlipaySDK::networkErrorURL() { return answerURL(6002, ""); }
