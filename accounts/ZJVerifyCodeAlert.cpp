/*
 * Presents a card that shows a code picture, takes the typed code and displays the progress of its
 * verification. instanceFromNib builds and wires a card, and showInView places it above a dimmed
 * backdrop and then raises the keyboard. The card does not check the code: it sends the text,
 * requests for another picture and its own closing to a delegate by message name, and setStatus
 * and setVerifyImage bring the answers back. Closing goes through hide, guarded by closing_, which
 * showInView resets. Keyboard notifications move the card while it is on screen.
 */
#include "accounts/ZJVerifyCodeAlert.h"

#include <mutex>

#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/NSValue.h"
#include "service/NSString+Categories.h"

namespace {
constexpr double kBackdropAlpha = 0.3;
constexpr double kBackdropDuration = 0.2;
constexpr double kFadeInDuration = 0.08;
constexpr double kSpringDuration = 0.3;
constexpr double kSpringDamping = 0.4;
constexpr double kCloseDuration = 0.2;
constexpr double kCloseAfterVerified = 1.0;
constexpr CGFloat kStartScale = 0.8;
constexpr CGFloat kAboveKeyboard = 20;

CGRect rectIn(const std::shared_ptr<NSDictionary>& info, const char* key) {
  // Missing user info, a missing key or a value of another type gives the zero rectangle.
  auto value = info ? cast<NSValue>(info->objectForKey(key)) : nullptr;
  return value ? value->CGRectValue() : CGRectZero;
}

double numberIn(const std::shared_ptr<NSDictionary>& info, const char* key) {
  return info ? platform::doubleValue(info->objectForKey(key)) : 0;
}

// The keyboard's own animation: its duration and its curve as animation options.
void animateWithKeyboard(const std::shared_ptr<NSNotification>& notification, std::function<void()> changes) {
  // Without a notification or its user info, duration and curve both become 0, and the changes are
  // still applied.
  auto info = notification ? notification->userInfo() : nullptr;
  const auto curve = static_cast<std::uint64_t>(numberIn(info, UIKeyboardAnimationCurveUserInfoKey));
  // UIView's animation options hold the curve from bit 16 upwards, so the keyboard's curve number
  // has to be shifted into place: curve 7 becomes 458752.
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(numberIn(info, UIKeyboardAnimationDurationUserInfoKey), 0,
                                                              curve << 16, std::move(changes), nullptr);
}

std::shared_ptr<UIButton> makeButton(const CGRect& frame, const std::string& title) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleColorForState(UIColorX::colorWithHexString("#105586"), UIControlStateNormal);
  button->setTitleColorForState(UIColor::lightGrayColor(), UIControlStateDisabled);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  return button;
}
}  // namespace

void ZJVerifyCodeAlert::registerNib() {
  static std::once_flag once;
  // instanceFromNib calls this each time, but the factory is registered only once; the factory
  // itself makes a new card whenever it runs.
  std::call_once(once, [] {
    // The picture and the field side by side, the notice under them, the two buttons at the
    // bottom divided by a hairline.
    UINib::registerNibNamed(kNibName, [](const Id&) {
      auto card = std::make_shared<ZJVerifyCodeAlert>(CGRectMake(0, 0, kWidth, kHeight));
      card->setBackgroundColor(UIColor::whiteColor());
      auto picture = std::make_shared<UIImageView>(CGRectMake(20, 24, 100, 40));
      // Image views ignore touches by default; without this the tap recognizer that
      // instanceFromNib adds for "changeImage" would not fire.
      picture->setUserInteractionEnabled(true);
      auto field = std::make_shared<UITextField>(CGRectMake(130, 24, 120, 40));
      field->setBorderStyle(UITextBorderStyleRoundedRect);
      field->setPlaceholder("请输入验证码");
      field->setReturnKeyType(UIReturnKeyDone);
      // Sends the keyboard's Done key to textFieldShouldReturn, which acts like the confirm
      // button.
      field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(card));
      auto notice = std::make_shared<UILabel>(CGRectMake(20, 76, 230, 24));
      notice->setTextAlignment(NSTextAlignmentCenter);
      auto line = std::make_shared<UIView>(CGRectMake(0, 119, kWidth, 1));
      line->setBackgroundColor(UIColor::lightGrayColor());
      auto cancel = makeButton(CGRectMake(0, 120, kWidth / 2, 50), "取消");
      auto confirm = makeButton(CGRectMake(kWidth / 2, 120, kWidth / 2, 50), "确定");
      for (const std::shared_ptr<UIView>& v :
           std::initializer_list<std::shared_ptr<UIView>>{picture, field, notice, line, cancel, confirm})
        card->addSubview(v);
      cancel->addTargetActionForControlEvents(card, "clickCancel:", UIControlEventTouchUpInside);
      confirm->addTargetActionForControlEvents(card, "clickConfirm:", UIControlEventTouchUpInside);
      // These members are weak and the card owns the controls as its subviews, which is why later
      // uses lock them first and skip a control that has gone.
      card->codeTextField = field;
      card->codeImageView = picture;
      card->noticeLabel = notice;
      card->cancelButton = cancel;
      card->confirmButton = confirm;
      return std::vector<Id>{card};
    });
  });
}

std::shared_ptr<ZJVerifyCodeAlert> ZJVerifyCodeAlert::instanceFromNib() {
  platform::assertMainThread();
  registerNib();
  auto card = cast<ZJVerifyCodeAlert>(UIViewX::viewWithNibOwner(kNibName, nullptr));
  // Anything other than a ZJVerifyCodeAlert from the nib gives the caller null, so the result has
  // to be checked.
  if (!card) return nullptr;
  card->layer()->setCornerRadius(7);
  card->layer()->setMasksToBounds(true);
  card->setClipsToBounds(true);
  // Shared by showNotice and the empty-code notice in clickConfirm; a card constructed directly
  // does not get these attributes.
  card->textAttributes = {{NSForegroundColorAttributeName, UIColorX::colorWithHexString("#333333")},
                          {NSFontAttributeName, UIFont::systemFontOfSize(13)}};
  if (auto picture = card->codeImageView.lock()) UIViewX::addTapGestureRecognizerForAction(*picture, card, "changeImage");
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserverSelectorNameObject(card, "keyboardWillShow:", UIKeyboardWillShowNotification, nullptr);
  center->addObserverSelectorNameObject(card, "keyboardWillHide:", UIKeyboardWillHideNotification, nullptr);
  // Tells the destructor that there are observers to remove; a card made through the constructor
  // alone has none.
  card->observing_ = true;
  return card;
}

ZJVerifyCodeAlert::ZJVerifyCodeAlert(const CGRect& frame) : UIView(frame) {}

ZJVerifyCodeAlert::~ZJVerifyCodeAlert() {
  // Removal goes by plain address, because no shared pointer to the object can be obtained once it
  // is being destroyed.
  if (observing_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// ---------------------------------------------------------------- showing and closing

void ZJVerifyCodeAlert::showInView(const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  std::shared_ptr<UIView> host = view;
  // Without a view the application's first window is used; with no window either, nothing is shown
  // and no state changes.
  if (!host) {
    const auto windows = UIApplication::sharedApplication()->windows();
    if (!windows.empty()) host = windows.front();
  }
  if (!host) return;
  auto me = selfAs<ZJVerifyCodeAlert>();
  // hide leaves the flag set, so without this reset a card shown a second time could not be
  // closed.
  closing_ = false;

  // The backdrop is a button so that a tap outside the card closes it through hide. It is added
  // before the card and therefore lies beneath it.
  backdrop = UIButton::buttonWithType(UIButtonTypeCustom);
  backdrop->setFrame(host->bounds());
  backdrop->setBackgroundColor(UIColor::blackColor());
  backdrop->setAlpha(0);
  backdrop->addTargetActionForControlEvents(me, "hide:", UIControlEventTouchUpInside);
  host->addSubview(backdrop);

  const CGPoint middle = UIViewX::boundsCenter(*host);
  setAlpha(0);
  // The card starts at 0.8 of its size and springs to full size. It is placed by its centre, which
  // a scaling transform leaves unchanged, whereas its frame does change.
  setTransform(CGAffineTransformMakeScale(kStartScale, kStartScale));
  setCenter(middle);
  host->addSubview(me);

  // The animation holds this particular backdrop, so it does not depend on what the member points
  // to later.
  auto shade = backdrop;
  UIView::animateWithDurationAnimations(kBackdropDuration, [shade] { shade->setAlpha(kBackdropAlpha); });
  UIView::animateWithDurationAnimations(kFadeInDuration, [me] { me->setAlpha(1); });
  UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
      kSpringDuration, 0, kSpringDamping, 0, 0,
      [me, middle] {
        me->setTransform(CGAffineTransformIdentity);
        me->setCenter(middle);
      },
      [me](bool) { me->activeKeyboard(); });
}

void ZJVerifyCodeAlert::hide(const Id&) {
  platform::assertMainThread();
  // The cancel button, the backdrop and the delayed close after a success all arrive here; the
  // flag lets the first one through, so the delegate hears of one closing once.
  if (closing_) return;
  closing_ = true;
  auto me = selfAs<ZJVerifyCodeAlert>();
  auto shade = backdrop;
  UIView::animateWithDurationAnimationsCompletion(
      kCloseDuration,
      [me, shade] {
        if (shade) shade->setAlpha(0);
        me->setAlpha(0);
      },
      [me, shade](bool) {
        // Editing ends while the card is still in the view tree, so the keyboard is dismissed
        // along with it.
        me->endEditing(true);
        me->removeFromSuperview();
        if (shade) shade->removeFromSuperview();
        // The member is cleared only while it still refers to the backdrop that was faded here, so
        // a newer one is not lost.
        if (me->backdrop == shade) me->backdrop = nullptr;
        // Comes last, when the card and backdrop have left the screen; the captured reference
        // keeps the card alive through the message.
        me->tellDelegate(ZJVerifyCodeAlertDelegate::verifyCodeAlertDidDismiss, {me});
      });
}

void ZJVerifyCodeAlert::clickCancel(const Id& sender) { hide(sender); }

// ---------------------------------------------------------------- content

void ZJVerifyCodeAlert::setVerifyImage(const std::shared_ptr<UIImage>& image) {
  if (auto picture = codeImageView.lock()) picture->setImage(image);
}

void ZJVerifyCodeAlert::setStatus(std::int32_t status) {
  platform::assertMainThread();
  // Verifying disables both buttons and failure enables them again for another try. Success leaves
  // them as they were, since the card is about to close, and an unknown status changes nothing.
  switch (status) {
    case kStatusVerifying:
      if (auto notice = noticeLabel.lock()) notice->setText("正在验证中...");
      setButtonsEnabled(false);
      break;
    case kStatusVerified: {
      showNotice("verify_success", "  验证成功");
      // The card keeps itself until it has closed.
      auto me = selfAs<ZJVerifyCodeAlert>();
      // If the user closes the card within that second, closing_ turns this later call into a
      // no-op.
      platform::DispatchQueue::main().after(kCloseAfterVerified, [me] { me->hide(nullptr); });
      break;
    }
    case kStatusFailed:
      showNotice("verify_failed", "  验证不成功");
      setButtonsEnabled(true);
      break;
    default:
      break;
  }
}

void ZJVerifyCodeAlert::showNotice(const std::string& imageName, const std::string& text) {
  auto notice = noticeLabel.lock();
  if (!notice) return;
  auto attachment = std::make_shared<NSTextAttachment>();
  auto image = UIImage::imageNamed(imageName);
  attachment->setImage(image);
  // A picture that cannot be found takes no space, so the notice then consists of the text alone.
  const CGSize size = image ? image->size() : CGSizeMake(0, 0);
  // The negative y lowers the picture two points below the baseline, to sit level with the text.
  attachment->setBounds(CGRectMake(0, -2, size.width, size.height));
  // The picture's string comes first and the text is appended to it; the two spaces that setStatus
  // puts before the text keep them apart.
  auto line = NSMutableAttributedString::makeCopy(*NSAttributedString::attributedStringWithAttachment(attachment));
  line->appendAttributedString(NSAttributedString(text, textAttributes));
  notice->setAttributedText(line);
}

void ZJVerifyCodeAlert::setButtonsEnabled(bool enabled) {
  if (auto cancel = cancelButton.lock()) cancel->setEnabled(enabled);
  if (auto confirm = confirmButton.lock()) confirm->setEnabled(enabled);
}

// ---------------------------------------------------------------- actions

void ZJVerifyCodeAlert::clickConfirm(const Id&) {
  platform::assertMainThread();
  auto field = codeTextField.lock();
  const std::string code = field ? field->text() : std::string();
  if (NSStringCategories::notEmpty(std::optional<std::string>(code))) {
    tellDelegate(ZJVerifyCodeAlertDelegate::verifyCodeAlertClickConfirmButtonWithText, {self(), NSString::make(code)});
    return;
  }
  if (auto notice = noticeLabel.lock()) notice->setAttributedText(NSAttributedString::make(kEmptyCodeText, textAttributes));
}

void ZJVerifyCodeAlert::changeImage() {
  // Only asks for a new picture; the current one stays until setVerifyImage replaces it.
  tellDelegate(ZJVerifyCodeAlertDelegate::verifyCodeAlertShouldChangeImage, {self()});
}

void ZJVerifyCodeAlert::activeKeyboard() {
  if (auto field = codeTextField.lock()) field->becomeFirstResponder();
}

bool ZJVerifyCodeAlert::textFieldShouldReturn(UITextField&) {
  clickConfirm(nullptr);
  return true;
}

void ZJVerifyCodeAlert::tellDelegate(const std::string& message, const std::vector<Id>& args) {
  // The delegate is held weakly and may implement just some of the messages; a missing receiver or
  // method makes this a no-op.
  Id target = delegate_.lock();
  if (target && target->respondsToSelector(message)) target->performSelector(message, args);
}

// ---------------------------------------------------------------- the keyboard

void ZJVerifyCodeAlert::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
  platform::assertMainThread();
  // Observation lasts from instanceFromNib to destruction, so notifications also arrive while the
  // card is not in any view.
  if (!superview()) return;
  const CGRect keyboard = rectIn(notification ? notification->userInfo() : nullptr, UIKeyboardFrameEndUserInfoKey);
  auto me = selfAs<ZJVerifyCodeAlert>();
  animateWithKeyboard(notification, [me, keyboard] {
    // Leaves a gap above the keyboard: with its top at y 400, the card's bottom edge goes to 380.
    UIViewX::setBottom(*me, static_cast<float>(keyboard.origin.y - kAboveKeyboard));
  });
}

void ZJVerifyCodeAlert::keyboardWillHide(const std::shared_ptr<NSNotification>& notification) {
  platform::assertMainThread();
  auto host = superview();
  if (!host) return;
  auto me = selfAs<ZJVerifyCodeAlert>();
  // The centre is read from the host's present bounds, not kept from showInView, so the card is
  // centred correctly even if the host was resized meanwhile.
  const CGPoint middle = UIViewX::boundsCenter(*host);
  animateWithKeyboard(notification, [me, middle] { me->setCenter(middle); });
}
