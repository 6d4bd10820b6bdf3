/*
 * Shows a web page with the session's cookies attached and passes its outcome to a callback. The
 * cookies go into the shared storage before the request is sent, and each finished load offers the
 * object to the page's script, if the page then shown is on the configured host. A script call and
 * a tap on the button both end in finish, which runs the callback, dismisses the page and then
 * withdraws the export. The host check guards both the cookies and the export.
 */
#include "member/IOSSDKQRCodeViewController.h"

#include <utility>

#include "member/core/ZjMemberSettings.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/web/AsciiText.h"
#include "platform/web/NSHTTPCookie.h"
#include "platform/web/NSHTTPCookieStorage.h"

using platform::web::asciiLower;

namespace {

// The URL when it parses as http or https with a host.
std::shared_ptr<NSURL> webURL(const std::string& text) {
  // A relative address or one without a host gives null here, so callers may dereference scheme
  // and host of a non-null result unchecked.
  auto url = NSURL::URLWithString(text);
  if (!url || !url->scheme() || !url->host()) return nullptr;
  const std::string scheme = asciiLower(*url->scheme());
  if (scheme != "http" && scheme != "https") return nullptr;
  return url;
}

// "scheme://host[:port]" of an http or https URL.
std::string originOf(const NSURL& url) {
  std::string origin = asciiLower(*url.scheme()) + "://" + *url.host();
  if (url.port()) origin += ":" + std::to_string(*url.port());
  return origin;
}

}  // namespace

IOSSDKQRCodeViewController::IOSSDKQRCodeViewController(std::string webUrl,
                                                       std::map<std::string, std::string> sessionInfo,
                                                       DismissCallBack callBack)
    : _webUrl(std::move(webUrl)), _sessionDic(std::move(sessionInfo)), _dismissCallBack(std::move(callBack)) {}

IOSSDKQRCodeViewController::~IOSSDKQRCodeViewController() {
  // The web view is null when viewDidLoad never ran. The delegate is cleared before loading stops,
  // so that stopping cannot call into an object being destroyed.
  if (_oauthWebView) {
    _oauthWebView->setDelegate(nullptr);
    _oauthWebView->stopLoading();
  }
}

void IOSSDKQRCodeViewController::registerMethods(platform::MethodTable<IOSSDKQRCodeViewController>& t) {
  // These strings must stay equal to the one in exportedSelectors and the one given to the
  // button's target.
  t.method("call:Back:", &IOSSDKQRCodeViewController::callBack);
  t.method("closeButtonClicked:", &IOSSDKQRCodeViewController::closeButtonClicked);
}

bool IOSSDKQRCodeViewController::isOnSignInHost(const std::string& url) {
  auto parsed = webURL(url);
  const std::string host = asciiLower(zjmember::settings::value(zjmember::settings::kQRPcHost));
  // Letter case does not count. An unset host matches nothing, so then no cookie is set and no
  // callback exported.
  return parsed && !host.empty() && asciiLower(*parsed->host()) == host;
}

bool IOSSDKQRCodeViewController::isSignInCode(const std::string& url) {
  auto parsed = webURL(url);
  return parsed && isOnSignInHost(url) && parsed->path() == "/remote_login";
}

void IOSSDKQRCodeViewController::viewDidLoad() {
  platform::assertMainThread();
  setEdgesForExtendedLayout(0);
  // Policy and cookies must be in place before loadRequest below, or the first request would go
  // out without the session.
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(
      NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain);
  setReqeustCookieReqUrl(_sessionDic, _webUrl);

  _oauthWebView = std::make_shared<UIWebView>(view()->bounds());
  // Set before the load starts, so that its end reaches addLoginSuccCallBack.
  _oauthWebView->setDelegate(selfAs<IOSSDKQRCodeViewController>());
  view()->addSubview(_oauthWebView);
  auto request = std::make_shared<NSURLRequest>();
  request->URL = _webUrl;
  request->setValueForHTTPHeaderField(kUserAgent, "User-Agent");
  _oauthWebView->loadRequest(request);

  closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton_->setFrame(CGRectMake(10, 30, 40, 30));
  closeButton_->setTitleForState("关闭", UIControlStateNormal);
  closeButton_->setTitleColorForState(UIColor::colorWithRedGreenBlueAlpha(0.121, 0.738, 0.147, 1),
                                      UIControlStateNormal);
  closeButton_->titleLabel()->setFont(UIFont::systemFontOfSize(20));
  closeButton_->setBackgroundColor(UIColor::clearColor());
  closeButton_->layer()->setCornerRadius(8);
  closeButton_->addTargetActionForControlEvents(self(), "closeButtonClicked:", UIControlEventTouchUpInside);
  // Added after the web view, so that it lies on top and can be tapped.
  view()->addSubview(closeButton_);
}

void IOSSDKQRCodeViewController::setReqeustCookieReqUrl(const std::map<std::string, std::string>& cookies,
                                                       const std::string& url) {
  // The session goes to the sign-in host and nowhere else.
  if (!isOnSignInHost(url)) return;
  // Not null: isOnSignInHost has just parsed the same text.
  auto parsed = webURL(url);
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& [name, value] : cookies) {
    auto properties = NSMutableDictionary::make();
    properties->setObjectForKey(platform::str(name), NSHTTPCookieName);
    properties->setObjectForKey(platform::str(value), NSHTTPCookieValue);
    properties->setObjectForKey(platform::str(*parsed->host()), NSHTTPCookieDomain);
    properties->setObjectForKey(platform::str(url), NSHTTPCookieOriginURL);
    properties->setObjectForKey(platform::str("/"), NSHTTPCookiePath);
    properties->setObjectForKey(platform::str("1.0"), NSHTTPCookieVersion);
    // A session cookie: never written to the cookie file.
    properties->setObjectForKey(platform::str("TRUE"), NSHTTPCookieDiscard);
    // Properties that make no cookie give null; that entry is skipped and the others are still
    // stored.
    if (auto cookie = NSHTTPCookie::cookieWithProperties(properties)) storage->setCookie(cookie);
  }
}

void IOSSDKQRCodeViewController::addLoginSuccCallBack() {
  if (!_oauthWebView) return;
  auto context = std::dynamic_pointer_cast<JSContext>(
      _oauthWebView->valueForKeyPath(UIWebView::kJavaScriptContextKeyPath));
  // The address now shown counts, not _webUrl, as the page may have navigated since.
  const std::string page = _oauthWebView->currentURL();
  if (!context || !isOnSignInHost(page)) return;
  auto url = webURL(page);
  // The export is tied to the origin of the checked page, and the context is remembered only when
  // it took the export, so that finish knows where to remove it.
  if (context->setObjectForKeyedSubscriptAllowedOrigin(self(), kCallbackName, originOf(*url))) exportedTo_ = context;
}

void IOSSDKQRCodeViewController::callBack(long long code, Id value) {
  // Keeps the low 32 bits as a signed number, then widens it: 4294967297 arrives as 1, and -1
  // stays -1.
  finish(static_cast<std::int64_t>(static_cast<std::int32_t>(code)), value);
}

void IOSSDKQRCodeViewController::closeButtonClicked(Id) { finish(1, nullptr); }

void IOSSDKQRCodeViewController::finish(std::int64_t result, const Id& value) {
  platform::assertMainThread();
  // Runs before the dismissal starts; an empty callback is skipped and the page still goes.
  if (_dismissCallBack) _dismissCallBack(result, value);
  if (finished_) return;
  finished_ = true;
  auto me = selfAs<IOSSDKQRCodeViewController>();
  // The captured pointer keeps the controller alive until the dismissal is over. The context is
  // held weakly, so one that has gone by then is simply passed over.
  dismissViewControllerAnimatedCompletion(true, [me] {
    if (auto context = me->exportedTo_.lock()) context->setObjectForKeyedSubscript(nullptr, kCallbackName);
    me->exportedTo_.reset();
  });
}
