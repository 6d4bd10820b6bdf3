#pragma once
// BER encoding of text: a UTF8String (tag 0x0C) of the text's UTF-8 bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/TextEncoding.h"
#include "platform/core/Values.h"

namespace NSStringBasicEncodingRules {

std::uint8_t berTag(const NSString& text);  // 0x0C
// The UTF-8 byte count.
std::uint64_t berContentsLengthBytes(const NSString& text);
// The byte count in the encoding; the BER error when the text has no form in it.
std::uint64_t berContentsLengthBytesUsingEncoding(const NSString& text, NSStringEncoding encoding);
std::shared_ptr<NSData> berData(const NSString& text);
// The header (tag 0x0C, the UTF-8 length), then the text's bytes in the encoding; the BER
// error when the text has no form in it.
std::shared_ptr<NSData> berDataUsingEncoding(const NSString& text, NSStringEncoding encoding);
// The text itself.
std::string berContentsDescription(const NSString& text);

}  // namespace NSStringBasicEncodingRules
