/*
 * Drives the about page as a user would: shows it in a window, taps rows and checks the
 * pasteboard, the opened URLs, the offered calls, the toast and the page on top. open() has to run
 * before a cell is read, since it creates the page and lays it out. Rows are found by index in
 * section 0, and their content is read back from the subviews of the cell. The pasteboard and the
 * application are shared objects, so the table of taps resets or measures them before each tap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "promotions/AboutViewController.h"
#include "promotions/KnowUseInfoViewController.h"
#include "tests/promotions/InfoPagesTestSupport.h"

namespace {

using Texts = std::vector<std::string>;

struct AboutPage : promotionstest::InfoPageFixture {
  std::shared_ptr<AboutViewController> page;

  // Builds a fresh page on each call, so a loop can open it again after changing the installed
  // schemes. Layout is forced on the outer view and then on the container because callers read
  // frames straight afterwards.
  void open() {
    page = std::make_shared<AboutViewController>();
    showInWindow(page);
    settle();
    page->view()->layoutIfNeeded();
    page->containview()->layoutIfNeeded();
  }
  std::shared_ptr<UITableViewCell> cell(std::int64_t row) const {
    return page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
  }
  // Collects labels in subview order, so a title is expected ahead of its value, and other views
  // are skipped. The row must have a cell.
  Texts labelTexts(std::int64_t row) const {
    Texts out;
    for (const auto& v : cell(row)->contentView()->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(label->text());
    return out;
  }
  // An image view placed directly in the content view counts as the arrow; one nested deeper would
  // not be found.
  bool hasArrow(std::int64_t row) const {
    for (const auto& v : cell(row)->contentView()->subviews())
      if (std::dynamic_pointer_cast<UIImageView>(v)) return true;
    return false;
  }
  void tap(std::int64_t row) {
    page->tableView()->simulateTapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
    settle();
  }
};

TEST_F(AboutPage, SixRowsWithTheirTitlesAndValues) {
  open();
  EXPECT_EQ(page->title(), "关于墨桥");
  ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), 6);
  struct Row {
    Texts labels;
    bool arrow;
  };
  const std::vector<Row> rows = {
      {{"版本", "3.2.0"}, false},
      {{"微信"}, true},
      {{"新浪微博"}, true},
      {{"客服电话：", AboutViewController::kServicePhone}, false},
      {{"使用详情"}, true},
      {{"墨桥官方QQ群：", AboutViewController::kQQGroup}, false},
  };
  const CGFloat h = page->cellHeight();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto row = static_cast<std::int64_t>(i);
    // Ends the test when a cell is missing, because the helpers below dereference it.
    ASSERT_TRUE(cell(row)) << i;
    EXPECT_EQ(labelTexts(row), rows[i].labels) << i;
    EXPECT_EQ(hasArrow(row), rows[i].arrow) << i;
    EXPECT_EQ(page->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)).size.height, h);
  }
  // The value sits at the right margin.
  for (const auto& v : cell(AboutViewController::RowPhone)->contentView()->subviews()) {
    auto label = std::dynamic_pointer_cast<UILabel>(v);
    if (label && label->text() == AboutViewController::kServicePhone) {
      // The margin is 30 units scaled by the width ratio, so at a ratio of 2 the label would end
      // 60 points before the screen's edge.
      EXPECT_EQ(CGRectGetMaxX(label->frame()), screenWidth - 30 * page->fitWidthRatio());
    }
  }

  // The image centred in the top band, the table below it, six rows high.
  const CGFloat f = page->fitHeightRatio();
  EXPECT_EQ(page->containview()->frame(), page->view()->bounds());
  auto panel = page->tableView()->superview();
  ASSERT_TRUE(panel);
  // This offset scales by the height ratio, unlike the margin above: at a ratio of 0.5 the panel
  // would start at 108.
  EXPECT_EQ(panel->frame().origin.y, 216 * f);
  // The frame is relative to the panel, which is why it starts at 0, 0. With all six rows inside
  // it, nothing is left to scroll.
  EXPECT_EQ(page->tableView()->frame(), CGRectMake(0, 0, screenWidth, 6 * h));
  EXPECT_FALSE(page->tableView()->isScrollEnabled());
}

TEST_F(AboutPage, RowsCopyOpenOfferOrPush) {
  struct Case {
    AboutViewController::Row row;
    std::optional<std::string> schemes;  // the applications installed
    // Nullopt means the pasteboard must keep the marker text written before the tap.
    std::optional<std::string> pasteboard;
    Texts opened;
    std::string toast;
  };
  // The WeChat and QQ rows appear with and without their scheme installed and expect the same
  // result, so the copy, the opened URL and the toast must not depend on the application being
  // there.
  const std::vector<Case> cases = {
      {AboutViewController::RowWeChat, std::nullopt, AboutViewController::kWeChatAccount, {"weixin://"},
       "已复制官方微信到剪切版"},
      {AboutViewController::RowWeChat, "weixin", AboutViewController::kWeChatAccount, {"weixin://"},
       "已复制官方微信到剪切版"},
      {AboutViewController::RowQQ, std::nullopt, AboutViewController::kQQGroup, {"mqq://"}, "已复制官方QQ到剪切版"},
      {AboutViewController::RowQQ, "mqq", AboutViewController::kQQGroup, {"mqq://"}, "已复制官方QQ到剪切版"},
      {AboutViewController::RowWeibo, std::nullopt, std::nullopt, {AboutViewController::kWeiboURL}, ""},
      {AboutViewController::RowVersion, std::nullopt, std::nullopt, {}, ""},
  };
  for (const auto& c : cases) {
    // Set before the page is built, so that its creation and the tap both see the same schemes.
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", c.schemes));
    open();
    UIPasteboard::generalPasteboard()->setString("before");
    // Without this the toast of a QQ case could still be up when the Weibo case expects none.
    YJPrivateTools::removeNotify();
    // The list of opened URLs keeps growing across the cases, so only the entries after this count
    // belong to the current tap.
    const auto openedBefore = UIApplication::sharedApplication()->openedURLs().size();
    tap(c.row);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), c.pasteboard.value_or("before")) << c.row;
    const auto opened = UIApplication::sharedApplication()->openedURLs();
    EXPECT_EQ(Texts(opened.begin() + static_cast<std::ptrdiff_t>(openedBefore), opened.end()), c.opened) << c.row;
    EXPECT_EQ(promotionstest::toastText(), c.toast) << c.row;
    EXPECT_TRUE(UIApplication::sharedApplication()->offeredCalls().empty()) << c.row;
    EXPECT_EQ(top(), page) << c.row;
    EXPECT_FALSE(cell(c.row)->isSelected()) << c.row;
  }
  // The last case tapped the version row on this same page, so the highlight is checked after a
  // real tap.
  EXPECT_EQ(cell(AboutViewController::RowVersion)->selectionStyle(), UITableViewCellSelectionStyleNone);
  EXPECT_FALSE(cell(AboutViewController::RowVersion)->isHighlighted());
}

TEST_F(AboutPage, ThePhoneRowOffersTheCallWithTheDigitsOnly) {
  open();
  tap(AboutViewController::RowPhone);
  EXPECT_EQ(UIApplication::sharedApplication()->offeredCalls(), Texts{"tel:4008200000"});
  // An offered call is kept in a list of its own and must not also appear as an opened URL.
  EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());
  EXPECT_EQ(top(), page);
}

TEST_F(AboutPage, TheHelpRowPushesTheHelpPage) {
  open();
  tap(AboutViewController::RowHelp);
  ASSERT_TRUE(cast<KnowUseInfoViewController>(top()));
  // The help document is fetched asynchronously, so the request is awaited and not checked at
  // once.
  ASSERT_TRUE(env.runUntil(
      [&] { return operatorSandbox.server().requestCount(KnowUseInfoViewController::kHelpDocumentPath) == 1; }));
  auto help = cast<KnowUseInfoViewController>(top());
  ASSERT_TRUE(help);
  // Waits until the loading view is gone, so that the load does not run on into the teardown.
  ASSERT_TRUE(env.runUntil([&] { return !help->loadingView()->isShown(); }));
}

TEST_F(AboutPage, ThePageViewBeginsAndEnds) {
  // Keeps only the page view calls, in recorded order, so that other statistics do not disturb the
  // comparison.
  auto pageViews = [] {
    Texts out;
    for (const auto& call : UsageStatistics::recordedCalls()) {
      if (call.kind == UsageStatistics::Call::Kind::BeginPageView) out.push_back("begin " + call.name);
      if (call.kind == UsageStatistics::Call::Kind::EndPageView) out.push_back("end " + call.name);
    }
    return out;
  };
  open();
  EXPECT_EQ(pageViews(), Texts{"begin aboutApppage"});
  tap(AboutViewController::RowHelp);
  // Pushing the help page ends this page's view, and no begin for the help page is expected. The
  // outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(pageViews(), (Texts{"begin aboutApppage", "end aboutApppage"}));
  auto help = cast<KnowUseInfoViewController>(top());
  ASSERT_TRUE(help);
  ASSERT_TRUE(env.runUntil([&] { return !help->loadingView()->isShown(); }));
}

}  // namespace
