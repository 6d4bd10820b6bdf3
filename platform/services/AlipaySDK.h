#pragma once
// The Alipay client library: the application asks it to authorise or to pay, and Alipay hands
// its result back as a URL whose host is "safepay", which the application gives to the
// library's default service to read.
//
// The stand-in records the requests and reads exactly the URLs whose host is "safepay": the
// standby callback hears the URL's query items as a dictionary of texts (the host under "type",
// see clientLibraryAnswerOfURL), at once on the calling thread. Any other URL is ignored. What
// Alipay itself would do is played by a test or the console through such URLs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

class AlipaySDK : public NSObject {
  VELNORIA_OBJECT(AlipaySDK, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using CompletionBlock = std::function<void(const std::shared_ptr<NSDictionary>& resultDic)>;

  static std::shared_ptr<AlipaySDK> defaultService();
  explicit AlipaySDK(Passkey) {}

  // Records the request; the answer comes back later as a "safepay" URL.
  void auth_V2WithInfoFromSchemeCallback(const std::string& info, const std::string& scheme, CompletionBlock callback);
  void processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback);
  void processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback);
  // The schemes auth_V2WithInfoFromSchemeCallback was asked with, oldest first.
  std::vector<std::string> authSchemes() const;

 private:
  std::vector<std::string> authSchemes_;
};
