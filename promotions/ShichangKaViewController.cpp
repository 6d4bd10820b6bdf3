/*
 * Shows the user's unexpired duration cards as a list, or a picture with a note when there are
 * none, and a button that slides up a panel with the activity's rules. Expired cards are pruned
 * once, when the view loads, and that list serves the rows, the rules' dates and the index sent on
 * use. Using a card pops to the root screen and passes it the card's row number. The rules panel
 * lies in an overlay on the navigation controller's view, and isShow keeps it to one open panel
 * and lets the leaving screen close it.
 */
#include "promotions/ShichangKaViewController.h"

#include <cstdio>
#include <limits>

#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"

namespace {

constexpr const char* kIntroduceTitle = "活动细则";
// The two default days stand in separately, each when there is no first card or when that card's
// own date does not parse.
constexpr const char* kDefaultStartDay = "2016年01月17日";
constexpr const char* kDefaultEndDay = "2016年02月14日";
// Takes exactly two strings, the start day and then the end day. A literal percent sign added to
// this text would have to be doubled.
constexpr const char* kRulesFormat =
    "分享即刻获得2小时免费体验时长卡，你的朋友下载墨桥客户端后也将获得2小时免费体验时长卡。\n\n有效期为%s-%s。\n"
    "每个家庭宽带每天可以发起2次试用提速。\n超出该带宽时长后将不在支持体验时长卡。\n"
    "由于各省宽带情况不一样，最终解释权归岚舟公司所有。";
constexpr double kSlideDuration = 1.0;
constexpr CGFloat kCardWidth = 300;
constexpr CGFloat kCardHeight = 96;
constexpr ReportEventId kUseCardEvent = 130;

CGFloat screenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

// The text and the font are set before sizeToFit, which measures with them. Callers that place the
// label by frame keep the size found here.
std::shared_ptr<UILabel> fittedLabel(const std::string& text, const std::shared_ptr<UIFont>& font,
                                     const std::shared_ptr<UIColor>& color) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(NSTextAlignmentLeft);
  label->sizeToFit();
  return label;
}

// A card's date, read in the stored pattern and written in `pattern`; nil when it does not parse.
std::optional<std::string> rewrittenDay(const std::optional<std::string>& text, const std::string& pattern) {
  return VZTools::stringWithDateIthFormate(DurationCardRecord::day(text), pattern);
}

// "活动细则" and its arrow inside `button`: the label 10 from the top and left, the arrow 10 to
// its right.
void addIntroduceTitle(const std::shared_ptr<UIButton>& button, const std::shared_ptr<UIColor>& color,
                       const std::string& arrow, bool centredVertically) {
  // Label and arrow are added to the button before their constraints are made, since a constraint
  // needs both its views in one hierarchy.
  auto label = fittedLabel(kIntroduceTitle, UIFont::systemFontOfSize(12), color);
  button->addSubview(label);
  auto arrowView = std::make_shared<UIImageView>(UIImage::imageNamed(arrow));
  button->addSubview(arrowView);
  UIViewConstraints::makeConstraints(label, [&](ConstraintMaker& make) {
    // The panel's header centres the title; the button at the bottom of the page pins it 10 from
    // the top.
    if (centredVertically) {
      make.centerY().equalTo(button);
    } else {
      make.top().equalTo(button).offset(10);
    }
    make.left().equalTo(button).offset(10);
  });
  UIViewConstraints::makeConstraints(arrowView, [&](ConstraintMaker& make) {
    make.left().equalTo(label, LayoutAttribute::Right).offset(10);
    make.centerY().equalTo(label);
    make.size().equalToSize(CGSizeMake(12, 6));
  });
}

}  // namespace

// ---------------------------------------------------------------- loading

void ShichangKaViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  // A row is the 96-high card plus a gap of 27 scaled by the screen, so 123 at a ratio of 1. The
  // 96 must stay equal to kCardHeight. The value is needed before initView, which loads the table.
  cellHeight = 27 * fitHeightRatio() + 96;
  introViewHeight = 250;
  isShow = false;
  // Pruning comes before the count, so a user whose cards have all expired gets the empty page and
  // not an empty table.
  activityArr = DurationCardList::pruneExpired();
  initNave();
  if (activityArr->count() > 0) {
    initView();
  } else {
    initEmptyView();
  }
}

void ShichangKaViewController::viewWillDisappear(bool animated) {
  JVViewController::viewWillDisappear(animated);
  // The overlay hangs on the navigation controller's view, not on this screen's, so it would stay
  // over the next screen if it were not closed here. With no panel open the call does nothing.
  onPressIntroduceDomnBT();
}

// The test is left to the card list, so that this screen holds no expiry rule of its own.
bool ShichangKaViewController::isExpertTime(const std::optional<std::string>& endTime) const {
  return DurationCardList::isExpired(endTime);
}

void ShichangKaViewController::initNave() {
  setTitle("时长卡");
  addNavigationBackButton();
}

// ---------------------------------------------------------------- views

CGSize ShichangKaViewController::introduceTitleSize() {
  // Measured in the same 12-point font that addIntroduceTitle draws with; the button sizes derived
  // from it fit only while the two agree.
  return VZTools::textHeightWithFont(kIntroduceTitle, UIFont::systemFontOfSize(12));
}

// Used by both page layouts. The button is added to the screen's view and not to the scroll view,
// so it stays in place while the content scrolls.
void ShichangKaViewController::addIntroduceButton(CGFloat bottomInset) {
  const CGSize text = introduceTitleSize();
  introduceButton_ = std::make_shared<UIButton>();
  introduceButton_->setBackgroundColor(UIColor::clearColor());
  introduceButton_->addTargetActionForControlEvents(self(), "onPressIntroduceUPBT", UIControlEventTouchUpInside);
  view()->addSubview(introduceButton_);
  addIntroduceTitle(introduceButton_, UIColor::whiteColor(), "activity_introduce_up", false);
  UIViewConstraints::makeConstraints(introduceButton_, [&](ConstraintMaker& make) {
    make.centerX().equalTo(view());
    make.bottom().equalTo(view()).offset(-bottomInset);
    // The width is the text plus 10 before it, 10 between it and the arrow, 12 for the arrow and
    // 10 after: 42 in all. The height adds 10 above and 10 below.
    make.size().equalToSize(CGSizeMake(text.width + 42, text.height + 20));
  });
}

void ShichangKaViewController::initEmptyView() {
  const CGFloat h = fitHeightRatio();
  const CGFloat w = fitWidthRatio();
  emptyView_ = std::make_shared<UIScrollView>();
  emptyView_->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(emptyView_);
  UIViewConstraints::makeConstraints(emptyView_, [&](ConstraintMaker& make) { make.edges().equalTo(view()); });

  auto bird = std::make_shared<UIImageView>(UIImage::imageNamed("activity_niao"));
  emptyView_->addSubview(bird);
  UIViewConstraints::makeConstraints(bird, [&](ConstraintMaker& make) {
    make.centerX().equalTo(emptyView_);
    // The picture ends at 165 + 114 = 279 scaled points and the note begins at 316, so 37 scaled
    // points lie between them.
    make.top().equalTo(emptyView_).offset(165 * h);
    make.size().equalToSize(CGSizeMake(125 * w, 114 * h));
  });
  auto note = fittedLabel("暂无体验时长卡", UIFont::systemFontOfSize(12), UIColor::whiteColor());
  emptyView_->addSubview(note);
  UIViewConstraints::makeConstraints(note, [&](ConstraintMaker& make) {
    make.centerX().equalTo(emptyView_);
    make.top().equalTo(emptyView_).offset(316 * h);
  });
  // Added last, so it lies above the scroll view, which fills the whole screen and would otherwise
  // take its touches.
  addIntroduceButton(35);
}

void ShichangKaViewController::initView() {
  const CGFloat h = fitHeightRatio();
  const CGSize text = introduceTitleSize();
  view()->setBackgroundColor(UIColor::clearColor());
  listView_ = std::make_shared<UIScrollView>();
  listView_->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(listView_);
  UIViewConstraints::makeConstraints(listView_, [&](ConstraintMaker& make) { make.edges().equalTo(view()); });

  tableView_ = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setBackgroundColor(UIColor::clearColor());
  auto me = selfAs<ShichangKaViewController>();
  // The table asks this screen for its rows, so activityArr and cellHeight must be set before the
  // reload below; viewDidLoad sees to that.
  tableView_->setDataSource(me);
  tableView_->setDelegate(me);
  listView_->addSubview(tableView_);
  UIViewConstraints::makeConstraints(tableView_, [&](ConstraintMaker& make) {
    make.width().equalTo(screenWidth());
    make.centerX().equalTo(listView_);
    make.top().equalTo(listView_).offset(32 * h);
    // The table stops where the rules button begins: 35 scaled points of inset plus the button's
    // height. With a ratio of 1 and a text height of 15 that is 70 above the bottom.
    make.bottom().equalTo(listView_).offset(-(35 * h + text.height + 20));
  });
  tableView_->reloadData();
  // The rows' total height and 10 to spare: three cards at a ratio of 1 give 3 * 123 + 10 = 379.
  tableView_->setContentSize(
      CGSizeMake(screenWidth(), static_cast<CGFloat>(activityArr->count()) * cellHeight + 10));
  addIntroduceButton(35 * h);
}

// ---------------------------------------------------------------- rows

std::int64_t ShichangKaViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  // A list not yet loaded counts as no rows.
  return activityArr ? static_cast<std::int64_t>(activityArr->count()) : 0;
}

CGFloat ShichangKaViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return cellHeight;
}

std::shared_ptr<UITableViewCell> ShichangKaViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  // Each call builds a new cell instead of reusing one, so no label, button or tag of another row
  // can remain in it.
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  cell->setBackgroundColor(UIColor::clearColor());
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const std::int64_t row = ip ? ip->row() : 0;

  // Centred across the screen: at a width of 320 the card starts at 10. The frames of its contents
  // are relative to the card.
  auto card = std::make_shared<UIImageView>(CGRectMake((screenWidth() - kCardWidth) / 2, 0, kCardWidth, kCardHeight));
  card->setImage(UIImage::imageNamed("activity_shichangka_backg"));
  // An image view ignores touches by default, and so do the views inside it; without this line the
  // use button could not be pressed.
  card->setUserInteractionEnabled(true);
  cell->contentView()->addSubview(card);

  auto use = std::make_shared<UIButton>(CGRectMake(178, 17, 105, 35));
  use->setBackgroundColor(UIColor::whiteColor());
  UIButtonX::setTitle(*use, "立即使用");
  use->setTitleColorForState(UIColorX::colorWithHexString("6abc35"), UIControlStateNormal);
  use->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  // The tag carries the row to onPressUseBT, which has only the sender to go by.
  use->setTag(row);
  use->addTargetActionForControlEvents(self(), "onPressUseBT:", UIControlEventTouchUpInside);
  card->addSubview(use);

  auto until = fittedLabel("有效期至：", UIFont::systemFontOfSize(12), UIColor::whiteColor());
  until->setFrame(CGRectMake(153, 70, until->frame().size.width, until->frame().size.height));
  card->addSubview(until);

  const Id record = activityArr ? activityArr->objectAtIndex(static_cast<std::size_t>(row)) : nullptr;
  // A date that does not parse leaves the label empty, and the row is still shown.
  const std::string day = rewrittenDay(DurationCardRecord::endTime(record), "yyyy.MM.dd").value_or("");
  auto date = fittedLabel(day, UIFont::boldSystemFontOfSize(12), UIColor::whiteColor());
  // The date starts where the caption ends. The caption is measured in its own 12-point font, so a
  // caption 60 wide puts the date at 213.
  const CGFloat x = 153 + VZTools::textHeightWithFont("有效期至：", UIFont::systemFontOfSize(12)).width;
  date->setFrame(CGRectMake(x, 70, date->frame().size.width, date->frame().size.height));
  card->addSubview(date);
  return cell;
}

// ---------------------------------------------------------------- use

void ShichangKaViewController::onPressUseBT(const Id& sender) {
  platform::assertMainThread();
  auto keep = self();  // the pop below may release this screen
  auto button = cast<UIView>(sender);
  // The tag set when the row was built. A sender that is not a view counts as row 0.
  const std::int64_t index = button ? button->tag() : 0;
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
  if (Id delegate = UIApplication::sharedApplication()->delegate()) {
    // Both steps are asked for before they are called, so a delegate without a root screen, or a
    // root without this method, is passed over. The root receives a position in the list as pruned
    // at load, not the card itself.
    if (delegate->respondsToSelector("rootVC")) {
      Id root = delegate->performSelector("rootVC");
      if (root && root->respondsToSelector("useShichangkaUpdate:"))
        root->performSelector("useShichangkaUpdate:", {NSNumber::make(static_cast<long long>(index))});
    }
  }
  // Sent for every press, whether or not a root screen took the index.
  ReportManager::sharedInstance()->report(kUseCardEvent);
}

// ---------------------------------------------------------------- rules panel

std::string ShichangKaViewController::activityIntroduceText() const {
  // The first card's dates stand for the whole activity.
  Id first = activityArr && activityArr->count() > 0 ? activityArr->objectAtIndex(0) : nullptr;
  const std::string start =
      rewrittenDay(DurationCardRecord::startTime(first), "yyyy年MM月dd日").value_or(kDefaultStartDay);
  const std::string end = rewrittenDay(DurationCardRecord::endTime(first), "yyyy年MM月dd日").value_or(kDefaultEndDay);
  // The first call writes nothing and returns the length in bytes without the terminator; the
  // second writes the text. Its limit is one more than the string's size, because snprintf counts
  // the terminator and would otherwise cut off the last byte.
  const int size = std::snprintf(nullptr, 0, kRulesFormat, start.c_str(), end.c_str());
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, kRulesFormat, start.c_str(), end.c_str());
  return text;
}

// The navigation controller's view lets the overlay cover the navigation bar too. Without a
// controller the overlay covers only this screen's view.
std::shared_ptr<UIView> ShichangKaViewController::overlayHost() {
  if (auto nav = navigationController()) return nav->view();
  return view();
}

// Sets where the panel's bottom lies relative to the overlay's: an offset equal to
// introViewHeight, 250, puts it wholly below the edge, and 0 puts it flush. Constraints are
// remade, not added, since two different bottoms would conflict. The panel moves only at the next
// layout.
void ShichangKaViewController::placeIntroduceView(CGFloat belowBottom) {
  auto overlay = actIntroduceVeiw();
  auto panel = introduceView();
  if (!overlay || !panel) return;
  UIViewConstraints::remakeConstraints(panel, [&](ConstraintMaker& make) {
    make.left().equalTo(overlay);
    make.width().equalTo(overlay);
    make.height().equalTo(static_cast<CGFloat>(introViewHeight));
    make.bottom().equalTo(overlay).offset(belowBottom);
  });
}

void ShichangKaViewController::showActivityIntroduceView() {
  const CGFloat h = fitHeightRatio();
  auto host = overlayHost();
  auto overlay = std::make_shared<UIView>();
  overlay->setBackgroundColor(UIColor::clearColor());
  overlay->setTag(kIntroduceOverlayTag);
  host->addSubview(overlay);
  UIViewConstraints::makeConstraints(overlay, [&](ConstraintMaker& make) { make.edges().equalTo(host); });
  actIntroduceVeiw_ = overlay;

  // The dimming is a sibling under the panel, not its parent, so its alpha of 0.3 does not fade
  // the panel. As a button it closes the panel on a tap outside it.
  auto dimming = std::make_shared<UIButton>();
  dimming->setBackgroundColor(UIColor::darkTextColor());
  dimming->setAlpha(0.3);
  dimming->addTargetActionForControlEvents(self(), "onPressIntroduceDomnBT", UIControlEventTouchUpInside);
  overlay->addSubview(dimming);
  UIViewConstraints::makeConstraints(dimming, [&](ConstraintMaker& make) { make.edges().equalTo(overlay); });

  auto panel = std::make_shared<UIView>();
  panel->setBackgroundColor(UIColorX::color255WithRedGreenBlue(248, 248, 248));
  overlay->addSubview(panel);
  introduceView_ = panel;
  // The panel starts out of sight below. The overlay and the panel are both stored before this
  // call, because placeIntroduceView fetches them and returns without effect if either is missing.
  placeIntroduceView(static_cast<CGFloat>(introViewHeight));

  const CGSize title = introduceTitleSize();
  auto header = std::make_shared<UIButton>();
  header->setBackgroundColor(UIColor::clearColor());
  header->addTargetActionForControlEvents(self(), "onPressIntroduceDomnBT", UIControlEventTouchUpInside);
  panel->addSubview(header);
  addIntroduceTitle(header, UIColorX::colorWithHexString("105586"), "activity_introduce_down", true);
  UIViewConstraints::makeConstraints(header, [&](ConstraintMaker& make) {
    make.top().equalTo(panel);
    make.centerX().equalTo(panel);
    make.size().equalToSize(CGSizeMake(title.width + 42, title.height + 20));
  });

  auto paragraph = NSMutableParagraphStyle::make();
  paragraph->setLineSpacing(5);
  auto font = UIFont::systemFontOfSize(12);
  auto color = UIColorX::colorWithHexString("898989");
  auto rules = std::make_shared<UILabel>();
  rules->setFont(font);
  rules->setTextColor(color);
  rules->setNumberOfLines(0);
  rules->setLineBreakMode(NSLineBreakByWordWrapping);
  // An attributed text is used because the line spacing of 5 can only be given through a paragraph
  // style.
  rules->setAttributedText(NSAttributedString::make(activityIntroduceText(), {{NSFontAttributeName, font},
                                                                               {NSForegroundColorAttributeName, color},
                                                                               {NSParagraphStyleAttributeName, paragraph}}));
  panel->addSubview(rules);
  // The host's width less the two side margins of 30 scaled points set below: 320 at a ratio of 1
  // leaves 260. The margins and this width must change together, or the measured height no longer
  // fits the text.
  const CGFloat textWidth = host->bounds().size.width - 60 * h;
  // An unlimited height makes the label report all its lines, and a negative width is raised to 0.
  const CGFloat textHeight =
      rules->sizeThatFits(CGSizeMake(textWidth > 0 ? textWidth : 0, std::numeric_limits<CGFloat>::max())).height;
  UIViewConstraints::makeConstraints(rules, [&](ConstraintMaker& make) {
    make.top().equalTo(header, LayoutAttribute::Bottom).offset(20 * h);
    make.left().equalTo(panel).offset(30 * h);
    make.right().equalTo(panel).offset(-30 * h);
    make.height().equalTo(textHeight);
  });
}

void ShichangKaViewController::onPressIntroduceUPBT() {
  platform::assertMainThread();
  // A second press while the panel is open would stack another overlay on the first.
  if (isShow) return;
  showActivityIntroduceView();
  auto overlay = actIntroduceVeiw();
  // Lays the panel out below the edge before the animation. Without it the first layout would fall
  // inside the animation, and the views would grow from an empty frame instead of sliding up.
  overlayHost()->layoutIfNeeded();
  overlay->setAlpha(1);
  // Changes the constraint only; the layout inside the animation block does the visible move.
  placeIntroduceView(0);
  std::weak_ptr<UIView> sliding = overlay;
  UIView::animateWithDurationAnimations(kSlideDuration, [sliding] {
    if (auto o = sliding.lock()) o->layoutIfNeeded();
  });
  isShow = true;
}

void ShichangKaViewController::onPressIntroduceDomnBT() {
  platform::assertMainThread();
  // Makes the call harmless when nothing is open, as when the screen leaves with the panel already
  // closed.
  if (!isShow) return;
  if (auto overlay = actIntroduceVeiw()) {
    placeIntroduceView(static_cast<CGFloat>(introViewHeight));
    // The blocks hold the overlay weakly and work on this one alone, so a new panel opened during
    // the slide is not removed by the old one's completion.
    std::weak_ptr<UIView> weakOverlay = overlay;
    UIView::animateWithDurationAnimationsCompletion(
        kSlideDuration,
        [weakOverlay] {
          if (auto o = weakOverlay.lock()) o->layoutIfNeeded();
        },
        [weakOverlay](bool) {
          auto gone = weakOverlay.lock();
          if (!gone) return;
          // Walks a copy of the subviews, since each removal changes the list it would otherwise
          // be walking.
          for (const auto& v : std::vector<std::shared_ptr<UIView>>(gone->subviews())) v->removeFromSuperview();
          gone->removeFromSuperview();
        });
  }
  // Cleared as the slide starts, not when it ends, so the rules can be opened again at once.
  isShow = false;
}
