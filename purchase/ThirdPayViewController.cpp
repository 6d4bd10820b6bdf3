/*
 * Loads a membership offer, lets the user choose a price box and a pay way, places the order
 * through the pay facade and shows the outcome. refreshPrice resets the mode, the pay ways and the
 * selection, then sends a request whose answer arrives later in a price-list callback; a tap on
 * the pay button reads the state these steps left behind. The payment result ends in a toast, or
 * swaps in the success view and schedules a refresh of the member record. The selection, prices
 * and outlets are shared without locks, so this work has to stay on the main thread.
 */
#include "purchase/ThirdPayViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/NSObject+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "platform/core/ThreadChecks.h"
#include "purchase/PurchaseNibs.h"
#include "purchase/PurchaseScreenSupport.h"
#include "purchase/ThirdPayTableViewCell.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "purchase/pay/ZjPaySettings.h"
#include "service/ReportManager.h"
#include "service/YJPrivateTools.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {

// The channels' platform types in the facade's answers.
constexpr std::int32_t kWeiXinPay = 1;
constexpr std::int32_t kAlipay = 2;
constexpr const char* kWeiXinPayWay = "weixin_app";
constexpr const char* kAlipayPayWay = "zfb_jijian";
constexpr const char* kWeiXinName = "微信支付";
constexpr const char* kAlipayName = "支付宝支付";
constexpr const char* kWeiXinImage = "thirdpay_weixin";
constexpr const char* kAlipayImage = "thirdpay_zhifubao";
constexpr const char* kSuperImage = "thirdpay_super";
constexpr const char* kProductImage = "thirdpay_velnoria";
// The buy types of the price list request.
constexpr std::int64_t kBuyTypePurchase = 0;
constexpr std::int64_t kBuyTypeUpgrade = 1;
// The upgrade offer's answer when there is none.
constexpr std::int32_t kNoUpgradeOffer = 1;

// The fixed toasts of failed payments, by platform type and code.
struct FailureText {
  std::int32_t platformType;
  std::int32_t code;
  const char* text;
};
constexpr FailureText kFailureTexts[] = {
    {kAlipay, 900, "参数错误"},
    {kAlipay, 4000, "支付订单失败"},
    {kAlipay, 6001, "用户中途取消"},
    {kAlipay, 6002, "网络连接出错"},
    {kAlipay, 8000, "正在处理中"},
    {kWeiXinPay, 901, "支付错误，未安装微信"},
    {kWeiXinPay, -1, "普通错误类型"},
    {kWeiXinPay, -2, "用户点击取消并返回"},
    {kWeiXinPay, -3, "发送失败 "},
    {kWeiXinPay, -4, "授权失败"},
    {kWeiXinPay, -5, "微信不支持"},
};

using PurchaseScreenSupport::kUserInfoVasId;
using PurchaseScreenSupport::memberOf;

// The same orange as the hex colour "ff943d" in didUnselect (148 is 0x94, 61 is 0x3d), so a change
// of shade has to reach both.
std::shared_ptr<UIColor> offerOrange() { return UIColorX::color255WithRedGreenBlue(255, 148, 61); }

// Outlets are weak, so a label that is not set, or that has gone with its view, is skipped.
void setText(const std::weak_ptr<UILabel>& outlet, const std::string& text) {
  if (auto label = outlet.lock()) label->setText(text);
}

// The leading integer of a text, as the platform's intValue reads it (0 when there is none).
long long integerOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A null dictionary gives empty text, which the callers' number parsing turns into 0, so a missing
// answer needs no check of its own.
std::string textOf(const std::shared_ptr<NSDictionary>& d, const char* key) {
  return d ? platform::stringValue(d->objectForKey(key)) : std::string();
}

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------- creation

ThirdPayViewController::ThirdPayViewController(std::string framSource) : source_(std::move(framSource)) {
  platform::assertMainThread();
  PurchaseNibs::registerNibs();
  payAdapter = PurchaseScreenSupport::startPayFacade();
  loginHelp = LoginHelper::sharedInstance();
}

// The login helper and the facade are shared and can outlive the screen, so it withdraws from both
// before its fields go.
ThirdPayViewController::~ThirdPayViewController() {
  if (loginHelp) loginHelp->removeObserver(this);
  PurchaseScreenSupport::stopPayFacade(payAdapter);
  buyPriceArr.clear();
}

// Target-action wiring goes by these strings: initNav names "backaction" and the layout names the
// button actions, so a string changed here has to change there too.
void ThirdPayViewController::registerMethods(platform::MethodTable<ThirdPayViewController>& t) {
  t.method("refreshPrice:", &ThirdPayViewController::refreshPrice);
  t.method("setIsFromLogin:", &ThirdPayViewController::setIsFromLogin);
  t.method("isFromLogin", &ThirdPayViewController::isFromLogin);
  t.method("onPressPayButton:", &ThirdPayViewController::onPressPayButton);
  t.method("onPriceSelecPriceBT:", &ThirdPayViewController::onPriceSelecPriceBT);
  t.method("onPressPayCompleButton:", &ThirdPayViewController::onPressPayCompleButton);
  t.method("backaction", &ThirdPayViewController::backaction);
}

// ---------------------------------------------------------------- lifecycle

void ThirdPayViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  // The facade's answers come to this screen; it joins the login helper's observers (it
  // answers none of their messages).
  payAdapter->setPay_delegate(selfAs<ThirdPayViewController>());
  loginHelp->addObserver(self());
  initNav();
  PurchaseScreenSupport::paintBrandBackground(*this);
  drawBorder(upgradeView.lock());
  for (std::int64_t i = 0; i < kPriceBoxes; ++i) drawBorder(box(i).view);
  if (auto table = payWayTable.lock()) {
    table->setScrollEnabled(false);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  }
  activityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  activityView->setHidesWhenStopped(true);
  view()->addSubview(activityView);
  // Comes last because the answer goes to the delegate set above, and because it fills the boxes
  // and the table prepared here.
  refreshPrice(source_);
}

void ThirdPayViewController::initNav() {
  addLeftNavigationItemWithImageTargetSelector("navigaion_back_normal", self(), "backaction");
}

void ThirdPayViewController::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  // Undoes the busy state that onPressPayButton left, so a user who returns to the screen before a
  // result has arrived can pay again.
  if (activityView) activityView->stopAnimating();
  if (auto button = payButton.lock()) button->setEnabled(true);
}

void ThirdPayViewController::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  ReportManager::sharedInstance()->beginLogPageView(kPageName);
  const CGRect bounds = view()->bounds();
  if (activityView) activityView->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
}

void ThirdPayViewController::viewDidDisappear(bool animated) {
  JVViewController::viewDidDisappear(animated);
  ReportManager::sharedInstance()->endLogPageView(kPageName);
}

void ThirdPayViewController::backaction() {
  auto nav = navigationController();
  if (!nav) return;
  if (isFromLogin_) {
    nav->popToRootViewControllerAnimated(true);
  } else {
    nav->popViewControllerAnimated(true);
  }
}

void ThirdPayViewController::onPressPayCompleButton(const Id&) { backaction(); }

// ---------------------------------------------------------------- loading the offer

bool ThirdPayViewController::hasNetwork() {
  return ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable;
}

std::string ThirdPayViewController::verb() const { return isRenew ? "续费" : "开通"; }

void ThirdPayViewController::refreshPrice(const std::string& framSource) {
  platform::assertMainThread();
  const std::string line = "支付统计码：：：" + source_;
  ZJSystemLogger::write(line);
  ZJLogWriteToServer::writeLogLevelType(line, 1);
  source_ = framSource;

  // The pay ways: WeChat Pay only while its application is installed.
  auto member = memberOf(loginHelp);
  if (member->isWeixinAppInstalled()) {
    // Names and images are parallel lists: the cell checks its row against the names only and then
    // indexes both, so they must change together. Row 0 is WeChat Pay here but Alipay in the other
    // branch, which onPressPayButton tells apart by the list's size.
    payWayImageArr = {kWeiXinImage, kAlipayImage};
    payWayNameArr = {kWeiXinName, kAlipayName};
  } else {
    payWayImageArr = {kAlipayImage};
    payWayNameArr = {kAlipayName};
  }
  // Two pay ways need 2 × 51 = 102 points, one needs 51; scrolling is off, so a smaller height
  // would cut rows off.
  if (payWayTableHeight) payWayTableHeight->setConstant(kPayWayRowHeight * static_cast<CGFloat>(payWayNameArr.size()));
  // Every load of the table chooses its first row.
  payWayIndex = 0;
  // Reloaded after the lists and the index are set, since the cells read both.
  if (auto table = payWayTable.lock()) table->reloadData();

  isUpgrade = MemberInfo::isUpgradeUser();
  auto image = memberTypeImage.lock();
  const std::string userId = std::to_string(member->userId());
  if (isUpgrade) {
    vasType = kSuperVasType;
    if (image) image->setImage(UIImage::imageNamed(kSuperImage));
    if (auto v = buyView.lock()) v->setHidden(true);
    if (auto v = upgradeView.lock()) v->setHidden(false);
    // The blanks stand until an upgrade offer arrives and its callback writes the real days and
    // price.
    setText(upgradePriceLB, "升级剩余时间__天，需要__元");
    setText(headDiscripLabel, "升级超级会员");
    if (hasNetwork())
      // False only without a pay core: the screen then keeps its empty list, as without an answer.
      (void)payAdapter->requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway(userId, "", kBuyTypeUpgrade, vasType,
                                                                                 "");
    return;
  }

  if (auto v = buyView.lock()) v->setHidden(false);
  if (auto v = upgradeView.lock()) v->setHidden(true);
  // The old box is repainted while selectPriceIndex still names it. With didSelect(0) first, that
  // index would be lost, and a reload would leave box 0 pale.
  didUnselect(selectPriceIndex);
  didSelect(0);
  // Set before the headlines below, because verb() reads it.
  isRenew = MemberInfo::isRenewUser();
  // Old prices go before the request, so until the new list arrives chosenMonth returns 0 rather
  // than a month from the previous load.
  buyPriceArr.clear();
  if (!hasNetwork()) {
    YJPrivateTools::showPromptBox(kNoNetwork);
    setPrice();
    return;
  }
  // vasType goes with both the price request and the later order, and it also picks the yearly
  // line and the product name on the success view. A renewing super member sees "续费超级会员", a new
  // buyer of the product membership "开通墨桥会员".
  if (MemberInfo::isSuperMember()) {
    vasType = kSuperVasType;
    if (image) image->setImage(UIImage::imageNamed(kSuperImage));
    setText(headDiscripLabel, verb() + "超级会员");
  } else {
    vasType = kProductVasType;
    if (image) image->setImage(UIImage::imageNamed(kProductImage));
    setText(headDiscripLabel, verb() + "墨桥会员");
  }
  // False only without a pay core: the screen then keeps its empty list, as without an answer.
  (void)payAdapter->requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway(userId, "", kBuyTypePurchase, vasType, "");
}

void ThirdPayViewController::onReqPriceListResultListInfoErrorMsg(std::int32_t result,
                                                                  const std::shared_ptr<NSDictionary>& listInfo,
                                                                  const std::string&) {
  platform::assertMainThread();
  if (result != 0) {
    YJPrivateTools::showPromptBox("请求价格列表失败");
    return;
  }
  // "prize": one-entry dictionaries {months: price}; the 1, 3, 6 and 12 months are offered.
  std::vector<std::shared_ptr<NSDictionary>> prices;
  if (auto prize = listInfo ? cast<NSArray>(listInfo->objectForKey("prize")) : nullptr) {
    for (const auto& entry : *prize) {
      auto one = cast<NSDictionary>(entry);
      if (!one) continue;
      for (const auto& month : one->allKeys()) {
        // Other months have no box. Letting one through would shift the entries around it, and
        // list index and box index would no longer match.
        if (month != "1" && month != "3" && month != "6" && month != "12") continue;
        prices.push_back(NSDictionary::make(
            {{"price", NSString::make(platform::stringValue(one->objectForKey(month)))}, {"month", NSString::make(month)}}));
      }
    }
  }
  // An answer listed as 1, 3, 6, 12 becomes 12, 6, 3, 1, the order of box(), so entry 0 is the
  // 12-month price that box 0 shows and chosenMonth reads.
  std::reverse(prices.begin(), prices.end());
  buyPriceArr = std::move(prices);
  setPrice();
}

void ThirdPayViewController::setPrice() {
  if (buyPriceArr.size() < static_cast<std::size_t>(kPriceBoxes)) return;
  // The label order has to follow box() and buyPriceArr, as one index serves all three. Prices are
  // rounded to whole yuan: "148.8" shows as "￥149".
  const std::weak_ptr<UILabel> labels[] = {priceLb12, priceLb6, priceLb3, priceLb1};
  for (std::size_t i = 0; i < static_cast<std::size_t>(kPriceBoxes); ++i)
    setText(labels[i], format("￥%.0f", std::strtof(textOf(buyPriceArr[i], "price").c_str(), nullptr)));
  // Fixed text chosen by vasType, not worked out from the 12-month price, so the two have to be
  // kept in step by hand.
  setText(descripLB12, vasType == kSuperVasType ? "年费会员仅￥24元/月" : "年费会员仅￥12.4元/月");
}

void ThirdPayViewController::onReqUpgradePriceListResultListInfoErrorMsg(std::int32_t result,
                                                                         const std::shared_ptr<NSDictionary>& listInfo,
                                                                         const std::string&) {
  platform::assertMainThread();
  // Having no offer clears both numbers, so a later order does not carry an earlier offer's days.
  // Other failures return without a toast and leave the fields and the label as they were.
  if (result == kNoUpgradeOffer) {
    upgradeDay = 0;
    upgradePrice = 0;
    YJPrivateTools::showPromptBox("暂无升级订单");
    return;
  }
  if (result != 0) return;
  // With "tdays" of "30" and "price" of "12.5" the label reads "升级剩余时间30天，需要12.5元". The day count
  // is kept for the order and for the success view.
  upgradeDay = static_cast<std::int32_t>(integerOf(textOf(listInfo, "tdays")));
  upgradePrice = std::strtof(textOf(listInfo, "price").c_str(), nullptr);
  char text[128];
  std::snprintf(text, sizeof text, "升级剩余时间%d天，需要%.1f元", upgradeDay, static_cast<double>(upgradePrice));
  setText(upgradePriceLB, text);
}

// ---------------------------------------------------------------- price boxes

ThirdPayViewController::Box ThirdPayViewController::box(std::int64_t index) const {
  // An outlet that is not set gives a null pointer here, and an index outside 0 to 3 gives three
  // nulls, so callers test each pointer before use.
  switch (index) {
    case 0: return {priceView12.lock(), priceLb12.lock(), monthLB12.lock()};
    case 1: return {priceView6.lock(), priceLb6.lock(), monthLB6.lock()};
    case 2: return {priceView3.lock(), priceLb3.lock(), monthLB3.lock()};
    case 3: return {priceView1.lock(), priceLb1.lock(), monthLB1.lock()};
    default: return {};
  }
}

void ThirdPayViewController::onPriceSelecPriceBT(const Id& sender) {
  auto button = cast<UIView>(sender);
  if (!button) return;
  // Unselecting comes first, so tapping the box that is already chosen ends with it highlighted,
  // not pale.
  didUnselect(selectPriceIndex);
  // Tag 2002 gives 2002 − 2000 = 2, the 3-month box.
  didSelect(button->tag() - kPriceButtonTag);
}

void ThirdPayViewController::didSelect(std::int64_t index) {
  if (index < 0 || index >= kPriceBoxes) return;
  selectPriceIndex = index;
  const Box b = box(index);
  if (b.view) b.view->setBackgroundColor(offerOrange());
  if (b.price) b.price->setTextColor(UIColor::whiteColor());
  if (b.month) b.month->setTextColor(UIColor::whiteColor());
  if (index == 0)
    if (auto line = descripLB12.lock()) line->setTextColor(UIColor::whiteColor());
}

void ThirdPayViewController::didUnselect(std::int64_t index) {
  if (index < 0 || index >= kPriceBoxes) return;
  const Box b = box(index);
  if (b.view) b.view->setBackgroundColor(UIColorX::color255WithRedGreenBlue(255, 250, 245));
  if (b.price) b.price->setTextColor(UIColorX::colorWithHexString("ff943d"));
  if (b.month) b.month->setTextColor(UIColorX::colorWithHexString("94969f"));
  if (index == 0)
    if (auto line = descripLB12.lock()) line->setTextColor(UIColorX::colorWithHexString("94969f"));
}

void ThirdPayViewController::drawBorder(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  auto layer = view->layer();
  layer->setBorderWidth(1);
  layer->setBorderColor(offerOrange());
  layer->setCornerRadius(1);
  layer->setMasksToBounds(true);
}

// ---------------------------------------------------------------- pay ways

std::int64_t ThirdPayViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(payWayNameArr.size());
}

CGFloat ThirdPayViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return kPayWayRowHeight;
}

std::shared_ptr<UITableViewCell> ThirdPayViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  std::shared_ptr<UITableViewCell> made = ThirdPayTableViewCell::thirdPayTableViewCell();
  auto cell = cast<ThirdPayTableViewCell>(made);
  if (!cell) return std::make_shared<UITableViewCell>();
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const std::int64_t row = ip ? ip->row() : 0;
  if (row >= 0 && row < static_cast<std::int64_t>(payWayNameArr.size())) {
    cell->setPayImage(payWayImageArr[static_cast<std::size_t>(row)]);
    cell->setPayName(payWayNameArr[static_cast<std::size_t>(row)]);
  }
  // The row shows the choice the screen keeps, whenever it is asked for.
  cell->setIsSecelect(row == payWayIndex);
  return cell;
}

void ThirdPayViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                              const std::shared_ptr<NSIndexPath>& ip) {
  if (!ip) return;
  const std::int64_t chosen = ip->row();
  // The marks change on the existing cells, without a reload. A row that has no cell at the moment
  // is skipped and takes its mark from payWayIndex when the table next asks for it.
  for (std::int64_t i = 0; i < tableView.numberOfRowsInSection(0); ++i)
    if (auto cell = cast<ThirdPayTableViewCell>(tableView.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(i, 0))))
      cell->setIsSecelect(i == chosen);
  payWayIndex = chosen;
}

// ---------------------------------------------------------------- paying

std::int64_t ThirdPayViewController::chosenMonth() const {
  // selectPriceIndex is set even while the list is empty, so it is checked against the list's
  // size, not kPriceBoxes. With a full list and box 1 chosen, entry 1 holds "6" and the result is
  // 6.
  if (selectPriceIndex < 0 || selectPriceIndex >= static_cast<std::int64_t>(buyPriceArr.size())) return 0;
  return integerOf(textOf(buyPriceArr[static_cast<std::size_t>(selectPriceIndex)], "month"));
}

void ThirdPayViewController::onPressPayButton(const Id&) {
  platform::assertMainThread();
  if (!hasNetwork()) {
    YJPrivateTools::showPromptBox(kNoNetwork);
    return;
  }
  auto button = payButton.lock();
  // Blocks a second order while this one is pending. The button comes back through the refusal
  // below, the payment result or the next viewWillAppear.
  if (button) button->setEnabled(false);
  if (activityView) activityView->startAnimating();

  auto member = memberOf(loginHelp);
  // Row 0 means WeChat Pay only when both pay ways are listed: size 2 with index 0 gives true,
  // size 1 with index 0 gives false, because that single row is Alipay.
  const bool weiXin = payWayNameArr.size() >= 2 && payWayIndex == 0;
  const std::string payway = weiXin ? kWeiXinPayWay : kAlipayPayWay;
  const std::string paramOne = weiXin ? member->weixinAppId().value_or("")
                                      : zjpay::settings::value(zjpay::settings::kAlipayScheme);
  const std::string paramTwo = weiXin ? "" : "0";
  // User ids go as unsigned decimal text.
  const std::string userId = std::to_string(member->userId());
  bool taken = false;
  // The order uses what refreshPrice and its answer left in the fields. max(0, upgradeDay) keeps a
  // negative day count from becoming a huge number in the cast to unsigned.
  if (isUpgrade) {
    taken = payAdapter->upgradeMemberWithUsrIdAccessTokenPaywayVastypeTDaysReferfromParamOneParamTwo(
        userId, "", payway, vasType, static_cast<std::uint64_t>(std::max(0, upgradeDay)), source_, paramOne, paramTwo);
  } else {
    taken = payAdapter->buyProductWithUsrIdAccessTokenPaywayVastypeMonthReferfromParamOneParamTwoExtOneExtTwo(
        userId, "", payway, vasType, chosenMonth(), source_, paramOne, paramTwo, "", "");
  }
  // A refusal is answered during the call; the button never stays disabled after one.
  if (!taken) {
    if (button) button->setEnabled(true);
    if (activityView) activityView->stopAnimating();
  }
}

// Type and code must both match, as the channels number their errors separately: 6001 with type 2
// gives "用户中途取消", while 6001 with type 1 has no row and falls back to the facade's message.
std::string ThirdPayViewController::payFailureText(std::int32_t result, std::int32_t platformType,
                                                   const std::string& tipMessage) {
  for (const FailureText& f : kFailureTexts)
    if (f.platformType == platformType && f.code == result) return f.text;
  return tipMessage;
}

void ThirdPayViewController::onThirdBuyResultPlatformTypeTipMessage(std::int64_t code, std::int64_t type,
                                                                    const Id& message) {
  platform::assertMainThread();
  const auto result = static_cast<std::int32_t>(code);
  const auto platformType = static_cast<std::int32_t>(type);
  const std::string tipMessage = platform::stringValue(message);
  if (auto button = payButton.lock()) button->setEnabled(true);
  if (activityView) activityView->stopAnimating();
  if (result != 0) {
    const std::string text = payFailureText(result, platformType, tipMessage);
    if (!text.empty()) YJPrivateTools::showPromptBox(text);
    return;
  }
  // The success view takes the place of the screen's view.
  auto old = view();
  // On a second success view() is already paySussView; without this test the code would add that
  // view to its host and then remove it again.
  if (paySussView && old != paySussView) {
    // Host and frame are read while the old view is still in place, since setView changes what
    // view() returns.
    auto host = old->superview();
    const CGRect frame = old->frame();
    setView(paySussView);
    if (host) {
      paySussView->setFrame(frame);
      host->addSubview(paySussView);
      old->removeFromSuperview();
    }
  }
  PurchaseScreenSupport::markPurchased();
  requestUserInfoLater();
  setPaySussView();
}

void ThirdPayViewController::requestUserInfoLater() {
  // On the main queue, where the member facade runs; the screen may be gone by then.
  auto member = memberOf(loginHelp);
  // The task captures the member facade and no field of the screen, so its body does not depend on
  // the screen still existing.
  NSObjectX::syncTaskOnMainAfter(
      // A refresh only: without a core or a user the old record stays.
      this, [member] { (void)member->requestUserInfoWithVasId(kUserInfoVasId); }, kUserInfoDelay);
}

void ThirdPayViewController::setPaySussView() {
  // Runs after the swap has given the success view its frame, so the bounds used for centring are
  // the final ones.
  if (auto container = paySucContainView.lock(); container && paySussView) {
    const CGRect bounds = paySussView->bounds();
    container->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
  }
  auto member = memberOf(loginHelp);
  // The user name comes first and the nickname fills in when it is absent or empty; with neither,
  // the account line ends after its colon.
  std::string name = member->userName().value_or("");
  if (name.empty()) name = member->nickName().value_or("");
  if (isUpgrade) {
    setText(paySucLabel, "恭喜你，开通成功！");
    setText(paySucAccountLabel, "升级账户：" + name);
    setText(paySucTimeLabel, "升级时长：" + std::to_string(upgradeDay));
    setText(paySucBussLabel, "升级业务：");
    setText(paySucProductName, "岚舟超级会员");
    return;
  }
  // verb() reads isRenew as refreshPrice stored it before the payment, so a refreshed member
  // record does not turn "开通" into "续费" here.
  const std::string v = verb();
  const std::int64_t month = chosenMonth();
  setText(paySucLabel, "恭喜你，" + v + "成功！");
  setText(paySucAccountLabel, v + "账户：" + name);
  setText(paySucBussLabel, v + "业务：");
  setText(paySucProductName, std::string("岚舟") + (vasType == kSuperVasType ? "超级会员" : "墨桥会员"));
  // After the verb, 12 months read "时长：1年" and 6 months read "时长：6个月".
  setText(paySucTimeLabel, month == 12 ? v + "时长：1年" : v + "时长：" + std::to_string(month) + "个月");
}
