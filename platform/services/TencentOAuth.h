#pragma once
// The QQ client library: the application makes one OAuth object with its QQ id and a delegate,
// asks it to authorise, and QQ hands its answer back as a URL whose scheme is "tencent" and that
// id ("tencent100200300://qzapp/auth?openid=...&access_token=..."), which the library reads.
//
// The stand-in takes exactly the URLs of the live object's scheme: an answer with "openid" and
// "access_token" fills openId and accessToken and the delegate hears "tencentDidLogin"; any
// other answer of that scheme makes it hear "tencentDidNotLogin:" (NSNumber, YES when the
// answer says "cancelled"). The delegate is held weakly and answered by message name. What QQ
// itself would do is played by a test or the console through such URLs. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

struct TencentSessionDelegate {
  static constexpr char tencentDidLogin[] = "tencentDidLogin";
  static constexpr char tencentDidNotLogin[] = "tencentDidNotLogin:";
};

class TencentOAuth : public NSObject {
  VELNORIA_OBJECT(TencentOAuth, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The new object becomes the one whose scheme HandleOpenURL takes.
  static std::shared_ptr<TencentOAuth> initWithAppIdAndDelegate(const std::string& appId, const Id& delegate);
  TencentOAuth(Passkey, std::string appId, const Id& delegate);

  // Records the request (what QQ would show); true.
  bool authorizeInSafari(const std::vector<std::string>& permissions, bool inSafari);
  // True when the URL is QQ's answer to the live object; its delegate then hears it.
  static bool HandleOpenURL(const std::shared_ptr<NSURL>& url);

  const std::string& appId() const { return appId_; }
  const std::string& openId() const { return openId_; }
  const std::string& accessToken() const { return accessToken_; }
  void setSessionDelegate(const Id& delegate) { delegate_ = delegate; }

 private:
  std::string appId_;
  std::string openId_;
  std::string accessToken_;
  WeakId delegate_;
};
