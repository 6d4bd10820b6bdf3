#pragma once
// The Weibo client library: the application registers its Weibo key, sends requests (an
// authorisation), and Weibo hands its answers back as URLs whose scheme is "wb" and that key,
// which the library reads into a response object and passes to a delegate.
//
// The stand-in keeps the registration and the requests sent, and takes exactly the URLs of that
// scheme: the delegate (by message name, when it answers) hears "didReceiveWeiboResponse:" with
// a WBAuthorizeResponse when the URL's "kind" is "auth" ("statusCode", "uid", "access_token",
// "refresh_token"; every item "userInfo.NAME" goes into its user information under NAME), a
// WBSendMessageToWeiboResponse for "share", and a plain WBBaseResponse otherwise. Without a
// registration it takes nothing. What Weibo itself would do is played by a test or the console
// through the answer operations below. Thread-safe.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

struct WeiboSDKDelegate {
  static constexpr char didReceiveWeiboResponse[] = "didReceiveWeiboResponse:";
};

// Status codes: 0 success, -3 authorisation denied, -4 cancelled by the user, others failures.
class WBBaseResponse : public NSObject {
  VELNORIA_OBJECT(WBBaseResponse, NSObject)
 public:
  int statusCode = 0;
  std::shared_ptr<NSDictionary> userInfo;
};

class WBAuthorizeResponse : public WBBaseResponse {
  VELNORIA_OBJECT(WBAuthorizeResponse, WBBaseResponse)
 public:
  std::optional<std::string> userID;
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;  // nil when the URL carries none
};

class WBSendMessageToWeiboResponse : public WBBaseResponse {
  VELNORIA_OBJECT(WBSendMessageToWeiboResponse, WBBaseResponse)
};

class WBAuthorizeRequest : public NSObject {
  VELNORIA_OBJECT(WBAuthorizeRequest, NSObject)
 public:
  static std::shared_ptr<WBAuthorizeRequest> request() { return std::make_shared<WBAuthorizeRequest>(); }
  std::string redirectURI;
  std::string scope;
  std::shared_ptr<NSDictionary> userInfo;
};

class WeiboSDK {
 public:
  static bool registerApp(const std::string& appKey);
  static std::optional<std::string> registeredAppKey();
  static void enableDebugMode(bool enabled);
  static bool debugMode();
  // Records the request (what Weibo would show); false for nil.
  static bool sendRequest(const std::shared_ptr<WBAuthorizeRequest>& request);
  static bool handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate);

  // ---- Weibo's side, for tests and the console
  // The authorisation requests not answered yet, oldest first.
  static std::vector<std::shared_ptr<WBAuthorizeRequest>> pendingRequests();
  // Answers the oldest waiting request: the URL Weibo hands back, nullptr when none waits, no key
  // is registered or the account name is not one an outside account may have. authorise: status
  // 0, the account as the Weibo user id, an access token and (withRefreshToken) a refresh token
  // naming it; refuse: -3; cancel: -4.
  static std::shared_ptr<NSURL> authoriseURL(const std::string& account, bool withRefreshToken = true);
  static std::shared_ptr<NSURL> refuseURL();
  static std::shared_ptr<NSURL> cancelURL();
  // The answer to a share (status 0), nullptr without a registration.
  static std::shared_ptr<NSURL> shareResultURL();
};
