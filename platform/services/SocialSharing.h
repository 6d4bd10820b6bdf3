#pragma once
// The social sharing library: it sends a share to another application (WeChat, QQ, Weibo) and
// takes that application's answer, which comes back as a URL of the return scheme the share
// named.
//
// The stand-in records each share begun and its return scheme; a URL of a scheme that a share
// waits on is taken (the share ends with the URL's query items as its answer); any other URL is
// left to the application. It also counts the application's "became active" notices. Thread-safe.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

class SocialSharing {
 public:
  struct Share {
    std::string platform;      // "wechat", "qq", "weibo", ...
    std::string returnScheme;  // the scheme the answer comes back on
    std::shared_ptr<NSDictionary> answer;  // once taken
  };
  // Starts a share to `platform`; its answer is awaited on `returnScheme`.
  static void beginShare(const std::string& platform, const std::string& returnScheme);
  // True when the URL is the answer to a share that waits for one.
  static bool handleOpenURL(const std::shared_ptr<NSURL>& url);
  static void applicationDidBecomeActive();
  static std::size_t becameActiveCount();
  static std::vector<Share> shares();

  // ---- the share half: set-up, the default share service, and shares by platform name
  // Set-up, as an application makes it once: its key, the WeChat and QQ handlers (each with the
  // URL a share links to) and Weibo single sign-on. The secrets are kept, never written out.
  struct WeChatHandler {
    std::string appId, appSecret, url;
  };
  struct QQHandler {
    std::string appId, appKey, url;
    bool supportWebView = false;
  };
  static void setAppKey(const std::string& appKey);
  static std::optional<std::string> appKey();
  static void setWXAppIdAppSecretUrl(const std::string& appId, const std::string& appSecret, const std::string& url);
  static std::optional<WeChatHandler> wechatHandler();
  static void setQQWithAppIdAppKeyUrl(const std::string& appId, const std::string& appKey, const std::string& url);
  static void setSupportWebView(bool support);
  static std::optional<QQHandler> qqHandler();
  static void openNewSinaSSOWithRedirectURL(const std::string& redirectURL);
  static std::optional<std::string> sinaRedirectURL();

  // How a share ended, as the target's application (played by a test or the console) says.
  enum class Outcome { Ok, Cancel, Fail };
  // The default share service: what the next share carries and who hears its end. The delegate
  // is held weakly and hears kDidFinishShare with a dictionary: "platform" (the platform name)
  // and "result" ("ok", "cancel" or "fail").
  static constexpr const char* kDidFinishShare = "didFinishGetUMSocialDataInViewController:";
  struct ShareService {
    std::string text;
    Id image;
    WeakId delegate;
  };
  static void setDefaultShareText(const std::string& text);
  static void setDefaultShareImage(const Id& image);
  static void setDefaultShareDelegate(const Id& delegate);
  static ShareService defaultShareService();
  // One share to a named platform ("sina", "wxsession", "wxtimeline", "qzone", ...), presented
  // from `presenter`; its outcome comes later through completeShare.
  struct PostedShare {
    std::string platformName;
    std::string text;
    Id image;
    WeakId presenter;
    std::optional<Outcome> outcome;
  };
  // Records a share of the default service's content; the share waits for its outcome.
  static void postShareWithPlatformName(const std::string& platformName, const Id& presenter);
  // Ends the oldest waiting share and tells the delegate it had when posted; false (and nothing
  // told) when no share waits.
  static bool completeShare(Outcome outcome);
  static std::vector<PostedShare> postedShares();
};
