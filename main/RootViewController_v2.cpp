// The second-generation main screen: rendering the service's view models, the held models,
// the trial countdown and trial-over view, the background notifications and the entries.
#include "main/RootViewController_v2.h"

#include <cstdio>

#include "foundation/NSDate+X.h"
#include "foundation/NSObject+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "main/AppDelegate.h"
#include "main/MainScreenParts.h"
#include "main/RootViewController.h"
#include "main/ZJLaunchingView.h"
#include "platform/ui/ScreenChanges.h"
#include "passport/JVUserService.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "accounts/LoginViewController.h"
#include "accounts/SliderUserCenterView.h"
#include "platform/Foundation.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/ThreadChecks.h"
#include "promotions/KnowUseInfoViewController.h"
#include "promotions/MeasurNetViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {

constexpr const char* kAvatarPlaceholder = "root_default_avator";
constexpr const char* kSuccessPicture = "root_update_success";
// The two link actions are registered under these same strings in registerMethods and attached to
// the tap recognizer in renderText. Sharing the constants keeps the three uses equal; a name that
// differed in one place would leave the link without its method.
constexpr const char* kMoreInfoAction = "pushToMoreInfoVC";
constexpr const char* kSettingAction = "pushToSetting";
constexpr const char* kSubAccountPrompt = "子账户不支持购买会员";
constexpr const char* kSuspendedPrompt = "您是暂停会员，请到网页激活会员后再付费";
constexpr const char* kPayYellow = "ffff00";
constexpr const char* kPayTitleRed = "bc3500";
constexpr double kNoticeDelay = 60;

// The resting and trial-over backgrounds are a pair: showTrailOverView switches to the second and
// hideTrailOverView back to the first, so a change to the resting colour here also reaches
// viewDidLoad.
std::shared_ptr<UIColor> restingBackground() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }
std::shared_ptr<UIColor> trialOverBackground() { return UIColorX::color255WithRedGreenBlue(220, 85, 98); }
std::shared_ptr<UIColor> green() { return UIColorX::color255WithRedGreenBlue(114, 205, 79); }

// Serves formats with one or two %d: printf ignores surplus arguments, so a one-number format
// leaves b unused. Output beyond 255 bytes is cut off by snprintf.
std::string formatInts(const char* format, std::int32_t a, std::int32_t b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Integer division drops the remainder: a downstream of 20480 gives 20, and 51711 gives 50. A
// missing rate gives 0, so callers need no null check of the rate itself.
std::int32_t megabits(const std::shared_ptr<BandWidthModel>& rate) { return rate ? rate->downstream / 1024 : 0; }

std::shared_ptr<ZjMemberIosAdapter> memberFacade() { return JVUserService::sharedService()->member(); }

// Signed in with a sub-account.
bool isSubAccount() {
  auto member = memberFacade();
  return JVUserService::isLogin() && member && member->isSubAccount();
}

// Signed in with a suspended membership while an upgrade is due.
bool isSuspendedUpgradeUser() {
  // Does not test for a sign-in itself; pushToPayView and receiveClickNotificationEnter do that
  // before this is reached.
  auto member = memberFacade();
  return member && member->isVip() == MemberVipStatuses::suspended && MemberInfo::isUpgradeUser();
}

}  // namespace

// Buttons, the tap recognizer and the notification center reach these methods by string. A name
// here must match the string given at registration, including the trailing colon that marks a
// method taking an argument.
void RootViewController_v2::registerMethods(platform::MethodTable<RootViewController_v2>& t) {
  t.method("bigButtonClicked:", &RootViewController_v2::bigButtonClicked);
  t.method("onPressAvatarBT:", &RootViewController_v2::onPressAvatarBT);
  t.method("onClickNetSpeedButton:", &RootViewController_v2::onClickNetSpeedButton);
  t.method("receiveLoginSuccessNotification", &RootViewController_v2::receiveLoginSuccessNotification);
  t.method("receiveClickNotificationEnter:", &RootViewController_v2::receiveClickNotificationEnter);
  t.method(kMoreInfoAction, &RootViewController_v2::pushToMoreInfoVC);
  t.method(kSettingAction, &RootViewController_v2::pushToSetting);
  t.method("showDevelopperUI", &RootViewController_v2::showDevelopperUI);
}

// The side bar is made with the screen rather than in viewDidLoad because viewWillDisappear and
// onPressAvatarBT use it without a null check.
RootViewController_v2::RootViewController_v2() : sliderView(std::make_shared<SliderUserCenterView>()) {}

RootViewController_v2::~RootViewController_v2() {
  // The observers are joined at the end of viewDidLoad, so a screen whose view was not loaded has
  // nothing to leave.
  if (observing_) {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (auto member = memberFacade()) member->removeObserver(this);
  }
  // A repeating timer is held by its run loop and would go on ticking after the screen is gone,
  // though its block would then find the weak pointer empty.
  if (trailTimer) trailTimer->invalidate();
}

// ---------------------------------------------------------------- life

void RootViewController_v2::initialize() {
  // Must run before the first model is rendered: renderText builds its text from normalText and
  // underline, and models carrying a label would otherwise be drawn without font, colour or
  // centring.
  auto paragraph = NSMutableParagraphStyle::make();
  paragraph->setLineSpacing(3);
  paragraph->setAlignment(NSTextAlignmentCenter);
  normalText = {{NSForegroundColorAttributeName, UIColor::whiteColor()},
                {NSFontAttributeName, UIFont::systemFontOfSize(16)},
                {NSParagraphStyleAttributeName, paragraph}};
  // Starts as a copy of the plain attributes, so the link differs from the text before it by the
  // underline alone. A later change to normalText would not carry over.
  underline = normalText;
  underline[NSUnderlineStyleAttributeName] = NSNumber::make(1);
  statesQueue.clear();
}

// The order matters: the attributes and views exist before the service gets its delegate, and the
// delegate is set before the portal is asked, so that a reply arriving at once can be shown. A
// model that came before the views would be stored by render but not drawn.
void RootViewController_v2::viewDidLoad() {
  platform::assertMainThread();
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(restingBackground());
  initialize();
  auto service = JVCoreService::sharedService();
  const double lastDuration = service->lastUpgradeDuration();
  if (lastDuration > 0) {
    // The fraction of a second is dropped before splitting. For example 3725.8 becomes 3725, which
    // gives 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 3725 % 60 = 5 seconds.
    const auto seconds = static_cast<std::int64_t>(lastDuration);
    auto overlay = std::make_shared<ZJLaunchingView>();
    overlay->accelerateHourMinutesSecond(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    overlay->show();
  }
  MainScreenParts::makeNavigationBarTransparent(navigationController());
  buildViews();
  buildBottomBar();

  service->setDelegate(std::static_pointer_cast<RootViewController_v2>(self()));
  service->getPortalInfo();
  JVUserService::sharedService()->tryAutoLogin();
  if (auto member = memberFacade()) member->addObserver(std::static_pointer_cast<RootViewController_v2>(self()));
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserverSelectorNameObject(self(), "receiveLoginSuccessNotification", kLoginSuccessNotification, nullptr);
  center->addObserverSelectorNameObject(self(), "receiveClickNotificationEnter:", kClickNotification, nullptr);
  observing_ = true;
}

void RootViewController_v2::buildViews() {
  const CGFloat width = view()->bounds().size.width;
  // The dial is a square with 20 points left free on both sides; on a view 375 points wide it
  // measures 335 by 335.
  const CGFloat side = width - 40;

  dialView = std::make_shared<ZJDialView>(CGRectMake(20, 125 * fitHeightRatio(), side, side));
  dialView->setDelegate(std::static_pointer_cast<RootViewController_v2>(self()));
  view()->addSubview(dialView);

  // Starts 25 points above the dial's lower edge, so the text overlaps the bottom of the dial's
  // frame. The big button is placed from this label's frame in turn, so moving the dial moves all
  // three.
  descriptionLabel = std::make_shared<UILabel>(CGRectMake(20, CGRectGetMaxY(dialView->frame()) - 25, side, 40));
  descriptionLabel->setNumberOfLines(2);
  descriptionLabel->setTextAlignment(NSTextAlignmentCenter);
  descriptionLabel->setTextColor(UIColor::whiteColor());
  descriptionLabel->setFont(UIFont::systemFontOfSize(16));
  // A label ignores touches by default; without this the link's tap recognizer added in renderText
  // would not fire.
  descriptionLabel->setUserInteractionEnabled(true);
  descriptionLabel->setText("正在查询您的带宽信息...");
  view()->addSubview(descriptionLabel);

  bigButton = std::make_shared<UIButton>(CGRectMake(40, CGRectGetMaxY(descriptionLabel->frame()) + 15, width - 80, 54));
  // Half of the 54-point height, which makes the ends of the button full half circles. Changing
  // the height means changing this too; the avatar's 25 on a side of 50 follows the same rule.
  bigButton->layer()->setCornerRadius(27);
  bigButton->layer()->setMasksToBounds(true);
  UIButtonX::setBackgroundColorForState(*bigButton, green(), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*bigButton, UIColor::lightGrayColor(), UIControlStateDisabled);
  bigButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  bigButton->setTitleForState("立即试用", UIControlStateNormal);
  // Stays disabled until a rendered model says otherwise, so no tap is taken while the first query
  // runs.
  bigButton->setEnabled(false);
  bigButton->addTargetActionForControlEvents(self(), "bigButtonClicked:", UIControlEventTouchUpInside);
  view()->addSubview(bigButton);

  avatarButton = std::make_shared<UIButton>(CGRectMake(25, 40, 50, 50));
  avatarButton->setBackgroundImageForState(UIImage::imageNamed(kAvatarPlaceholder), UIControlStateNormal);
  avatarButton->layer()->setBorderColor(UIColor::whiteColor());
  avatarButton->layer()->setBorderWidth(2);
  avatarButton->layer()->setCornerRadius(25);
  avatarButton->layer()->setMasksToBounds(true);
  avatarButton->addTargetActionForControlEvents(self(), "onPressAvatarBT:", UIControlEventTouchUpInside);
  view()->addSubview(avatarButton);

  auto topImage = UIImage::imageNamed("root_topimage");
  // A missing picture gives a view of zero size instead of a null access; the bottom bar's icon
  // and arrow are treated the same way.
  const CGSize topSize = topImage ? topImage->size() : CGSizeZero;
  topImageView = std::make_shared<UIImageView>(CGRectMake((width - topSize.width) / 2, 57, topSize.width, topSize.height));
  topImageView->setImage(topImage);
  view()->addSubview(topImageView);
}

void RootViewController_v2::buildBottomBar() {
  const CGRect bounds = view()->bounds();
  constexpr CGFloat barHeight = 60;
  netSpeedButton = std::make_shared<UIButton>(CGRectMake(0, bounds.size.height - barHeight, bounds.size.width, barHeight));
  netSpeedButton->setBackgroundColor(UIColorX::colorWithHexString("f8f8f8"));
  netSpeedButton->addTargetActionForControlEvents(self(), "onClickNetSpeedButton:", UIControlEventTouchUpInside);

  auto iconImage = UIImage::imageNamed("root_measureNet");
  const CGSize iconSize = iconImage ? iconImage->size() : CGSizeZero;
  // Centred in the bar's height: a picture 24 points high starts at (60 - 24) / 2 = 18. The label
  // and the arrow use the same calculation.
  auto icon = std::make_shared<UIImageView>(CGRectMake(15, (barHeight - iconSize.height) / 2, iconSize.width, iconSize.height));
  icon->setImage(iconImage);
  netSpeedButton->addSubview(icon);

  auto label = std::make_shared<UILabel>(CGRectMake(CGRectGetMaxX(icon->frame()) + 15, (barHeight - 20) / 2, 200, 20));
  label->setText("网络测速");
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(UIColor::darkTextColor());
  label->setAlpha(0.8);
  label->setTextAlignment(NSTextAlignmentLeft);
  netSpeedButton->addSubview(label);

  auto arrowImage = UIImage::imageNamed("user_center_arrow");
  const CGSize arrowSize = arrowImage ? arrowImage->size() : CGSizeZero;
  auto arrow = std::make_shared<UIImageView>(CGRectMake(bounds.size.width - 15 - arrowSize.width,
                                                        (barHeight - arrowSize.height) / 2, arrowSize.width,
                                                        arrowSize.height));
  arrow->setImage(arrowImage);
  netSpeedButton->addSubview(arrow);
  view()->addSubview(netSpeedButton);
}

void RootViewController_v2::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  MainScreenParts::willAppear(navigationController());
  // Repeated on each appearance because the account's picture may have changed while another
  // screen was in front.
  refreshAvatorImage();
}

void RootViewController_v2::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  MainScreenParts::didAppear(navigationController());
}

void RootViewController_v2::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  sliderView->dismissSideBarView();
  MainScreenParts::willDisappear(navigationController());
}

// ---------------------------------------------------------------- view models

void RootViewController_v2::coreServiceShouldUpdateUIWithViewModel(const std::shared_ptr<JVCoreService>&,
                                                                   const std::shared_ptr<RootViewModel>& model) {
  setModel(model);
}

// The entry for models from the service and from the screen itself. A model is either drawn at
// once through applyModel or queued in statesQueue while the dial still has to finish a move, so
// that states are shown in the order they came. A null model changes nothing. Once the view is
// loaded, drawing should go through here and not straight to render, which knows nothing of the
// queue.
void RootViewController_v2::setModel(const std::shared_ptr<RootViewModel>& model) {
  platform::assertMainThread();
  if (!model) return;
  // A new model ends the trial-over display. This is why endTrail and render bring that view up
  // after a model has passed here, not before.
  if (trailOverView) hideTrailOverView();
  if (!dialView) {  // the view is not loaded: nothing to wait for
    render(model);
    return;
  }
  if (needWait || !statesQueue.empty()) {
    // Held models wait: this one comes after them.
    statesQueue.push_back(model);
    // With needWait clear and no turn awaited, no dial callback is due that would drain the queue,
    // so it is drained here.
    if (!needWait && !awaitingDialEnd_) renderHeldModels();
    return;
  }
  // A false result with needWait clear means the dial reached the accelerated state without a
  // turn. The model then sits at the front of the queue and is drawn now, as no end of an
  // animation will arrive to do it.
  if (!applyModel(model) && !needWait) renderHeldModels();
}

// Returns true when the model was drawn and false when it was held back. An upgraded model is held
// while the dial is not yet accelerated: the needle rises first, and the success text and button
// follow when it has arrived.
bool RootViewController_v2::applyModel(const std::shared_ptr<RootViewModel>& model) {
  if (model->state() == RootViewModelStateUpgraded && dialView->state() != ZJDialViewState::accelerated) {
    // Put at the front, not the back: it is older than the models already waiting, including when
    // renderHeldModels has just taken it from there.
    statesQueue.push_front(model);
    needWait = true;
    // While this is set, dialViewEndAnimationWithState returns at once. Without it, a dial that
    // reports from inside setToState would start draining the queue in the middle of this step.
    rendering_ = true;
    dialView->setToState(ZJDialViewState::accelerated);
    rendering_ = false;
    noticeInBackground(1, RootViewModelStateUpgraded);
    // A dial that took state 3 at once (from the disabled state) reports no end: go on.
    if (dialView->state() == ZJDialViewState::accelerated && !dialView->isAnimating()) needWait = false;
    return false;
  }
  rendering_ = true;
  render(model);
  rendering_ = false;
  return true;
}

// Draws waiting models until one leaves the needle turning or has to wait for the rise. Take the
// queue upgraded, ready with the dial already accelerated: upgraded is drawn, and if no turn
// follows, ready is drawn next; if that turns the needle, the loop stops and the dial's end report
// resumes it.
void RootViewController_v2::renderHeldModels() {
  while (!needWait && !statesQueue.empty()) {
    auto next = statesQueue.front();
    // Removed before it is applied, because applyModel may put the same model back at the front;
    // removing afterwards would lose it or take the wrong one.
    statesQueue.pop_front();
    // Waits only for a turn whose end is reported. Waiting on anything else would leave
    // awaitingDialEnd_ set with nothing to clear it, and later models would pile up.
    if (applyModel(next) && dialWillReportAnEnd()) {
      awaitingDialEnd_ = true;
      return;
    }
  }
  awaitingDialEnd_ = false;
}

bool RootViewController_v2::dialWillReportAnEnd() const {
  // Outside the standby state the dial animates only while its needle turns, and it reports the
  // end of every turn; the standby fade reports nothing.
  return dialView->isAnimating() && dialView->state() != ZJDialViewState::standby;
}

void RootViewController_v2::dialViewEndAnimationWithState(ZJDialView&, ZJDialViewState state) {
  platform::assertMainThread();
  if (rendering_) return;  // a move the rendering itself made; it looks at the dial when done
  // Only arrival at the accelerated state releases a held upgraded model. The end of another move
  // leaves needWait set, and the next line then keeps the queue closed.
  if (state == ZJDialViewState::accelerated) needWait = false;
  if (needWait) return;
  awaitingDialEnd_ = false;
  renderHeldModels();
}

void RootViewController_v2::render(const std::shared_ptr<RootViewModel>& model) {
  // Stored before the check for views, since the big button's action and the delayed notifications
  // judge the current state by model_.
  model_ = model;
  if (!bigButton) return;
  renderText(*model);

  bigButton->setEnabled(model->buttonEnabled());
  // A model without a title or colour leaves the button as the previous model set it.
  if (const auto& title = model->buttonTitle(); title && !title->empty())
    bigButton->setTitleForState(*title, UIControlStateNormal);
  if (auto color = model->buttonColor()) UIButtonX::setBackgroundColorForState(*bigButton, color, UIControlStateNormal);
  if (auto color = model->buttonTitleColor()) bigButton->setTitleColorForState(color, UIControlStateNormal);

  if (auto info = model->infoModel()) {
    dialView->setOperator(info->serviceProvider_name.value_or(""));
    dialView->setOriginSpeedMaxSpeed(megabits(info->bandwidth), megabits(info->maxbandwidth));
  }
  if (const auto& tip = model->tip(); tip && !tip->empty()) YJPrivateTools::showPromptBox(*tip);

  // Comes after the model's own title, colours and text, because both branches replace them with
  // the pay button's look and the countdown or trial-over text.
  if (model->isTrialBegin()) {
    beginTrail();
  } else if (model->isTrialOver()) {
    showTrailOverView();
  }
  // Covers the running trial as well as its end; in both cases a tap on the big button leads to
  // the purchase path.
  isTrail = model->isTrialOver() || model->isTrialBegin();
  // The cast goes by number, so the values of RootViewModelState and ZJDialViewState must
  // correspond. Adding or reordering a state in one enum requires the same in the other.
  dialView->setToState(static_cast<ZJDialViewState>(model->state()));
  // Whoever watches the screen sees each state once it is shown, however soon the next follows.
  platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::ScreenState, view());
}

void RootViewController_v2::renderText(const RootViewModel& model) {
  const auto& label = model.labelString();
  // An empty label keeps the previous text together with its link, as the recognizer is not
  // touched either.
  if (!label || label->empty()) return;
  auto text = NSMutableAttributedString::make(*label, normalText);
  if (model.state() == RootViewModelStateUpgraded) {
    auto picture = UIImage::imageNamed(kSuccessPicture);
    const CGSize size = picture ? picture->size() : CGSizeZero;
    auto attachment = std::make_shared<NSTextAttachment>();
    attachment->setImage(picture);
    // The negative y lowers the picture below the baseline so that it sits level with the text: at
    // a height of 20 it is shifted down by 4.
    attachment->setBounds(CGRectMake(0, -size.height / 5, size.width, size.height));
    text->insertAttributedStringAtIndex(*NSAttributedString::attributedStringWithAttachment(attachment), 0);
  }
  auto tap = clickLabel();
  // Taken off first so that a text without a link does not inherit the tap of the one before it.
  descriptionLabel->removeGestureRecognizer(tap);
  const char* link = nullptr;
  const char* action = nullptr;
  if (model.moreInfoType() == 1) {
    link = "查看详情";
    action = kMoreInfoAction;
  } else if (model.moreInfoType() == 2) {
    link = "连接Wifi";
    action = kSettingAction;
  }
  if (link) {
    text->appendAttributedString(NSAttributedString("，", normalText));
    text->appendAttributedString(NSAttributedString(link, underline));
    // The one recognizer is reused, so both earlier actions are removed before the new one is
    // added. Otherwise, after both link kinds had been shown, one tap would open both
    // destinations. The tap covers the whole label, not just the underlined words.
    tap->removeTargetAction(self(), kMoreInfoAction);
    tap->removeTargetAction(self(), kSettingAction);
    tap->addTargetAction(self(), action);
    descriptionLabel->addGestureRecognizer(tap);
  }
  descriptionLabel->setAttributedText(text);
}

// Made on first use and then kept, so that removeGestureRecognizer in renderText is given the same
// object that was added earlier.
std::shared_ptr<UITapGestureRecognizer> RootViewController_v2::clickLabel() {
  if (!clickLabel_) {
    clickLabel_ = std::make_shared<UITapGestureRecognizer>();
    clickLabel_->setNumberOfTapsRequired(1);
  }
  return clickLabel_;
}

// ---------------------------------------------------------------- member facade and notifications

void RootViewController_v2::onUserInfoResult(int result) {
  // Zero counts as success; with another result the avatar stays as it is.
  if (result == 0) refreshAvatorImage();
}

void RootViewController_v2::onLogoutResultLogoutType(int result, int) {
  if (result == 0) refreshAvatorImage();
}

void RootViewController_v2::receiveLoginSuccessNotification() {
  refreshAvatorImage();
  YJPrivateTools::showPromptBox("登录成功");
}

void RootViewController_v2::receiveClickNotificationEnter(const std::shared_ptr<NSNotification>& notification) {
  // The notification's object must be a string naming the pay source; anything else is ignored, as
  // is a notification received while signed out.
  auto source = notification ? cast<NSString>(notification->object()) : nullptr;
  if (!source || !JVUserService::isLogin()) return;
  openPayScreenFromNotification(source->str());
}

// Repeats the account checks of pushToPayView, but with the source taken from the notification
// instead of paySource. Sub-accounts are refused first, whichever purchase screen is in use.
void RootViewController_v2::openPayScreenFromNotification(const std::string& source) {
  if (isSubAccount()) {
    YJPrivateTools::showPromptBox(kSubAccountPrompt);
    return;
  }
  const bool thirdPay = VZTools::isPaySwitch();
  if (thirdPay && isSuspendedUpgradeUser()) {
    YJPrivateTools::showPromptBox(kSuspendedPrompt);
    return;
  }
  // The in-app purchase screen offers no upgrade, and here the request is dropped without a
  // prompt, unlike a tap on the big button.
  if (!thirdPay && MemberInfo::isUpgradeUser()) return;
  auto n = navigationController();
  if (!n) return;
  auto top = n->topViewController();
  // If the matching purchase screen is already in front, it is told the new source instead of
  // having a second copy pushed on top of it.
  const bool onTop = thirdPay ? cast<ThirdPayViewController>(top) != nullptr : cast<MemberPayViewController>(top) != nullptr;
  if (onTop) {
    // Both purchase screens answer "refreshPrice:" (they share no base class).
    top->performSelector("refreshPrice:", {NSString::make(source)});
    return;
  }
  std::shared_ptr<UIViewController> screen;
  if (thirdPay) {
    screen = std::make_shared<ThirdPayViewController>(source);
  } else {
    screen = std::make_shared<MemberPayViewController>(source);
  }
  n->pushViewControllerAnimated(screen, true);
}

// ---------------------------------------------------------------- the big button

std::int32_t RootViewController_v2::currentDownstreamMbit() const {
  return megabits(JVCoreService::sharedService()->infoModel()->bandwidth);
}

std::int32_t RootViewController_v2::maxDownstreamMbit() const {
  return megabits(JVCoreService::sharedService()->infoModel()->maxbandwidth);
}

void RootViewController_v2::bigButtonClicked(const Id&) {
  platform::assertMainThread();
  auto reports = ReportManager::sharedInstance();
  reports->report(104);
  // Both tests are needed: after endTrail the ready model has reset isTrail to false, and the
  // visible trial-over view is then what sends the tap to the purchase path.
  if (isTrail || (trailOverView && trailOverView->alpha() > 0)) {
    pushToPayView();
    return;
  }
  auto service = JVCoreService::sharedService();
  // Without a model the state counts as querying, which falls to the default branch, so the tap
  // starts nothing.
  switch (model_ ? model_->state() : RootViewModelStateQuerying) {
    case RootViewModelStateReady:
      // The speeding-up model first, so that a refusal the service sends at once stays on screen.
      setModel(RootViewModel::modelWithState(RootViewModelStateUpgrading));
      service->upgradeBand();
      reports->report(JVUserService::isJVVip() ? 144 : 143);
      break;
    case RootViewModelStateUpgraded: {
      service->recover();
      // The fall is shown through the speeding-up state with its own text. With a maximum of 100
      // and a line rate of 20 it reads 带宽正由100M回落至20M....
      auto falling = RootViewModel::modelWithState(RootViewModelStateUpgrading);
      falling->setLabelString(formatInts("带宽正由%dM回落至%dM...", maxDownstreamMbit(), currentDownstreamMbit()));
      setModel(falling);
      reports->report(139);
      noticeInBackground(2, RootViewModelStateReady);
      break;
    }
    case RootViewModelStateFailed:
      // The querying model first, so that a failure the service sends at once stays on screen.
      setModel(RootViewModel::modelWithState(RootViewModelStateQuerying));
      // Without the line's portal (never found, or off Wi-Fi at the start) the portal is asked.
      if (service->server()) {
        service->getBandWidth();
      } else {
        service->getPortalInfo();
      }
      reports->report(142);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- trial

void RootViewController_v2::stopTrailTimer() {
  if (trailTimer) trailTimer->invalidate();
  trailTimer = nullptr;
}

// Called from render after the model's values are set. The trial's length comes in minutes: 5
// gives 300 seconds left. The big button becomes the pay button for the length of the trial.
void RootViewController_v2::beginTrail() {
  bigButton->setTitleForState(payButtonTitle(), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*bigButton, UIColorX::colorWithHexString(kPayYellow), UIControlStateNormal);
  bigButton->setTitleColorForState(UIColorX::colorWithHexString(kPayTitleRed), UIControlStateNormal);
  trailSecondLeft = static_cast<double>(JVCoreService::sharedService()->trailDuration()) * 60;
  // A second trial model would otherwise leave the old timer running, and the countdown would fall
  // by two each second.
  stopTrailTimer();
  // The timer's block holds the screen weakly; a strong reference would keep the screen alive as
  // long as the timer repeats.
  std::weak_ptr<NSObject> weak = self();
  trailTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0, true, [weak](NSTimer&) {
    if (auto me = cast<RootViewController_v2>(weak.lock())) me->checkTrailTime();
  });
  // Shows the full time at once instead of a second later. From 300, this call shows 00:05:00 and
  // leaves 299; the tick at second 299 shows 00:00:01 and leaves 0, and the tick at second 300
  // ends the trial.
  trailTimer->fire();
}

void RootViewController_v2::checkTrailTime() {
  if (trailSecondLeft <= 0) {
    endTrail();
    return;
  }
  if (!trailFormatter_) {
    trailFormatter_ = std::make_shared<NSDateFormatter>();
    trailFormatter_->setDateFormat("HH:mm:ss");
    // A midnight serves as zero point: adding the seconds left and printing the clock time gives
    // the countdown, so 300 reads 00:05:00. This works for less than 24 hours; the day itself is
    // not shown.
    trailReferenceDate_ = NSDateX::dateWithYearMonthDayHourMinuteSecond(1990, 1, 1, 0, 0, 0);
  }
  const std::string left =
      trailReferenceDate_ ? trailFormatter_->stringFromDate(trailReferenceDate_->dateByAddingTimeInterval(trailSecondLeft))
                          : "";
  descriptionLabel->setText("试用倒计时：" + left);
  trailSecondLeft -= 1;
}

// The timer stops first so that no further tick can end the trial again. The ready model must go
// in before the trial-over view is shown, because setModel hides that view and render would
// overwrite its text and pay title.
void RootViewController_v2::endTrail() {
  stopTrailTimer();
  JVCoreService::sharedService()->closeHeartBeat();
  setModel(RootViewModel::modelWithState(RootViewModelStateReady));
  showTrailOverView();
  // Remembered for the next purchase screen opened by pushToPayView; without a new value the
  // earlier source stays.
  if (auto source = MemberInfo::memberPayStatistics(2)) paySource = source;
  noticeInBackground(2, RootViewModelStateReady);
}

std::shared_ptr<ZJTrialSpeedView> RootViewController_v2::trailOverViewCreatingIfNeeded() {
  if (!trailOverView) {
    const CGFloat width = view()->bounds().size.width;
    trailOverView = std::make_shared<ZJTrialSpeedView>(width - 30);
    CGRect frame = trailOverView->frame();
    // Takes the dial's vertical position with 15-point side margins, matching the width of the
    // view less 30. It starts transparent so that showTrailOverView can fade it in while the dial
    // fades out.
    frame.origin = CGPointMake(15, dialView->frame().origin.y);
    trailOverView->setFrame(frame);
    trailOverView->setAlpha(0);
    view()->addSubview(trailOverView);
  }
  return trailOverView;
}

void RootViewController_v2::showTrailOverView() {
  auto over = trailOverViewCreatingIfNeeded();
  std::weak_ptr<NSObject> weak = self();
  UIView::animateWithDurationAnimations(0.1, [weak, over] {
    auto me = cast<RootViewController_v2>(weak.lock());
    if (!me) return;
    me->view()->setBackgroundColor(trialOverBackground());
    me->dialView->setAlpha(0);
    over->setAlpha(1);
    UIButtonX::setBackgroundColorForState(*me->bigButton, UIColorX::colorWithHexString(kPayYellow), UIControlStateNormal);
    me->bigButton->setTitleColorForState(UIColorX::colorWithHexString(kPayTitleRed), UIControlStateNormal);
  });
  const std::int32_t current = currentDownstreamMbit();
  descriptionLabel->setText(formatInts("试用结束，非提速会员，带宽回落至%dM", current));
  over->setMaxSpeedMinSpeed(maxDownstreamMbit(), current);
  over->stroke();
  bigButton->setTitleForState(payButtonTitle(), UIControlStateNormal);
  // The dial is put back to the unaccelerated state while it is hidden, so that it does not
  // reappear in the sped-up position.
  dialView->setToState(ZJDialViewState::unaccelerate);
}

// Undoes what showTrailOverView changed in background, dial and button colours. Called from
// setModel before the new model is drawn, so the model's own button colours are set after the
// green and white given here.
void RootViewController_v2::hideTrailOverView() {
  auto over = trailOverView;
  if (!over) return;
  std::weak_ptr<NSObject> weak = self();
  UIView::animateWithDurationAnimationsCompletion(
      0.3,
      [weak, over] {
        auto me = cast<RootViewController_v2>(weak.lock());
        if (!me) return;
        me->view()->setBackgroundColor(restingBackground());
        me->dialView->setAlpha(1);
        over->setAlpha(0);
        UIButtonX::setBackgroundColorForState(*me->bigButton, green(), UIControlStateNormal);
        me->bigButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
      },
      [weak, over](bool) {
        // The block holds the view itself, so it stays alive until the fade is over and is removed
        // even if the screen has gone meanwhile.
        over->removeFromSuperview();
        auto me = cast<RootViewController_v2>(weak.lock());
        // A view shown again meanwhile is another one and stays.
        if (me && me->trailOverView == over) me->trailOverView = nullptr;
      });
}

// ---------------------------------------------------------------- notifications

void RootViewController_v2::noticeInBackground(std::int32_t type, RootViewModelState guard) {
  pushNotificationInBackgroundWithInfoAfterDelayWithState(
      MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(type, currentDownstreamMbit(), maxDownstreamMbit()), kNoticeDelay,
      guard);
}

void RootViewController_v2::pushNotificationInBackgroundWithInfoAfterDelayWithState(
    const std::shared_ptr<NSDictionary>& info, double delay, RootViewModelState state) {
  std::weak_ptr<NSObject> weak = self();
  NSObjectX::syncTaskOnMainAfter(
      this,
      [weak, info, state] {
        // All conditions are judged after the wait, not when the notice was scheduled. If the
        // screen is gone, its model has another state than the guard, or the application is not in
        // the background, nothing is told. A rise followed by a stop within the delay therefore
        // drops the notice of the rise.
        auto me = cast<RootViewController_v2>(weak.lock());
        if (!me || !info || info->count() == 0) return;
        if (!me->model_ || me->model_->state() != state) return;
        if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateBackground) return;
        auto userInfo = NSMutableDictionary::make();
        // The source is copied under a different key: the member information supplies
        // notiypaysouce, while the notification carries paysource.
        if (Id source = info->objectForKey("notiypaysouce")) userInfo->setObjectForKey(source, "paysource");
        auto message = cast<NSString>(info->objectForKey("message"));
        // The delay is 0 because the wait has already passed.
        VZTools::pushNotificationAfterDelayUserInfo(message ? std::optional<std::string>(message->str()) : std::nullopt,
                                                    0, userInfo);
      },
      delay);
}

// ---------------------------------------------------------------- entries

std::string RootViewController_v2::payButtonTitle() const {
  // The order decides: upgrade comes before renewal. The sign-in title is left for a signed-out
  // user with the pay switch off; with the switch on, the same user reads 立即开通 and pushToPayView
  // asks for the sign-in first.
  if (MemberInfo::isUpgradeUser()) return "立即升级";
  if (MemberInfo::isRenewUser()) return "立即续费";
  if (VZTools::isPaySwitch() || JVUserService::isLogin()) return "立即开通";
  return "立即登录";
}

void RootViewController_v2::pushToPayView() {
  auto reports = ReportManager::sharedInstance();
  const bool renew = MemberInfo::isRenewUser();
  const bool upgrade = MemberInfo::isUpgradeUser();
  // Reported before the checks below, so refused taps are counted too. Renewal sends 114 and 146,
  // an upgrade 113 and 145, and anyone else 112 and 145; a user who is both counts as renewing.
  reports->report(renew ? 114 : upgrade ? 113 : 112);
  reports->report(renew ? 146 : 145);
  if (isSubAccount()) {
    YJPrivateTools::showPromptBox(kSubAccountPrompt);
    return;
  }
  const bool signedIn = JVUserService::isLogin();
  std::shared_ptr<UIViewController> next;
  if (VZTools::isPaySwitch()) {
    if (signedIn && isSuspendedUpgradeUser()) {
      YJPrivateTools::showPromptBox(kSuspendedPrompt);
      return;
    }
    if (signedIn) {
      next = std::make_shared<ThirdPayViewController>(paySource.value_or(""));
    } else {
      auto login = std::make_shared<LoginViewController>();
      // Marks the sign-in as made for a purchase. With the pay switch off the same screen is
      // opened with false.
      login->setIsBuy(true);
      next = login;
    }
  } else {
    // The in-app purchase route cannot upgrade a membership, so the user is sent to the PC instead
    // of to a purchase screen.
    if (signedIn && upgrade) {
      YJPrivateTools::showPromptBox("iOS暂不支持付费升级,请到PC端完成会员升级");
      return;
    }
    if (signedIn) {
      next = std::make_shared<MemberPayViewController>(paySource.value_or(""));
    } else {
      auto login = std::make_shared<LoginViewController>();
      login->setIsBuy(false);
      next = login;
    }
  }
  if (auto n = navigationController()) n->pushViewControllerAnimated(next, true);
}

void RootViewController_v2::refreshAvatorImage() {
  auto member = memberFacade();
  // Signed out, no picture address is handed over, even if the member object still holds the last
  // user's.
  MainScreenParts::refreshAvatar(this, avatarButton,
                                 JVUserService::isLogin() && member ? member->pictureUrl() : std::nullopt);
}

void RootViewController_v2::onPressAvatarBT(const Id&) {
  ReportManager::sharedInstance()->report(133);
  sliderView->showInSuperVC(selfAs<UIViewController>());
}

void RootViewController_v2::onClickNetSpeedButton(const Id&) {
  if (auto n = navigationController()) n->pushViewControllerAnimated(std::make_shared<MeasurNetViewController>(), true);
}

void RootViewController_v2::pushToMoreInfoVC() {
  if (auto n = navigationController()) n->pushViewControllerAnimated(std::make_shared<KnowUseInfoViewController>(), true);
  ReportManager::sharedInstance()->report(141);
}

void RootViewController_v2::pushToSetting() {
  MainScreenParts::openWifiSettingsOrPrompt("请到系统设置中连接Wifi");
}

void RootViewController_v2::showDevelopperUI() {
  MainScreenParts::presentInternalTestMenu(*this);
}
