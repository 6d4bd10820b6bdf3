// What a web view shows of its page: the page's visible blocks read from its HTML, set at the
// view's width, drawn (headings, underlined links, fields and buttons with their values) and
// scrolled with the web view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "platform/web/WebDocumentView.h"
#include "tests/platform/ImageTestPixels.h"

using platform::testkit::TestEnvironment;
using platform::web::PageBlock;
using platform::web::WebDocumentView;
using RGBA = CGImage::RGBA8;

namespace {

// Both drawing and reading tests use this page, and the reading test checks blocks by position, so
// adding or moving an element shifts the indices it uses. Several parts must yield no block: the
// head, the two hidden divs, the hidden input and the image without a width and height. The rest
// gives twelve blocks.
const char* const kPage = R"(<html><head><title>T</title><style>p { color: red }</style>
<script>document.title = "x";</script></head>
<body><h1>欢迎使用</h1>
<p>Pay <a href="/pay">here</a><br>now</p>
<div style="display: none">hidden text</div><div hidden>also hidden</div>
<ul><li>one</li><li>two</li></ul><ol><li>first</li><li>second</li></ol>
<form><input type="hidden" name="h" value="v"><input name="user" placeholder="账号">
<input type="password" name="pw" value="abc"><input type="submit" value="登录"><input type="checkbox" checked>
<select name="s"><option>A</option><option selected>B</option></select></form>
<img src="a.png" width="40" height="20" alt="logo"><img src="no-size.png"></body></html>)";

// Renders at scale 2, so a 320 by 200 point view becomes 640 by 400 pixels. The white fill comes
// first so that places the view leaves unpainted cannot pass as heading or link colour.
CGImageRef draw(const std::shared_ptr<UIView>& view) {
  UIGraphicsBeginImageContextWithOptions(view->bounds().size, true, 2);
  auto ctx = UIGraphicsGetCurrentContext();
  ctx->setFillColor(1, 1, 1, 1);
  ctx->fillRect(view->bounds());
  view->layer()->renderInContext(*ctx);
  // The image has to be taken before the context ends, because it is read from the current
  // context.
  auto image = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
  UIGraphicsEndImageContext();
  return image;
}

// The rows (points, at scale 2) that hold a pixel passing the test.
std::vector<double> rowsWith(const CGImageRef& image, const std::function<bool(RGBA)>& test) {
  // Rows come out in ascending order and at most once each, since the inner loop stops at the
  // first match. That makes front() the topmost match; pixel row 31 is reported as 15.5.
  std::vector<double> rows;
  for (std::size_t y = 0; y < image->height(); ++y)
    for (std::size_t x = 0; x < image->width(); ++x)
      if (test(image->pixelAt(x, y))) {
        rows.push_back(static_cast<double>(y) / 2);
        break;
      }
  return rows;
}

}  // namespace

TEST(WebDocument, ReadsTheVisibleBlocksOfAPage) {
  const auto blocks = platform::web::readPageBlocks(kPage);
  // For list items, level 0 means a bulleted item, and an ordered item carries its number counted
  // from 1. The texts also fix how content is turned into words: the line break becomes a space,
  // the password "abc" three bullets, and the select its chosen option with an arrow.
  struct Expected {
    PageBlock::Kind kind;
    int level;
    std::string text;
  } expected[] = {
      {PageBlock::Kind::Heading, 1, "欢迎使用"},     {PageBlock::Kind::Paragraph, 0, "Pay here now"},
      {PageBlock::Kind::ListItem, 0, "one"},         {PageBlock::Kind::ListItem, 0, "two"},
      {PageBlock::Kind::ListItem, 1, "first"},       {PageBlock::Kind::ListItem, 2, "second"},
      {PageBlock::Kind::Field, 0, "账号"},           {PageBlock::Kind::Field, 0, "\u2022\u2022\u2022"},
      {PageBlock::Kind::Button, 0, "登录"},          {PageBlock::Kind::Checkbox, 0, ""},
      {PageBlock::Kind::Field, 0, "B \u25BE"},       {PageBlock::Kind::Image, 0, "logo"},
  };
  // A fatal check, because the loop and the fixed indices below would otherwise read past the end
  // of a shorter list.
  ASSERT_EQ(blocks.size(), std::size(expected));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].kind, expected[i].kind);
    EXPECT_EQ(blocks[i].level, expected[i].level);
    EXPECT_EQ(blocks[i].text(), expected[i].text);
  }
  ASSERT_EQ(blocks[1].inlines.size(), 3u);
  EXPECT_TRUE(blocks[1].inlines[1].link) << "the link is marked";
  EXPECT_EQ(blocks[1].inlines[1].text, "here");
  // The user field has no value, so its text is the placeholder, and this flag tells it from a
  // typed value.
  EXPECT_TRUE(blocks[6].placeholder);
  EXPECT_TRUE(blocks[9].checked);
  EXPECT_EQ(blocks[11].size, CGSizeMake(40, 20));

  EXPECT_TRUE(platform::web::readPageBlocks("").empty());
  EXPECT_TRUE(platform::web::readPageBlocks("<html><body><script>x</script></body></html>").empty());
  // A page nested far deeper than any stack would take is read without recursion (the HTML
  // reader stops at its nesting limit: what lies below it is not shown).
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "deep";
  // Either nothing or a single block is accepted, as the text lies below the nesting limit.
  EXPECT_LE(platform::web::readPageBlocks(deep).size(), 1u);
}

TEST(WebDocument, DrawsHeadingsAndUnderlinedLinksAndScrollsWithTheView) {
  TestEnvironment env;
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 200));
  web->setDocumentView(std::make_shared<WebDocumentView>(platform::web::readPageBlocks(kPage)));
  auto document = std::dynamic_pointer_cast<WebDocumentView>(web->documentView());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->frame().size.width, 320);
  EXPECT_GT(document->frame().size.height, 200) << "taller than the view: it scrolls";
  EXPECT_EQ(web->scrollView()->contentSize(), document->frame().size);
  const std::string described = document->description();
  EXPECT_NE(described.find("text = '欢迎使用 | Pay here now | one | two"), std::string::npos)
      << "the tree names the texts drawn: " << described;

  // Link blue fails this test through its blue channel of 237, so link pixels are not mistaken for
  // heading ones.
  auto heading = [](RGBA p) { return p.r < 40 && p.g < 40 && p.b < 40; };
  auto link = [](RGBA p) { return imagetest::near(p, RGBA{0, 0, 237, 255}, 30); };
  const auto shot = draw(web);
  const auto headingRows = rowsWith(shot, heading), linkRows = rowsWith(shot, link);
  ASSERT_FALSE(headingRows.empty());
  EXPECT_LT(headingRows.front(), 20) << "the heading at the top";
  ASSERT_FALSE(linkRows.empty());
  EXPECT_GT(linkRows.front(), headingRows.front()) << "the link below the heading";
  // The underline: a row of link colour wider than any glyph stroke.
  std::size_t longest = 0;
  for (std::size_t y = 0; y < shot->height(); ++y) {
    std::size_t run = 0;
    for (std::size_t x = 0; x < shot->width(); ++x) {
      // Any other pixel resets the run, so only unbroken stretches count. The limit of 40 pixels
      // is 20 points.
      run = link(shot->pixelAt(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GT(longest, 40u) << "the link is underlined";

  // Scrolled down, the page moves up with the scroll.
  web->scrollView()->setContentOffset(CGPointMake(0, 20));
  const auto scrolled = rowsWith(draw(web), link);
  ASSERT_FALSE(scrolled.empty());
  // Scrolling by 20 points moves the page 40 whole pixel rows, so exact equality holds: a link
  // first seen at 60 would now start at 40.
  EXPECT_DOUBLE_EQ(scrolled.front(), linkRows.front() - 20);
}

TEST(WebDocument, ThePageEngineHandsTheLoadedPageToTheView) {
  TestEnvironment env;
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
  web->loadHTMLStringBaseURL("<h2>帮助</h2><p>正文</p>", "http://127.0.0.1:1/page.html");
  // Loading finishes asynchronously, so the document view is only looked up once the environment
  // has run the load to its end.
  ASSERT_TRUE(env.runUntil([&] { return !web->isLoading(); }));
  auto document = std::dynamic_pointer_cast<WebDocumentView>(web->documentView());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->shownTexts(), (std::vector<std::string>{"帮助", "正文"}));
  EXPECT_EQ(document->superview(), web->scrollView());
}
