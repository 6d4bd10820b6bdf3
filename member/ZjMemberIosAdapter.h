#pragma once
// The member facade: the application's one entry to the member service, and its only reader of
// the signed-in user. It keeps a non-retaining list of observers (ZjMemberEvents) and answers
// questions about the user record of the member service's native core.
//
// This is the facade's first form: no native core is started yet, so nobody signs in and every
// request returns NO. The user record a core would hold can be put in place by tests through
// setUserRecordForTesting; the accessors then read it as they would read the core's.
//
//   auto member = ZjMemberIosAdapter::instance();
//   if (member->isLogined()) uid = member->userId();
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZJObserverHoster.h"
#include "platform/core/Values.h"

class NSURL;

// The state of a membership (isVip, otherIsVip): 0 not a member, 1 active, 2 suspended.
using MemberVipStatus = std::int64_t;
// The type of the main membership (vipType): 0 not a member, 1 mini, 2 normal, 3 platinum,
// 4 diamond, 5 super member.
using MemberVipType = std::int32_t;

// The facade's observer protocol: every method optional, answered by message name
// (registerMethods); callbacks come on the main thread, in the order the observers were added.
struct ZjMemberEvents {
  // (int result; 0 success) after each sign-in result.
  static constexpr char onLoginResult[] = "onLoginResult:";
  // (int result; 0: the user record was replaced and is readable) after each user-information result.
  static constexpr char onUserInfoResult[] = "onUserInfoResult:";
  // (int result, int logoutType: 0 asked by the application, 1 or 2 forced by the service).
  static constexpr char onLogoutResultLogoutType[] = "onLogoutResult:logoutType:";
};

// The user record of the member service as the native core keeps it (the fields the
// application reads).
struct ZjMemberUserRecord {
  bool signedIn = false;  // the core's status is 2 (signed in)
  std::uint64_t userId = 0;
  std::string sessionId;
  bool isSubAccount = false;
  MemberVipStatus isVip = 0;
  MemberVipType vipType = 0;
  std::int64_t vipLevel = 0;
  std::int64_t isYear = 0;
  std::string expireDate;  // "yyyyMMdd"
  MemberVipStatus otherIsVip = 0;
  std::int64_t otherVipLevel = 0;
  std::int64_t otherIsYear = 0;
  std::string otherExpireDate;  // "yyyyMMdd"
  std::string pictureUrl;
  // Stored sign-in credentials (for a sign-in by user id), and a stored device account.
  bool haveAutoLoginInfo = false;
  bool haveDeviceInfoLogin = false;
};

class ZjMemberIosAdapter : public NSObject {
  VELNORIA_OBJECT(ZjMemberIosAdapter, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The shared facade, created on the first call and kept for the process; never null.
  static std::shared_ptr<ZjMemberIosAdapter> instance();
  explicit ZjMemberIosAdapter(Passkey);

  // ---- the signed-in user (without a core: the defaults given)
  // The core's status: 0 signed out, 1 signing in, 2 signed in, 3 signing out (0).
  std::int32_t status() const;
  // Status 2.
  bool isLogined() const;
  std::uint64_t userId() const;                   // 0
  std::optional<std::string> sessionId() const;   // nil
  bool isSubAccount() const;                      // NO
  MemberVipStatus isVip() const;                  // 0
  MemberVipType vipType() const;                  // 0
  std::int64_t vipLevel() const;                  // 0
  std::int64_t isYear() const;                    // 0
  std::optional<std::string> expireDate() const;  // nil
  MemberVipStatus otherIsVip() const;             // 0
  std::int64_t otherVipLevel() const;             // 0
  std::int64_t otherIsYear() const;               // 0
  std::optional<std::string> otherExpireDate() const;  // nil
  std::optional<std::string> pictureUrl() const;       // nil

  // ---- requests (NO without a core; an accepted request's outcome comes through the observers)
  bool isHaveAutoLoginInfo();
  bool canUseDeviceInfoLogin();
  bool loginByUserId(std::uint64_t userId);
  bool loginByDeviceInfo();

  // ---- other applications
  // Whether the WeChat application is installed (it opens "weixin://" URLs).
  bool isWeixinAppInstalled() const;
  // A nil or empty id only writes a console line; otherwise the id is kept for the WeChat client.
  void registWeiXinWithAppIDDescription(const std::optional<std::string>& appId,
                                        const std::optional<std::string>& description);
  std::optional<std::string> weixinAppId() const;
  // A URL by which another application returns: YES when a client library takes it. An Alipay
  // result (host "safepay") is taken; it is only a hint, membership changes come from the
  // member service. Anything else: NO.
  bool handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                          const std::optional<std::string>& sourceApplication);

  // ---- observers: not retained, each at most once, in the order added. Any thread.
  void addObserver(const Id& observer);
  void removeObserver(const NSObject* observer);
  void removeObserver(const Id& observer) { removeObserver(observer.get()); }
  std::shared_ptr<NSArray> observers() const;

  // ---- tests
  // Puts a user record in place as a newly started core would hold it (nullopt: no core); the
  // request log starts empty.
  void setUserRecordForTesting(std::optional<ZjMemberUserRecord> record);
  // The requests the core was handed since then, oldest first ("loginByUserId: 42").
  std::vector<std::string> requestsForTesting() const;

 private:
  std::optional<ZjMemberUserRecord> record() const;
  mutable std::mutex m_;
  std::optional<ZjMemberUserRecord> record_;
  std::vector<std::string> requests_;
  std::optional<std::string> weixinAppId_;
  std::shared_ptr<ZJObserverHoster> observers_;
};
