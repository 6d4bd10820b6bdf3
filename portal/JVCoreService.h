#pragma once
// The second-generation speed-up service: one shared object that runs the whole conversation
// with the portal over the second generation's request managers (find the portal serving the
// line, read the line's bandwidth, ask for trial time, speed up, keep alive every 300 seconds,
// stop), follows the network and the signed-in user, and hands its screen a view model
// (RootViewModel) at every step through JVCoreServiceDelegate. Main thread only: the managers'
// callbacks, the reachability helper's and the login helper's all arrive there, and the
// heartbeat is a timer on the main run loop.
//
// The main road, on Wi-Fi:
//   getPortalInfo (state 0, no model) -> portal reply: the line's server -> bandwidth query
//   -> state 1 (4 when the line cannot be sped up) -> upgradeBand -> [trial query for a user
//   who is no member] -> upgrade -> state 3, keepalive at once and every 300 s -> recover
//   -> state 1 at once (no model) and a state-1 model with the reply.
//
// The line's managers (bandwidth, trial query, upgrade, keepalive, recover) are made on first
// use once the line's server is known, and made anew when a portal reply names another
// interface address; until then asking for one gives null and nothing is sent. Their replies
// are read by the portal's rules, so a reply whose status code is not 0 takes the failure rules.
// An interface address or port that fails its check is a failed portal reply.
//
// Stopping the heartbeat (closeHeartBeat, recover, a sign-out) also drops a keepalive retry that
// is still waiting, so none goes out after the stop.
//
// User-defaults entries: "upgrade_begin" and "upgrade_stop", each a date.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/NSTimer.h"
#include "service/BandWidthInfoModel.h"
#include "portal/RootViewModel.h"
#include "service/api/ZJAPIManagerDelegate.h"
#include "service/api/ZJBaseService.h"
#include "service/api/ZJServer.h"

class JVCoreService;
class JVPortalInfoAPIManager;
class JVBandWidthAPIManager;
class JVQueryTryInfoAPIMnager;
class JVUpgradeAPIManger;
class JVKeepAliveAPIManager;
class JVRecoverAPIManager;
class ZJReachabilityHelper;

inline constexpr const char* kUpgradeBeginKey = "upgrade_begin";
inline constexpr const char* kUpgradeStopKey = "upgrade_stop";

// Told every view model the service sends, on the main thread.
class JVCoreServiceDelegate {
 public:
  virtual ~JVCoreServiceDelegate() = default;
  // coreService:shouldUpdateUIWithViewModel:
  virtual void coreServiceShouldUpdateUIWithViewModel(const std::shared_ptr<JVCoreService>& service,
                                                      const std::shared_ptr<RootViewModel>& model) = 0;
};

class JVCoreService : public ZJBaseService, public ZJAPIManagerDelegate {
  VELNORIA_OBJECT(JVCoreService, ZJBaseService)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Created on first use, for the process: it takes the reachability helper and joins its
  // observers and the login helper's.
  static std::shared_ptr<JVCoreService> sharedService();
  explicit JVCoreService(Passkey);
  ~JVCoreService() override;

  // ---- commands
  // No network or the mobile network: a state-4 model asking for Wi-Fi, no request. Wi-Fi:
  // state 0 (no model), the heartbeat stopped, the portal query sent.
  void getPortalInfo();
  void getBandWidth();
  void getTryInfo();
  // Speeds the line up: refused for a sub-account (state 1, disabled) or a line that cannot be
  // sped up (nothing); a member or a user with trials left upgrades; a user without a trial reply
  // yet asks for trial time first; a user without trials left gets state 1, disabled.
  void upgradeBand();
  void keepAlive();
  // Sends recover with the user and session of the last upgrade, stops the heartbeat, stores
  // "upgrade_stop", state 1 (the model comes with the reply) and ends the timed event 105.
  void recover();
  // Only while the heartbeat runs: "upgrade_stop" stored, the timer stopped and forgotten.
  void closeHeartBeat();
  // Does nothing.
  void reset();
  // Store the current date under "upgrade_begin" or "upgrade_stop" and write the defaults through.
  void recordStartUpgrade();
  void recordStopUpgrade();
  // Seconds from "upgrade_begin" to "upgrade_stop", 0 when either is missing; both entries are
  // removed in every case.
  double lastUpgradeDuration();
  // Hands a model to the delegate and takes its state, unless a sub-account was seen.
  void sendViewModel(const std::shared_ptr<RootViewModel>& model);

  // ---- ZJAPIManagerDelegate
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) override;
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                 const std::shared_ptr<NSError>& error) override;
  // After the manager's own retries; by message name too ("apiManager:httpRequestFailedWithError:",
  // for the console).
  void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                            const std::shared_ptr<NSError>& error) override;

  // ---- ZJReachabilityHelperDelegate
  void onCurrentReachabilityStatusChanged(std::int32_t status);
  void onOriginalWifiSSIDChangedWithNewWifiSSID(const Id& original, const Id& current);

  // ---- LoginHelperDelegate
  void onRequestUserInfo();
  void onLogout(const Id& type);
  void onLoginToDorvikAccountWithResult(const Id& error);

  // ---- fields
  std::uint64_t currentUid() const { return currentUid_; }
  void setCurrentUid(std::uint64_t value) { currentUid_ = value; }
  const std::string& currentSessionid() const { return currentSessionid_; }
  void setCurrentSessionid(std::string value) { currentSessionid_ = std::move(value); }
  bool currentAccountIsSubaccount() const { return currentAccountIsSubaccount_; }
  void setCurrentAccountIsSubaccount(bool value) { currentAccountIsSubaccount_ = value; }
  bool isQueryTrailInfo() const { return isQueryTrailInfo_; }
  void setIsQueryTrailInfo(bool value) { isQueryTrailInfo_ = value; }
  bool trailBegin() const { return trailBegin_; }
  void setTrailBegin(bool value) { trailBegin_ = value; }
  bool alreadyUpgradeOnOtherDevice() const { return alreadyUpgradeOnOtherDevice_; }
  void setAlreadyUpgradeOnOtherDevice(bool value) { alreadyUpgradeOnOtherDevice_ = value; }
  bool needUpgrade() const { return needUpgrade_; }
  void setNeedUpgrade(bool value) { needUpgrade_ = value; }
  bool isNetChanged() const { return netChanged_; }
  void setNetChanged(bool value) { netChanged_ = value; }
  bool shouldAutoUpgrade() const { return shouldAutoUpgrade_; }
  void setShouldAutoUpgrade(bool value) { shouldAutoUpgrade_ = value; }
  // Held weakly.
  std::shared_ptr<JVCoreServiceDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<JVCoreServiceDelegate>& delegate) { delegate_ = delegate; }
  RootViewModelState state() const { return state_; }
  void setState(RootViewModelState value) { state_ = value; }
  // The line's last bandwidth facts; an empty model is made when it is read while absent.
  std::shared_ptr<BandWidthInfoModel> infoModel();
  // Null drops the model (the next read makes a fresh one).
  void setInfoModel(std::shared_ptr<BandWidthInfoModel> model) { infoModel_ = std::move(model); }
  std::int64_t trailDuration() const { return trailDuration_; }
  void setTrailDuration(std::int64_t value) { trailDuration_ = value; }
  std::int64_t trailTimes() const { return trailTimes_; }
  void setTrailTimes(std::int64_t value) { trailTimes_ = value; }
  // The managers, made on first use (the five of the line only once `server` is known).
  std::shared_ptr<JVPortalInfoAPIManager> portalInfoApi();
  std::shared_ptr<JVBandWidthAPIManager> bandWidthApi();
  std::shared_ptr<JVQueryTryInfoAPIMnager> tryInfoApi();
  std::shared_ptr<JVUpgradeAPIManger> upgradeApi();
  std::shared_ptr<JVKeepAliveAPIManager> keepAliveApi();
  std::shared_ptr<JVRecoverAPIManager> recoverApi();
  // The portal serving the line; null until a portal reply names it.
  std::shared_ptr<ZJServer> server() const { return server_; }
  void setServer(std::shared_ptr<ZJServer> value) { server_ = std::move(value); }
  const std::string& dialAccount() const { return dialAccount_; }
  void setDialAccount(std::string value) { dialAccount_ = std::move(value); }
  // The heartbeat; null while it does not run.
  std::shared_ptr<NSTimer> timer() const { return timer_; }
  std::shared_ptr<ZJReachabilityHelper> reachability() const { return reachability_; }
  std::int64_t keepAliveRetryCount() const { return keepAliveRetryCount_; }
  void setKeepAliveRetryCount(std::int64_t value) { keepAliveRetryCount_ = value; }
  std::int64_t re_upgradeCount() const { return re_upgradeCount_; }
  void setRe_upgradeCount(std::int64_t value) { re_upgradeCount_ = value; }

  static void registerMethods(platform::MethodTable<JVCoreService>& t);

 private:
  std::shared_ptr<JVCoreService> sharedSelf();
  // getPortalInfo; true when the portal query went out.
  bool queryPortal();
  // upgradeBand; true when a request (upgrade or trial query) went out.
  bool startUpgrade();
  // Makes the model of a state and sends it.
  void send(RootViewModelState state, const std::function<void(RootViewModel&)>& change = nullptr);
  // Drops the line's five managers, so the next use makes them for the current server.
  void forgetLineManagers();
  // Drops a keepalive retry that is waiting.
  void cancelKeepAliveRetry();
  void refillInfoModel(const Id& reply);
  void onPortalReply(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data);
  void onBandWidthReply(const Id& data);
  void onUpgradeReply(const Id& data);
  void onFailedReply(const std::shared_ptr<ZJBaseAPIManager>& manager, const std::shared_ptr<NSError>& error);
  void startHeartBeat();

  std::uint64_t currentUid_ = 0;
  std::string currentSessionid_;
  bool currentAccountIsSubaccount_ = false;
  bool isQueryTrailInfo_ = false;
  bool trailBegin_ = false;
  bool alreadyUpgradeOnOtherDevice_ = false;
  bool needUpgrade_ = false;
  bool netChanged_ = false;
  bool shouldAutoUpgrade_ = false;
  std::weak_ptr<JVCoreServiceDelegate> delegate_;
  RootViewModelState state_ = RootViewModelStateQuerying;
  std::shared_ptr<BandWidthInfoModel> infoModel_;
  std::int64_t trailDuration_ = 0;
  std::shared_ptr<JVPortalInfoAPIManager> portalInfoApi_;
  std::shared_ptr<JVBandWidthAPIManager> bandWidthApi_;
  std::shared_ptr<JVQueryTryInfoAPIMnager> tryInfoApi_;
  std::shared_ptr<JVUpgradeAPIManger> upgradeApi_;
  std::shared_ptr<JVKeepAliveAPIManager> keepAliveApi_;
  std::shared_ptr<JVRecoverAPIManager> recoverApi_;
  std::shared_ptr<ZJServer> server_;
  std::string dialAccount_ = "dial_account_null";
  std::int64_t trailTimes_ = 0;
  std::shared_ptr<NSTimer> timer_;
  std::shared_ptr<ZJReachabilityHelper> reachability_;
  std::int64_t keepAliveRetryCount_ = 0;
  std::int64_t re_upgradeCount_ = 0;
};
