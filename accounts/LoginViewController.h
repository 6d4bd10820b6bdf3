#pragma once
// The sign-in screen, "登录": a subscriber signs in with an account and a password (and a
// picture code once the member service asks for one), with WeChat, or through the web sign-in
// page (QQ, Sina Weibo, Renren). From here they reach registration ("注册", whose new account
// comes back and is signed in at once) and the password-recovery page in the system browser.
//
//   auto login = std::make_shared<LoginViewController>();
//   login->setIsBuy(true);                        // a sign-in begun for a purchase
//   navigationController->pushViewControllerAnimated(login, true);
//
// All sign-in work goes through the login helper, whose observer the screen is from the moment
// its view loads until it goes; the outcome decides where the user goes next: back to the root,
// or, for a sign-in begun for a purchase, on to the Alipay and WeChat Pay purchase screen
// (after which the screen leaves the helper's observers, so a later refresh of the user
// information never opens a second purchase screen).
//
// The screen remembers the accounts that signed in with a password through it (at most ten,
// newest first, their passwords in the keychain: RememberedAccounts), fills its fields from the
// newest one and offers them all in a drop-down list under the account row (UserNameView). An
// account is remembered with the very texts its sign-in sent, once that sign-in succeeded;
// WeChat and web sign-ins remember nothing.
//
// The screen shows no text of its own for a sign-in's success or failure (the main screen
// does); it sets no time limit of its own: after a password sign-in the overlay stays and the
// view takes no touches until the helper answers. Every message is a toast. Passwords are
// never logged. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screenbase/JVViewController.h"
#include "accounts/UserNameView.h"
#include "platform/ui/ToastView.h"
#include "platform/ui/UIKit.h"

class LoginHelper;
class NSNotification;

class LoginViewController : public JVViewController, public UITextFieldDelegate {
  VELNORIA_OBJECT(LoginViewController, JVViewController)
 public:
  // The union entries' tags, in panel order (WeChat only when installed at creation).
  static constexpr std::int64_t kQQTag = 1000;
  static constexpr std::int64_t kWeChatTag = 1001;
  static constexpr std::int64_t kSinaTag = 1002;
  static constexpr std::int64_t kRenrenTag = 1003;
  // The member service's result code that asks for a picture code.
  static constexpr std::int32_t kVerifyCodeRequired = 6;
  // The pay source of the purchase screen opened after a sign-in begun for a purchase.
  static constexpr const char* kPaySource = "zbqs_ios_kt_tria_007";
  static constexpr const char* kPageName = "loginpage";

  // Takes the login helper, registers the WeChat id with the member facade and fixes the union
  // entries (WeChat only when it is installed now).
  LoginViewController();
  // Leaves the login helper's observers and the notification centre.
  ~LoginViewController() override;
  static void registerMethods(platform::MethodTable<LoginViewController>& t);

  bool isBuy() const { return isBuy_; }
  void setIsBuy(bool isBuy) { isBuy_ = isBuy; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- actions
  // The checks in order (account, password, network, code, the account already signed in),
  // then a password sign-in with the controls held.
  void onLoginButtonPressed(const Id& sender);
  // A new code picture.
  void onPressToken(const Id& sender);
  // The password-recovery page in the system browser.
  void onForgetPWPressed(const Id& sender);
  // Slides the union panel in or out.
  void onPressUnionLoginView();
  // A union cell (by its tag).
  void onPressUnionLogin(const Id& sender);
  // Opens the registration screen with this screen as its delegate.
  void gotoRegiste(const Id& sender);
  void onBackgroudTapped(const Id& sender);
  // The three fields give up the keyboard.
  void endEdit();
  // Signs the user out; the text is not used.
  void loginFaileWithMessage(const std::string& message);

  // ---- LoginHelperDelegate
  void onLoginToDorvikAccountWithResult(const Id& error);
  void onRequestUserInfo();
  void onRequestVertyCode(const Id& path);
  // ---- AfterRegisteBackDelegate: the new account is signed in at once, without the checks.
  void onAfterRegisteLoginWithPassword(const std::string& account, const std::string& password);
  // The reachability monitor's change notification: nothing changes; reachability is only asked
  // when the sign-in button is pressed.
  void reachabilityChanged(const std::shared_ptr<NSNotification>& notification);

  // ---- remembered accounts (RememberedAccounts)
  // With accounts remembered: fills the fields from the newest one (its password when one is
  // kept) and creates the closed drop-down list inside the account row. Without: the drop-down
  // button stays hidden and no list exists for the screen's life.
  void initAccountview();
  // Opens the drop-down list (the account row grows to show one row of it, or two with more than
  // one account, and the rows beneath move down) or closes it. Nothing without a list.
  void onPressShowAccountView(const Id& sender);
  // UserNameViewDelegate: the account at that index fills both fields and the list closes.
  void didSelectUserName(std::int64_t index);
  // UserNameViewDelegate: the account at that index is forgotten (both fields empty when it is
  // the one in the account field); the open list shrinks with it, and closes for good with the
  // drop-down button once none is left.
  void didDeleteUserName(std::int64_t index);

  // ---- UITextFieldDelegate
  bool textFieldShouldClear(UITextField& textField) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& textField, NSRange range,
                                                               const std::string& replacement) override;
  void textFieldDidBeginEditing(UITextField& textField) override;
  void textFieldDidEndEditing(UITextField& textField) override;
  bool textFieldShouldReturn(UITextField& textField) override;

  // ---- state
  std::shared_ptr<LoginHelper> loginHelper;
  bool isShowAccountView = false;
  bool isShowUnionLoginView = false;
  float height = 0;  // row height h
  float width = 0;   // row width w
  std::vector<std::string> unionLoginName;
  std::vector<std::string> unionLoginImage;
  std::vector<std::int64_t> unionLoginTag;

  // ---- controls
  std::shared_ptr<UIScrollView> containView;
  std::shared_ptr<UILabel> noticeLabel;
  std::shared_ptr<UIView> nameView;
  std::shared_ptr<UITextField> nameText;
  std::shared_ptr<UIButton> showAccoutButton;
  std::shared_ptr<UIView> passwordView;
  std::shared_ptr<UITextField> passwordText;
  std::shared_ptr<UIView> confirmView;
  std::shared_ptr<UITextField> confirmTF;
  std::shared_ptr<UIButton> confirmImageBT;
  std::shared_ptr<UIButton> loginBtn;
  std::shared_ptr<UIView> bottomView;
  std::shared_ptr<UIButton> forgetButton;
  std::shared_ptr<UIButton> unionButton;
  std::shared_ptr<UIImageView> unionImage;
  std::shared_ptr<UIView> unionLoginView;
  std::shared_ptr<ProgressOverlay> loadingView;
  std::shared_ptr<UserNameView> accountView;  // the drop-down list, when accounts are remembered

 private:
  void initScrollView();
  void initBottomView();
  void initUnionLoginView();
  std::shared_ptr<UIView> makeRow(CGFloat top);
  std::shared_ptr<UITextField> makeField(CGFloat right, const std::string& placeholder);
  // The sign-in button under the password row (further down once the code row shows).
  void placeLoginButton();
  // The bottom bar and the union panel where the panel's state puts them.
  void placeBottomViews();
  // The password sign-in of the two fields (with the code while the code row shows).
  void startPasswordSignIn();
  // The overlay and held controls go; the view takes touches again.
  void releaseControls();
  void pushPurchaseScreen();
  std::shared_ptr<UIBarButtonItem> registeItem();
  // The account row and the open list sized for that many remembered accounts, laid out at once.
  void sizeAccountView(std::size_t accounts);
  // The password and code rows and the sign-in button under the account row as it stands.
  void placeRowsBelowAccount();

  bool isBuy_ = false;
  bool observing_ = false;
  // The account and password of the password sign-in started here and not answered yet: the
  // pair a success records.
  std::optional<std::pair<std::string, std::string>> signInPair_;
};
