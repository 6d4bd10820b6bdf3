#pragma once
// The picture verification-code prompt: a small modal card over a view (the application's first
// window when none is given) with the picture, a code field, a one-line notice and cancel and
// confirm buttons, on a dark backdrop that closes it when touched. It reports the typed code, a
// wish for a new picture and its own dismissal to its delegate, and shows the state of the
// check the delegate runs (setStatus:). It does no network work itself.
//
//   auto card = ZJVerifyCodeAlert::instanceFromNib();
//   card->setDelegate(screen);     // answers ZJVerifyCodeAlertDelegate's messages by name
//   card->showInView(nullptr);
//   card->setVerifyImage(picture);
//   card->setStatus(ZJVerifyCodeAlert::kStatusVerifying);
//
// Its views come from the interface description "ZJVerifyCodeAlert" (registered by registerNib,
// which instanceFromNib runs). It watches the keyboard while it lives: the card's bottom edge
// goes 20 points above a keyboard that shows and back to the centre when it hides. Main thread
// only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NSNotificationCenter.h"
#include "platform/ui/UIKit.h"



// The delegate's messages. The first two are required; every one is sent only when the delegate
// answers it.
struct ZJVerifyCodeAlertDelegate {
  // (ZJVerifyCodeAlert card, NSString code): the user confirmed a non-empty code.
  static constexpr char verifyCodeAlertClickConfirmButtonWithText[] = "verifyCodeAlert:clickConfirmButtonWithText:";
  // (ZJVerifyCodeAlert card): the user tapped the picture.
  static constexpr char verifyCodeAlertShouldChangeImage[] = "verifyCodeAlertShouldChangeImage:";
  // (ZJVerifyCodeAlert card), optional: the card has been closed and removed.
  static constexpr char verifyCodeAlertDidDismiss[] = "verifyCodeAlertDidDismiss:";
};

class ZJVerifyCodeAlert : public UIView, public UITextFieldDelegate {
  VELNORIA_OBJECT(ZJVerifyCodeAlert, UIView)
 public:
  static constexpr std::int32_t kStatusVerifying = 1;
  static constexpr std::int32_t kStatusVerified = 2;
  static constexpr std::int32_t kStatusFailed = 3;
  static constexpr const char* kNibName = "ZJVerifyCodeAlert";
  static constexpr const char* kEmptyCodeText = "验证码不能为空";
  // The card's size in the interface description.
  static constexpr CGFloat kWidth = 270;
  static constexpr CGFloat kHeight = 170;

  // The interface description: the card with its picture (taking taps), code field (delegate:
  // the card), notice and the two buttons wired to clickCancel: and clickConfirm:. Once per process.
  static void registerNib();
  // The card from its interface description, with rounded corners (radius 7), the notices' text
  // attributes, the picture's tap recogniser and the keyboard observed. Null only when the
  // description cannot be loaded.
  static std::shared_ptr<ZJVerifyCodeAlert> instanceFromNib();

  explicit ZJVerifyCodeAlert(const CGRect& frame);
  ~ZJVerifyCodeAlert() override;

  // Shows the card over the view, or over the application's first window for null; nothing
  // happens without either.
  void showInView(const std::shared_ptr<UIView>& view);
  // Closes the card (the sender is not used); a card already closing stays on its way.
  void hide(const Id& sender);
  void setVerifyImage(const std::shared_ptr<UIImage>& image);
  // 1 verifying, 2 verified (the card closes itself 1 s later), 3 failed; any other does nothing.
  void setStatus(std::int32_t status);

  // ---- actions
  void clickConfirm(const Id& sender);
  void clickCancel(const Id& sender);
  void changeImage();
  void activeKeyboard();

  // ---- the keyboard
  void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
  void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

  // ---- UITextFieldDelegate: the return key confirms.
  bool textFieldShouldReturn(UITextField& textField) override;

  // ---- outlets (the interface description sets them)
  std::weak_ptr<UITextField> codeTextField;
  std::weak_ptr<UIImageView> codeImageView;
  std::weak_ptr<UILabel> noticeLabel;
  std::weak_ptr<UIButton> cancelButton;
  std::weak_ptr<UIButton> confirmButton;

  // The notices' text: colour #333333, system font 13.
  NSAttributedString::Attributes textAttributes;
  // The dark button behind the card while it is shown.
  std::shared_ptr<UIButton> backdrop;

  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

  static void registerMethods(platform::MethodTable<ZJVerifyCodeAlert>& t) {
    t.method("hide:", &ZJVerifyCodeAlert::hide);
    t.method("clickConfirm:", &ZJVerifyCodeAlert::clickConfirm);
    t.method("clickCancel:", &ZJVerifyCodeAlert::clickCancel);
    t.method("changeImage", &ZJVerifyCodeAlert::changeImage);
    t.method("activeKeyboard", &ZJVerifyCodeAlert::activeKeyboard);
    t.method("keyboardWillShow:", &ZJVerifyCodeAlert::keyboardWillShow);
    t.method("keyboardWillHide:", &ZJVerifyCodeAlert::keyboardWillHide);
  }

 private:
  // The notice: the named image at the start, then the text, in the text attributes.
  void showNotice(const std::string& imageName, const std::string& text);
  void setButtonsEnabled(bool enabled);
  void tellDelegate(const std::string& message, const std::vector<Id>& args);

  std::weak_ptr<NSObject> delegate_;
  bool observing_ = false;
  bool closing_ = false;
};
