#pragma once
// The second-generation main screen: it drives no portal request itself but renders the view
// models that the second-generation speed-up service (JVCoreService) hands it, on the dial
// gauge, the description label under it and one big button; around them it runs the trial
// countdown, the trial-over view and the background notifications, and opens the pay entry,
// the side bar, the speed test, the usage instructions and the Wi-Fi settings.
//
// Nothing in the application makes this screen; put it at the root of a navigation controller
// in place of RootViewController:
//
//   auto root = std::make_shared<RootViewController_v2>();
//   auto nav = UINavigationController::initWithRootViewController(root);
//   // viewDidLoad: the service's delegate, the portal asked, the automatic sign-in tried
//
// Held view models. A sped-up model (state 3) that arrives while the dial shows another state
// sends the dial to 3 and waits in `statesQueue` (`needWait`) until the dial reports the end of
// an animation in state 3; only then is it rendered. Models that arrive while held ones wait
// join the queue behind them, so models are always rendered in the order they came. After the
// wait, the held models are rendered one per later end of a dial animation; one whose rendering
// starts no needle movement (no end will come) is followed at once by the next.
//
// Main thread only: the service's models, the dial's callbacks, the timers and the delayed
// notifications all arrive there; only the avatar's picture is downloaded on the global queue.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "main/ZJDialView.h"
#include "main/ZJTrialSpeedView.h"
#include "member/ZjMemberIosAdapter.h"
#include "screenbase/JVViewController.h"
#include "platform/core/NSTimer.h"
#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "portal/JVCoreService.h"
#include "portal/RootViewModel.h"

class SliderUserCenterView;
class NSNotification;
class NSDateFormatter;

// The screen hears kLoginSuccessNotification, which the login helper posts once per sign-in, and
// kClickNotification, which the application delegate posts when a local notification is opened
// (its object: the notification's pay source).

class RootViewController_v2 : public JVViewController,
                              public JVCoreServiceDelegate,
                              public ZJDialViewAnimationDelegate,
                              public ZjMemberEvents {
  VELNORIA_OBJECT(RootViewController_v2, JVViewController)

 public:
  RootViewController_v2();
  // dealloc: leaves the notification centre and the member facade's observers.
  ~RootViewController_v2() override;

  // ---- life
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Fills the text attributes and empties the queue of held models.
  void initialize();

  // ---- view models
  // coreService:shouldUpdateUIWithViewModel:: applies the model through setModel.
  void coreServiceShouldUpdateUIWithViewModel(const std::shared_ptr<JVCoreService>& service,
                                              const std::shared_ptr<RootViewModel>& model) override;
  // Renders the model, or holds it (see the top of this file). Hides the trial-over view.
  void setModel(const std::shared_ptr<RootViewModel>& model);
  // The model last rendered (null before the first).
  const std::shared_ptr<RootViewModel>& model() const { return model_; }
  // dialView:endAnimationWithState:: ends the wait in state 3 and renders the next held model.
  void dialViewEndAnimationWithState(ZJDialView& dialView, ZJDialViewState state) override;

  // ---- member facade (ZjMemberEvents): result 0 refreshes the avatar
  void onUserInfoResult(int result) override;
  void onLogoutResultLogoutType(int result, int logoutType) override;

  // ---- actions and observers
  void bigButtonClicked(const Id& sender);
  void onPressAvatarBT(const Id& sender);
  void onClickNetSpeedButton(const Id& sender);
  // "login_success": the avatar refreshed and "登录成功" shown.
  void receiveLoginSuccessNotification();
  // "click_notification": the purchase screen for the notification's pay source.
  void receiveClickNotificationEnter(const std::shared_ptr<NSNotification>& notification);

  // ---- trial
  void beginTrail();
  void checkTrailTime();
  void endTrail();
  void showTrailOverView();
  void hideTrailOverView();

  // ---- entries
  void refreshAvatorImage();
  void pushToMoreInfoVC();
  void pushToPayView();
  void pushToSetting();
  // "立即升级", "立即续费", "立即开通" or "立即登录", by membership, the pay switch and sign-in.
  std::string payButtonTitle() const;
  // After `delay` seconds, on the main queue: the notice's "message" as a local notification
  // with {"paysource": its "notiypaysouce"}, only when the notice is not empty, the rendered
  // model is still in `state` and the application is in the background.
  void pushNotificationInBackgroundWithInfoAfterDelayWithState(const std::shared_ptr<NSDictionary>& info,
                                                               double delay, RootViewModelState state);
  // The internal test menu in a navigation controller of its own (nothing sends it).
  void showDevelopperUI();

  // ---- fields
  // The pay-source code the purchase screens get: nil until a trial ends.
  std::optional<std::string> paySource;
  // A sped-up model waits for the dial to reach state 3.
  bool needWait = false;
  // The last rendered model began or ended a trial.
  bool isTrail = false;
  std::shared_ptr<ZJDialView> dialView;
  std::shared_ptr<UILabel> descriptionLabel;
  std::shared_ptr<UIButton> bigButton;
  std::shared_ptr<UIButton> avatarButton;
  std::shared_ptr<UIImageView> topImageView;
  std::shared_ptr<UIButton> netSpeedButton;  // the bottom bar
  std::shared_ptr<SliderUserCenterView> sliderView;
  NSAttributedString::Attributes normalText;
  NSAttributedString::Attributes underline;
  // One tap on the description label; made on first use, attached while the label has a link.
  std::shared_ptr<UITapGestureRecognizer> clickLabel();
  std::shared_ptr<NSTimer> trailTimer;
  double trailSecondLeft = 0;
  // The trial-over gauge; made on first use, dropped when hidden.
  std::shared_ptr<ZJTrialSpeedView> trailOverView;
  std::shared_ptr<ZJTrialSpeedView> trailOverViewCreatingIfNeeded();
  // View models held while the dial animates, oldest first.
  std::deque<std::shared_ptr<RootViewModel>> statesQueue;

  static void registerMethods(platform::MethodTable<RootViewController_v2>& t);

 private:
  void buildViews();
  void buildBottomBar();
  // Renders a model or, when it is a sped-up one that must wait for the dial, holds it at the
  // front of the queue. True when it was rendered.
  bool applyModel(const std::shared_ptr<RootViewModel>& model);
  void render(const std::shared_ptr<RootViewModel>& model);
  void renderText(const RootViewModel& model);
  // Renders held models while nothing waits; stops after one whose rendering moves the needle.
  void renderHeldModels();
  // Whether the dial will report the end of an animation (a needle movement runs).
  bool dialWillReportAnEnd() const;
  void noticeInBackground(std::int32_t type, RootViewModelState guard);
  void openPayScreenFromNotification(const std::string& source);
  void stopTrailTimer();
  std::int32_t currentDownstreamMbit() const;
  std::int32_t maxDownstreamMbit() const;

  std::shared_ptr<RootViewModel> model_;
  std::shared_ptr<UITapGestureRecognizer> clickLabel_;
  // The countdown's formatter and reference date, made once.
  std::shared_ptr<NSDateFormatter> trailFormatter_;
  std::shared_ptr<NSDate> trailReferenceDate_;
  bool rendering_ = false;       // inside a rendering: the dial's synchronous callbacks wait
  bool awaitingDialEnd_ = false;  // a held model was rendered and moved the needle
  bool observing_ = false;
};
