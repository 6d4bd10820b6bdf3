/*
 * Builds the registration form and drives it from control actions, text-field callbacks and
 * answers of the registration facade. Requests go out through registor(), and their results arrive
 * as separate calls of the handlers bound in registerMethods, so what must survive in between sits
 * in the fields. isPhoneRegiste picks the rules, texts and request of the selected tab, while
 * vAlert and isPhoneCodeImageVerify decide where a received picture goes. viewDidLoad has to run
 * first, since the handlers use the controls it creates without checking them for null.
 */
#include "accounts/RegisteViewController.h"

#include <filesystem>

#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSRegularExpression.h"
#include "platform/core/Text.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/Reachability.h"
#include "service/ReportManager.h"
#include "service/YJPrivateTools.h"

namespace {
constexpr std::int64_t kBusinessType = 75;
constexpr const char* kFrom = "velnoria_ios";
constexpr const char* kPictureSize = "M";
constexpr std::int64_t kSmsType = 1;
// In numbers starting with 15 or 17 the class [^4,\D] takes one digit other than 4, because it
// shuts out 4, the comma and whatever is no digit. So 15012345678 passes and 15412345678 fails.
// Eight more digits must follow the first three characters.
constexpr const char* kMobileRule = "^((13[0-9])|(17[^4,\\D])|(15[^4,\\D])|(18[0,0-9]))\\d{8}$";
// There are no anchors here, so the rule relies on matchesWhole testing the entire text. The last
// part takes two to four letters: an address ending in .info passes, one ending in .museum does
// not.
constexpr const char* kEmailRule = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";
constexpr const char* kPhonePlaceholder = "请输入您的手机号码";
constexpr const char* kEmailPlaceholder = "请输入您的邮箱账号";
constexpr const char* kNotConnected = "未连接至互联网";
constexpr std::size_t kShortestPassword = 6;
constexpr std::size_t kLongestPassword = 16;

std::shared_ptr<UIColor> screenBlue() { return UIColorX::colorWithHexString("#105586"); }

// If no rule can be made from the pattern, the result is false and the text counts as invalid.
bool matchesWhole(const char* pattern, const std::string& text) {
  auto rule = NSRegularExpression::regularExpressionWithPatternOptionsError(pattern, 0);
  return rule && rule->matchesEntireString(text);
}

// Any status but NotReachable counts as connected, so Wi-Fi and cellular are treated alike. The
// result handlers ask this only after a failed registration, to choose between the server's text
// and kNotConnected.
bool internetReachable() {
  return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() != NotReachable;
}

std::shared_ptr<ZjMemberRegistorIosAdapter> registor() { return ZjMemberRegistorIosAdapter::instance(); }
}  // namespace

// Binds the selector strings to the methods behind them. The strings for control and tap actions
// must stay equal to those passed in initNav, initView and viewDidLoad, or the action finds no
// method. The text-field callbacks are missing here because they are virtual overrides of
// UITextFieldDelegate.
void RegisteViewController::registerMethods(platform::MethodTable<RegisteViewController>& t) {
  t.method("onPressTopButton:", &RegisteViewController::onPressTopButton);
  t.method("onBackgroudTapped:", &RegisteViewController::onBackgroudTapped);
  t.method("changeVerifyCode:", &RegisteViewController::changeVerifyCode);
  t.method("registe:", &RegisteViewController::registe);
  t.method(ZjMemberRegisteEvents::onCheckBindResultBindErrorMsg, &RegisteViewController::onCheckBindResult);
  t.method(ZjMemberRegisteEvents::onVerifyProtocolResult, &RegisteViewController::onVerifyProtocolResult);
  t.method(ZjMemberRegisteEvents::onSendSmsResultErrorMsg, &RegisteViewController::onSendSmsResult);
  t.method(ZjMemberRegisteEvents::onRegisteResultUserInfoErrorInfo, &RegisteViewController::onRegisteResult);
  t.method(ZjMemberRegisteEvents::onEmailRegisteResultUserInfoErrorInfo, &RegisteViewController::onEmailRegisteResult);
  t.method(ZJVerifyCodeAlertDelegate::verifyCodeAlertClickConfirmButtonWithText,
           &RegisteViewController::verifyCodeAlertClickConfirmButtonWithText);
  t.method(ZJVerifyCodeAlertDelegate::verifyCodeAlertShouldChangeImage,
           &RegisteViewController::verifyCodeAlertShouldChangeImage);
  t.method(ZJVerifyCodeAlertDelegate::verifyCodeAlertDidDismiss, &RegisteViewController::verifyCodeAlertDidDismiss);
}

bool RegisteViewController::isValidMobile(const std::string& text) { return matchesWhole(kMobileRule, text); }

bool RegisteViewController::isValidEmail(const std::string& text) { return matchesWhole(kEmailRule, text); }

// The facade is reached through instance() and not owned by the screen, so the destructor undoes
// what viewDidLoad set up: init is paired with uninit, and setting the delegate with clearing it.
RegisteViewController::~RegisteViewController() {
  auto facade = registor();
  facade->uninitZjMemberRegiste();
  facade->setRegiste_delegate(nullptr);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// ---------------------------------------------------------------- building

void RegisteViewController::viewDidLoad() {
  platform::assertMainThread();
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));

  // The delegate is set before the first picture is requested, because the answer is delivered to
  // onVerifyProtocolResult. That method puts the picture into verifyCodeImage, which exists only
  // once initView has run.
  auto facade = registor();
  facade->initZJMemberRegisteFrom(kBusinessType, kFrom);
  facade->setRegiste_delegate(self());
  facade->getVerifyCode(kPictureSize);

  initNav();
  initView();

  // Added after initView has added containView, so the overlay lies above the form. It starts
  // hidden, and registe shows it.
  loadingView = std::make_shared<ProgressOverlay>(view()->bounds());
  loadingView->setLabelText("注册中...");
  view()->addSubview(loadingView);
  loadingView->hideAnimated(false);

  // Selects the phone tab as if it had been pressed, which also turns isPhoneRegiste from its
  // initial false to true. It must follow initNav and initView, since it changes both tabs, the
  // three fields, the picture and verifyBT.
  onPressTopButton(phoneBt);
  UIViewX::addTapGestureRecognizerForAction(*view(), self(), "onBackgroudTapped:");
}

void RegisteViewController::initNav() {
  // The two tabs share the screen width less 128 points. On a screen 375 wide the title view is
  // 247 wide and each tab 123.5. The corner radius 17 is half the height of 34, which makes the
  // ends round, and the clipping cuts the tabs' square corners to that shape.
  const CGFloat width = UIScreen::mainScreen()->bounds().size.width - 128;
  auto titleView = std::make_shared<UIView>(CGRectMake(0, 0, width, 34));
  titleView->setBackgroundColor(UIColor::whiteColor());
  titleView->layer()->setBorderWidth(2);
  titleView->layer()->setBorderColor(UIColor::whiteColor());
  titleView->layer()->setCornerRadius(17);
  titleView->layer()->setMasksToBounds(true);
  titleView->setClipsToBounds(true);
  auto makeTab = [&](const std::string& title, std::int64_t tag, CGFloat x) {
    auto tab = UIButton::buttonWithType(UIButtonTypeCustom);
    tab->setFrame(CGRectMake(x, 0, width / 2, 34));
    tab->setTitleForState(title, UIControlStateNormal);
    tab->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    tab->setTag(tag);
    tab->addTargetActionForControlEvents(self(), "onPressTopButton:", UIControlEventTouchUpInside);
    titleView->addSubview(tab);
    return tab;
  };
  phoneBt = makeTab("手机号注册", kPhoneTabTag, 0);
  emailBT = makeTab("邮箱注册", kEmailTabTag, width / 2);
  navigationItem()->setTitleView(titleView);
  addNavigationBackButton();
}

// Adds the row to containView itself, so initView has to create that first. The alpha of 0.9 is
// the resting look that textFieldDidEndEditing restores.
std::shared_ptr<UIView> RegisteViewController::makeRow(const CGRect& frame) {
  auto row = std::make_shared<UIView>(frame);
  row->setBackgroundColor(UIColor::whiteColor());
  row->setAlpha(0.9);
  row->layer()->setCornerRadius(frame.size.height / 2);
  containView->addSubview(row);
  return row;
}

// The field is returned without a parent, and the caller must put it directly into its row,
// because the editing callbacks take the field's superview to be the row. The tag tells those
// callbacks which field they are handling.
std::shared_ptr<UITextField> RegisteViewController::makeField(const CGRect& frame, std::int64_t tag,
                                                              const std::string& placeholder) {
  auto field = std::make_shared<UITextField>(frame);
  field->setTag(tag);
  field->setPlaceholder(placeholder);
  field->setFont(UIFont::systemFontOfSize(17));
  field->setTextColor(screenBlue());
  field->setBorderStyle(UITextBorderStyleNone);
  field->setKeyboardType(UIKeyboardTypeDefault);
  field->setTextAlignment(NSTextAlignmentLeft);
  field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(
      selfAs<RegisteViewController>()));
  return field;
}

void RegisteViewController::initView() {
  const CGFloat W = fitWidthRatio();
  const CGFloat H = fitHeightRatio();
  const CGRect bounds = view()->bounds();
  containView = std::make_shared<UIScrollView>(bounds);
  containView->setBackgroundColor(UIColor::clearColor());
  containView->setContentSize(bounds.size);
  view()->addSubview(containView);

  // Each row is placed from the bottom of the one before. With both ratios at 1 and a view 375
  // wide, left is (375 - 305) / 2 = 35 and the rows start at 29, 90 and 151. The inset of 25.5 is
  // half the row height, so text begins where the rounded end of the row stops.
  const CGFloat rowWidth = 305 * W;
  const CGFloat rowHeight = 51 * H;
  const CGFloat inset = 25.5 * H;
  const CGFloat left = (bounds.size.width - rowWidth) / 2;
  nameView = makeRow(CGRectMake(left, 29 * H, rowWidth, rowHeight));
  passwordView = makeRow(CGRectMake(left, UIViewX::bottom(*nameView) + 10 * H, rowWidth, rowHeight));
  confirmView = makeRow(CGRectMake(left, UIViewX::bottom(*passwordView) + 10 * H, rowWidth, rowHeight));

  accountTF = makeField(CGRectMake(inset, 0, rowWidth - inset - 5, rowHeight), kAccountTag, kPhonePlaceholder);
  nameView->addSubview(accountTF);
  passWordTF = makeField(CGRectMake(inset, 0, rowWidth - inset - 5, rowHeight), kPasswordTag, "请输入您的密码");
  passWordTF->setSecureTextEntry(true);
  passwordView->addSubview(passWordTF);
  verifyCodeTF = makeField(CGRectMake(inset, 0, rowWidth - inset - 76.5 * H, rowHeight), kCodeTag, "请您的输入验证码");
  confirmView->addSubview(verifyCodeTF);
  verifyCodeImage = std::make_shared<UIImageView>(CGRectMake(rowWidth - 100 * W, 0, 100 * W, rowHeight));
  verifyCodeImage->setHidden(true);
  confirmView->addSubview(verifyCodeImage);

  // "获取验证码" sized to its text, with a white underline of the text's width.
  const std::string codeTitle = "获取验证码";
  auto codeFont = UIFont::systemFontOfSize(17);
  const CGSize codeSize = NSStringDrawing::sizeWithFont(codeTitle, codeFont);
  verifyBT = UIButton::buttonWithType(UIButtonTypeCustom);
  verifyBT->setTitleForState(codeTitle, UIControlStateNormal);
  verifyBT->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  // The grey title shows while an SMS request is pending, when changeVerifyCode has disabled the
  // button.
  verifyBT->setTitleColorForState(UIColor::lightGrayColor(), UIControlStateDisabled);
  verifyBT->titleLabel()->setFont(codeFont);
  verifyBT->setFrame(CGRectMake((bounds.size.width - codeSize.width) / 2, UIViewX::bottom(*confirmView) + 20 * H,
                                codeSize.width, codeSize.height));
  verifyBT->addTargetActionForControlEvents(self(), "changeVerifyCode:", UIControlEventTouchUpInside);
  containView->addSubview(verifyBT);
  auto underline = std::make_shared<UIView>(
      CGRectMake(UIViewX::left(*verifyBT), UIViewX::bottom(*verifyBT), codeSize.width, 1));
  underline->setBackgroundColor(UIColor::whiteColor());
  containView->addSubview(underline);

  registeBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  registeBtn->setFrame(CGRectMake(left, UIViewX::bottom(*underline) + 29 * H, rowWidth, rowHeight));
  registeBtn->setTitleForState("注册", UIControlStateNormal);
  registeBtn->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  registeBtn->titleLabel()->setFont(UIFont::systemFontOfSize(19));
  UIButtonX::setBackgroundColorForState(*registeBtn, UIColorX::colorWithHexString("#ff7200"), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*registeBtn, UIColorX::colorWithHexString("#e36500"),
                                        UIControlStateHighlighted);
  // inset equals half of rowHeight, so the button gets the same round ends as the rows. The mask
  // clips the two state backgrounds to that shape.
  registeBtn->layer()->setCornerRadius(inset);
  registeBtn->layer()->setMasksToBounds(true);
  registeBtn->addTargetActionForControlEvents(self(), "registe:", UIControlEventTouchUpInside);
  containView->addSubview(registeBtn);
}

// ---------------------------------------------------------------- tabs and editing

void RegisteViewController::onPressTopButton(const Id& sender) {
  // Senders that are no view or carry another tag are ignored. Otherwise the fields are emptied
  // even when the tab was selected already, since an account or code typed for one kind of
  // registration does not fit the other. No picture is requested here: the e-mail tab shows the
  // last one set, the first having been asked for in viewDidLoad.
  platform::assertMainThread();
  auto tab = cast<UIView>(sender);
  if (!tab || (tab->tag() != kPhoneTabTag && tab->tag() != kEmailTabTag)) return;
  accountTF->setText("");
  passWordTF->setText("");
  verifyCodeTF->setText("");
  const bool phone = tab->tag() == kPhoneTabTag;
  auto selected = phone ? phoneBt : emailBT;
  auto other = phone ? emailBT : phoneBt;
  accountTF->setPlaceholder(phone ? kPhonePlaceholder : kEmailPlaceholder);
  // The selected tab is clear, so the white title view shows through behind its blue text. The
  // other tab has the colours reversed.
  selected->setBackgroundColor(UIColor::clearColor());
  selected->setTitleColorForState(screenBlue(), UIControlStateNormal);
  other->setBackgroundColor(screenBlue());
  other->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  isPhoneRegiste = phone;
  verifyCodeImage->setHidden(phone);
  // Changing tabs also ends the wait for an SMS result, because the same button fetches a new
  // picture on the e-mail tab.
  verifyBT->setEnabled(true);
}

void RegisteViewController::textFieldDidBeginEditing(UITextField& textField) {
  if (auto row = textField.superview()) row->setAlpha(1.0);
}

void RegisteViewController::textFieldDidEndEditing(UITextField& textField) {
  if (auto row = textField.superview()) row->setAlpha(0.9);
  // Only the account is checked on leaving its field, and an empty one passes silently so that
  // moving through the form raises no message. The checkBind answer merely informs the user:
  // registe does not wait for it or look at it.
  if (textField.tag() != kAccountTag || textField.text().empty()) return;
  if (accountMatchesTab(textField.text())) {
    registor()->checkBind(textField.text());
  } else {
    YJPrivateTools::showPromptBox(accountFormatError());
  }
}

// Return walks from account to password to code and then closes the keyboard. Moving on from the
// account field ends its editing, so the check in textFieldDidEndEditing runs at that moment.
bool RegisteViewController::textFieldShouldReturn(UITextField& textField) {
  switch (textField.tag()) {
    case kAccountTag: passWordTF->becomeFirstResponder(); break;
    case kPasswordTag: verifyCodeTF->becomeFirstResponder(); break;
    case kCodeTag: textField.resignFirstResponder(); break;
    default: break;
  }
  return true;
}

// The sender is not used, which lets registe call this with nullptr to close the keyboard.
void RegisteViewController::onBackgroudTapped(const Id&) {
  platform::assertMainThread();
  // The animation block holds its own reference to the scroll view and does not capture the
  // screen.
  auto scroll = containView;
  UIView::animateWithDurationAnimations(0.5, [scroll] { UIViewX::setTop(*scroll, 0); });
  for (const auto& field : {accountTF, passWordTF, verifyCodeTF}) {
    if (field->isFirstResponder()) {
      field->resignFirstResponder();
      // Only one field can be first responder at a time, so the search stops at the first hit.
      break;
    }
  }
}

bool RegisteViewController::accountMatchesTab(const std::string& text) const {
  return isPhoneRegiste ? isValidMobile(text) : isValidEmail(text);
}

const char* RegisteViewController::accountFormatError() const {
  return isPhoneRegiste ? "手机号码格式有误" : "邮箱格式有误";
}

// ---------------------------------------------------------------- codes

void RegisteViewController::changeVerifyCode(const Id&) {
  // One button serves both tabs. By e-mail it fetches a new picture and stays enabled. By phone it
  // sends an SMS to a valid number and stays disabled until onSendSmsResult or a tab press enables
  // it, which keeps repeated taps from sending more messages.
  platform::assertMainThread();
  if (!isPhoneRegiste) {
    registor()->getVerifyCode(kPictureSize);
    return;
  }
  const std::string& mobile = accountTF->text();
  if (isValidMobile(mobile)) {
    registor()->sendSmsType(mobile, kSmsType);
    verifyBT->setEnabled(false);
  } else {
    YJPrivateTools::showPromptBox(mobile.empty() ? "请输入手机号码" : "输入的手机号码有误");
  }
}

void RegisteViewController::onSendSmsResult(std::int32_t result, const std::string& errorMsg) {
  platform::assertMainThread();
  // A typical run with a picture check: the first request returns 409, the prompt opens and a
  // picture is fetched, the user's text goes out with a second request, and 200 then marks the
  // prompt verified and lets go of it. A 401 shows its message and leaves an open prompt as it is.
  switch (result) {
    case 200:
      if (vAlert) {
        vAlert->setStatus(ZJVerifyCodeAlert::kStatusVerified);
        letGoOfAlert();
      }
      YJPrivateTools::showPromptBox("验证码已发送到您的手机号");
      break;
    case 401:
      YJPrivateTools::showPromptBox(errorMsg);
      break;
    case 409:
      if (vAlert) {
        vAlert->setStatus(ZJVerifyCodeAlert::kStatusFailed);
      } else {
        // The prompt comes before the request, because showing it sets isPhoneCodeImageVerify,
        // which sends the coming picture to the prompt and not to the e-mail row. A 409 with a
        // prompt already open means a further refusal and only marks it failed.
        showVerifyCodeAlert();
        registor()->getVerifyCode();
      }
      break;
    default:  // a wrong code (600) included
      if (vAlert) vAlert->setStatus(ZJVerifyCodeAlert::kStatusFailed);
      YJPrivateTools::showPromptBox(errorMsg);
      break;
  }
  // Reached from every case, so the button becomes usable again after success and failure alike.
  verifyBT->setEnabled(true);
}

// A prompt still held is shown again and not replaced. If none can be loaded, the method leaves
// before setting the flag, so pictures are not directed to a prompt that does not exist.
void RegisteViewController::showVerifyCodeAlert() {
  if (!vAlert) {
    vAlert = ZJVerifyCodeAlert::instanceFromNib();
    if (!vAlert) return;
    vAlert->setDelegate(self());
  }
  vAlert->showInView(nullptr);
  isPhoneCodeImageVerify = true;
}

void RegisteViewController::letGoOfAlert() {
  vAlert = nullptr;
  isPhoneCodeImageVerify = false;
}

void RegisteViewController::onVerifyProtocolResult(const std::string& path) {
  platform::assertMainThread();
  // Passing an error_code keeps a failed file lookup from throwing; it then counts as no picture.
  // The picture shown before stays in place after the message.
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    YJPrivateTools::showPromptBox("获取验证码失败");
    return;
  }
  auto image = UIImage::imageWithContentsOfFile(path);
  // The answer does not say who asked for it, so the flag's value on arrival decides the target.
  if (isPhoneCodeImageVerify) {
    if (vAlert) vAlert->setVerifyImage(image);
  } else {
    verifyCodeImage->setImage(image);
  }
}

void RegisteViewController::onCheckBindResult(std::int32_t result, std::int32_t bind, const std::string&) {
  // Only a successful check that reports the account as bound leads to a message. A failed check
  // stays silent, as it does not block registration.
  if (result != 200 || bind != 1) return;
  YJPrivateTools::showPromptBox(isPhoneRegiste ? "该手机已经被绑定" : "该邮箱已经被绑定");
}

// ---------------------------------------------------------------- the prompt

void RegisteViewController::verifyCodeAlertClickConfirmButtonWithText(const std::shared_ptr<ZJVerifyCodeAlert>& alert,
                                                                       const std::string& text) {
  // The prompt stays in its verifying state until onSendSmsResult gives the outcome. The number is
  // read from the account field again at this point, not remembered from the first request.
  if (alert) alert->setStatus(ZJVerifyCodeAlert::kStatusVerifying);
  registor()->sendSmsTypeVerifyCodeVerifyKeyVerifyType(accountTF->text(), kSmsType, text, std::nullopt, std::nullopt);
}

void RegisteViewController::verifyCodeAlertShouldChangeImage(const std::shared_ptr<ZJVerifyCodeAlert>&) {
  // The flag is still set while the prompt is held, so the new picture lands there.
  registor()->getVerifyCode();
}

void RegisteViewController::verifyCodeAlertDidDismiss(const std::shared_ptr<ZJVerifyCodeAlert>& alert) {
  // A card let go of earlier (status 2) closing late leaves a newer one alone.
  if (!vAlert || vAlert == alert) letGoOfAlert();
}

// ---------------------------------------------------------------- registering

void RegisteViewController::registe(const Id&) {
  platform::assertMainThread();
  // Closing the keyboard ends editing of the account field, so its format or binding check may run
  // before the checks below.
  onBackgroudTapped(nullptr);
  const std::string& account = accountTF->text();
  const std::string& password = passWordTF->text();
  // Length is counted in UTF-16 units, not UTF-8 bytes, and both limits are allowed. "密码12" takes
  // 8 bytes but has 4 units, so it is too short.
  const std::size_t passwordLength = platform::text::toUtf16(password).size();
  const char* problem = nullptr;
  // The checks follow the order of the form, and only the first problem is reported.
  if (account.empty()) {
    problem = "账号不能为空";
  } else if (!accountMatchesTab(account)) {
    problem = accountFormatError();
  } else if (password.empty()) {
    problem = "密码不能为空！";
  } else if (passwordLength < kShortestPassword || passwordLength > kLongestPassword) {
    problem = "密码必须为6-16个字符！";
  } else if (verifyCodeTF->text().empty()) {
    problem = "验证码为空！";
  }
  if (problem) {
    YJPrivateTools::showPromptBox(problem);
    return;
  }
  loadingView->showAnimated(true);
  if (isPhoneRegiste) {
    registor()->registeWithPhonePasswordPhoneCode(account, password, verifyCodeTF->text());
  } else {
    registor()->registeWithEmailPasswordVerifyCodeVerifyKeyVerifyType(account, password, verifyCodeTF->text(),
                                                                      std::nullopt, std::nullopt);
  }
  // Stays disabled until the result handler of the chosen tab enables it, so one registration is
  // not sent twice.
  registeBtn->setEnabled(false);
}

void RegisteViewController::onRegisteResult(std::int32_t result, const std::shared_ptr<NSDictionary>&,
                                            const std::string& errorInfo) {
  platform::assertMainThread();
  loadingView->hideAnimated(true);
  registeBtn->setEnabled(true);
  // The reported text is "success" for 200 and, for example, "fail:409" for a result of 409. It is
  // sent before the branch below so that failures are counted too.
  const std::string outcome = result == 200 ? "success" : "fail:" + std::to_string(result);
  ReportManager::sharedInstance()->reportWithUserData(kPhoneRegisteEvent,
                                                      NSDictionary::make({{"result", NSString::make(outcome)}}));
  if (result != 200) {
    YJPrivateTools::showPromptBox(internetReachable() ? errorInfo : kNotConnected);
    return;
  }
  YJPrivateTools::showPromptBox("注册成功");
  returnAfterSuccess();
}

void RegisteViewController::onEmailRegisteResult(std::int32_t result, const std::shared_ptr<NSDictionary>&,
                                                 const std::string& errorInfo) {
  platform::assertMainThread();
  loadingView->hideAnimated(false);
  registeBtn->setEnabled(true);
  // Registration by e-mail accepts 201 as well as 200, unlike the one by phone. No statistics
  // event is reported here.
  if (result != 200 && result != 201) {
    YJPrivateTools::showPromptBox(internetReachable() ? errorInfo : kNotConnected);
    return;
  }
  YJPrivateTools::showPromptBox("注册成功");
  returnAfterSuccess();
}

void RegisteViewController::returnAfterSuccess() {
  auto nav = navigationController();
  if (ZjMemberIosAdapter::instance()->isLogined()) {
    if (nav) nav->popToRootViewControllerAnimated(true);
    return;
  }
  // Without a living delegate that answers the selector there is nobody to sign in with the new
  // account, so the screen is not popped.
  Id target = delegate_.lock();
  if (!target || !target->respondsToSelector(AfterRegisteBackDelegate::onAfterRegisteLoginWithPassword)) return;
  // The screen stays alive for the call, though the pop lets go of it.
  auto me = self();
  const std::string account = accountTF->text();
  const std::string password = passWordTF->text();
  // The pop comes before the call, so the delegate acts after this screen has been told to leave
  // the stack. The account and password were copied out of the fields beforehand.
  if (nav) nav->popViewControllerAnimated(true);
  target->performSelector(AfterRegisteBackDelegate::onAfterRegisteLoginWithPassword,
                          {NSString::make(account), NSString::make(password)});
}
