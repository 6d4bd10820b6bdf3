/*
 * Shows the user's orders in a table fed by the shared pay facade. Appearing with a network sends
 * the request; the answer refills orderArr and reloads the table, whose callbacks derive the row
 * count, heights and cells from orderArr. Row 0 is a header, followed by one row per order or,
 * with no orders, a single row holding tipLable, which carries the loading, network, error and
 * empty texts. The view must be loaded before it appears or an answer comes, since viewDidLoad
 * creates that label and the spinner.
 */
#include "purchase/PayOrderViewController.h"

#include "foundation/UIColor+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "platform/core/ThreadChecks.h"
#include "purchase/PurchaseNibs.h"
#include "purchase/PurchaseScreenSupport.h"
#include "purchase/pay/ZjPayAdapter.h"

namespace {

// Shared by the tip text and the status of unpaid orders.
constexpr const char* kTipColour = "4273e1";

using PurchaseScreenSupport::brandColour;
using PurchaseScreenSupport::screenHeight;
using PurchaseScreenSupport::screenWidth;

std::shared_ptr<UILabel> orderLabel(const CGRect& frame, const std::string& text, NSTextAlignment alignment,
                                    const std::shared_ptr<UIColor>& colour) {
  auto label = std::make_shared<UILabel>(frame);
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextAlignment(alignment);
  label->setTextColor(colour);
  label->setText(text);
  return label;
}

}  // namespace

// The nibs are registered here, ahead of view loading, because the screen's layout is looked up
// among them.
PayOrderViewController::PayOrderViewController() { PurchaseNibs::registerNibs(); }

// Undoes the addObserver of viewDidLoad, so the shared helper, which outlives the screen, keeps no
// entry for it.
PayOrderViewController::~PayOrderViewController() { ZJReachabilityHelper::sharedInstance()->removeObserver(this); }

void PayOrderViewController::registerMethods(platform::MethodTable<PayOrderViewController>& t) {
  t.method(ZJReachabilityHelperDelegate::onCurrentReachabilityStatusChanged,
           &PayOrderViewController::onCurrentReachabilityStatusChanged);
}

void PayOrderViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(brandColour());
  setEdgesForExtendedLayout(UIRectEdgeNone);
  // Lies above the view's own top edge, from y -64 to 0, because content does not extend under the
  // bar; the table height below subtracts the same 64.
  auto barBackground = std::make_shared<UIView>(CGRectMake(0, -64, screenWidth(), 64));
  barBackground->setBackgroundColor(brandColour());
  view()->addSubview(barBackground);
  setTitle("订单列表");
  addNavigationBackButton();

  tipLable = std::make_shared<UILabel>(CGRectMake(0, 0, screenWidth(), kTipRowHeight));
  tipLable->setTextAlignment(NSTextAlignmentCenter);
  tipLable->setFont(UIFont::systemFontOfSize(14));
  tipLable->setTextColor(UIColorX::colorWithHexString(kTipColour));

  if (auto table = tableview.lock()) {
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setFrame(CGRectMake(0, 0, screenWidth(), screenHeight() - 64));
    table->setScrollEnabled(false);
  }
  activityview = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  activityview->setHidesWhenStopped(true);
  activityview->setCenter(CGPointMake(CGRectGetMidX(view()->bounds()), CGRectGetMidY(view()->bounds())));
  view()->addSubview(activityview);
  ZJReachabilityHelper::sharedInstance()->addObserver(self());
}

void PayOrderViewController::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable) {
    if (zjPayAdapter_) {
      // The facade has one delegate, which the purchase screen takes back when it appears, so it
      // is claimed at each appearance and before the request whose answer should arrive here.
      zjPayAdapter_->setPay_delegate(selfAs<PayOrderViewController>());
      zjPayAdapter_->requestOrderListWithUserId(userid_);
    }
    activityview->startAnimating();
    tipLable->setText("全力加载中...");
  } else {
    activityview->stopAnimating();
    tipLable->setText("网络异常");
  }
}

void PayOrderViewController::onReqOrderIdListResultListInfoErrorMsg(std::int32_t result,
                                                                    const std::shared_ptr<NSArray>& listInfo,
                                                                    const std::string& errorMsg) {
  platform::assertMainThread();
  if (activityview) activityview->stopAnimating();
  // Emptied before the result is examined, so a failed answer leaves no old orders and the table
  // falls back to the tip row with the error text.
  orderArr->removeAllObjects();
  if (result != 0) {
    tipLable->setText(errorMsg.empty() ? "获取订单列表失败" : errorMsg);
  } else if (listInfo && listInfo->count() > 0) {
    for (const auto& order : *listInfo)
      if (cast<NSDictionary>(order)) orderArr->addObject(order);
  }
  // Tests the kept orders, not listInfo: a list of two entries that are not dictionaries also
  // counts as empty.
  if (result == 0 && orderArr->count() == 0) tipLable->setText("暂无订单列表");
  // The table follows every answer, so it never shows orders the list no longer holds.
  if (auto table = tableview.lock()) {
    table->setScrollEnabled(orderArr->count() > 0);
    table->reloadData();
  }
}

// A network change alone does not reload the list; the next appearance asks again.
void PayOrderViewController::onCurrentReachabilityStatusChanged(std::int32_t) {}

std::int64_t PayOrderViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  const auto orders = static_cast<std::int64_t>(orderArr->count());
  // Three orders give 4 rows, header included; none gives 2, the header and the tip.
  return orders > 0 ? orders + 1 : 2;
}

CGFloat PayOrderViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  // A null path counts as the header, as it does when the cell is built.
  if (!ip || ip->row() == 0) return kHeaderRowHeight;
  return orderArr->count() > 0 ? kOrderRowHeight : kTipRowHeight;
}

std::shared_ptr<UITableViewCell> PayOrderViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  // Built anew instead of dequeued, so labels from an earlier order cannot pile up in a reused
  // cell.
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  const std::int64_t row = ip ? ip->row() : 0;
  if (row == 0) {
    if (cellView) cell->addSubview(cellView);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
  }
  if (orderArr->count() == 0) {
    // tipLable is one shared view, like cellView above: adding it to a new cell takes it out of
    // the previous one.
    if (tipLable) cell->contentView()->addSubview(tipLable);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
  }
  // The header shifts the orders by one: row 1 shows entry 0.
  auto order = cast<NSDictionary>(orderArr->objectAtIndex(static_cast<std::size_t>(row - 1)));
  if (!order) return cell;
  auto text = [&](const char* key) { return platform::stringValue(order->objectForKey(key)); };
  const auto grey = UIColorX::color255WithRedGreenBlue(123, 123, 123);
  const auto content = cell->contentView();
  content->addSubview(orderLabel(CGRectMake(18, 10, 280, 19), text("ordertime"), NSTextAlignmentLeft, grey));
  content->addSubview(orderLabel(CGRectMake(18, 29, 280, 19), "订单号：" + text("zjpayid"), NSTextAlignmentLeft, grey));
  content->addSubview(
      orderLabel(CGRectMake(18, 48, 187, 19), text("bizname") + text("month") + "个月", NSTextAlignmentLeft, grey));
  // A paysucc other than 1 is shown as awaiting payment.
  const bool paid = platform::integerValue(order->objectForKey("paysucc")) == 1;
  // Ends 18 points from the right edge, matching the left margin: at width 320 it spans 222 to
  // 302, clear of the name label, which ends at 205.
  content->addSubview(orderLabel(CGRectMake(screenWidth() - 98, 48, 80, 19), paid ? "购买成功" : "待付款",
                                 NSTextAlignmentRight, UIColorX::colorWithHexString(paid ? "7b7b7b" : kTipColour)));
  auto separator = std::make_shared<UILabel>(CGRectMake(0, 76, screenWidth(), 1));
  separator->setBackgroundColor(UIColorX::color255WithRedGreenBlue(229, 229, 229));
  content->addSubview(separator);
  return cell;
}
