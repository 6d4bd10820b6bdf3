/*
 * Checks the help page end to end: an XML document goes from the sandbox server through the page's
 * parser into its layout, and the tests read the resulting titles, texts, labels and toast. The
 * fixture's serve() queues an answer, open() shows a new page and waits for its loading overlay to
 * go, and labels() reads back what was laid out. The order matters, because the page asks for its
 * document while it is being opened. With nothing queued, the sandbox answers with its own
 * document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "promotions/KnowUseInfoViewController.h"
#include "service/VZTools.h"
#include "tests/promotions/InfoPagesTestSupport.h"

namespace {

using Texts = std::vector<std::string>;

// Frames are kept at the screen's pixels: compared to a hundredth of a point.
void expectFrame(const CGRect& actual, const CGRect& expected, const char* what) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 0.01) << what;
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 0.01) << what;
  EXPECT_NEAR(actual.size.width, expected.size.width, 0.01) << what;
  EXPECT_NEAR(actual.size.height, expected.size.height, 0.01) << what;
}
constexpr const char* kPath = KnowUseInfoViewController::kHelpDocumentPath;

struct HelpPage : promotionstest::InfoPageFixture {
  std::shared_ptr<KnowUseInfoViewController> page;

  void serve(const std::string& document, int status = 200) {
    sandbox::Answer a;
    a.status = status;
    a.contentType = "text/xml";
    a.body = document;
    operatorSandbox.server().enqueue(kPath, a);
  }
  // Opens the page and waits until the overlay is gone (the document was laid out, or failed).
  void open() {
    // A new page for each call, so a loop over cases never sees the titles and texts of the case
    // before.
    page = std::make_shared<KnowUseInfoViewController>();
    showInWindow(page);
    ASSERT_TRUE(page->loadingView());
    ASSERT_TRUE(env.runUntil([&] { return !page->loadingView()->isShown(); }));
    env.runUntilIdle();
  }
  // Relies on subviews() keeping the order in which views were added: a title is followed by its
  // text, so pair i sits at 2 * i and 2 * i + 1.
  std::vector<std::shared_ptr<UILabel>> labels() const {
    std::vector<std::shared_ptr<UILabel>> out;
    for (const auto& v : page->scrollView()->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(label);
    return out;
  }
  std::string labelText(const std::shared_ptr<UILabel>& label) const {
    auto attributed = label->attributedText();
    return attributed ? attributed->string() : label->text();
  }
};

TEST_F(HelpPage, TheSandboxDocumentGivesItsTipsInOrder) {
  open();
  EXPECT_EQ(page->title(), "使用说明");
  ASSERT_EQ(page->tipArr(), (Texts{"什么是宽带提速？", "如何开始提速？", "为什么提示不支持提速？"}));
  ASSERT_EQ(page->detailArr().size(), 3u);
  const auto shown = labels();
  ASSERT_EQ(shown.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(labelText(shown[2 * i]), page->tipArr()[i]);
    EXPECT_EQ(labelText(shown[2 * i + 1]), page->detailArr()[i]);
  }
  EXPECT_EQ(promotionstest::toastText(), "");
  const auto requests = operatorSandbox.server().requests(kPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
}

TEST_F(HelpPage, ChunksEndingInABreakOrATabAreDroppedWhole) {
  struct Case {
    const char* name;
    std::string document;
    Texts titles, texts;
    // Twice the number of complete pairs: three titles and two texts give 2 * 2 = 4 labels, one
    // title and no text gives 0, though the arrays keep the unpaired title.
    std::size_t labels;
  };
  // The whitespace between elements also reaches the parser as text. "\n\t\t" ends in a tab and is
  // dropped, so the title is "A"; "\n  " ends in a space, is kept and is joined to what follows,
  // giving "\n  A". "A\n" ends in a break and goes as a whole, the letter included, which leaves
  // an empty title.
  const std::vector<Case> cases = {
      {"tab indentation gives clean titles",
       "<r>\n\t<n>\n\t\t<node_name>A</node_name>\n\t\t<node_value>a</node_value>\n\t</n>\n</r>", {"A"}, {"a"}, 2},
      {"space indentation stays in the title",
       "<r>\n  <node_name>A</node_name>\n  <node_value>a</node_value>\n</r>", {"\n  A"}, {"\n  a"}, 2},
      {"a title followed by a line break in its element is dropped",
       "<r><node_name>A\n</node_name><node_value>a</node_value></r>", {""}, {"a"}, 2},
      {"three titles and two texts make two tips",
       "<r><node_name>A</node_name><node_value>a</node_value><node_name>B</node_name><node_value>b</node_value>"
       "<node_name>C</node_name></r>",
       {"A", "B", "C"}, {"a", "b"}, 4},
      {"other elements take their text away", "<r><x>junk</x><node_name>A</node_name><y/><node_value>a</node_value></r>",
       {"A"}, {"a"}, 2},
      {"titles without texts lay out nothing", "<r><node_name>A</node_name></r>", {"A"}, {}, 0},
  };
  for (const auto& c : cases) {
    serve(c.document);
    open();
    EXPECT_EQ(page->tipArr(), c.titles) << c.name;
    EXPECT_EQ(page->detailArr(), c.texts) << c.name;
    EXPECT_EQ(labels().size(), c.labels) << c.name;
    EXPECT_EQ(promotionstest::toastText(), "") << c.name;
  }
}

TEST_F(HelpPage, FailuresHideTheOverlayAndToastOnTheMainThread) {
  struct Case {
    const char* name;
    std::string document;
    int status;
  };
  // The 404 carries a well-formed body, so only its status can make it fail; the malformed
  // document breaks after its title has begun, and must still leave no label.
  for (const Case& c : {Case{"malformed document", "<r><node_name>A</node_value></r>", 200},
                        Case{"download failed", "<r/>", 404}, Case{"empty document", "", 200}}) {
    serve(c.document, c.status);
    open();
    EXPECT_EQ(promotionstest::toastText(), "加载失败") << c.name;
    EXPECT_TRUE(labels().empty()) << c.name;
    // Takes the toast away, otherwise the next case could pass on this one's message.
    YJPrivateTools::removeNotify();
  }
}

TEST_F(HelpPage, NoNetworkMeansAToastAndNoRequest) {
  ASSERT_TRUE(platform::device::DeviceState::setNetwork(platform::device::NetworkKind::None));
  page = std::make_shared<KnowUseInfoViewController>();
  showInWindow(page);
  settle();
  EXPECT_FALSE(page->loadingView()->isShown());
  EXPECT_EQ(promotionstest::toastText(), "加载失败");
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(operatorSandbox.server().requests().size(), 0u);
}

TEST_F(HelpPage, NoDTDAndNoExternalEntityIsFetched) {
  const std::string base = operatorSandbox.baseURL();
  // Both the DTD and the entity point at the sandbox itself, where a fetch would be recorded. Only
  // the document may be asked for, and the unresolved entity adds nothing to the title "A".
  serve("<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + base + "/evil.dtd\" [<!ENTITY ext SYSTEM \"" + base +
        "/secret.txt\">]>\n<r><node_name>A&ext;</node_name><node_value>a</node_value></r>");
  open();
  EXPECT_EQ(page->tipArr(), Texts{"A"});
  const auto requests = operatorSandbox.server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, kPath);
}

TEST_F(HelpPage, LabelsFollowTheLineFormula) {
  const std::string shortText = "一行";
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "很长的说明文字";
  serve("<r><node_name>First</node_name><node_value>" + shortText + "</node_value><node_name>Second</node_name><node_value>" +
        longText + "</node_value></r>");
  open();
  const auto shown = labels();
  ASSERT_EQ(shown.size(), 4u);

  const CGFloat width = UIScreen::mainScreen()->bounds().size.width - 60;
  const CGFloat titleHeight = VZTools::textHeightWithFont(shortText, UIFont::systemFontOfSize(14)).height;
  const CGSize shortSize = VZTools::textHeightWithFont(shortText, UIFont::systemFontOfSize(10));
  const CGSize longSize = VZTools::textHeightWithFont(longText, UIFont::systemFontOfSize(10));
  ASSERT_LT(shortSize.width, width);
  // The formula is floor(text width / label width + 2) lines with 5 points between them. A text
  // narrower than the label gives a ratio below 1, hence 2 lines and 2 * height + 5; a ratio of
  // 9.3 would give 11 lines and 10 gaps, 50 points.
  const double longLines = std::floor(longSize.width / width + 2);
  ASSERT_GT(longLines, 3);

  // The running top of the next label: 20 at the start, 12 before each title and 10 between a
  // title and its text.
  CGFloat y = 20 + 12;
  expectFrame(shown[0]->frame(), CGRectMake(30, y, width, titleHeight), "first title");
  y += titleHeight + 10;
  expectFrame(shown[1]->frame(), CGRectMake(30, y, width, 2 * shortSize.height + 5), "one line of text, two lines high");
  y += 2 * shortSize.height + 5 + 12;
  expectFrame(shown[2]->frame(), CGRectMake(30, y, width, titleHeight), "second title");
  y += titleHeight + 10;
  expectFrame(shown[3]->frame(), CGRectMake(30, y, width, longSize.height * longLines + (longLines - 1) * 5),
              "a long text, by the line formula");

  // 0 lifts the line limit; with the default of 1 the long text would be cut to a single line.
  EXPECT_EQ(shown[3]->numberOfLines(), 0);
  auto style = cast<NSParagraphStyle>(shown[3]->attributedText()->attributeAtIndexEffectiveRange(NSParagraphStyleAttributeName, 0, nullptr));
  ASSERT_TRUE(style);
  EXPECT_EQ(style->lineSpacing(), 5);
  EXPECT_EQ(page->scrollView()->contentSize(), UIScreen::mainScreen()->bounds().size);
}

}  // namespace
