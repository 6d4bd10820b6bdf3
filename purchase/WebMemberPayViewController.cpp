/*
 * Sells membership through the pay centre's web page: payPageURL builds the address from the
 * account and the pay source, loadWebView opens it, and the web view's callbacks switch between
 * the page and the refresh view. The finish callback also compares the loaded address with known
 * paths to follow the payment. isPayed_ carries that knowledge between pages, so the user
 * information is requested either when the success page loads or when the user leaves after the
 * cashier. The delegate and the loading overlay must be in place before the first load.
 */
#include "purchase/WebMemberPayViewController.h"

#include <mutex>

#include "foundation/NSObject+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "platform/web/NSURLCache.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/pay/ZjPaySettings.h"
#include "service/ZjUtil.h"
#include "zjexternal/src/ZjUtils.h"

namespace {

constexpr CGFloat kBarHeight = 64;
constexpr const char* kClientOperationId = "75";
constexpr const char* kPayDefaultsKey = "PAY";

CGSize screenSize() { return UIScreen::mainScreen()->bounds().size; }

std::string payCentre() { return zjpay::settings::baseURL(zjpay::settings::kPayCentreURL); }
std::string cashier() { return zjpay::settings::baseURL(zjpay::settings::kAlipayCashierURL); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The screen's layout: the page, and the refresh view with its button over it; the label showing
// the pay source.
std::vector<Id> webMemberPayLayout(const Id& owner) {
  const CGSize screen = screenSize();
  // 64 points of height are kept free: on a 320 by 568 screen the area is 320 by 504, and the
  // button lands at x = (320 − 120) / 2 = 100, y = 504 / 2 − 20 = 232.
  const CGRect area = CGRectMake(0, 0, screen.width, screen.height - kBarHeight);
  auto view = std::make_shared<UIView>(area);
  auto web = std::make_shared<UIWebView>(area);
  view->addSubview(web);
  auto refresh = std::make_shared<UIView>(area);
  refresh->setBackgroundColor(UIColor::whiteColor());
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake((screen.width - 120) / 2, area.size.height / 2 - 20, 120, 40));
  button->setTitleForState("点击刷新", UIControlStateNormal);
  if (owner) button->addTargetActionForControlEvents(owner, "onPressRefreshButton:", UIControlEventTouchUpInside);
  refresh->addSubview(button);
  view->addSubview(refresh);
  auto label = std::make_shared<UILabel>(CGRectMake(0, area.size.height - 20, screen.width, 16));
  label->setFont(UIFont::systemFontOfSize(10));
  label->setTextColor(UIColor::lightGrayColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  view->addSubview(label);
  // The outlets are weak, so it is the root view handed to setView that keeps these views alive
  // after the function returns.
  if (auto screenController = cast<WebMemberPayViewController>(owner)) {
    screenController->webview = web;
    screenController->refreshView = refresh;
    screenController->refreshButton = button;
    screenController->loglabel = label;
    screenController->setView(view);
  }
  return {view};
}

}  // namespace

WebMemberPayViewController::WebMemberPayViewController(std::string framSource) : referfrom_(std::move(framSource)) {
  static std::once_flag once;
  std::call_once(once, [] { UINib::registerNibNamed("WebMemberPayViewController", webMemberPayLayout); });
}

void WebMemberPayViewController::registerMethods(platform::MethodTable<WebMemberPayViewController>& t) {
  t.method("onPressRefreshButton:", &WebMemberPayViewController::onPressRefreshButton);
  t.method("dismissNoNetView:", &WebMemberPayViewController::dismissNoNetView);
  t.method("loadWebView", &WebMemberPayViewController::loadWebView);
}

bool WebMemberPayViewController::isSuperMembershipBuyer() {
  if (MemberInfo::isSuperMember()) return true;
  const auto member = ZjMemberIosAdapter::instance();
  const auto type = member->vipType();
  // Someone who is not a super member still counts when the status is other than notMember, the
  // product membership is not held and the type is 2, 3 or 4. Type 3 with status notMember gives
  // false.
  return member->isVip() != MemberVipStatuses::notMember && !MemberInfo::isVelNoriaMember() &&
         (type == 2 || type == 3 || type == 4);
}

// The values that vary are percent-encoded, so an "&" or "=" in the pay source does not start
// another parameter. An absent session id goes as an empty one.
std::string WebMemberPayViewController::payPageURL() const {
  const auto member = ZjMemberIosAdapter::instance();
  return payCentre() + kLoginPath + "?clientoperationid=" + kClientOperationId +
         "&referfrom=" + zjexternal::percentEncode(referfrom_) +
         "&userid=" + zjexternal::percentEncode(ZjUtil::trasnUInt64ToString(member->userId())) +
         "&sessionid=" + zjexternal::percentEncode(member->sessionId().value_or("")) +
         "&bizno=" + (isSuperMembershipBuyer() ? "supervip" : "tarnovale");
}

void WebMemberPayViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  setTitle(kTitle);
  addNavigationBackButton();
  initNoNetView();
  loadingView_ = std::make_shared<ProgressOverlay>(view()->bounds());
  loadingView_->setLabelText(kLoadingText);
  view()->addSubview(loadingView_);
  loadingView_->hideAnimated(false);
  if (auto label = loglabel.lock()) label->setText(referfrom_);
  isPayed_ = false;
  // Comes before the first load, so that the pay pages are not answered from responses cached
  // earlier.
  NSURLCache::sharedURLCache()->removeAllCachedResponses();
  initRefreshView();
  if (auto button = refreshButton.lock()) {
    button->setBackgroundImageForState(UIImage::imageNamed("webmemberpay_pressed"), UIControlStateSelected);
    button->setBackgroundImageForState(UIImage::imageNamed("webmemberpay_unpress"), UIControlStateNormal);
  }
  // Set before loadWebView, or callbacks of the first load could be missed.
  if (auto web = webview.lock()) web->setDelegate(selfAs<WebMemberPayViewController>());
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable) {
    loadWebView();
    // The page shows while it loads; the refresh view waits underneath for a failure.
    if (auto web = webview.lock()) web->setHidden(false);
    if (auto refresh = refreshView.lock()) refresh->setHidden(true);
  } else {
    // The notice lies over the refresh view; once dismissNoNetView removes it, the refresh button
    // underneath can start the load.
    view()->addSubview(noNetView_);
    if (auto refresh = refreshView.lock()) refresh->setHidden(false);
    if (auto web = webview.lock()) web->setHidden(true);
  }
}

void WebMemberPayViewController::initNoNetView() {
  noNetView_ = MemberPayViewController::makeNoNetView(self(), navigationController());
}

void WebMemberPayViewController::loadWebView() {
  platform::assertMainThread();
  // After a press of the refresh button this view stays until webViewDidStartLoad shows the page,
  // so the button remains at hand if loading does not start.
  if (auto refresh = refreshView.lock()) refresh->setHidden(false);
  auto web = webview.lock();
  if (web) web->setHidden(true);
  loadingView_->showAnimated(true);
  if (web) web->loadRequestURL(payPageURL());
}

void WebMemberPayViewController::onPressRefreshButton(const Id&) { loadWebView(); }

void WebMemberPayViewController::dismissNoNetView(const Id&) {
  if (noNetView_) noNetView_->removeFromSuperview();
}

void WebMemberPayViewController::showRefreshView() {
  loadingView_->hideAnimated(true);
  if (auto web = webview.lock()) web->setHidden(true);
  if (auto refresh = refreshView.lock()) refresh->setHidden(false);
}

void WebMemberPayViewController::webViewDidStartLoad(UIWebView& webView) {
  // The page is shown before the address check because showRefreshView may hide it again; the
  // other order would leave the sign-in page visible.
  webView.setHidden(false);
  if (auto refresh = refreshView.lock()) refresh->setHidden(true);
  // The pay centre did not take the session: its sign-in page is not shown.
  if (webView.currentURL() == payCentre() + kLoginPagePath) showRefreshView();
}

void WebMemberPayViewController::webViewDidFinishLoad(UIWebView& webView) {
  loadingView_->hideAnimated(true);
  const CGSize screen = screenSize();
  webView.setFrame(CGRectMake(0, 0, screen.width, screen.height - kBarHeight));
  webView.scrollView()->setContentSize(screen);
  webView.setScalesPageToFit(true);
  const std::string url = webView.currentURL();
  // Reaching the cashier means a payment may have been made even if the success page does not
  // load, so isPayed_ leaves the refresh to viewWillDisappear.
  if (startsWith(url, cashier() + kCashierResultPath) || startsWith(url, cashier() + kCashierPayPath)) isPayed_ = true;
  if (startsWith(url, payCentre() + kPaySuccessPath)) {
    // Cleared because the refresh is scheduled right here; left true, it would bring a second one
    // when the screen closes.
    isPayed_ = false;
    refreshMembershipLater();
  }
}

// isPayed_ is left alone, so a load that fails after the cashier page still leads to a refresh on
// leaving.
void WebMemberPayViewController::webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) {
  showRefreshView();
}

void WebMemberPayViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  if (!isPayed_) return;
  isPayed_ = false;
  refreshMembershipLater();
}

void WebMemberPayViewController::refreshMembershipLater() {
  // On the main queue: the login helper and user defaults' readers live there.
  NSObjectX::syncTaskOnMainAfter(
      this,
      [] {
        // The task captures nothing and works through shared objects, since the screen may have
        // closed before it runs. The "PAY" mark is stored before the request goes out.
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObjectForKey(NSString::make("1"), kPayDefaultsKey);
        defaults->synchronize();
        LoginHelper::sharedInstance()->requestUserInfo();
      },
      kRefreshDelay);
}
