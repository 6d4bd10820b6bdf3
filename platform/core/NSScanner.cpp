/*
 * Converts the text to UTF-16 once and reads numbers off it at a moving position. Each scan works
 * on a local index that starts after the skipped characters and stores it in pos_ as its last
 * step, so a caller can try another kind of scan at the same spot after a failure. scanInt and
 * scanFloat narrow what scanLongLong and scanDouble read, and so consume the same characters. A
 * null output pointer steps over a number without storing it.
 */
#include "platform/core/NSScanner.h"

#include <unicode/uchar.h>

#include <charconv>
#include <climits>
#include <cmath>

#include "platform/core/Text.h"

namespace {
// ASCII digits only: the scans subtract u'0' or copy the unit into a char, which other Unicode
// digits would break.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

NSScanner::NSScanner(const std::string& text) : text_(platform::text::toUtf16(text)) {}

// Gives the index without moving pos_, so isAtEnd() can stay const. Testing single UTF-16 units is
// enough, as no White_Space character needs a surrogate pair.
std::size_t NSScanner::skipped(std::size_t from) const {
  if (!skipsWhitespace_) return from;
  while (from < text_.size() && u_isUWhiteSpace(text_[from])) ++from;
  return from;
}

bool NSScanner::isAtEnd() const { return skipped(pos_) >= text_.size(); }

bool NSScanner::scanLongLong(long long* value) {
  std::size_t i = skipped(pos_);
  bool negative = false;
  // The digit must follow the sign directly: "- 5" is no number.
  if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) negative = text_[i++] == u'-';
  if (i >= text_.size() || !isDigit(text_[i])) return false;
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; i < text_.size() && isDigit(text_[i]); ++i) {
    const unsigned d = text_[i] - u'0';
    // Tests before multiplying, as unsigned arithmetic would wrap unnoticed. With a 64-bit maximum
    // of 18446744073709551615, a magnitude of 1844674407370955161 accepts a 5 but not a 6. The
    // loop still runs on after an overflow, so that the whole number is consumed.
    if (magnitude > (ULLONG_MAX - d) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + d;
  }
  long long v;
  if (negative) {
    // The negative range reaches one further than the positive one. Subtracting from zero in
    // unsigned arithmetic gives LLONG_MIN for 9223372036854775808, where negating a signed value
    // would overflow.
    v = (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) ? LLONG_MIN
                                                                                 : static_cast<long long>(0 - magnitude);
  } else {
    v = (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) ? LLONG_MAX
                                                                            : static_cast<long long>(magnitude);
  }
  if (value) *value = v;
  pos_ = i;
  return true;
}

bool NSScanner::scanInt(int* value) {
  long long v;
  if (!scanLongLong(&v)) return false;
  // "3000000000" gives INT_MAX, with the position after all ten digits.
  if (value) *value = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
  return true;
}

bool NSScanner::scanDouble(double* value) {
  std::size_t i = skipped(pos_);
  // Gathers the number for std::from_chars, which ignores the locale but rejects a leading "+", so
  // that sign is consumed and not copied.
  std::string ascii;
  if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) {
    if (text_[i] == u'-') ascii.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  for (; i < text_.size() && isDigit(text_[i]); ++i, ++digits) ascii.push_back(static_cast<char>(text_[i]));
  if (i < text_.size() && text_[i] == u'.') {
    std::size_t j = i + 1;
    std::string fraction = ".";
    for (; j < text_.size() && isDigit(text_[j]); ++j, ++digits) fraction.push_back(static_cast<char>(text_[j]));
    // The count covers both sides of the point: "5." and ".5" are numbers, a lone "." is not.
    if (digits > 0) {
      ascii += fraction;
      i = j;
    }
  }
  if (digits == 0) return false;
  if (i < text_.size() && (text_[i] == u'e' || text_[i] == u'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text_.size() && (text_[j] == u'+' || text_[j] == u'-')) exponent.push_back(static_cast<char>(text_[j++]));
    // An "e" belongs to the number only when a digit follows it, so "2em" reads 2 and stops at the
    // "e".
    if (j < text_.size() && isDigit(text_[j])) {
      for (; j < text_.size() && isDigit(text_[j]); ++j) exponent.push_back(static_cast<char>(text_[j]));
      ascii += exponent;
      i = j;
    }
  }
  double v = 0;
  const char* first = ascii.data();
  const auto r = std::from_chars(first, first + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero, each with its sign.
    const bool negative = ascii[0] == '-';
    const std::size_t e = ascii.find('e');
    const bool tiny = e != std::string::npos && ascii[e + 1] == '-';
    v = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  }
  if (value) *value = v;
  pos_ = i;
  return true;
}

bool NSScanner::scanFloat(float* value) {
  double v;
  if (!scanDouble(&v)) return false;
  if (value) *value = static_cast<float>(v);
  return true;
}

bool NSScanner::scanHexInt(unsigned* value) {
  std::size_t i = skipped(pos_);
  // The prefix is consumed only when a digit follows: "0xg" reads 0 and stops at the "x".
  if (i + 2 < text_.size() && text_[i] == u'0' && (text_[i + 1] == u'x' || text_[i + 1] == u'X') &&
      hexDigit(text_[i + 2]) >= 0)
    i += 2;
  if (i >= text_.size() || hexDigit(text_[i]) < 0) return false;
  unsigned long long v = 0;
  for (; i < text_.size() && hexDigit(text_[i]) >= 0; ++i) {
    v = v * 16 + static_cast<unsigned>(hexDigit(text_[i]));
    if (v > UINT_MAX) v = UINT_MAX + 1ULL;  // keep the overflow without wrapping
  }
  if (value) *value = v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
  pos_ = i;
  return true;
}
