#pragma once
// The QQ client library: the application makes one OAuth object with its QQ id and a delegate,
// asks it to authorise, and QQ hands its answer back as a URL whose scheme is "tencent" and that
// id ("tencent100200300://qzapp/auth?ret=0&openid=...&access_token=..."), which the library reads.
//
// The stand-in takes exactly the URLs of the live object's scheme (the object made last, while
// someone holds it). An answer whose "ret" is "0", or that carries "openid" and "access_token"
// without a "ret", fills openId and accessToken from it and the delegate hears "tencentDidLogin";
// "ret" "network" makes it hear "tencentDidNotNetWork"; any other answer "tencentDidNotLogin:"
// (NSNumber, YES when "ret" is "cancel" or the answer says "cancelled=1"). The delegate is held
// weakly and answered by message name. What QQ itself would do is played by a test or the
// console through the answer operations below. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class NSURL;

struct TencentSessionDelegate {
  static constexpr char tencentDidLogin[] = "tencentDidLogin";
  static constexpr char tencentDidNotLogin[] = "tencentDidNotLogin:";
  static constexpr char tencentDidNotNetWork[] = "tencentDidNotNetWork";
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
  const std::vector<std::string>& permissions() const { return permissions_; }
  void setSessionDelegate(const Id& delegate) { delegate_ = delegate; }
  Id sessionDelegate() const { return delegate_.lock(); }

  // ---- QQ's side, for tests and the console: the answer to the live object's authorisation,
  // nullptr when no live object has asked (or the account name is not one an outside account
  // may have). authorise: the account as the open id and an access token naming it.
  static std::shared_ptr<NSURL> authoriseURL(const std::string& account);
  static std::shared_ptr<NSURL> refuseURL();
  static std::shared_ptr<NSURL> cancelURL();
  static std::shared_ptr<NSURL> noNetworkURL();

 private:
  static std::shared_ptr<NSURL> answerURL(const std::string& items);

  std::string appId_;
  std::string openId_;
  std::string accessToken_;
  std::vector<std::string> permissions_;
  bool asked_ = false;
  WeakId delegate_;
};
