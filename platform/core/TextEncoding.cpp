/*
 * Turns bytes of a named encoding into UTF-8 and back, refusing what does not fit instead of
 * guessing. UTF-8 and ASCII are handled by direct checks; EUC-CN and GB 18030 go through UTF-16
 * and an ICU converter that is opened for the call and closed by its owning pointer. The converter
 * starts out strict, and only a lossy encode loosens it.
 */
#include "platform/core/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "platform/core/Text.h"

namespace platform::text {

namespace {

// ICU counts in 32-bit integers: texts beyond this many bytes are not converted.
constexpr std::size_t kMaxConvertible = 256u * 1024 * 1024;

const char* converterName(NSStringEncoding e) {
  switch (e) {
    case NSStringEncoding::UTF8: return "UTF-8";
    case NSStringEncoding::ASCII: return "US-ASCII";
    case NSStringEncoding::EUC_CN: return "EUC-CN";
    case NSStringEncoding::GB18030: return "GB18030";
  }
  return "UTF-8";
}

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// A converter that stops at the first unmappable or malformed sequence.
Converter openStrict(NSStringEncoding e) {
  // ICU's converters substitute by default, so both directions are set to stop; otherwise bad
  // input would come back as replacement characters and look like a success.
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(converterName(e), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return c;
}

}  // namespace

std::optional<std::string> decode(std::string_view bytes, NSStringEncoding encoding) {
  if (encoding == NSStringEncoding::UTF8) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  if (encoding == NSStringEncoding::ASCII) {
    for (unsigned char c : bytes)
      if (c >= 0x80) return std::nullopt;
    return std::string(bytes);
  }
  // The limit keeps the buffer sizes below within 32 bits: 268,435,456 bytes give a buffer of
  // 536,870,914 UTF-16 units here, and at most 1,073,741,828 bytes in encode.
  if (bytes.size() > kMaxConvertible) return std::nullopt;
  Converter c = openStrict(encoding);
  if (!c) return std::nullopt;
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  if (encoding == NSStringEncoding::EUC_CN) {
    // ICU's EUC-CN passes C1 control bytes through and maps the unassigned cells of GB 2312 to
    // the private use area; neither is GB 2312 text.
    for (char16_t c : out)
      if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF)) return std::nullopt;
  }
  return fromUtf16(out);
}

std::optional<std::string> encode(std::string_view utf8, NSStringEncoding encoding, bool lossy) {
  // This check has to come before toUtf16, which would hide malformed bytes behind U+FFFD.
  if (!isValidUtf8(utf8)) return std::nullopt;
  if (encoding == NSStringEncoding::UTF8) return std::string(utf8);
  if (utf8.size() > kMaxConvertible) return std::nullopt;
  std::u16string u = toUtf16(utf8);
  if (encoding == NSStringEncoding::ASCII) {
    // One "?" per character without an ASCII form (a pair of UTF-16 halves is one character).
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
      const char16_t c = u[i];
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (!lossy) return std::nullopt;
      out.push_back('?');
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) ++i;
    }
    return out;
  }
  Converter c = openStrict(encoding);
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Replaces the stop callback for the writing direction only, so an unmappable character is
  // written as "?" and the conversion goes on.
  if (lossy) {
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    ucnv_setSubstChars(c.get(), "?", 1, &status);
  }
  // Four bytes is the longest GB 18030 form, so four per UTF-16 unit is enough room; the string is
  // cut to the real length afterwards.
  std::string out(u.size() * 4 + 4, '\0');
  const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace platform::text
