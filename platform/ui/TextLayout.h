#pragma once
// The text layout beneath labels and text measurement: styled characters are set in lines
// (breaking at line breaks, and, when a width is given, between words or between East Asian
// characters, within a word only when it does not fit alone), and the lines are measured with
// the fonts' glyph advances and line heights.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UIGeometry.h"

class UIFont;

namespace platform::ui {

// A piece of text in one font; `kern` is added after each of its characters. A run of inline
// objects (attachments) sets each character at `objectSize` instead of a glyph: that width, and
// a line at least that high.
struct TextRun {
  std::u32string text;
  std::shared_ptr<UIFont> font;
  CGFloat kern = 0;
  bool isObject = false;
  CGSize objectSize{0, 0};
};

struct TextLayoutOptions {
  CGFloat maxWidth = 0;        // 0 or less: lines are not wrapped
  std::size_t maxLines = 0;    // 0: no limit
  CGFloat lineSpacing = 0;     // added between lines
  bool charWrapping = false;   // break anywhere, not between words
};

struct TextLine {
  std::u32string text;
  CGFloat width = 0;
  CGFloat height = 0;
};

struct TextLayoutResult {
  std::vector<TextLine> lines;
  CGSize size;             // the widest line by the lines' heights and spacing
  bool truncated = false;  // more lines than maxLines
};

TextLayoutResult layoutText(const std::vector<TextRun>& runs, const TextLayoutOptions& options);

// Code points of a text; a malformed sequence or an unpaired surrogate reads as U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);
std::u32string decodeUtf16(std::u16string_view utf16);
std::string encodeUtf8(std::u32string_view text);

}  // namespace platform::ui
