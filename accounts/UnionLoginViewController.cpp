/*
 * Signs a subscriber in through web pages and turns the cookies left on the final page into a
 * login-helper session. viewDidLoad builds the web view and overlays and starts the first load;
 * from there the web view's delegate calls drive the screen. webViewDidFinishLoad compares each
 * finished address with the two return pages, and a match goes to takeSessionCookies, which
 * registers the screen with the helper and hands the pair over. The helper answers through
 * onLoginToDorvikAccountWithResult and onRequestUserInfo. Failed loads, incomplete cookies and a
 * refused hand-over all end in failAndLeave.
 */
#include "accounts/UnionLoginViewController.h"

#include "foundation/NSString+X.h"
#include "foundation/UIColor+X.h"
#include "passport/LoginHelper.h"
#include "passport/PassportSettings.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIKit.h"
#include "platform/web/NSHTTPCookieStorage.h"
#include "service/YJPrivateTools.h"

namespace {
constexpr CGFloat kNavigationBarHeight = 64;
}  // namespace

UnionLoginViewController::UnionLoginViewController(const std::optional<std::string>& title, std::string type)
    : _partner(std::move(type)),
      _loginInfoDict(NSMutableDictionary::make()),
      _loginHelper(LoginHelper::sharedInstance()) {
  setTitle(title.value_or(kDefaultTitle));
}

void UnionLoginViewController::registerMethods(platform::MethodTable<UnionLoginViewController>& t) {
  // The helper's messages arrive by name, so a handler left out of this table would not be found
  // for its message.
  t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult,
           &UnionLoginViewController::onLoginToDorvikAccountWithResult);
  t.method(LoginHelperDelegate::onRequestUserInfo, &UnionLoginViewController::onRequestUserInfo);
}

std::string UnionLoginViewController::returnPageURL() {
  return passport::settings::accountCentreURL() + passport::settings::kWebReturnPagePath;
}

std::string UnionLoginViewController::userPageURL() {
  return passport::settings::dynamicAccountURL() + passport::settings::kUserPagePath;
}

std::string UnionLoginViewController::accountRootURL() {
  return passport::settings::dynamicAccountURL() + passport::settings::kAccountRootPath;
}

std::string UnionLoginViewController::firstPageURL() const {
  // This branch comes back to the dynamic account host, so it does not use _recturlstr; its end is
  // recognised by the userPageURL() comparison in webViewDidFinishLoad.
  if (_partner == kXiaomiPartner)
    return passport::settings::openPlatformURL() + passport::settings::kOpenPlatformPath +
           "?m=BindOauth&redirect_uri=" + NSStringX::URLEncoding(accountRootURL()) + "&wap=0";
  // The return address is encoded whole, so that any "?" or "&" of its own stays inside "cu" and
  // is not read as part of the entrance's query.
  return passport::settings::webGatewayURL() + passport::settings::kWebEntrancePath +
         "?partner=" + NSStringX::URLEncoding(_partner) + "&step=begin&cu=" + NSStringX::URLEncoding(_recturlstr);
}

void UnionLoginViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  platform::assertMainThread();
  // Must be set before firstPageURL() is called below, which puts it into the entrance address.
  // webViewDidFinishLoad later compares finished pages with the same string.
  _recturlstr = returnPageURL();

  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  auto page = view();
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, screen.width, screen.height - kNavigationBarHeight));
  web->setDelegate(selfAs<UnionLoginViewController>());
  page->addSubview(web);
  _webView = web;

  addNavigationBackButton();

  // Both overlays over the page, without a dimmed background, hidden until needed.
  auto overlay = [&](const char* text) {
    auto o = std::make_shared<ProgressOverlay>(page->bounds());
    o->setLabelText(text);
    page->addSubview(o);
    o->hideAnimated(false);
    return o;
  };
  _loadingView = overlay(kLoadingText);
  _loginingView = overlay(kLoginingText);

  // The band under the navigation bar shows the page's colour too.
  auto colour = UIColorX::color255WithRedGreenBlue(16, 85, 134);
  page->setBackgroundColor(colour);
  setEdgesForExtendedLayout(UIRectEdgeNone);
  // The negative origin reaches up behind the navigation bar. On a screen 667 high the band runs
  // from -64 to 603, and index 0 keeps it beneath the web view and both overlays.
  auto band = std::make_shared<UIView>(CGRectMake(0, -kNavigationBarHeight, screen.width, screen.height));
  band->setBackgroundColor(colour);
  page->insertSubviewAtIndex(band, 0);

  // Loaded once the overlays exist, so the first page shows its loading overlay too.
  web->loadRequestURL(firstPageURL());
}

void UnionLoginViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  _loginHelper->removeObserver(this);
}

bool UnionLoginViewController::webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string&,
                                                                               UIWebViewNavigationType) {
  // Runs for each request the web view asks about, so a redirect brings the overlay back after an
  // earlier page has hidden it.
  _loadingView->showAnimated(true);
  return true;
}

void UnionLoginViewController::webViewDidStartLoad(UIWebView&) {}

void UnionLoginViewController::webViewDidFinishLoad(UIWebView& webView) {
  platform::assertMainThread();
  _loadingView->hideAnimated(true);
  auto request = webView.request();
  const std::string url = request ? request->URL : webView.currentURL();
  // Only the return pages exactly as built; any other page on the way is left alone.
  if (url != _recturlstr && url != userPageURL()) return;
  takeSessionCookies(url);
}

void UnionLoginViewController::takeSessionCookies(const std::string& url) {
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  // Each cookie is deleted as soon as it is read, even if its partner turns out to be missing, so
  // half of an old pair cannot be combined with a later sign-in.
  for (const auto& cookie : storage->cookiesForURL(url)) {
    if (cookie->name() == kSessionIdCookie) {
      _sessionid = cookie->value();
      storage->deleteCookie(cookie);
    } else if (cookie->name() == kUserIdCookie) {
      _userid = cookie->value();
      storage->deleteCookie(cookie);
    }
  }
  // A cookie without a value hands nothing over.
  const bool both = !_userid.empty() && !_sessionid.empty();
  // A moved-from string has an unspecified value, so both members are cleared explicitly. With a
  // "userid" but no "sessionid", the id found is dropped here and the screen leaves.
  const std::string userId = std::move(_userid), sessionId = std::move(_sessionid);
  _userid.clear();
  _sessionid.clear();
  if (!both) return failAndLeave();
  auto me = self();
  // Registered before the hand-over, so a result reported during the call itself is not missed.
  _loginHelper->addObserver(me);
  _loginHelper->loginWithUseridWithSessionId(userId, sessionId);
  _loginingView->showAnimated(true);
}

void UnionLoginViewController::webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
  // A load cancelled by the next one is no failure.
  if (error && error->code() == UIWebView::kErrorCancelled) return;
  _loadingView->hideAnimated(true);
  failAndLeave();
}

void UnionLoginViewController::onLoginToDorvikAccountWithResult(const Id& error) {
  // No error means the sign-in went through; the sign-in overlay stays up until onRequestUserInfo.
  if (!error) return;
  _loadingView->hideAnimated(true);
  // The sign-in overlay goes too, so it does not stay up while the screen leaves.
  _loginingView->hideAnimated(true);
  failAndLeave();
}

void UnionLoginViewController::onRequestUserInfo() { _loginingView->hideAnimated(true); }

void UnionLoginViewController::failAndLeave() {
  auto me = self();  // the screen stays while it goes back
  YJPrivateTools::showPromptBox(kFailureText);
  popViewController();
}

// For "a=1&b&c=2=3" this stores "1" under "a" and "2=3" under "c", and skips "b". Values are
// stored as they stand, without percent-decoding, and a repeated name keeps its last value. Empty
// text makes one pass over an empty piece and stores nothing.
void UnionLoginViewController::analyzeQuery(const std::string& query) {
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(at, end - at);
    const std::size_t equals = piece.find('=');
    if (equals != std::string::npos)
      _loginInfoDict->setObjectForKey(NSString::make(piece.substr(equals + 1)), piece.substr(0, equals));
    at = end + 1;
  }
}
