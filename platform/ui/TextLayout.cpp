#include "platform/ui/TextLayout.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {

std::u32string decodeUtf16(std::u16string_view u) {
  std::u32string out;
  out.reserve(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

std::u32string decodeUtf8(std::string_view utf8) { return decodeUtf16(platform::text::toUtf16(utf8)); }

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

struct Item {
  char32_t c;
  CGFloat advance;
  CGFloat lineHeight;
};

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x00A0; }
// Characters a line may break before or after (East Asian scripts set without spaces).
bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

class LineBuilder {
 public:
  LineBuilder(const TextLayoutOptions& o, TextLayoutResult& r) : o_(o), r_(r) {}

  // Lays out one paragraph (no line breaks inside); `emptyHeight` is its height when empty.
  // Returns false once the line limit is reached.
  bool paragraph(const std::vector<Item>& items, CGFloat emptyHeight) {
    if (items.empty()) return emit(items, 0, 0, emptyHeight);
    const bool wrap = o_.maxWidth > 0;
    std::size_t start = 0;
    while (start < items.size()) {
      std::size_t end = items.size();
      if (wrap) end = fitEnd(items, start);
      if (!emit(items, start, end, emptyHeight)) return false;
      start = end;
      // A line that broke at spaces does not carry them to the next line.
      while (start < items.size() && isSpace(items[start].c)) ++start;
    }
    return true;
  }

 private:
  // The end of the line starting at `start`: as many items as fit, broken at the last break
  // opportunity; at least one item so that a line always advances.
  std::size_t fitEnd(const std::vector<Item>& items, std::size_t start) const {
    CGFloat width = 0;
    std::size_t lastBreak = start;  // a break before index lastBreak is allowed (when > start)
    for (std::size_t i = start; i < items.size(); ++i) {
      const Item& it = items[i];
      if (i > start && (o_.charWrapping || isWide(it.c) || isWide(items[i - 1].c) || isSpace(items[i - 1].c)))
        lastBreak = i;
      // Spaces may hang past the edge: they never force a break on their own.
      if (!isSpace(it.c) && width + it.advance > o_.maxWidth + 1e-9 && i > start)
        return lastBreak > start ? lastBreak : i;
      width += it.advance;
    }
    return items.size();
  }

  bool emit(const std::vector<Item>& items, std::size_t begin, std::size_t end, CGFloat emptyHeight) {
    if (o_.maxLines > 0 && r_.lines.size() >= o_.maxLines) {
      r_.truncated = true;
      return false;
    }
    TextLine line;
    CGFloat width = 0, trailing = 0;
    for (std::size_t i = begin; i < end; ++i) {
      line.text.push_back(items[i].c);
      line.height = std::max(line.height, items[i].lineHeight);
      width += items[i].advance;
      trailing = isSpace(items[i].c) ? trailing + items[i].advance : 0;
    }
    // A wrapped line does not count (or show) the spaces it ends with.
    const bool wrapped = o_.maxWidth > 0 && end < items.size();
    line.width = wrapped ? width - trailing : width;
    if (wrapped)
      while (!line.text.empty() && isSpace(line.text.back())) line.text.pop_back();
    if (o_.maxWidth > 0) line.width = std::min(line.width, std::max<CGFloat>(o_.maxWidth, 0));
    if (line.height == 0) line.height = emptyHeight;
    r_.lines.push_back(std::move(line));
    return true;
  }

  const TextLayoutOptions& o_;
  TextLayoutResult& r_;
};

}  // namespace

TextLayoutResult layoutText(const std::vector<TextRun>& runs, const TextLayoutOptions& options) {
  TextLayoutResult result;
  std::vector<Item> items;
  CGFloat lastHeight = 0;
  bool any = false;
  for (const TextRun& run : runs) any = any || !run.text.empty();
  if (!any) return result;

  LineBuilder builder(options, result);
  bool more = true;
  for (std::size_t r = 0; r < runs.size() && more; ++r) {
    const TextRun& run = runs[r];
    auto font = run.font ? run.font : UIFont::systemFontOfSize(UIFont::kDefaultTextSize);
    const CGFloat lineHeight = font->lineHeight();
    for (std::size_t i = 0; i < run.text.size() && more; ++i) {
      char32_t c = run.text[i];
      lastHeight = lineHeight;
      if (isLineBreak(c)) {
        // "\r\n" is one break.
        if (c == U'\r' && i + 1 < run.text.size() && run.text[i + 1] == U'\n') ++i;
        more = builder.paragraph(items, lineHeight);
        items.clear();
        continue;
      }
      if (run.isObject) {
        items.push_back({c, run.objectSize.width + run.kern, std::max(lineHeight, run.objectSize.height)});
        continue;
      }
      items.push_back({c, font->advanceOfCharacter(c) + run.kern, lineHeight});
    }
  }
  if (more) builder.paragraph(items, lastHeight);

  CGFloat width = 0, height = 0;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    width = std::max(width, result.lines[i].width);
    height += result.lines[i].height;
    if (i > 0) height += options.lineSpacing;
  }
  result.size = CGSizeMake(width, height);
  return result;
}

}  // namespace platform::ui
