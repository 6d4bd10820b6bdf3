#pragma once
// The duration-card screen. On opening it drops the expired cards from the stored list
// (promotions/DurationCards.h) and lists the rest, each row with a "立即使用" button whose tag is
// the card's index; with no card it shows an empty view. Using a card pops to the main screen,
// hands it the index by message name ("useShichangkaUpdate:" to the application delegate's
// "rootVC", since this library does not link the main screen) and reports event 130; the main
// screen starts the speed-up and removes the card once the upgrade succeeds.
//
// "活动细则" opens the promotion's rules on a panel that slides up over 1.0 s from the bottom of
// the navigation controller's view, inside an overlay with tag 1352 (by which the main screen
// also finds and removes it); a tap on the dimmed area or the panel's header, or leaving the
// screen, slides it down and discards the overlay.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "screenbase/JVViewController.h"
#include "promotions/DurationCards.h"

class ShichangKaViewController : public JVViewController, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(ShichangKaViewController, JVViewController)
 public:
  static constexpr std::int64_t kIntroduceOverlayTag = 1352;

  ShichangKaViewController() = default;

  // ---- state
  // The stored list after pruning: the table's rows.
  std::shared_ptr<NSMutableArray> activityArr;
  float cellHeight = 0;
  double introViewHeight = 0;
  // The rules panel is up.
  bool isShow = false;
  // The rules overlay and the panel inside it, while they exist.
  std::shared_ptr<UIView> actIntroduceVeiw() const { return actIntroduceVeiw_.lock(); }
  std::shared_ptr<UIView> introduceView() const { return introduceView_.lock(); }

  // ---- lifecycle
  void viewDidLoad() override;
  // Leaving the screen closes the rules panel.
  void viewWillDisappear(bool animated) override;

  // ---- operations
  // YES when a card with that end date ("yyyy-MM-dd") has expired: its day lies before today.
  // A date that does not parse never expires.
  bool isExpertTime(const std::optional<std::string>& endTime) const;
  // A row's use button: the card at the button's tag goes to the main screen.
  void onPressUseBT(const Id& sender);
  void onPressIntroduceUPBT();
  void onPressIntroduceDomnBT();
  void initNave();
  void initView();
  void initEmptyView();
  void showActivityIntroduceView();

  // The rules text for the first card's dates (the defaults for an empty list or dates that do
  // not parse).
  std::string activityIntroduceText() const;

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;

  // The views (null until built; the table only with cards, the empty view only without).
  std::shared_ptr<UITableView> tableView() const { return tableView_; }
  std::shared_ptr<UIScrollView> emptyView() const { return emptyView_; }
  std::shared_ptr<UIButton> introduceButton() const { return introduceButton_; }

  static void registerMethods(platform::MethodTable<ShichangKaViewController>& t) {
    t.method("onPressUseBT:", &ShichangKaViewController::onPressUseBT);
    t.method("onPressIntroduceUPBT", &ShichangKaViewController::onPressIntroduceUPBT);
    t.method("onPressIntroduceDomnBT", &ShichangKaViewController::onPressIntroduceDomnBT);
  }

 private:
  // The rules button on the screen's view, its bottom `bottomInset` above the view's bottom.
  void addIntroduceButton(CGFloat bottomInset);
  // The panel's place: its bottom `belowBottom` below the overlay's bottom.
  void placeIntroduceView(CGFloat belowBottom);
  // The "活动细则" label and its arrow inside a button, the button sized around them.
  static CGSize introduceTitleSize();
  // The view the rules overlay goes on: the navigation controller's, else this screen's.
  std::shared_ptr<UIView> overlayHost();

  std::shared_ptr<UITableView> tableView_;
  std::shared_ptr<UIScrollView> emptyView_;
  std::shared_ptr<UIScrollView> listView_;
  std::shared_ptr<UIButton> introduceButton_;
  std::weak_ptr<UIView> actIntroduceVeiw_;
  std::weak_ptr<UIView> introduceView_;
};
