#pragma once
// Text converters between UTF-8 (the system's text form) and the byte encodings the platform
// reads and writes: UTF-8, ASCII, EUC-CN (GB 2312) and GB 18030, over ICU's converters.
#include <optional>
#include <string>
#include <string_view>

enum class NSStringEncoding {
  UTF8,
  ASCII,
  EUC_CN,   // GB 2312 in its EUC form
  GB18030,  // GB 18030-2005, a superset of GBK
};

namespace platform::text {

// The bytes read in the encoding, as UTF-8 text; nullopt when they are not valid in it.
std::optional<std::string> decode(std::string_view bytes, NSStringEncoding encoding);
// The text written in the encoding. Without `lossy`, nullopt when a character has no form in
// it; with `lossy`, such a character becomes "?". Nullopt as well for text that is not UTF-8.
std::optional<std::string> encode(std::string_view utf8, NSStringEncoding encoding, bool lossy = false);

}  // namespace platform::text
