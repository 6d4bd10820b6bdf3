#pragma once
// The drop-down list of remembered accounts under the sign-in screen's account row: one row per
// account (an icon, the account text, and a delete button at the right end). A tap on a row
// hands its index to the delegate; a tap on its delete button asks "删除账号" first and, on
// "删除", takes the row away and hands its index to the delegate, which forgets the account.
//
//   auto list = std::make_shared<UserNameView>(rowHeight);
//   list->setDeleagete(loginScreen);   // a UserNameViewDelegate, by message name; not kept
//   list->show();                      // reads the remembered accounts anew
//
// The list keeps a copy of the accounts taken by show(), so its row indexes are those of the
// stored list as long as only the delegate changes that list. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screenbase/ZebqoView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIKit.h"

// What the list tells its delegate, by message name (both with the row index as a number).
struct UserNameViewDelegate {
  static constexpr char didSelectUserName[] = "didSelectUserName:";
  static constexpr char didDeleteUserName[] = "didDeleteUserName:";
};

class UserNameView : public ZebqoView,
                     public UITableViewDataSource,
                     public UITableViewDelegate,
                     public UIAlertViewDelegate {
  VELNORIA_OBJECT(UserNameView, ZebqoView)
 public:
  // A row's buttons carry this plus the row index as their tag.
  static constexpr std::int64_t kRowTagBase = 1000;
  // The delete button's width at the right end of a row.
  static constexpr CGFloat kDeleteWidth = 44;
  static constexpr const char* kDeleteTitle = "删除账号";
  static constexpr const char* kDeleteMessage = "你确定删除该账号和密码吗？";

  // initWithHeight: the view, empty, with its table of rows that tall.
  explicit UserNameView(float height);
  static void registerMethods(platform::MethodTable<UserNameView>& t);

  // Takes the remembered accounts anew; the table scrolls only with more than two; reloads.
  void show();

  Id deleagete() const { return deleagete_.lock(); }
  void setDeleagete(const Id& delegate) { deleagete_ = delegate; }

  // ---- a row's buttons
  // Hands the row's index (the tag less kRowTagBase) to the delegate.
  void onPressSelect(const Id& sender);
  // Asks for a confirmation that carries the row's index.
  void onPressDelete(const Id& sender);
  // "删除" (index 1) takes the row away and hands its index to the delegate; "取消" changes nothing.
  void alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) override;

  // ---- the table
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;

  // The table fills the view (rows are made anew when its width changes).
  void layoutSubviews() override;

  std::shared_ptr<UITableView> tableView;
  std::vector<std::string> userNameArr;
  float heigt = 0;

 private:
  // Tells the delegate, when it answers the message.
  void tellDelegate(const char* message, std::int64_t index);
  std::weak_ptr<NSObject> deleagete_;
};
