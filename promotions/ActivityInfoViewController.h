#pragma once
// The activity page, "活动详情": a web view on an activity's link inside a white scroll view that
// fills the page. The promotion pop-up pushes it for any activity but the new-year one.
//
// The link comes from the promotion service's reply, so only an http or https address is
// loaded; an empty link, one that is no URL, or any other scheme ("javascript:", "file:", ...)
// leaves the web view empty, without a message. The page handles no web-view event. Main thread
// only.
#include <memory>
#include <optional>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/ui/UIKit.h"

class ActivityInfoViewController : public JVViewController, public UIWebViewDelegate {
  VELNORIA_OBJECT(ActivityInfoViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "活动详情";

  ActivityInfoViewController() = default;

  const std::optional<std::string>& activityLink() const { return activityLink_; }
  void setActivityLink(std::optional<std::string> link) { activityLink_ = std::move(link); }

  void viewDidLoad() override;
  // The title and the back button.
  void initNave();
  // The scroll view and the web view loading the link.
  void initView();

  // Whether a link may be loaded: an http or https URL with a host.
  static bool isLoadableLink(const std::optional<std::string>& link);

  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<UIWebView>& webView() const { return webView_; }

 private:
  std::optional<std::string> activityLink_;
  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UIWebView> webView_;
};
