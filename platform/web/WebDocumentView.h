#pragma once
// What a web view shows of the page it loaded: the page's visible content read from its HTML as
// a plain run of blocks (headings, paragraphs, list items, images at their size, form fields
// and buttons as boxes with their value), set one under the other at the view's width and
// scrolled with the web view's scroll view. Styles and scripts' changes are not followed: the
// blocks are the page as it arrived.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform::web {

// A stretch of a block's text.
struct PageInline {
  std::string text;  // white space collapsed; "\n" for a line break
  bool link = false;
  bool bold = false;
};

struct PageBlock {
  enum class Kind { Heading, Paragraph, ListItem, Image, Field, Button, Checkbox };
  Kind kind = Kind::Paragraph;
  int level = 0;  // a heading's level (1 to 6); a list item's number in an ordered list (0: a bullet)
  std::vector<PageInline> inlines;  // the text of headings, paragraphs and list items
  std::string value;                // a field's value (or its placeholder), a button's title, an image's text
  bool placeholder = false;         // the field shows its placeholder
  bool secure = false;              // a password field
  bool checked = false;             // a checkbox or radio button
  CGSize size;                      // an image's size from its attributes (0: not given)
  // The block's text as one line.
  std::string text() const;
};

// The page's blocks, in document order; at most kMaxBlocks of them.
inline constexpr std::size_t kMaxPageBlocks = 4096;
std::vector<PageBlock> readPageBlocks(const std::string& html);

// The view a web view's scroll view holds for a page: it lays out its blocks at its width.
class WebDocumentView : public UIView {
  VELNORIA_OBJECT(WebDocumentView, UIView)
 public:
  static constexpr CGFloat kMargin = 8;
  static constexpr CGFloat kBodyTextSize = 16;

  explicit WebDocumentView(std::vector<PageBlock> blocks);
  const std::vector<PageBlock>& blocks() const { return blocks_; }
  // The texts it shows, in order, one for each block that has one.
  std::vector<std::string> shownTexts() const;

  // The blocks set at the width: as tall as they need.
  CGSize sizeThatFits(CGSize size) const override;

 protected:
  void describeDetails(std::string& out) const override;
  void drawOwnContent(const CGRect& rect) override;

 private:
  struct Placed {
    CGRect frame;
    std::size_t block;
  };
  std::vector<Placed> layout(CGFloat width, CGFloat* height) const;
  std::vector<PageBlock> blocks_;
};

}  // namespace platform::web
