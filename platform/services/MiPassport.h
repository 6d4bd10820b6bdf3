#pragma once
// The Xiaomi account library: the application makes one passport object with its Xiaomi id, the
// redirect address and a delegate, and asks it for an authorisation code; the library answers
// its delegate (MPSessionDelegate, by message name, on the main thread): a code, a cancel, an
// access token invalid or expired, or a failure.
//
// The stand-in records the request; what Xiaomi itself would do is played by a test or the
// console through the answer operations below, which answer the live object (the one made last,
// while someone holds it) once it has asked. The code names the outside account
// ("micode.<account>.<serial>", see OutsideAccounts.h), which the sandbox's open-auth service
// reads. The delegate is held weakly. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

struct MPSessionDelegate {
  // (MiPassport, NSString code)
  static constexpr char passportDidGetCode[] = "passport:didGetCode:";
  // (MiPassport)
  static constexpr char passportDidCancel[] = "passportDidCancel:";
  // (MiPassport, NSError)
  static constexpr char passportAccessTokenInvalidOrExpired[] = "passport:accessTokenInvalidOrExpired:";
  // (MiPassport, NSError)
  static constexpr char passportFailedWithError[] = "passport:failedWithError:";
};

class MiPassport : public NSObject {
  VELNORIA_OBJECT(MiPassport, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The new object becomes the live one.
  static std::shared_ptr<MiPassport> initWithAppIdRedirectUrlAndDelegate(const std::string& appId,
                                                                        const std::string& redirectUrl,
                                                                        const Id& delegate);
  MiPassport(Passkey, std::string appId, std::string redirectUrl, const Id& delegate);

  // Records the request (what Xiaomi would show); nil asks for the default permissions.
  void applyPassCodeWithPermissions(const std::optional<std::vector<std::string>>& permissions);

  const std::string& appId() const { return appId_; }
  const std::string& redirectUrl() const { return redirectUrl_; }
  const std::optional<std::vector<std::string>>& permissions() const { return permissions_; }
  bool asked() const { return asked_; }
  Id delegate() const { return delegate_.lock(); }

  // ---- Xiaomi's side, for tests and the console: each answers the live object's request and
  // ends it; false when no live object has asked (or the account name is not one an outside
  // account may have).
  static bool authorise(const std::string& account);
  static bool cancel();
  static bool expireToken();
  static bool fail();

 private:
  static std::shared_ptr<MiPassport> asking();
  void tell(const char* selector, const std::vector<Id>& args);

  std::string appId_;
  std::string redirectUrl_;
  std::optional<std::vector<std::string>> permissions_;
  bool asked_ = false;
  WeakId delegate_;
};
