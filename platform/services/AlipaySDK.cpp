#include "platform/services/AlipaySDK.h"

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/WXApi.h"

namespace {
void answer(const std::shared_ptr<NSURL>& url, const AlipaySDK::CompletionBlock& callback) {
  if (!url || !url->host() || *url->host() != "safepay" || !callback) return;
  callback(clientLibraryAnswerOfURL(url));
}
}  // namespace

std::shared_ptr<AlipaySDK> AlipaySDK::defaultService() {
  static auto& slot = platform::SharedObject<AlipaySDK>::make([] { return std::make_shared<AlipaySDK>(Passkey()); });
  return slot.get();
}

void AlipaySDK::auth_V2WithInfoFromSchemeCallback(const std::string&, const std::string& scheme, CompletionBlock) {
  platform::noteStandInCall("AlipaySDK auth_V2 fromScheme: " + scheme);
  authSchemes_.push_back(scheme);
}

void AlipaySDK::processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback) {
  answer(url, callback);
}

void AlipaySDK::processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url,
                                                             const CompletionBlock& callback) {
  answer(url, callback);
}

std::vector<std::string> AlipaySDK::authSchemes() const { return authSchemes_; }
