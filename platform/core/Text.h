#pragma once
// Text is UTF-8 everywhere; these helpers count and cut it in UTF-16 units where the
// platform's text operations do (lengths, ranges, character indexes).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);
// Length in UTF-16 units (a character outside the basic plane counts 2).
std::size_t utf16Length(std::string_view utf8);
// The UTF-16 range [location, location + length) of the text, clamped to its end.
std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length = std::string::npos);
// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace platform::text
