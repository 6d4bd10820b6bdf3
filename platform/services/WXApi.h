#pragma once
// The WeChat client library: the application registers its WeChat id, asks WeChat to authorise
// a sign-in (SendAuthReq), and WeChat hands its answers back as URLs whose scheme is that id
// ("wx0123456789abcdef://oauth?code=...&state=..."), which the library reads into a response
// object and passes to a delegate's "onResp:".
//
// The stand-in keeps the registration and the authorisation requests, and takes exactly the URLs
// of the registered scheme: host "oauth" gives a SendAuthResp ("errCode", default 0, "code",
// "state"), host "pay" a PayResp ("errCode", "returnKey"), any other host a plain BaseResp.
// What WeChat itself would do is played by a test or the console: the answer operations below
// make the URL WeChat would hand back, which the driver gives to the application's URL entry.
// WeChat Pay: the application sends WeChat a PayReq (or an OpenWebviewReq for a sign-up page)
// with sendReq, which the stand-in records (a test can make it refuse); WeChat's user pays and
// WeChat hands back "<id>://pay/?errCode=..&errStr=..&returnKey=", read into a PayResp. On a
// paid answer WeChat's server first confirms the order to the operator's pay service
// (PayChannels.h).
// Thread-safe.
//
//   WXApi::sendAuthReqViewControllerDelegate(req, controller, delegate);
//   auto url = WXApi::authoriseURL("alice");   // "wx...://oauth?code=wxcode.alice.1&state=..."
//   application->simulateOpenURL(url, "com.tencent.xin");
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

struct WXApiDelegate {
  static constexpr char onResp[] = "onResp:";
};

// A response of WeChat: 0 success, -2 cancelled by the user, -4 authorisation denied.
class BaseResp : public NSObject {
  VELNORIA_OBJECT(BaseResp, NSObject)
 public:
  int errCode = 0;
  std::string errStr;
};

class SendAuthReq : public NSObject {
  VELNORIA_OBJECT(SendAuthReq, NSObject)
 public:
  std::string scope;
  std::string state;
};

class SendAuthResp : public BaseResp {
  VELNORIA_OBJECT(SendAuthResp, BaseResp)
 public:
  std::string code;  // the authorisation code (errCode 0)
  std::string state;
};

// A request the application sends WeChat.
class BaseReq : public NSObject {
  VELNORIA_OBJECT(BaseReq, NSObject)
 public:
  int type = 0;
};

// Pay an order that the operator's pay service made with WeChat Pay.
class PayReq : public BaseReq {
  VELNORIA_OBJECT(PayReq, BaseReq)
 public:
  std::string appId;  // the application's WeChat id
  std::string partnerId;
  std::string prepayId;
  std::string nonceStr;
  uint32_t timeStamp = 0;
  std::string package;
  std::string sign;
};

// Show a web page inside WeChat (the monthly sign-up page).
class OpenWebviewReq : public BaseReq {
  VELNORIA_OBJECT(OpenWebviewReq, BaseReq)
 public:
  std::string url;
};

// A WeChat Pay result.
class PayResp : public BaseResp {
  VELNORIA_OBJECT(PayResp, BaseResp)
 public:
  std::string returnKey;
};

class WXApi {
 public:
  static bool registerAppWithDescription(const std::string& appId, const std::string& description);
  static std::optional<std::string> registeredAppId();
  static std::optional<std::string> registeredDescription();
  // True when the URL is an answer of WeChat to this application; the delegate then hears it.
  static bool handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate);
  // Whether WeChat is on the handset and supports the interface (the application asks the
  // platform whether "weixin://" opens; this layer cannot see the device).
  static bool isWXAppInstalled();
  static bool isWXAppSupportApi();
  // Records the request (what WeChat would show); false without a request or a registration.
  static bool sendAuthReqViewControllerDelegate(const std::shared_ptr<SendAuthReq>& req, const Id& viewController,
                                                const Id& delegate);

  // Hands a request to WeChat: recorded and true; false without a request, without a
  // registration, or while WeChat refuses requests.
  static bool sendReq(const std::shared_ptr<BaseReq>& req);

  // ---- WeChat's side, for tests and the console
  // Every request sendReq took, oldest first.
  static std::vector<std::shared_ptr<BaseReq>> sentRequests();
  // While set, sendReq refuses every request (WeChat missing or too old).
  static void setRefusesRequests(bool refuses);
  // Answers the oldest pay request not answered yet: the URL WeChat hands back, with errCode and,
  // when it is not 0, WeChat's text for it; nullptr when no pay request waits. errCode 0 first
  // confirms the order to the pay service ("prepayid", "payway" "weixin_app").
  static std::shared_ptr<NSURL> answerPayURL(int errCode);
  // The pay requests not answered yet.
  static std::size_t waitingPayments();
  // The authorisation requests not answered yet, oldest first.
  static std::vector<std::shared_ptr<SendAuthReq>> pendingAuthRequests();
  // Answers the oldest waiting request: the URL WeChat hands back, nullptr when none waits (or
  // the account name is not one an outside account may have, see OutsideAccounts.h).
  // authorise: errCode 0 with a code naming the account; refuse: errCode -4; cancel: -2.
  static std::shared_ptr<NSURL> authoriseURL(const std::string& account);
  static std::shared_ptr<NSURL> refuseURL();
  static std::shared_ptr<NSURL> cancelURL();
  // A WeChat Pay result with this errCode; nullptr without a registration.
  static std::shared_ptr<NSURL> payResultURL(int errCode);
};

// The query items of a URL ("a=1&b=x%20y") as texts, percent-decoded; the host under "type".
std::shared_ptr<NSDictionary> clientLibraryAnswerOfURL(const std::shared_ptr<NSURL>& url);
