#pragma once
// The Alipay client library: the application asks it to authorise or to pay, and Alipay hands
// its result back as a URL whose host is "safepay", which the application gives to the
// library's default service to read.
//
// The stand-in records the requests and reads exactly the URLs whose host is "safepay", each
// handler only its own kind: an authorisation's answer carries a "result" item, a payment's
// result does not, so the application may give every such URL to both. While an
// authorisation waits for its answer, such a URL given to processAuth_V2ResultStandbyCallback
// goes to that authorisation's callback (once) as {"resultStatus": NSNumber, "result": text,
// "memo": text}; otherwise the standby callback hears the URL's query items as a dictionary of
// texts (the host under "type", see clientLibraryAnswerOfURL). Callbacks run at once on the
// calling thread. Any other URL is ignored. What Alipay itself would do is played by a test or
// the console through the answer URLs below.
//
// An authorisation's answer ("result") is "&"-joined pieces: success="true", auth_code (an
// outside credential "zfbcode.<account>.<serial>", see OutsideAccounts.h), result_code="200",
// app_id (the one the request named), user_id, then sign_type="RSA" and sign="<sign>", where the
// sign (AlipayAnswerSign.h) covers the text before "&sign_type=".
//
// A payment: payOrderFromSchemeCallback records the order text and the return scheme and keeps
// the result block; the driver answers with payResultURL(status), "<scheme>://safepay/?
// resultStatus=..&memo=..", and once that URL comes back through
// processOrderWithPaymentResultStandbyCallback the kept block hears it (the standby callback
// only when no block waits). A paid answer (9000) first confirms the order, the order text's
// "out_trade_no", to the operator's pay service (PayChannels.h), as Alipay's server does.
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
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

  // Records the request and keeps the callback (a later request replaces an unanswered one);
  // the answer comes back later as a "safepay" URL.
  void auth_V2WithInfoFromSchemeCallback(const std::string& info, const std::string& scheme, CompletionBlock callback);
  void processAuth_V2ResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback);
  void processOrderWithPaymentResultStandbyCallback(const std::shared_ptr<NSURL>& url, const CompletionBlock& callback);
  // The schemes and the signed information auth_V2WithInfoFromSchemeCallback was asked with,
  // oldest first.
  std::vector<std::string> authSchemes() const;
  std::vector<std::string> authInfos() const;
  // Whether an authorisation waits for its answer.
  bool authorisationWaits() const;

  // ---- Alipay's side, for tests and the console: the "safepay" URL that answers the waiting
  // authorisation (to its scheme); nullptr when none waits (or the account name is not one an
  // outside account may have).
  // resultStatus 9000, result_code 200: the user authorised as that account.
  static std::shared_ptr<NSURL> authoriseURL(const std::string& account);
  // resultStatus 9000 with another result code (1005 frozen, 713, 202 ...), signed.
  static std::shared_ptr<NSURL> resultCodeURL(int resultCode);
  static std::shared_ptr<NSURL> cancelURL();        // 6001
  static std::shared_ptr<NSURL> failURL();          // 4000
  static std::shared_ptr<NSURL> networkErrorURL();  // 6002
  // Any status and result text, as given.
  static std::shared_ptr<NSURL> answerURL(int resultStatus, const std::string& result);
  // The result text with its sign type and sign appended.
  static std::string signedResult(const std::string& data);

  // Records the payment and keeps its block (a later payment's block replaces it).
  void payOrderFromSchemeCallback(const std::string& orderString, const std::string& scheme,
                                  CompletionBlock completionBlock);
  struct PayRequest {
    std::string orderString;
    std::string scheme;
  };
  // Every payment asked, oldest first.
  std::vector<PayRequest> payRequests() const;
  // The payments not answered yet.
  std::size_t waitingPayments() const;

  // ---- Alipay's side, for tests and the console
  // Answers the oldest payment not answered yet with this status and Alipay's text for it as
  // "memo": the URL Alipay hands back; nullptr when no payment waits. 9000 first confirms the
  // order to the pay service ("orderid", "payway" "zfb_jijian").
  std::shared_ptr<NSURL> payResultURL(int resultStatus);

 private:
  mutable std::mutex m_;
  std::vector<std::string> authSchemes_;
  std::vector<std::string> authInfos_;
  CompletionBlock authCallback_;
  std::vector<PayRequest> payRequests_;
  std::size_t answeredPays_ = 0;
  CompletionBlock payBlock_;
};
