/*
 * Loads pages through a replaceable host function, reports their progress to a delegate, and draws
 * a spinner. A load first passes the delegate, and for plain addresses the host's filter; start
 * then gives it a new loadId_ and queues the start notice and the host call on the main queue. It
 * ends in finishLoad, failLoadWithError or stopLoading. Delegate calls can start or stop loads
 * themselves, so loading_ and loadId_ are tested again after them to tell whether the work still
 * belongs to the current load.
 */
#include "platform/ui/UIWebView.h"

#include <cctype>
#include <cmath>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIApplication.h"

namespace {
// The current pair is the one used; the default pair is what a test reset puts back.
struct PageHosts {
  UIWebView::PageHost host, defaultHost;
  UIWebView::PageFilter loads, defaultLoads;
};
// Main thread only. A test's own host lasts until the test environment ends.
PageHosts& pageHosts() {
  static PageHosts* hosts = [] {
    auto* h = new PageHosts();  // never destroyed
    platform::onTestReset([h] {
      h->host = h->defaultHost;
      h->loads = h->defaultLoads;
    });
    return h;
  }();
  return *hosts;
}

std::shared_ptr<NSURLRequest> getRequest(const std::string& url) {
  auto r = std::make_shared<NSURLRequest>();
  r->URL = url;
  return r;
}

// A "tel:" address (the scheme in any case).
bool isTelephoneAddress(const std::string& url) {
  if (url.size() < 4) return false;
  std::string scheme = url.substr(0, 4);
  // The cast matters: std::tolower is undefined for negative char values, which non-ASCII bytes
  // can give.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "tel:";
}

// Gives a load its own request object, so a caller that later sets another URL on its request does
// not change the load or a reload.
std::shared_ptr<NSURLRequest> copyRequest(const NSURLRequest& from) {
  auto r = std::make_shared<NSURLRequest>();
  r->URL = from.URL;
  r->HTTPMethod = from.HTTPMethod;
  r->headers = from.headers;
  r->HTTPBody = from.HTTPBody;
  r->timeoutInterval = from.timeoutInterval;
  r->cachePolicy = from.cachePolicy;
  return r;
}
}  // namespace

void UIWebView::setPageHost(PageHost host, PageFilter loads) {
  pageHosts().host = std::move(host);
  pageHosts().loads = std::move(loads);
}

void UIWebView::setDefaultPageHost(PageHost host, PageFilter loads) {
  auto& h = pageHosts();
  // Sets both pairs, so a new default takes effect at once and also replaces a host set by
  // setPageHost.
  h.host = h.defaultHost = std::move(host);
  h.loads = h.defaultLoads = std::move(loads);
}

UIWebView::UIWebView() : UIWebView(CGRectZero) {}

UIWebView::UIWebView(const CGRect& frame) : UIView(frame), scrollView_(std::make_shared<UIScrollView>(bounds())) {
  // A page springs back from a drag up or down however short it is, as the handset's pages do.
  scrollView_->setAlwaysBounceVertical(true);
  addSubview(scrollView_);
}

void UIWebView::layoutSubviews() {
  scrollView_->setFrame(bounds());
  if (!documentView_) return;
  const CGFloat width = bounds().size.width;
  // The width is fixed and the page answers with its height: in a view 320 wide, an answer of 900
  // gives a 320 × 900 frame and content size, whatever width the page returned.
  const CGSize size = documentView_->sizeThatFits(CGSizeMake(width, 0));
  documentView_->setFrame(CGRectMake(0, 0, width, size.height));
  scrollView_->setContentSize(CGSizeMake(width, size.height));
}

void UIWebView::setDocumentView(std::shared_ptr<UIView> view) {
  // A view that has since been moved to another parent is left there.
  if (documentView_ && scrollView_->isDirectSubview(documentView_)) documentView_->removeFromSuperview();
  documentView_ = std::move(view);
  if (documentView_) {
    // Index 0 puts the page beneath the scroll view's other subviews.
    scrollView_->insertSubviewAtIndex(documentView_, 0);
    // A new page is seen from its top.
    scrollView_->setContentOffset(CGPointMake(-scrollView_->contentInset().left, -scrollView_->contentInset().top));
  } else {
    scrollView_->setContentSize(CGSizeZero);
  }
  setNeedsLayout();
  layoutIfNeeded();
}

// The delegate is asked first, so it can refuse a telephone address before the call is offered.
// The host's filter comes last and sees only what the delegate let through.
bool UIWebView::allowed(const std::string& url, UIWebViewNavigationType type) {
  if (!shouldStartLoad(url, type)) return false;
  // A telephone address loads no page: the handset offers the call, and the view stays as it is.
  if (isTelephoneAddress(url)) {
    UIApplication::sharedApplication()->offerCall(url);
    return false;
  }
  // An address the host does not load (file:, a bridge's own scheme) stops at the delegate.
  auto loads = pageHosts().loads;
  // With no filter set, every address passes.
  return !loads || loads(url);
}

bool UIWebView::shouldStartLoad(const std::string& url, UIWebViewNavigationType type) {
  // The delegate may release the last outside reference to this view during the call.
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->webViewShouldStartLoadWithRequestNavigationType(*this, url, type)) return false;
  return true;
}

void UIWebView::start(const std::shared_ptr<NSURLRequest>& request) {
  // The old load is reported as cancelled while url_ and request_ still describe it; they are
  // overwritten below.
  if (loading_) failLoadWithError(NSError::make(kErrorDomain, kErrorCancelled));
  auto keep = selfAs<UIWebView>();
  loading_ = true;
  request_ = request;
  url_ = request->URL;
  // A new number makes a block still queued for an earlier load return without effect.
  const std::uint64_t id = ++loadId_;
  std::weak_ptr<UIWebView> weak = keep;
  // Queued, so the caller gets control back before the delegate hears of the start. The weak
  // reference lets the view die in the meantime.
  platform::DispatchQueue::main().async([weak, id] {
    auto me = weak.lock();
    if (!me || me->loadId_ != id || !me->loading_) return;
    if (auto d = me->delegate_.lock()) d->webViewDidStartLoad(*me);
    // The delegate may have stopped this load or begun another in webViewDidStartLoad; the host
    // must then not be called for it.
    if (me->loadId_ != id || !me->loading_) return;
    auto host = pageHosts().host;
    if (host) host(*me, me->url_);
  });
}

void UIWebView::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
  if (!request) return;
  auto keep = self();
  // The HTML state is cleared only after approval, so a refused request leaves the present page
  // reloadable as it was.
  if (!allowed(request->URL, UIWebViewNavigationTypeOther)) return;
  html_.clear();
  htmlLoad_ = false;
  start(copyRequest(*request));
}

void UIWebView::loadRequestURL(const std::string& url) { loadRequest(getRequest(url)); }

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::string& baseURL) {
  auto keep = self();
  // Only the delegate is asked here: the base address does not go through the host's filter or the
  // telephone check.
  if (!shouldStartLoad(baseURL, UIWebViewNavigationTypeOther)) return;
  html_ = html;
  htmlLoad_ = true;
  start(getRequest(baseURL));
}

void UIWebView::stopLoading() {
  if (!loading_) return;
  auto keep = self();
  // Cleared before the page is told, so a finish or failure it reports while stopping is ignored.
  // The delegate gets no message from this method.
  loading_ = false;
  ++loadId_;
  if (page_) page_->stopLoading();
}

void UIWebView::reload() {
  if (url_.empty() || !request_) return;
  auto keep = self();
  // A reload repeats the check its kind of load had at first: the full one for an address, the
  // delegate alone for HTML.
  if (!htmlLoad_ && !allowed(url_, UIWebViewNavigationTypeReload)) return;
  if (htmlLoad_ && !shouldStartLoad(url_, UIWebViewNavigationTypeReload)) return;
  start(copyRequest(*request_));
}

void UIWebView::finishLoad() {
  if (!loading_) return;
  auto keep = self();
  // Cleared before the delegate is told, so a load begun inside the callback does not make start
  // report this one as cancelled.
  loading_ = false;
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

void UIWebView::failLoadWithError(const std::shared_ptr<NSError>& error) {
  if (!loading_) return;
  auto keep = self();
  loading_ = false;
  if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, error);
}

bool UIWebView::navigateTo(const std::string& url, UIWebViewNavigationType type) {
  return navigateToRequest(getRequest(url), type);
}

// True means the load was accepted and queued, not that the page has arrived.
bool UIWebView::navigateToRequest(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type) {
  if (!request) return false;
  auto keep = self();
  if (!allowed(request->URL, type)) return false;
  html_.clear();
  htmlLoad_ = false;
  start(copyRequest(*request));
  return true;
}

// Moves the running load to another address without a new loadId_, so it stays the same load and
// no second start notice is sent. Only the delegate is asked.
bool UIWebView::redirectLoad(const std::string& url) {
  if (!loading_) return false;
  auto keep = self();
  const std::uint64_t id = loadId_;
  if (!shouldStartLoad(url, UIWebViewNavigationTypeOther)) {
    // If the delegate began another load while refusing, the number differs and that newer load
    // must not be failed.
    if (loadId_ == id) failLoadWithError(NSError::make(kErrorDomain, kErrorCancelled));
    return false;
  }
  if (loadId_ != id || !loading_) return false;
  url_ = url;
  if (request_) {
    // Changes a copy, so whoever already holds the earlier request object still sees its old URL.
    request_ = copyRequest(*request_);
    request_->URL = url;
  }
  return true;
}

void UIWebView::receiveMessageFromPage(const Id& message) {
  auto keep = self();
  if (messageHandler_) messageHandler_(*this, message);
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  auto keep = self();
  // Recorded before the choice below, so scripts answered by the handler are listed too. A handler
  // takes the place of the page.
  scripts_.push_back(script);
  if (scriptHandler_) return scriptHandler_(*this, script);
  auto page = page_;
  return page ? page->stringByEvaluatingJavaScriptFromString(script) : std::string();
}

Id UIWebView::valueForKeyPath(const std::string& keyPath) {
  auto page = page_;
  if (keyPath == kJavaScriptContextKeyPath && page) return page->javaScriptContext();
  return nullptr;
}

void UIWebView::describeDetails(std::string& out) const {
  if (!url_.empty()) out += "; url = " + UIDescriptionQuote(url_);
  if (loading_) out += "; loading";
}

// ---- activity indicator

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectMake(0, 0, style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20,
                        style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20)),
      style_(style) {
  setDefaultUserInteraction(false);
  setHidden(true);
}

void UIActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // While animating, only the setting is stored and stopAnimating applies it. When stopped it acts
  // at once: false shows the resting spinner.
  if (!animating_) setHidden(h);
}

void UIActivityIndicatorView::describeDetails(std::string& out) const {
  if (animating_) out += "; animating";
}

void UIActivityIndicatorView::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGRect b = bounds();
  const CGFloat radius = std::min(b.size.width, b.size.height) / 2;
  // Written as a negation so that a NaN size is turned away along with zero and negative ones.
  if (!(radius > 0)) return;
  auto color = color_ ? color_
                      : (style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor());
  const CGPoint c = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  ctx->saveGState();
  // For a 20-point view the radius is 10 and the line width 2. Spokes run from 5 to 9, and the
  // round cap adds 1, just reaching the edge.
  ctx->setLineWidth(radius * 0.2);
  ctx->setLineCap(kCGLineCapRound);
  constexpr int kSpokes = 12;
  for (int i = 0; i < kSpokes; ++i) {
    // Steps of 30 degrees from -90: i = 0 lies straight along negative y, i = 3 along positive x.
    const double angle = -M_PI / 2 + 2 * M_PI * i / kSpokes;
    // Falls from 1.0 at i = 0 through 0.65 at i = 6 to about 0.36 at i = 11. It multiplies the
    // colour's own alpha, so a half-transparent colour gives 0.325 at i = 6.
    const double fade = 1.0 - 0.7 * static_cast<double>(i) / kSpokes;
    ctx->setStrokeColorWithColor(color->colorWithAlphaComponent(color->alphaComponent() * fade));
    ctx->beginPath();
    ctx->moveToPoint({c.x + std::cos(angle) * radius * 0.5, c.y + std::sin(angle) * radius * 0.5});
    ctx->addLineToPoint({c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
    ctx->strokePath();
  }
  ctx->restoreGState();
}
