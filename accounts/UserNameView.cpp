/*
 * Shows the remembered accounts as table rows with two buttons each, and reports the row chosen or
 * removed. show() copies the accounts into userNameArr and connects the table, which then builds
 * its rows from that copy. A button carries its row in its tag; selecting reports the row at once,
 * while deleting passes it on to an alert's tag and waits for the answer. The copy is what the row
 * indexes refer to, so removing an entry must be followed by a reload that numbers the buttons
 * again.
 */
#include "accounts/UserNameView.h"

#include <algorithm>

#include "foundation/UIColor+X.h"
#include "accounts/RememberedAccounts.h"
#include "platform/core/ThreadChecks.h"

namespace {

constexpr const char* kTextColour = "105586";
constexpr const char* kDeleteButtonTitle = "删除";
constexpr const char* kCancelTitle = "取消";
// UIAlertView gives the cancel button index 0, so the first other button has index 1.
constexpr std::int64_t kDeleteButtonIndex = 1;
// A row's content: the icon, the account text and the buttons' height.
constexpr CGRect kIconFrame{{14, 14}, {17, 22}};
constexpr CGFloat kTextWidth = 200;
constexpr CGFloat kContentHeight = 50;

}  // namespace

UserNameView::UserNameView(float height) : heigt(height) {
  // The table gets no data source yet, so it stays empty until show(); its size here is
  // provisional, as layoutSubviews fits it to the view.
  tableView = std::make_shared<UITableView>(bounds(), UITableViewStylePlain);
  tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView->setBackgroundColor(UIColor::clearColor());
  addSubview(tableView);
}

void UserNameView::registerMethods(platform::MethodTable<UserNameView>& t) {
  // These names must match the selector strings given to the buttons in
  // tableViewCellForRowAtIndexPath.
  t.method("onPressSelect:", &UserNameView::onPressSelect);
  t.method("onPressDelete:", &UserNameView::onPressDelete);
}

void UserNameView::show() {
  platform::assertMainThread();
  userNameArr = RememberedAccounts::accounts();
  tableView->setScrollEnabled(userNameArr.size() > 2);
  // The table answers to this view, which can only hand itself out once it is shared.
  auto me = selfAs<UserNameView>();
  tableView->setDataSource(me);
  tableView->setDelegate(me);
  tableView->reloadData();
}

void UserNameView::layoutSubviews() {
  // Compared before setFrame, since afterwards the two widths would be equal. A change of height
  // alone needs no reload, because nothing in a row is placed by the table's height.
  const bool widthChanged = tableView->bounds().size.width != bounds().size.width;
  tableView->setFrame(bounds());
  // The rows' buttons are placed on the table's width.
  if (widthChanged && tableView->dataSource()) tableView->reloadData();
}

// ---------------------------------------------------------------- rows

std::int64_t UserNameView::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(userNameArr.size());
}

CGFloat UserNameView::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return heigt;
}

std::shared_ptr<UITableViewCell> UserNameView::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                             const std::shared_ptr<NSIndexPath>& ip) {
  // A new cell is made for each request instead of reusing an old one, so no button with an
  // earlier row's tag can linger in it.
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->setBackgroundColor(UIColor::clearColor());
  const std::int64_t row = ip->row();
  // A row outside the copy gets a blank cell with no buttons.
  if (row < 0 || row >= static_cast<std::int64_t>(userNameArr.size())) return cell;
  const CGFloat width = table.bounds().size.width;
  auto content = cell->contentView();

  auto icon = std::make_shared<UIImageView>(kIconFrame);
  icon->setImage(UIImage::imageNamed("login_usename"));
  content->addSubview(icon);

  auto label = std::make_shared<UILabel>(CGRectMake(heigt / 2, 0, kTextWidth, kContentHeight));
  label->setText(userNameArr[static_cast<std::size_t>(row)]);
  label->setFont(UIFont::systemFontOfSize(17));
  label->setTextColor(UIColorX::colorWithHexString(kTextColour));
  label->setTextAlignment(NSTextAlignmentLeft);
  content->addSubview(label);

  auto select = UIButton::buttonWithType(UIButtonTypeCustom);
  // Lies over the icon and label and stops where the delete button starts: on a 320 wide table it
  // covers 0 to 276 and the delete button 276 to 320. The max keeps the width from going negative
  // while the table is narrower than the delete button.
  select->setFrame(CGRectMake(0, 0, std::max<CGFloat>(0, width - kDeleteWidth), kContentHeight));
  // Row 2 gets tag 1002, and the press handlers subtract the base to get 2 back. Both buttons of a
  // row share the tag; their selectors tell them apart.
  select->setTag(kRowTagBase + row);
  select->addTargetActionForControlEvents(self(), "onPressSelect:", UIControlEventTouchUpInside);
  content->addSubview(select);

  auto remove = UIButton::buttonWithType(UIButtonTypeCustom);
  remove->setFrame(CGRectMake(width - kDeleteWidth, 0, kDeleteWidth, kContentHeight));
  remove->setImageForState(UIImage::imageNamed("login_delet_unselect"), UIControlStateNormal);
  remove->setImageForState(UIImage::imageNamed("login_delet_select"), UIControlStateSelected);
  remove->setTag(kRowTagBase + row);
  remove->addTargetActionForControlEvents(self(), "onPressDelete:", UIControlEventTouchUpInside);
  content->addSubview(remove);
  return cell;
}

// ---------------------------------------------------------------- selecting and deleting

void UserNameView::onPressSelect(const Id& sender) {
  platform::assertMainThread();
  auto button = cast<UIView>(sender);
  if (!button) return;
  tellDelegate(UserNameViewDelegate::didSelectUserName, button->tag() - kRowTagBase);
}

void UserNameView::onPressDelete(const Id& sender) {
  platform::assertMainThread();
  auto button = cast<UIView>(sender);
  if (!button) return;
  auto alert = std::make_shared<UIAlertView>(kDeleteTitle, kDeleteMessage,
                                             selfAs<UserNameView>(), kCancelTitle,
                                             std::vector<std::string>{kDeleteButtonTitle});
  // The alert carries the bare row index, without kRowTagBase, and alertViewClickedButtonAtIndex
  // reads it back that way.
  alert->setTag(button->tag() - kRowTagBase);
  alert->show();
}

void UserNameView::alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) {
  platform::assertMainThread();
  if (buttonIndex != kDeleteButtonIndex) return;
  const std::int64_t index = alertView.tag();
  // A row that went meanwhile (the list was shown anew) is not taken twice.
  if (index < 0 || index >= static_cast<std::int64_t>(userNameArr.size())) return;
  // The delegate may let go of this view while handling the message, so a reference is held until
  // the method returns.
  auto keep = self();
  userNameArr.erase(userNameArr.begin() + index);
  tableView->reloadData();
  // Sent after the copy and the table are up to date, with the index the row had before it was
  // removed. Deleting row 1 of three reports 1, although the former row 2 already sits there.
  tellDelegate(UserNameViewDelegate::didDeleteUserName, index);
}

void UserNameView::tellDelegate(const char* message, std::int64_t index) {
  // The delegate is held weakly, and either message may be left unimplemented; in both cases the
  // call does nothing.
  auto target = deleagete_.lock();
  if (target && target->respondsToSelector(message)) target->performSelector(message, {NSNumber::make(static_cast<long long>(index))});
}
