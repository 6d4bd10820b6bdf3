#pragma once
// The platform's number scanner: reads numbers from a text one after another, skipping white
// space and line breaks before each (Unicode's White_Space characters, over ICU). Positions count
// UTF-16 units. A scan that finds no number leaves the position where it was.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/Values.h"

class NSScanner : public NSObject {
  VELNORIA_OBJECT(NSScanner, NSObject)
 public:
  explicit NSScanner(const std::string& text);
  static std::shared_ptr<NSScanner> scannerWithString(const std::string& text) {
    return std::make_shared<NSScanner>(text);
  }

  // An optional sign and decimal digits. A number beyond the type's range reads as its
  // largest (or smallest) value and still counts as read.
  bool scanLongLong(long long* value);
  bool scanInt(int* value);
  // An optional sign, digits with an optional "." and fraction, and an optional exponent.
  bool scanDouble(double* value);
  bool scanFloat(float* value);
  // Hexadecimal digits, with an optional "0x" or "0X" in front.
  bool scanHexInt(unsigned* value);

  // True when nothing but skipped characters is left.
  bool isAtEnd() const;
  std::size_t scanLocation() const { return pos_; }
  void setScanLocation(std::size_t location) { pos_ = location < text_.size() ? location : text_.size(); }
  // Whether white space and line breaks are skipped (the default) or nothing is.
  void setSkipsWhitespace(bool skips) { skipsWhitespace_ = skips; }

 private:
  std::size_t skipped(std::size_t from) const;
  std::u16string text_;
  std::size_t pos_ = 0;
  bool skipsWhitespace_ = true;
};
