// The main screen's views, display operations and entries.
#include "main/RootViewController.h"

#include <cstdio>

#include "foundation/NSObject+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIImage+X.h"
#include "foundation/UIView+X.h"
#include "main/FirstGuideView.h"
#include "main/ZJLaunchingView.h"
#include "passport/MemberInfo.h"
#include "passport/screens/LoginViewController.h"
#include "passport/screens/SliderUserCenterView.h"
#include "passport/screens/UnbundingViewController.h"
#include "platform/Foundation.h"
#include "platform/core/NSURL.h"
#include "promotions/AdvertisementView.h"
#include "promotions/KnowUseInfoViewController.h"
#include "promotions/MeasurNetViewController.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"
#include "service/internal/InternalTestVC.h"

namespace {

constexpr const char* kPageName = "RootPage";
constexpr const char* kDefaultAvatar = "root_default_avator";
constexpr const char* kWifiLink = "WIFI环境";
constexpr const char* kDetailLink = "查看详情";
constexpr const char* kWifiSettingsURL = "prefs:root=WIFI";
constexpr const char* kYellow = "ffff00";

std::shared_ptr<UIColor> normalBackground() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }
std::shared_ptr<UIColor> trialEndBackground() { return UIColorX::color255WithRedGreenBlue(220, 85, 98); }

std::string format2(const char* format, std::int32_t a, std::int32_t b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

CGFloat textWidth(const std::string& text, const std::shared_ptr<UIFont>& font) {
  return NSStringDrawing::sizeWithAttributes(text, {{NSFontAttributeName, font}}).width;
}

bool signedInSubAccount(const ZjMemberIosAdapter& member) { return member.isLogined() && member.isSubAccount(); }

}  // namespace

RootViewController::RootViewController()
    : member(ZjMemberIosAdapter::instance()), sliderView(std::make_shared<SliderUserCenterView>()) {}

RootViewController::~RootViewController() = default;

// ---------------------------------------------------------------- life

void RootViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(normalBackground());
  if (auto n = nav()) {
    auto bar = n->navigationBar();
    bar->setBackgroundImageForBarMetrics(UIImage::imageWithSize(CGSizeZero), UIBarMetricsDefault);
    bar->setShadowImage(UIImage::imageWithSize(CGSizeZero));
    bar->setBackgroundColor(UIColor::clearColor());
  }
  initLauchingView();
  buildTopViews();
  buildMiddleViews();
  buildBottomBar();
  refreshUI(MainScreenStates::querying);
  if (auto source = MemberInfo::memberPayStatistics(0)) payfromsorce = source;
}

void RootViewController::initLauchingView() {
  auto overlay = std::make_shared<ZJLaunchingView>();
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
  successLabel->setTag(1001);
  successLabel->setFont(font16);
  successLabel->setTextColor(UIColor::whiteColor());
  successLabel->setTextAlignment(NSTextAlignmentLeft);
  successView->addSubview(successLabel);
  view()->addSubview(successView);

  operateTipLB = std::make_shared<UILabel>(CGRectMake(0, 505 * fh, width, 20));
  operateTipLB->setTextAlignment(NSTextAlignmentCenter);
  operateTipLB->setFont(font16);
  operateTipLB->setTextColor(UIColor::whiteColor());
  operateTipLB->setHidden(true);
  view()->addSubview(operateTipLB);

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
  const CGSize arrowSize = arrowImage ? arrowImage->size() : CGSizeZero;
  auto arrow = std::make_shared<UIImageView>(CGRectMake(bounds.size.width - 21 - arrowSize.width,
                                                        (barHeight - arrowSize.height) / 2, arrowSize.width,
                                                        arrowSize.height));
  arrow->setImage(arrowImage);
  measureNetBar->addSubview(arrow);

  measureNetButton = std::make_shared<UIButton>(CGRectMake(0, 0, bounds.size.width, barHeight));
  measureNetButton->setBackgroundColor(UIColor::clearColor());
  measureNetButton->addTargetActionForControlEvents(self(), "onPressMeasureNet", UIControlEventTouchUpInside);
  measureNetBar->addSubview(measureNetButton);
  view()->addSubview(measureNetBar);
}

void RootViewController::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  auto defaults = NSUserDefaults::standardUserDefaults();
  Id installed = defaults->objectForKey(kAppHasInstalled);
  ReportManager::sharedInstance()->beginLogPageView(kPageName);
  if (!installed) {
    if (auto n = nav()) n->view()->addSubview(std::make_shared<FirstGuideView>());
    defaults->setBoolForKey(true, kAppHasInstalled);
  }
  refreshAvatorImage();
}

void RootViewController::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  if (auto n = nav()) n->setNavigationBarHidden(true);
}

void RootViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  sliderView->dismissSideBarView();
  if (auto n = nav()) n->setNavigationBarHidden(false);
  ReportManager::sharedInstance()->endLogPageView(kPageName);
}

// ---------------------------------------------------------------- screen states

void RootViewController::refreshUI(MainScreenState state) {
  if (isShowFinishTryView) hideFinishTryView();
  if (state == MainScreenStates::querying) {
    isCanUpdate = false;
    dialView->setToState(ZJDialViewState::standby);
    showOperateTipLB("正在查询您的带宽信息......");
  }
}

// ---------------------------------------------------------------- display operations

void RootViewController::showOperateTipLB(const std::string& text) {
  operateTipLB->setText(text);
  operateTipLB->setHidden(false);
  updateButton->setHidden(true);
  successView->setHidden(true);
  unableUpdateTipView->setHidden(true);
  resultTipLb->setHidden(true);
}

void RootViewController::showResultTipLB(const std::string& text) {
  resultTipLb->setText(text);
  resultTipLb->setTextColor(text.rfind("试用倒计时", 0) == 0 ? UIColorX::colorWithHexString(kYellow)
                                                             : UIColor::whiteColor());
  resultTipLb->setHidden(false);
  unableUpdateTipView->setHidden(true);
  operateTipLB->setHidden(true);
  successView->setHidden(true);
}

void RootViewController::showUnabelUpdateviewViewType(const std::string& text, MainScreenState viewType) {
  const bool wifi = viewType == MainScreenStates::notOnWifi;
  const std::string link = wifi ? kWifiLink : kDetailLink;
  unableLabel_->setText(wifi ? text + link : text + "，" + link);
  introduceButton->setTag(wifi ? TipLinkTags::wifiSettings : TipLinkTags::usageInstructions);

  // The label is as wide as its text, centred; the link is its last part.
  const CGFloat width = unableUpdateTipView->bounds().size.width;
  const CGFloat textW = std::min(width, textWidth(unableLabel_->text(), unableLabel_->font()));
  const CGFloat linkW = std::min(textW, textWidth(link, unableLabel_->font()));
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
  updateButton->setHidden(false);
  updateButton->setTitleForState(title, UIControlStateNormal);
  updateButton->setTag(tag);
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
  updateButton->setEnabled(enabled);
  updateButton->setAlpha(enabled ? 1.0 : 0.6);
}

void RootViewController::showSusseccView() {
  auto label = cast<UILabel>(successView->viewWithTag(1001));
  label->setText(format2("当前宽带已由%dM提升至%dM", currentBW, maxBW));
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
  view()->setBackgroundColor(trialEndBackground());
  char text[128];
  std::snprintf(text, sizeof text, "试用结束，非提速会员，带宽回落至%dM", currentBW);
  showResultTipLB(text);
  refreshUpdateBTWithTag(payButtonTitle(), MainButtonTags::pay);
  finishTryView->setMaxSpeedMinSpeed(maxBW, currentBW);
  dialView->setHidden(true);
  finishTryView->setHidden(false);
  finishTryView->stroke();
  isShowFinishTryView = true;
}

void RootViewController::hideFinishTryView() {
  view()->setBackgroundColor(normalBackground());
  isShowFinishTryView = false;
  finishTryView->setHidden(true);
  dialView->setHidden(false);
}

void RootViewController::refreshAvatorImage() {
  auto avatar = avatarButton;
  if (!avatar) return;
  const auto url = member->isLogined() ? member->pictureUrl() : std::nullopt;
  if (!url || url->empty()) {
    avatar->setBackgroundImageForState(UIImage::imageNamed(kDefaultAvatar), UIControlStateNormal);
    return;
  }
  // Downloaded in the background; the button is set on the main thread.
  auto image = std::make_shared<std::shared_ptr<UIImage>>();
  NSObjectX::asyncTaskReturnOnMain(
      this, [image, url = *url] { *image = UIImageX::imageWithURL(url); },
      [image, avatar] {
        avatar->setBackgroundImageForState(*image ? *image : UIImage::imageNamed(kDefaultAvatar), UIControlStateNormal);
      });
}

std::string RootViewController::payButtonTitle() const {
  if (isUpgradeUser) return "立即升级";
  if (isRenew) return "立即续费";
  if (VZTools::isPaySwitch()) return member->isLogined() ? "立即开通" : "立即登录";
  return "立即开通";
}

// ---------------------------------------------------------------- entries

void RootViewController::onPressAvatarBT(const Id&) {
  ReportManager::sharedInstance()->report(133);
  sliderView->showInSuperVC(std::static_pointer_cast<UIViewController>(self()));
}

void RootViewController::onPressMeasureNet() {
  if (auto n = nav()) n->pushViewControllerAnimated(std::make_shared<MeasurNetViewController>(), true);
}

void RootViewController::onPressTipBT(const Id& sender) {
  auto button = cast<UIView>(sender);
  const std::int64_t tag = button ? button->tag() : introduceButton->tag();
  if (tag == TipLinkTags::usageInstructions) {
    if (auto n = nav()) n->pushViewControllerAnimated(std::make_shared<KnowUseInfoViewController>(), true);
    ReportManager::sharedInstance()->report(141);
  } else if (tag == TipLinkTags::wifiSettings) {
    auto app = UIApplication::sharedApplication();
    auto url = NSURL::URLWithString(kWifiSettingsURL);
    if (app->canOpenURL(url)) {
      app->openURL(url);
    } else {
      YJPrivateTools::showPromptBox("请到WIFI设置界面，正确的连接WIFI");
    }
  } else if (tag == TipLinkTags::unbinding) {
    if (auto n = nav())
      n->pushViewControllerAnimated(std::make_shared<UnbundingViewController>("zbqs_ios_unbundling01"), true);
  }
}

RootViewController::PayScreen RootViewController::payScreenKind(bool toastForUpgradeUser) const {
  if (VZTools::isPaySwitch()) {
    if (member->isVip() == 2 && MemberInfo::isUpgradeUser()) {
      YJPrivateTools::showPromptBox("您是暂停会员，请到网页激活会员后再付费");
      return PayScreen::None;
    }
    return PayScreen::ThirdPay;
  }
  if (MemberInfo::isUpgradeUser()) {
    if (toastForUpgradeUser) YJPrivateTools::showPromptBox("iOS暂不支持付费升级,请到PC端完成会员升级");
    return PayScreen::None;
  }
  return PayScreen::MemberPay;
}

std::shared_ptr<UIViewController> RootViewController::makePayScreen(PayScreen kind, const std::string& paySource) {
  if (kind == PayScreen::ThirdPay) return std::make_shared<ThirdPayViewController>(paySource);
  if (kind == PayScreen::MemberPay) return std::make_shared<MemberPayViewController>(paySource);
  return nullptr;
}

void RootViewController::pushPayView(bool isBuy) {
  if (signedInSubAccount(*member)) {
    YJPrivateTools::showPromptBox("子账户不支持购买会员");
    return;
  }
  if (VZTools::isPaySwitch() && !member->isLogined()) {
    auto login = std::make_shared<LoginViewController>();
    login->setIsBuy(isBuy);
    if (auto n = nav()) n->pushViewControllerAnimated(login, true);
    return;
  }
  const PayScreen kind = payScreenKind(true);
  if (kind == PayScreen::None) return;
  if (auto n = nav()) n->pushViewControllerAnimated(makePayScreen(kind, payfromsorce.value_or("")), true);
}

void RootViewController::pushPayViewFromControl(const Id& sender) {
  if (auto number = cast<NSNumber>(sender)) return pushPayView(number->boolValue());
  pushPayView(sender != nullptr);
}

void RootViewController::buyMemberOperate(const std::optional<std::string>& paySource) {
  dismissSupernatantView();
  if (!paySource || !member->isLogined()) return;
  if (member->isSubAccount()) {
    YJPrivateTools::showPromptBox("子账户不支持购买会员");
    return;
  }
  const PayScreen kind = payScreenKind(false);
  if (kind == PayScreen::None) return;
  auto n = nav();
  if (!n) return;
  auto top = n->topViewController();
  const bool onTop = top && ((kind == PayScreen::ThirdPay && cast<ThirdPayViewController>(top)) ||
                             (kind == PayScreen::MemberPay && cast<MemberPayViewController>(top)));
  if (onTop) {
    std::static_pointer_cast<PurchaseScreen>(top)->refreshPrice(*paySource);
  } else {
    n->pushViewControllerAnimated(makePayScreen(kind, *paySource), true);
  }
}

void RootViewController::dismissSupernatantView() {
  auto n = nav();
  if (!n) return;
  for (std::int64_t tag : {SupernatantViewTags::promotion, SupernatantViewTags::durationCardIntroduction,
                           SupernatantViewTags::renewalReminder}) {
    for (const auto& sub : std::vector<std::shared_ptr<UIView>>(n->view()->subviews()))
      if (sub->tag() == tag) sub->removeFromSuperview();
  }
}

void RootViewController::onPressAdverBT() {
  if (auto n = nav()) AdvertisementView::sharedInstance()->showInSupviewWithFirstInstall(n->view(), false);
}

void RootViewController::showDevelopperUI() {
  auto menu = UINavigationController::initWithRootViewController(std::make_shared<InternalTestVC>());
  presentViewControllerAnimatedCompletion(menu, true, nullptr);
}
