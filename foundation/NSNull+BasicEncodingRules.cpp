/*
 * Answers the BER operations for the null marker with constants: NULL has no contents, so its tag
 * and a zero length octet form the whole encoding.
 */
#include "foundation/NSNull+BasicEncodingRules.h"

namespace NSNullBasicEncodingRules {

std::uint8_t berTag(const NSNull&) { return 0x05; }
std::uint64_t berContentsLengthBytes(const NSNull&) { return 0; }
std::uint64_t berLengthBytes(const NSNull&) { return 2; }
std::shared_ptr<NSData> lengthStorageData(const NSNull&) { return NSData::make(std::vector<std::uint8_t>{0x00}); }
std::shared_ptr<NSData> berData(const NSNull&) { return NSData::make(std::vector<std::uint8_t>{0x05, 0x00}); }

}  // namespace NSNullBasicEncodingRules
