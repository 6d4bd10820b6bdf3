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
};
