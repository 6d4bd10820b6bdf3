#include "platform/core/Text.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace platform::text {

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(utf8.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) c = 0xFFFD;  // a malformed sequence becomes the replacement character
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const auto n = static_cast<int32_t>(utf16.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U16_NEXT(utf16.data(), i, n, c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;  // an unpaired half
    uint8_t buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);  // c is a valid scalar value here: at most 4 bytes
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t count = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(utf8.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    count += (c > 0xFFFF) ? 2 : 1;
  }
  return count;
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
  std::u16string u = toUtf16(utf8);
  if (location >= u.size()) return {};
  return fromUtf16(std::u16string_view(u).substr(location, length));
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(bytes.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace platform::text
