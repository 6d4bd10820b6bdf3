#pragma once
// Numbers from hexadecimal texts, and a number's hexadecimal text.
#include <memory>
#include <string>

#include "platform/core/Values.h"

namespace NSNumberx {

// A 32-bit integer: the text lower-cased, a leading "0x" dropped, each character a hex digit
// ("0"-"9", "a"-"f"; any other counts as 0), accumulated as value x 16 + digit.
std::shared_ptr<NSNumber> numberWithHex(const std::string& text);
// The number's integer reading in upper-case hexadecimal, no prefix, no leading zeros ("0" for
// 0); a negative number is written as "-" and the hexadecimal of its magnitude.
std::string hexStringValue(const NSNumber& number);

}  // namespace NSNumberx
