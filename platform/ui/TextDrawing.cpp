/*
 * Turns text into a list of characters that each carry their own style, has the list broken into
 * lines, and paints those lines into the current graphics context. On the full path through
 * drawText, textRunsOf groups the characters for layoutText, which returns lines of bare code
 * points, and drawTextLines gives them their styles back by walking the original list in step. The
 * layout and the list handed to drawTextLines must therefore come from the same text in the same
 * order. Within a line, backgrounds go down first, then the shadow, the glyphs and images, and the
 * underlines.
 */
#include "platform/ui/TextDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Text.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {
constexpr char32_t kEllipsis = U'\u2026';

// For a character with a font, or an attachment, this is the same sum layoutText uses, so widths
// measured while drawing agree with the layout. Without a font only the kern counts.
CGFloat advanceOf(const StyledCharacter& s) {
  if (s.attachment) return s.attachment->measuredSize().width + s.kern;
  return (s.font ? s.font->advanceOfCharacter(s.c) : 0) + s.kern;
}

// Compares pointers, so equal fonts held in two objects count as different, which merely splits a
// run. Kern and background are left out because glyphs get explicit positions and backgrounds are
// filled per character.
bool sameStyle(const StyledCharacter& a, const StyledCharacter& b) {
  return a.font == b.font && a.color == b.color;
}

// A y in user space moved to the nearest device pixel row (when the space is not turned).
CGFloat snapToPixel(const CGContext& ctx, CGFloat y) {
  const CGAffineTransform t = ctx.getCTM();
  // At a vertical scale of 2 with no offset, y = 10.3 becomes 20.6 device pixels, rounds to 21 and
  // comes back as 10.5. A zero scale would divide by zero, so y is returned as it is.
  if (t.b != 0 || t.c != 0 || t.d == 0 || !std::isfinite(y)) return y;
  return (std::round(t.d * y + t.ty) - t.ty) / t.d;
}
}  // namespace

std::vector<StyledCharacter> styledCharacters(std::string_view utf8, const std::shared_ptr<UIFont>& font,
                                              const std::shared_ptr<UIColor>& color) {
  std::vector<StyledCharacter> out;
  for (char32_t c : decodeUtf8(utf8)) {
    StyledCharacter s;
    s.c = c;
    s.font = font;
    s.color = color;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<StyledCharacter> styledCharacters(const NSAttributedString& text, const std::shared_ptr<UIFont>& font,
                                              const std::shared_ptr<UIColor>& color) {
  std::vector<StyledCharacter> out;
  // Run ranges count UTF-16 units, so the string is converted once and sliced by those ranges. A
  // surrogate pair takes two units but becomes one styled character. A run's location must not lie
  // past the end, since substr throws there.
  const std::u16string units = platform::text::toUtf16(text.string());
  for (const auto& run : text.runs()) {
    StyledCharacter style;
    style.font = font;
    style.color = color;
    const auto& a = run.attributes;
    if (auto it = a.find(NSFontAttributeName); it != a.end())
      if (auto f = cast<UIFont>(it->second)) style.font = f;
    if (auto it = a.find(NSForegroundColorAttributeName); it != a.end())
      if (auto c = cast<UIColor>(it->second)) style.color = c;
    if (auto it = a.find(NSBackgroundColorAttributeName); it != a.end()) style.background = cast<UIColor>(it->second);
    if (auto it = a.find(NSUnderlineStyleAttributeName); it != a.end()) style.underline = platform::doubleValue(it->second) != 0;
    if (auto it = a.find(NSKernAttributeName); it != a.end()) style.kern = platform::doubleValue(it->second);
    if (auto it = a.find(NSAttachmentAttributeName); it != a.end()) style.attachment = cast<NSTextAttachment>(it->second);
    // A NaN or infinite kern would spread into the line's width and the position of every
    // character after it.
    if (!std::isfinite(style.kern)) style.kern = 0;
    for (char32_t c : decodeUtf16(std::u16string_view(units).substr(run.range.location, run.range.length))) {
      style.c = c;
      out.push_back(style);
    }
  }
  return out;
}

std::vector<TextRun> textRunsOf(const std::vector<StyledCharacter>& text) {
  std::vector<TextRun> runs;
  for (const auto& s : text) {
    const bool object = s.attachment != nullptr;
    // An attachment starts a run even straight after another one, because a TextRun holds a single
    // objectSize: two images in a row give two runs.
    if (runs.empty() || runs.back().font != s.font || runs.back().kern != s.kern || runs.back().isObject != object ||
        object) {
      TextRun r;
      r.font = s.font;
      r.kern = s.kern;
      r.isObject = object;
      if (object) r.objectSize = s.attachment->measuredSize();
      runs.push_back(std::move(r));
    }
    runs.back().text.push_back(s.c);
  }
  return runs;
}

void drawTextLines(const TextLayoutResult& layout, const std::vector<StyledCharacter>& text, const CGRect& rect,
                   const TextDrawingOptions& options) {
  auto ctx = UIGraphicsGetCurrentContext();
  // The fallback style further down reads text.front(), which needs a text that is not empty.
  if (!ctx || layout.lines.empty() || text.empty()) return;
  for (double v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})
    if (!std::isfinite(v)) return;
  const bool truncates = options.lineBreakMode == NSLineBreakByTruncatingTail ||
                         options.lineBreakMode == NSLineBreakByTruncatingMiddle ||
                         options.lineBreakMode == NSLineBreakByTruncatingHead;
  CGFloat heights = 0;
  for (const auto& line : layout.lines) heights += line.height;
  const std::size_t n = layout.lines.size();
  // The layout result does not store its line spacing, so it is worked back from the total: three
  // lines of 20 in a height of 68 give (68 - 60) / 2 = 4.
  const CGFloat spacing = n > 1 ? (layout.size.height - heights) / static_cast<CGFloat>(n - 1) : 0;
  CGFloat y = rect.origin.y;
  // A block taller than the rectangle gets a negative offset and sticks out at both ends: 25 in a
  // height of 20 starts at floor(-2.5) = -3.
  if (options.vertical == TextVerticalPlacement::Centre) y += std::floor((rect.size.height - layout.size.height) / 2);

  // Position in the styled text, kept across lines and moved only forward, so repeated letters
  // pair up with the right styles.
  std::size_t next = 0;
  for (std::size_t li = 0; li < n; ++li) {
    const TextLine& line = layout.lines[li];
    // The line's characters with their styles: the text's in order (a line leaves out the
    // breaks and the spaces it was cut at).
    std::vector<StyledCharacter> chars;
    for (char32_t c : line.text) {
      while (next < text.size() && text[next].c != c) ++next;
      if (next < text.size()) {
        chars.push_back(text[next++]);
      } else {
        // The styled text has run out, so the character borrows the style before it. The
        // attachment is dropped, or the character would be drawn as a second copy of that image.
        StyledCharacter s = chars.empty() ? text.front() : chars.back();
        s.c = c;
        s.attachment.reset();
        chars.push_back(std::move(s));
      }
    }
    std::vector<CGFloat> advances;
    // Measured again because the layout's own line width is capped at its maximum width and would
    // hide an overflow.
    CGFloat width = 0;
    for (const auto& s : chars) {
      advances.push_back(advanceOf(s));
      width += advances.back();
    }
    const bool cutHere = li + 1 == n && layout.truncated;
    // The 0.01 keeps rounding in the summed advances from cutting text that just fits. When the
    // layout dropped lines, the last line gets its ellipsis even if it fits.
    if (truncates && !chars.empty() && (width > rect.size.width + 0.01 || cutHere)) {
      // The ellipsis takes the style of the line's last character before the cut, underline and
      // background included.
      StyledCharacter ellipsis = chars.back();
      ellipsis.c = kEllipsis;
      ellipsis.attachment.reset();
      ellipsis.kern = 0;
      const CGFloat e = advanceOf(ellipsis);
      // With a width of 100, an ellipsis of 12 and eleven characters of 10, three are removed: 80
      // + 12 fits where 90 + 12 does not. If not even the ellipsis fits, it ends up alone on the
      // line.
      while (!chars.empty() && width + e > rect.size.width + 0.01) {
        width -= advances.back();
        advances.pop_back();
        chars.pop_back();
      }
      // Spaces left at the cut go too, so the ellipsis sits right against the last visible
      // character.
      while (!chars.empty() && (chars.back().c == U' ' || chars.back().c == 0x3000)) {
        width -= advances.back();
        advances.pop_back();
        chars.pop_back();
      }
      chars.push_back(ellipsis);
      advances.push_back(e);
      width += e;
    }
    CGFloat x = rect.origin.x;
    if (options.alignment == NSTextAlignmentCenter) x += (rect.size.width - width) / 2;
    else if (options.alignment == NSTextAlignmentRight) x += rect.size.width - width;
    // The baseline: the tallest font of the line, centred in the line's height.
    CGFloat ascender = 0, fontHeight = 0;
    // With a line height of 30, an ascender of 15 and a font height of 20, the baseline is 15 + 5
    // = 20 below the line's top. A line of attachments alone leaves both values at 0, which puts
    // the baseline at mid-height.
    for (const auto& s : chars) {
      if (s.attachment || !s.font) continue;
      ascender = std::max(ascender, s.font->ascender());
      fontHeight = std::max(fontHeight, s.font->lineHeight());
    }
    const CGFloat baseline = snapToPixel(*ctx, y + ascender + (line.height - fontHeight) / 2);
    std::vector<CGPoint> positions;
    CGFloat pen = x;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      positions.push_back({pen, baseline});
      pen += advances[i];
    }
    // Backgrounds, then the shadow, the glyphs and the underlines, run by run of one style.
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // The whole line's backgrounds are filled before any glyph, so none covers a neighbour's
      // glyph that reaches past its own advance.
      if (!chars[i].background) continue;
      ctx->saveGState();
      ctx->setFillColorWithColor(chars[i].background);
      ctx->fillRect(CGRectMake(positions[i].x, y, advances[i], line.height));
      ctx->restoreGState();
    }
    // Calls back with half-open ranges: red, red, blue gives (0, 2) and (2, 3). An attachment gets
    // a range of its own, and an empty line gives no call. The end test comes first so that chars
    // is not read past its end.
    auto glyphRuns = [&](const std::function<void(std::size_t, std::size_t)>& each) {
      std::size_t start = 0;
      for (std::size_t i = 1; i <= chars.size(); ++i)
        if (i == chars.size() || !sameStyle(chars[i], chars[start]) || chars[i].attachment || chars[start].attachment) {
          each(start, i);
          start = i;
        }
    };
    std::u32string glyphs;
    // Attachments keep a placeholder here so that an index means the same character in glyphs,
    // chars and positions.
    for (const auto& s : chars) glyphs.push_back(s.attachment ? U'\uFFFC' : s.c);
    if (options.shadowColor) {
      ctx->saveGState();
      ctx->translateCTM(options.shadowOffset.width, options.shadowOffset.height);
      ctx->setFillColorWithColor(options.shadowColor);
      glyphRuns([&](std::size_t a, std::size_t b) {
        if (chars[a].font)
          ctx->showCharactersAtPositions(*chars[a].font, std::u32string_view(glyphs).substr(a, b - a), &positions[a]);
      });
      ctx->restoreGState();
    }
    glyphRuns([&](std::size_t a, std::size_t b) {
      const StyledCharacter& s = chars[a];
      if (s.attachment) {
        const auto image = s.attachment->image();
        const CGSize size = s.attachment->measuredSize();
        const CGRect bounds = s.attachment->bounds();
        // The image's bottom edge rests on the baseline, shifted by the bounds' origin: with a
        // baseline of 20, a height of 16 and an origin y of -4, it spans 8 to 24.
        if (image) image->drawInRect(CGRectMake(positions[a].x, baseline - size.height - bounds.origin.y, size.width, size.height));
        return;
      }
      if (!s.font || !s.color) return;
      ctx->saveGState();
      ctx->setFillColorWithColor(s.color);
      ctx->showCharactersAtPositions(*s.font, std::u32string_view(glyphs).substr(a, b - a), &positions[a]);
      ctx->restoreGState();
    });
    // Underlines, one stroke for each stretch of underlined characters of one colour and font.
    for (std::size_t i = 0; i < chars.size();) {
      const StyledCharacter& s = chars[i];
      std::size_t j = i + 1;
      if (!s.underline || !s.font || !s.color) {
        i = j;
        continue;
      }
      while (j < chars.size() && chars[j].underline && sameStyle(chars[j], s)) ++j;
      const CGFloat width = positions[j - 1].x + advances[j - 1] - positions[i].x;
      // Whole device pixels thick, on a pixel row.
      const CGAffineTransform t = ctx->getCTM();
      // The height of one device pixel in user space, 0.5 at a scale of 2. The lower bound avoids
      // dividing by zero.
      const CGFloat pixel = 1 / std::max<CGFloat>(1e-6, std::hypot(t.c, t.d));
      // At least one pixel: a 17 point font at a scale of 2 gives 1.0625 / 0.5 = 2.125, rounded to
      // 2 pixels, or 1 unit.
      const CGFloat thickness = std::max<CGFloat>(1, std::round(s.font->pointSize() / 16 / pixel)) * pixel;
      const CGFloat top = snapToPixel(*ctx, baseline + s.font->pointSize() * 0.12);
      ctx->saveGState();
      ctx->setFillColorWithColor(s.color);
      ctx->fillRect(CGRectMake(positions[i].x, top, width, thickness));
      ctx->restoreGState();
      i = j;
    }
    y += line.height + spacing;
  }
}

CGSize drawText(const std::vector<StyledCharacter>& text, const CGRect& rect, std::size_t maxLines,
                const TextDrawingOptions& options) {
  if (text.empty()) return CGSizeZero;
  TextLayoutOptions o;
  // A single line is laid out without a width limit, so drawTextLines sees its full width and can
  // cut it at a character. Wrapping would already have dropped whole words. The returned size is
  // the layout's, so it may be wider than the rectangle.
  if (maxLines != 1 && rect.size.width > 0) o.maxWidth = rect.size.width;
  o.maxLines = maxLines;
  o.charWrapping = options.lineBreakMode == NSLineBreakByCharWrapping;
  const TextLayoutResult layout = layoutText(textRunsOf(text), o);
  drawTextLines(layout, text, rect, options);
  return layout.size;
}

}  // namespace platform::ui
