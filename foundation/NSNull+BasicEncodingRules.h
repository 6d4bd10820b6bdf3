#pragma once
// BER encoding of the null marker: NULL, 05 00.
#include <cstdint>
#include <memory>

#include "platform/core/Values.h"

namespace NSNullBasicEncodingRules {

std::uint8_t berTag(const NSNull& null);  // 0x05
std::uint64_t berContentsLengthBytes(const NSNull& null);  // 0
std::uint64_t berLengthBytes(const NSNull& null);  // 2
std::shared_ptr<NSData> lengthStorageData(const NSNull& null);  // 00
std::shared_ptr<NSData> berData(const NSNull& null);  // 05 00

}  // namespace NSNullBasicEncodingRules
