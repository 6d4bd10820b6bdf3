#include "platform/ui/UIWebView.h"

#include "platform/SharedObject.h"
#include "platform/core/Dispatch.h"

namespace {
platform::SharedValue<UIWebView::PageHost>& pageHost() {
  static auto& slot = platform::SharedValue<UIWebView::PageHost>::make();
  return slot;
}
}  // namespace

void UIWebView::setPageHost(PageHost host) {
  pageHost().with([&](PageHost& h) { h = std::move(host); });
}

UIWebView::UIWebView() : UIWebView(CGRectZero) {}

UIWebView::UIWebView(const CGRect& frame) : UIView(frame), scrollView_(std::make_shared<UIScrollView>(bounds())) {
  addSubview(scrollView_);
}

void UIWebView::layoutSubviews() { scrollView_->setFrame(bounds()); }

void UIWebView::start(const std::string& url) {
  if (loading_) failLoadWithError(NSError::make(kErrorDomain, kErrorCancelled));
  auto keep = std::static_pointer_cast<UIWebView>(self());
  loading_ = true;
  url_ = url;
  const std::uint64_t id = ++loadId_;
  std::weak_ptr<UIWebView> weak = keep;
  platform::DispatchQueue::main().async([weak, id] {
    auto me = weak.lock();
    if (!me || me->loadId_ != id || !me->loading_) return;
    if (auto d = me->delegate_.lock()) d->webViewDidStartLoad(*me);
    if (me->loadId_ != id || !me->loading_) return;
    auto host = pageHost().copy();
    if (host) host(*me, me->url_);
  });
}

void UIWebView::loadRequestURL(const std::string& url) {
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->webViewShouldStartLoadWithRequestNavigationType(*this, url, UIWebViewNavigationTypeOther)) return;
  html_.clear();
  start(url);
}

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::string& baseURL) {
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->webViewShouldStartLoadWithRequestNavigationType(*this, baseURL, UIWebViewNavigationTypeOther)) return;
  html_ = html;
  start(baseURL);
}

void UIWebView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  ++loadId_;
}

void UIWebView::reload() {
  if (url_.empty()) return;
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->webViewShouldStartLoadWithRequestNavigationType(*this, url_, UIWebViewNavigationTypeReload)) return;
  start(url_);
}

void UIWebView::finishLoad() {
  if (!loading_) return;
  auto keep = self();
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
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->webViewShouldStartLoadWithRequestNavigationType(*this, url, type)) return false;
  html_.clear();
  start(url);
  return true;
}

void UIWebView::receiveMessageFromPage(const Id& message) {
  auto keep = self();
  if (messageHandler_) messageHandler_(*this, message);
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  scripts_.push_back(script);
  return scriptHandler_ ? scriptHandler_(*this, script) : std::string();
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
  if (!animating_) setHidden(h);
}

void UIActivityIndicatorView::describeDetails(std::string& out) const {
  if (animating_) out += "; animating";
}
