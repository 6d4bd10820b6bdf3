/*
 * Builds and runs a side drawer: a dimming overlay, a sliding panel with the user's details, a pay
 * button, a purchase entry, a small table and a sign-out button. A showing builds the views, parks
 * the panel off the left edge, then animates it in; hiding slides it back and takes the drawer out
 * of its host view. The panel's position is held in constraints, so a move is a call to placePanel
 * followed by a layout pass. The membership refresh stores a pay source and an event number that a
 * later tap on the pay button reads. A request counter ties an avatar download to the refresh that
 * started it.
 */
#include "accounts/SliderUserCenterView.h"

#include <algorithm>

#include "foundation/NSObject+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIImage+X.h"
#include "foundation/UIView+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"
#include "accounts/LoginViewController.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "promotions/AboutViewController.h"
#include "promotions/FeedBackViewController.h"
#include "promotions/ShichangKaViewController.h"
#include "purchase/PurchaseScreenSupport.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {

// Measured to size the sign-out button as well as shown on its label, so the two stay in step.
constexpr const char* kLogoutText = "退出登录";
// Serves two controls: the purchase entry, and the pay button itself when a signed-in user matches
// none of the membership cases.
constexpr const char* kPayEntryTitle = "开通墨桥会员";

struct RowInfo {
  const char* icon;
  const char* title;
};
// Indexed directly by the Row enum, so the order here must follow it: entry 0 is RowFeedback, 1 is
// RowAbout, 2 is RowDurationCards. A new row needs an entry here, an enum value before RowCount
// and a case in the selection handler.
constexpr RowInfo kRows[] = {
    {"slider_feedback", "我要吐槽"},
    {"slider_about", "关于墨桥"},
    {"slider_shichangka", "时长卡"},
};

// The height of one line of text in the font.
CGFloat lineHeight(const std::shared_ptr<UIFont>& font) { return VZTools::textHeightWithFont("墨", font).height; }

// The label comes back without text; reFreshView fills it in. Callers pass a frame as wide as the
// panel, so centring the text centres it in the panel.
std::shared_ptr<UILabel> centredLabel(const CGRect& frame, const char* hexColour, CGFloat fontSize) {
  auto label = std::make_shared<UILabel>(frame);
  label->setTextColor(UIColorX::colorWithHexString(hexColour));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(UIFont::systemFontOfSize(fontSize));
  return label;
}

std::shared_ptr<UIView> line(const CGRect& frame) {
  auto view = std::make_shared<UIView>(frame);
  view->setBackgroundColor(UIColorX::colorWithHexString("e5e5e5"));
  return view;
}

}  // namespace

// The width is worked out once, here, and later showings reuse it. On a screen 375 points wide
// with a ratio of 1 it is 375 - 80 = 295, which leaves an 80 point strip of overlay to tap beside
// the open panel.
SliderUserCenterView::SliderUserCenterView() {
  _isShow = false;
  _width = static_cast<float>(UIScreen::mainScreen()->bounds().size.width - 80 * fitWidthRatio());
  _cellHeigt = 63 * fitHeightRatio();
}

// dismissSideBarView clears the flag and unregisters by itself, so only a drawer destroyed while
// still shown has a registration left to remove.
SliderUserCenterView::~SliderUserCenterView() {
  if (_isShow) LoginHelper::sharedInstance()->removeObserver(this);
}

// The strings must match, trailing colon included, those given to the buttons and the pan
// recognizer in buildContent and buildSignOutButton. The logout entry is what lets the login
// helper's notice reach onLogout.
void SliderUserCenterView::registerMethods(platform::MethodTable<SliderUserCenterView>& t) {
  t.method("onPressPayBT", &SliderUserCenterView::onPressPayBT);
  t.method("onPressLagoutBT", &SliderUserCenterView::onPressLagoutBT);
  t.method("onTapBackgroud", &SliderUserCenterView::onTapBackgroud);
  t.method("onPanGestureRecognizer:", &SliderUserCenterView::onPanGestureRecognizer);
  t.method(LoginHelperDelegate::onLogout, &SliderUserCenterView::onLogout);
}

// ---------------------------------------------------------------- showing and hiding

void SliderUserCenterView::showInSuperVC(const std::shared_ptr<UIViewController>& vc) {
  platform::assertMainThread();
  if (_isShow || !vc) return;
  auto me = selfAs<SliderUserCenterView>();
  LoginHelper::sharedInstance()->addObserver(me);

  // Set before buildContent, which reads it to give the purchase entry its target.
  _rootVC = vc;
  auto host = vc->view();
  host->addSubview(me);
  UIViewConstraints::remakeConstraints(me, [&](ConstraintMaker& make) { make.edges().equalTo(host); });

  buildContent();

  _sideBarBackgroudBt->setAlpha(0);
  // These two passes settle the drawer at the host's size with the panel still at -_width. Without
  // them the panel would have no off-screen starting position, and the animation would have
  // nothing to slide from.
  host->layoutIfNeeded();
  layoutIfNeeded();
  // Changes the constraint but moves nothing yet; the layoutIfNeeded inside the animation block
  // applies it, and that is what makes the move animated.
  placePanel(0);
  std::weak_ptr<SliderUserCenterView> weak = me;
  UIView::animateWithDurationAnimations(kSlideDuration, [weak] {
    if (auto bar = weak.lock()) {
      bar->_sideBarBackgroudBt->setAlpha(kOverlayAlpha);
      bar->layoutIfNeeded();
    }
  });

  // Needs the views from buildContent, since it returns early when there is no panel.
  reFreshView();
  _isShow = true;
}

void SliderUserCenterView::dismissSideBarView() {
  platform::assertMainThread();
  if (!_isShow) return;
  // Cleared before the animation starts, so a second call during the slide returns at once, and
  // the completion block can tell whether the drawer has been shown again.
  _isShow = false;
  LoginHelper::sharedInstance()->removeObserver(this);
  // Starts from wherever the panel is now. After a pan that left it at -50, it slides from there
  // to -_width rather than from the fully open position.
  placePanel(-_width);
  auto me = selfAs<SliderUserCenterView>();
  std::weak_ptr<SliderUserCenterView> weak = me;
  UIView::animateWithDurationAnimationsCompletion(
      kSlideDuration,
      [weak] {
        if (auto bar = weak.lock()) {
          if (bar->_sideBarBackgroudBt) bar->_sideBarBackgroudBt->setAlpha(0);
          bar->layoutIfNeeded();
        }
      },
      [weak](bool) {
        // A showing begun meanwhile keeps the drawer where it is.
        auto bar = weak.lock();
        // Dismissing and showing again within the slide time sets _isShow back to true. Removing
        // the view then would take away the drawer that was just opened.
        if (bar && !bar->_isShow) bar->removeFromSuperview();
      });
}

void SliderUserCenterView::placePanel(CGFloat left) {
  if (!_backView) return;
  const CGFloat height = UIScreen::mainScreen()->bounds().size.height;
  auto me = selfAs<UIView>();
  const CGFloat width = _width;
  // Remaking replaces the previous set, so an old left offset cannot conflict with the new one.
  // The caller chooses whether the layout pass runs inside an animation, as in showing and hiding,
  // or straight away, as in a pan.
  UIViewConstraints::remakeConstraints(_backView, [&](ConstraintMaker& make) {
    make.left().equalTo(me).offset(left);
    make.top().equalTo(me);
    make.width().equalTo(width);
    make.height().equalTo(height);
  });
  setNeedsLayout();
}

// ---------------------------------------------------------------- the content

void SliderUserCenterView::buildContent() {
  auto me = selfAs<SliderUserCenterView>();
  // Whatever an earlier showing built goes.
  UIViewX::clearSubviews(*this);
  // The recognizer is attached to the drawer itself and is not a subview, so clearing the subviews
  // leaves it behind. Without this, a second showing would have two recognizers calling the same
  // handler.
  if (_panRecognizer) removeGestureRecognizer(_panRecognizer);
  // Makes any download begun by an earlier showing out of date, so its picture cannot land in the
  // image view created below.
  ++avatarRequest_;

  const CGFloat hr = fitHeightRatio();
  const CGFloat W = _width;
  const CGFloat screenHeight = UIScreen::mainScreen()->bounds().size.height;

  _sideBarBackgroudBt = std::make_shared<UIButton>();
  _sideBarBackgroudBt->setBackgroundColor(UIColor::darkTextColor());
  _sideBarBackgroudBt->addTargetActionForControlEvents(me, "onTapBackgroud", UIControlEventTouchUpInside);
  // Added before the panel and therefore behind it: a touch on the panel does not reach this
  // button, and only a tap on the uncovered strip closes the drawer.
  addSubview(_sideBarBackgroudBt);
  UIViewConstraints::makeConstraints(_sideBarBackgroudBt, [&](ConstraintMaker& make) { make.edges().equalTo(me); });

  _backView = std::make_shared<UIView>(CGRectMake(-W, 0, W, screenHeight));
  _backView->setBackgroundColor(UIColorX::color255WithRedGreenBlue(248, 248, 248));
  addSubview(_backView);
  // Gives the panel constraints that agree with its initial frame, so the first layout pass keeps
  // it just off the left edge.
  placePanel(-W);

  _panRecognizer = std::make_shared<UIPanGestureRecognizer>(me, "onPanGestureRecognizer:");
  _panRecognizer->setMaximumNumberOfTouches(1);
  // Attached to the whole drawer, so a pan may begin on the overlay as well as on the panel.
  addGestureRecognizer(_panRecognizer);

  // The avatar, a circle.
  const CGFloat avatarSide = 90 * hr;
  _avatarImage = std::make_shared<UIImageView>(CGRectMake((W - avatarSide) / 2, 75 * hr, avatarSide, avatarSide));
  _avatarImage->setImage(UIImage::imageNamed(kDefaultAvatar));
  // Half of the 90 * hr side, which turns the square into a circle once the layer clips to its
  // bounds. The two factors have to change together.
  _avatarImage->layer()->setCornerRadius(45 * hr);
  _avatarImage->layer()->setMasksToBounds(true);
  _backView->addSubview(_avatarImage);

  auto nameFont = UIFont::systemFontOfSize(24);
  // From here down, a view's top is taken from the bottom of the one above it. With hr at 1 the
  // avatar ends at 75 + 90 = 165 and the name starts at 165 + 18 = 183.
  _userNameLabe = centredLabel(CGRectMake(0, UIViewX::bottom(*_avatarImage) + 18 * hr, W, lineHeight(nameFont)),
                               "4a4f70", 24);
  _backView->addSubview(_userNameLabe);

  auto lineFont = UIFont::systemFontOfSize(12);
  _expertLabel = centredLabel(CGRectMake(0, UIViewX::bottom(*_userNameLabe) + 16 * hr, W, lineHeight(lineFont)),
                              "898989", 12);
  _backView->addSubview(_expertLabel);

  // The pay button.
  const CGFloat payWidth = 212 * hr, payHeight = 46 * hr;
  _payButton = std::make_shared<UIButton>(
      CGRectMake((W - payWidth) / 2, UIViewX::bottom(*_expertLabel) + 18 * hr, payWidth, payHeight));
  // Half of the button's height, which gives it fully rounded ends.
  _payButton->layer()->setCornerRadius(23 * hr);
  _payButton->layer()->setMasksToBounds(true);
  UIButtonX::setBackgroundColorForState(*_payButton, UIColorX::colorWithHexString("ff7200"), UIControlStateNormal);
  UIButtonX::setBackgroundColorForState(*_payButton, UIColorX::colorWithHexString("e36500"),
                                        UIControlStateHighlighted);
  _payButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  _payButton->titleLabel()->setFont(UIFont::systemFontOfSize(19));
  _payButton->addTargetActionForControlEvents(me, "onPressPayBT", UIControlEventTouchUpInside);
  _backView->addSubview(_payButton);

  // The purchase entry: its title with the arrow just right of it, under the pay button; it
  // sends "pushPayView:" to the screen shown over.
  auto entryFont = UIFont::systemFontOfSize(15);
  const CGSize entryText = VZTools::textHeightWithFont(kPayEntryTitle, entryFont);
  auto arrow = std::make_shared<UIImageView>(UIImage::imageNamed("root_side_bar_arrow"));
  const CGSize arrowSize = arrow->frame().size;
  // Title, a gap of 4 and the arrow side by side. A title 90 wide and an arrow 8 wide give 90 + 4
  // + 8 = 102.
  const CGFloat entryWidth = entryText.width + 4 + arrowSize.width;
  const CGFloat entryHeight = std::max(entryText.height, arrowSize.height) + 10 * hr;
  _payEntry = std::make_shared<UIButton>(
      CGRectMake((W - entryWidth) / 2, UIViewX::bottom(*_payButton) + 10 * hr, entryWidth, entryHeight));
  UIButtonX::setTitle(*_payEntry, kPayEntryTitle);
  _payEntry->setTitleColorForState(UIColorX::colorWithHexString("#666666"), UIControlStateNormal);
  _payEntry->titleLabel()->setFont(entryFont);
  // Keeps the title out of the arrow's part of the button. In the same example the right inset is
  // 12, which leaves exactly 90 for the title, while the arrow sits at x = 94.
  _payEntry->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, arrowSize.width + 4));
  arrow->setFrame(CGRectMake(entryText.width + 4, (entryHeight - arrowSize.height) / 2, arrowSize.width,
                             arrowSize.height));
  _payEntry->addSubview(arrow);
  // The tap goes to the screen underneath, not to the drawer. If that screen is already gone, the
  // entry is built without a target.
  if (auto root = _rootVC.lock())
    _payEntry->addTargetActionForControlEvents(root, "pushPayView:", UIControlEventTouchUpInside);
  _backView->addSubview(_payEntry);

  // The three rows.
  _sideBarTable = std::make_shared<UITableView>(
      CGRectMake(0, UIViewX::bottom(*_payButton) + 85 * hr, W, _cellHeigt * static_cast<CGFloat>(RowCount)));
  // The table is exactly RowCount rows high, 3 * 63 = 189 points with the height ratio at 1, so
  // there is nothing to scroll. The cells draw their own dividing lines in place of the standard
  // separators.
  _sideBarTable->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  _sideBarTable->setScrollEnabled(false);
  _sideBarTable->setBackgroundColor(UIColor::clearColor());
  _sideBarTable->setDataSource(me);
  _sideBarTable->setDelegate(me);
  _backView->addSubview(_sideBarTable);

  buildSignOutButton();
}

void SliderUserCenterView::buildSignOutButton() {
  auto me = selfAs<SliderUserCenterView>();
  const CGFloat wr = fitWidthRatio();
  const CGFloat hr = fitHeightRatio();
  const CGFloat screenHeight = UIScreen::mainScreen()->bounds().size.height;

  auto font = UIFont::systemFontOfSize(16);
  const CGSize text = VZTools::textHeightWithFont(kLogoutText, font);
  _logoutBT = std::make_shared<UIButton>(CGRectMake(25 * wr, 0, text.width + 50 * wr, text.height));
  // The button is created at y = 0 and then moved so that its lower edge is 30 * hr above the
  // bottom of the screen, whatever height the text has.
  UIViewX::setBottom(*_logoutBT, static_cast<float>(screenHeight - 30 * hr));
  _logoutBT->setBackgroundColor(UIColor::clearColor());

  auto icon = std::make_shared<UIImageView>(UIImage::imageNamed("slider_logout"));
  const CGSize iconSize = icon->frame().size;
  // Centred on the text height; an icon taller than the text gets a negative y and sticks out
  // equally above and below.
  icon->setFrame(CGRectMake(0, (text.height - iconSize.height) / 2, iconSize.width, iconSize.height));
  _logoutBT->addSubview(icon);

  auto label = std::make_shared<UILabel>(CGRectMake(iconSize.width + 8, 0, text.width, text.height));
  label->setText(kLogoutText);
  label->setTextColor(UIColorX::colorWithHexString("737994"));
  label->setFont(font);
  _logoutBT->addSubview(label);

  _logoutBT->addTargetActionForControlEvents(me, "onPressLagoutBT", UIControlEventTouchUpInside);
  _backView->addSubview(_logoutBT);
}

// ---------------------------------------------------------------- refreshing

void SliderUserCenterView::refreshPayBTTitle() {
  if (!_payButton) return;
  auto member = ZjMemberIosAdapter::instance();
  std::string title;
  // The pay source and event number keep their earlier values here. That does no harm, because
  // onPressPayBT goes to the login screen before reading either.
  if (!member->isLogined()) {
    title = "登录岚舟账号";
  } else if (MemberInfo::isSuperMember()) {
    title = "续费超级会员";
    _paySource = member->isSubAccount() ? "" : "zbqs_ios_xf_zs_004";
    _reportType = 117;
  } else if (MemberInfo::isVelNoriaMember()) {
    title = "续费墨桥会员";
    _paySource = "zbqs_ios_xf_jv_004";
    // Any type from 1 to 4 is offered the upgrade. Type 2 has its own pay source and types 1, 3
    // and 4 share the other; a type outside the range falls through to the last case.
    _reportType = 117;
  } else if (member->isVip() != MemberVipStatuses::notMember && member->vipType() >= 1 && member->vipType() <= 4) {
    title = "升级超级会员";
    _paySource = member->vipType() == 2 ? "zbqs_ios_sj_nor_006" : "zbqs_ios_sj_baijin_006";
    _reportType = 116;
  } else {
    title = kPayEntryTitle;
    _paySource = "zbqs_ios_kt_tria_006";
    _reportType = 115;
  }
  UIButtonX::setTitle(*_payButton, title);
}

void SliderUserCenterView::reFreshView() {
  platform::assertMainThread();
  if (!_backView) return;
  refreshPayBTTitle();
  auto member = ZjMemberIosAdapter::instance();
  const bool signedIn = member->isLogined();
  // Shown to signed-out users only, and not even to them while isPaySwitch returns true.
  _payEntry->setHidden(signedIn || VZTools::isPaySwitch());
  // Raised before the signed-out branch on purpose: a download still running for the user who just
  // left would otherwise replace the default avatar set there.
  ++avatarRequest_;
  if (!signedIn) {
    _logoutBT->setHidden(true);
    _userNameLabe->setText("");
    _expertLabel->setText("");
    _avatarImage->setImage(UIImage::imageNamed(kDefaultAvatar));
    return;
  }
  _logoutBT->setHidden(false);
  const auto nick = member->nickName();
  // A missing or empty nickname falls back to the user name, and to blank text if that is missing
  // too.
  _userNameLabe->setText(nick && !nick->empty() ? *nick : member->userName().value_or(""));
  if (const auto date = MemberInfo::membeRexpireDate()) {
    _expertLabel->setText(MemberInfo::memberType() + "到期时间：" + *date);
  } else {
    _expertLabel->setText("");
  }
  // The image view keeps its current picture until the load finishes.
  loadAvatar(member->pictureUrl().value_or(""));
}

// The worker lambda fills a shared holder and the main-thread lambda reads it afterwards, so the
// view is touched on the main thread alone. If the counter is 2 at the start and a sign-out raises
// it to 3, the result for 2 is dropped. An empty address skips the download and ends in the
// default avatar.
void SliderUserCenterView::loadAvatar(const std::string& address) {
  const std::uint64_t request = avatarRequest_;
  auto picture = std::make_shared<std::shared_ptr<UIImage>>();
  std::weak_ptr<SliderUserCenterView> weak = weakSelfAs<SliderUserCenterView>();
  NSObjectX::asyncTaskReturnOnMain(
      this,
      [address, picture] {
        if (!address.empty()) *picture = UIImageX::imageWithURL(address);
      },
      [weak, picture, request] {
        auto bar = weak.lock();
        // A later refresh (a sign-out, another showing) has its own picture.
        if (!bar || bar->avatarRequest_ != request || !bar->_avatarImage) return;
        bar->_avatarImage->setImage(*picture ? *picture : UIImage::imageNamed(kDefaultAvatar));
      });
}

void SliderUserCenterView::onLogout(const Id&) { reFreshView(); }

// ---------------------------------------------------------------- actions

void SliderUserCenterView::pushOnRoot(const std::shared_ptr<UIViewController>& screen, bool animated) {
  auto root = _rootVC.lock();
  if (!root) return;
  if (auto nav = root->navigationController()) nav->pushViewControllerAnimated(screen, animated);
}

// Signed-out users are sent to log in and sub-accounts are turned away, both before any statistics
// are sent. The remaining users go on with the event number and pay source left by the last
// refresh made while signed in.
void SliderUserCenterView::onPressPayBT() {
  auto member = ZjMemberIosAdapter::instance();
  if (!member->isLogined()) {
    auto login = std::make_shared<LoginViewController>();
    login->setIsBuy(false);
    pushOnRoot(login, false);
    return;
  }
  if (member->isSubAccount()) {
    YJPrivateTools::showPromptBox("子账号不支持续费");
    return;
  }
  auto report = ReportManager::sharedInstance();
  report->report(_reportType);
  report->report(kPayTappedEvent);
  const auto kind = PurchaseScreenSupport::purchaseScreenFor(*member, "你是暂停会员，请到网页激活会员后再付费");
  // The tap has already been counted by now, even though no screen opens.
  if (kind == PurchaseScreenSupport::PurchaseScreen::None) return;
  pushOnRoot(PurchaseScreenSupport::makePurchaseScreen(kind, _paySource.value_or("")), false);
}

void SliderUserCenterView::onPressLagoutBT() {
  ReportManager::sharedInstance()->report(kLogoutEvent);
  // The drawer does not update itself here; its content changes when the helper's logout notice
  // arrives at onLogout.
  LoginHelper::sharedInstance()->logout();
}

void SliderUserCenterView::onTapBackgroud() { dismissSideBarView(); }

void SliderUserCenterView::onPanGestureRecognizer(const Id& sender) {
  auto recognizer = cast<UIGestureRecognizer>(sender);
  if (!recognizer) return;
  // Measured in the drawer, which stays still, and not in the panel, whose own movement would
  // shift the reading.
  const CGPoint point = recognizer->locationInView(this);
  switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
      _panStartPoint = point;
      break;
    case UIGestureRecognizerStateChanged:
      // The panel follows the finger to the left only.
      if (point.x < _panStartPoint.x) {
        // A pan begun at x = 200 and now at 150 puts the panel's left edge at -50. Moving back to
        // the right of the starting point leaves the panel at its last position.
        placePanel(-(_panStartPoint.x - point.x));
        layoutIfNeeded();
      }
      break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed:
      // There is no distance threshold: even a short pan, or one the system cancels, closes the
      // drawer.
      dismissSideBarView();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- the table

std::int64_t SliderUserCenterView::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) { return RowCount; }

CGFloat SliderUserCenterView::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return _cellHeigt;
}

std::shared_ptr<UITableViewCell> SliderUserCenterView::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  // A new cell is made for each request instead of reusing one, which is affordable with so few
  // rows and means no old subviews have to be cleared.
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  cell->setBackgroundColor(UIColor::clearColor());
  const std::int64_t row = ip->row();
  const CGFloat h = _cellHeigt;
  const CGFloat W = _width;

  auto selected = std::make_shared<UIView>(CGRectMake(0, 0, W, h));
  selected->setBackgroundColor(UIColorX::color255WithRedGreenBlue(210, 230, 236));
  auto bar = std::make_shared<UIView>(CGRectMake(0, 1, 4, h - 2));
  bar->setBackgroundColor(UIColorX::color255WithRedGreenBlue(59, 159, 190));
  selected->addSubview(bar);
  cell->setSelectedBackgroundView(selected);

  // Guards the index into kRows; a row outside the table gets a blank cell that still has its
  // selection background.
  if (row < 0 || row >= RowCount) return cell;
  const RowInfo& info = kRows[row];
  auto icon = std::make_shared<UIImageView>(CGRectMake(25, (h - 16) / 2, 16, 16));
  icon->setImage(UIImage::imageNamed(info.icon));
  cell->contentView()->addSubview(icon);

  auto title = std::make_shared<UILabel>(CGRectMake(75, 0, 80, h));
  title->setText(info.title);
  title->setTextAlignment(NSTextAlignmentLeft);
  title->setTextColor(UIColorX::colorWithHexString("555555"));
  title->setFont(UIFont::systemFontOfSize(16));
  cell->contentView()->addSubview(title);

  cell->contentView()->addSubview(line(CGRectMake(0, h - 1, W, 1)));
  // Each row draws a line at its bottom edge, so only the first needs one on top. Three rows
  // therefore show four lines with no doubled one between neighbours.
  if (row == RowFeedback) cell->contentView()->addSubview(line(CGRectMake(0, 0, W, 1)));
  return cell;
}

void SliderUserCenterView::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                           const std::shared_ptr<NSIndexPath>& ip) {
  // Holds a reference to the drawer for the whole method, so it outlives whatever the push sets
  // off.
  auto keep = self();
  auto report = ReportManager::sharedInstance();
  switch (ip->row()) {
    case RowFeedback:
      report->report(kFeedbackEvent);
      pushOnRoot(std::make_shared<FeedBackViewController>(), true);
      break;
    case RowAbout:
      report->report(kAboutEvent);
      pushOnRoot(std::make_shared<AboutViewController>(), true);
      break;
    case RowDurationCards:
      pushOnRoot(std::make_shared<ShichangKaViewController>(), true);
      report->report(kDurationCardsEvent);
      break;
    default:
      break;
  }
  // Clears the highlight at once, so the row is not still marked when the user comes back from the
  // pushed screen.
  tableView.deselectRowAtIndexPathAnimated(ip, false);
}
