#include "purchase/PurchaseNibs.h"

#include <mutex>

#include "foundation/UIButton+X.h"
#include "platform/ui/UIKit.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/PayOrderViewController.h"

namespace {

CGFloat screenWidth() { return UIScreen::mainScreen()->bounds().size.width; }
CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }

constexpr CGFloat kTopHeight = 150;

std::shared_ptr<UIButton> titledButton(const CGRect& frame, const std::string& title, const Id& target,
                                       const std::string& action) {
  auto button = std::make_shared<UIButton>(frame);
  UIButtonX::setTitle(*button, title);
  button->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  if (target) button->addTargetActionForControlEvents(target, action, UIControlEventTouchUpInside);
  return button;
}

std::vector<Id> memberPayLayout(const Id& owner) {
  const CGFloat w = screenWidth();
  // The visible area under the navigation bar.
  const CGFloat h = screenHeight() - 64;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, w, h));

  auto top = std::make_shared<UIImageView>(CGRectMake(0, 0, w, kTopHeight));
  view->addSubview(top);
  auto orders = titledButton(CGRectMake(w - 100, kTopHeight - 40, 90, 30), "订单列表", owner, "onPressOrderButton:");
  view->addSubview(orders);

  // The prices, the buy button and the agreement.
  auto buy = std::make_shared<UIView>(CGRectMake(0, kTopHeight, w, h - kTopHeight));
  buy->setBackgroundColor(UIColor::clearColor());
  auto table = std::make_shared<UITableView>(
      CGRectMake(0, 0, w, 4 * MemberPayViewController::kRowHeight), UITableViewStylePlain);
  table->setBackgroundColor(UIColor::whiteColor());
  buy->addSubview(table);
  auto buyButton = titledButton(CGRectMake(20, 220, w - 40, 44), "立即购买", owner, "onPressBuy:");
  buy->addSubview(buyButton);
  buy->addSubview(titledButton(CGRectMake(20, 276, w - 40, 30), "《会员服务协议》", owner, "onPressPotocol:"));
  view->addSubview(buy);

  // Loading, no network, failure.
  auto tip = std::make_shared<UIView>(CGRectMake(0, kTopHeight, w, h - kTopHeight));
  tip->setBackgroundColor(UIColor::clearColor());
  tip->setHidden(true);
  auto tipButton = titledButton(CGRectMake(0, 60, w, 40), "", owner, "onPressLoad:");
  tip->addSubview(tipButton);
  auto act = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  act->setCenter(CGPointMake(w * 0.5, 40));
  tip->addSubview(act);
  view->addSubview(tip);

  if (auto screen = cast<MemberPayViewController>(owner)) {
    table->setDataSource(screen);
    table->setDelegate(screen);
    screen->topImage = top;
    screen->buyView = buy;
    screen->priceTableView = table;
    screen->buyButton = buyButton;
    screen->tipView = tip;
    screen->tipButton = tipButton;
    screen->actView = act;
    screen->setView(view);
  }
  return {view};
}

std::vector<Id> payOrderLayout(const Id& owner) {
  const CGFloat w = screenWidth();
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, w, screenHeight() - 64));
  auto table = std::make_shared<UITableView>(view->bounds(), UITableViewStylePlain);
  table->setBackgroundColor(UIColor::clearColor());
  view->addSubview(table);
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, w, PayOrderViewController::kHeaderRowHeight));
  header->setBackgroundColor(UIColor::clearColor());
  auto title = std::make_shared<UILabel>(CGRectMake(18, 20, w - 36, 20));
  title->setText("我的订单");
  title->setFont(UIFont::systemFontOfSize(16));
  title->setTextColor(UIColor::whiteColor());
  header->addSubview(title);
  if (auto screen = cast<PayOrderViewController>(owner)) {
    table->setDataSource(screen);
    table->setDelegate(screen);
    screen->tableview = table;
    screen->cellView = header;
    screen->setView(view);
  }
  return {view, header};
}

}  // namespace

namespace PurchaseNibs {

void registerNibs() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("MemberPayViewController", memberPayLayout);
    UINib::registerNibNamed("PayOrderViewController", payOrderLayout);
  });
}

}  // namespace PurchaseNibs
