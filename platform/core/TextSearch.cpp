/*
 * Searches, trims, splits and changes the case of UTF-8 text. Searching and trimming first convert
 * to UTF-16, so ranges count in UTF-16 units, while set membership is decided on whole code
 * points. Splitting works directly on the UTF-8 bytes, and case mapping is left to ICU's strings.
 */
#include "platform/core/TextSearch.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "platform/core/Text.h"

NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() {
  NSCharacterSet s;
  s.whitespace_ = true;
  return s;
}

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
  NSCharacterSet s;
  const std::u16string u = platform::text::toUtf16(utf8);
  for (int32_t i = 0; i < static_cast<int32_t>(u.size());) {
    UChar32 c;
    // U16_NEXT joins a surrogate pair into one code point and advances `i` by one or two units, so
    // an emoji becomes one member rather than two halves.
    U16_NEXT(u.data(), i, static_cast<int32_t>(u.size()), c);
    s.members_.push_back(static_cast<char32_t>(c));
  }
  return s;
}

bool NSCharacterSet::characterIsMember(char32_t c) const {
  // A white space set answers from ICU's property alone and does not look at `members_`.
  if (whitespace_) return u_isUWhiteSpace(static_cast<UChar32>(c));
  return members_.find(c) != std::u32string::npos;
}

namespace platform::text {

namespace {

// Simple (length-keeping) case folding, unit by unit: indexes stay those of the original.
std::u16string folded(std::u16string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
      UChar32 f = u_foldCase(U16_GET_SUPPLEMENTARY(c, s[i + 1]), U_FOLD_CASE_DEFAULT);
      // The result is written back only when it still takes two units; anything shorter would
      // shift the indexes after it, so the original pair stays.
      if (f > 0xFFFF) {
        s[i] = static_cast<char16_t>(U16_LEAD(f));
        s[i + 1] = static_cast<char16_t>(U16_TRAIL(f));
      }
      ++i;
      continue;
    }
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f <= 0xFFFF) s[i] = static_cast<char16_t>(f);
  }
  return s;
}

}  // namespace

NSRange rangeOfString(std::string_view haystack, std::string_view needle, unsigned options) {
  if (needle.empty() || haystack.empty()) return {};
  std::u16string h = toUtf16(haystack);
  std::u16string n = toUtf16(needle);
  if (options & NSCaseInsensitiveSearch) {
    h = folded(std::move(h));
    n = folded(std::move(n));
  }
  // Without this test the subtraction for a backwards anchored search would wrap around, since
  // sizes are unsigned.
  if (n.size() > h.size()) return {};
  const bool backwards = options & NSBackwardsSearch;
  std::size_t at;
  if (options & NSAnchoredSearch) {
    at = backwards ? h.size() - n.size() : 0;
    if (h.compare(at, n.size(), n) != 0) return {};
  } else {
    // Searching "ab😀ab" for "ab" gives location 0 forwards and 4 backwards, because the emoji
    // takes two units.
    at = backwards ? h.rfind(n) : h.find(n);
    if (at == std::u16string::npos) return {};
  }
  return NSMakeRange(at, n.size());
}

std::string trimCharacters(std::string_view utf8, const NSCharacterSet& set) {
  const std::u16string u = toUtf16(utf8);
  int32_t begin = 0;
  int32_t end = static_cast<int32_t>(u.size());
  // `begin` moves only past a character found in the set, so it stops on a code point boundary.
  // When the whole text is in the set, `begin` reaches `end`, the second loop does not run and the
  // result is empty.
  while (begin < end) {
    int32_t i = begin;
    UChar32 c;
    U16_NEXT(u.data(), i, end, c);
    if (!set.characterIsMember(static_cast<char32_t>(c))) break;
    begin = i;
  }
  while (end > begin) {
    int32_t i = end;
    UChar32 c;
    U16_PREV(u.data(), begin, i, c);
    if (!set.characterIsMember(static_cast<char32_t>(c))) break;
    end = i;
  }
  return fromUtf16(std::u16string_view(u).substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string uppercase(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // The root locale keeps the result the same on any machine: "i" becomes "I" even where the
  // user's language is Turkish. The length can change, as "ß" becomes "SS".
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string lowercase(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    out.emplace_back(text);
    return out;
  }
  // Empty pieces are kept: "a,,b," split at "," gives "a", "", "b" and "". Empty text gives one
  // empty piece.
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    out.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  out.emplace_back(text.substr(start));
  return out;
}

}  // namespace platform::text
