#pragma once
// The WeChat client library: the application registers its WeChat id, and WeChat hands its
// answers back as URLs whose scheme is that id ("wx0123456789abcdef://oauth?code=..."), which the
// library reads and passes to a delegate.
//
// The stand-in keeps the registration and takes exactly the URLs of the registered scheme: the
// delegate (by message name, when it answers) hears "onResp:" with the URL's query items as a
// dictionary of texts and the URL's host under "type". What WeChat itself would do (sign-in,
// payment) is played by a test or the console through such URLs. Thread-safe.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class NSURL;

struct WXApiDelegate {
  static constexpr char onResp[] = "onResp:";
};

class WXApi {
 public:
  static bool registerAppWithDescription(const std::string& appId, const std::string& description);
  static std::optional<std::string> registeredAppId();
  static std::optional<std::string> registeredDescription();
  // True when the URL is an answer of WeChat to this application; the delegate then hears it.
  static bool handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate);
  // Whether WeChat is on the handset (it opens "weixin://").
  static bool isWXAppInstalled();
};

// The query items of a URL ("a=1&b=x%20y") as texts, percent-decoded; the host under "type".
std::shared_ptr<NSDictionary> clientLibraryAnswerOfURL(const std::shared_ptr<NSURL>& url);
