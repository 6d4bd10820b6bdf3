/*
 * Turns HTML into a flat list of blocks and shows them stacked in one column. readPageBlocks
 * parses the text with libxml2 and hands the tree to BlockReader, which gathers text, images and
 * form controls in document order. The view then works from those blocks alone, without the tree.
 * layout computes the frames for a given width, and both sizeThatFits and drawOwnContent call it,
 * so the measured height and the drawn positions agree.
 */
#include "platform/web/WebDocumentView.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/core/Text.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/UIFont.h"
#include "platform/web/AsciiText.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/HTMLNodes.h"

namespace platform::web {

namespace {

using htmlnodes::attribute;
using htmlnodes::hasAttribute;
std::string tagOf(const xmlNode* n) { return htmlnodes::tagName(n); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Each run of white space as one space, none at the start (one at the end stays).
std::string collapseRuns(const std::string& s) {
  std::string out;
  // White space is only noted here and written when the next other character arrives, so a run of
  // any length gives one space: "  a \n b " becomes "a b ". A text of white space alone gives an
  // empty string.
  bool space = false;
  for (char c : s) {
    if (isSpace(c)) {
      space = true;
    } else {
      if (space && !out.empty()) out += ' ';
      space = false;
      out += c;
    }
  }
  if (space && !out.empty()) out += ' ';
  return out;
}

// Gathers the text below a node in document order with a stack of its own; children are pushed in
// reverse so that the first is popped first. No further node is read once 4096 bytes are gathered,
// but the last one is taken whole, so the result can be longer.
std::string textOf(xmlNode* n) {
  std::string out;
  std::vector<xmlNode*> stack{n};
  while (!stack.empty() && out.size() < 4096) {
    xmlNode* x = stack.back();
    stack.pop_back();
    if (x->type == XML_TEXT_NODE && x->content) out += reinterpret_cast<const char*>(x->content);
    std::vector<xmlNode*> children;
    for (xmlNode* c = x->children; c; c = c->next) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return collapseRuns(out);
}

// Looks at the element's own attributes only, not at style sheets. Lower case and the removal of
// white space let "Display : None" match "display:none". Since read does not descend into a hidden
// element, its whole content goes with it.
bool hidden(xmlNode* n) {
  if (hasAttribute(n, "hidden")) return true;
  std::string style = asciiLower(attribute(n, "style"));
  style.erase(std::remove_if(style.begin(), style.end(), [](char c) { return isSpace(c); }), style.end());
  return style.find("display:none") != std::string::npos || style.find("visibility:hidden") != std::string::npos;
}

// Headings and list items are missing here because read handles them by name, to set the kind and
// level of the block they open.
bool isBlockTag(const std::string& t) {
  static const char* const tags[] = {"p",      "div",     "section", "article", "header", "footer", "main",
                                     "nav",    "aside",   "form",    "table",   "tr",     "blockquote", "pre",
                                     "center", "address", "dl",      "dt",      "dd",     "figure", "figcaption",
                                     "ul",     "ol",      "body",    "fieldset", "legend", "hr",    "tbody", "thead"};
  return std::any_of(std::begin(tags), std::end(tags), [&](const char* x) { return t == x; });
}

// These elements are left out with all they contain. The options of a select are read by
// addControl, which does not ask this function.
bool isSkipped(const std::string& t) {
  return t == "head" || t == "script" || t == "style" || t == "template" || t == "noscript" || t == "title" ||
         t == "meta" || t == "link" || t == "option" || t == "iframe";
}

// Reads a width or height attribute. strtod stops at the first character that is no part of a
// number, so "120px" gives 120. 0 stands for no usable size: text without a number, zero, negative
// or infinite values, and percentages such as "50%". Larger values are cut to 10000.
CGFloat dimension(const std::string& v) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !std::isfinite(d) || d <= 0 || (end && *end == '%')) return 0;
  return std::min(d, 10000.0);
}

// Reads the blocks: text gathers in the open block until a block element starts or ends.
class BlockReader {
 public:
  std::vector<PageBlock> blocks;

  // Walks the tree with an explicit stack, so deep nesting does not use up the call stack. An
  // element that is descended into is met twice: on entry, and again through a frame with leaving
  // set, after its children. Closing the open block at both moments keeps the text before, inside
  // and after a block element apart.
  void read(xmlNode* root) {
    struct Frame {
      xmlNode* node;
      bool leaving;
      int link, bold;  // depth counts of the enclosing links and bold elements
      int list;        // the enclosing list: 0 none, -1 a bullet list, n > 0 the next number
    };
    std::vector<Frame> stack{{root, false, 0, 0, 0}};
    // One entry for each list being read, the innermost last: 0 for bullets, otherwise the number
    // of the next item. A bullet list inside a numbered one pushes its own 0, and the outer count
    // goes on where it was once that is popped.
    std::vector<int> listCounters;
    while (!stack.empty() && blocks.size() < kMaxPageBlocks) {
      Frame f = stack.back();
      stack.pop_back();
      xmlNode* n = f.node;
      if (n->type == XML_TEXT_NODE) {
        if (n->content) addText(reinterpret_cast<const char*>(n->content), f.link > 0, f.bold > 0);
        continue;
      }
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string tag = tagOf(n);
      if (f.leaving) {
        // Table cells are not block tags, so they do not close a block on entry, only here when
        // they end.
        if (isBlockTag(tag) || isHeading(tag) || tag == "li" || tag == "td" || tag == "th") closeBlock();
        if (tag == "ul" || tag == "ol") {
          if (!listCounters.empty()) listCounters.pop_back();
        }
        continue;
      }
      // Leaves before a list counter or a leaving frame is pushed, so the pushes and pops of
      // listCounters stay paired.
      if (isSkipped(tag) || hidden(n)) continue;
      int link = f.link, bold = f.bold, list = f.list;
      if (tag == "br") {
        addBreak();
        continue;
      }
      if (tag == "img") {
        // Ends the text gathered so far, so that the image comes after it and not inside it.
        closeBlock();
        PageBlock b;
        b.kind = PageBlock::Kind::Image;
        b.value = collapseRuns(attribute(n, "alt"));
        b.size = {dimension(attribute(n, "width")), dimension(attribute(n, "height"))};
        // Both sizes must be known, because layout reserves the space from these attributes alone;
        // no image data is read.
        if (b.size.width > 0 && b.size.height > 0) blocks.push_back(std::move(b));
        continue;
      }
      if (tag == "input" || tag == "textarea" || tag == "select" || tag == "button") {
        closeBlock();
        // The children are not pushed: addControl reads a button's or text area's content itself,
        // and it would otherwise appear a second time as page text.
        addControl(n, tag);
        continue;
      }
      if (isHeading(tag) || isBlockTag(tag) || tag == "li") {
        // Closing comes before the kind is set, because closeBlock resets open_.
        closeBlock();
        if (isHeading(tag)) {
          open_.kind = PageBlock::Kind::Heading;
          // The digit of the tag is the level: "h3" gives '3' - '0', which is 3.
          open_.level = tag[1] - '0';
        } else if (tag == "li") {
          open_.kind = PageBlock::Kind::ListItem;
          // The item takes the number before the increment: in a fresh numbered list the first
          // item gets 1 and leaves 2 for the next. In a bullet list or outside a list the level is
          // 0, which styledText shows as a bullet.
          open_.level = !listCounters.empty() && listCounters.back() > 0 ? listCounters.back()++ : 0;
        }
      }
      if (tag == "ul") listCounters.push_back(0);
      if (tag == "ol") listCounters.push_back(1);
      if (tag == "td" || tag == "th") addText(" ", false, false);
      if (tag == "a" && hasAttribute(n, "href")) ++link;
      if (tag == "b" || tag == "strong" || tag == "th") ++bold;
      // Pushed below the children, so it is popped after the last of them.
      stack.push_back({n, true, f.link, f.bold, f.list});
      std::vector<xmlNode*> children;
      for (xmlNode* c = n->children; c; c = c->next) children.push_back(c);
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, false, link, bold, list});
    }
    closeBlock();
    // One step can add two blocks, the open text and an image or control, and the last closeBlock
    // may add another, so the list can pass the limit the loop tests.
    if (blocks.size() > kMaxPageBlocks) blocks.resize(kMaxPageBlocks);
  }

 private:
  // The digit test keeps "hr" out, which has the same length and first letter.
  static bool isHeading(const std::string& t) { return t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6'; }

  void addText(const std::string& raw, bool link, bool bold) {
    std::string text = collapseRuns(raw);
    if (text.empty()) return;
    auto& in = open_.inlines;
    // One space between words across elements, none at the start of a line.
    const bool lineStart = in.empty() || (!in.back().text.empty() && in.back().text.back() == '\n');
    if (lineStart && text.front() == ' ') text.erase(0, 1);
    if (!in.empty() && !in.back().text.empty() && in.back().text.back() == ' ' && !text.empty() && text.front() == ' ')
      text.erase(0, 1);
    if (text.empty()) return;
    // Neighbouring text of the same style joins the last inline, so a new one starts only where
    // link or bold changes.
    if (!in.empty() && in.back().link == link && in.back().bold == bold) in.back().text += text;
    else in.push_back({text, link, bold});
  }

  void addBreak() {
    auto& in = open_.inlines;
    // A space right before a break would only trail at the end of its line.
    if (!in.empty() && !in.back().text.empty() && in.back().text.back() == ' ') in.back().text.pop_back();
    in.push_back({"\n", false, false});
  }

  // Finishes the open block and starts a plain one, so a heading's or list item's kind does not
  // carry over. A block left without text is dropped, which lets read call this at every block
  // edge without making empty blocks.
  void closeBlock() {
    auto& in = open_.inlines;
    // Trailing spaces and breaks go.
    while (!in.empty()) {
      // With the inlines "Hi " and "\n", the break empties and is removed, then "Hi " becomes "Hi"
      // and ends the loop.
      auto& t = in.back().text;
      while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
      if (!t.empty()) break;
      in.pop_back();
    }
    if (!in.empty()) blocks.push_back(open_);
    open_ = PageBlock{};
  }

  void addControl(xmlNode* n, const std::string& tag) {
    PageBlock b;
    const std::string type = asciiLower(attribute(n, "type"));
    if (tag == "input") {
      // A hidden input adds no block, though read has already closed the text before it.
      if (type == "hidden") return;
      if (type == "submit" || type == "button" || type == "reset" || type == "image") {
        b.kind = PageBlock::Kind::Button;
        b.value = attribute(n, "value");
        if (b.value.empty()) b.value = type == "reset" ? "Reset" : "Submit";
      } else if (type == "checkbox" || type == "radio") {
        b.kind = PageBlock::Kind::Checkbox;
        b.checked = hasAttribute(n, "checked");
        b.value = collapseRuns(attribute(n, "value"));
      } else {
        // Other types, and a missing type, end up here as a text field.
        b.kind = PageBlock::Kind::Field;
        b.secure = type == "password";
        b.value = attribute(n, "value");
        if (b.value.empty()) {
          b.value = attribute(n, "placeholder");
          // The flag makes drawing use grey and makes text() show the words themselves, even in a
          // password field.
          b.placeholder = true;
        }
      }
    } else if (tag == "button") {
      b.kind = PageBlock::Kind::Button;
      b.value = textOf(n);
    } else if (tag == "textarea") {
      b.kind = PageBlock::Kind::Field;
      b.value = textOf(n);
      if (b.value.empty()) {
        b.value = attribute(n, "placeholder");
        b.placeholder = true;
      }
    } else {
      b.kind = PageBlock::Kind::Field;
      xmlNode* chosen = nullptr;
      for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || tagOf(c) != "option") continue;
        // The first option stands until a selected one is met, and the first selected one ends the
        // search: with A, B selected and C, the field shows B.
        if (!chosen || hasAttribute(c, "selected")) chosen = c;
        if (hasAttribute(c, "selected")) break;
      }
      if (chosen) b.value = textOf(chosen) + " \u25BE";
    }
    blocks.push_back(std::move(b));
  }

  PageBlock open_;
};

using htmlnodes::DocFree;

const std::shared_ptr<UIColor>& linkColor() {
  static const auto c = UIColor::colorWithRedGreenBlueAlpha(0, 0, 0.93, 1);
  return c;
}

std::shared_ptr<UIFont> fontFor(const PageBlock& b, bool bold) {
  static const CGFloat headings[] = {24, 20, 18, 16, 14, 13};
  if (b.kind == PageBlock::Kind::Heading)
    return UIFont::boldSystemFontOfSize(headings[std::clamp(b.level, 1, 6) - 1]);
  return bold ? UIFont::boldSystemFontOfSize(WebDocumentView::kBodyTextSize)
              : UIFont::systemFontOfSize(WebDocumentView::kBodyTextSize);
}

// The block's text as styled characters (list items with their bullet or number).
std::vector<platform::ui::StyledCharacter> styledText(const PageBlock& b) {
  std::vector<platform::ui::StyledCharacter> out;
  auto black = UIColor::blackColor();
  if (b.kind == PageBlock::Kind::ListItem) {
    // Level 3 gives "3. ", level 0 a bullet. The mark is in the regular font even when the item's
    // text is bold.
    const std::string mark = b.level > 0 ? std::to_string(b.level) + ". " : "\u2022 ";
    out = platform::ui::styledCharacters(mark, fontFor(b, false), black);
  }
  for (const auto& i : b.inlines) {
    auto chars = platform::ui::styledCharacters(i.text, fontFor(b, i.bold), i.link ? linkColor() : black);
    for (auto& c : chars) c.underline = i.link;
    out.insert(out.end(), chars.begin(), chars.end());
  }
  return out;
}

constexpr CGFloat kFieldHeight = 30;
constexpr CGFloat kBlockGap = 8;

}  // namespace

std::string PageBlock::text() const {
  // Text blocks come from their inlines, with line breaks turned into spaces so that the result is
  // a single line. The other kinds have no inlines and answer with value.
  if (!inlines.empty()) {
    std::string s;
    for (const auto& i : inlines) s += i.text;
    for (char& c : s)
      if (c == '\n') c = ' ';
    return s;
  }
  if (kind == Kind::Field && secure && !placeholder) {
    std::string dots;
    // One dot for each decoded character, not each byte, so a letter of two bytes in UTF-8 still
    // gives one dot.
    for (std::size_t k = 0, n = platform::ui::decodeUtf8(value).size(); k < n; ++k) dots += "\u2022";
    return dots;
  }
  return value;
}

std::vector<PageBlock> readPageBlocks(const std::string& html) {
  if (html.empty() || html.size() > HTMLDocument::kMaxBytes) return {};
  static std::once_flag init;
  // libxml2's global state has to be set up before threads parse at the same time; call_once does
  // it once for the process.
  std::call_once(init, [] { xmlInitParser(); });
  // Broken markup is repaired rather than refused, parser messages are kept off standard error,
  // and the parser may not use the network.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  std::unique_ptr<xmlDoc, DocFree> tree(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
  if (!tree) return {};
  xmlNode* root = xmlDocGetRootElement(tree.get());
  if (!root) return {};
  BlockReader reader;
  reader.read(root);
  // reader.blocks is a member, not a local variable, so without the move the list would be copied.
  // The blocks own their strings and outlive the tree freed here.
  return std::move(reader.blocks);
}

// ---- the view

WebDocumentView::WebDocumentView(std::vector<PageBlock> blocks) : blocks_(std::move(blocks)) {
  setBackgroundColor(UIColor::whiteColor());
  setDefaultUserInteraction(false);
}

std::vector<std::string> WebDocumentView::shownTexts() const {
  std::vector<std::string> out;
  for (const auto& b : blocks_)
    if (auto t = b.text(); !t.empty()) out.push_back(t);
  return out;
}

std::vector<WebDocumentView::Placed> WebDocumentView::layout(CGFloat width, CGFloat* height) const {
  std::vector<Placed> out;
  // A view narrower than its two margins gets a width of 0, not a negative one.
  const CGFloat inner = std::max<CGFloat>(0, width - 2 * kMargin);
  CGFloat y = kMargin;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const PageBlock& b = blocks_[i];
    CGSize size;
    switch (b.kind) {
      case PageBlock::Kind::Image: {
        // Images shrink to fit and are never enlarged: 600 by 300 in an inner width of 300 has a
        // scale of 0.5 and takes 300 by 150.
        const CGFloat scale = b.size.width > inner && b.size.width > 0 ? inner / b.size.width : 1;
        size = {b.size.width * scale, b.size.height * scale};
        break;
      }
      case PageBlock::Kind::Field: size = {std::min<CGFloat>(inner, 300), kFieldHeight}; break;
      case PageBlock::Kind::Button: {
        // The 24 added points leave room at the sides of the title; a button wider than the column
        // is cut to it.
        const CGFloat w = UIFont::systemFontOfSize(kBodyTextSize)->widthOfText(b.value) + 24;
        size = {std::min(inner, std::ceil(w)), kFieldHeight};
        break;
      }
      case PageBlock::Kind::Checkbox: size = {std::min<CGFloat>(inner, 20), 20}; break;
      default: {
        platform::ui::TextLayoutOptions o;
        o.maxWidth = inner;
        size = platform::ui::layoutText(platform::ui::textRunsOf(styledText(b)), o).size;
        // The frame takes the full column, not the measured width, so drawing wraps the text at
        // the width it was measured with.
        size.width = inner;
        break;
      }
    }
    out.push_back({CGRectMake(kMargin, y, size.width, std::ceil(size.height)), i});
    // Two blocks of height 30 start at kMargin and kMargin + 38. y ends at kMargin + 76, and the
    // height takes off the last gap and adds the lower margin: 68 plus two margins.
    y += std::ceil(size.height) + kBlockGap;
  }
  *height = blocks_.empty() ? 0 : y - kBlockGap + kMargin;
  return out;
}

CGSize WebDocumentView::sizeThatFits(CGSize size) const {
  CGFloat height = 0;
  // Only the proposed width matters; when it is zero or negative the current width of the view
  // stands in.
  layout(size.width > 0 ? size.width : bounds().size.width, &height);
  return {size.width > 0 ? size.width : bounds().size.width, height};
}

void WebDocumentView::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGFloat height = 0;
  const CGRect clipBox = ctx->getClipBoundingBox();
  // The whole page is laid out at each drawing, as a block's position depends on the heights of
  // those before it. The height itself is not used here, but layout writes through the pointer, so
  // it must not be null.
  for (const auto& placed : layout(bounds().size.width, &height)) {
    // Only what can be seen is set.
    if (!CGRectIntersectsRect(placed.frame, CGRectInset(clipBox, -1, -1))) continue;
    const PageBlock& b = blocks_[placed.block];
    const CGRect f = placed.frame;
    auto body = UIFont::systemFontOfSize(kBodyTextSize);
    platform::ui::TextDrawingOptions options;
    options.vertical = platform::ui::TextVerticalPlacement::Top;
    options.lineBreakMode = NSLineBreakByWordWrapping;
    switch (b.kind) {
      case PageBlock::Kind::Image:
        ctx->saveGState();
        ctx->setFillColor(0.9, 0.9, 0.9, 1);
        ctx->fillRect(f);
        ctx->setStrokeColor(0.7, 0.7, 0.7, 1);
        // The line is centred on its path, so moving the path in by half a point keeps a line one
        // point wide inside the frame.
        ctx->strokeRect(CGRectInset(f, 0.5, 0.5));
        ctx->restoreGState();
        if (!b.value.empty()) {
          options.alignment = NSTextAlignmentCenter;
          options.vertical = platform::ui::TextVerticalPlacement::Centre;
          options.lineBreakMode = NSLineBreakByTruncatingTail;
          platform::ui::drawText(platform::ui::styledCharacters(b.value, UIFont::systemFontOfSize(12), UIColor::darkGrayColor()),
                                 CGRectInset(f, 4, 0), 1, options);
        }
        break;
      case PageBlock::Kind::Field:
      case PageBlock::Kind::Button: {
        const bool button = b.kind == PageBlock::Kind::Button;
        ctx->saveGState();
        ctx->beginPath();
        ctx->addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectInset(f, 0.5, 0.5), button ? 6 : 3));
        ctx->setFillColor(button ? 0.94 : 1, button ? 0.94 : 1, button ? 0.94 : 1, 1);
        ctx->fillPath();
        // Filling uses up the current path, so the outline has to be added again for the stroke.
        ctx->beginPath();
        ctx->addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectInset(f, 0.5, 0.5), button ? 6 : 3));
        ctx->setStrokeColor(0.6, 0.6, 0.6, 1);
        ctx->strokePath();
        ctx->restoreGState();
        options.alignment = button ? NSTextAlignmentCenter : NSTextAlignmentLeft;
        options.vertical = platform::ui::TextVerticalPlacement::Centre;
        options.lineBreakMode = NSLineBreakByTruncatingTail;
        auto color = b.placeholder ? UIColor::colorWithWhiteAlpha(0.7, 1) : UIColor::blackColor();
        // Goes through text(), not value, so a password is drawn as dots.
        platform::ui::drawText(platform::ui::styledCharacters(b.text(), body, color), CGRectInset(f, 6, 0), 1, options);
        break;
      }
      case PageBlock::Kind::Checkbox:
        ctx->saveGState();
        ctx->setStrokeColor(0.5, 0.5, 0.5, 1);
        ctx->strokeRect(CGRectInset(CGRectMake(f.origin.x, f.origin.y, 16, 16), 0.5, 0.5));
        if (b.checked) {
          ctx->setFillColor(0.2, 0.2, 0.2, 1);
          // The mark of 8 points sits 4 points in from each side of the box of 16, which centres
          // it.
          ctx->fillRect(CGRectMake(f.origin.x + 4, f.origin.y + 4, 8, 8));
        }
        ctx->restoreGState();
        break;
      default:
        platform::ui::drawText(styledText(b), f, 0, options);
        break;
    }
  }
}

void WebDocumentView::describeDetails(std::string& out) const {
  // The texts shown, in order (a long page is cut).
  constexpr std::size_t kShown = 240;
  std::string all;
  for (const auto& t : shownTexts()) {
    if (!all.empty()) all += " | ";
    all += t;
    if (all.size() > kShown) break;
  }
  // The cut is made on decoded characters, so it cannot split one that takes several bytes in
  // UTF-8.
  const auto chars = platform::ui::decodeUtf8(all);
  if (chars.size() > kShown) all = platform::ui::encodeUtf8(chars.substr(0, kShown)) + "\u2026";
  if (!all.empty()) out += "; text = " + UIDescriptionQuote(all);
}

}  // namespace platform::web
