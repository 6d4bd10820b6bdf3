#pragma once
// The platform's text searching, case mapping and character sets, counted in UTF-16 units as
// the platform counts text; case rules are Unicode's (over ICU).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/NSRange.h"

// Search options, combinable.
enum NSStringCompareOptions : unsigned {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,  // the last occurrence
  NSAnchoredSearch = 8,   // only at the start (with NSBackwardsSearch: only at the end)
};

// A set of characters (Unicode code points).
class NSCharacterSet {
 public:
  // White space and line breaks: Unicode's White_Space characters.
  static NSCharacterSet whitespaceAndNewlineCharacterSet();
  // The characters of the text.
  static NSCharacterSet characterSetWithCharactersInString(std::string_view utf8);
  bool characterIsMember(char32_t c) const;

 private:
  bool whitespace_ = false;
  std::u32string members_;
};

namespace platform::text {

// The range of the first (or, backwards, the last) occurrence of `needle`; not found for an
// empty needle.
NSRange rangeOfString(std::string_view haystack, std::string_view needle, unsigned options = 0);
// The text without the set's characters at both ends.
std::string trimCharacters(std::string_view utf8, const NSCharacterSet& set);
// Unicode case mapping, independent of the locale.
std::string uppercase(std::string_view utf8);
std::string lowercase(std::string_view utf8);
// The pieces between the separators (one piece, the whole text, for an empty separator).
std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator);

}  // namespace platform::text
