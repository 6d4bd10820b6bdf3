/*
 * Shows the about page: a logo band above a white panel that holds a fixed table of contact and
 * help rows. viewDidLoad fills the row titles before it builds the views, because the table's
 * height is worked out from their number. A row's number is both the index of its title and the
 * value compared with the Row constants, which decide what the cell shows and what a tap does.
 * Appearing and disappearing report the start and end of a page view under one page name.
 */
#include "promotions/AboutViewController.h"

#include <cctype>

#include "foundation/UIColor+X.h"
#include "foundation/UITableView+X.h"
#include "platform/core/NSBundle.h"
#include "platform/ui/LayoutConstraints.h"
#include "promotions/KnowUseInfoViewController.h"
#include "service/ReportManager.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {

// The band's height is scaled by fitHeightRatio, while the image keeps its size in points at every
// ratio.
constexpr CGFloat kTopBand = 216;
constexpr CGFloat kTopImageWidth = 177, kTopImageHeight = 47;

std::shared_ptr<UILabel> rowLabel(const std::string& text, NSTextAlignment alignment, const CGRect& frame) {
  auto label = std::make_shared<UILabel>(frame);
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(UIColorX::colorWithHexString("555555"));
  label->setTextAlignment(alignment);
  label->setText(text);
  return label;
}

}  // namespace

// Drops everything but digits, so "12-34 56" becomes "123456" and can follow "tel:". The cast is
// needed because isdigit is undefined for negative char values, such as bytes of non-ASCII text.
std::string AboutViewController::servicePhoneDigits() {
  std::string digits;
  for (const char* c = kServicePhone; *c; ++c)
    if (std::isdigit(static_cast<unsigned char>(*c))) digits += *c;
  return digits;
}

void AboutViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  // The order is tied to the Row constants: moving a title means changing its constant too.
  tipArr_ = {"版本", "微信", "新浪微博", "客服电话：", "使用详情", "墨桥官方QQ群："};
  initNavigationBar();
  initView();
}

void AboutViewController::initNavigationBar() {
  setTitle(kTitle);
  addNavigationBackButton();
}

void AboutViewController::initView() {
  auto page = view();
  const CGFloat f = fitHeightRatio();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;

  containview_ = std::make_shared<UIScrollView>();
  containview_->setBackgroundColor(UIColor::clearColor());
  page->addSubview(containview_);
  UIViewConstraints::makeConstraints(containview_, [&](ConstraintMaker& make) { make.edges().equalTo(page); });

  // The top image, centred in a band 216 x f high.
  auto topImage = std::make_shared<UIImageView>(UIImage::imageNamed("about_topimage"));
  containview_->addSubview(topImage);
  UIViewConstraints::makeConstraints(topImage, [&](ConstraintMaker& make) {
    make.size().equalToSize(CGSizeMake(kTopImageWidth, kTopImageHeight));
    make.centerX().equalTo(containview_);
    // Half the height left over goes above the image: at a ratio of 1, (216 - 47) / 2 = 84.5
    // points.
    make.top().equalTo(containview_).offset((kTopBand * f - kTopImageHeight) / 2);
  });

  // The white panel below the band, to the page's sides and bottom (the scroll view's edges
  // are the page's).
  auto panel = std::make_shared<UIView>();
  panel->setBackgroundColor(UIColor::whiteColor());
  containview_->addSubview(panel);
  UIViewConstraints::makeConstraints(panel, [&](ConstraintMaker& make) {
    make.top().equalTo(containview_).offset(kTopBand * f);
    make.left().equalTo(containview_);
    make.right().equalTo(containview_);
    make.bottom().equalTo(containview_);
  });

  tableView_ = std::make_shared<UITableView>();
  tableView_->setScrollEnabled(false);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  auto me = selfAs<AboutViewController>();
  tableView_->setDelegate(me);
  tableView_->setDataSource(me);
  panel->addSubview(tableView_);
  // The table does not scroll, so it must be tall enough for all its rows; the row height callback
  // returns the same cellHeight(), and the two must agree.
  const CGFloat tableHeight = static_cast<CGFloat>(tipArr_.size()) * cellHeight();
  UIViewConstraints::makeConstraints(tableView_, [&](ConstraintMaker& make) {
    make.top().equalTo(panel);
    make.left().equalTo(panel);
    make.width().equalTo(screenWidth);
    make.height().equalTo(tableHeight);
  });
}

void AboutViewController::viewDidAppear(bool animated) {
  JVViewController::viewDidAppear(animated);
  ReportManager::sharedInstance()->beginLogPageView(kPageName);
}

void AboutViewController::viewDidDisappear(bool animated) {
  JVViewController::viewDidDisappear(animated);
  ReportManager::sharedInstance()->endLogPageView(kPageName);
}

std::int64_t AboutViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(tipArr_.size());
}

CGFloat AboutViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return cellHeight();
}

std::shared_ptr<UITableViewCell> AboutViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  const std::int64_t row = ip->row();
  const CGFloat m = 30 * fitWidthRatio();
  const CGFloat h = cellHeight();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;

  auto selected = std::make_shared<UIView>();
  selected->setBackgroundColor(UIColorX::color255WithRedGreenBlue(229, 229, 229));
  cell->setSelectedBackgroundView(selected);

  // The conditional yields a temporary string, which the const reference keeps alive to the end of
  // the method. A row out of range gets an empty title.
  const std::string& title = row >= 0 && row < static_cast<std::int64_t>(tipArr_.size()) ? tipArr_[row] : "";
  const CGFloat titleWidth = VZTools::textHeightWithFont(title, UIFont::systemFontOfSize(16)).width;
  // The labels stop one point short of the cell's height, leaving that point for the separator
  // line.
  cell->contentView()->addSubview(rowLabel(title, NSTextAlignmentLeft, CGRectMake(m, 0, titleWidth, h - 1)));

  std::string value;
  if (row == RowVersion)
    value = platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  else if (row == RowPhone)
    value = kServicePhone;
  else if (row == RowQQ)
    value = kQQGroup;
  // A row shows either its value or an arrow, both ending at the right margin. On a screen 320
  // wide with a margin of 30, a value 100 wide starts at 190 and the arrow at 282, and each ends
  // at 290.
  if (row == RowVersion || row == RowPhone || row == RowQQ) {
    const CGFloat w = VZTools::textHeightWithFont(value, UIFont::systemFontOfSize(16)).width;
    cell->contentView()->addSubview(rowLabel(value, NSTextAlignmentRight, CGRectMake(screenWidth - m - w, 0, w, h - 1)));
  } else {
    auto arrow = std::make_shared<UIImageView>(UIImage::imageNamed("user_center_arrow"));
    arrow->setFrame(CGRectMake(screenWidth - m - 8, (h - 12) / 2, 8, 12));
    cell->contentView()->addSubview(arrow);
  }
  // A tap on the version row does nothing, so it gives no highlight either.
  if (row == RowVersion) cell->setSelectionStyle(UITableViewCellSelectionStyleNone);

  auto line = std::make_shared<UIView>(CGRectMake(m, h - 1, screenWidth - 2 * m, 1));
  line->setBackgroundColor(UIColorX::colorWithHexString("e5e5e5"));
  cell->contentView()->addSubview(line);
  return cell;
}

// The URLs passed in are bare schemes that name no account, so the text goes to the pasteboard
// first, ready to paste in the opened app. The toast speaks of the copy alone and does not depend
// on openURL's result.
void AboutViewController::copyAndOpen(const std::string& text, const std::string& url, const std::string& toast) {
  UIPasteboard::generalPasteboard()->setString(text);
  UIApplication::sharedApplication()->openURL(NSURL::URLWithString(url));
  YJPrivateTools::showPromptBox(toast);
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                          const std::shared_ptr<NSIndexPath>& ip) {
  // Keeps the controller alive until the method ends, even if an action below drops the last other
  // reference.
  auto keep = self();
  const std::int64_t row = ip->row();
  switch (row) {
    case RowWeChat:
      copyAndOpen(kWeChatAccount, "weixin://", "已复制官方微信到剪切版");
      break;
    case RowWeibo:
      UIApplication::sharedApplication()->openURL(NSURL::URLWithString(kWeiboURL));
      break;
    case RowPhone: {
      // The platform offers the call when a web view loads the number.
      auto webView = std::make_shared<UIWebView>();
      webView->loadRequestURL("tel:" + servicePhoneDigits());
      // The view hierarchy now holds the web view, which the local pointer alone would release at
      // the end of this case.
      view()->addSubview(webView);
      break;
    }
    case RowHelp:
      if (auto nav = navigationController())
        nav->pushViewControllerAnimated(std::make_shared<KnowUseInfoViewController>(), true);
      break;
    case RowQQ:
      copyAndOpen(kQQGroup, "mqq://", "已复制官方QQ到剪切版");
      break;
    default:
      break;
  }
  // Each case breaks to here, so the tapped row loses its highlight whichever action ran.
  if (auto cell = UITableViewX::cellForRowAtIndex(tableView, static_cast<std::int32_t>(row))) cell->setSelected(false);
}
