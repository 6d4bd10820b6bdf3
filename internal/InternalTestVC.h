#pragma once
// The developer menu: ten rows that each fire one action (the store purchase screen, the dial
// test screen, single commands of the second-generation speed-up service, a line and an upload
// of the server-controlled log), "Close", and "Log", which closes the menu and then opens the
// log-file list when the local debug log is on. Shown by the main screens' showDevelopperUI as
// the root of a navigation controller of its own; nothing in the application opens it.
//
// A tapped row stays highlighted; what the speed-up service makes of a command reaches its own
// delegate, not the menu.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

class JVActivityService;

class InternalTestVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(InternalTestVC, UIViewController)
 public:
  static constexpr CGFloat kRowHeight = 44;
  // The pay source the store purchase screen is opened with.
  static constexpr const char* kPaySource = "zbqs_ios_kt_tria_003";
  // The line row 8 writes, at level 2.
  static constexpr const char* kWrittenLine = "I wrote something in front-end blablabla";
  static constexpr std::int32_t kWrittenLineLevel = 2;

  // The menu also makes the log-file list the one the local debug log presents.
  InternalTestVC();

  void viewDidLoad() override;

  // "Close": dismisses the menu, animated.
  void close();
  // "Log": dismisses the menu, animated; once it is gone, ZJSystemLogger::activeDevelopUI.
  void callLogUI();

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- JVActivityServiceDelegate: nothing
  void finishRequestWithData(const Id& data);
  void finishRequestWithError(const Id& error);

  // ---- fields
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
  const std::vector<std::string>& titles() const { return titles_; }
  // Made on first read with the menu as its delegate (nothing reads it).
  std::shared_ptr<JVActivityService> activityService();

  static void registerMethods(platform::MethodTable<InternalTestVC>& t);

 private:
  std::shared_ptr<UITableView> tableView_;
  std::vector<std::string> titles_;
  std::shared_ptr<JVActivityService> activityService_;
};
