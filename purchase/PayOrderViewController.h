#pragma once
// The order list: the user's orders at the pay service, each with its time, its order number,
// the business name with its months and whether it was paid. The store purchase screen pushes it
// with the pay facade and the user id (setZjPayAdapter:, setUserid:).
//
// Each time it appears (with a network) it becomes the facade's delegate and asks for the list;
// the answer reloads the table. The first row holds the header view of the layout; without
// orders the second row holds the tip: loading, no network, a failure or an empty list.
//
// Main thread only; the facade answers there.
#include <cstdint>
#include <memory>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/ui/UIKit.h"
#include "purchase/pay/ZjPayAdapter.h"

class ZjPayAdapter;

class PayOrderViewController : public JVViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public ZjPayEvents {
  VELNORIA_OBJECT(PayOrderViewController, JVViewController)
 public:
  static constexpr CGFloat kHeaderRowHeight = 60;
  static constexpr CGFloat kOrderRowHeight = 77;
  static constexpr CGFloat kTipRowHeight = 50;

  PayOrderViewController();
  // Leaves the reachability helper's observers.
  ~PayOrderViewController() override;

  // ---- the opener's inputs
  std::shared_ptr<ZjPayAdapter> zjPayAdapter() const { return zjPayAdapter_; }
  void setZjPayAdapter(std::shared_ptr<ZjPayAdapter> adapter) { zjPayAdapter_ = std::move(adapter); }
  // The user id as decimal text.
  const std::string& userid() const { return userid_; }
  void setUserid(std::string userid) { userid_ = std::move(userid); }

  // ---- fields
  // The orders shown (dictionaries of texts: "zjpayid", "ordertime", "paysucc", "bizname",
  // "month"), in the facade's order.
  std::shared_ptr<NSMutableArray> orderArr = NSMutableArray::make();
  std::shared_ptr<UIActivityIndicatorView> activityview;
  std::shared_ptr<UILabel> tipLable;
  // Outlets of the layout: the list (weak) and the header of the first row.
  std::weak_ptr<UITableView> tableview;
  std::shared_ptr<UIView> cellView;

  // ---- lifecycle
  void viewDidLoad() override;
  // With a network: takes the facade's delegate and asks for the list; else "网络异常".
  void viewWillAppear(bool animated) override;

  // ---- ZjPayEvents: (result, NSArray of orders or nil, message)
  void onReqOrderIdListResultListInfoErrorMsg(std::int32_t result, const std::shared_ptr<NSArray>& listInfo,
                                              const std::string& errorMsg) override;
  // ---- ZJReachabilityHelperDelegate: does nothing.
  void onCurrentReachabilityStatusChanged(std::int32_t status);

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  static void registerMethods(platform::MethodTable<PayOrderViewController>& t);

 private:
  std::shared_ptr<ZjPayAdapter> zjPayAdapter_;
  std::string userid_;
};
