#include "sandbox/ShownText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "masking/Secrets.h"
#include "sandbox/WordBytes.h"

namespace sandbox {

namespace {

constexpr char kEscapeDigits[] = "0123456789ABCDEF";

// The bytes that go as they are, looked up one a byte: printable ASCII but the backslash on one
// line; in a text of lines the line end too, and the backslash. Every other byte below 0x80 is a
// control character (C0, DEL), or a backslash shown as "\\" so that no text shows as an escape.
using AsIs = std::array<bool, 256>;
constexpr AsIs kInLine = [] {
  AsIs asIs{};
  for (int c = 0x20; c < 0x7F; ++c) asIs[c] = c != '\\';
  return asIs;
}();
constexpr AsIs kInLines = [] {
  AsIs asIs = kInLine;
  asIs['\n'] = true;
  asIs['\\'] = true;
  return asIs;
}();

void appendByteEscape(std::string& out, unsigned char byte) {
  const char escape[] = {'\\', 'x', kEscapeDigits[byte >> 4], kEscapeDigits[byte & 0xF]};
  out.append(escape, sizeof escape);
}

void appendCharacterEscape(std::string& out, char32_t c) {
  const char escape[] = {'\\', 'u', kEscapeDigits[(c >> 12) & 0xF], kEscapeDigits[(c >> 8) & 0xF], kEscapeDigits[(c >> 4) & 0xF], kEscapeDigits[c & 0xF]};
  out.append(escape, sizeof escape);
}

// The control character that the UTF-8 character of `length` bytes at `at` is (a C1 control,
// U+0080-U+009F, or a bidirectional one, U+202A-U+202E and U+2066-U+2069), or 0 for any other.
char32_t controlAt(std::string_view bytes, std::size_t at, std::size_t length) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (length == 2) return first == 0xC2 && second < 0xA0 ? second : 0;
  if (length != 3 || first != 0xE2) return 0;
  const auto third = static_cast<unsigned char>(bytes[at + 2]);
  if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9))
    return 0x2000 | ((second & 0x3F) << 6) | (third & 0x3F);
  return 0;
}

// Where the printable ASCII without a backslash from `i` ends (the first byte below 0x20, DEL, a
// backslash or of 0x80 and above, or `end`), looked at many bytes at a time: a log's lines are
// mostly that.
std::size_t printableUntil(std::string_view bytes, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // As signed bytes, those of 0x80 and above are below 0x20 too.
    const int other = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)), _mm_cmpeq_epi8(v, backslash)));
    if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(other)));
  }
#endif
  for (; i + 8 <= end; i += 8) {
    const std::uint64_t word = wordbytes::load(bytes.data() + i);
    // A byte below 0x20, DEL, a backslash, or 0x80 and above.
    if ((wordbytes::bytesBelow(word, 0x20) | wordbytes::bytesOf(word, 0x7F) | wordbytes::bytesOf(word, '\\') |
         (word & wordbytes::kHighBits)) != 0)
      break;
  }
  while (i < end && kInLine[static_cast<unsigned char>(bytes[i])]) ++i;
  return i;
}

// Where the run of bytes from `i` that go as they are ends.
std::size_t endOfRun(std::string_view bytes, std::size_t i, std::size_t end, const AsIs& asIs) {
  for (;;) {
    i = printableUntil(bytes, i, end);
    // A line end, in a text of lines, goes on.
    if (i >= end || !asIs[static_cast<unsigned char>(bytes[i])]) return i;
    ++i;
  }
}

std::string shown(std::string_view bytes, std::size_t most, const AsIs& asIs) {
  std::string text;
  const std::size_t end = std::min(bytes.size(), most);
  text.reserve(end);
  for (std::size_t i = 0; i < end;) {
    // A run of bytes that go as they are, at once.
    const std::size_t run = endOfRun(bytes, i, end, asIs);
    text.append(bytes.data() + i, run - i);
    i = run;
    if (i >= end) break;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      if (const std::size_t length = masking::utf8CharacterLength(bytes, i)) {
        if (i + length > end) break;
        if (const char32_t control = controlAt(bytes, i, length)) appendCharacterEscape(text, control);
        else text.append(bytes.data() + i, length);
        i += length;
        continue;
      }
    }
    // A backslash, a control character of ASCII's, or a byte that is not UTF-8.
    if (byte == '\\') text += "\\\\";
    else appendByteEscape(text, byte);
    ++i;
  }
  return text;
}

// The length of the escape that starts at `at` of a shown text (\\, \xNN, \uNNNN), or 0. Every
// backslash of a shown text starts an escape: one after an odd run of them is the second of "\\".
std::size_t escapeLength(std::string_view shown, std::size_t at) {
  if (shown[at] != '\\' || at + 1 >= shown.size()) return 0;
  std::size_t before = 0;
  while (before < at && shown[at - before - 1] == '\\') ++before;
  if (before % 2 == 1) return 0;
  if (shown[at + 1] == '\\') return 2;
  const std::size_t length = shown[at + 1] == 'x' ? 4 : shown[at + 1] == 'u' ? 6 : 0;
  if (length == 0 || at + length > shown.size()) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(shown[at + k]))) return 0;
  return length;
}

}  // namespace

std::string shownBytes(std::string_view bytes, std::size_t most) { return shown(bytes, most, kInLine); }

std::string shownLines(std::string_view text) { return shown(text, std::string_view::npos, kInLines); }

std::size_t shownCut(std::string_view shown, std::size_t most) {
  if (shown.size() <= most) return shown.size();
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
  // An escape is 6 bytes at most: one that starts in the 5 before the cut may run past it.
  for (std::size_t at = cut > 5 ? cut - 5 : 0; at < cut; ++at)
    if (const std::size_t length = escapeLength(shown, at); length > 0 && at + length > cut) return at;
  return cut;
}

bool textType(std::string_view contentType) {
  std::string type(contentType);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type.find("json") != std::string::npos || type.rfind("text/", 0) == 0 || type.find("xml") != std::string::npos ||
         type.find("javascript") != std::string::npos;
}

}  // namespace sandbox
