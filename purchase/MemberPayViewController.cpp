/*
 * Takes a membership purchase from the product list to the credited account. loadProducts first
 * asks the pay facade for product ids and then the store for those products; the answers fill
 * productArr, and refreshUIWithUIType switches between list and tip. A signed-in purchase reports
 * to onzjPayStateWithCodeTipMessageWithError. One without an account yields a package order, which
 * passes through device registration and sign-in to rechargeKeptOrders. The buying overlay goes up
 * before each purchase request, and the steps that end an attempt take it down. The facade's
 * answers reach this screen only while it is the delegate.
 */
#include "purchase/MemberPayViewController.h"

#include <algorithm>
#include <utility>

#include "foundation/NSObject+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "platform/core/NSNumberFormatter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/store/StoreKit.h"
#include "purchase/PayOrderViewController.h"
#include "purchase/PurchaseNibs.h"
#include "purchase/PurchaseScreenSupport.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {

constexpr const char* kRegisteFrom = "velnoria_ios";
constexpr const char* kChosenColour = "#c80000";
constexpr const char* kSelectedImage = "meberPay_Selected";
constexpr const char* kUnselectedImage = "meberPay_Unselect";
constexpr const char* kBuying = "购买中";
constexpr const char* kVerifying = "正在校验购买票据...";
constexpr const char* kBought = "购买成功";
constexpr const char* kBuyFailed = "购买失败";
// The package order's purchase is complete (onNoUseridPayStateWithCode:pkgOrderId:).
constexpr std::int64_t kPackagePurchaseDone = 2;
// The registration service's success.
constexpr std::int32_t kRegisteSucceeded = 200;
// The row that shows the crossed-out list price.
constexpr std::int64_t kListPriceRow = 3;

using PurchaseScreenSupport::brandColour;
using PurchaseScreenSupport::kUserInfoVasId;
using PurchaseScreenSupport::screenHeight;
using PurchaseScreenSupport::screenWidth;
using PurchaseScreenSupport::memberOf;

std::shared_ptr<UIColor> chosenColour() { return UIColorX::colorWithHexString(kChosenColour); }

// A row label: left-aligned, dark text, system font 15.
std::shared_ptr<UILabel> rowLabel(const CGRect& frame, std::int64_t tag, const std::string& text) {
  auto label = std::make_shared<UILabel>(frame);
  label->setTag(tag);
  label->setTextAlignment(NSTextAlignmentLeft);
  label->setTextColor(UIColor::darkTextColor());
  label->setFont(UIFont::systemFontOfSize(15));
  label->setText(text);
  return label;
}

// Colours a row's texts and check mark as chosen or not.
void markRow(const std::shared_ptr<UITableViewCell>& cell, bool chosen) {
  if (!cell) return;
  const auto colour = chosen ? chosenColour() : UIColor::darkTextColor();
  for (std::int64_t tag : {MemberPayViewController::kNameTag, MemberPayViewController::kPriceTag})
    if (auto label = cast<UILabel>(cell->viewWithTag(tag))) label->setTextColor(colour);
  if (auto check = cast<UIImageView>(cell->viewWithTag(MemberPayViewController::kCheckTag)))
    check->setImage(UIImage::imageNamed(chosen ? kSelectedImage : kUnselectedImage));
}

// Many answers carry a message that may be empty; an empty one shows no box.
void showText(const std::string& text) {
  if (!text.empty()) YJPrivateTools::showPromptBox(text);
}

}  // namespace

// ---------------------------------------------------------------- creation

MemberPayViewController::MemberPayViewController(std::string framSource) : source_(std::move(framSource)) {
  platform::assertMainThread();
  PurchaseNibs::registerNibs();
  // Started here and stopped in the destructor; the two calls belong together.
  payAdapter = PurchaseScreenSupport::startPayFacade();
  loginHelp = LoginHelper::sharedInstance();
  prodactNameArr = {"1个月", "3个月", "6个月", "12个月"};
}

MemberPayViewController::~MemberPayViewController() {
  // Undoes the addObserver made in viewDidLoad, so that sign-in events no longer reach a destroyed
  // screen.
  if (loginHelp) loginHelp->removeObserver(this);
  // The overlay lives on the navigation controller's view, which may outlive the screen.
  if (buyingView) buyingView->removeFromSuperview();
  if (buyingTip) buyingTip->removeFromSuperview();
  PurchaseScreenSupport::stopPayFacade(payAdapter);
}

// These names are how buttons, gestures and event senders reach the methods. The tap built in
// makeNoNetView, for example, looks up "dismissNoNetView:" by this text, so a rename has to be
// made in both places.
void MemberPayViewController::registerMethods(platform::MethodTable<MemberPayViewController>& t) {
  t.method("refreshPrice:", &MemberPayViewController::refreshPrice);
  t.method("onPressBuy:", &MemberPayViewController::onPressBuy);
  t.method("onPressOrderButton:", &MemberPayViewController::onPressOrderButton);
  t.method("onPressLoad:", &MemberPayViewController::onPressLoad);
  t.method("onPressPotocol:", &MemberPayViewController::onPressPotocol);
  t.method("dismissNoNetView:", &MemberPayViewController::dismissNoNetView);
  t.method("backaction", &MemberPayViewController::backaction);
  t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult,
           &MemberPayViewController::onLoginToDorvikAccountWithResult);
  t.method(LoginHelperDelegate::onRequestUserInfo, &MemberPayViewController::onRequestUserInfo);
  t.method(ZjMemberRegisteEvents::onDeviceIdRegisteResultUserInfoErrorInfo,
           &MemberPayViewController::onDeviceIdRegisteResultUserInfoErrorInfo);
}

void MemberPayViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  // The facade's answers to the requests below come to this screen.
  payAdapter->setPay_delegate(selfAs<MemberPayViewController>());
  // The overlay and the no-network cover have to exist before refreshPrice below: without a
  // network it shows the cover at once, and showNoNetView does nothing while noNetView is null.
  initNav();
  initBuyingView();
  initNoNetView();
  PurchaseScreenSupport::paintBrandBackground(*this);
  // With this set, the stopAnimating calls in refreshUIWithUIType also hide the spinner.
  if (auto act = actView.lock()) act->setHidesWhenStopped(true);
  if (auto button = tipButton.lock()) {
    button->setTitleColorForState(UIColorX::colorWithHexString("4273e1"), UIControlStateNormal);
    // The tip button is disabled only while loading, so its text turns dark for that state and
    // blue when a press can retry.
    button->setTitleColorForState(UIColor::darkTextColor(), UIControlStateDisabled);
  }
  if (auto button = buyButton.lock()) button->setBackgroundColor(brandColour());
  if (auto table = priceTableView.lock()) {
    table->setScrollEnabled(false);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  }
  refreshPrice(source_);
  // Observing starts before the kept orders are sent, so that a sign-in from here on triggers
  // another round of rechargeKeptOrders.
  loginHelp->addObserver(self());
  // Package orders paid earlier and never credited go to the user signed in now.
  rechargeKeptOrders();
}

void MemberPayViewController::viewWillAppear(bool animated) {
  JVViewController::viewWillAppear(animated);
  // Back from the order list, which took the facade's delegate while shown.
  payAdapter->setPay_delegate(selfAs<MemberPayViewController>());
  if (!hasNetwork()) {
    showNoNetView();
    refreshUIWithUIType(kUITypeNoNetwork);
  }
}

void MemberPayViewController::initNav() {
  setTitle(MemberInfo::isSuperMember() ? "超级会员" : "墨桥会员");
  addNavigationBackButton();
}

// Builds the dimmed layer and the message box without showing them. They are siblings, not parent
// and child, so showBuyingView and dismissBuyingView have to add and remove both.
void MemberPayViewController::initBuyingView() {
  buyingView = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  buyingView->setBackgroundColor(UIColor::darkTextColor()->colorWithAlphaComponent(0.5));
  const CGFloat w = screenWidth() - 80;
  buyingTip = std::make_shared<UIView>(CGRectMake(40, 0, w, 40));
  buyingTip->setBackgroundColor(UIColor::whiteColor());
  auto nav = navigationController();
  const CGRect host = nav ? nav->view()->bounds() : UIScreen::mainScreen()->bounds();
  // The box is centred in the navigation controller's view because that is where showBuyingView
  // puts it; the screen's bounds stand in when there is no navigation controller.
  buyingTip->setCenter(CGPointMake(CGRectGetMidX(host), CGRectGetMidY(host)));
  activityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  // On a 320 wide screen w is 240: the spinner is centred at 95 and the label runs from 115 to the
  // box's right edge at 240.
  activityView->setCenter(CGPointMake(w * 0.5 - 25, 20));
  activityView->startAnimating();
  buyingTip->addSubview(activityView);
  alertLable = std::make_shared<UILabel>(CGRectMake(w * 0.5 - 5, 0, w * 0.5 + 5, 40));
  alertLable->setTextAlignment(NSTextAlignmentLeft);
  alertLable->setTextColor(UIColor::darkTextColor());
  alertLable->setFont(UIFont::systemFontOfSize(15));
  alertLable->setText(kBuying);
  buyingTip->addSubview(alertLable);
}

void MemberPayViewController::initNoNetView() { noNetView = makeNoNetView(self(), navigationController()); }

// The tap goes to whatever target is passed, which has to answer "dismissNoNetView:".
std::shared_ptr<UIView> MemberPayViewController::makeNoNetView(const Id& target,
                                                               const std::shared_ptr<UINavigationController>& nav) {
  auto cover = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  cover->setBackgroundColor(UIColor::darkTextColor()->colorWithAlphaComponent(0.8));
  const CGRect host = nav ? nav->view()->bounds() : UIScreen::mainScreen()->bounds();
  auto picture = std::make_shared<UIImageView>(CGRectMake(0, 0, 96, 96));
  picture->setImage(UIImage::imageNamed("meberPay_NoWifi"));
  picture->setCenter(CGPointMake(CGRectGetMidX(host), CGRectGetMidY(host)));
  cover->addSubview(picture);
  // The picture is 96 high and centred, so it ends 48 below the middle; starting the text at 60
  // leaves a gap of 12 when the host is as high as the screen.
  auto label = std::make_shared<UILabel>(CGRectMake(0, screenHeight() * 0.5 + 60, screenWidth(), 18));
  label->setText("当前无网络连接，请检查您的网络");
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(UIColor::whiteColor());
  cover->addSubview(label);
  auto tap = UIViewX::addTapGestureRecognizerForAction(*cover, target, "dismissNoNetView:");
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  return cover;
}

// ---------------------------------------------------------------- loading the products

bool MemberPayViewController::hasNetwork() {
  // Any status other than NotReachable counts, so mobile data is as good as Wi-Fi.
  return ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable;
}

void MemberPayViewController::showNoNetView() {
  if (noNetView) view()->addSubview(noNetView);
}

void MemberPayViewController::dismissNoNetView(const Id&) {
  if (noNetView) noNetView->removeFromSuperview();
}

void MemberPayViewController::refreshPrice(const std::string& framSource) {
  platform::assertMainThread();
  const std::string line = "支付统计码：：：" + source_;
  ZJSystemLogger::write(line);
  ZJLogWriteToServer::writeLogLevelType(line, 1);
  source_ = framSource;
  const bool superMember = MemberInfo::isSuperMember();
  // Set before loadProducts, which sends it with the id request. The later purchase calls send the
  // same value, so the products listed and the product bought belong to one membership kind.
  vasType = superMember ? kSuperVasType : kProductVasType;
  if (auto image = topImage.lock())
    image->setImage(UIImage::imageNamed(superMember ? "memberPay_TopImage_super" : "memberPay_TopImage_velnoria"));
  if (hasNetwork()) {
    refreshUIWithUIType(kUITypeLoading);
    loadProducts(false);
  } else {
    showNoNetView();
    refreshUIWithUIType(kUITypeNoNetwork);
  }
}

// Loading has two steps: the product ids for this user and vasType, then the store's details for
// the ids in reqSet. With storeOnly the first step is skipped, which needs a filled reqSet.
void MemberPayViewController::loadProducts(bool storeOnly) {
  bool posted = false;
  if (storeOnly) {
    posted = payAdapter->requesstProductInfo(reqSet);
  } else {
    // User ids go as unsigned decimal text; "0" when signed out.
    const std::string userId = std::to_string(memberOf(loginHelp)->userId());
    posted = payAdapter->requestProductIdWithUsrIdAccessTokenBuyTypeVastype(userId, "", 0, vasType);
  }
  // A facade that could not take the request (no core) answers nothing: let the user retry.
  if (!posted) refreshUIWithUIType(kUITypeLoadFailed);
}

void MemberPayViewController::onPressLoad(const Id&) {
  if (!hasNetwork()) return showNoNetView();
  // Shown before the request, so that a request refused on the spot can replace the loading state
  // with the retry tip.
  refreshUIWithUIType(kUITypeLoading);
  // Ids kept from an earlier answer let the retry resume at the store step. After a failed id
  // request reqSet is empty, and the retry starts from the beginning.
  loadProducts(!reqSet.empty());
}

void MemberPayViewController::onReqProductIdListResultListInfoErrorMsg(std::int32_t result,
                                                                       const std::shared_ptr<NSDictionary>& listInfo,
                                                                       const std::string& errorMsg) {
  platform::assertMainThread();
  // Cleared even when the request failed, so that old ids cannot be mixed with new ones or make a
  // later retry skip the id step.
  reqSet.clear();
  if (result != 0) {
    refreshUIWithUIType(kUITypeLoadFailed);
    showText(errorMsg);
    return;
  }
  // Each entry of "product" is {store product id: membership type}.
  if (auto products = listInfo ? cast<NSArray>(listInfo->objectForKey("product")) : nullptr) {
    for (const auto& entry : *products)
      if (auto one = cast<NSDictionary>(entry))
        for (const auto& key : one->allKeys()) reqSet.insert(key);
  }
  // A successful answer without a usable id is treated as a failed load, since the store would
  // have nothing to look up.
  if (reqSet.empty()) return refreshUIWithUIType(kUITypeLoadFailed);
  loadProducts(true);
}

void MemberPayViewController::onReqAppleProductInfoResult(const std::shared_ptr<NSArray>& products) {
  platform::assertMainThread();
  // Entries that are not products are dropped here, so the row count and the indexes used later
  // refer to products only.
  std::vector<Id> rows;
  if (products)
    for (const auto& p : *products)
      if (cast<SKProduct>(p)) rows.push_back(p);
  // The store's first product goes to the end of the first four: [a, b, c, d] gives [b, c, d, a].
  if (rows.size() >= 4) {
    // Step by step, [a, b, c, d] becomes [d, b, c, a], then [b, d, c, a], then [b, c, d, a]. A
    // fifth product keeps its place, and a list shorter than four keeps the store's order.
    std::swap(rows[0], rows[3]);
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
  }
  productArr = NSMutableArray::make(std::move(rows));
  refreshUIWithUIType(kUITypeProducts);
}

void MemberPayViewController::refreshUIWithUIType(std::int32_t type) {
  // Every change of state ends the buying overlay first, so it cannot stay above a tip or a
  // reloaded list.
  dismissBuyingView();
  auto buy = buyView.lock();
  auto tip = tipView.lock();
  auto button = tipButton.lock();
  auto act = actView.lock();
  // The three tip states differ only in title, whether the button can be pressed and whether the
  // spinner runs. The list and the tip are shown in turn, never together.
  auto showTip = [&](const char* title, bool enabled, bool animating) {
    if (buy) buy->setHidden(true);
    if (tip) tip->setHidden(false);
    if (button) {
      UIButtonX::setTitle(*button, title);
      button->setEnabled(enabled);
    }
    if (act) animating ? act->startAnimating() : act->stopAnimating();
  };
  switch (type) {
    case kUITypeNoNetwork:
      showTip("网络异常", true, false);
      break;
    case kUITypeProducts:
      // Every reload chooses row 1 again (when it holds a product).
      selectIndex = cast<SKProduct>(productArr->objectAtIndex(static_cast<std::size_t>(kPreselectedRow)))
                        ? kPreselectedRow
                        : -1;
      if (auto table = priceTableView.lock()) {
        fitTableToRows(*table);
        table->reloadData();
      }
      if (buy) buy->setHidden(false);
      if (tip) tip->setHidden(true);
      if (act) act->stopAnimating();
      break;
    case kUITypeLoading:
      showTip("全力加载中...", false, true);
      break;
    case kUITypeLoadFailed:
      showTip("点击重试", true, false);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- rows

void MemberPayViewController::fitTableToRows(UITableView& table) {
  // Room for four rows at least, and for every row of a longer list: the table does not scroll,
  // so what lies below it moves down with its bottom.
  const std::size_t rows = std::max<std::size_t>(4, productArr->count());
  const CGRect old = table.frame();
  const CGFloat height = static_cast<CGFloat>(rows) * kRowHeight;
  const CGFloat delta = height - old.size.height;
  // Nothing to do when the height already fits, as on a reload with the same number of rows.
  if (delta == 0) return;
  table.setFrame(CGRectMake(old.origin.x, old.origin.y, old.size.width, height));
  if (auto area = table.superview())
    for (const auto& v : area->subviews())
      if (v.get() != &table && v->frame().origin.y >= old.origin.y + old.size.height)
        UIViewX::setTop(*v, static_cast<float>(v->frame().origin.y + delta));
}

// The pattern has no currency symbol and no decimals, and the sign and unit are added as fixed
// text: a price of 45 reads "￥45元" whatever the product's locale.
std::string MemberPayViewController::priceText(const SKProduct& product) {
  NSNumberFormatter formatter;
  formatter.setFormatterBehavior(NSNumberFormatterBehavior10_4);
  formatter.setNumberStyle(NSNumberFormatterCurrencyStyle);
  formatter.setPositiveFormat("###0");
  formatter.setLocaleIdentifier(product.priceLocale());
  return "￥" + formatter.stringFromNumber(NSNumber::make(product.price())).value_or("") + "元";
}

std::string MemberPayViewController::listPriceText(bool superMember) {
  return superMember ? "￥360.0元" : "￥180.0元";
}

std::int64_t MemberPayViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(productArr->count());
}

CGFloat MemberPayViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return kRowHeight;
}

// A new cell is built on every request, so nothing painted on an earlier one survives; the choice
// is restored from selectIndex.
std::shared_ptr<UITableViewCell> MemberPayViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const std::int64_t row = ip ? ip->row() : 0;
  auto product = cast<SKProduct>(productArr->objectAtIndex(static_cast<std::size_t>(row)));
  if (!product) return cell;
  const auto content = cell->contentView();

  std::string name = product->localizedTitle();
  // When the store gives no title, the row's position picks a duration: row 2 reads "6个月". From
  // row 4 on there is no such name, and the product identifier is shown.
  if (name.empty())
    name = row < static_cast<std::int64_t>(prodactNameArr.size()) ? prodactNameArr[static_cast<std::size_t>(row)]
                                                                    : product->productIdentifier();
  auto nameLabel = rowLabel(CGRectMake(24, 0, 50, 49), kNameTag, name);
  content->addSubview(nameLabel);
  auto priceLabel = rowLabel(CGRectMake(108, 0, 87, 49), kPriceTag, priceText(*product));
  content->addSubview(priceLabel);
  auto check = std::make_shared<UIImageView>(CGRectMake(screenWidth() - 48, 13, 24, 24));
  check->setTag(kCheckTag);
  check->setImage(UIImage::imageNamed(kUnselectedImage));
  content->addSubview(check);
  // The row shows the choice the screen keeps, whenever it is asked for.
  if (row == selectIndex) markRow(cell, true);
  auto separator = std::make_shared<UILabel>(CGRectMake(0, 49, screenWidth(), 1));
  separator->setBackgroundColor(UIColorX::color255WithRedGreenBlue(229, 229, 229));
  content->addSubview(separator);

  if (row == kListPriceRow) {
    const std::string listPrice = listPriceText(MemberInfo::isSuperMember());
    const CGFloat w = VZTools::textHeightWithFont(listPrice, UIFont::systemFontOfSize(15)).width;
    const auto grey = UIColorX::color255WithRedGreenBlue(123, 123, 123);
    auto listLabel = std::make_shared<UILabel>(CGRectMake(175, 0, w, 49));
    listLabel->setFont(UIFont::systemFontOfSize(14));
    listLabel->setTextColor(grey);
    listLabel->setText(listPrice);
    content->addSubview(listLabel);
    // The strike-through is a label one point high, laid across the middle of the 49 point high
    // price.
    auto line = std::make_shared<UILabel>(CGRectMake(175, 25, w, 1));
    line->setBackgroundColor(grey);
    content->addSubview(line);
  }
  return cell;
}

void MemberPayViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                               const std::shared_ptr<NSIndexPath>& ip) {
  if (!ip) return;
  const std::int64_t chosen = ip->row();
  const std::int64_t rows = tableView.numberOfRowsInSection(0);
  // Goes over all rows, so that the row chosen before loses its mark in the same pass. selectIndex
  // changes only when the tapped index is among the table's rows; otherwise the old choice stands.
  for (std::int64_t i = 0; i < rows; ++i) {
    if (i == chosen) selectIndex = chosen;
    markRow(tableView.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(i, 0)), i == chosen);
  }
}

// ---------------------------------------------------------------- buying

std::shared_ptr<SKProduct> MemberPayViewController::chosenProduct() const {
  // Checked before the cast below, where -1 would turn into a huge unsigned index.
  if (selectIndex < 0) return nullptr;
  return cast<SKProduct>(productArr->objectAtIndex(static_cast<std::size_t>(selectIndex)));
}

void MemberPayViewController::onPressBuy(const Id&) {
  platform::assertMainThread();
  if (!hasNetwork()) return showNoNetView();
  // Nothing loaded yet.
  if (!cast<SKProduct>(productArr->firstObject())) return;
  auto product = chosenProduct();
  if (!product) return;
  auto member = memberOf(loginHelp);
  // Both conditions are needed for a purchase tied to a user: a signed-in state with user id 0 is
  // handled like no account and leads to the question below.
  if (member->isLogined() && member->userId() != 0) {
    // Up first: the facade's refusals come during the call.
    showBuyingView();
    payAdapter->buyProductWithProductUseridReferfromVasType(product, std::to_string(member->userId()), source_,
                                                            vasType);
    return;
  }
  auto alert = std::make_shared<UIAlertView>(
      "未登录岚舟账户", "登录之后购买记录会在其他设备同步，否则卸载应用后无法恢复，确认不需要登录后购买吗？", selfAs<MemberPayViewController>(),
      "取消", std::vector<std::string>{"确定"});
  alert->show();
}

void MemberPayViewController::alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) {
  if (buttonIndex == alertView.cancelButtonIndex()) return;
  // Confirming means buying without an account. The product is looked up again there, because a
  // reload while the question was open may have changed the list or the choice.
  buyForDevice();
}

void MemberPayViewController::buyForDevice() {
  auto product = chosenProduct();
  if (!product) return;
  showBuyingView();
  payAdapter->buyProductWithProductReferfromVasType(product, source_, vasType);
}

// Handles the facade's progress reports. Final states take the overlay down, verification only
// changes its text, and codes not named here leave the screen as it is.
void MemberPayViewController::onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& tipMessage,
                                                                      const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  switch (code) {
    case PayStateAllDone: {
      dismissBuyingView();
      PurchaseScreenSupport::markPurchased();
      announceBoughtAndLeave();
      break;
    }
    case PayStateNoUser:
    case PayStateInitFailed:
    case PayStateOrderFailed:
    case PayStateNoReceipt:
    case PayStateReceiptRefused:
    case PayStateReceiptNetworkError:
    case PayStateOtherPurchase:
    case PayStateCannotPay:
    case PayStateNoReferFrom:
    case PayStateDeferred:
    case PayStateNoOrderId:
    case PayStateAbnormal:
    case PayStateHandlingLast:
      dismissBuyingView();
      showText(tipMessage);
      break;
    case PayStateReportLastFailed:
      // A report owed from before failed for good: it ends any attempt waiting behind it.
      dismissBuyingView();
      break;
    case PayStateProductInfoFailed:
      // refreshUIWithUIType also removes the overlay, so no separate call is needed. reqSet is
      // left as it is, so a retry asks the store alone.
      refreshUIWithUIType(kUITypeLoadFailed);
      YJPrivateTools::showPromptBox("从AppStore请求产品信息失败");
      break;
    case PayStateBuyFailed: {
      dismissBuyingView();
      // Without an error object the code counts as unknown, which ends in the general failure
      // text.
      const long long storeCode = error ? error->code() : static_cast<long long>(SKErrorUnknown);
      YJPrivateTools::showPromptBox(storeCode == SKErrorPaymentCancelled ? "用户取消"
                                    : storeCode == SKErrorPaymentInvalid ? "交易不合法"
                                                                         : kBuyFailed);
      break;
    }
    case PayStateVerifying:
      refreshAlertView(true);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- the purchase without an account

void MemberPayViewController::onNoUseridPayStateWithCodePkgOrderId(std::int64_t code,
                                                                   const std::string& packageOrderId) {
  platform::assertMainThread();
  if (code != kPackagePurchaseDone) {
    YJPrivateTools::showPromptBox(kBuyFailed);
    dismissBuyingView();
    return;
  }
  auto kept = payAdapter->packageOrderIdList();
  ZJSystemLogger::write("orderList is:" + (kept ? kept->description() : std::string("(null)")));
  pkgOrderId = packageOrderId;
  auto member = memberOf(loginHelp);
  // The user may have signed in while the store purchase was running. The order can then be
  // credited directly, and no device account is needed.
  if (member->isLogined() && member->userId() != 0) return rechargeKeptOrders();
  auto registor = ZjMemberRegistorIosAdapter::instance();
  registor->initZJMemberRegisteFrom(kVelnoriaBusinessType, kRegisteFrom);
  registor->setRegiste_delegate(self());
  // When the registration request is not accepted there will be no answer to wait for, so the
  // overlay is taken down here.
  if (!registor->registeByDeviceIdPkgOrderId(pkgOrderId)) dismissBuyingView();
}

void MemberPayViewController::onDeviceIdRegisteResultUserInfoErrorInfo(std::int32_t result,
                                                                       const std::shared_ptr<NSDictionary>&,
                                                                       const std::string& errorInfo) {
  platform::assertMainThread();
  if (result != kRegisteSucceeded) {
    showText(errorInfo);
    dismissBuyingView();
    return;
  }
  auto member = memberOf(loginHelp);
  if (member->canUseDeviceInfoLogin() && member->loginByDeviceInfo()) {
    // The overlay stays up from here; onLoginToDorvikAccountWithResult continues the purchase and
    // uses this flag to recognise a sign-in that the purchase is waiting for.
    waitingForDeviceSignIn_ = true;
    return;
  }
  // No device sign-in is possible: the road stops here (the order stays kept for a later sign-in).
  dismissBuyingView();
}

void MemberPayViewController::onLoginToDorvikAccountWithResult(const Id& error) {
  platform::assertMainThread();
  // Sign-ins started elsewhere arrive here as well. Reading and clearing the flag in one step
  // makes sure that only the sign-in started for this purchase can end it, and only once.
  const bool waited = std::exchange(waitingForDeviceSignIn_, false);
  if (!error) return rechargeKeptOrders();
  // The device account's sign-in failed: the attempt ends (its order stays kept).
  if (waited) dismissBuyingView();
}

void MemberPayViewController::onRequestUserInfo() {}

void MemberPayViewController::rechargeKeptOrders() {
  auto member = memberOf(loginHelp);
  // Crediting needs a real user id. Without one the method does nothing, which makes it fit to
  // call when the screen opens and after any sign-in.
  if (!member->isLogined() || member->userId() == 0) return;
  const std::string userId = std::to_string(member->userId());
  std::vector<std::string> ids;
  // This attempt's order goes first, ahead of those kept from before.
  if (!pkgOrderId.empty()) ids.push_back(pkgOrderId);
  if (auto kept = payAdapter->packageOrderIdList())
    for (const auto& id : *kept) ids.push_back(platform::stringValue(id));
  // The current order can also be in the kept list. With "A" current and "A", "B" kept, ids is A,
  // A, B; insert reports the second A as already present, so one request goes out for A and one
  // for B. A later call with the same orders sends neither again.
  for (const auto& id : ids)
    if (!id.empty() && rechargedOrders_.insert(id).second)
      payAdapter->rechargeUseridWithPkgOrderIdReferfrom(userId, id, source_);
}

void MemberPayViewController::onUseridRechargeResultErrorInfoPkgOrderId(std::int64_t result,
                                                                        const std::string& errorInfo,
                                                                        const std::string&) {
  platform::assertMainThread();
  // The same reaction whichever order the recharge credits: the attempt's own, or one kept from an
  // earlier purchase and sent when the screen opened or at a sign-in.
  dismissBuyingView();
  // Zero means credited. On any other result the user stays on the screen and sees the message.
  if (result != 0) return showText(errorInfo);
  announceBoughtAndLeave();
}

void MemberPayViewController::announceBoughtAndLeave() {
  YJPrivateTools::showPromptBox(kBought);
  memberOf(loginHelp)->requestUserInfoWithVasId(kUserInfoVasId);
  // The delayed task holds the screen weakly: it does not keep it alive, and if the screen is
  // destroyed before the delay ends, nothing is popped.
  std::weak_ptr<MemberPayViewController> weak = weakSelfAs<MemberPayViewController>();
  NSObjectX::syncTaskOnMainAfter(
      this,
      [weak] {
        if (auto screen = weak.lock()) screen->backaction();
      },
      kPopDelay);
}

// ---------------------------------------------------------------- the buying overlay

void MemberPayViewController::showBuyingView() {
  // Resets the text and positions, which may still be those of an earlier verification.
  refreshAlertView(false);
  auto nav = navigationController();
  // On the navigation controller's view the overlay covers the navigation bar too, and with it the
  // back button. The box is added after the dimmed layer so that it lies on top.
  const auto host = nav ? nav->view() : view();
  host->addSubview(buyingView);
  host->addSubview(buyingTip);
}

// May be called when the overlay is not up, as refreshUIWithUIType does on every change of state.
void MemberPayViewController::dismissBuyingView() {
  if (buyingView) buyingView->removeFromSuperview();
  if (buyingTip) buyingTip->removeFromSuperview();
}

void MemberPayViewController::refreshAlertView(bool verifying) {
  if (!alertLable || !activityView) return;
  // Half the box's width, 120 on a 320 wide screen. Verifying puts the spinner at 50 and the label
  // from 75 to 240, to make room for the longer text; buying puts them at 85 and from 110 to 230.
  const float a = static_cast<float>((screenWidth() - 80) * 0.5);
  if (verifying) {
    alertLable->setText(kVerifying);
    UIViewX::setWidth(*alertLable, a + 45);
    UIViewX::setLeft(*activityView, a - 70);
    UIViewX::setLeft(*alertLable, a - 45);
  } else {
    alertLable->setText(kBuying);
    UIViewX::setLeft(*activityView, a - 35);
    UIViewX::setWidth(*alertLable, a);
    UIViewX::setLeft(*alertLable, a - 10);
  }
}

// ---------------------------------------------------------------- other screens

void MemberPayViewController::onPressOrderButton(const Id&) {
  auto list = std::make_shared<PayOrderViewController>();
  // The list works on this screen's facade instead of starting its own; viewWillAppear takes the
  // delegate back on return.
  list->setZjPayAdapter(payAdapter);
  list->setUserid(std::to_string(memberOf(loginHelp)->userId()));
  if (auto nav = navigationController()) nav->pushViewControllerAnimated(list, true);
}

void MemberPayViewController::onPressPotocol(const Id&) {}

void MemberPayViewController::backaction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
