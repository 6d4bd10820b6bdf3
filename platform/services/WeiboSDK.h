#pragma once
// The Weibo client library: the application registers its Weibo key, and Weibo hands its
// answers back as URLs whose scheme is "wb" and that key, which the library passes to a delegate.
//
// The stand-in keeps the registration and takes exactly the URLs of that scheme: the delegate
// (by message name, when it answers) hears "didReceiveWeiboResponse:" with the URL's query items
// (clientLibraryAnswerOfURL). Without a registration it takes nothing. Thread-safe.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class NSURL;

struct WeiboSDKDelegate {
  static constexpr char didReceiveWeiboResponse[] = "didReceiveWeiboResponse:";
};

class WeiboSDK {
 public:
  static bool registerApp(const std::string& appKey);
  static std::optional<std::string> registeredAppKey();
  static bool handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate);
};
