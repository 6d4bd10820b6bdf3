// The main screen's views, display operations and entries.
#include "main/RootViewController.h"

#include <cmath>
#include <cstdio>

#include "foundation/NSObject+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIImage+X.h"
#include "foundation/UIView+X.h"
#include "main/MainScreenParts.h"
#include "main/RemindMemberRenewManager.h"
#include "main/ZJLaunchingView.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "accounts/LoginViewController.h"
#include "accounts/SliderUserCenterView.h"
#include "accounts/UnbundingViewController.h"
#include "platform/Foundation.h"
#include "platform/core/NSURL.h"
#include "platform/device/ApplicationNotifications.h"
#include "platform/ui/ScreenChanges.h"
#include "promotions/AdvertisementView.h"
#include "promotions/DurationCards.h"
#include "promotions/KnowUseInfoViewController.h"
#include "promotions/MeasurNetViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/PurchaseScreenSupport.h"
#include "purchase/ThirdPayViewController.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"
#include "service/ZebqoRequestErrorManager.h"
#include "service/YJPrivateTools.h"

namespace {

constexpr const char* kDefaultAvatar = "root_default_avator";
// The link words are appended to the unable-update text, then measured again to place the
// underline and the invisible button under them.
constexpr const char* kWifiLink = "WIFI环境";
constexpr const char* kDetailLink = "查看详情";
constexpr const char* kYellow = "ffff00";

std::shared_ptr<UIColor> normalBackground() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }
std::shared_ptr<UIColor> trialEndBackground() { return UIColorX::color255WithRedGreenBlue(220, 85, 98); }

// The format must take exactly two int values; a result longer than 255 bytes is cut.
std::string format2(const char* format, std::int32_t a, std::int32_t b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

CGFloat textWidth(const std::string& text, const std::shared_ptr<UIFont>& font) {
  return NSStringDrawing::sizeWithAttributes(text, {{NSFontAttributeName, font}}).width;
}

// The sub-account flag counts only while a user is signed in.
bool signedInSubAccount(const ZjMemberIosAdapter& member) { return member.isLogined() && member.isSubAccount(); }

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }
std::string orDefault(const std::optional<std::string>& text, const char* fallback) {
  return isEmpty(text) ? fallback : *text;
}

// A part of the countdown: two digits for -9 to 9, else as it is.
std::string countdownPart(std::int32_t v) {
  // 7 becomes "07" and 12 stays "12", so that the parts of the clock keep two digits.
  char buf[16];
  std::snprintf(buf, sizeof buf, (v >= -9 && v <= 9) ? "0%d" : "%d", v);
  return buf;
}

constexpr const char* kPay = "PAY";
constexpr const char* kSuspendedMemberPrompt = "您是暂停会员，请到网页激活会员后再付费";
using PurchaseScreenSupport::PurchaseScreen;
// User-defaults keys of the last usable speeds, in the M shown on screen.
// onGetBandWidthWithResultInfo falls back on them when a reply carries no usable value.
constexpr const char* kCurrentBW = "currentBW";
constexpr const char* kMaxBW = "maxBW";
constexpr double kRetryDelay = 10;
constexpr double kChangeNetRetryDelay = 600;
// In seconds, as NSTimer takes it: one keepalive every five minutes while the timer runs.
constexpr double kKeepAliveInterval = 300;

}  // namespace

// These names are the strings that buttons and the notification centre are given elsewhere in this
// class. A name changed in one place alone still compiles, but the call no longer finds its
// method.
void RootViewController::registerMethods(platform::MethodTable<RootViewController>& t) {
  t.method("onPressAvatarBT:", &RootViewController::onPressAvatarBT);
  t.method("onPressMeasureNet", &RootViewController::onPressMeasureNet);
  t.method("onPressTipBT:", &RootViewController::onPressTipBT);
  t.method("pushPayView:", &RootViewController::pushPayViewFromControl);
  t.method("onPressAdverBT", &RootViewController::onPressAdverBT);
  t.method("showDevelopperUI", &RootViewController::showDevelopperUI);
  t.method("buyMemberOperate:", &RootViewController::buyMemberOperateByName);
  t.method("onUpdateButton:", &RootViewController::onUpdateButton);
  t.method("useShichangkaUpdate:", &RootViewController::useShichangkaUpdate);
  t.method("isOpenUpdateBySelf", &RootViewController::isOpenUpdateBySelf);
  t.method("deallocRootViewTimer", &RootViewController::deallocRootViewTimer);
  t.method("applicationDidBecomeActive:", &RootViewController::applicationDidBecomeActive);
  t.method("onGetPortalInforWithResultInfo:", &RootViewController::onGetPortalInforWithResultInfo);
  t.method("onGetBandWidthWithResultInfo:", &RootViewController::onGetBandWidthWithResultInfo);
  t.method("onTryQueryWithResultInfo:", &RootViewController::onTryQueryWithResultInfo);
  t.method("onUpgradeWithResultInfo:", &RootViewController::onUpgradeWithResultInfo);
  t.method("onKeepAliveWithResultInfo:", &RootViewController::onKeepAliveWithResultInfo);
  t.method("onRecoverWithResultInfo:", &RootViewController::onRecoverWithResultInfo);
  t.method("onLoginToDorvikAccountWithResult:", &RootViewController::onLoginToDorvikAccountWithResult);
  t.method("onLogout:", &RootViewController::onLogout);
  t.method("onRequestUserInfo", &RootViewController::onRequestUserInfo);
  t.method("onCurrentReachabilityStatusChanged:", &RootViewController::onCurrentReachabilityStatusChanged);
  t.method("onUnbundlingResult:", &RootViewController::onUnbundlingResult);
}

// Only fetches the shared services. Registering as observer and delegate needs an owning
// shared_ptr, so it is left to init.
RootViewController::RootViewController()
    : sliderView(std::make_shared<SliderUserCenterView>()),
      member_(ZjMemberIosAdapter::instance()),
      bwOperateRequest_(VZBandWidthOperateRequest::sharedInstance()) {}

RootViewController::~RootViewController() {
  // An object made without init has registered nowhere and has nothing to take back.
  if (observing_) {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    ZJReachabilityHelper::sharedInstance()->removeObserver(this);
    LoginHelper::sharedInstance()->removeObserver(this);
  }
  // The request object is shared by the process; its delegate is cleared only while it is this
  // controller, so that a successor's registration survives.
  if (bwOperateRequest_ && bwOperateRequest_->delegate().get() == this) bwOperateRequest_->setDelegate(nullptr);
  // The run loop holds a scheduled timer too, so dropping the pointer alone would leave it
  // ticking.
  if (tryTimer_) tryTimer_->invalidate();
  if (keepAliveTimer_) keepAliveTimer_->invalidate();
}

std::shared_ptr<RootViewController> RootViewController::init() {
  auto root = std::make_shared<RootViewController>();
  root->observing_ = true;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserverSelectorNameObject(root, "onUnbundlingResult:", kUnbindlingResultNotification, nullptr);
  center->addObserverSelectorNameObject(root, "applicationDidBecomeActive:", UIApplicationDidBecomeActiveNotification,
                                        nullptr);
  ZJReachabilityHelper::sharedInstance()->addObserver(root);
  LoginHelper::sharedInstance()->addObserver(root);
  // The delegate is set before the first query, otherwise its reply would have no receiver. That
  // reply starts the chain: portal, bandwidth, then either the ready screen or an upgrade.
  root->bwOperateRequest_->setDelegate(root);
  root->bwOperateRequest_->getPortalInfo();
  root->initKeepAliveTimer();
  return root;
}

// ---------------------------------------------------------------- life

void RootViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(normalBackground());
  MainScreenParts::makeNavigationBarTransparent(nav());
  initLauchingView();
  // The builders come before refreshUI, which writes into the labels and the button they create.
  buildTopViews();
  buildMiddleViews();
  buildBottomBar();
  refreshUI(MainScreenStates::querying);
  // The pay source follows the screen: index 0 here and in the ready and back-to-normal states, 1
  // once upgraded. A missing entry leaves the former value. pushPayView hands it to the purchase
  // screen.
  if (auto source = MemberInfo::memberPayStatistics(0)) payfromsorce_ = source;
}

void RootViewController::initLauchingView() {
  auto overlay = std::make_shared<ZJLaunchingView>();
  // Without a stored duration the overlay is shown all the same, just without the time.
  if (auto duration = VZTools::updateTime()) {
    overlay->accelerateHourMinutesSecond(platform::integerValue(duration->objectForKey("hour")),
                                         platform::integerValue(duration->objectForKey("minutes")),
                                         platform::integerValue(duration->objectForKey("second")));
  }
  overlay->show();
}

void RootViewController::buildTopViews() {
  const float fh = fitHeightRatio(), fw = fitWidthRatio();
  const CGFloat width = view()->bounds().size.width;

  // Both sides scale by fh, so the button stays square and a radius of half its side makes a
  // circle on any screen.
  avatarButton = std::make_shared<UIButton>(CGRectMake(25 * fh, 40 * fh, 50 * fh, 50 * fh));
  avatarButton->layer()->setCornerRadius(25 * fh);
  avatarButton->layer()->setMasksToBounds(true);
  avatarButton->layer()->setBorderColor(UIColor::whiteColor());
  avatarButton->layer()->setBorderWidth(2);
  avatarButton->setBackgroundImageForState(UIImage::imageNamed(kDefaultAvatar), UIControlStateNormal);
  avatarButton->addTargetActionForControlEvents(self(), "onPressAvatarBT:", UIControlEventTouchUpInside);
  view()->addSubview(avatarButton);

  auto title = std::make_shared<UIImageView>(CGRectMake((width - 93 * fw) / 2, 57 * fh, 93 * fw, 17 * fh));
  title->setImage(UIImage::imageNamed("root_topimage"));
  view()->addSubview(title);
}

void RootViewController::buildMiddleViews() {
  const float fh = fitHeightRatio(), fw = fitWidthRatio();
  const CGFloat width = view()->bounds().size.width;
  auto font16 = UIFont::systemFontOfSize(16);

  dialView = std::make_shared<ZJDialView>(CGRectMake((width - 320 * fh) / 2, 125 * fh, 320 * fh, 320 * fh));
  view()->addSubview(dialView);

  // Takes the dial's place when a trial ends. showFinishTryView and hideFinishTryView swap the
  // two, and one of them is hidden at a time.
  finishTryView = std::make_shared<ZJTrialSpeedView>(width - 60);
  UIViewX::setPosition(*finishTryView, CGPointMake(30, 140 * fh));
  finishTryView->setHidden(true);
  view()->addSubview(finishTryView);

  updateButton = std::make_shared<UIButton>(CGRectMake((width - 212 * fw) / 2, 485 * fh, 212 * fw, 48 * fh));
  updateButton->layer()->setCornerRadius(24 * fh);
  updateButton->layer()->setMasksToBounds(true);
  updateButton->titleLabel()->setFont(UIFont::systemFontOfSize(18));
  updateButton->addTargetActionForControlEvents(self(), "onUpdateButton:", UIControlEventTouchUpInside);
  view()->addSubview(updateButton);

  // The unable-update view: its text, the underline under the link and the link's button.
  unableUpdateTipView = std::make_shared<UIView>(CGRectMake(0, 427 * fh, width, 22));
  unableUpdateTipView->setHidden(true);
  unableLabel_ = std::make_shared<UILabel>(CGRectMake(0, 0, width, 20));
  unableLabel_->setTag(1000);
  unableLabel_->setFont(font16);
  unableLabel_->setTextColor(UIColorX::colorWithHexString(kYellow));
  unableLabel_->setTextAlignment(NSTextAlignmentCenter);
  unableUpdateTipView->addSubview(unableLabel_);
  // The underline and the link button have no width yet; showUnabelUpdateviewViewType sizes them
  // whenever the text changes.
  unableUnderline_ = std::make_shared<UIView>(CGRectMake(0, 20, 0, 1));
  unableUnderline_->setTag(1001);
  unableUnderline_->setBackgroundColor(UIColorX::colorWithHexString(kYellow));
  unableUpdateTipView->addSubview(unableUnderline_);
  introduceButton = std::make_shared<UIButton>(CGRectMake(0, 0, 0, 22));
  introduceButton->setBackgroundColor(UIColor::clearColor());
  introduceButton->addTargetActionForControlEvents(self(), "onPressTipBT:", UIControlEventTouchUpInside);
  unableUpdateTipView->addSubview(introduceButton);
  view()->addSubview(unableUpdateTipView);

  // The success line: the image, then its text 5 points to the right.
  successView = std::make_shared<UIView>(CGRectMake(0, 427 * fh, 0, 21));
  successView->setHidden(true);
  auto successImage = std::make_shared<UIImageView>(CGRectMake(0, 0, 21, 21));
  successImage->setImage(UIImage::imageNamed("root_update_success"));
  successImage->setTag(1000);
  successView->addSubview(successImage);
  auto successLabel = std::make_shared<UILabel>(CGRectMake(26, 0, 0, 21));
  // showSusseccView finds the label by this tag. The search starts at successView, so the equal
  // tags in unableUpdateTipView do not clash.
  successLabel->setTag(1001);
  successLabel->setFont(font16);
  successLabel->setTextColor(UIColor::whiteColor());
  successLabel->setTextAlignment(NSTextAlignmentLeft);
  successView->addSubview(successLabel);
  view()->addSubview(successView);

  // Lies within the main button's area (485 to 533 times fh), which is why showOperateTipLB hides
  // the button.
  operateTipLB = std::make_shared<UILabel>(CGRectMake(0, 505 * fh, width, 20));
  operateTipLB->setTextAlignment(NSTextAlignmentCenter);
  operateTipLB->setFont(font16);
  operateTipLB->setTextColor(UIColor::whiteColor());
  operateTipLB->setHidden(true);
  view()->addSubview(operateTipLB);

  // Shares the height 427 * fh with the unable-update view and the success line, so whichever
  // display operation shows one of the three has to hide the other two.
  resultTipLb = std::make_shared<UILabel>(CGRectMake(0, 427 * fh, width, 40));
  resultTipLb->setTextAlignment(NSTextAlignmentCenter);
  resultTipLb->setFont(font16);
  resultTipLb->setTextColor(UIColor::whiteColor());
  resultTipLb->setNumberOfLines(2);
  resultTipLb->setLineBreakMode(NSLineBreakByTruncatingTail);
  view()->addSubview(resultTipLb);
}

void RootViewController::buildBottomBar() {
  const float fh = fitHeightRatio();
  const CGRect bounds = view()->bounds();
  const CGFloat barHeight = 60 * fh;
  measureNetBar = std::make_shared<UIView>(CGRectMake(0, bounds.size.height - barHeight, bounds.size.width, barHeight));
  measureNetBar->setBackgroundColor(UIColorX::colorWithHexString("f8f8f8"));

  auto icon = std::make_shared<UIImageView>(CGRectMake(21, (barHeight - 30) / 2, 30, 30));
  icon->setImage(UIImage::imageNamed("root_measureNet"));
  measureNetBar->addSubview(icon);

  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(16));
  label->setText("网络测速");
  label->setTextColor(UIColor::blackColor());
  label->setAlpha(0.8);
  label->sizeToFit();
  label->setFrame(CGRectMake(21 + 30 + 15, (barHeight - label->frame().size.height) / 2, label->frame().size.width,
                             label->frame().size.height));
  measureNetBar->addSubview(label);

  auto arrowImage = UIImage::imageNamed("user_center_arrow");
  // With no image the size is zero, and the frame below can still be computed.
  const CGSize arrowSize = arrowImage ? arrowImage->size() : CGSizeZero;
  auto arrow = std::make_shared<UIImageView>(CGRectMake(bounds.size.width - 21 - arrowSize.width,
                                                        (barHeight - arrowSize.height) / 2, arrowSize.width,
                                                        arrowSize.height));
  arrow->setImage(arrowImage);
  measureNetBar->addSubview(arrow);

  // Transparent and added last, so it covers the icon, the text and the arrow and makes the whole
  // bar one target.
  measureNetButton = std::make_shared<UIButton>(CGRectMake(0, 0, bounds.size.width, barHeight));
  measureNetButton->setBackgroundColor(UIColor::clearColor());
  measureNetButton->addTargetActionForControlEvents(self(), "onPressMeasureNet", UIControlEventTouchUpInside);
  measureNetBar->addSubview(measureNetButton);
  view()->addSubview(measureNetBar);
}

void RootViewController::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  MainScreenParts::willAppear(nav());
  // Repeated at each appearance, since the user may have signed in or out on another screen.
  refreshAvatorImage();
}

void RootViewController::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  MainScreenParts::didAppear(nav());
}

void RootViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  sliderView->dismissSideBarView();
  MainScreenParts::willDisappear(nav());
}

// ---------------------------------------------------------------- screen states

void RootViewController::setDialState(ZJDialViewState state) {
  if (dialView) dialView->setToState(state);
}

bool RootViewController::onWifi() const {
  return ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() == ReachableViaWiFi;
}

MainScreenReadout RootViewController::readout() const {
  MainScreenReadout r;
  r.currentBW = currentBW_;
  r.maxBW = maxBW_;
  r.trytime = trytime_;
  r.tryCount = tryCount_;
  r.isTry = isTry_;
  r.isUnbundling = isUnbundling_;
  r.isChangeNet = isChangeNet_;
  r.isUpdated = isUpdated_;
  r.isShowOtherUpdate = isShowOtherUpdate_;
  r.isSelfUpdate = isSelfUpdate_;
  r.isTriggerUpdate = isTriggerUpdate_;
  r.isGetBWInfo = isGetBWInfo_;
  r.isShowFinishTryView = isShowFinishTryView_;
  r.tryTimerValid = tryTimer_ && tryTimer_->isValid();
  r.keepAliveTimerValid = keepAliveTimer_ && keepAliveTimer_->isValid();
  r.keepAliveTimer = keepAliveTimer_;
  r.dayReTryKeepAlive = dayReTryKeepAlive_;
  r.changNetRetryUpdate = changNetRetryUpdate_;
  r.useShichangkaCount = useShichangkaCount_;
  r.isUseShichangka = isUseShichangka_;
  r.shichangkaIndex = shichangkaIndex_;
  r.bandwidthRetryPending = bwRetry_.pending;
  r.upgradeRetryPending = upgradeRetry_.pending;
  r.recentScreenStates = recentScreenStates_;
  return r;
}

void RootViewController::noteScreenState(MainScreenState state) {
  // Keeps the newest 32 states: the 33rd pushes out the first.
  recentScreenStates_.push_back(state);
  if (recentScreenStates_.size() > 32) recentScreenStates_.pop_front();
}

// Draws one of the states from querying to back to normal. It is more than drawing: upgraded
// starts the keepalive and, for a trial raised by this app, the countdown, while querying, ready,
// falling back and back to normal stop the countdown. An unknown state is noted and takes down the
// trial-end view, but changes nothing else.
void RootViewController::refreshUI(MainScreenState state) {
  noteScreenState(state);
  // Whoever watches the screen sees each state once it is shown, however soon the next follows.
  struct TellWhenShown {
    // The destructor does the telling, so it happens after whichever branch of the switch ran.
    // isViewLoaded is asked first because reading view() would otherwise load the view.
    RootViewController& screen;
    ~TellWhenShown() {
      if (screen.isViewLoaded()) platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::ScreenState, screen.view());
    }
  } tellWhenShown{*this};
  // The trial-end view goes before any state is drawn, so a caller that wants it must call
  // showFinishTryView after refreshUI, as setTryTime does.
  if (isShowFinishTryView_) hideFinishTryView();
  using namespace MainScreenStates;
  switch (state) {
    case querying:
      // Until the new bandwidth reply arrives, neither the start button nor a duration card may
      // begin an upgrade.
      isCanUpdate_ = false;
      stopTryTime();
      setDialState(ZJDialViewState::standby);
      showOperateTipLB("正在查询您的带宽信息......");
      break;
    case ready:
      stopTryTime();
      if (auto source = MemberInfo::memberPayStatistics(0)) payfromsorce_ = source;
      setDialState(ZJDialViewState::unaccelerate);
      showResultTipLB(format2("当前带宽可由%dM提升至%dM", currentBW_, maxBW_));
      if (isTry_) {
        refreshUpdateBTWithTag("立即试用", MainButtonTags::start);
      } else {
        refreshUpdateBTWithTag("立即加速", MainButtonTags::start);
        // Members get a disabled button because their upgrade starts without a tap once the
        // bandwidth is known. This must follow refreshUpdateBTWithTag, which enables the button.
        // Callers that offer another try set the button again after refreshUI.
        updateButtonEnable(false);
      }
      break;
    case upgrading:
      // From standby the dial passes through the unaccelerated state first and does not jump
      // straight to accelerating.
      if (dialView && dialView->state() == ZJDialViewState::standby) setDialState(ZJDialViewState::unaccelerate);
      setDialState(ZJDialViewState::accelerating);
      showOperateTipLB(format2("当前带宽正由%dM提升至%dM......", currentBW_, maxBW_));
      break;
    case upgraded:
      // Comes before startTrytime, which closes the keepalive again if no trial time is left; in
      // the opposite order it would stay open.
      openKeepAlive();
      setDialState(ZJDialViewState::accelerated);
      if (auto source = MemberInfo::memberPayStatistics(1)) payfromsorce_ = source;
      // Three endings: a trial user sees the pay button, and the countdown if this app did the
      // raising; a member raised by this app sees the success line and may stop; a line that was
      // raised elsewhere shows a disabled button.
      if (isTry_) {
        refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
        if (isSelfUpdate_) startTrytime();
      } else if (isSelfUpdate_) {
        showSusseccView();
        refreshUpdateBTWithTag("停止加速", MainButtonTags::stop);
      } else {
        refreshUpdateBTWithTag("已提速", MainButtonTags::stop);
        updateButtonEnable(false);
      }
      break;
    case fallingBack:
      stopTryTime();
      setDialState(ZJDialViewState::accelerating);
      showOperateTipLB(format2("带宽正由%dM回落至%dM......", maxBW_, currentBW_));
      break;
    case backToNormal:
      if (auto source = MemberInfo::memberPayStatistics(0)) payfromsorce_ = source;
      stopTryTime();
      setDialState(ZJDialViewState::unaccelerate);
      refreshUpdateBTWithTag(isTry_ ? "立即试用" : "立即加速", MainButtonTags::start);
      showResultTipLB(format2("带宽可由%dM提升至%dM", currentBW_, maxBW_));
      break;
    default:
      break;
  }
}

void RootViewController::refreshWithCanNotUpdate(MainScreenState state) {
  noteScreenState(state);
  stopTryTime();
  if (isShowFinishTryView_) hideFinishTryView();
  using namespace MainScreenStates;
  switch (state) {
    case subAccount:
      // A line that can be raised keeps its normal dial even though the sub-account may not use
      // it.
      setDialState(isCanUpdate_ ? ZJDialViewState::unaccelerate : ZJDialViewState::disable);
      refreshUpdateBTWithTag("立即试用", MainButtonTags::start);
      updateButtonEnable(false);
      showUnabelUpdateviewViewType("抱歉，子账号无法使用", subAccount);
      break;
    case notOnWifi: {
      // The bandwidth result belongs to the network just left, so it is dropped; the button asks
      // the portal again.
      isCanUpdate_ = false;
      std::string text;
      if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() == NotReachable) {
        text = "您目前是无网络状态，请连接至";
      } else {
        text = "当前网络为" + VZTools::getMobileNetType().value_or("3G") + "网络，请连接至";
      }
      showUnabelUpdateviewViewType(text, notOnWifi);
      setDialState(ZJDialViewState::disable);
      refreshUpdateBTWithTag("重新查询", MainButtonTags::queryAgain);
      break;
    }
    case cannotSpeedUp:
      setDialState(ZJDialViewState::disable);
      refreshUpdateBTWithTag("重新查询", MainButtonTags::queryAgain);
      showUnabelUpdateviewViewType("您的宽带不支持提速", cannotSpeedUp);
      break;
    default:
      break;
  }
}

void RootViewController::refreshError520View(const std::optional<std::string>& text) {
  // The general state comes first and the server's text then replaces its default wording; with an
  // empty text the default stays.
  refreshWithCanNotUpdate(MainScreenStates::cannotSpeedUp);
  if (!VZTools::isEmptyString(text)) showUnabelUpdateviewViewType(*text, MainScreenStates::cannotSpeedUp);
}

void RootViewController::showNotryCountView(const std::optional<std::string>& text) {
  // refreshUI sets its own button and text, so the pay button and the message have to follow it.
  refreshUI(MainScreenStates::ready);
  refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
  showResultTipLB(orDefault(text, "您今日试用次数已用完"));
}

// ---------------------------------------------------------------- delayed retries

void RootViewController::scheduleRetry(DelayedRetry RootViewController::*retry, double delay, bool announced,
                                       std::function<void(RootViewController&)> action) {
  // The pointer to member selects bwRetry_ or upgradeRetry_, so both kinds of wait share this
  // code. `announced` means that the caller keeps its busy flag set during the wait; the matching
  // cancel then clears that flag.
  DelayedRetry& r = this->*retry;
  // The number tells an outdated wait from the current one. Say a wait has number 5, a cancel
  // makes it 6 and a new wait 7: when the first comes due, pending is true again, but 5 is not 7
  // and it does nothing.
  const std::uint64_t generation = ++r.generation;  // a newer retry replaces a waiting one
  r.pending = true;
  r.announced = announced;
  std::weak_ptr<RootViewController> weak = weakSelfAs<RootViewController>();
  // The wait runs in the background; the retry acts on the main thread.
  NSObjectX::asyncTaskAfter(
      this,
      [weak, retry, generation, action = std::move(action)] {
        platform::DispatchQueue::main().async([weak, retry, generation, action] {
          auto me = weak.lock();
          if (!me) return;
          DelayedRetry& r = (*me).*retry;
          if (!r.pending || r.generation != generation) return;  // cancelled or replaced
          // Cleared before the action, so that cancelUpgradeRetry, reached through update(), finds
          // no wait to cancel.
          r.pending = false;
          action(*me);
        });
      },
      delay);
}

void RootViewController::cancelBandwidthRetry() {
  // With no retry waiting, isGetBWInfo_ may belong to a request that is still running and must
  // stay as it is.
  if (!bwRetry_.pending) return;
  bwRetry_.pending = false;
  ++bwRetry_.generation;
  if (bwRetry_.announced) isGetBWInfo_ = false;
}

void RootViewController::cancelUpgradeRetry() {
  if (!upgradeRetry_.pending) return;
  upgradeRetry_.pending = false;
  ++upgradeRetry_.generation;
  // Gives back the flag set when the retry was scheduled; left set, it would make update() return
  // at once.
  if (upgradeRetry_.announced) isTriggerUpdate_ = false;
}

// ---------------------------------------------------------------- requests

void RootViewController::queryPortal() {
  cancelBandwidthRetry();
  // Stays set until a reply comes. Meanwhile useShichangkaUpdate refuses cards and
  // onRequestUserInfo leaves the screen to the reply.
  isGetBWInfo_ = true;
  bwOperateRequest_->getPortalInfo();
}

void RootViewController::queryBandwidth() {
  cancelBandwidthRetry();
  bwOperateRequest_->getBandWidth();
  isGetBWInfo_ = true;
}

void RootViewController::update() {
  // One upgrade at a time: this also returns while an announced retry waits, since that keeps the
  // flag set. A wait that was not announced is cancelled instead, so that it does not send a
  // second upgrade later.
  if (isTriggerUpdate_) return;
  cancelUpgradeRetry();
  bwOperateRequest_->update();
  isTriggerUpdate_ = true;
}

void RootViewController::retryUpdateTipMessage(std::int32_t code, const std::optional<std::string>& text) {
  // The first failure brings the count to 1 and waits for one more attempt. The second brings it
  // to 2, shows the message and resets the count. Callers that start a fresh upgrade set it to 0
  // to get their own retry.
  retryUpdate_ += 1;
  if (retryUpdate_ > 1) {
    refreshUI(MainScreenStates::ready);
    showResultTipLB(orDefault(text, "抱歉，网络出现异常"));
    if (ZebqoRequestErrorManager::isNeedRetryError(code)) {
      refreshUpdateBTWithTag("重新加速", MainButtonTags::start);
    } else {
      updateButtonEnable(false);
    }
    retryUpdate_ = 0;
    return;
  }
  // Calls the request directly: isTriggerUpdate_ is set during the wait, so update() would return
  // without sending anything.
  scheduleRetry(&RootViewController::upgradeRetry_, kRetryDelay, true,
                [](RootViewController& me) { me.bwOperateRequest_->update(); });
  isTriggerUpdate_ = true;
}

// ---------------------------------------------------------------- keepalive timer

void RootViewController::initKeepAliveTimer() {
  // The timer is made once and then parked: a fire date in the distant future stops it without
  // destroying it, and openKeepAlive and closeKeepAlive merely move that date. The block holds the
  // controller weakly, because the run loop keeps the timer and would otherwise keep the
  // controller alive too.
  if (keepAliveTimer_) return;
  std::weak_ptr<NSObject> weak = self();
  keepAliveTimer_ = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(kKeepAliveInterval, true, [weak](NSTimer&) {
    if (auto me = cast<RootViewController>(weak.lock())) me->sendKeepAlive();
  });
  keepAliveTimer_->setFireDate(NSDate::distantFuture());
}

void RootViewController::openKeepAlive() {
  isUpdated_ = true;
  initKeepAliveTimer();
  // A date in the past makes the timer fire at once, so the first keepalive goes out without
  // waiting for the interval.
  keepAliveTimer_->setFireDate(NSDate::distantPast());
  VZTools::remberUpdateStartTime();
}

void RootViewController::closeKeepAlive() {
  // Ends the upgraded state as a whole, not just the timer. Clearing isTriggerUpdate_ matters to
  // callers that go on to update(), which would otherwise return. isChangeNet_, the trial
  // countdown and waiting retries are left to the caller.
  isUpdated_ = false;
  isSelfUpdate_ = false;
  changNetRetryUpdate_ = 0;
  isTriggerUpdate_ = false;
  if (keepAliveTimer_) keepAliveTimer_->setFireDate(NSDate::distantFuture());
  VZTools::remberUpdateEndTime();
}

void RootViewController::sendKeepAlive() { bwOperateRequest_->keepAlive(); }

void RootViewController::deallocRootViewTimer() {
  // The trial's end stays where it is: the countdown resumes from it on becoming active.
  if (tryTimer_ && tryTimer_->isValid()) tryTimer_->invalidate();
  tryTimer_ = nullptr;
  if (keepAliveTimer_ && keepAliveTimer_->isValid()) keepAliveTimer_->invalidate();
  // The null pointer is what applicationDidBecomeActive looks for: a timer that is parked but
  // still exists tells it that nothing was taken down.
  keepAliveTimer_ = nullptr;
}

void RootViewController::applicationDidBecomeActive(const std::shared_ptr<NSNotification>&) {
  if (!isUpdated_ || keepAliveTimer_) return;
  // If the trial ran out in the meantime, resumeTrytime has already shown its end and closed the
  // keepalive, which must not start again.
  if (trialEnd_ && !tryTimer_ && !resumeTrytime()) return;
  initKeepAliveTimer();
  keepAliveTimer_->setFireDate(NSDate::distantPast());
}

// ---------------------------------------------------------------- trial countdown

void RootViewController::startTrytime() {
  if (tryTimer_) tryTimer_->invalidate();
  tryTimer_ = nullptr;
  // Less than a second of trial cannot be counted down; the keepalive just opened by refreshUI is
  // closed again.
  if (trytime_ < 1) {
    refreshUpdateBTWithTag("立即试用", MainButtonTags::start);
    closeKeepAlive();
    return;
  }
  tryCount_ -= 1;
  showResultTipLB("试用倒计时：");
  // The end is kept as a point in time, so the countdown can be rebuilt correctly after its timer
  // was removed.
  trialEnd_ = NSDate::date()->timeIntervalSinceReferenceDate() + trytime_;
  scheduleTryTimer(1.0);
  // Ticks at once so that the full time is seen: with 1800 seconds the label shows "00:30:00" now
  // and 1799 is left for the next tick. Firing a repeating timer by hand does not move its
  // schedule.
  tryTimer_->fire();
}

void RootViewController::scheduleTryTimer(double firstTick) {
  std::weak_ptr<NSObject> weak = self();
  tryTimer_ = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0, true, [weak](NSTimer&) {
    if (auto me = cast<RootViewController>(weak.lock())) me->setTryTime();
  });
  // A different first delay puts a resumed countdown back on its old second marks; after it the
  // timer repeats each second.
  if (firstTick != 1.0) tryTimer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(firstTick));
}

bool RootViewController::resumeTrytime() {
  // Needs trialEnd_ to be set, which the caller checks. With 100.3 s left, 101 is shown now and
  // the next tick comes after 100.3 - 101 + 1 = 0.3 s, exactly when 100 s are left. The small
  // subtraction keeps a rounding error just above 100 from being shown as 101.
  const double left = *trialEnd_ - NSDate::date()->timeIntervalSinceReferenceDate();
  // The second shown now is the one that began at or before this moment: the ticks stay on the
  // grid the countdown started on.
  const double shown = std::ceil(left - 1e-6);
  if (shown < 1) {
    trytime_ = 0;
    setTryTime();  // the trial-over path
    return false;
  }
  trytime_ = static_cast<std::int32_t>(shown);
  setTryTime();
  scheduleTryTimer(left - shown + 1);
  return true;
}

void RootViewController::stopTryTime() {
  if (tryTimer_ && tryTimer_->isValid()) tryTimer_->invalidate();
  tryTimer_ = nullptr;
  // Forgetting the end is what separates a stop from deallocRootViewTimer: a stopped countdown is
  // not resumed.
  trialEnd_.reset();
}

void RootViewController::setTryTime() {
  // Shows the current second, then counts down: 3725 is shown as "01:02:05". The label's text is
  // set directly, so it keeps the yellow that showResultTipLB chose at the start.
  const std::int32_t t = trytime_;
  if (resultTipLb)
    resultTipLb->setText("试用倒计时：" + countdownPart(t / 3600) + ":" + countdownPart((t % 3600) / 60) + ":" +
                         countdownPart(t % 60));
  // The order matters: the keepalive is closed first, refreshUI then stops this timer in the
  // middle of its own tick, and the trial-end view comes last because refreshUI would take it
  // down.
  if (t == 0) {
    if (auto source = MemberInfo::memberPayStatistics(2)) payfromsorce_ = source;
    noticeSpeedChange(2, true);
    closeKeepAlive();
    refreshUI(MainScreenStates::backToNormal);
    showFinishTryView();
  }
  // After the end this leaves -1. onUpgradeWithResultInfo takes zero or less as a trial that is
  // over and undoes a late upgrade.
  trytime_ -= 1;
}

// ---------------------------------------------------------------- notifications

void RootViewController::noticeSpeedChange(std::int32_t type, bool remember) {
  auto notice = MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(type, currentBW_, maxBW_);
  auto message = notice ? cast<NSString>(notice->objectForKey("message")) : nullptr;
  // The remembered text decides, when a waiting notice comes due, whether it still holds. If there
  // is no message it is cleared, and notices already waiting are then dropped. A stop by the user
  // passes false and leaves the remembered text alone.
  if (remember) pushMessage_ = message ? std::optional<std::string>(message->str()) : std::nullopt;
  if (!notice) return;
  auto info = NSMutableDictionary::make();
  if (Id source = notice->objectForKey("notiypaysouce")) info->setObjectForKey(source, "paysource");
  pushLocalNotifyFireTimeUserInfo(message ? message->str() : "", 60, info);
}

void RootViewController::pushLocalNotifyFireTimeUserInfo(const std::string& text, std::int32_t fireTime,
                                                         const std::shared_ptr<NSDictionary>& userInfo) {
  std::weak_ptr<NSObject> weak = self();
  NSObjectX::asyncTaskAfter(
      this,
      [weak, text, userInfo] {
        // The remembered text belongs to the main thread.
        platform::DispatchQueue::main().async([weak, text, userInfo] {
          auto me = cast<RootViewController>(weak.lock());
          if (!me) return;
          const std::string remembered = me->pushMessage_.value_or("");
          // A notice is delivered if its text is still the remembered one. An "已提升至" text also
          // passes when an "已回落至" text has replaced it meanwhile, so after a short trial the user
          // gets both the rise and the fall. Other replaced notices are dropped.
          const bool current = me->pushMessage_ && text == *me->pushMessage_;
          const bool raiseAfterFall = text.find("已提升至") != std::string::npos &&
                                      remembered.find("已回落至") != std::string::npos;
          if (current || raiseAfterFall) VZTools::pushNotifyUserInfo(text, userInfo);
        });
      },
      fireTime);
}

// ---------------------------------------------------------------- portal replies

void RootViewController::onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>& info) {
  isGetBWInfo_ = false;
  // The network is read again here because it may have changed while the query was running.
  const std::int32_t status = ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus();
  if (status != ReachableViaWiFi) {
    refreshWithCanNotUpdate(MainScreenStates::notOnWifi);
    return;
  }
  // A missing reply counts as a failure, like a non-zero code.
  if (info && info->errorCode == 0) {
    queryBandwidth();
    return;
  }
  refreshWithCanNotUpdate(signedInSubAccount(*member_) ? MainScreenStates::subAccount : MainScreenStates::cannotSpeedUp);
}

void RootViewController::onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>& info) {
  // Worked out anew for each reply, since it decides below whether to wait for a tap or upgrade at
  // once. A null reply leaves the screen as it is, with upgrades barred.
  isTry_ = MemberInfo::isTryUser();
  isGetBWInfo_ = false;
  isCanUpdate_ = false;
  if (!info) return;
  if (signedInSubAccount(*member_)) {
    refreshWithCanNotUpdate(MainScreenStates::subAccount);
    return;
  }
  if (info->errorCode == 520) {
    refreshError520View(info->richmessage);
    return;
  }
  if (info->errorCode != 0) {
    retryGetBW_ += 1;  // a success does not reset it
    // The first failure schedules one more query; the next gives up, shows the server's text or
    // the default, and starts the count again.
    if (retryGetBW_ > 1) {
      refreshWithCanNotUpdate(MainScreenStates::cannotSpeedUp);
      refreshUpdateBTWithTag("重新查询", MainButtonTags::queryAgain);
      showResultTipLB(orDefault(info->richmessage, "抱歉，服务器繁忙，请稍后再试"));
      retryGetBW_ = 0;
    } else {
      scheduleRetry(&RootViewController::bwRetry_, kRetryDelay, true,
                    [](RootViewController& me) { me.bwOperateRequest_->getBandWidth(); });
      // The query counts as running during the wait too; cancelBandwidthRetry takes the flag back.
      isGetBWInfo_ = true;
    }
    return;
  }
  isCanUpdate_ = info->canUpgrade;
  if (!isCanUpdate_) {
    refreshWithCanNotUpdate(MainScreenStates::cannotSpeedUp);
    if (!isEmpty(info->richmessage)) showResultTipLB(*info->richmessage);
    return;
  }
  // 102400 gives 100 M. Anything below 1024, or a missing part of the reply, becomes 0 and is
  // replaced below.
  currentBW_ = (info->bandwidth ? info->bandwidth->downstream : 0) / 1024;
  maxBW_ = (info->maxbandwidth ? info->maxbandwidth->downstream : 0) / 1024;
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Stored only as a pair, so that a reply with one zero does not overwrite good values.
  if (currentBW_ != 0 && maxBW_ != 0) {
    defaults->setIntegerForKey(currentBW_, kCurrentBW);
    defaults->setIntegerForKey(maxBW_, kMaxBW);
  }
  // Each speed is taken from the reply, then from user defaults, then from a fixed value.
  // integerForKey gives 0 for a missing key, so a first run with an empty reply ends at 4 M and 30
  // M. For the maximum, 2 or less also counts as missing.
  if (currentBW_ == 0) {
    currentBW_ = static_cast<std::int32_t>(defaults->integerForKey(kCurrentBW));
    if (currentBW_ == 0) {
      currentBW_ = 4;
      defaults->setIntegerForKey(4, kCurrentBW);
    }
  }
  if (maxBW_ <= 2) {
    maxBW_ = static_cast<std::int32_t>(defaults->integerForKey(kMaxBW));
    if (maxBW_ <= 2) {
      maxBW_ = 30;
      defaults->setIntegerForKey(30, kMaxBW);
    }
  }
  if (dialView) {
    dialView->setOperator(info->serviceProvider_name.value_or(""));
    dialView->setOriginSpeedMaxSpeed(currentBW_, maxBW_);
  }
  // A trial user decides with the start button; a member's upgrade begins right here.
  if (isTry_) {
    refreshUI(MainScreenStates::ready);
  } else {
    update();
    refreshUI(MainScreenStates::upgrading);
    retryUpdate_ = 0;
  }
}

void RootViewController::onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>& info) {
  // -1 stands for "not known", which useShichangkaUpdate lets through, whereas 0 is a definite
  // "none left".
  tryCount_ = -1;
  if (!info) return;
  const std::int32_t code = info->errorCode;
  if (code == 520) return refreshError520View(info->richmessage);
  if (code == 508) return showNotryCountView(info->richmessage);
  if (code == 0) {
    tryCount_ = info->number_of_try;
    if (tryCount_ > 0) {
      update();
      retryUpdate_ = 0;
      // Minutes to seconds: 30 becomes 1800. It has to be set before the upgrade's reply is
      // handled, because a value of zero or less there means an ended trial.
      trytime_ = info->try_duration * 60;
    } else {
      showNotryCountView(info->richmessage);
    }
    return;
  }
  refreshUI(MainScreenStates::ready);
  // Errors come in three kinds: those with a tip show it and disable the button, those worth a
  // retry offer "重新加速", and the rest show the message with the button disabled.
  if (auto tip = ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(info->richmessage, code)) {
    showResultTipLB(*tip);
    updateButtonEnable(false);
    return;
  }
  showResultTipLB(orDefault(info->richmessage, "当前带宽无法提速"));
  if (ZebqoRequestErrorManager::isNeedRetryError(code)) {
    refreshUpdateBTWithTag("重新加速", MainButtonTags::start);
  } else {
    updateButtonEnable(false);
  }
}

void RootViewController::removeUsedDurationCard() {
  // Passes the position together with the record saved when the card was chosen, so the list may
  // have changed in between. The record is used once and dropped.
  DurationCardList::removeUsedCard(shichangkaIndex_, shichangkaRecord_);
  shichangkaRecord_ = nullptr;
}

void RootViewController::onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>& info) {
  // Cleared before the null test; otherwise an empty reply would block every later update().
  isTriggerUpdate_ = false;
  if (!info) return;
  const std::int32_t code = info->errorCode;
  // The trial ended while the upgrade was under way, so the line is brought back down at once.
  if (isTry_ && trytime_ <= 0) {
    bwOperateRequest_->recover();
    return;
  }
  // The reply to an upgrade sent again after a network change. It leaves the screen alone: success
  // sets the step to 2, after which keepalive replies are handled normally, while a failure waits
  // kChangeNetRetryDelay and starts afresh. That wait is not announced, so an ordinary update()
  // may replace it.
  if (isChangeNet_ && changNetRetryUpdate_ == 1) {
    if (code != 0) {
      scheduleRetry(&RootViewController::upgradeRetry_, kChangeNetRetryDelay, false, [](RootViewController& me) {
        me.closeKeepAlive();
        me.update();
      });
    } else {
      changNetRetryUpdate_ = 2;
    }
    return;
  }
  // Both flags describe the last reply, so they are cleared here and set again only by codes 812
  // and 722.
  isShowOtherUpdate_ = false;
  isUnbundling_ = false;
  switch (code) {
    case 0:
      // Set before refreshUI, whose upgraded state reads it to choose between the countdown, the
      // success line and a disabled button.
      isSelfUpdate_ = true;
      refreshUI(MainScreenStates::upgraded);
      noticeSpeedChange(1, true);
      // The chosen card is used up here, after a successful upgrade, and not when it is picked.
      if (isUseShichangka_) {
        isUseShichangka_ = false;
        useShichangkaCount_ += 1;
        removeUsedDurationCard();
        ReportManager::sharedInstance()->report(131);
      }
      break;
    case 508:
      showNotryCountView(info->richmessage);
      break;
    case 520:
      refreshError520View(info->richmessage);
      break;
    case 722:
      if (isTry_) break;
      refreshUI(MainScreenStates::ready);
      showResultTipLB(orDefault(info->richmessage, "抱歉，您的账号已绑定其他宽带！无法提速"));
      updateButtonEnable(false);
      // Lets onUnbundlingResult react; without this flag it ignores the notification.
      isUnbundling_ = true;
      break;
    case 812:
      // The line was already raised elsewhere. isSelfUpdate_ is not set, and the next successful
      // keepalive names the client that did it.
      isShowOtherUpdate_ = true;
      refreshUI(MainScreenStates::upgraded);
      showResultTipLB(info->richmessage.value_or(""));
      break;
    default:
      if (auto tip = ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(info->richmessage, code)) {
        refreshUI(MainScreenStates::ready);
        showResultTipLB(*tip);
        updateButtonEnable(false);
      } else {
        retryUpdateTipMessage(code, info->richmessage);
      }
      break;
  }
}

void RootViewController::onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>& info) {
  if (!info) return;
  const std::int32_t code = info->errorCode;
  // After a network change the steps are: 0, the first failed keepalive sends a new upgrade; 1,
  // that upgrade is under way and keepalive replies are ignored; 2, it succeeded and replies are
  // handled below again. Successful replies in step 0 change nothing, as the old upgrade still
  // holds.
  if (isChangeNet_ && changNetRetryUpdate_ <= 1) {
    if (code != 0 && changNetRetryUpdate_ == 0) {
      changNetRetryUpdate_ = 1;
      update();
    }
    return;
  }
  switch (code) {
    case 0:
      if (isShowOtherUpdate_) {
        auto name = VZTools::operateUpdateClientType(info->updateClientType);
        char text[256];
        std::snprintf(text, sizeof text, "您已在%s上为此宽带加速!", orDefault(name, "其他端").c_str());
        showResultTipLB(text);
        isShowOtherUpdate_ = false;
      }
      break;
    case 513:
      // Closing first also clears isTriggerUpdate_, so the member's update() below is really sent.
      // A trial user goes back to the ready screen and has to start again by hand.
      closeKeepAlive();
      if (isTry_) {
        refreshUI(MainScreenStates::ready);
        YJPrivateTools::showPromptBox("试用加速失败，请重试");
      } else {
        update();
      }
      break;
    case 520:
      closeKeepAlive();
      refreshError520View(info->richmessage);
      break;
    case 704:
      closeKeepAlive();
      refreshUI(MainScreenStates::ready);
      showResultTipLB(orDefault(info->richmessage, "用户试用时间已用完"));
      refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
      break;
    case 708:
      closeKeepAlive();
      refreshUI(MainScreenStates::ready);
      showResultTipLB(orDefault(info->richmessage, "账号在其他地方登录， 请重新登录"));
      updateButtonEnable(false);
      break;
    default: {
      // The test uses the count before this failure: the first two (0 and 1) are let pass and the
      // third (2) closes the keepalive. A success does not reset the count, so the failures need
      // not follow each other.
      const std::int32_t old = retryKeepAlive_;
      retryKeepAlive_ += 1;
      if (old < 2) break;
      closeKeepAlive();
      // Restarts are allowed while the count is 0 to 3, which makes four; after that the message
      // is shown instead.
      if (dayReTryKeepAlive_ > 3) {
        refreshUI(MainScreenStates::ready);
        if (!isEmpty(info->richmessage)) showResultTipLB(*info->richmessage);
        if (ZebqoRequestErrorManager::isNeedRetryError(code)) {
          refreshUpdateBTWithTag("重新加速", MainButtonTags::start);
        } else {
          updateButtonEnable(false);
        }
      } else {
        // The restart counts once it is sent: a cancelled one leaves the count as it was.
        scheduleRetry(&RootViewController::upgradeRetry_, kRetryDelay, false, [](RootViewController& me) {
          // Another upgrade has begun during the wait, so this restart is neither sent nor
          // counted.
          if (me.isTriggerUpdate_) return;
          me.update();
          me.dayReTryKeepAlive_ += 1;
        });
      }
      retryKeepAlive_ = 0;
      break;
    }
  }
}

void RootViewController::onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>&) {
  // For a sub-account, onRequestUserInfo has already closed the keepalive and set the screen,
  // which this reply must not overwrite.
  if (signedInSubAccount(*member_)) return;
  closeKeepAlive();
  isChangeNet_ = false;
  // Second half of the change from trial to member: once the line is back to normal it is raised
  // again. closeKeepAlive above has cleared isTriggerUpdate_, without which update() might do
  // nothing.
  if (isChangeUpdate_) {
    isChangeUpdate_ = false;
    refreshUI(MainScreenStates::upgrading);
    update();
    retryUpdate_ = 0;
  } else {
    refreshUI(MainScreenStates::backToNormal);
  }
}

// ---------------------------------------------------------------- the main button and duration cards

void RootViewController::onUpdateButton(const Id& sender) {
  auto reports = ReportManager::sharedInstance();
  reports->report(104);
  auto button = cast<UIView>(sender);
  // The tag that refreshUpdateBTWithTag gave the button decides the action, not its title. A
  // sender that is no view falls back to the button's own tag.
  const std::int64_t tag = button ? button->tag() : (updateButton ? updateButton->tag() : 0);
  switch (tag) {
    case MainButtonTags::start:
      reports->report(isTry_ ? 143 : 144);
      if (!onWifi()) {
        refreshWithCanNotUpdate(MainScreenStates::notOnWifi);
      } else if (isCanUpdate_) {
        refreshUI(MainScreenStates::upgrading);
        // A trial first asks how many tries and minutes are left; onTryQueryWithResultInfo then
        // sends the upgrade.
        if (isTry_) {
          bwOperateRequest_->queryTryInfo();
        } else {
          update();
          retryUpdate_ = 0;
        }
      } else {
        YJPrivateTools::showPromptBox("当前网络不支持加速");
      }
      break;
    case MainButtonTags::stop:
      // A stop makes every waiting retry pointless.
      cancelUpgradeRetry();
      cancelBandwidthRetry();
      // Shown while the request runs; onRecoverWithResultInfo completes the change to back to
      // normal.
      refreshUI(MainScreenStates::fallingBack);
      bwOperateRequest_->recover();
      reports->report(139);
      noticeSpeedChange(2, false);
      break;
    case MainButtonTags::queryAgain:
      reports->report(142);
      refreshUI(MainScreenStates::querying);
      queryPortal();
      break;
    case MainButtonTags::pay:
      // Taken right before pushPayView, which reads payfromsorce_ for the purchase screen.
      payfromsorce_ = MemberInfo::buttonMemberPayStatistics();
      if (isRenew_) {
        reports->report(114);
        reports->report(146);
      } else {
        reports->report(isUpgradeUser_ ? 113 : 112);
        reports->report(145);
      }
      pushPayView(true);
      break;
    default:
      break;
  }
}

void RootViewController::useShichangkaUpdate(std::int64_t index) {
  if (signedInSubAccount(*member_)) {
    YJPrivateTools::showPromptBox("子账号,不支持提速!");
    return;
  }
  // A query, an upgrade or an announced retry is under way, so the tap is dropped without a
  // prompt.
  if (isGetBWInfo_ || isTriggerUpdate_) return;
  if (!isCanUpdate_) {
    YJPrivateTools::showPromptBox("宽带不支持提速!");
    return;
  }
  if (isUpdated_) {
    YJPrivateTools::showPromptBox("宽带已提速,请稍后再试用!");
    return;
  }
  if (isTry_ && tryCount_ == 0) {
    YJPrivateTools::showPromptBox("当天使用次数已用完");
    return;
  }
  shichangkaIndex_ = index;
  // The card as it is now, so that the one removed after the upgrade is the one chosen.
  shichangkaRecord_ = DurationCardList::cardAtIndex(index);
  refreshUI(MainScreenStates::upgrading);
  isUseShichangka_ = true;
  if (isTry_) {
    // From here a card follows the same path as the start button; isUseShichangka_ makes the
    // successful upgrade remove it.
    bwOperateRequest_->queryTryInfo();
  } else {
    update();
    retryUpdate_ = 0;
  }
}

// ---------------------------------------------------------------- sign-in, user information, network, unbinding

void RootViewController::onLoginToDorvikAccountWithResult(const Id& error) {
  if (!error) return;
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The mark under kPay replaces the error's own text with a request to sign in again. It is
  // removed at once, so it affects one failure only.
  if (defaults->objectForKey(kPay)) {
    YJPrivateTools::showPromptBox("请重新登录");
    defaults->removeObjectForKey(kPay);
    return;
  }
  auto e = cast<NSError>(error);
  YJPrivateTools::showPromptBox(e ? e->localizedDescription() : "");
}

void RootViewController::onLogout(const Id& type) {
  // Retries for the user who left are pointless now.
  cancelUpgradeRetry();
  cancelBandwidthRetry();
  YJPrivateTools::showPromptBox(platform::integerValue(type) == 1 ? "账号在其他地方已登录，重新登录" : "已退出登录");
  refreshAvatorImage();
  isUpgradeUser_ = false;
  isRenew_ = false;
  // A running trial goes on after sign-out. Only the title changes; the tag is still pay, and a
  // tap goes through pushPayView.
  if (isTry_ && isUpdated_) {
    if (updateButton) updateButton->setTitleForState(VZTools::isPaySwitch() ? "立即登录" : "立即开通", UIControlStateNormal);
    return;
  }
  // Signed out means trial user. A member's upgrade made by this app cannot go on, so it is
  // undone, and the reply in onRecoverWithResultInfo finishes the screen.
  isTry_ = true;
  if (isSelfUpdate_) {
    closeKeepAlive();
    bwOperateRequest_->recover();
    refreshUI(MainScreenStates::fallingBack);
    return;
  }
  if (isUpdated_) closeKeepAlive();
  if (isCanUpdate_) {
    // The trial-end view stays up: refreshUI would take it down, so only the button is changed.
    if (isShowFinishTryView_) {
      refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
    } else {
      refreshUI(MainScreenStates::ready);
    }
  } else {
    refreshWithCanNotUpdate(onWifi() ? MainScreenStates::cannotSpeedUp : MainScreenStates::notOnWifi);
  }
}

void RootViewController::onRequestUserInfo() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto renew = RemindMemberRenewManager::sharedInstance();
  // With the mark set, the user information follows a purchase: the renewal reminder is ended and
  // no welcome is shown. Without it this is a normal sign-in, which starts a reminder check.
  if (defaults->objectForKey(kPay)) {
    if (renew->isRemind()) renew->finishMemberRenew();
    defaults->removeObjectForKey(kPay);
  } else {
    YJPrivateTools::showPromptBox("登录成功，您是" + MemberInfo::memberType());
    defaults->removeObjectForKey(kPay);
    renew->remindMemberRenew();
  }
  MemberInfo::writeMemberInfo();
  refreshAvatorImage();

  // The old value is needed further down to notice that a trial user has become a member.
  const bool wasTry = isTry_;
  isTry_ = MemberInfo::isTryUser();
  isRenew_ = MemberInfo::isRenewUser();
  isUpgradeUser_ = MemberInfo::isUpgradeUser();

  if (signedInSubAccount(*member_)) {
    if (isUpdated_) {
      // Undoes only what this app raised; an upgrade made elsewhere is left alone and just the
      // keepalive ends.
      if (isSelfUpdate_) bwOperateRequest_->recover();
      closeKeepAlive();
    }
    refreshWithCanNotUpdate(MainScreenStates::subAccount);
    return;
  }
  if (isSelfUpdate_) {
    if (isTry_) {
      refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
    } else if (wasTry) {
      // Bought during a trial: back to normal, then up again as a member.
      bwOperateRequest_->recover();
      refreshUI(MainScreenStates::fallingBack);
      isChangeUpdate_ = true;
    }
    return;
  }
  if (isCanUpdate_) {
    if (!isTry_) {
      if (!isTriggerUpdate_) {
        refreshUI(MainScreenStates::upgrading);
        update();
        retryUpdate_ = 0;
      }
    } else if (isUpdated_ || isShowFinishTryView_) {
      refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
    } else {
      refreshUI(MainScreenStates::ready);
    }
    return;
  }
  if (onWifi()) {
    // While a query is running its reply will set the screen, so nothing is shown in advance.
    if (!isGetBWInfo_) refreshWithCanNotUpdate(MainScreenStates::cannotSpeedUp);
  } else {
    refreshWithCanNotUpdate(MainScreenStates::notOnWifi);
  }
}

void RootViewController::onCurrentReachabilityStatusChanged(std::int32_t status) {
  if (isSelfUpdate_) {
    isChangeNet_ = true;  // the next failed keepalive upgrades again
    return;
  }
  isChangeNet_ = false;
  if (isUpdated_) closeKeepAlive();
  // Back on Wi-Fi the line may be a different one, so the chain starts again at the portal.
  if (status == ReachableViaWiFi) {
    refreshUI(MainScreenStates::querying);
    queryPortal();
  } else {
    refreshWithCanNotUpdate(MainScreenStates::notOnWifi);
  }
}

void RootViewController::onUnbundlingResult(const std::shared_ptr<NSNotification>& notification) {
  // Counts only after an upgrade was refused with code 722.
  if (!isUnbundling_ || !notification) return;
  auto message = cast<NSDictionary>(notification->object());
  Id code = message ? message->objectForKey("errorCode") : nullptr;
  // Only a code that is the number 0 or the text "0" is an unbinding.
  auto number = cast<NSNumber>(code);
  auto text = cast<NSString>(code);
  // A boolean is an NSNumber as well, and false would read as 0, hence the isBool test.
  const bool unbound = (number && !number->isBool() && number->doubleValue() == 0) || (text && text->str() == "0");
  if (unbound) refreshUI(MainScreenStates::ready);
}

// ---------------------------------------------------------------- display operations

void RootViewController::showOperateTipLB(const std::string& text) {
  if (!hasViews()) return;
  operateTipLB->setText(text);
  operateTipLB->setHidden(false);
  updateButton->setHidden(true);
  successView->setHidden(true);
  unableUpdateTipView->setHidden(true);
  resultTipLb->setHidden(true);
}

void RootViewController::showResultTipLB(const std::string& text) {
  if (!hasViews()) return;
  resultTipLb->setText(text);
  // rfind with position 0 is a "starts with" test: countdown texts are yellow, all others white.
  resultTipLb->setTextColor(text.rfind("试用倒计时", 0) == 0 ? UIColorX::colorWithHexString(kYellow)
                                                             : UIColor::whiteColor());
  resultTipLb->setHidden(false);
  unableUpdateTipView->setHidden(true);
  operateTipLB->setHidden(true);
  successView->setHidden(true);
}

void RootViewController::showUnabelUpdateviewViewType(const std::string& text, MainScreenState viewType) {
  if (!hasViews()) return;
  const bool wifi = viewType == MainScreenStates::notOnWifi;
  const std::string link = wifi ? kWifiLink : kDetailLink;
  // The Wi-Fi texts end in "请连接至", so the link follows directly; the others need a comma before
  // it.
  unableLabel_->setText(wifi ? text + link : text + "，" + link);
  introduceButton->setTag(wifi ? TipLinkTags::wifiSettings : TipLinkTags::usageInstructions);

  // The label is as wide as its text, centred; the link is its last part.
  const CGFloat width = unableUpdateTipView->bounds().size.width;
  // Limited to the view's width, because a longer text would give the label a negative x.
  const CGFloat textW = std::min(width, textWidth(unableLabel_->text(), unableLabel_->font()));
  const CGFloat linkW = std::min(textW, textWidth(link, unableLabel_->font()));
  // With a view 375 wide, a text of 240 and a link of 64, the label starts at 67.5 and the
  // underline and button at 67.5 + 240 - 64 = 243.5.
  const CGFloat labelX = (width - textW) / 2;
  unableLabel_->setFrame(CGRectMake(labelX, 0, textW, 20));
  unableUnderline_->setFrame(CGRectMake(labelX + textW - linkW, 20, linkW, 1));
  introduceButton->setFrame(CGRectMake(labelX + textW - linkW, 0, linkW, 22));

  unableUpdateTipView->setHidden(false);
  operateTipLB->setHidden(true);
  resultTipLb->setHidden(true);
  successView->setHidden(true);
}

void RootViewController::refreshUpdateBTWithTag(const std::string& title, std::int64_t tag) {
  if (!hasViews()) return;
  updateButton->setHidden(false);
  updateButton->setTitleForState(title, UIControlStateNormal);
  updateButton->setTag(tag);
  // Enables the button each time, so a caller that wants it disabled has to call
  // updateButtonEnable(false) afterwards.
  updateButtonEnable(true);
  std::shared_ptr<UIColor> background, titleColor;
  if (tag == MainButtonTags::pay) {
    background = UIColorX::colorWithHexString("fdff49");
    titleColor = UIColorX::colorWithHexString("bc3500");
  } else if (tag == MainButtonTags::start) {
    background = UIColorX::colorWithHexString("79d440");
    titleColor = UIColor::whiteColor();
  } else {
    background = UIColor::whiteColor();
    titleColor = UIColorX::colorWithHexString("105586");
  }
  UIButtonX::setBackgroundColorForState(*updateButton, background, UIControlStateNormal);
  updateButton->setTitleColorForState(titleColor, UIControlStateNormal);
}

void RootViewController::updateButtonEnable(bool enabled) {
  if (!hasViews()) return;
  updateButton->setEnabled(enabled);
  updateButton->setAlpha(enabled ? 1.0 : 0.6);
}

void RootViewController::showSusseccView() {
  if (!hasViews()) return;
  auto label = cast<UILabel>(successView->viewWithTag(1001));
  label->setText(format2("当前宽带已由%dM提升至%dM", currentBW_, maxBW_));
  const CGFloat textW = textWidth(label->text(), label->font());
  label->setFrame(CGRectMake(26, 0, textW, 21));
  const CGFloat width = textW + 26;
  successView->setFrame(CGRectMake((view()->bounds().size.width - width) / 2, successView->frame().origin.y, width, 21));
  successView->setHidden(false);
  unableUpdateTipView->setHidden(true);
  operateTipLB->setHidden(true);
  resultTipLb->setHidden(true);
}

void RootViewController::showFinishTryView() {
  if (!hasViews()) return;
  view()->setBackgroundColor(trialEndBackground());
  char text[128];
  // currentBW_ is the normal speed of the line, not the raised one, so it is what the line falls
  // back to.
  std::snprintf(text, sizeof text, "试用结束，非提速会员，带宽回落至%dM", currentBW_);
  showResultTipLB(text);
  refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
  finishTryView->setMaxSpeedMinSpeed(maxBW_, currentBW_);
  dialView->setHidden(true);
  finishTryView->setHidden(false);
  finishTryView->stroke();
  // refreshUI and refreshWithCanNotUpdate read this flag to restore the dial and the background
  // before they draw another state.
  isShowFinishTryView_ = true;
}

void RootViewController::hideFinishTryView() {
  if (!hasViews()) return;
  view()->setBackgroundColor(normalBackground());
  isShowFinishTryView_ = false;
  finishTryView->setHidden(true);
  dialView->setHidden(false);
}

void RootViewController::refreshAvatorImage() {
  MainScreenParts::refreshAvatar(this, avatarButton, member_->isLogined() ? member_->pictureUrl() : std::nullopt);
}

std::string RootViewController::payButtonTitle() const {
  // Upgrade is tested before renewal, so it wins if both apply. "立即登录" appears under the same
  // condition that makes pushPayView open the sign-in screen.
  if (isUpgradeUser_) return "立即升级";
  if (isRenew_) return "立即续费";
  if (VZTools::isPaySwitch()) return member_->isLogined() ? "立即开通" : "立即登录";
  return "立即开通";
}

// ---------------------------------------------------------------- entries

void RootViewController::onPressAvatarBT(const Id&) {
  ReportManager::sharedInstance()->report(133);
  sliderView->showInSuperVC(selfAs<UIViewController>());
}

void RootViewController::onPressMeasureNet() {
  if (auto n = nav()) n->pushViewControllerAnimated(std::make_shared<MeasurNetViewController>(), true);
}

void RootViewController::onPressTipBT(const Id& sender) {
  auto button = cast<UIView>(sender);
  // showUnabelUpdateviewViewType sets this tag along with the link text, so the tap goes where the
  // words say.
  const std::int64_t tag = button ? button->tag() : introduceButton->tag();
  if (tag == TipLinkTags::usageInstructions) {
    if (auto n = nav()) n->pushViewControllerAnimated(std::make_shared<KnowUseInfoViewController>(), true);
    ReportManager::sharedInstance()->report(141);
  } else if (tag == TipLinkTags::wifiSettings) {
    MainScreenParts::openWifiSettingsOrPrompt("请到WIFI设置界面，正确的连接WIFI");
  } else if (tag == TipLinkTags::unbinding) {
    if (auto n = nav())
      n->pushViewControllerAnimated(std::make_shared<UnbundingViewController>("zbqs_ios_unbundling01"), true);
  }
}

void RootViewController::pushPayView(bool isBuy) {
  if (signedInSubAccount(*member_)) {
    YJPrivateTools::showPromptBox("子账户不支持购买会员");
    return;
  }
  // With the pay switch on, a purchase needs an account: the sign-in screen comes first and is
  // told through setIsBuy what the user was about to do.
  if (VZTools::isPaySwitch() && !member_->isLogined()) {
    auto login = std::make_shared<LoginViewController>();
    login->setIsBuy(isBuy);
    if (auto n = nav()) n->pushViewControllerAnimated(login, true);
    return;
  }
  const auto kind = PurchaseScreenSupport::purchaseScreenFor(*member_, kSuspendedMemberPrompt);
  if (kind == PurchaseScreen::None) return;
  if (auto n = nav())
    n->pushViewControllerAnimated(PurchaseScreenSupport::makePurchaseScreen(kind, payfromsorce_.value_or("")), true);
}

void RootViewController::buyMemberOperateByName(const Id& paySource) {
  auto text = cast<NSString>(paySource);
  buyMemberOperate(text ? std::optional<std::string>(text->str()) : std::nullopt);
}

void RootViewController::pushPayViewFromControl(const Id& sender) {
  // A number carries its own answer; any other sender, such as a tapped control, counts as true,
  // and null as false.
  if (auto number = cast<NSNumber>(sender)) return pushPayView(number->boolValue());
  pushPayView(sender != nullptr);
}

void RootViewController::buyMemberOperate(const std::optional<std::string>& paySource) {
  // The overlays go first, even when the checks below end the call without a purchase screen.
  dismissSupernatantView();
  if (!paySource || !member_->isLogined()) return;
  if (member_->isSubAccount()) {
    YJPrivateTools::showPromptBox("子账户不支持购买会员");
    return;
  }
  const auto kind = PurchaseScreenSupport::purchaseScreenFor(*member_, kSuspendedMemberPrompt, false);
  if (kind == PurchaseScreen::None) return;
  auto n = nav();
  if (!n) return;
  auto top = n->topViewController();
  // If the matching purchase screen is already on top, it is asked to refresh its price for the
  // new pay source, which avoids stacking a second one.
  const bool onTop = top && ((kind == PurchaseScreen::ThirdPay && cast<ThirdPayViewController>(top)) ||
                             (kind == PurchaseScreen::MemberPay && cast<MemberPayViewController>(top)));
  if (onTop) {
    // Either purchase screen answers it.
    top->performSelector("refreshPrice:", {NSString::make(*paySource)});
  } else {
    n->pushViewControllerAnimated(PurchaseScreenSupport::makePurchaseScreen(kind, *paySource), true);
  }
}

void RootViewController::dismissSupernatantView() {
  auto n = nav();
  if (!n) return;
  for (std::int64_t tag : {SupernatantViewTags::promotion, SupernatantViewTags::durationCardIntroduction,
                           SupernatantViewTags::renewalReminder}) {
    // Loops over a copy, because removeFromSuperview changes the list of subviews during the loop.
    for (const auto& sub : std::vector<std::shared_ptr<UIView>>(n->view()->subviews()))
      if (sub->tag() == tag) sub->removeFromSuperview();
  }
}

void RootViewController::onPressAdverBT() {
  if (auto n = nav()) AdvertisementView::sharedInstance()->showInSupviewWithFirstInstall(n->view(), false);
}

void RootViewController::showDevelopperUI() {
  MainScreenParts::presentInternalTestMenu(*this);
}
