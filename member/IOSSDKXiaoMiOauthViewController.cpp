/*
 * Shows a web page and checks each address before it loads, until one on the configured service's
 * host carries three expected query items. Those items, or a fixed result from the back button, go
 * through finish, which lets a single outcome reach the callback and then dismisses the page.
 */
#include "member/IOSSDKXiaoMiOauthViewController.h"

#include <utility>

#include "member/core/ZjMemberSettings.h"
#include "platform/core/NSURL.h"
#include "platform/core/TextSearch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIColor.h"
#include "platform/web/AsciiText.h"

using platform::web::asciiLower;

IOSSDKXiaoMiOauthViewController::IOSSDKXiaoMiOauthViewController(std::string webUrl, DismissCallBack callBack)
    : _webUrl(std::move(webUrl)), _dismissCallBack(std::move(callBack)) {}

IOSSDKXiaoMiOauthViewController::~IOSSDKXiaoMiOauthViewController() {
  // Null when viewDidLoad never ran. The delegate goes first, so that stopping the load cannot
  // call back into an object being destroyed.
  if (_oauthWebView) {
    _oauthWebView->setDelegate(nullptr);
    _oauthWebView->stopLoading();
  }
}

void IOSSDKXiaoMiOauthViewController::registerMethods(platform::MethodTable<IOSSDKXiaoMiOauthViewController>& t) {
  t.method("backButtonClicked:", &IOSSDKXiaoMiOauthViewController::backButtonClicked);
}

std::shared_ptr<NSDictionary> IOSSDKXiaoMiOauthViewController::queryItemsOfURL(const std::string& url) {
  const std::size_t question = url.find('?');
  const std::string query = question == std::string::npos ? url : url.substr(question + 1);
  auto items = NSMutableDictionary::make();
  for (const std::string& piece : platform::text::componentsSeparatedByString(query, "&")) {
    const auto parts = platform::text::componentsSeparatedByString(piece, "=");
    // For "?a=1&b&c=2=3" only a is kept: "b" has one part and "c=2=3" has three.
    if (parts.size() == 2) items->setObjectForKey(platform::str(parts[1]), parts[0]);
  }
  return items;
}

// The setting is parsed on each call, and one without a host matches nothing. Only its host is
// compared, in any letter case; https is asked of the address itself, whatever scheme the setting
// has.
bool IOSSDKXiaoMiOauthViewController::isOnOpenAuthHost(const std::string& url) {
  auto parsed = NSURL::URLWithString(url);
  auto service = NSURL::URLWithString(zjmember::settings::openAuthBaseURL());
  if (!parsed || !parsed->scheme() || !parsed->host() || !service || !service->host()) return false;
  return asciiLower(*parsed->scheme()) == "https" && asciiLower(*parsed->host()) == asciiLower(*service->host());
}

void IOSSDKXiaoMiOauthViewController::viewDidLoad() {
  platform::assertMainThread();
  setEdgesForExtendedLayout(0);
  _oauthWebView = std::make_shared<UIWebView>(view()->bounds());
  // Set before the load below, so that the first address is checked too.
  _oauthWebView->setDelegate(selfAs<IOSSDKXiaoMiOauthViewController>());
  view()->addSubview(_oauthWebView);
  _oauthWebView->loadRequestURL(_webUrl);

  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(20, 30, 60, 30));
  backButton_->setTitleForState("返回", UIControlStateNormal);
  backButton_->setBackgroundColor(UIColor::lightGrayColor());
  backButton_->layer()->setCornerRadius(8);
  // The string must equal the one in registerMethods.
  backButton_->addTargetActionForControlEvents(self(), "backButtonClicked:", UIControlEventTouchUpInside);
  view()->addSubview(backButton_);
}

void IOSSDKXiaoMiOauthViewController::backButtonClicked(Id) {
  finish(NSDictionary::make({{"result", platform::str("169")}}));
}

bool IOSSDKXiaoMiOauthViewController::webViewShouldStartLoadWithRequestNavigationType(UIWebView&,
                                                                                     const std::string& url,
                                                                                     UIWebViewNavigationType) {
  // Only the open-auth service hands the token over.
  if (!isOnOpenAuthHost(url)) return true;
  auto items = queryItemsOfURL(url);
  // All three must be present, else the page just goes on. The callback gets the whole query, with
  // any other items it holds.
  if (items->objectForKey("sign") && items->objectForKey("third_id") && items->objectForKey("mi_token")) finish(items);
  return true;
}

void IOSSDKXiaoMiOauthViewController::finish(const std::shared_ptr<NSDictionary>& info) {
  platform::assertMainThread();
  // One outcome per page: a later load or tap after it changes nothing.
  if (finished_) return;
  // Raised before the callback runs, so that a tap or load arriving during it already stops at the
  // check above.
  finished_ = true;
  if (_dismissCallBack) _dismissCallBack(info);
  dismissViewControllerAnimatedCompletion(true, nullptr);
}
