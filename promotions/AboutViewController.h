#pragma once
// The about page, "关于墨桥": a top image and a table of six rows: the application's version and
// the operator's channels. A tap copies the WeChat account or the QQ group to the general
// pasteboard and opens that application, opens the Weibo page, offers the service call, or
// pushes the usage help page. The side bar's user centre pushes it.
//
// Views are built in code with the constraint builder; the page's view time is reported as the
// page "aboutApppage". Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/ui/UIKit.h"

class AboutViewController : public JVViewController, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(AboutViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "关于墨桥";
  static constexpr const char* kPageName = "aboutApppage";
  // The operator's channels (placeholders of the forms the real ones have).
  static constexpr const char* kWeChatAccount = "velnoria_official";
  static constexpr const char* kWeiboURL = "https://weibo.com/velnoria";
  // Shown with spaces, dialled as its digits.
  static constexpr const char* kServicePhone = "400 820 0000";
  static constexpr const char* kQQGroup = "123456789";
  enum Row : std::int64_t { RowVersion, RowWeChat, RowWeibo, RowPhone, RowHelp, RowQQ };

  AboutViewController() = default;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // The title and the back button.
  void initNavigationBar();
  void initView();

  // The number "tel:" dials: the phone number's digits.
  static std::string servicePhoneDigits();

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  const std::vector<std::string>& tipArr() const { return tipArr_; }
  float cellHeight() { return 53 * fitHeightRatio(); }
  const std::shared_ptr<UIScrollView>& containview() const { return containview_; }
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }

 private:
  // Copies the text, opens the application's address and shows the toast.
  void copyAndOpen(const std::string& text, const std::string& url, const std::string& toast);

  std::vector<std::string> tipArr_;
  std::shared_ptr<UIScrollView> containview_;
  std::shared_ptr<UITableView> tableView_;
};
