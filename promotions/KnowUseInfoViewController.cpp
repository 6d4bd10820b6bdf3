/*
 * Loads an XML help document and lays its entries out as title and detail labels in a scroll view.
 * viewDidLoad starts getInfo in a task when the network is reachable; the parser's callbacks
 * collect text in element_ and move it into two parallel lists. The end of the document passes
 * those lists to initMainView on the main queue, while failures go to showLoadFailure. The lists
 * belong to the parsing task until that hand-over.
 */
#include "promotions/KnowUseInfoViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/NSObject+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "promotions/PromotionSettings.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace {

constexpr CGFloat kBarHeight = 64;

// Escapes what may not stand in a URL as it is (bytes beyond ASCII, controls, space and
// "\"<>\\^`{|}"), each byte as "%XX"; the rest, "%" and the delimiters included, stays.
std::string percentEscaped(const std::string& text) {
  static const std::string kUnsafe = " \"<>\\^`{|}";
  std::string out;
  // The unsigned type matters: bytes from 0x80 up would be negative as signed chars and print as
  // more than two hex digits. "é" in UTF-8 becomes "%C3%A9", while an existing "%20" stays as it
  // is and isn't escaped twice.
  for (unsigned char c : text) {
    if (c < 0x21 || c >= 0x7f || kUnsafe.find(static_cast<char>(c)) != std::string::npos) {
      // Room for "%", two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool endsWithBreakOrTab(const std::string& text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\t');
}

}  // namespace

// Escaping the joined address is possible because ":" and "/" pass through unchanged.
std::string KnowUseInfoViewController::helpDocumentURL() {
  return percentEscaped(service::settings::baseURL(promotions::settings::kStaticURL) + kHelpDocumentPath);
}

void KnowUseInfoViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  auto page = view();
  page->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  setEdgesForExtendedLayout(0);  // UIRectEdgeNone
  initNavigationBar();

  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  // The page starts below the bar, so the visible height is the screen's less 64.
  scrollView_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, screen.width, screen.height - kBarHeight));
  scrollView_->setBackgroundColor(UIColor::whiteColor());
  scrollView_->setContentSize(screen);
  page->addSubview(scrollView_);

  // The overlay has no dimmed background of its own.
  loadingView_ = std::make_shared<ProgressOverlay>(page->bounds());
  loadingView_->setLabelText("加载中");
  // Added after the scroll view so that it lies on top of it.
  page->addSubview(loadingView_);

  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable) {
    loadingView_->showAnimated(true);
    // The strong reference keeps the page alive until the load is over, even if it is popped
    // meanwhile.
    auto me = selfAs<KnowUseInfoViewController>();
    NSObjectX::asyncTask(this, [me] { me->getInfo(); });
  } else {
    loadingView_->hideAnimated(false);
    YJPrivateTools::showPromptBox(kLoadFailed);
  }
}

void KnowUseInfoViewController::initNavigationBar() {
  setTitle(kTitle);
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  auto barBackground = std::make_shared<UIView>(CGRectMake(0, -kBarHeight, screen.width, kBarHeight));
  barBackground->setBackgroundColor(UIColorX::color255WithRedGreenBlue(16, 85, 134));
  view()->addSubview(barBackground);
  addNavigationBackButton();
}

void KnowUseInfoViewController::getInfo() {
  auto parser = NSXMLParser::initWithContentsOfURL(NSURL::URLWithString(helpDocumentURL()));
  // Covers a parser that couldn't be made at all; errors found while parsing come through
  // parserParseErrorOccurred.
  if (!parser) {
    showLoadFailure();
    return;
  }
  // parse() runs the callbacks before it returns, so the delegate must be in place first.
  parser->setDelegate(selfAs<KnowUseInfoViewController>());
  parser->parse();
}

void KnowUseInfoViewController::showLoadFailure() {
  // Reached from the loading task, so the overlay and the prompt are handed to the main queue.
  auto me = selfAs<KnowUseInfoViewController>();
  NSObjectX::syncTaskOnMain(this, [me] {
    if (me->loadingView_) me->loadingView_->hideAnimated(true);
    YJPrivateTools::showPromptBox(kLoadFailed);
  });
}

void KnowUseInfoViewController::parserDidStartDocument(NSXMLParser&) {
  element_.clear();
  tipArr_.clear();
  detailArr_.clear();
}

void KnowUseInfoViewController::parserFoundCharacters(NSXMLParser&, const std::string& text) {
  // Drops layout whitespace such as "\n\t\t" between elements, which would otherwise lead the next
  // element's text. What remains is appended, because the parser may deliver one text in several
  // pieces.
  if (endsWithBreakOrTab(text)) return;
  element_ += text;
}

void KnowUseInfoViewController::parserDidEndElementNamespaceURIQualifiedName(NSXMLParser&,
                                                                             const std::string& elementName,
                                                                             const std::optional<std::string>&,
                                                                             const std::optional<std::string>&) {
  std::string text;
  // The swap empties element_ at each closing tag, whatever its name, so text from an element that
  // isn't kept can't run into the next one.
  text.swap(element_);
  if (elementName == "node_name")
    tipArr_.push_back(std::move(text));
  else if (elementName == "node_value")
    detailArr_.push_back(std::move(text));
}

void KnowUseInfoViewController::parserDidEndDocument(NSXMLParser&) {
  // The lists are complete: from here on only the main queue reads them.
  auto me = selfAs<KnowUseInfoViewController>();
  NSObjectX::syncTaskOnMain(this, [me] {
    if (me->loadingView_) me->loadingView_->hideAnimated(false);
    me->initMainView();
  });
}

void KnowUseInfoViewController::parserParseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>&) {
  showLoadFailure();
}

void KnowUseInfoViewController::initMainView() {
  platform::assertMainThread();
  // Titles and details are paired by position, and a surplus on either side is left out: three
  // names and two values make two entries. The zero check also guards the read of detailArr_[0]
  // below.
  const std::size_t n = std::min(tipArr_.size(), detailArr_.size());
  if (n == 0 || !scrollView_) return;
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  auto titleFont = UIFont::systemFontOfSize(14);
  auto textFont = UIFont::systemFontOfSize(10);
  // One height, measured from the first detail text in the title font, serves for all titles.
  heigth_ = VZTools::textHeightWithFont(detailArr_[0], titleFont).height;
  y_ = 20;
  x_ = 30;
  // A margin of 30 on each side: a 375-point screen leaves 315.
  width_ = screen.width - 2 * 30;
  for (std::size_t i = 0; i < n; ++i) {
    // y_ is the running top edge: the first title is at 20 + 12 = 32, each detail starts 10 below
    // its title, and the next title 12 below that detail.
    y_ += 12;
    auto title = std::make_shared<UILabel>(CGRectMake(x_, y_, width_, heigth_));
    title->setFont(titleFont);
    title->setTextColor(UIColorX::color255WithRedGreenBlue(0, 155, 225));
    title->setBackgroundColor(UIColor::clearColor());
    title->setTextAlignment(NSTextAlignmentLeft);
    title->setText(tipArr_[i]);
    scrollView_->addSubview(title);
    y_ += heigth_ + 10;

    const CGSize measured = VZTools::textHeightWithFont(detailArr_[i], textFont);
    // Estimates the wrapped line count from the unwrapped width: the full lines, one for the
    // remainder and one spare for word breaks. A width of 700 in 315 gives floor(2.22 + 2) = 4
    // lines; at 12 points each, with three gaps of 5, the label is 63 high.
    const double lines = std::floor(measured.width / width_ + 2);
    const double height = measured.height * lines + (lines - 1) * 5;
    auto detail = std::make_shared<UILabel>(CGRectMake(x_, y_, width_, height));
    detail->setFont(textFont);
    detail->setTextColor(UIColorX::color255WithRedGreenBlue(90, 90, 90));
    detail->setBackgroundColor(UIColor::clearColor());
    detail->setLineBreakMode(NSLineBreakByWordWrapping);
    // Zero lifts the line limit, so the label's height alone bounds the text.
    detail->setNumberOfLines(0);
    auto paragraph = NSMutableParagraphStyle::make();
    // Must equal the 5 in the height formula above, or the reserved height no longer fits the
    // drawn lines.
    paragraph->setLineSpacing(5);
    detail->setAttributedText(NSAttributedString::make(
        detailArr_[i], {{NSFontAttributeName, textFont},
                        {NSForegroundColorAttributeName, UIColorX::color255WithRedGreenBlue(90, 90, 90)},
                        {NSParagraphStyleAttributeName, paragraph}}));
    scrollView_->addSubview(detail);
    y_ += height;
  }
}
