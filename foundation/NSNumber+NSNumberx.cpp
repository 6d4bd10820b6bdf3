/*
 * Converts between hexadecimal text and numbers. Parsing yields a signed 32-bit result, whereas
 * formatting reads the number as a 64-bit integer, so a larger value can be written out but does
 * not survive being parsed back.
 */
#include "foundation/NSNumber+NSNumberx.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/Text.h"

namespace NSNumberx {

std::shared_ptr<NSNumber> numberWithHex(const std::string& text) {
  std::u16string s = platform::text::toUtf16(text);
  // Lowering the letters first lets "0X" match the prefix test below and leaves one letter range
  // to check.
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  std::size_t i = s.starts_with(u"0x") ? 2 : 0;
  std::uint32_t value = 0;  // 32-bit, wrapping as the platform's integer does
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    std::uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    // "0xFF" gives 15, then 15 * 16 + 15 = 255. An unrecognised character still shifts the value,
    // so "1G" gives 16; "FFFFFFFF" becomes -1 after the signed cast.
    value = value * 16 + digit;
  }
  return NSNumber::make(static_cast<int>(static_cast<std::int32_t>(value)));
}

std::string hexStringValue(const NSNumber& number) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const long long v = number.longLongValue();
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string out;
  out.reserve(5);
  // Digits come out lowest first, hence the reversal at the end; -255 collects "FF-" and becomes
  // "-FF". The body runs once even for zero, which yields "0".
  do {
    out.push_back(kDigits[magnitude % 16]);
    magnitude /= 16;
  } while (magnitude != 0);
  if (v < 0) out.push_back('-');
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace NSNumberx
