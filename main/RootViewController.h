#pragma once
// The main screen: the one live driver of a speed-up, from the main button to the dial gauge
// (the portal client's replies, the keepalive and trial timers, retries, local notifications,
// duration cards, and the reactions to sign-in, user information, sign-out, network changes and
// unbinding), and its face: the dial gauge with the main button under it, the tip texts, the
// unable-to-speed-up text with its link, the success and trial-end views, the avatar that opens
// the side bar, the speed-test bar, and the entries into the purchase screens.
//
// The screen is laid out by hand in frames scaled by the layout factors of JVViewController.
// Its display operations (showOperateTipLB, showResultTipLB, showUnabelUpdateview...,
// refreshUpdateBTWithTag, updateButtonEnable, showSusseccView, showFinishTryView,
// hideFinishTryView, refreshAvatorImage) are how the speed-up's states are shown.
//
// Made once by `init` (which joins the observers and sends the first portal query) and kept for
// the process. Main thread only: the delayed retries and notifications wait on the global queue
// and act on the main queue; the avatar's picture is downloaded on the global queue. A delayed
// retry is cancelled by a stop, a sign-out or a newer request of its kind, and then does nothing.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/ZJDialView.h"
#include "main/ZJTrialSpeedView.h"
#include "screenbase/JVViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/core/NSTimer.h"
#include "portal/VZBandWidthOperateRequest.h"

class SliderUserCenterView;
class BWProvideServerInfo;
class BandWidthInfoModel;
class BandWidthTryInfoModel;
class BandWidthBaseInfoModel;
class BandWidthKeepAliveInfoModel;
class NSNotification;

// The main screen's state, as refreshUI and refreshWithCanNotUpdate take it.
using MainScreenState = std::int32_t;
namespace MainScreenStates {
inline constexpr MainScreenState querying = 1100;     // the portal and the bandwidth are asked
inline constexpr MainScreenState ready = 1101;        // the line can be sped up, nothing runs
inline constexpr MainScreenState upgrading = 1102;    // an upgrade (or its trial query) runs
inline constexpr MainScreenState upgraded = 1103;     // a speed-up holds
inline constexpr MainScreenState fallingBack = 1004;  // a recover was sent
inline constexpr MainScreenState backToNormal = 1005; // after a recover or at the end of a trial
inline constexpr MainScreenState subAccount = 1201;   // a sub-account is signed in
inline constexpr MainScreenState notOnWifi = 1202;    // the handset is not on Wi-Fi
inline constexpr MainScreenState cannotSpeedUp = 1203;
}  // namespace MainScreenStates

// The main button's tags: what a tap does.
namespace MainButtonTags {
inline constexpr std::int64_t start = 101;
inline constexpr std::int64_t stop = 102;
inline constexpr std::int64_t queryAgain = 104;
inline constexpr std::int64_t pay = 105;
}  // namespace MainButtonTags

// The tip link's tags: where it leads.
namespace TipLinkTags {
inline constexpr std::int64_t usageInstructions = 150;
inline constexpr std::int64_t wifiSettings = 152;
inline constexpr std::int64_t unbinding = 154;
}  // namespace TipLinkTags

// Views of other screens that a tapped notification clears away first: the promotion pop-up,
// the duration-card introduction and the renewal reminder.
namespace SupernatantViewTags {
inline constexpr std::int64_t promotion = 12001;
inline constexpr std::int64_t durationCardIntroduction = 1352;
inline constexpr std::int64_t renewalReminder = 1458;
}  // namespace SupernatantViewTags

// The user-defaults entry that marks the first-run guide as shown.
inline constexpr const char* kAppHasInstalled = "AppHasInstalled";

// A copy of the main screen's speed-up state, read by tests and the console: what they observe
// beyond the screen's views and its delegate calls. The fields keep the screen's own names; the
// two timers are told only as whether they are alive (made and not invalidated).
struct MainScreenReadout {
  std::int32_t currentBW = 0;  // Mbit/s
  std::int32_t maxBW = 0;      // Mbit/s
  std::int32_t trytime = -1;   // seconds of trial left
  std::int32_t tryCount = -1;
  bool isTry = true;
  bool isUnbundling = false;
  bool isChangeNet = false;
  bool isUpdated = false;
  bool isShowOtherUpdate = false;
  bool isSelfUpdate = false;
  bool isTriggerUpdate = false;
  bool isGetBWInfo = true;
  bool isShowFinishTryView = false;
  bool tryTimerValid = false;        // the trial countdown ticks
  bool keepAliveTimerValid = false;  // the keepalive timer exists (paused or firing)
  // The keepalive timer itself, read-only: whether it is the one kept, or a dropped one stopped.
  std::shared_ptr<const NSTimer> keepAliveTimer;
  std::int32_t dayReTryKeepAlive = 0;
  std::int32_t changNetRetryUpdate = 0;
  std::int32_t useShichangkaCount = 0;
  bool isUseShichangka = false;
  std::int64_t shichangkaIndex = 0;
  // Whether a delayed retry waits.
  bool bandwidthRetryPending = false;
  bool upgradeRetryPending = false;
  // The screen states entered last, oldest first (at most 32).
  std::deque<MainScreenState> recentScreenStates;
};

class RootViewController : public JVViewController, public VZBandWidthOperateDelegate {
  VELNORIA_OBJECT(RootViewController, JVViewController)

 public:
  // The plain screen: its fields at their start values, no observers, no request sent.
  RootViewController();
  ~RootViewController() override;
  // The main screen as the application makes it: observes "UnbindlingResult", the application's
  // becoming active, the reachability helper and the login helper; becomes the portal client's
  // delegate and sends the portal query; makes the paused keepalive timer.
  static std::shared_ptr<RootViewController> init();

  // What the screen's speed-up state is now, for tests and the console (see MainScreenReadout).
  MainScreenReadout readout() const;

  // ---- view fields
  std::shared_ptr<UIButton> activityButton;  // declared, never created
  std::shared_ptr<UIButton> avatarButton;
  std::shared_ptr<UIButton> introduceButton;
  std::shared_ptr<UIButton> updateButton;
  std::shared_ptr<ZJDialView> dialView;
  std::shared_ptr<ZJTrialSpeedView> finishTryView;
  std::shared_ptr<SliderUserCenterView> sliderView;
  std::shared_ptr<UIView> unableUpdateTipView;
  std::shared_ptr<UIView> successView;
  std::shared_ptr<UILabel> operateTipLB;
  std::shared_ptr<UILabel> resultTipLb;
  // The bottom bar and its transparent button.
  std::shared_ptr<UIView> measureNetBar;
  std::shared_ptr<UIButton> measureNetButton;

  // ---- life
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initLauchingView();

  // ---- screen states
  void refreshUI(MainScreenState state);
  void refreshWithCanNotUpdate(MainScreenState state);
  void refreshError520View(const std::optional<std::string>& text);
  void showNotryCountView(const std::optional<std::string>& text);

  // ---- the speed-up
  // Sends an upgrade unless one is outstanding or announced.
  void update();
  void retryUpdateTipMessage(std::int32_t code, const std::optional<std::string>& text);
  void initKeepAliveTimer();
  void openKeepAlive();
  void closeKeepAlive();
  void sendKeepAlive();
  void startTrytime();
  void stopTryTime();
  // A countdown stopped by the background goes on from the time left until the trial's end, or
  // the trial ends at once when that has passed (false).
  bool resumeTrytime();
  // The countdown's repeating one-second timer, its first tick after `firstTick` seconds.
  void scheduleTryTimer(double firstTick);
  void setTryTime();
  // After `fireTime` seconds, schedules the local notification when `text` is still the one to
  // tell (or tells of a raise while the remembered one tells of a fall).
  void pushLocalNotifyFireTimeUserInfo(const std::string& text, std::int32_t fireTime,
                                       const std::shared_ptr<NSDictionary>& userInfo);

  // ---- used by other screens and the application shell
  void useShichangkaUpdate(std::int64_t index);
  bool isOpenUpdateBySelf() const { return isUpdated_; }
  void deallocRootViewTimer();
  // Back in the foreground with a speed-up held and its keepalive timer destroyed: the timer is
  // made anew and one keepalive goes out at once.
  void applicationDidBecomeActive(const std::shared_ptr<NSNotification>& notification);
  void onUpdateButton(const Id& sender);

  // ---- callbacks (the portal client's as its delegate; by message name too, for the console)
  void onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>& info) override;
  void onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& info) override;
  void onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>& info) override;
  void onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>& info) override;
  void onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>& info) override;
  void onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& info) override;
  void onLoginToDorvikAccountWithResult(const Id& error);
  void onLogout(const Id& type);
  void onRequestUserInfo();
  void onCurrentReachabilityStatusChanged(std::int32_t status);
  void onUnbundlingResult(const std::shared_ptr<NSNotification>& notification);

  // ---- display operations
  void showOperateTipLB(const std::string& text);
  void showResultTipLB(const std::string& text);
  void showUnabelUpdateviewViewType(const std::string& text, MainScreenState viewType);
  void refreshUpdateBTWithTag(const std::string& title, std::int64_t tag);
  void updateButtonEnable(bool enabled);
  void showSusseccView();
  void showFinishTryView();
  void hideFinishTryView();
  void refreshAvatorImage();
  // The pay button's title by membership and the remote pay switch.
  std::string payButtonTitle() const;

  // ---- entries
  void onPressAvatarBT(const Id& sender);
  void onPressMeasureNet();
  void onPressTipBT(const Id& sender);
  // Opens the purchase screen; `isBuy` goes to the sign-in screen when one is needed first.
  void pushPayView(bool isBuy);
  // For a tapped local notification with its pay source.
  void buyMemberOperate(const std::optional<std::string>& paySource);
  void dismissSupernatantView();
  void onPressAdverBT();
  void showDevelopperUI();

  // The messages the screen answers by name (its buttons' actions, observers, the delegate's
  // results). Defined in the source, which sees the whole types they take.
  static void registerMethods(platform::MethodTable<RootViewController>& t);

 private:
  // ---- the speed-up's state
  std::shared_ptr<ZjMemberIosAdapter> member_;
  std::shared_ptr<VZBandWidthOperateRequest> bwOperateRequest_;
  std::int32_t currentBW_ = 0;  // Mbit/s
  std::int32_t maxBW_ = 0;      // Mbit/s
  std::int32_t trytime_ = -1;   // seconds of trial left
  std::int32_t tryCount_ = -1;
  std::optional<std::string> payfromsorce_;
  std::optional<std::string> pushMessage_;
  bool isCanUpdate_ = false;
  bool isTry_ = true;
  bool isUnbundling_ = false;
  bool isChangeNet_ = false;
  bool isUpdated_ = false;
  bool isShowOtherUpdate_ = false;
  bool isSelfUpdate_ = false;
  bool isTriggerUpdate_ = false;
  bool isChangeUpdate_ = false;
  bool isUpgradeUser_ = false;
  bool isRenew_ = false;
  bool isGetBWInfo_ = true;
  bool isShowFinishTryView_ = false;
  std::shared_ptr<NSTimer> tryTimer_;
  // The running trial's end on the application clock (reference-date seconds).
  std::optional<double> trialEnd_;
  std::shared_ptr<NSTimer> keepAliveTimer_;
  std::int32_t retryKeepAlive_ = 0;
  std::int32_t retryUpdate_ = 0;
  std::int32_t retryGetBW_ = 0;
  std::int32_t dayReTryKeepAlive_ = 0;
  std::int32_t changNetRetryUpdate_ = 0;
  std::int32_t useShichangkaCount_ = 0;
  bool isUseShichangka_ = false;
  std::int64_t shichangkaIndex_ = 0;

  // "pushPayView:" by message name: a number gives its truth, a control (the side bar's pay
  // button) counts as "for a purchase".
  void pushPayViewFromControl(const Id& sender);

  void buyMemberOperateByName(const Id& paySource);
  std::shared_ptr<UINavigationController> nav() const { return navigationController(); }
  // The views exist once the view is loaded; before that the display operations do nothing.
  bool hasViews() const { return updateButton != nullptr; }
  void setDialState(ZJDialViewState state);
  bool onWifi() const;
  // Sends the portal query (and, on its reply, the bandwidth query).
  void queryPortal();
  void queryBandwidth();
  // Tells the remembered notice's text and schedules it.
  void noticeSpeedChange(std::int32_t type, bool remember);
  void removeUsedDurationCard();

  // A delayed retry: runs on the main queue after its wait unless cancelled or replaced.
  struct DelayedRetry {
    bool pending = false;
    bool announced = false;  // it set isTriggerUpdate_ or isGetBWInfo_ when scheduled
    std::uint64_t generation = 0;
  };
  void scheduleRetry(DelayedRetry RootViewController::*retry, double delay, bool announced,
                     std::function<void(RootViewController&)> action);
  void cancelBandwidthRetry();
  void cancelUpgradeRetry();
  DelayedRetry bwRetry_;
  DelayedRetry upgradeRetry_;
  void noteScreenState(MainScreenState state);
  bool observing_ = false;  // joined the observers in init
  std::deque<MainScreenState> recentScreenStates_;
  // The duration card in use as it was when chosen.
  Id shichangkaRecord_;
  void buildTopViews();
  void buildMiddleViews();
  void buildBottomBar();
  // The unable-update view's parts.
  std::shared_ptr<UILabel> unableLabel_;
  std::shared_ptr<UIView> unableUnderline_;
};
