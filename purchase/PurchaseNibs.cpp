/*
 * Builds the view trees of the purchase screens and the pay-way row in code and registers each
 * builder under the name it is loaded by. A screen's builder sizes its views from the main screen
 * less 64 points, points the buttons at the owner and, when the owner is of the matching class,
 * fills its outlets and sets its view. It returns the top-level objects, among them views that sit
 * in no other view, such as the order header. registerNibs has to run before the first load.
 */
#include "purchase/PurchaseNibs.h"

#include <mutex>

#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "platform/ui/LayoutConstraints.h"
#include "platform/ui/UIKit.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/PayOrderViewController.h"
#include "purchase/PurchaseScreenSupport.h"
#include "purchase/ThirdPayTableViewCell.h"
#include "purchase/ThirdPayViewController.h"

namespace {

using PurchaseScreenSupport::screenHeight;
using PurchaseScreenSupport::screenWidth;

// The price area and the tip area both start at this y and take the rest of the height, so one can
// stand in for the other.
constexpr CGFloat kTopHeight = 150;

// Without a target no action is attached, so a layout loaded without an owner still builds, with
// buttons that do nothing.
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
  // Laid over the picture's lower right corner: y runs from 110 to 140 of 150, and 10 points stay
  // free at the right.
  auto orders = titledButton(CGRectMake(w - 100, kTopHeight - 40, 90, 30), "订单列表", owner, "onPressOrderButton:");
  view->addSubview(orders);

  // The prices, the buy button and the agreement.
  auto buy = std::make_shared<UIView>(CGRectMake(0, kTopHeight, w, h - kTopHeight));
  buy->setBackgroundColor(UIColor::clearColor());
  auto table = std::make_shared<UITableView>(
      CGRectMake(0, 0, w, 4 * MemberPayViewController::kRowHeight), UITableViewStylePlain);
  table->setBackgroundColor(UIColor::whiteColor());
  buy->addSubview(table);
  // The table is four rows high and the button starts at the fixed y 220, so a row height above 55
  // would run the table under it.
  auto buyButton = titledButton(CGRectMake(20, 220, w - 40, 44), "立即购买", owner, "onPressBuy:");
  buy->addSubview(buyButton);
  buy->addSubview(titledButton(CGRectMake(20, 276, w - 40, 30), "《会员服务协议》", owner, "onPressPotocol:"));
  view->addSubview(buy);

  // Loading, no network, failure.
  auto tip = std::make_shared<UIView>(CGRectMake(0, kTopHeight, w, h - kTopHeight));
  // Same frame as the price area and added after it, so it lies on top when shown. Its background
  // is clear, so the price area has to be hidden meanwhile or both would be seen at once.
  tip->setBackgroundColor(UIColor::clearColor());
  tip->setHidden(true);
  auto tipButton = titledButton(CGRectMake(0, 60, w, 40), "", owner, "onPressLoad:");
  tip->addSubview(tipButton);
  auto act = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  act->setCenter(CGPointMake(w * 0.5, 40));
  tip->addSubview(act);
  view->addSubview(tip);

  // With an owner of another class, or none, the views are still returned but no outlet is filled.
  // The view is handed over last, when the outlets are already in place.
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

// The header is not added to the view here: the screen's cellView outlet and the returned list are
// what hold it.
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
    // This outlet is weak; the table lives on through its superview.
    screen->tableview = table;
    screen->cellView = header;
    screen->setView(view);
  }
  return {view, header};
}


std::shared_ptr<UILabel> label(const CGRect& frame, CGFloat size, const std::string& text = "",
                               NSTextAlignment alignment = NSTextAlignmentCenter) {
  auto l = std::make_shared<UILabel>(frame);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextAlignment(alignment);
  l->setText(text);
  return l;
}

// The channel purchase screen: the member-type picture and heading, the four price boxes
// (buyView) or the upgrade offer (upgradeView) in the same place, the pay-way table whose height
// the screen sets through its constraint, the pay button under the table, and the success view
// as a second top-level object.
std::vector<Id> thirdPayLayout(const Id& owner) {
  const CGFloat w = screenWidth();
  const CGFloat h = screenHeight() - 64;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, w, h));

  auto typeImage = std::make_shared<UIImageView>(CGRectMake(20, 20, 50, 50));
  view->addSubview(typeImage);
  auto heading = label(CGRectMake(84, 20, w - 104, 50), 18, "", NSTextAlignmentLeft);
  heading->setTextColor(UIColor::whiteColor());
  view->addSubview(heading);

  // Two rows of two boxes: 12 and 6 months, then 3 and 1.
  const CGFloat areaWidth = w - 30;
  // Half the width left after a 15-point gap: on a screen 320 wide areaWidth is 290 and a box is
  // 137.5.
  const CGFloat boxWidth = (areaWidth - 15) / 2;
  const CGFloat boxHeight = 85;
  auto buy = std::make_shared<UIView>(CGRectMake(15, 90, areaWidth, 2 * boxHeight + 15));
  buy->setBackgroundColor(UIColor::clearColor());
  struct BoxViews {
    std::shared_ptr<UIView> box;
    std::shared_ptr<UILabel> price, month;
  };
  std::vector<BoxViews> boxes;
  // This order sets what an index means: the tags and the outlets below follow it, from boxes[0]
  // for 12 months to boxes[3] for 1. kPriceBoxes has to stay 4, since more would read past these
  // texts and fewer would leave boxes[3] missing.
  const char* months[] = {"12个月", "6个月", "3个月", "1个月"};
  for (std::int64_t i = 0; i < ThirdPayViewController::kPriceBoxes; ++i) {
    // Column from i % 2, row from the whole-number division i / 2: on a screen 320 wide box 3
    // lands at x 152.5, y 100.
    const CGFloat x = (i % 2) * (boxWidth + 15);
    const CGFloat y = static_cast<CGFloat>(i / 2) * (boxHeight + 15);
    // Every box starts as one not chosen.
    auto box = std::make_shared<UIView>(CGRectMake(x, y, boxWidth, boxHeight));
    box->setBackgroundColor(UIColorX::color255WithRedGreenBlue(255, 250, 245));
    auto price = label(CGRectMake(0, 10, boxWidth, 30), 22, "￥--");
    price->setTextColor(UIColorX::colorWithHexString("ff943d"));
    box->addSubview(price);
    auto month = label(CGRectMake(0, 42, boxWidth, 18), 14, months[i]);
    month->setTextColor(UIColorX::colorWithHexString("94969f"));
    box->addSubview(month);
    // Covers the whole box and goes in last, so a tap anywhere on the box reaches it. All boxes
    // share one action, which can tell them apart by the tag.
    auto button = std::make_shared<UIButton>(box->bounds());
    button->setTag(ThirdPayViewController::kPriceButtonTag + i);
    if (owner) button->addTargetActionForControlEvents(owner, "onPriceSelecPriceBT:", UIControlEventTouchUpInside);
    box->addSubview(button);
    buy->addSubview(box);
    boxes.push_back({box, price, month});
  }
  // The 12-month box alone has this third line. It goes in just below the last subview, which has
  // to be the button, so that the button stays on top.
  auto yearly = label(CGRectMake(0, 62, boxWidth, 16), 11);
  yearly->setTextColor(UIColorX::colorWithHexString("94969f"));
  boxes[0].box->insertSubviewBelowSubview(yearly, boxes[0].box->subviews().back());
  view->addSubview(buy);

  // Same corner as the price boxes, so only one of the two should be visible; at first it is the
  // boxes.
  auto upgrade = std::make_shared<UIView>(CGRectMake(15, 90, areaWidth, 80));
  upgrade->setBackgroundColor(UIColorX::color255WithRedGreenBlue(255, 250, 245));
  upgrade->setHidden(true);
  auto upgradePrice = label(CGRectMake(10, 0, areaWidth - 20, 80), 16);
  upgradePrice->setTextColor(UIColorX::colorWithHexString("ff943d"));
  // Zero sets no limit on the lines, so a long offer can wrap.
  upgradePrice->setNumberOfLines(0);
  upgrade->addSubview(upgradePrice);
  view->addSubview(upgrade);

  auto wayTitle = label(CGRectMake(15, 300, w - 30, 20), 14, "选择支付方式", NSTextAlignmentLeft);
  wayTitle->setTextColor(UIColor::whiteColor());
  view->addSubview(wayTitle);
  auto table = std::make_shared<UITableView>(CGRectMake(0, 330, w, 2 * ThirdPayViewController::kPayWayRowHeight),
                                             UITableViewStylePlain);
  table->setBackgroundColor(UIColor::whiteColor());
  view->addSubview(table);
  // The height is a constraint so that the screen can change it through payWayTableHeight; it has
  // to be made before constraintOf looks it up below.
  UIViewConstraints::makeConstraints(table, [&](ConstraintMaker& make) {
    make.left().equalTo(view);
    make.right().equalTo(view);
    make.top().equalTo(330);
    make.height().equalTo(2 * ThirdPayViewController::kPayWayRowHeight);
  });
  // The y of 0 is only a start value: the constraints tie the top to the table's bottom plus 30,
  // so the button moves with the table's height. At the initial two rows it sits at 360 plus two
  // row heights.
  auto pay = titledButton(CGRectMake(20, 0, w - 40, 44), "立即支付", owner, "onPressPayButton:");
  pay->setBackgroundColor(UIColorX::color255WithRedGreenBlue(255, 148, 61));
  view->addSubview(pay);
  UIViewConstraints::makeConstraints(pay, [&](ConstraintMaker& make) {
    make.left().equalTo(view).offset(20);
    make.right().equalTo(view).offset(-20);
    make.top().equalTo(table, LayoutAttribute::Bottom).offset(30);
    make.height().equalTo(44);
  });

  // The success view: a card in its middle with the summary and the button that leaves.
  auto success = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
  // Stays out of the main view here; the screen reaches it through paySussView.
  success->setBackgroundColor(PurchaseScreenSupport::brandColour());
  const CGFloat cardWidth = w - 40;
  auto card = std::make_shared<UIView>(CGRectMake(20, 0, cardWidth, 260));
  card->setBackgroundColor(UIColor::whiteColor());
  auto sucLabel = label(CGRectMake(0, 20, cardWidth, 30), 20);
  card->addSubview(sucLabel);
  auto account = label(CGRectMake(20, 70, cardWidth - 40, 20), 15, "", NSTextAlignmentLeft);
  card->addSubview(account);
  auto time = label(CGRectMake(20, 100, cardWidth - 40, 20), 15, "", NSTextAlignmentLeft);
  card->addSubview(time);
  auto business = label(CGRectMake(20, 130, 90, 20), 15, "", NSTextAlignmentLeft);
  card->addSubview(business);
  // Shares its line with the business label, which ends at 20 + 90 = 110. On a screen 320 wide the
  // card is 280, so this label is 150 wide and ends 20 points before the card's edge.
  auto product = label(CGRectMake(110, 130, cardWidth - 130, 20), 15, "", NSTextAlignmentLeft);
  product->setTextColor(UIColorX::colorWithHexString("ff943d"));
  card->addSubview(product);
  auto done = titledButton(CGRectMake(20, 190, cardWidth - 40, 44), "完成", owner, "onPressPayCompleButton:");
  done->setBackgroundColor(UIColorX::color255WithRedGreenBlue(255, 148, 61));
  card->addSubview(done);
  success->addSubview(card);

  if (auto screen = cast<ThirdPayViewController>(owner)) {
    table->setDataSource(screen);
    table->setDelegate(screen);
    screen->memberTypeImage = typeImage;
    screen->headDiscripLabel = heading;
    screen->buyView = buy;
    screen->upgradeView = upgrade;
    screen->upgradePriceLB = upgradePrice;
    screen->payWayTable = table;
    screen->payWayTableHeight = UIViewConstraints::constraintOf(table, LayoutAttribute::Height);
    screen->payButton = pay;
    screen->priceView12 = boxes[0].box;
    screen->priceView6 = boxes[1].box;
    screen->priceView3 = boxes[2].box;
    screen->priceView1 = boxes[3].box;
    screen->priceLb12 = boxes[0].price;
    screen->priceLb6 = boxes[1].price;
    screen->priceLb3 = boxes[2].price;
    screen->priceLb1 = boxes[3].price;
    screen->monthLB12 = boxes[0].month;
    screen->monthLB6 = boxes[1].month;
    screen->monthLB3 = boxes[2].month;
    screen->monthLB1 = boxes[3].month;
    screen->descripLB12 = yearly;
    screen->paySussView = success;
    screen->paySucContainView = card;
    screen->paySucLabel = sucLabel;
    screen->paySucAccountLabel = account;
    screen->paySucTimeLabel = time;
    screen->paySucBussLabel = business;
    screen->paySucProductName = product;
    screen->setView(view);
  }
  return {view, success};
}

// One pay-way row: the pay way's picture, its name, and the choice mark at the right.
std::vector<Id> thirdPayCellLayout(const Id&) {
  const CGFloat w = screenWidth();
  const CGFloat h = ThirdPayViewController::kPayWayRowHeight;
  auto cell = std::make_shared<ThirdPayTableViewCell>();
  cell->setFrame(CGRectMake(0, 0, w, h));
  const auto content = cell->contentView();
  auto picture = std::make_shared<UIImageView>(CGRectMake(20, 13, 25, 25));
  content->addSubview(picture);
  auto name = label(CGRectMake(60, 0, 200, h), 15, "", NSTextAlignmentLeft);
  name->setTextColor(UIColor::darkTextColor());
  content->addSubview(name);
  auto mark = std::make_shared<UIImageView>(CGRectMake(w - 45, 13, 25, 25));
  content->addSubview(mark);
  // The cell's outlets are weak: its content view keeps the three views alive.
  cell->payImgeView = picture;
  cell->payNameLabel = name;
  cell->selectImage = mark;
  return {cell};
}

}  // namespace

namespace PurchaseNibs {

// Can be called again and again: call_once lets the first call register and the later ones do
// nothing, also when threads meet here. The screens' names have to equal their class names, since
// the base screen loads by them.
void registerNibs() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("MemberPayViewController", memberPayLayout);
    UINib::registerNibNamed("PayOrderViewController", payOrderLayout);
    UINib::registerNibNamed("ThirdPayViewController", thirdPayLayout);
    UINib::registerNibNamed(ThirdPayTableViewCell::kNibName, thirdPayCellLayout);
  });
}

}  // namespace PurchaseNibs
