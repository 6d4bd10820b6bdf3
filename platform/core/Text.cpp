/*
 * Converts between UTF-8 and UTF-16 through ICU, and builds the UTF-16 counting and cutting of
 * UTF-8 text on those conversions. ICU is called twice for a conversion: once with no destination
 * to learn the length, then again to fill a string of exactly that size. Malformed input turns
 * into U+FFFD, so only isValidUtf8 tells bad bytes from good ones.
 */
#include "platform/core/Text.h"

#include <unicode/ustring.h>

namespace platform::text {
namespace {
constexpr UChar32 kReplacement = 0xFFFD;  // what a malformed sequence or an unpaired half becomes

// UTF-8 to UTF-16 through ICU; with a null destination it only counts (ICU's preflight).
int32_t convertFromUtf8(std::string_view utf8, char16_t* dest, int32_t capacity, UErrorCode* status) {
  int32_t length = 0;
  u_strFromUTF8WithSub(dest, capacity, &length, utf8.data(), static_cast<int32_t>(utf8.size()), kReplacement,
                       nullptr, status);
  return length;
}
}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string out(static_cast<std::size_t>(convertFromUtf8(utf8, nullptr, 0, &status)), u'\0');
  // The counting call leaves a buffer-overflow status behind, and ICU does nothing when it is
  // entered with a failure status.
  status = U_ZERO_ERROR;
  convertFromUtf8(utf8, out.data(), static_cast<int32_t>(out.size()), &status);
  return out;
}

std::string fromUtf16(std::u16string_view utf16) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, utf16.data(), static_cast<int32_t>(utf16.size()), kReplacement, nullptr,
                     &status);
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, utf16.data(), static_cast<int32_t>(utf16.size()), kReplacement,
                     nullptr, &status);
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<std::size_t>(convertFromUtf8(utf8, nullptr, 0, &status));
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
  std::u16string u = toUtf16(utf8);
  // substr would throw for a start beyond the end. A cut inside a surrogate pair leaves an
  // unpaired half, which fromUtf16 turns into U+FFFD.
  if (location >= u.size()) return {};
  return fromUtf16(std::u16string_view(u).substr(location, length));
}

bool isValidUtf8(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Without a substitution character, ICU reports a malformed sequence as an error.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // A general failure test would not do here: counting without a destination reports a buffer
  // overflow for good text too.
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

}  // namespace platform::text
