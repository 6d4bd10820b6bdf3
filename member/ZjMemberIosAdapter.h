#pragma once
// The member facade: the application's one entry to the member service. It owns the native
// member core (member/core/ZjMember.h), turns the application's requests into calls on it, and
// brings every result the core produces on its worker thread back to the main queue, where the
// observers (ZjMemberEvents, a C++ interface) hear it in the order the core produced it. Around that it watches whether the login server is reachable (one keep-alive each time it
// becomes reachable again), routes the URLs by which other applications return, and posts
// "member_user_logout" after every sign-out the core reports.
//
//   auto member = ZjMemberIosAdapter::instance();
//   member->initZjMemberClientVersionPeerIdSignKey(75, "3.2.0", peerId, signKey);
//   member->addObserver(screen);                   // screen->onLoginResult(...) and the others
//   member->loginByUserNamePasswordVerifyCode("name", "password", std::nullopt);
//   ...
//   if (member->isLogined()) uid = member->userId();
//
// Every operation runs on the main thread. Requests return NO only when no core exists (or an
// argument is missing); YES means handed to the core, not accepted by it: every outcome comes
// through the observers. The accessors read a copy of the core's user record taken under the
// core's own lock; without a core each gives its default.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "member/MemberVipStatus.h"
#include "member/core/ZjMemberListener.h"
#include "platform/core/Values.h"
#include "platform/ui/UIImage.h"

class NSURL;
class NSNotification;
class Reachability;
class NSTimer;
class NSURLConnection;
class UIViewController;
class TencentOAuth;
class MiPassport;

namespace platform {
class DispatchQueue;
}

namespace zjmember {
class ZjMember;
}

// The state of a membership (isVip, otherIsVip): MemberVipStatuses in member/MemberVipStatus.h.
// The type of the main membership (vipType): 0 not a member, 1 mini, 2 normal, 3 platinum,
// 4 diamond, 5 super member; other values are handed on as they stand.
using MemberVipType = std::int32_t;
// The result of a member request: 0 success, 1 to 16 the member service's codes, 104 answer not
// JSON, 105 no answer with HTTP 200, and the ranges of the other account services.
using MemberResultCode = std::int32_t;

// The observers' interface: every method a no-op unless overridden, called on the main thread.
// An observer derives from NSObject and this class and is added as a shared pointer; the facade
// holds it weakly.
class ZjMemberEvents {
 public:
  virtual ~ZjMemberEvents() = default;
  // After each sign-in result.
  virtual void onLoginResult(int result) { (void)result; }
  // After each user-information result; 0: the user record was replaced and is readable.
  virtual void onUserInfoResult(int result) { (void)result; }
  // The cities, or null when the text is not JSON.
  virtual void onReqCityListInfoResultCitiesInfo(int result, const std::shared_ptr<NSDictionary>& cities) {
    (void)result;
    (void)cities;
  }
  virtual void onModifyUsrInfoResultTipMessage(int result, const std::string& tip) {
    (void)result;
    (void)tip;
  }
  // The images as {"url", "id"} dictionaries.
  virtual void onReqRecmdUsrImageResultImageListTipMessage(int result, const std::shared_ptr<NSArray>& images,
                                                           const std::string& tip) {
    (void)result;
    (void)images;
    (void)tip;
  }
  virtual void onSetUsrSelectedImageResultTipMessage(int result, const std::string& tip) {
    (void)result;
    (void)tip;
  }
  virtual void onSetUsrAvatarImageResultTipMessage(int result, const std::string& tip) {
    (void)result;
    (void)tip;
  }
  // result always 0; logoutType: 0 asked by the application, 1 or 2 forced by the service.
  virtual void onLogoutResultLogoutType(int result, int logoutType) {
    (void)result;
    (void)logoutType;
  }
  // The path (NSString) of the downloaded picture, null when the download failed.
  virtual void onVerfyCodeResult(const Id& path) { (void)path; }
  virtual void onConfirmVerifyCodeResultIsPerConfirm(int result, bool isPerConfirm) {
    (void)result;
    (void)isPerConfirm;
  }
  // The confirming page's result and its description (NSString or null).
  virtual void onScanQRCodeLoginResultErrorDesc(std::int64_t result, const Id& errorDesc) {
    (void)result;
    (void)errorDesc;
  }
  // The image path (NSString), null unless the result reports success.
  virtual void onScanQRCodeImageResult(const Id& path) { (void)path; }
  virtual void onScanLoginResult(int result) { (void)result; }
};

// The facade's own results from the core (the listener's innerDelegate), by message name.
struct LoginInnerDelegate {
  static constexpr char signZhiFuBaoDataCallbackOriginContenetSignedContenet[] =
      "signZhiFuBaoDataCallback:originContenet:signedContenet:";
  static constexpr char decryptZhiFuBaoDataCallback[] = "decryptZhiFuBaoDataCallback:";
  static constexpr char weixinLoginResult[] = "weixinLoginResult:";
  static constexpr char weiboLoginResult[] = "weiboLoginResult:";
  static constexpr char QQLoginResult[] = "QQLoginResult:";
  static constexpr char zhiFuBaoLoginResult[] = "zhiFuBaoLoginResult:";
  static constexpr char xiaomiBindOauthAuthInfo[] = "xiaomiBindOauth:authInfo:";
  static constexpr char QRCodeReqChannelIdResuldChannelId[] = "QRCodeReqChannelIdResuld:channelId:";
  static constexpr char setUsrAvatarImgResult[] = "setUsrAvatarImgResult";
  static constexpr char updateLoginSession[] = "updateLoginSession";
};

// Posted on the main thread after every sign-out the core reports; userInfo {"logoutType": n}.
inline constexpr const char* kMemberUserLogoutNotification = "member_user_logout";

class ZjMemberIosAdapter : public NSObject {
  VELNORIA_OBJECT(ZjMemberIosAdapter, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The core's listener. On the worker thread it copies each result and queues its delivery on
  // the main queue; the observers are those of the shared facade when the block runs, the inner
  // results go to `innerDelegate` (the facade while a core runs). It never calls anyone on the
  // worker thread.
  class MemberListener : public zjmember::ZjMemberListener {
   public:
    Id innerDelegate() const;
    void setInnerDelegate(const Id& delegate);

    void onLoginResult(zjmember::ZjMember*, int32_t result, const zjmember::ZjLoginErrorInfo* error) override;
    void onUserInfoResult(zjmember::ZjMember*, int32_t result, const zjmember::ZjUserInfo& userInfo) override;
    void onReqCityListInfoResult(zjmember::ZjMember*, int32_t result, const std::string& cityList) override;
    void onModifyUsrInfoResult(zjmember::ZjMember*, int32_t result, const std::string& tip) override;
    void onReqRecmdUsrImageResult(zjmember::ZjMember*, const std::vector<std::map<std::string, std::string>>& images,
                                  int32_t result, const std::string& tip) override;
    void onSetUsrSelectedImageResult(zjmember::ZjMember*, int32_t result, const std::string& tip) override;
    void onSetUsrAvatarImageResult(zjmember::ZjMember*, int32_t result, const std::string& tip) override;
    void onLogoutResult(zjmember::ZjMember*, int32_t result, int32_t logoutType) override;
    void onVerifyCodeResult(zjmember::ZjMember*, const std::string& imagePath) override;
    void onConfirmVerifyCodeResult(zjmember::ZjMember*, int32_t result, bool isPerConfirm) override;
    void onZhiFuBaoEncryptResult(zjmember::ZjMember*, int32_t result, const std::string& content,
                                 const std::string& signedContent) override;
    void onZhiFuBaoDecryptResult(zjmember::ZjMember*, int32_t result) override;
    void onWeiXinLoginResult(zjmember::ZjMember*, int32_t result) override;
    void onWeiBoLoginResult(zjmember::ZjMember*, int32_t result) override;
    void onQQLoginResult(zjmember::ZjMember*, int32_t result) override;
    void onZhiFuBaoLoginResult(zjmember::ZjMember*, int32_t result) override;
    void onXiaoMiBindOauthResult(zjmember::ZjMember*, int32_t result,
                                 const std::map<std::string, std::string>& oauthData) override;
    void onQRCodeChannelIdResult(zjmember::ZjMember*, int32_t result, const std::string& channelId) override;
    void onQRCodeImageResult(zjmember::ZjMember*, int32_t result, const std::string& image) override;

   private:
    // Read and written on the main thread only. Weak: the facade holds its listener.
    WeakId innerDelegate_;
  };

  // The shared facade, created once (thread-safely) on the first call and kept for the
  // process; never null. Allocation and copy of the platform's model give this same object.
  static std::shared_ptr<ZjMemberIosAdapter> instance();
  std::shared_ptr<ZjMemberIosAdapter> copy() { return instance(); }
  explicit ZjMemberIosAdapter(Passkey);
  // Stops a core still running.
  ~ZjMemberIosAdapter() override;
  // The messages the facade answers by name: updateLoginSession, reachabilityChanged:,
  // didBecomeAtcive.
  static void registerMethods(platform::MethodTable<ZjMemberIosAdapter>& t);

  // "1.1.12.53".
  static std::string VERSION();

  // ---- life cycle
  // Starts the core: nothing when a text is missing or a core runs. Registers the listener
  // before the core starts, then watches the login server's reachability.
  void initZjMemberClientVersionPeerIdSignKey(std::int64_t businessType, const std::optional<std::string>& clientVersion,
                                              const std::optional<std::string>& peerId,
                                              const std::optional<std::string>& signKey);
  // Stops and deletes the core (waiting for a task that still runs); the observers stay.
  void uninitZjMember();
  bool hasCore() const { return member_ != nullptr; }
  // The listener's inner delegate: the facade while a core runs, else nil.
  Id innerDelegate() const { return m_ZjMemberListener.innerDelegate(); }

  // ---- observers: not retained (weak), each at most once, in the order added; main thread.
  // A result is delivered to the observers present when its delivery starts.
  void addObserver(const std::shared_ptr<ZjMemberEvents>& observer);
  void removeObserver(const ZjMemberEvents* observer);
  void removeObserver(const std::shared_ptr<ZjMemberEvents>& observer) { removeObserver(observer.get()); }
  // The observers still alive, in list order.
  std::vector<std::shared_ptr<ZjMemberEvents>> observers() const;

  // ---- requests (NO without a core)
  // NO also without a name or password; a code other than nil or "" goes with the core's kept
  // verification key. The name goes in GB 18030 when it converts, else in UTF-8.
  bool loginByUserNamePasswordVerifyCode(const std::optional<std::string>& userName,
                                         const std::optional<std::string>& password,
                                         const std::optional<std::string>& verifyCode);
  bool loginByUserId(std::uint64_t userId);
  bool loginBySessionIdSessionIdSessionTypeSessionFromBusnessType(std::uint64_t userId,
                                                                  const std::optional<std::string>& sessionId,
                                                                  std::int64_t sessionType,
                                                                  std::int64_t fromBusinessType);
  bool loginByDeviceInfo();
  bool isHaveAutoLoginInfo();
  bool cleanAutoLoginInfo();
  bool canUseDeviceInfoLogin();
  bool logout();
  bool requestUserInfo();
  bool requestUserInfoWithVasId(std::int64_t vasId);
  // Status 2.
  bool isLogined() const;
  bool cancel();
  // While signed in: YES starts the repeating keep-alive unless one runs; NO sends one now.
  bool heartBeat(bool repeat);
  bool cancelAutoHeartBeat();
  // (LoginInnerDelegate) one keep-alive now.
  void updateLoginSession();

  // ---- verification codes (NO without a core)
  // A picture of the core's current verification type; onVerfyCodeResult brings its path.
  bool requestVerifyCode();
  // NO also for a nil or empty code; onConfirmVerifyCodeResultIsPerConfirm brings the result.
  bool perConfirmVerifyCode(const std::optional<std::string>& code);

  // ---- profile services (NO without a core; all but the city list NO while signed out, with
  // the console line "未登录...")
  bool requestCityList();
  // Every key and value read as text; a nil or "" code sends none.
  bool modifyUserInfoVerifyCode(const std::shared_ptr<NSDictionary>& info,
                                const std::optional<std::string>& verifyCode);
  bool requestRecomendUserImageList();
  bool setRecomendUserImage(std::int64_t recommendId);
  // Writes the image as JPEG to avatarJpgFilePath() and uploads that file; NO (with the console
  // line "未初始化或image为nil") for a nil image or without a core.
  bool setUserAvatarImage(const std::shared_ptr<UIImage>& image);
  // "Documents/zjiossdk-usrAvatarImageTemp.jpg" in the home directory.
  std::string avatarJpgFilePath() const;
  // Deletes the temporary avatar file when there is one.
  void cleanAvatarUploadImageTempFile();
  // (LoginInnerDelegate) after an upload's result: cleanAvatarUploadImageTempFile.
  void setUsrAvatarImgResult();

  // ---- other applications
  // Whether the WeChat application is installed (it opens "weixin://").
  bool isWeixinAppInstalled() const;
  // WeChat, QQ, Weibo in turn with this facade as delegate; then a "safepay" URL goes to the
  // Alipay library as an authorisation and as a payment result (a hint only: membership changes
  // come from the member service) and is taken. Anything else: NO.
  bool handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                          const std::optional<std::string>& sourceApplication);

  // ---- sign-in through outside accounts (ZjMemberIosAdapter+Outside.cpp). Each authorisation
  // comes back as a URL through handleOpenURLWithSourceApplication (or the application's own
  // routing) to the outside library's delegate call below; its credential goes to the sign-in
  // gateway (the core's gateway tasks) and the gateway's session is handed over (command 41).
  // Answers that arrive without a core are dropped (a WeChat Pay result is still posted).
  // WeChat. A nil or empty id only writes the console line "注册失败...."; otherwise it is kept
  // and registered with WeChat with the description.
  void registWeiXinWithAppIDDescription(const std::optional<std::string>& appId,
                                        const std::optional<std::string>& description);
  std::optional<std::string> weixinAppId() const { return _weixinAppid; }
  // Whether WeChat is installed and supports the interface (it opens "weixin://").
  bool isWeixinAppSupportApi() const;
  // NO without a core; otherwise asks WeChat to authorise (the answer comes as onResp:).
  bool weixinLoginWithController(const std::shared_ptr<UIViewController>& controller);
  // (WXApiDelegate) an authorisation starts the gateway sign-in; errCode -4 gives 101, another
  // 102; a pay result is posted as "ZJIOSSDKWeiXinHandleUrlNotification" (object: the
  // response); anything else gives 103.
  void onResp(Id resp);
  // (LoginInnerDelegate) the gateway's result: 0 hands the session over (statistics type 1),
  // another code goes to the observers.
  void weixinLoginResult(int code);
  // Weibo. Needs no core: keeps the key and redirect address and registers the key.
  void registWeiBoWithAppKeyRedirectUrlEnableDebugMode(const std::optional<std::string>& appKey,
                                                       const std::optional<std::string>& redirectUrl,
                                                       bool enableDebugMode);
  // NO without a core; otherwise sends the authorisation request.
  bool weiboLogin();
  // (WeiboSDKDelegate) status 0 starts the gateway sign-in; -3 gives 111, -4 112, another
  // status or another kind of response 113 (also a success before any registration).
  void didReceiveWeiboResponse(Id response);
  // (LoginInnerDelegate) 0: the hand-over with statistics type 2.
  void weiboLoginResult(int code);
  // QQ. NO (and the console line "登录模块没有初始化") without a core; otherwise a new
  // authorisation replaces any unfinished one.
  bool QQLoginWithAppId(const std::optional<std::string>& appId);
  // (TencentSessionDelegate) a sign-in with id, open id and token starts the gateway sign-in,
  // else 182; a cancel 181, a failure 182, no network 183. Each ends the authorisation.
  void tencentDidLogin();
  void tencentDidNotLogin(bool cancelled);
  void tencentDidNotNetWork();
  // (LoginInnerDelegate) 0: the hand-over with statistics type 4.
  void QQLoginResult(int code);
  // onLoginResult with the code to every observer.
  void onLoginResultWithCode(int code);
  // Ends the QQ authorisation under way: its delegate cleared, the object dropped.
  void freeQQOAuthLogin();
  std::shared_ptr<TencentOAuth> qqOAuthLogin() const { return _qqOAuthLogin; }
  // The token sign-in (command 43): NO without a core or without one of the texts; YES
  // otherwise, whether or not the core took it.
  bool loginByThirdTokenThirdIDThirdTokenThirdSig(const std::optional<std::string>& thirdType,
                                                  const std::optional<std::string>& thirdID,
                                                  const std::optional<std::string>& thirdToken,
                                                  const std::optional<std::string>& thirdSig);

  // ---- Alipay sign-in (ZjMemberIosAdapter+Alipay.cpp). The operator's sign service signs the
  // authorisation request, the Alipay application answers through a "safepay" URL to the
  // callback given with the request, the sign service verifies that answer, and the gateway
  // exchanges the authorisation code for a session, which is handed over (statistics type 3).
  // NO (with the console line "登录模块没有初始化") without a core; otherwise keeps the scheme
  // and has the core sign the authorisation information (VELNORIA_ALIPAY_* settings).
  bool zhiFuBaoLoginWithScheme(const std::optional<std::string>& scheme);
  // The authorisation information signed at that local time ("yyyy-MM-dd HH:mm:ss"): ten quoted
  // members; nil unless the application id and the partner id are 16 characters each.
  static std::optional<std::string> zhiFuBaoAuthInfoWithSignDate(const std::string& signDate);
  // (LoginInnerDelegate) the sign service's answer: 200 hands the signed request to Alipay;
  // another HTTP status (0: none) goes to the observers.
  void signZhiFuBaoDataCallbackOriginContenetSignedContenet(int code, Id origin, Id signedContent);
  // The text as UTF-8, percent-escaped but for letters, digits and "-._~".
  static std::string urlEncodedString(const std::string& text);
  // The Alipay application's answer (any thread): a failure goes to the observers (121 to 128),
  // an authorisation (9000 with result code 200) is verified by the sign service. Everything
  // after the parse runs on the main queue.
  void zhiFuBaoAuthResult(const std::shared_ptr<NSDictionary>& result);
  // (LoginInnerDelegate) the verification: 1 starts the gateway sign-in with the kept
  // application id and code; anything else gives 127.
  void decryptZhiFuBaoDataCallback(int code);
  // (LoginInnerDelegate) the gateway's result: 0 hands the session over (statistics type 3).
  void zhiFuBaoLoginResult(int code);
  std::string zhiFuBaoSchemeUrl() const { return _zhiFuBaoSchemeUrl; }
  std::string alipayAppid() const { return _alipayAppid; }

  // ---- Xiaomi sign-in (ZjMemberIosAdapter+XiaoMi.cpp). The Xiaomi library's code goes to the
  // open-auth service, which answers with a member identity's token (signed in at once, command
  // 43 with "xm") or a binding page (IOSSDKXiaoMiOauthViewController), after which the token
  // comes with the page's last redirect.
  // NO (with the console line "登录模块没有初始化") without a core; otherwise asks the Xiaomi
  // library for a code. A nil from text is sent empty.
  bool xiaomiLoginXmFrom(const std::shared_ptr<UIViewController>& controller, const std::optional<std::string>& from);
  // (MPSessionDelegate) a code starts the binding (dropped without a core); a cancel gives 169,
  // an expired token 170, a failure 150.
  void passportDidGetCode(Id passport, Id code);
  void passportDidCancel(Id passport);
  void passportAccessTokenInvalidOrExpired(Id passport, Id error);
  void passportFailedWithError(Id passport, Id error);
  // (LoginInnerDelegate) the binding's answer: a failure code (xiaomiErrorCode), the token
  // sign-in, or the binding page presented from the controller given to xiaomiLoginXmFrom.
  void xiaomiBindOauthAuthInfo(int code, Id authInfo);
  // -17...-1 give 150 minus the value, -18 gives 168, anything else 150.
  static int xiaomiErrorCode(int code);
  // onLoginResult with the code to every observer.
  void onLoginResultCallBack(int code) { onLoginResultWithCode(code); }
  std::shared_ptr<MiPassport> xiaomiPassport() const { return _passport; }
  std::string xiaomiFrom() const { return _xiaomiFrom; }

  // ---- the login server's reachability
  void addNetworkReachableNotification(bool on);
  void reachabilityChanged(std::shared_ptr<NSNotification> notification);
  // Reachable without a connection required after not reachable: one keep-alive.
  void updateInterfaceWithReachability(const std::shared_ptr<Reachability>& monitor);
  // Observes the application becoming active (didBecomeAtcive, which does nothing).
  void addBecomeActiveNotification(bool on);
  void didBecomeAtcive() {}

  // ---- QR-code sign-in (ZjMemberIosAdapter+QRCode.cpp)
  // Scan confirmation. YES when the text is an http or https URL on the PC sign-in host
  // (VELNORIA_QR_PC_HOST) whose path is "/remote_login".
  bool urlIsQrcodeContent(const std::optional<std::string>& content) const;
  // NO (with a log line) without a core or while not signed in; otherwise presents the
  // confirmation page over the controller, carrying the session as cookies, and YES. Its
  // outcome reaches the observers as onScanQRCodeLoginResultErrorDesc.
  bool qrCodeScanLoginCodeContent(const std::shared_ptr<UIViewController>& viewController,
                                  const std::optional<std::string>& content);
  // The session cookies of the confirmation page, by name.
  std::map<std::string, std::string> qrCodeSessionCookies() const;
  // Image sign-in. NO without a core; otherwise keeps the scan time-out (600 s for 0) and asks
  // for a channel; the image comes as onScanQRCodeImageResult.
  bool requestQRCodeImage(double seconds);
  // (LoginInnerDelegate) 200 with a channel: the image is asked for; another result: nil image.
  void QRCodeReqChannelIdResuldChannelId(int result, const std::optional<std::string>& channelId);
  // Keeps the confirm time-out (600 s for 0) and subscribes to the channel (stage 1).
  void orderQRCodeLoginCallBack(double seconds);
  // Ends the subscription on the QR network thread; no result.
  void cancelOrderQRCodeLogin();
  // The QR network thread: a serial queue of its own, made once per process.
  static std::shared_ptr<platform::DispatchQueue> networkRequestThread();
  // Its body: makes the queue ("QRCodeScanLoginCallBack").
  static std::shared_ptr<platform::DispatchQueue> networkRequestThreadEntryPoint();
  // Stage 0 re-subscribes keeping the time-out (nothing once the subscription ended), 1 arms the
  // scan time-out, 2 the confirm time-out. QR network thread.
  void orderQRCodeSubscribe(int stage);
  // The timers (main thread): the 285 s re-subscription and the time-out (302).
  void requestAgain();
  void onQRCodeScanTimeout();
  // QR network thread: the connection and its bytes dropped, then the timers on the main queue.
  void endQRCodeLogin();
  // onScanLoginResult to the observers, on the main queue.
  void onScanLoginReusltDelegate(int code);
  // The long poll's delegate calls, on the QR network thread.
  void connectionDidReceiveData(Id connection, Id data);
  void connectionDidFailWithError(Id connection, Id error);
  void connectionDidFinishLoading(Id connection);
  double qrCodeTimeout() const { return _qrCodeTimeout; }
  double qrConfirmTimeout() const { return _qrConfirmTimeout; }
  std::string channelId() const;

  // ---- the signed-in user (without a core: the defaults given)
  std::int32_t status() const;                         // 0
  std::int64_t businessType() const;                   // 0
  std::uint64_t userId() const;                        // 0
  std::uint64_t userNewNo() const;                     // 0
  std::int64_t account() const;                        // -1
  std::optional<std::string> userName() const;         // nil; GB 18030
  std::optional<std::string> nickName() const;         // nil; GB 18030
  std::optional<std::string> sessionId() const;        // nil; UTF-8, nil when not UTF-8
  std::optional<std::string> jumpKey() const;          // nil; UTF-8, nil when not UTF-8
  std::optional<std::string> pictureUrl() const;       // nil; GB 18030
  std::optional<std::string> registerTime() const;     // nil; GB 18030
  std::optional<std::string> payName() const;          // nil; GB 18030
  std::optional<std::string> expireDate() const;       // nil; GB 18030
  std::optional<std::string> country() const;          // nil; GB 18030
  std::optional<std::string> province() const;         // nil; GB 18030
  std::optional<std::string> city() const;             // nil; GB 18030
  std::optional<std::string> persnalSign() const;      // nil; UTF-8, "" when not UTF-8
  std::optional<std::string> sex() const;              // nil; GB 18030
  std::optional<std::string> birthDay() const;         // nil; GB 18030
  std::optional<std::string> otherVipInfoErr() const;  // nil; GB 18030
  std::optional<std::string> otherExpireDate() const;  // nil; GB 18030
  std::optional<std::string> otherPayName() const;     // nil; GB 18030
  std::optional<std::string> otherRegisterTime() const;  // nil; GB 18030
  MemberVipStatus isVip() const;                       // 0
  std::int64_t isYear() const;                         // 0
  MemberVipType vipType() const;                       // 0
  std::int64_t vipLevel() const;                       // 0
  std::int64_t payId() const;                          // -1
  std::int32_t rank() const;                           // -1
  std::int64_t order() const;                          // -1
  std::int32_t role() const;                           // -1
  bool isSubAccount() const;                           // NO
  bool isSpecialNum() const;                           // NO
  bool isRemind() const;                               // NO
  bool isAutoDeduct() const;                           // NO
  std::int32_t vipGrow() const;                        // 0
  std::int32_t vipDayGrow() const;                     // 0
  std::int32_t todayScore() const;                     // 0
  MemberVipStatus otherIsVip() const;                  // 0
  std::int64_t otherVipLevel() const;                  // 0
  std::int32_t otherVasType() const;                   // 0
  std::int64_t otherPayId() const;                     // -1
  std::int32_t otherVipGrow() const;                   // 0
  std::int32_t otherVipDayGrow() const;                // 0
  bool otherIsAutoDeduct() const;                      // NO
  bool otherIsRemind() const;                          // NO
  std::int64_t otherIsYear() const;                    // 0

  // The errorDescUrl of the last sign-in answer 6.
  std::string verifyCodeUrl() const { return verifyCodeUrl_; }
  void setVerifyCodeUrl(const std::string& url) { verifyCodeUrl_ = url; }
  std::optional<std::string> verifyType() const { return verifyType_; }
  void setVerifyType(const std::optional<std::string>& type) { verifyType_ = type; }

  // ---- result texts (no core needed)
  // The text of a member result code; "未知错误" for any other.
  std::string statusMessageWith(int code) const;
  // The text of a verification-code check's result; "未知错误" for any other.
  std::string verifyStatusMessageWith(int code) const;

  // ---- text helpers
  // The bytes up to the first NUL as GB 18030; nil when they are not valid in it.
  static std::optional<std::string> gbkString(const char* bytes);
  // gbkString of the bytes; "" when that gives nil or "".
  static std::string stringFromCPPString(const std::string& bytes);
  // The bytes as UTF-8; "" when they are not valid UTF-8.
  static std::string stringFromUTF8String(const std::string& bytes);
  // The text in GB 18030; nil when it cannot be converted.
  static std::optional<std::string> getGBKCString(const std::string& text);

 private:
  // A copy of the core's record taken under its lock; nullopt without a core.
  std::optional<zjmember::ZjUserInfo> record() const;
  template <typename T, typename F>
  T field(T fallback, F read) const;
  std::optional<std::string> gbField(std::string (zjmember::ZjUserInfo::*get)() const) const;

  static void registerQRCodeMethods(platform::MethodTable<ZjMemberIosAdapter>& t);
  static void registerOutsideMethods(platform::MethodTable<ZjMemberIosAdapter>& t);
  static void registerAlipayMethods(platform::MethodTable<ZjMemberIosAdapter>& t);
  static void registerXiaoMiMethods(platform::MethodTable<ZjMemberIosAdapter>& t);
  // The binding page's result: the token sign-in, or the page's "result" code, else 150.
  void xiaomiOauthPageResult(const std::shared_ptr<NSDictionary>& info);
  // The token sign-in of a Xiaomi identity when the dictionary holds all three members.
  bool xiaomiTokenLogin(const std::shared_ptr<NSDictionary>& info);
  // A gateway sign-in's last step: the session the gateway put into the record, handed over.
  void handOverGatewaySession(int statisticsType);
  // The inner delegate's channel result as the listener sends it (NSString or nil).
  void innerQRCodeChannelIdResult(int result, Id channelId);
  // Main thread: (re)arms a one-shot timer of the main run loop.
  void scheduleQRTimer(std::shared_ptr<NSTimer>& timer, double seconds, const char* selector);

  // QR-code sign-in. The controller, the time-outs and the timers: main thread. The connection
  // and its bytes: the QR network thread. The channel: under qrLock_.
  std::shared_ptr<UIViewController> _qrScanFromViewController;
  mutable std::mutex qrLock_;
  std::string _channelId;
  std::int64_t qrBusinessType_ = 0;
  std::shared_ptr<NSURLConnection> _connect;
  std::string _qrReceiveData;
  std::shared_ptr<NSTimer> _aliveTimeout;
  std::shared_ptr<NSTimer> _qrcodeTimeout;
  double _qrCodeTimeout = 600;
  double _qrConfirmTimeout = 600;
  // Outside accounts (main thread).
  std::optional<std::string> _weixinAppid;
  std::string _weiboAppkey;
  std::string _weiboRedirectUrl;
  std::shared_ptr<TencentOAuth> _qqOAuthLogin;
  std::string _zhiFuBaoSchemeUrl;
  std::string _alipayAppid;
  std::string _alipayAuthcode;
  std::string _alipaySign;
  std::shared_ptr<MiPassport> _passport;
  std::shared_ptr<UIViewController> _xiaomiViewController;
  std::string _xiaomiFrom;
  MemberListener m_ZjMemberListener;
  zjmember::ZjMember* member_ = nullptr;  // m_ZjMember, owned
  struct ObserverEntry {
    const ZjMemberEvents* key;
    std::weak_ptr<ZjMemberEvents> observer;
  };
  std::vector<ObserverEntry> observers_;
  std::int64_t businessType_ = 0;
  std::string clientVersion_;
  std::shared_ptr<Reachability> reachability_;
  bool isNetworkAvailable_ = false;
  bool observesBecomeActive_ = false;
  std::string verifyCodeUrl_;
  std::optional<std::string> verifyType_;
};
