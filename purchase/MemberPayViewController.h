#pragma once
// The store purchase screen: membership through the platform store's in-app purchase. The main
// screen, the side bar and the renewal reminder push it with a pay source when the remote pay
// switch is off.
//
// It lists the store's products of the membership that fits the user (value-added service 5,
// super membership, for a super member; 204, product membership, otherwise) in a price table,
// row 1 chosen at every reload, and buys the chosen one through the shared pay facade:
//   - signed in (with a user id): a store purchase for the account; the outcome comes as pay
//     states, and 0 sets "PAY" to "1", asks the user information again and pops the screen 3 s
//     later;
//   - signed out: after a warning, a purchase for the device (a package order); once its receipt
//     is accepted the screen registers a device account, signs it in by device information and
//     credits (recharges) the package order to it, without writing "PAY".
// The buying overlay covers the whole navigation controller from just before the facade is
// called until a pay state, recharge or registration result ends the attempt.
//
// Package orders that were paid but never credited (a registration, sign-in or recharge that
// failed, or the application ended on the way) are credited later: when the screen opens with a
// user signed in, and at each successful sign-in while it exists, it recharges the order of the
// attempt and every order the facade keeps, each at most once per screen. Every recharge's result
// has the one reaction, whichever order it credits: on success the toast "购买成功", the user
// information asked again and the screen popped 3 s later; else the error text as a toast.
//
// The views come from the interface description registered under the class name
// (purchase/PurchaseNibs.h), which sets the outlets below and wires the buttons to onPressBuy:,
// onPressOrderButton:, onPressLoad: and onPressPotocol:. The screen becomes the facade's
// delegate each time it appears (the order list takes it while shown) and joins the login
// helper's observers when its view loads.
//
// Main thread only: the facade, the registration facade and the login helper call back there.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/ui/UIKit.h"
#include "purchase/pay/ZjPayAdapter.h"

class LoginHelper;
class SKProduct;
class ZjPayAdapter;

class MemberPayViewController : public JVViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public UIAlertViewDelegate,
                                public ZjPayEvents {
  VELNORIA_OBJECT(MemberPayViewController, JVViewController)
 public:
  // The kinds of refreshUIWithUIType:.
  static constexpr std::int32_t kUITypeNoNetwork = 1001;
  static constexpr std::int32_t kUITypeProducts = 1003;
  static constexpr std::int32_t kUITypeLoading = 1004;
  static constexpr std::int32_t kUITypeLoadFailed = 1005;
  // The value-added services on offer.
  static constexpr std::int32_t kSuperVasType = 5;
  static constexpr std::int32_t kProductVasType = 204;
  // The tags of a price row's name, price and check mark.
  static constexpr std::int64_t kNameTag = 10001;
  static constexpr std::int64_t kPriceTag = 10002;
  static constexpr std::int64_t kCheckTag = 10003;
  // The row chosen at every reload.
  static constexpr std::int64_t kPreselectedRow = 1;
  static constexpr CGFloat kRowHeight = 50;
  // Seconds between a purchase's success and the pop.
  static constexpr double kPopDelay = 3.0;

  // initWithFramSource:: keeps the pay source, starts the shared pay facade ("ios_zebqo" and the
  // application's short version) and takes the login helper.
  explicit MemberPayViewController(std::string framSource);
  // Leaves the login helper's observers, clears the facade's delegate and stops the facade.
  ~MemberPayViewController() override;

  // ---- fields
  // The pay source from the opener, the purchases' and recharges' "referfrom".
  const std::string& source() const { return source_; }
  std::shared_ptr<ZjPayAdapter> payAdapter;
  std::shared_ptr<LoginHelper> loginHelp;
  std::int32_t vasType = kProductVasType;
  // The store product ids the pay service named.
  std::set<std::string> reqSet;
  // The rows of the price table (SKProduct), in row order.
  std::shared_ptr<NSMutableArray> productArr = NSMutableArray::make();
  // Row names of products without a title.
  std::vector<std::string> prodactNameArr;
  // The chosen row; -1 when no row is chosen.
  std::int64_t selectIndex = -1;
  // The package order of the purchase without an account under way (empty: none).
  std::string pkgOrderId;
  std::shared_ptr<UIView> buyingView;
  std::shared_ptr<UIView> buyingTip;
  std::shared_ptr<UILabel> alertLable;
  std::shared_ptr<UIActivityIndicatorView> activityView;
  std::shared_ptr<UIView> noNetView;

  // ---- outlets, set by the layout
  std::weak_ptr<UIView> buyView;
  std::weak_ptr<UITableView> priceTableView;
  std::weak_ptr<UIButton> buyButton;
  std::weak_ptr<UIView> tipView;
  std::weak_ptr<UIButton> tipButton;
  std::weak_ptr<UIActivityIndicatorView> actView;
  std::weak_ptr<UIImageView> topImage;

  // ---- lifecycle
  void viewDidLoad() override;
  // Takes the facade's delegate back; without a network shows the no-network overlay (1001).
  void viewWillAppear(bool animated) override;

  // ---- loading the products
  // Logs the pay source held before, takes the new one and loads the products again.
  void refreshPrice(const std::string& framSource);

  // ---- actions wired by the layout
  void onPressBuy(const Id& sender);
  void onPressOrderButton(const Id& sender);
  void onPressLoad(const Id& sender);
  // Does nothing.
  void onPressPotocol(const Id& sender);

  // ---- ZjPayEvents
  void onReqProductIdListResultListInfoErrorMsg(std::int32_t result, const std::shared_ptr<NSDictionary>& listInfo,
                                                const std::string& errorMsg) override;
  void onReqAppleProductInfoResult(const std::shared_ptr<NSArray>& products) override;
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& tipMessage,
                                               const std::shared_ptr<NSError>& error) override;
  void onNoUseridPayStateWithCodePkgOrderId(std::int64_t code, const std::string& packageOrderId) override;
  void onUseridRechargeResultErrorInfoPkgOrderId(std::int64_t result, const std::string& errorInfo,
                                                 const std::string& packageOrderId) override;

  // ---- LoginHelperDelegate
  // A sign-in result: nil on success (the kept package orders are credited), a LoginError else.
  void onLoginToDorvikAccountWithResult(const Id& error);
  // Does nothing.
  void onRequestUserInfo();

  // ---- ZjMemberRegisteEvents
  void onDeviceIdRegisteResultUserInfoErrorInfo(std::int32_t result, const std::shared_ptr<NSDictionary>& userInfo,
                                                const std::string& errorInfo);

  // ---- UIAlertViewDelegate: the signed-out warning
  void alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) override;

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- own operations
  // 1001 no network, 1003 products, 1004 loading, 1005 loading failed; each first removes the
  // buying overlay.
  void refreshUIWithUIType(std::int32_t type);
  void showBuyingView();
  void dismissBuyingView();
  // YES: "正在校验购买票据..." with the spinner and the text moved left; NO: "购买中".
  void refreshAlertView(bool verifying);
  void initNav();
  void initBuyingView();
  void initNoNetView();
  // The no-network cover of the purchase screens: dimmed, the picture "meberPay_NoWifi" in the
  // middle of the navigation controller's view (of the screen without one) and the text below
  // it; a tap sends "dismissNoNetView:" to `target`.
  static std::shared_ptr<UIView> makeNoNetView(const Id& target, const std::shared_ptr<UINavigationController>& nav);
  void dismissNoNetView(const Id& sender);
  // Pops the screen, animated.
  void backaction();

  // The list price shown crossed out on row 3: "￥360.0元" for a super member, else "￥180.0元".
  static std::string listPriceText(bool superMember);
  // "￥<price>元", the price written by a currency formatter with the positive format "###0" in
  // the product's price locale.
  static std::string priceText(const SKProduct& product);

  static void registerMethods(platform::MethodTable<MemberPayViewController>& t);

 private:
  // Whether the device has a network now.
  static bool hasNetwork();
  // The product ids again (signed-in user id, buy type 0, vasType), or the store's products when
  // ids are known (`storeOnly`).
  void loadProducts(bool storeOnly);
  // The no-network overlay over the screen.
  void showNoNetView();
  // Credits `pkgOrderId` and every package order the facade keeps to the signed-in user, each
  // at most once per screen.
  void rechargeKeptOrders();
  // The signed-out purchase after the warning.
  void buyForDevice();
  // A purchase credited: the prompt, the user information asked anew, and back after a moment.
  void announceBoughtAndLeave();
  std::shared_ptr<SKProduct> chosenProduct() const;
  // The price table as high as its rows (four at least).
  void fitTableToRows(UITableView& table);

  std::string source_;
  // Package orders already sent to a recharge by this screen.
  std::set<std::string> rechargedOrders_;
  // The purchase without an account waits for the device account's sign-in.
  bool waitingForDeviceSignIn_ = false;
};
