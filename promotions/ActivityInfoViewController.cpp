/*
 * Builds the page when its view loads: title and back button first, then the scroll view with the
 * web view inside it, and last the load itself. The link is read only in that final step, so it
 * must be set before the view loads; changing it later loads nothing by itself.
 */
#include "promotions/ActivityInfoViewController.h"

#include "platform/core/NSURL.h"
#include "platform/core/TextSearch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"

bool ActivityInfoViewController::isLoadableLink(const std::optional<std::string>& link) {
  if (!link || link->empty()) return false;
  auto url = NSURL::URLWithString(*link);
  // Text such as "https:page" has a scheme but no host and is refused here.
  if (!url || !url->scheme() || !url->host() || url->host()->empty()) return false;
  // Schemes are case-insensitive, so "HTTPS" has to pass as well.
  const std::string scheme = platform::text::lowercase(*url->scheme());
  return scheme == "http" || scheme == "https";
}

void ActivityInfoViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  initNave();
  initView();
}

void ActivityInfoViewController::initNave() {
  setTitle(kTitle);
  addNavigationBackButton();
}

void ActivityInfoViewController::initView() {
  platform::assertMainThread();
  auto page = view();
  scrollView_ = std::make_shared<UIScrollView>();
  scrollView_->setBackgroundColor(UIColor::whiteColor());
  page->addSubview(scrollView_);
  UIViewConstraints::makeConstraints(scrollView_, [&](ConstraintMaker& make) { make.edges().equalTo(page); });

  webView_ = std::make_shared<UIWebView>();
  webView_->setDelegate(selfAs<ActivityInfoViewController>());
  scrollView_->addSubview(webView_);
  UIViewConstraints::makeConstraints(webView_, [&](ConstraintMaker& make) { make.edges().equalTo(scrollView_); });
  page->layoutIfNeeded();
  scrollView_->layoutIfNeeded();

  // The link came in a service's reply: only a web address is loaded.
  if (isLoadableLink(activityLink_)) webView_->loadRequestURL(*activityLink_);
}
