#pragma once
// The registration screen: a new account by mobile number (password and SMS code) or by e-mail
// address (password and picture code), one tab each in the navigation bar. The sign-in screen
// creates it, sets itself as the screen's AfterRegisteBackDelegate (addObserver) and pushes it.
//
// All network work goes through the shared registration facade, whose delegate the screen is
// while it lives (it starts the facade's core on load and stops it when it goes). When the
// gateway wants a picture code before it sends an SMS (409), the screen shows the picture-code
// prompt (ZJVerifyCodeAlert) over the first window and sends the SMS again with the typed code.
// After a successful registration it goes back to the root when a user is signed in already,
// else pops itself and hands the account and password to its delegate, which signs in with them.
//
// Every message is a toast (YJPrivateTools::showPromptBox). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "screenbase/JVViewController.h"
#include "accounts/ZJVerifyCodeAlert.h"
#include "platform/ui/UIKit.h"

// The delegate's one message (required): (NSString account, NSString password).
struct AfterRegisteBackDelegate {
  static constexpr char onAfterRegisteLoginWithPassword[] = "onAfterRegisteLoginWith:password:";
};

class RegisteViewController : public JVViewController, public UITextFieldDelegate {
  VELNORIA_OBJECT(RegisteViewController, JVViewController)
 public:
  // Field and tab tags.
  static constexpr std::int64_t kAccountTag = 1;
  static constexpr std::int64_t kPasswordTag = 3;
  static constexpr std::int64_t kCodeTag = 5;
  static constexpr std::int64_t kPhoneTabTag = 1001;
  static constexpr std::int64_t kEmailTabTag = 1002;
  // The statistics event of a registration by mobile number.
  static constexpr std::int32_t kPhoneRegisteEvent = 110;

  // Whole-text rules of a mobile number and an e-mail address.
  static bool isValidMobile(const std::string& text);
  static bool isValidEmail(const std::string& text);

  RegisteViewController() = default;
  // Stops the facade's core, clears its delegate and leaves the notification centre.
  ~RegisteViewController() override;

  void viewDidLoad() override;

  // Sets the weak delegate (an AfterRegisteBackDelegate).
  void addObserver(const Id& observer) { delegate_ = observer; }
  Id delegate() const { return delegate_.lock(); }

  // ---- building
  void initNav();
  void initView();

  // ---- actions
  void onPressTopButton(const Id& sender);
  void onBackgroudTapped(const Id& sender);
  void changeVerifyCode(const Id& sender);
  void registe(const Id& sender);

  // ---- ZjMemberRegisteEvents
  void onCheckBindResult(std::int32_t result, std::int32_t bind, const std::string& errorMsg);
  void onVerifyProtocolResult(const std::string& path);
  void onSendSmsResult(std::int32_t result, const std::string& errorMsg);
  void onRegisteResult(std::int32_t result, const std::shared_ptr<NSDictionary>& userInfo, const std::string& errorInfo);
  void onEmailRegisteResult(std::int32_t result, const std::shared_ptr<NSDictionary>& userInfo,
                            const std::string& errorInfo);

  // ---- ZJVerifyCodeAlertDelegate
  void verifyCodeAlertClickConfirmButtonWithText(const std::shared_ptr<ZJVerifyCodeAlert>& alert,
                                                 const std::string& text);
  void verifyCodeAlertShouldChangeImage(const std::shared_ptr<ZJVerifyCodeAlert>& alert);
  void verifyCodeAlertDidDismiss(const std::shared_ptr<ZJVerifyCodeAlert>& alert);

  // ---- UITextFieldDelegate
  void textFieldDidBeginEditing(UITextField& textField) override;
  void textFieldDidEndEditing(UITextField& textField) override;
  bool textFieldShouldReturn(UITextField& textField) override;

  // ---- state
  std::shared_ptr<ProgressOverlay> loadingView;
  bool isPhoneRegiste = false;
  // Picture answers go to the prompt instead of the e-mail row: from showing the prompt until
  // the screen lets go of it.
  bool isPhoneCodeImageVerify = false;
  std::shared_ptr<UIScrollView> containView;
  std::shared_ptr<UIButton> phoneBt;
  std::shared_ptr<UIButton> emailBT;
  std::shared_ptr<UIView> nameView;
  std::shared_ptr<UIView> passwordView;
  std::shared_ptr<UIView> confirmView;
  std::shared_ptr<UITextField> accountTF;
  std::shared_ptr<UITextField> passWordTF;
  std::shared_ptr<UITextField> verifyCodeTF;
  std::shared_ptr<UIImageView> verifyCodeImage;
  std::shared_ptr<UIButton> verifyBT;
  std::shared_ptr<UIButton> registeBtn;
  std::shared_ptr<ZJVerifyCodeAlert> vAlert;

  static void registerMethods(platform::MethodTable<RegisteViewController>& t);

 private:
  // The account text passes the selected tab's rule.
  bool accountMatchesTab(const std::string& text) const;
  const char* accountFormatError() const;
  void showVerifyCodeAlert();
  // The prompt is no longer the screen's: picture answers go to the e-mail row again.
  void letGoOfAlert();
  // Back to the root (signed in) or to the sign-in screen with the new account.
  void returnAfterSuccess();
  std::shared_ptr<UITextField> makeField(const CGRect& frame, std::int64_t tag, const std::string& placeholder);
  std::shared_ptr<UIView> makeRow(const CGRect& frame);

  std::weak_ptr<NSObject> delegate_;
};
