#pragma once
// The side-bar user centre: a drawer that slides in from the left edge over the main screen.
// It shows the signed-in user (avatar, name, membership and its expiry), a pay button whose
// title and pay source follow the membership, a purchase entry for signed-out users, three rows
// (feedback, About, duration cards) and sign-out. Screens it opens are pushed on the navigation
// controller of the screen it was shown over; it stays shown beneath them until that screen
// hides it.
//
//   auto bar = std::make_shared<SliderUserCenterView>();
//   bar->showInSuperVC(mainScreen);   // builds its content anew and slides in (0.3 s)
//   bar->dismissSideBarView();        // slides out, then leaves the view
//
// While shown it is an observer of the login helper (weakly held): a sign-out refreshes it, a
// sign-in does not (the next showing does). A tap beside the panel or the end of any pan hides
// it. Main thread only, except the avatar download, which runs on the global queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "screenbase/ZebqoView.h"
#include "platform/ui/UIKit.h"

class SliderUserCenterView : public ZebqoView, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(SliderUserCenterView, ZebqoView)
 public:
  static constexpr double kSlideDuration = 0.3;
  static constexpr CGFloat kOverlayAlpha = 0.6;
  static constexpr const char* kDefaultAvatar = "root_default_avator";
  // Statistics events.
  static constexpr std::int32_t kPayTappedEvent = 134;
  static constexpr std::int32_t kLogoutEvent = 118;
  static constexpr std::int32_t kFeedbackEvent = 135;
  static constexpr std::int32_t kAboutEvent = 137;
  static constexpr std::int32_t kDurationCardsEvent = 129;
  // The rows of the table.
  enum Row : std::int64_t { RowFeedback, RowAbout, RowDurationCards, RowCount };

  // init: hidden; the panel's width (the main screen's width less 80 points scaled) and the row
  // height are fixed here; nothing is built until the first showing.
  SliderUserCenterView();
  ~SliderUserCenterView() override;
  static void registerMethods(platform::MethodTable<SliderUserCenterView>& t);

  // Shows the drawer over the controller's view, pinned to its edges, with content built anew;
  // nothing while shown.
  void showInSuperVC(const std::shared_ptr<UIViewController>& vc);
  // Slides the panel out and removes the drawer when that ends; hidden at once. Nothing while
  // hidden.
  void dismissSideBarView();
  // The user's data, the pay button and which of the purchase entry and sign-out show.
  void reFreshView();
  // The pay button's title, pay source and statistics event for the membership.
  void refreshPayBTTitle();

  // ---- actions
  void onPressPayBT();
  void onPressLagoutBT();
  void onTapBackgroud();
  void onPanGestureRecognizer(const Id& recognizer);

  // ---- LoginHelperDelegate: a sign-out refreshes the open drawer.
  void onLogout(const Id& reason);

  // ---- the table of three rows
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- state (read by the main screen and tests)
  bool isShown() const { return _isShow; }
  float width() const { return _width; }
  float cellHeight() const { return _cellHeigt; }
  std::shared_ptr<UIViewController> rootVC() const { return _rootVC.lock(); }
  const std::optional<std::string>& paySource() const { return _paySource; }
  std::int32_t reportType() const { return _reportType; }
  const std::shared_ptr<UIButton>& overlay() const { return _sideBarBackgroudBt; }
  const std::shared_ptr<UIView>& panel() const { return _backView; }
  const std::shared_ptr<UIImageView>& avatarImage() const { return _avatarImage; }
  const std::shared_ptr<UILabel>& userNameLabel() const { return _userNameLabe; }
  const std::shared_ptr<UILabel>& expertLabel() const { return _expertLabel; }
  const std::shared_ptr<UIButton>& payButton() const { return _payButton; }
  const std::shared_ptr<UIButton>& payEntry() const { return _payEntry; }
  const std::shared_ptr<UITableView>& sideBarTable() const { return _sideBarTable; }
  const std::shared_ptr<UIButton>& logoutButton() const { return _logoutBT; }
  const std::shared_ptr<UIPanGestureRecognizer>& panRecognizer() const { return _panRecognizer; }

 private:
  // The content of one showing, replacing an earlier one's.
  void buildContent();
  void buildSignOutButton();
  // Puts the panel's left edge at `left` in the drawer's coordinates (constraints; laid out by
  // the caller).
  void placePanel(CGFloat left);
  // The avatar from the record's picture address, on the global queue; the default picture when
  // the download gives nothing.
  void loadAvatar(const std::string& address);
  void pushOnRoot(const std::shared_ptr<UIViewController>& screen, bool animated);

  bool _isShow = false;
  float _width = 0;
  float _cellHeigt = 0;
  // The screen shown over. Held weakly: that screen owns the drawer, and the drawer is only ever
  // in its view.
  std::weak_ptr<UIViewController> _rootVC;
  std::optional<std::string> _paySource;
  std::int32_t _reportType = 0;
  CGPoint _panStartPoint{};
  std::shared_ptr<UIButton> _sideBarBackgroudBt;
  std::shared_ptr<UIView> _backView;
  std::shared_ptr<UIImageView> _avatarImage;
  std::shared_ptr<UILabel> _userNameLabe;
  std::shared_ptr<UILabel> _expertLabel;
  std::shared_ptr<UIButton> _payButton;
  std::shared_ptr<UIButton> _payEntry;
  std::shared_ptr<UITableView> _sideBarTable;
  std::shared_ptr<UIButton> _logoutBT;
  std::shared_ptr<UIPanGestureRecognizer> _panRecognizer;
  // Counts avatar requests: only the latest one's picture is shown.
  std::uint64_t avatarRequest_ = 0;
};
