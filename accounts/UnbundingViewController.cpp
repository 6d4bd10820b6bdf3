/*
 * Shows an account unbinding page in a web view and passes its result on to the rest of the app.
 * Each load first requests the page's address with a plain GET; if that succeeds, the web view
 * opens the page through the jump service, otherwise a view with a refresh button appears. A
 * script bridge lets the page ask for a confirmation dialog or report the outcome, which is posted
 * as a notification and, on success, closes the screen. The setup order in viewDidLoad matters:
 * the bridge needs the web view, and loading needs the bridge, the progress overlay and both page
 * views.
 */
#include "accounts/UnbundingViewController.h"

#include "foundation/UIView+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/PassportSettings.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIKit.h"
#include "platform/web/HTMLDocument.h"
#include "service/YJPrivateTools.h"
#include "zjexternal/src/ZjUtils.h"

using platform::web::WebViewScriptBridge;

namespace {

// Taken off the screen height wherever the web view or the refresh view is sized, so both cover
// the same area.
constexpr CGFloat kBarHeight = 64;

// A text that is a whole number: an optional "-" and digits.
bool isIntegerText(const std::string& text) {
  // Skips one leading minus, so "-12" is checked from index 1 as two digits.
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  // Rejects empty text and a lone "-". The limit of 18 digits keeps the value within a signed
  // 64-bit integer, which cannot hold every 19 digit number.
  if (text.size() == start || text.size() - start > 18) return false;
  return text.find_first_not_of("0123456789", start) == std::string::npos;
}

// Whether a page's "errorCode" reads as an integer at all.
bool isReadableErrorCode(const Id& code) {
  // A boolean can also arrive as an NSNumber, so it is ruled out explicitly; true or false is not
  // an error code.
  if (auto number = cast<NSNumber>(code)) return !number->isBool();
  if (auto text = cast<NSString>(code)) return isIntegerText(text->str());
  return false;
}

}  // namespace

UnbundingViewController::UnbundingViewController(std::string framSource) : _referfrom(std::move(framSource)) {}

UnbundingViewController::~UnbundingViewController() {
  // Stops a request nobody is waiting for. Its handlers hold the screen weakly and do nothing once
  // it is gone.
  if (probe_) probe_->cancel();
}

void UnbundingViewController::registerMethods(platform::MethodTable<UnbundingViewController>& t) {
  // These names are looked up by the refresh button and by the tap recognizer on the no-network
  // view, and must match the strings given there.
  t.method("onPressRefreshButton:", &UnbundingViewController::onPressRefreshButton);
  t.method("dismissNoNetView:", &UnbundingViewController::dismissNoNetView);
}

std::string UnbundingViewController::unbindPageURL() const {
  // The source is percent-encoded so that a character such as "&" inside it cannot start another
  // query parameter.
  return passport::settings::broadbandAccountURL() + passport::settings::kUnbindPagePath +
         "?channel=ios&referfrom=" + zjexternal::percentEncode(_referfrom);
}

std::string UnbundingViewController::jumpURL() const {
  const std::string jumpKey = ZjMemberIosAdapter::instance()->jumpKey().value_or("");
  // The page's address follows as it is: its own query goes on after the jump service's.
  return passport::settings::jumpURL() + passport::settings::kJumpPath +
         "?jump_key=" + zjexternal::percentEncode(jumpKey) + "&u1=" + unbindPageURL();
}

void UnbundingViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  setTitle(kTitle);
  addNavigationBackButton();
  buildPageViews();
  initNoNetView();
  initLoadingview();
  JSActionOperate();
  if (auto button = refreshButton()) {
    button->setBackgroundImageForState(UIImage::imageNamed("webmemberpay_unpress"), UIControlStateNormal);
    button->setBackgroundImageForState(UIImage::imageNamed("webmemberpay_pressed"), UIControlStateSelected);
  }
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable) {
    // Must come before the two visibility changes below, because loadWebView itself hides the web
    // view and shows the refresh view.
    loadWebView();
    // The page shows while it loads; the refresh view waits underneath for a failure.
    if (auto web = webview()) web->setHidden(false);
    if (auto refresh = refreshView()) refresh->setHidden(true);
  } else {
    // Nothing is loaded in this branch. The notice goes on top of everything else; a tap removes
    // it and uncovers the refresh button, which starts the first load.
    view()->addSubview(_noNetView);
    if (auto refresh = refreshView()) refresh->setHidden(false);
    if (auto web = webview()) web->setHidden(true);
  }
}

// The web view and the refresh view with its button, as the screen's interface gives them.
void UnbundingViewController::buildPageViews() {
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  auto page = view();
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, screen.width, screen.height - kBarHeight));
  page->addSubview(web);
  _webview = web;

  auto refresh = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height - kBarHeight));
  refresh->setBackgroundColor(UIColor::whiteColor());
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  // Centred in the page area: on a screen 375 wide, x is (375 - 120) / 2 = 127.5, and the 20 taken
  // off y is half the button's height.
  button->setFrame(CGRectMake((screen.width - 120) / 2, (screen.height - kBarHeight) / 2 - 20, 120, 40));
  button->setTitleForState("点击刷新", UIControlStateNormal);
  button->addTargetActionForControlEvents(self(), "onPressRefreshButton:", UIControlEventTouchUpInside);
  refresh->addSubview(button);
  // Added after the web view with the same frame, so it covers the page whenever it is not hidden.
  // The code therefore switches the hidden flags of the two together.
  page->addSubview(refresh);
  _refreshView = refresh;
  _refreshButton = button;
}

// Only builds the notice; viewDidLoad puts it on screen if there is no network.
void UnbundingViewController::initNoNetView() {
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  _noNetView = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height));
  _noNetView->setBackgroundColor(UIColor::darkTextColor()->colorWithAlphaComponent(0.8));

  auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, 96, 96));
  image->setImage(UIImage::imageNamed("meberPay_NoWifi"));
  auto nav = navigationController();
  // Centres the icon in the navigation controller's view when there is one, and in the screen
  // otherwise.
  const CGRect around = nav ? nav->view()->bounds() : UIScreen::mainScreen()->bounds();
  image->setCenter(CGPointMake(around.origin.x + around.size.width / 2, around.origin.y + around.size.height / 2));
  _noNetView->addSubview(image);

  auto label = std::make_shared<UILabel>(CGRectMake(0, screen.height / 2 + 60, screen.width, 18));
  label->setText(kNoNetworkText);
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(UIColor::whiteColor());
  label->setBackgroundColor(UIColor::clearColor());
  _noNetView->addSubview(label);

  auto tap = UIViewX::addTapGestureRecognizerForAction(*_noNetView, self(), "dismissNoNetView:");
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
}

void UnbundingViewController::initLoadingview() {
  // The overlay has no dimmed background of its own.
  _loadingView = std::make_shared<ProgressOverlay>(view()->bounds());
  _loadingView->setLabelText(kLoadingText);
  // Added after the page views so that it lies above them, then hidden at once until a load shows
  // it.
  view()->addSubview(_loadingView);
  _loadingView->hideAnimated(false);
}

void UnbundingViewController::JSActionOperate() {
  auto me = selfAs<UnbundingViewController>();
  // The screen owns the bridge and the bridge keeps these handlers. A strong reference inside them
  // would form a cycle, and neither would be released.
  std::weak_ptr<UnbundingViewController> weak = me;
  _bridge = WebViewScriptBridge::bridgeForWebViewWebViewDelegateHandler(
      webview(), me, [](const Id&, const WebViewScriptBridge::ResponseCallback& reply) {
        reply(NSString::make(WebViewScriptBridge::kAcknowledgement));
      });
  servePassportPages();
  _bridge->registerHandlerHandler("showDialog", [weak](const Id& data, const WebViewScriptBridge::ResponseCallback&) {
    auto self = weak.lock();
    if (!self) return;
    auto values = cast<NSDictionary>(data);
    // A message that is not a dictionary still brings up the dialog, with empty text.
    const std::string message = values ? platform::stringValue(values->objectForKey("msg")) : "";
    // The screen is the alert's delegate, so the user's choice comes back through
    // alertViewClickedButtonAtIndex.
    auto alert = std::make_shared<UIAlertView>(kAlertTitle, message, self, "取消", std::vector<std::string>{"确定"});
    alert->show();
  });
  _bridge->registerHandlerHandler("userAccountUnbind",
                                  [weak](const Id& data, const WebViewScriptBridge::ResponseCallback&) {
                                    if (auto self = weak.lock()) self->pageReportedUnbinding(cast<NSDictionary>(data));
                                  });
}

// Success is a numeric zero or exactly the text "0". A missing code, a boolean and any other text
// count as failure, so a malformed report cannot close the screen.
bool UnbundingViewController::isUnbindingSuccess(const Id& errorCode) {
  if (auto number = cast<NSNumber>(errorCode)) return !number->isBool() && number->doubleValue() == 0;
  if (auto text = cast<NSString>(errorCode)) return text->str() == "0";
  return false;
}

void UnbundingViewController::pageReportedUnbinding(const std::shared_ptr<NSDictionary>& message) {
  platform::assertMainThread();
  // Works on a copy because the code may be replaced below. With no message at all the copy stays
  // empty and is treated as a failure with an unreadable code.
  auto result = NSMutableDictionary::make();
  if (message)
    for (const auto& key : message->allKeys()) result->setObjectForKey(message->objectForKey(key), key);
  const Id code = result->objectForKey("errorCode");
  // Decided from the code the page sent, before the substitution below. A code of "abc" gives
  // failure here and is then replaced by kUnreadableErrorCode for the observers.
  const bool success = isUnbindingSuccess(code);
  // Observers read the code as an integer: a missing or unreadable one must not read as 0.
  if (!isReadableErrorCode(code)) result->setObjectForKey(NSNumber::make(kUnreadableErrorCode), "errorCode");
  auto me = self();  // the screen stays while it goes back
  // Observers hear the result before the screen starts to leave.
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kUnbindlingResultNotification, result);
  if (success) popViewController();
  const std::string text = platform::stringValue(result->objectForKey("errorMsg"));
  // Shown for success and failure alike, whenever the page supplied a text.
  if (!text.empty()) YJPrivateTools::showPromptBox(text);
}

void UnbundingViewController::servePassportPages() {
  // Only the operator's pages are served.
  if (_bridge) _bridge->setAllowedPageURLs({passport::settings::broadbandAccountURL(), passport::settings::jumpURL()});
}

void UnbundingViewController::loadWebView() {
  platform::assertMainThread();
  servePassportPages();
  if (auto refresh = refreshView()) refresh->setHidden(false);
  if (auto web = webview()) web->setHidden(true);
  // Stays up through the probe and the page load; showRefreshView or one of the two web view
  // callbacks takes it down.
  _loadingView->showAnimated(true);
  // Pressing refresh again replaces a probe still under way, so two of them cannot both go on to
  // load the page.
  if (probe_) probe_->cancel();
  if (!manager_) {
    manager_ = HTTPSessionManager::manager();
    // Any 2xx answer will do; the body is not read.
    manager_->responseSerializer = std::make_shared<HTTPResponseSerializer>();
    manager_->maxResponseBytes = platform::web::HTMLDocument::kMaxBytes;
  }
  std::weak_ptr<UnbundingViewController> weak = weakSelfAs<UnbundingViewController>();
  probe_ = manager_->GETParametersProgressSuccessFailure(
      unbindPageURL(), nullptr, nullptr,
      [weak](const std::shared_ptr<NSURLSessionTask>&, const Id&) {
        auto self = weak.lock();
        if (!self) return;
        self->probe_.reset();
        // The address is built at this point, so it carries the jump key held now and not the one
        // from when the probe began.
        if (auto web = self->webview()) web->loadRequestURL(self->jumpURL());
      },
      [weak](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->probe_.reset();
        // Cancelling is done by this class when a load starts over. Treating it as a failure would
        // put up the refresh view and hide the progress of the newer load.
        if (error && error->code() == NSURLError::Cancelled && error->domain() == NSURLError::kDomain) return;
        self->showRefreshView();
      });
}

void UnbundingViewController::showRefreshView() {
  _loadingView->hideAnimated(true);
  if (auto web = webview()) web->setHidden(true);
  if (auto refresh = refreshView()) refresh->setHidden(false);
}

void UnbundingViewController::onPressRefreshButton(const Id&) { loadWebView(); }

void UnbundingViewController::dismissNoNetView(const Id&) {
  if (_noNetView) _noNetView->removeFromSuperview();
}

void UnbundingViewController::alertViewClickedButtonAtIndex(UIAlertView&, std::int64_t buttonIndex) {
  // Index 0 is the cancel button and 1 the confirming one. Only a confirmation is passed to the
  // page, through its "delete" handler.
  if (buttonIndex == 1 && _bridge) _bridge->callHandler("delete");
}

// The counterpart of loadWebView: it undoes the hidden flags set there, so the finished page
// replaces the refresh view.
void UnbundingViewController::webViewDidFinishLoad(UIWebView& webView) {
  _loadingView->hideAnimated(true);
  webView.setHidden(false);
  if (auto refresh = refreshView()) refresh->setHidden(true);
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  webView.setFrame(CGRectMake(0, 0, screen.width, screen.height - kBarHeight));
  webView.scrollView()->setContentSize(screen);
  webView.setScalesPageToFit(true);
}

// The probe may have succeeded and the page still fail to load, so this path also has to end at
// the refresh button, or the user could not try again.
void UnbundingViewController::webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>&) {
  _loadingView->hideAnimated(true);
  webView.setHidden(true);
  if (auto refresh = refreshView()) refresh->setHidden(false);
}
