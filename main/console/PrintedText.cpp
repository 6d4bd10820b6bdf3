#include "main/console/PrintedText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "sandbox/ShownText.h"

namespace velnoria {

namespace {

// The marks: where the console's own words begin and end, and where a text from outside begins:
// kOutside, its kind (kOneLine or kLines), its length in decimal digits, ':', then the text as it
// came, whatever bytes it holds (no mark in it is read as one).
constexpr char kOwn = '\x0E', kOwnEnd = '\x0F', kOutside = '\x1E';
constexpr char kOneLine = '1', kLines = 'n';

enum class Kind { Rest, Own, OneLine, Lines };

// A run of the text without its marks, [begin, end), and what it is.
struct Part {
  std::size_t begin, end;
  Kind kind;
};

// Whether a mark of a text from outside begins at `at`, and then its kind and where its text begins
// and ends (`part`); false where the bytes there are no mark the console made.
bool outsideAt(std::string_view text, std::size_t at, Part& part) {
  if (text[at] != kOutside || at + 3 >= text.size() || (text[at + 1] != kOneLine && text[at + 1] != kLines)) return false;
  std::size_t length = 0, i = at + 2;
  for (; i < text.size() && i < at + 22 && text[i] >= '0' && text[i] <= '9'; ++i) length = length * 10 + (text[i] - '0');
  if (i == at + 2 || i >= text.size() || text[i] != ':' || text.size() - (i + 1) < length) return false;
  part = {i + 1, i + 1 + length, text[at + 1] == kLines ? Kind::Lines : Kind::OneLine};
  return true;
}

// Walks a marked text: `run(begin, end, kind)` for each run of it without marks, in order.
template <typename Run>
void walkMarked(std::string_view text, Run run) {
  bool own = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    Part fromOutside{0, 0, Kind::Rest};
    const bool isOutside = outsideAt(text, i, fromOutside);
    if (c != kOwn && c != kOwnEnd && !isOutside) {
      ++i;
      continue;
    }
    if (i > begin) run(begin, i, own ? Kind::Own : Kind::Rest);
    if (isOutside) {
      run(fromOutside.begin, fromOutside.end, fromOutside.kind);
      i = fromOutside.end;
    } else {
      own = c == kOwn;
      ++i;
    }
    begin = i;
  }
  if (text.size() > begin) run(begin, text.size(), own ? Kind::Own : Kind::Rest);
}

// The text without its marks, and its parts in order.
std::string unmarked(std::string_view text, std::vector<Part>& parts) {
  std::string plain;
  plain.reserve(text.size());
  walkMarked(text, [&](std::size_t begin, std::size_t end, Kind kind) {
    if (!parts.empty() && parts.back().kind == kind && kind != Kind::Lines && kind != Kind::OneLine) {
      parts.back().end += end - begin;
    } else {
      parts.push_back({plain.size(), plain.size() + (end - begin), kind});
    }
    plain.append(text.substr(begin, end - begin));
  });
  return plain;
}

std::string markedOutside(char kind, std::string_view text) {
  std::string marked;
  marked.reserve(text.size() + 24);
  marked += kOutside;
  marked += kind;
  marked += std::to_string(text.size());
  marked += ':';
  marked += text;
  return marked;
}

// Whether a text holds a mark.
bool marked(std::string_view text) {
  return std::memchr(text.data(), kOwn, text.size()) || std::memchr(text.data(), kOutside, text.size()) ||
         std::memchr(text.data(), kOwnEnd, text.size());
}

// The columns a text takes on a terminal: a wide character two, a mark that combines none.
std::size_t columns(std::string_view text) {
  std::size_t width = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) {
      ++width;
      continue;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) continue;
    const auto eastAsian = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
  }
  return width;
}

// Each part of the line now run that holds a secret, where it stands in the text.
std::string withLineSecretsMasked(std::string_view text, const std::vector<QuotedSecret>& lineSecrets) {
  std::string masked(text);
  for (const QuotedSecret& secret : lineSecrets)
    for (auto at = masked.find(secret.typed); at != std::string::npos; at = masked.find(secret.typed, at + secret.shown.size()))
      masked.replace(at, secret.typed.size(), secret.shown);
  return masked;
}

}  // namespace

std::string ownWords(std::string_view words) {
  std::string marked;
  marked.reserve(words.size() + 2);
  marked += kOwn;
  marked += words;
  marked += kOwnEnd;
  return marked;
}

std::string outsideText(std::string_view text) { return markedOutside(kOneLine, text); }

std::string outsideLines(std::string_view text) { return markedOutside(kLines, text); }

std::string withoutMarks(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  walkMarked(text, [&](std::size_t begin, std::size_t end, Kind) { plain.append(text.substr(begin, end - begin)); });
  return plain;
}

std::string printedText(std::string_view text, const std::vector<QuotedSecret>& lineSecrets, const TypedSecrets& typed) {
  // A text the console did not mark (a request log of tens of megabytes among them) is masked
  // whole, in one pass.
  if (!marked(text)) {
    if (lineSecrets.empty() && typed.empty()) return sandbox::shownLines(text);
    return sandbox::shownLines(typed.masked(withLineSecretsMasked(text, lineSecrets)));
  }
  std::vector<Part> parts;
  const std::string plain = unmarked(text, parts);

  // What is masked, by where it begins, found in the texts as they came: the line's secrets
  // wherever they stand, then the secrets typed earlier where they stand as words, but wholly
  // inside the console's own words.
  std::map<std::size_t, std::pair<std::size_t, const std::string*>> masks;
  auto free = [&](std::size_t begin, std::size_t end) {
    const auto after = masks.lower_bound(begin);
    if (after != masks.end() && after->first < end) return false;
    return after == masks.begin() || std::prev(after)->second.first <= begin;
  };
  for (const QuotedSecret& secret : lineSecrets)
    for (auto at = plain.find(secret.typed); at != std::string::npos; at = plain.find(secret.typed, at + 1))
      if (free(at, at + secret.typed.size())) masks.emplace(at, std::make_pair(at + secret.typed.size(), &secret.shown));
  for (const TypedSecrets::Place& place : typed.places(plain)) {
    const auto in = std::upper_bound(parts.begin(), parts.end(), place.begin,
                                     [](std::size_t at, const Part& part) { return at < part.begin; });
    const bool own = in != parts.begin() && std::prev(in)->kind == Kind::Own && place.end <= std::prev(in)->end;
    if (!own && free(place.begin, place.end)) masks.emplace(place.begin, std::make_pair(place.end, place.shown));
  }

  // Then each run as it shows: a text from outside with its escapes (sandbox/ShownText.h), the
  // rest with its control characters but the line end as escapes.
  std::string printed;
  printed.reserve(plain.size() + 16);
  std::size_t lineStart = 0;  // where the printed line being written begins
  auto mask = masks.begin();
  for (const Part& part : parts) {
    const bool fromOutside = part.kind == Kind::OneLine || part.kind == Kind::Lines;
    auto shown = [&](std::string_view run) { return fromOutside ? sandbox::shownBytes(run) : sandbox::shownLines(run); };
    // An outside text's later lines begin under where it began.
    const std::size_t partStart = printed.size(), partLineStart = lineStart;
    std::size_t indent = std::string::npos;
    for (std::size_t at = std::max(part.begin, mask == masks.begin() ? 0 : std::prev(mask)->second.first); at < part.end;) {
      if (mask != masks.end() && mask->first == at) {
        printed += shown(*mask->second.second);
        at = mask->second.first;
        ++mask;
        continue;
      }
      std::size_t stop = std::min(part.end, mask != masks.end() ? mask->first : part.end);
      // A line end goes as it is but on one line (an escape there).
      const std::size_t lineEnd = part.kind == Kind::OneLine ? std::string::npos : plain.find('\n', at);
      if (lineEnd < stop) stop = lineEnd;
      if (stop > at) {
        printed += shown(std::string_view(plain).substr(at, stop - at));
        at = stop;
        continue;
      }
      printed += '\n';
      ++at;
      lineStart = printed.size();
      if (part.kind != Kind::Lines) continue;
      if (indent == std::string::npos) indent = columns(std::string_view(printed).substr(partLineStart, partStart - partLineStart));
      printed.append(indent, ' ');
    }
  }
  return printed;
}

}  // namespace velnoria
