/*
 * Builds a sign-in form and turns its input into requests to the shared LoginHelper, whose answers
 * come back through the selectors in the method table. A password sign-in stores the texts it
 * sends in signInPair_. An error answer drops that pair, while a user-information answer normally
 * records it and moves the user on. Whether confirmView is hidden decides both where the sign-in
 * button sits and whether a code is sent. viewDidLoad builds the views in dependency order, and
 * the place functions later recompute frames from the neighbouring view, so they must run from top
 * to bottom.
 */
#include "accounts/LoginViewController.h"

#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginError.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "passport/PassportSettings.h"
#include "accounts/RememberedAccounts.h"
#include "accounts/RegisteViewController.h"
#include "accounts/UnionLoginViewController.h"
#include "platform/core/NSFileManager.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/Reachability.h"
#include "purchase/ThirdPayViewController.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {

// The same blue as the view background in viewDidLoad: hex 10, 55 and 86 are 16, 85 and 134.
// Change both together.
constexpr const char* kScreenBlue = "105586";
constexpr const char* kNotice = "岚舟超级会员与墨桥会员可使用墨桥带宽加速特权";
constexpr const char* kWeChatDescription = "velnoria_ios";
constexpr const char* kPurchaseEntryDefaultsKey = "PAY";
// The arrow beside "联合账号登录".
constexpr CGFloat kArrowSize = 12;
constexpr CGFloat kUnionIconSize = 16;
constexpr double kUnionPanelDuration = 0.5;

// The constructor copies name, image and tag into three vectors for building the panel. The
// partner stays only here and is found again by tag when a cell is pressed.
struct UnionEntry {
  std::int64_t tag;
  const char* name;
  const char* image;
  const char* partner;  // of the web sign-in page; none for WeChat
};
// The order here is the order of the cells. Tags must differ, since the first match wins, and a
// null partner sends the press down the WeChat route, so a new web partner needs a non-null one.
constexpr UnionEntry kUnionEntries[] = {
    {LoginViewController::kQQTag, "QQ", "login_QQ", "qq"},
    {LoginViewController::kWeChatTag, "微信", "login_weixin", nullptr},
    {LoginViewController::kSinaTag, "新浪微博", "login_sina", "sina"},
    {LoginViewController::kRenrenTag, "人人网", "login_renren", "renren"},
};

// Returns a pointer into the static table, so it never dangles. An unknown tag gives null, which
// onPressUnionLogin treats as a press to ignore.
const UnionEntry* unionEntryWithTag(std::int64_t tag) {
  for (const auto& entry : kUnionEntries)
    if (entry.tag == tag) return &entry;
  return nullptr;
}

// Any status but NotReachable passes, mobile data included. It tells that a route exists, not that
// the member service answers.
bool signInReachable() {
  return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() != NotReachable;
}

std::shared_ptr<UIColor> signInBlue() { return UIColorX::colorWithHexString(kScreenBlue); }

}  // namespace

// Controls, observers and delegates reach this screen by selector text, so each string passed to
// addTarget or addObserver here must match an entry exactly, colon included: "onPressUnionLogin:"
// takes the sender, "onPressUnionLoginView" takes nothing. The text field callbacks are virtual
// overrides and need no entry.
void LoginViewController::registerMethods(platform::MethodTable<LoginViewController>& t) {
  t.method("onLoginButtonPressed:", &LoginViewController::onLoginButtonPressed);
  t.method("onPressToken:", &LoginViewController::onPressToken);
  t.method("onForgetPWPressed:", &LoginViewController::onForgetPWPressed);
  t.method("onPressUnionLoginView", &LoginViewController::onPressUnionLoginView);
  t.method("onPressUnionLogin:", &LoginViewController::onPressUnionLogin);
  t.method("gotoRegiste:", &LoginViewController::gotoRegiste);
  t.method("onBackgroudTapped:", &LoginViewController::onBackgroudTapped);
  t.method("endEdit", &LoginViewController::endEdit);
  t.method("loginFaileWithMessage:", &LoginViewController::loginFaileWithMessage);
  t.method("onPressShowAccountView:", &LoginViewController::onPressShowAccountView);
  t.method("didSelectUserName:", &LoginViewController::didSelectUserName);
  t.method("didDeleteUserName:", &LoginViewController::didDeleteUserName);
  t.method("reachabilityChanged:", &LoginViewController::reachabilityChanged);
  t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult,
           &LoginViewController::onLoginToDorvikAccountWithResult);
  t.method(LoginHelperDelegate::onRequestUserInfo, &LoginViewController::onRequestUserInfo);
  t.method(LoginHelperDelegate::onRequestVertyCode, &LoginViewController::onRequestVertyCode);
  t.method(AfterRegisteBackDelegate::onAfterRegisteLoginWithPassword,
           &LoginViewController::onAfterRegisteLoginWithPassword);
}

// ---------------------------------------------------------------- life

LoginViewController::LoginViewController() {
  platform::assertMainThread();
  // All row geometry derives from these two values, so they are set before any view exists. On a
  // screen 375 points wide with both ratios at 1, a row is 51 high and 321 wide, leaving 27 points
  // on each side.
  height = 51 * fitHeightRatio();
  width = static_cast<float>(UIScreen::mainScreen()->bounds().size.width - 54 * fitWidthRatio());
  loginHelper = LoginHelper::sharedInstance();
  auto member = loginHelper->member();
  member->registWeiXinWithAppIDDescription(service::settings::value(service::settings::kWeChatAppID),
                                           std::string(kWeChatDescription));
  const bool weChat = member->isWeixinAppInstalled();
  // The three vectors are filled in step, so one index means the same entry in each. Skipping
  // WeChat must skip it in all of them, or names, icons and tags would no longer match.
  for (const auto& entry : kUnionEntries) {
    if (entry.tag == kWeChatTag && !weChat) continue;
    unionLoginName.emplace_back(entry.name);
    unionLoginImage.emplace_back(entry.image);
    unionLoginTag.push_back(entry.tag);
  }
}

LoginViewController::~LoginViewController() {
  // pushPurchaseScreen may already have left the helper and cleared observing_, and a screen whose
  // view never loaded never joined it. The flag keeps the removal matched to an actual
  // registration.
  if (observing_) loginHelper->removeObserver(this);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void LoginViewController::viewDidLoad() {
  platform::assertMainThread();
  JVViewController::viewDidLoad();
  // The helper's and the notification centre's observers need the shared screen, which the
  // constructor cannot hand out; nothing reaches the helper before the view exists.
  if (!observing_) {
    observing_ = true;
    loginHelper->addObserver(self());
    NSNotificationCenter::defaultCenter()->addObserverSelectorNameObject(self(), "reachabilityChanged:",
                                                                          kReachabilityChangedNotification, nullptr);
  }

  view()->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  view()->setUserInteractionEnabled(true);
  setTitle("登录");
  addNavigationBackButton();
  addRightNavigationItemWithTitleTargetSelector("注册", self(), "gotoRegiste:");
  // The order matters: initUnionLoginView ends by placing the bottom bar, so initBottomView must
  // come first, and initAccountview fills fields and a row made by initScrollView.
  initScrollView();
  initBottomView();
  initUnionLoginView();
  initAccountview();

  loadingView = std::make_shared<ProgressOverlay>(view()->bounds());
  loadingView->setLabelText("登录中...");
  // Added after the other views so that it lies above them. It is then hidden without animation,
  // so it does not flash when the screen opens.
  view()->addSubview(loadingView);
  loadingView->hideAnimated(false);

  UIViewX::addTapGestureRecognizerForAction(*view(), self(), "onBackgroudTapped:");
}

void LoginViewController::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  // Begin and end are logged under the same page name. Coming back from a pushed screen, such as
  // registration, therefore starts a new page view.
  ReportManager::sharedInstance()->beginLogPageView(kPageName);
}

void LoginViewController::viewDidDisappear(bool animated) {
  JVViewController::viewDidDisappear(animated);
  ReportManager::sharedInstance()->endLogPageView(kPageName);
}

// ---------------------------------------------------------------- building

std::shared_ptr<UIView> LoginViewController::makeRow(CGFloat top) {
  const CGFloat left = (view()->bounds().size.width - width) / 2;
  auto row = std::make_shared<UIView>(CGRectMake(left, top, width, height));
  row->setBackgroundColor(UIColor::whiteColor());
  // 0.9 is the resting opacity. The editing callbacks raise the row to 1.0 while its field has the
  // keyboard and set 0.9 again afterwards, so the values there must agree with this one.
  row->setAlpha(0.9);
  row->layer()->setCornerRadius(height / 2);
  // Clipping keeps subviews inside the rounded outline. The account list starts at y = height,
  // just below the visible part of the row, so it shows only once the row itself grows.
  row->setClipsToBounds(true);
  containView->addSubview(row);
  return row;
}

std::shared_ptr<UITextField> LoginViewController::makeField(CGFloat right, const std::string& placeholder) {
  // The field starts half a row height in, clear of the rounded end, and stops short of the right
  // edge by the given amount. With width 321, height 51 and right 51 it runs from 25.5 to 270,
  // exactly where the drop-down button begins.
  auto field = std::make_shared<UITextField>(CGRectMake(height / 2, 0, width - height / 2 - right, height));
  field->setFont(UIFont::systemFontOfSize(17));
  field->setTextColor(signInBlue());
  field->setPlaceholder(placeholder);
  field->setBorderStyle(UITextBorderStyleNone);
  field->setClearButtonMode(UITextFieldViewModeWhileEditing);
  field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(selfAs<LoginViewController>()));
  return field;
}

void LoginViewController::initScrollView() {
  const CGFloat rh = fitHeightRatio();
  const CGFloat rw = fitWidthRatio();
  const CGRect bounds = view()->bounds();
  containView = std::make_shared<UIScrollView>(bounds);
  containView->setBackgroundColor(UIColor::clearColor());
  containView->setContentSize(bounds.size);
  view()->addSubview(containView);

  auto noticeFont = UIFont::systemFontOfSize(14);
  const CGSize noticeSize = VZTools::textHeightWithFont(kNotice, noticeFont);
  noticeLabel = std::make_shared<UILabel>(
      CGRectMake((bounds.size.width - noticeSize.width) / 2, 17 * rh, noticeSize.width, noticeSize.height));
  noticeLabel->setText(kNotice);
  noticeLabel->setFont(noticeFont);
  noticeLabel->setTextColor(UIColor::whiteColor());
  noticeLabel->setAlpha(0.8);
  noticeLabel->setTextAlignment(NSTextAlignmentCenter);
  containView->addSubview(noticeLabel);

  // Each row is placed from the bottom of the one above. The 10 * rh gaps below are repeated in
  // placeRowsBelowAccount, so a change here without one there would make the rows jump when the
  // list opens or closes.
  nameView = makeRow(UIViewX::bottom(*noticeLabel) + 59 * rh);
  nameText = makeField(height, "请输入您的岚舟账号");
  nameView->addSubview(nameText);
  showAccoutButton = std::make_shared<UIButton>(CGRectMake(width - height, 0, height, height));
  showAccoutButton->setImageForState(UIImage::imageNamed("login_up"), UIControlStateNormal);
  showAccoutButton->addTargetActionForControlEvents(self(), "onPressShowAccountView:", UIControlEventTouchUpInside);
  nameView->addSubview(showAccoutButton);

  passwordView = makeRow(UIViewX::bottom(*nameView) + 10 * rh);
  passwordText = makeField(height, "请输入您的密码");
  passwordText->setSecureTextEntry(true);
  passwordView->addSubview(passwordText);

  confirmView = makeRow(UIViewX::bottom(*passwordView) + 10 * rh);
  // Hidden until the service asks for a code. No method of this class hides it again, so from then
  // on each press of the sign-in button needs a code as well.
  confirmView->setHidden(true);
  confirmTF = makeField(1.5f * height, "请输入验证码");
  confirmTF->setClearButtonMode(UITextFieldViewModeNever);
  confirmView->addSubview(confirmTF);
  confirmImageBT = std::make_shared<UIButton>(CGRectMake(width - 100 * rw, 0, 100 * rw, height));
  confirmImageBT->addTargetActionForControlEvents(self(), "onPressToken:", UIControlEventTouchUpInside);
  confirmView->addSubview(confirmImageBT);

  loginBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  // The colour images take the button's size when they are made.
  UIViewX::setSize(*loginBtn, CGSizeMake(305 * rh, 51 * rh));
  UIButtonX::setBackgroundColorForState(*loginBtn, UIColorX::colorWithHexString("ff7200"), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*loginBtn, UIColorX::colorWithHexString("e36500"), UIControlStateHighlighted);
  UIButtonX::setTitle(*loginBtn, "岚舟账号登录");
  loginBtn->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  loginBtn->titleLabel()->setFont(UIFont::systemFontOfSize(19));
  loginBtn->layer()->setCornerRadius(height / 2);
  loginBtn->layer()->setMasksToBounds(true);
  loginBtn->addTargetActionForControlEvents(self(), "onLoginButtonPressed:", UIControlEventTouchUpInside);
  containView->addSubview(loginBtn);
  // Replaces the provisional size given above with the row's width and height. It reads
  // passwordView and confirmView, so both must exist by now.
  placeLoginButton();
}

void LoginViewController::placeLoginButton() {
  const CGFloat rh = fitHeightRatio();
  // With the code row showing, the gap covers 10 * rh above that row, the row itself and the usual
  // 40 * rh below it. With rh at 1 and height 51 that is 101 instead of 40 points, leaving the
  // button 40 below the code row.
  const CGFloat gap = confirmView->isHidden() ? 40 * rh : height + 50 * rh;
  loginBtn->setFrame(CGRectMake(UIViewX::left(*passwordView), UIViewX::bottom(*passwordView) + gap, width, height));
}

void LoginViewController::initBottomView() {
  const CGFloat rw = fitWidthRatio();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
  // The y of 0 is provisional: placeBottomViews sets the bar's bottom edge. Both buttons are
  // aligned to the bar's lower edge at 100, so they move with it.
  bottomView = std::make_shared<UIView>(CGRectMake(0, 0, screenWidth, 100));
  bottomView->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(bottomView);

  auto font = UIFont::systemFontOfSize(14);
  const std::string forget = "忘记密码";
  const CGSize forgetSize = NSStringDrawing::sizeWithFont(forget, font);
  forgetButton = UIButton::buttonWithType(UIButtonTypeCustom);
  forgetButton->setFrame(CGRectMake(27 * rw, 100 - forgetSize.height, forgetSize.width, forgetSize.height));
  UIButtonX::setTitle(*forgetButton, forget);
  forgetButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  forgetButton->titleLabel()->setFont(font);
  forgetButton->addTargetActionForControlEvents(self(), "onForgetPWPressed:", UIControlEventTouchUpInside);
  bottomView->addSubview(forgetButton);

  // "联合账号登录" and the arrow 5 points to its right, 27 r_w from the bar's right edge: one button.
  const std::string unionTitle = "联合账号登录";
  const CGSize titleSize = NSStringDrawing::sizeWithFont(unionTitle, font);
  const CGFloat buttonWidth = titleSize.width + 5 + kArrowSize;
  unionButton = UIButton::buttonWithType(UIButtonTypeCustom);
  unionButton->setFrame(
      CGRectMake(screenWidth - 27 * rw - buttonWidth, 100 - titleSize.height, buttonWidth, titleSize.height));
  unionButton->addTargetActionForControlEvents(self(), "onPressUnionLoginView", UIControlEventTouchUpInside);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, titleSize.width, titleSize.height));
  label->setText(unionTitle);
  label->setFont(font);
  label->setTextColor(UIColor::whiteColor());
  unionButton->addSubview(label);
  unionImage = std::make_shared<UIImageView>(
      CGRectMake(titleSize.width + 5, (titleSize.height - kArrowSize) / 2, kArrowSize, kArrowSize));
  unionImage->setImage(UIImage::imageNamed("login_unionup"));
  unionButton->addSubview(unionImage);
  bottomView->addSubview(unionButton);
}

void LoginViewController::initUnionLoginView() {
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
  unionLoginView = std::make_shared<UIView>(CGRectMake(0, 0, screenWidth, height));
  unionLoginView->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(unionLoginView);

  const std::size_t n = unionLoginTag.size();
  // The cells share the full width equally: on 375 points four cells get 93.75 each, and three,
  // without WeChat, get 125. The check for zero avoids a division by zero should the entry list
  // ever be empty.
  const CGFloat cellWidth = n ? screenWidth / static_cast<CGFloat>(n) : screenWidth;
  auto font = UIFont::systemFontOfSize(11);
  for (std::size_t i = 0; i < n; ++i) {
    auto cell = UIButton::buttonWithType(UIButtonTypeCustom);
    cell->setFrame(CGRectMake(cellWidth * static_cast<CGFloat>(i), 0, cellWidth, height));
    // The tag is the cell's only link back to its entry, as onPressUnionLogin does not look at the
    // position.
    cell->setTag(unionLoginTag[i]);
    cell->addTargetActionForControlEvents(self(), "onPressUnionLogin:", UIControlEventTouchUpInside);
    // The QQ label is as wide as "腾讯" would be.
    const std::string measured = unionLoginTag[i] == kQQTag ? "腾讯" : unionLoginName[i];
    const CGFloat labelWidth = NSStringDrawing::sizeWithFont(measured, font).width;
    // Centres icon, 2-point gap and label as one group. In a cell of 125 with a label of 22, the
    // group is 40 wide, so the icon starts at 42.5 and the label at 60.5, ending at 82.5 with 42.5
    // left over.
    const CGFloat iconLeft = (cellWidth - (kUnionIconSize + 2 + labelWidth)) / 2;
    auto icon = std::make_shared<UIImageView>(
        CGRectMake(iconLeft, (height - kUnionIconSize) / 2, kUnionIconSize, kUnionIconSize));
    icon->setImage(UIImage::imageNamed(unionLoginImage[i]));
    cell->addSubview(icon);
    auto label = std::make_shared<UILabel>(CGRectMake(iconLeft + kUnionIconSize + 2, 0, labelWidth, height));
    label->setText(unionLoginName[i]);
    label->setFont(font);
    label->setTextColor(UIColor::blackColor());
    label->setAlpha(0.7);
    cell->addSubview(label);
    unionLoginView->addSubview(cell);
  }
  placeBottomViews();
}

// The bar moves first because the panel hangs from its bottom edge. On a view 667 high with rh at
// 1, closed puts the bar's bottom at 632 and the panel's top at 667, just off screen. Open puts
// them at 601 and 616, so the 51-point panel ends exactly at 667.
void LoginViewController::placeBottomViews() {
  const CGFloat rh = fitHeightRatio();
  const CGFloat screenBottom = view()->bounds().size.height;
  UIViewX::setBottom(*bottomView, screenBottom - (isShowUnionLoginView ? 66 : 35) * rh);
  UIViewX::setTop(*unionLoginView, UIViewX::bottom(*bottomView) + (isShowUnionLoginView ? 15 : 35) * rh);
}

// ---------------------------------------------------------------- signing in

std::shared_ptr<UIBarButtonItem> LoginViewController::registeItem() { return navigationItem()->rightBarButtonItem(); }

void LoginViewController::onLoginButtonPressed(const Id&) {
  platform::assertMainThread();
  const std::string& account = nameText->text();
  auto member = loginHelper->member();
  if (account.empty()) {
    YJPrivateTools::showPromptBox("请输入账号");
    return;
  }
  if (passwordText->text().empty()) {
    YJPrivateTools::showPromptBox("请输入密码");
    return;
  }
  if (!signInReachable()) {
    endEdit();
    YJPrivateTools::showPromptBox("没有网络");
    return;
  }
  if (!confirmView->isHidden() && confirmTF->text().empty()) {
    YJPrivateTools::showPromptBox("请输入验证码");
    return;
  }
  // Only the same account is turned away here. Someone signed in under another account goes on,
  // and a new request is sent for the name entered.
  if (member->isLogined() && member->userName() == account) {
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
    YJPrivateTools::showPromptBox("您已登录了" + account);
    return;
  }
  // Prevents a second request while one is pending. The registration item sits in the navigation
  // bar, outside this view, so it has to be disabled separately, and the helper's callbacks enable
  // it again themselves.
  view()->setUserInteractionEnabled(false);
  loginBtn->setEnabled(false);
  if (auto item = registeItem()) item->setEnabled(false);
  loadingView->showAnimated(true);
  startPasswordSignIn();
  endEdit();
}

void LoginViewController::startPasswordSignIn() {
  const std::string account = nameText->text();
  const std::string password = passwordText->text();
  // Stored before the request goes out, so even an answer that came during the call would find it.
  // It replaces any earlier pair, and later edits to the fields do not change what a success
  // records.
  signInPair_.emplace(account, password);
  if (confirmView->isHidden()) {
    loginHelper->loginWithUserNamePassword(account, password);
  } else {
    loginHelper->loginWithUserNamePasswordAuthCode(account, password, confirmTF->text());
  }
}

// Undoes what onLoginButtonPressed held, except for the registration item, which both callers
// enable before they get here.
void LoginViewController::releaseControls() {
  loadingView->hideAnimated(true);
  view()->setUserInteractionEnabled(true);
  loginBtn->setEnabled(true);
}

// First of two answers. Without an error the pair and the held controls are kept, and
// onRequestUserInfo finishes the sign-in.
void LoginViewController::onLoginToDorvikAccountWithResult(const Id& error) {
  platform::assertMainThread();
  if (auto item = registeItem()) item->setEnabled(true);
  if (!error) return;  // the overlay stays until the user information or a later error
  // The pair failed, so it must not linger and be recorded by a later success reached another way.
  signInPair_.reset();
  releaseControls();
  auto loginError = cast<NSError>(error);
  // Errors of another type or code end here with the controls released and the texts still in the
  // fields, ready for another try.
  if (!loginError || loginError->code() != kVerifyCodeRequired) return;
  // The row must be visible before placeLoginButton runs, since that reads its hidden state to
  // choose the gap. The picture itself arrives later, through onRequestVertyCode.
  confirmView->setHidden(false);
  loginHelper->requestNextAuthCodeImage();
  placeLoginButton();
}

// Second answer of a sign-in, and also called when the user information is refreshed later. It
// releases the screen, records the account and chooses where to go next.
void LoginViewController::onRequestUserInfo() {
  platform::assertMainThread();
  if (auto item = registeItem()) item->setEnabled(true);
  // Only the presence of a value counts, not what it holds. While there is one, the method stops
  // here: the overlay, the stored pair and the navigation stay as they are.
  if (NSUserDefaults::standardUserDefaults()->objectForKey(kPurchaseEntryDefaultsKey)) return;
  releaseControls();
  // Only the pair of a password sign-in started here is remembered.
  if (signInPair_ && !signInPair_->first.empty() && !signInPair_->second.empty())
    RememberedAccounts::record(signInPair_->first, signInPair_->second);
  // Cleared once used, so a further refresh of the user information does not record the account
  // again.
  signInPair_.reset();
  auto nav = navigationController();
  if (!isBuy_) {
    if (nav) nav->popToRootViewControllerAnimated(true);
    return;
  }
  auto member = loginHelper->member();
  // Sub-accounts are turned away first, whatever their status. The next branch needs both
  // conditions: a suspended member who is not an upgrade user still goes on to the purchase
  // screen.
  if (member->isSubAccount()) {
    YJPrivateTools::showPromptBox("子账号不支持购买");
    if (nav) nav->popToRootViewControllerAnimated(true);
  } else if (member->isVip() == MemberVipStatuses::suspended && MemberInfo::isUpgradeUser()) {
    YJPrivateTools::showPromptBox("你是暂停会员，请到网页激活会员后再付费");
    if (nav) nav->popToRootViewControllerAnimated(true);
  } else {
    pushPurchaseScreen();
  }
}

void LoginViewController::pushPurchaseScreen() {
  auto pay = std::make_shared<ThirdPayViewController>(kPaySource);
  pay->setIsFromLogin(true);
  if (auto nav = navigationController()) nav->pushViewControllerAnimated(pay, true);
  // The hand-off happens once: a later refresh of the user information (after a purchase) must
  // not open a second purchase screen.
  loginHelper->removeObserver(this);
  // Tells the destructor that the helper has already been left. The notification centre
  // registration is separate and stays until the screen is destroyed.
  observing_ = false;
}

void LoginViewController::onRequestVertyCode(const Id& path) {
  platform::assertMainThread();
  auto text = cast<NSString>(path);
  // The answer must be a string naming an existing file. Anything else gives the message, and the
  // previous picture stays on the button.
  if (!text || !NSFileManager::defaultManager()->fileExistsAtPath(text->str())) {
    YJPrivateTools::showPromptBox("获取验证码失败");
    return;
  }
  confirmImageBT->setBackgroundImageForState(UIImage::imageWithContentsOfFile(text->str()), UIControlStateNormal);
}

void LoginViewController::onPressToken(const Id&) {
  platform::assertMainThread();
  // The new picture comes back through onRequestVertyCode. Whatever is typed in the code field is
  // left alone.
  loginHelper->requestNextAuthCodeImage();
}

void LoginViewController::loginFaileWithMessage(const std::string&) { loginHelper->logout(); }

// ---------------------------------------------------------------- union sign-in

void LoginViewController::onPressUnionLoginView() {
  platform::assertMainThread();
  // Flipped before the animation, because placeBottomViews reads the flag to choose the target
  // frames.
  isShowUnionLoginView = !isShowUnionLoginView;
  unionImage->setImage(UIImage::imageNamed(isShowUnionLoginView ? "login_uniondow" : "login_unionup"));
  // The block holds a shared reference, so the screen stays alive for as long as the block does.
  auto me = selfAs<LoginViewController>();
  UIView::animateWithDurationAnimations(kUnionPanelDuration, [me] { me->placeBottomViews(); });
}

void LoginViewController::onPressUnionLogin(const Id& sender) {
  platform::assertMainThread();
  auto button = cast<UIView>(sender);
  // A sender that is not a view or carries an unknown tag gives null, and the press is ignored.
  const UnionEntry* entry = button ? unionEntryWithTag(button->tag()) : nullptr;
  if (!entry) return;
  auto member = loginHelper->member();
  // Stricter than the password route: being signed in under any account stops here, since no name
  // is known yet to compare.
  if (member->isLogined()) {
    YJPrivateTools::showPromptBox("已是登录状态");
    return;
  }
  if (entry->partner) {
    auto page = std::make_shared<UnionLoginViewController>(std::nullopt, entry->partner);
    if (auto nav = navigationController()) nav->pushViewControllerAnimated(page, true);
    return;
  }
  // The cell appears when the app was installed at creation. Whether that app supports the sign-in
  // interface is a separate question, asked only at the press.
  if (!member->isWeixinAppSupportApi()) {
    YJPrivateTools::showPromptBox("当前的微信版本不支持第三登录");
    return;
  }
  // Drops a password pair still waiting for an answer. Otherwise a WeChat success would record an
  // account and password that had nothing to do with it.
  signInPair_.reset();
  loadingView->showAnimated(true);
  member->weixinLoginWithController(selfAs<UIViewController>());
}

// ---------------------------------------------------------------- other pages

void LoginViewController::onForgetPWPressed(const Id&) {
  platform::assertMainThread();
  const std::string address = passport::settings::accountSecurityURL() + passport::settings::kPasswordFindPath;
  UIApplication::sharedApplication()->openURL(NSURL::URLWithString(address));
}

void LoginViewController::gotoRegiste(const Id&) {
  platform::assertMainThread();
  endEdit();
  auto registe = std::make_shared<RegisteViewController>();
  // This is how the new account returns: the registration screen calls
  // onAfterRegisteLoginWithPassword on its observer.
  registe->addObserver(self());
  if (auto nav = navigationController()) nav->pushViewControllerAnimated(registe, true);
}

void LoginViewController::onAfterRegisteLoginWithPassword(const std::string& account, const std::string& password) {
  platform::assertMainThread();
  nameText->setText(account);
  passwordText->setText(password);
  // Stored here because this path bypasses startPasswordSignIn. Without it the sign-in would work,
  // but onRequestUserInfo would have nothing to record. No code is sent, even if the code row is
  // showing.
  signInPair_.emplace(account, password);
  loginHelper->loginWithUserNamePassword(account, password);
}

// ---------------------------------------------------------------- editing

void LoginViewController::onBackgroudTapped(const Id&) {
  platform::assertMainThread();
  // onPressShowAccountView is a toggle, so the flag is checked first; otherwise a tap on the
  // background would open a closed list. The sender is not used, so null will do.
  if (isShowAccountView) onPressShowAccountView(nullptr);
  endEdit();
}

void LoginViewController::endEdit() {
  // The fields are null until initScrollView has made them, hence the check before each use.
  for (const auto& field : {nameText, passwordText, confirmTF})
    if (field && field->isFirstResponder()) field->resignFirstResponder();
}

bool LoginViewController::textFieldShouldClear(UITextField& textField) {
  // The password may have been filled in from the remembered accounts. Once the name is cleared it
  // no longer belongs to what the field shows.
  if (&textField == nameText.get()) passwordText->setText("");
  return true;
}

bool LoginViewController::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& textField, NSRange,
                                                                                 const std::string&) {
  // Runs for each typed, pasted or deleted piece of the account name, before the change is
  // applied. Even one altered character empties the password, so a remembered one is not sent with
  // a different name. Returning true lets the edit proceed.
  if (&textField == nameText.get()) passwordText->setText("");
  return true;
}

void LoginViewController::textFieldDidBeginEditing(UITextField& textField) {
  if (auto row = textField.superview()) row->setAlpha(1.0);
}

void LoginViewController::textFieldDidEndEditing(UITextField& textField) {
  if (auto row = textField.superview()) row->setAlpha(0.9);
}

// Return walks down the form: from the account to the password, then either straight to sign-in or
// on to the code field. In the code field it only closes the keyboard, and the user presses the
// button.
bool LoginViewController::textFieldShouldReturn(UITextField& textField) {
  if (&textField == nameText.get()) {
    if (isShowAccountView) onPressShowAccountView(nullptr);
    passwordText->becomeFirstResponder();
  } else if (&textField == passwordText.get()) {
    if (passwordText->text().empty()) {
      YJPrivateTools::showPromptBox("请输入密码");
    } else if (confirmView->isHidden()) {
      onLoginButtonPressed(nullptr);
      // The checks in onLoginButtonPressed can return before endEdit, for example when the account
      // is empty. This closes the keyboard in those cases too.
      passwordText->resignFirstResponder();
    } else {
      confirmTF->becomeFirstResponder();
    }
  } else if (&textField == confirmTF.get()) {
    textField.resignFirstResponder();
  }
  return true;
}

void LoginViewController::reachabilityChanged(const std::shared_ptr<NSNotification>&) {}

// ---------------------------------------------------------------- remembered accounts

void LoginViewController::initAccountview() {
  const auto accounts = RememberedAccounts::accounts();
  if (accounts.empty()) {
    // initScrollView creates the button visible, so it has to be hidden here when there is nothing
    // to list.
    showAccoutButton->setHidden(true);
    accountView = nullptr;
    return;
  }
  showAccoutButton->setHidden(false);
  const std::string& newest = accounts.front();
  if (!newest.empty()) {
    nameText->setText(newest);
    const std::string password = RememberedAccounts::passwordForAccount(newest);
    // An account can be remembered without a password being found for it. The name is then filled
    // in alone and the password field is left as it is.
    if (!password.empty()) passwordText->setText(password);
  }
  accountView = std::make_shared<UserNameView>(height);
  // Starts directly beneath the visible row with no height, which is the closed state.
  // sizeAccountView gives it a height when it opens.
  accountView->setFrame(CGRectMake(0, height, width, 0));
  accountView->setDeleagete(self());
  nameView->addSubview(accountView);
}

void LoginViewController::onPressShowAccountView(const Id&) {
  platform::assertMainThread();
  if (!accountView) return;
  isShowAccountView = !isShowAccountView;
  if (isShowAccountView) {
    nameView->setAlpha(1.0);
    showAccoutButton->setImageForState(UIImage::imageNamed("login_up"), UIControlStateNormal);
    accountView->show();
    // The count is read from the store at each opening, so deletions made earlier on this screen
    // are taken into account.
    sizeAccountView(RememberedAccounts::accounts().size());
  } else {
    nameView->setAlpha(0.9);
    showAccoutButton->setImageForState(UIImage::imageNamed("login_down"), UIControlStateNormal);
    UIViewX::setSize(*nameView, CGSizeMake(width, height));
    UIViewX::setSize(*accountView, CGSizeMake(0, 0));
    placeRowsBelowAccount();
  }
}

void LoginViewController::sizeAccountView(std::size_t accounts) {
  // One row of the list shows under the account field for one account, two for more.
  const CGFloat rowsHigh = height * (accounts < 2 ? 2 : 3);
  UIViewX::setSize(*nameView, CGSizeMake(width, rowsHigh));
  UIViewX::setSize(*accountView, CGSizeMake(width, rowsHigh - height));
  accountView->layoutIfNeeded();
  placeRowsBelowAccount();
}

// Works from the top down, as each frame depends on the one above. With 10 * rh at 10 and the
// account row ending at 202, the password row starts at 212, ends at 263 with height 51, and the
// code row starts at 273. The code row moves even while hidden, so it is in place when it appears.
void LoginViewController::placeRowsBelowAccount() {
  const CGFloat rh = fitHeightRatio();
  UIViewX::setTop(*passwordView, UIViewX::bottom(*nameView) + 10 * rh);
  UIViewX::setTop(*confirmView, UIViewX::bottom(*passwordView) + 10 * rh);
  placeLoginButton();
}

void LoginViewController::didSelectUserName(std::int64_t index) {
  platform::assertMainThread();
  const auto accounts = RememberedAccounts::accounts();
  // An index outside the store leaves both fields untouched, but the list still closes below.
  if (index >= 0 && static_cast<std::size_t>(index) < accounts.size()) {
    const std::string& account = accounts[static_cast<std::size_t>(index)];
    nameText->setText(account);
    // Set even when no password is found, unlike in initAccountview, so the previous account's
    // password cannot stay beside the new name.
    passwordText->setText(RememberedAccounts::passwordForAccount(account));
  }
  if (isShowAccountView) onPressShowAccountView(nullptr);
}

void LoginViewController::didDeleteUserName(std::int64_t index) {
  platform::assertMainThread();
  if (index < 0) return;
  const auto accounts = RememberedAccounts::accounts();
  if (static_cast<std::size_t>(index) >= accounts.size()) return;
  // Compared before the removal, while the index still points at the account being deleted. A
  // different name in the field is kept along with its password.
  if (accounts[static_cast<std::size_t>(index)] == nameText->text()) {
    nameText->setText("");
    passwordText->setText("");
  }
  // The index was checked above, so an account is always forgotten.
  (void)RememberedAccounts::removeAtIndex(static_cast<std::size_t>(index));
  // The local list was read before the removal, so its size is one too high. Deleting one of three
  // leaves 2 and the list keeps its two rows; the next deletion leaves 1 and it shrinks to one.
  const std::size_t left = accounts.size() - 1;
  if (isShowAccountView) sizeAccountView(left);
  if (left == 0) {
    if (isShowAccountView) onPressShowAccountView(nullptr);
    // The list object still exists, so hiding its button is what keeps it from opening again: the
    // other calls to the toggle in this class run only while the list is open.
    showAccoutButton->setHidden(true);
  }
}
