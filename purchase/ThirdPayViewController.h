#pragma once
// The Alipay and WeChat Pay purchase screen: membership for the signed-in account, paid through
// an order of the pay service handed to the Alipay or WeChat application. The main screen, the
// side bar, the renewal reminder and the sign-in screen push it with a pay source when the remote
// pay switch is on.
//
// Two modes, chosen each time the offer is loaded (refreshPrice:):
//   - purchase: a new purchase or a renewal, of super membership (value-added service 5) for a
//     super member and of product membership (204) for everyone else, in four price boxes for
//     12, 6, 3 and 1 months (the 12-month box chosen at every load);
//   - upgrade: an active member of another membership type upgrades to super membership for the
//     days left, at the one price the pay service offers.
// Below the offer the user chooses the pay way in a table: WeChat Pay (only while the WeChat
// application is installed) and Alipay. A successful payment replaces the whole view by the
// success view, which sums the purchase up; the screen stays on it until the user leaves.
//
// A channel's success is a hint: the screen writes "PAY" = "1" and, 3 s later on the main
// queue, asks the member service for the user information, which alone changes the membership
// shown elsewhere (once the channel's server has confirmed the order to the pay service).
//
// The views come from the interface description registered under the class name
// (purchase/PurchaseNibs.h), which sets the outlets below (the success view among its top-level
// objects), tags the price boxes' buttons 2000 + box index and wires the buttons to
// onPriceSelecPriceBT:, onPressPayButton: and onPressPayCompleButton:.
//
// Main thread only: the pay facade calls back there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/ui/LayoutConstraints.h"
#include "platform/ui/UIKit.h"
#include "purchase/pay/ZjPayAdapter.h"

class LoginHelper;
class ZjPayAdapter;

class ThirdPayViewController : public JVViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public ZjPayEvents {
  VELNORIA_OBJECT(ThirdPayViewController, JVViewController)
 public:
  // The value-added services on offer.
  static constexpr std::int32_t kSuperVasType = 5;
  static constexpr std::int32_t kProductVasType = 204;
  // The price boxes' buttons carry kPriceButtonTag + box index (0: 12 months ... 3: 1 month).
  static constexpr std::int64_t kPriceButtonTag = 2000;
  static constexpr std::int64_t kPriceBoxes = 4;
  static constexpr CGFloat kPayWayRowHeight = 51;
  // Seconds between a success and the user-information request.
  static constexpr double kUserInfoDelay = 3.0;
  // The page view of the screen.
  static constexpr const char* kPageName = "paymemberpage";
  static constexpr const char* kNoNetwork = "当前无网络状态，无法购买";

  // initWithFramSource:: keeps the pay source, starts the shared pay facade ("ios_zebqo" and the
  // application's short version) as its delegate, and joins the login helper's observers.
  explicit ThirdPayViewController(std::string framSource);
  // Leaves the login helper's observers, clears the facade's delegate and stops the facade.
  ~ThirdPayViewController() override;

  // ---- fields
  // The pay source from the opener, the orders' "referfrom".
  const std::string& framSource() const { return source_; }
  std::shared_ptr<ZjPayAdapter> payAdapter;
  std::shared_ptr<LoginHelper> loginHelp;
  std::int32_t vasType = kProductVasType;
  bool isUpgrade = false;
  // Chooses the verb "续费" (renew) over "开通" (open).
  bool isRenew = false;
  // The purchase prices ({"price": text, "month": text}), 12, 6, 3 and 1 months in that order.
  std::vector<std::shared_ptr<NSDictionary>> buyPriceArr;
  std::int64_t selectPriceIndex = 0;
  std::int32_t upgradeDay = 0;
  float upgradePrice = 0;
  // The pay ways' names and pictures, in table order.
  std::vector<std::string> payWayNameArr;
  std::vector<std::string> payWayImageArr;
  std::int64_t payWayIndex = 0;
  std::shared_ptr<UIActivityIndicatorView> activityView;

  // Set by the sign-in screen: the back button then returns to the root screen.
  void setIsFromLogin(bool fromLogin) { isFromLogin_ = fromLogin; }
  bool isFromLogin() const { return isFromLogin_; }

  // ---- outlets, set by the layout
  std::weak_ptr<UIImageView> memberTypeImage;
  std::weak_ptr<UILabel> headDiscripLabel;
  std::weak_ptr<UIView> buyView;
  std::weak_ptr<UIView> upgradeView;
  std::weak_ptr<UILabel> upgradePriceLB;
  std::weak_ptr<UITableView> payWayTable;
  // The table's height constraint (a handle on the constraint the table keeps).
  std::shared_ptr<NSLayoutConstraint> payWayTableHeight;
  std::weak_ptr<UIButton> payButton;
  std::weak_ptr<UIView> priceView12, priceView6, priceView3, priceView1;
  std::weak_ptr<UILabel> priceLb12, priceLb6, priceLb3, priceLb1;
  std::weak_ptr<UILabel> monthLB12, monthLB6, monthLB3, monthLB1;
  std::weak_ptr<UILabel> descripLB12;
  // The success view, held strongly (it is not in the view tree until a success).
  std::shared_ptr<UIView> paySussView;
  std::weak_ptr<UIView> paySucContainView;
  std::weak_ptr<UILabel> paySucLabel;
  std::weak_ptr<UILabel> paySucAccountLabel;
  std::weak_ptr<UILabel> paySucTimeLabel;
  std::weak_ptr<UILabel> paySucBussLabel;
  std::weak_ptr<UILabel> paySucProductName;

  // ---- lifecycle
  void viewDidLoad() override;
  // Stops the spinner and enables the pay button.
  void viewWillAppear(bool animated) override;
  // The page view begins; the spinner goes to the view's centre.
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- loading the offer
  // Logs the pay source held before, takes the new one and loads the offer again: the pay ways,
  // the mode, and with a network the price list or the upgrade offer.
  void refreshPrice(const std::string& framSource);

  // ---- actions wired by the layout
  void onPressPayButton(const Id& sender);
  // A price box's button: the box index is the sender's tag − 2000.
  void onPriceSelecPriceBT(const Id& sender);
  // The success view's button: backaction.
  void onPressPayCompleButton(const Id& sender);

  // ---- ZjPayEvents
  void onReqPriceListResultListInfoErrorMsg(std::int32_t result, const std::shared_ptr<NSDictionary>& listInfo,
                                            const std::string& errorMsg) override;
  void onReqUpgradePriceListResultListInfoErrorMsg(std::int32_t result, const std::shared_ptr<NSDictionary>& listInfo,
                                                   const std::string& errorMsg) override;
  bool hearsThirdBuyResults() const override { return true; }
  void onThirdBuyResultPlatformTypeTipMessage(std::int64_t result, std::int64_t platformType,
                                              const Id& tipMessage) override;

  // ---- UITableViewDataSource, UITableViewDelegate: the pay ways, one section
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- own operations
  // The four price labels and the yearly line from buyPriceArr; with fewer than four prices
  // nothing changes.
  void setPrice();
  // Box 0 to 3 chosen (orange, white texts) or not (pale, orange price, grey month); other
  // indices do nothing.
  void didSelect(std::int64_t index);
  void didUnselect(std::int64_t index);
  // A border of width 1 in the offer's orange, corner radius 1, clipping to bounds.
  static void drawBorder(const std::shared_ptr<UIView>& view);
  // Fills the success view for the purchase just paid.
  void setPaySussView();
  void initNav();
  // Pops to the root screen when opened from the sign-in screen, else pops this screen.
  void backaction();

  // The toast for a failed payment: the fixed text of the channel's code, else the facade's.
  static std::string payFailureText(std::int32_t result, std::int32_t platformType, const std::string& tipMessage);

  static void registerMethods(platform::MethodTable<ThirdPayViewController>& t);

 private:
  static bool hasNetwork();
  // "开通" or "续费".
  std::string verb() const;
  // The box's views: its background, price label and month label.
  struct Box {
    std::shared_ptr<UIView> view;
    std::shared_ptr<UILabel> price;
    std::shared_ptr<UILabel> month;
  };
  Box box(std::int64_t index) const;
  // The month of the chosen price, 0 before the prices arrived.
  std::int64_t chosenMonth() const;
  // Sends the user-information request 3 s after a success (on the main queue).
  void requestUserInfoLater();

  std::string source_;
  bool isFromLogin_ = false;
};
