#pragma once
// The member SDK's native core: signs a subscriber in (password, stored login key or credential,
// session hand-over, device account), keeps the session alive, fetches the user record and signs
// out, over the member service's protocol. Every request becomes one task on the core's own
// executor; the task's result comes back to one of the result operations below on the worker
// thread, which updates the status and the stored data, posts the follow-up tasks (server lists,
// keep-alive, request statistics) and tells the listeners there.
//
//   zjmember::ZjMember core;
//   core.setBundleId("com.dorvik.velnoria");
//   core.addListener(&listener);
//   core.init(75, "3.2.0", peerId, "Velnoria", vendorId, signKey);
//   core.loginByUserName("name", "password");   // the task id, or -1 when refused
//   ...
//   core.removeListener(&listener);
//   core.uninit();                               // returns once no task of the core runs
//
// Threads: the request operations check that they are called on one sequence (the application's
// main thread; `detachRequests` lets a core be handed to another); tasks, result operations and
// listener calls run on the worker. The status, the user record, the re-sign-in budget, the
// verification values and the keep-alive handle are kept under a lock of their own, which is
// never held while another lock is taken or a listener is called; readers get copies. The
// listener set has its own lock, held only to change or copy it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "member/core/ZjMemberListener.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjUserInfo.h"
#include "platform/core/ThreadChecks.h"
#include "zjtasks/ZjCoreExecutor.h"
#include "zjtasks/ZjExecutorObserver.h"
#include "zjtasks/ZjListenerSet.h"
#include "zjtasks/ZjStatRepInfo.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

enum MemberStatus : int32_t {
  MemberStatusSignedOut = 0,  // also after any failed sign-in
  MemberStatusSigningIn = 1,
  MemberStatusSignedIn = 2,
  MemberStatusSigningOut = 3,
};

// Command ids of the request-statistics records.
enum ZjMemberStatCmdId : int32_t {
  ZjStatCmdWeiXinSession = 100001,
  ZjStatCmdWeiBoSession = 100002,
  ZjStatCmdZhiFuBaoSession = 100006,
  ZjStatCmdUserInfo = 100007,
  ZjStatCmdLogout = 100008,
  ZjStatCmdPerConfirmVerifyCode = 100010,
  ZjStatCmdStoredCredentialLogin = 101000,
  ZjStatCmdLoginKeyLogin = 102000,
  ZjStatCmdPasswordLogin = 103000,
  ZjStatCmdSessionLogin = 104000,
  ZjStatCmdTokenLogin = 105000,
  ZjStatCmdDeviceLogin = 106000,
  ZjStatCmdVerifyCodeImage = 200003,
  ZjStatCmdConfirmVerifyCode = 200004,
};

class ZjMember : public zjtasks::ZjExecutorObserver {
 public:
  // Not initialised, status 0, an empty user record, a re-sign-in budget of 1.
  ZjMember();
  // Runs uninit.
  ~ZjMember() override;
  ZjMember(const ZjMember&) = delete;
  ZjMember& operator=(const ZjMember&) = delete;

  // Called by the executor after each task; nothing to do.
  void onTaskFinished(zjtasks::ZjTask* task) override;

  // ---- set-up
  // Keeps the values and creates the executor; does nothing when already initialised.
  void init(int32_t businessType, const std::string& clientVersion, const std::string& peerId,
            const std::string& appName, const std::string& deviceIdentifier, const std::string& signKey);
  // The application's bundle identifier (device sign, "appName" of requests); set before init.
  void setBundleId(const std::string& bundleId);
  // Cancels every task, waits until none runs any more (unless called from a task's own
  // thread), hands the executor to the registry, drops the keep-alive; status 0. After it
  // returns no task of this core runs and no listener hears from it. Does nothing unless
  // initialised.
  void uninit();
  // The listener set is ordered by address and holds each listener once; listeners are not owned.
  void addListener(ZjMemberListener* listener);
  void removeListener(ZjMemberListener* listener);

  // The request operations bind to the sequence of the next one called (for a core handed over
  // to another thread).
  void detachRequests() { requests_.detach(); }

  // ---- requests: the posted task's id, or -1 when refused
  // Ready and idle (status 0): status 1, then the sign-in. With a code, the task also carries
  // the code and the key of the last verification picture.
  int64_t loginByUserName(const std::string& userName, const std::string& password);
  int64_t loginByUserName(const std::string& userName, const std::string& password, const std::string& verifyCode);
  // By the user's stored login key, else by the stored credential (an empty one when none).
  int64_t loginByUserId(uint64_t userId);
  int64_t loginBySessionId(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                           int32_t sessionFromBusinessType);
  // A session hand-over after an outside account service's authorisation; the statistics type
  // (1 WeChat, 2 Weibo, 3 Alipay; 4 QQ has none) picks the statistics record's command id.
  int64_t loginByThirdSession(uint64_t userId, const std::string& sessionId, int32_t sessionType,
                              int32_t sessionFromBusinessType, int32_t statisticsType);
  // By the device account the registration SDK stored.
  int64_t loginByDeviceInfo();
  // An identity the operator's services vouched for (command 43): ready and idle, status 1.
  int64_t loginByThirdToken(const std::string& thirdType, const std::string& thirdID, const std::string& thirdToken,
                            const std::string& thirdSig);
  // The sign-in gateway's exchange of an outside account's credential for a member session
  // (ZjGatewayTasks.h). Ready and idle, else refused; the status stays 0 while it runs. The
  // result comes to the listeners' onWeiXinLoginResult and its siblings.
  int64_t weiXinLogin(const std::string& appId, const std::string& code);
  int64_t zhiFuBaoLogin(const std::string& appId, const std::string& code);
  int64_t weiBoLogin(const std::string& appKey, const std::string& weiboUserId, const std::string& accessToken,
                     const std::string& refreshToken);
  int64_t qqLogin(const std::string& appId, const std::string& openId, const std::string& accessToken);
  // The Alipay sign service (ZjZFBSignTasks.h): signs the authorisation information (result to
  // onZhiFuBaoEncryptResult) and verifies an Alipay answer (onZhiFuBaoDecryptResult). Ready and
  // idle, else refused; the status stays 0.
  int64_t zhiFuBaoEncrypt(const std::string& data);
  int64_t zhiFuBaoDecrypt(const std::string& data, const std::string& sign);
  // The open-auth service's binding of a Xiaomi code (ZjXiaoMiBindOauthTask.h), result to
  // onXiaoMiBindOauthResult. Ready and idle, else refused; the status stays 0.
  int64_t xiaoMiBindOauth(const std::string& from, const std::string& code);
  // Never refused once initialised: status 3 and the sign-out request. The listeners always
  // hear success.
  int64_t logout();
  // Ready and signed in; without an id the service is asked for value-added service 2.
  int64_t requestUserInfo();
  int64_t requestUserInfo(int64_t vasId);

  // ---- verification codes and profile services
  // A picture of the current verification type, whatever the sign-in status.
  int64_t requestVerifyCode();
  // A pre-check of the code against the last picture's server, key and type.
  int64_t perConfirmVerifyCode(const std::string& code);
  // The rest need the core ready and signed in. A profile change carries the kept key with the
  // code (both are sent only when neither is empty).
  int64_t requestCityList();
  int64_t modifyUserInfo(const std::map<std::string, std::string>& pairs, const std::string& verifyCode);
  int64_t requestRecomendUserImageList();
  int64_t setRecomendUserImage(int64_t recommendId);
  int64_t setUserAvatarImage(const std::string& imagePath);
  // ---- QR-code sign-in (no readiness check; the posted task's id, -1 without init)
  // The channel id for a QR image of this handset (ZjQRCodeTasks.h).
  int64_t requestQRCodeChannelId();
  // The QR image of that channel, into "qrCode_Image.jpg" in the Documents folder.
  int64_t requestQRCodeImage(const std::string& channelId);

  // ---- stored sign-in data (any thread)
  // A user id is stored and its login key or credential is not empty.
  bool isHaveAutoLoginInfo();
  // Removes the stored user's credential and login key and sets "userId" to 0; false (and
  // logged) when the store cannot be written.
  [[nodiscard]] bool cleanAutoLoginInfo();
  // The registration SDK stored a device account.
  bool canUseDeviceInfoLogin();

  // ---- keep-alive
  // Ready and signed in, else nothing. repeat: a keep-alive every 300 s from now on, unless one
  // is already held. Not repeat: one keep-alive, not held.
  void heartBeat(bool repeat);
  // Cancels and drops the held keep-alive.
  void cancelAutoHeartBeat();
  // A sign-in in flight goes back to status 0; every task of the core is cancelled. The
  // keep-alive stays held (and stopped) until a sign-out or cancelAutoHeartBeat.
  void cancel();
  // Posts the server-list request when the last one is five days old or more.
  void checkPortalUpdate();

  // ---- state (any thread)
  // Ready and signed in.
  bool isLogined() const;
  // Initialised with a business type, a client version and a peer id.
  bool isReady() const;
  // A copy of the user record.
  ZjUserInfo getUserInfo() const;
  int32_t getStatus() const;
  int32_t getBusinessType() const;
  std::string getClientVersion() const;
  // "div101." and two MD5 hex digests of the device identifier, the bundle identifier, the
  // business type and the signing key.
  std::string getDeviceSign() const;
  std::string getPeerId() const;
  std::string getDeviceIdentifier() const;
  // The header members of a request that the task with that id sends now.
  ZjMemberRequestHeader makeRequestHeader(int64_t sequenceNo) const;
  // What every sign-in task takes from its answer: a success is read into the user record (its
  // user id is returned); result 6 keeps the "verifyType" it asks for. 0 for other answers.
  uint64_t acceptSignInAnswer(const ZjMemberAnswer& answer);
  // Changes the user record under the core's lock (`change` takes no other lock).
  void updateUserInfo(const std::function<void(ZjUserInfo&)>& change);
  // The verification values: the key of the last picture, the type a sign-in answer asked for,
  // the base address of the verification service last used.
  std::string getVerifyKey() const;
  void setVerifyKey(const std::string& verifyKey);
  std::string getVerifyType() const;
  void setVerifyType(const std::string& verifyType);
  std::string getVerifyServer() const;
  void setVerifyServer(const std::string& verifyServer);

  // ---- results, called by the tasks on the worker thread
  // Status 2 (then the server lists when due and the keep-alive) or 0 (and the default login
  // URL again); a statistics record; the stored data cleared after 3, 7, 12, 14 and 15; one
  // silent re-sign-in by the stored credential after 8 or 16 while the budget lasts; else the
  // listeners hear it. statisticsType -1 takes statisticsCmdId as the record's command id.
  void onLoginResult(int32_t result, const ZjLoginErrorInfo& error, int64_t responseTime, int32_t retryCount,
                     int32_t statisticsType, int32_t statisticsCmdId);
  void onUserInfoResult(int32_t result, int64_t responseTime);
  // Status 0, the keep-alive dropped, a statistics record unless responseTime is -1 (a kick),
  // the stored data cleared for type 0, an empty user record; the listeners hear result 0.
  void onLogoutResult(int32_t result, int32_t logoutType, int64_t responseTime);
  // Called only for "errorCode" 0: a kick of 1 or 2 signs out locally; "msgType" 1 asks for the
  // user information again.
  void onKeepAliveResult(int32_t errorCode, int32_t shouldKick, int32_t msgType);
  void onPortalResult(int32_t result);
  void onVerifyCodeResult(const std::string& imagePath, int64_t responseTime, const std::string& host,
                          int32_t retryCount);
  void onConfirmVerifyCodeResult(int32_t result, bool isPerConfirm, int64_t responseTime);
  // The other results go to the listeners as they are (the profile services' response times
  // are not recorded).
  void onReqCityListInfoResult(int32_t result, const std::string& cityList, int64_t responseTime = 0);
  void onModifyUsrInfoResult(int32_t result, const std::string& tip, int64_t responseTime = 0);
  void onReqRecmdUsrImageResult(const std::vector<std::map<std::string, std::string>>& images, int32_t result,
                                const std::string& tip, int64_t responseTime = 0);
  void onSetUsrSelectedImageResult(int32_t result, const std::string& tip, int64_t responseTime = 0);
  void onSetUsrAvatarImageResult(int32_t result, const std::string& tip, int64_t responseTime = 0);
  void onZhiFuBaoEncryptResult(int32_t result, const std::string& content, const std::string& signedContent);
  void onZhiFuBaoDecryptResult(int32_t result);
  void onWeiXinLoginResult(int32_t result);
  void onWeiBoLoginResult(int32_t result);
  void onQQLoginResult(int32_t result);
  void onZhiFuBaoLoginResult(int32_t result);
  void onXiaoMiBindOauthResult(int32_t result, const std::map<std::string, std::string>& oauthData);
  void onQRCodeChannelIdResult(int32_t result, const std::string& channelId);
  void onQRCodeImageResult(int32_t result, const std::string& image);

  // Posts a task on the core's executor, which then owns it; deletes it and gives -1 when the
  // core is not initialised.
  int64_t postTask(zjtasks::ZjTask* task);

 private:
  // What init keeps; read-only until the next init.
  struct Config {
    bool initialised = false;
    int32_t businessType = 0;
    std::string clientVersion;
    std::string peerId;
    std::string appName;
    std::string deviceIdentifier;
    std::string signKey;
    std::string bundleId;
  };

  bool readyLocked() const;
  // Ready and idle: status 1 and, unless `keepBudget`, a re-sign-in budget of 1.
  bool beginSignIn(bool keepBudget);
  // Ready and idle, the status left as it is.
  bool readyAndIdle() const;
  // The automatic re-sign-in by the stored credential.
  bool startRelogin(uint64_t userId);
  int64_t postSignIn(zjtasks::ZjTask* task);
  // A record with the fields every record of the core shares.
  ZjStatRepInfo newStatRecord() const;
  // ... and the request's own: the server (the address of `serverHost` as "serverip"), the
  // outcome, the response time and the retry count.
  ZjStatRepInfo newStatRecord(const std::string& url, const std::string& domain, const std::string& serverHost,
                              int32_t errorCode, int64_t responseTime, int32_t retryCount) const;
  // A record of a request to the login server (its default URL and host).
  ZjStatRepInfo loginServerRecord(int32_t result, int64_t responseTime, int32_t retryCount) const;
  void postStatRecord(const ZjStatRepInfo& record);
  std::vector<ZjMemberListener*> copyListeners();
  void tellListeners(const std::function<void(ZjMemberListener*)>& call);
  // Takes the held keep-alive out (it is then forgotten) and cancels it.
  void dropKeepAlive();

  // Guarded by state_.
  // The user-information request, unchecked: also posted from the worker after a keep-alive.
  int64_t postUserInfoRequest(int64_t vasId);

  platform::SequenceChecker requests_;  // the request operations' sequence
  mutable std::mutex state_;
  Config config_;
  int32_t status_ = MemberStatusSignedOut;
  int32_t reloginBudget_ = 1;
  ZjUserInfo userInfo_;
  std::string verifyKey_;
  std::string verifyType_;
  std::string verifyServer_;
  bool keepAliveHeld_ = false;
  zjtasks::ZjTaskHandle keepAlive_;

  // Nothing is posted once uninit has begun to let the executor go.
  zjtasks::ZjCoreExecutor executor_;

  zjtasks::ZjListenerSet<ZjMemberListener> listeners_;
};

}  // namespace zjmember
