#pragma once
// BER encoding of byte data (an INTEGER, tag 0x02, of the bytes exactly as they are) and the
// decoder of BER octets into a tree of tagged nodes.
//
// The decoder reads the element at the start offset by its tag: a string tag (0x0C, 0x12 to
// 0x1E) gives a BerTaggedString (contents read as UTF-8, no text when they are not), a
// primitive tag (0x00 to 0x07, 0x0D) a BerTaggedData, a constructed tag (0x10, 0x11, 0x30, 0x31,
// 0xA0) a BerTaggedCollection of the elements its contents hold; any other tag raises the BER
// error. Each node keeps its tag and the offsets of its first and last octet. Decoding never
// reads past the data nor past the element that holds the one it reads: input that ends early,
// a length running past its element, the indefinite length 0x80, more than 8 length octets and
// nesting deeper than kMaxDepth constructed elements all raise the BER error.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/BerTaggedObject.h"
#include "platform/core/Values.h"

namespace NSDataBasicEncodingRules {

// Constructed elements nest at most this deep.
inline constexpr int kMaxDepth = 64;

std::uint8_t berTag(const NSData& data);  // 0x02
std::shared_ptr<NSData> berContents(const NSData& data);
std::uint64_t berContentsLengthBytes(const NSData& data);
// Two upper-case hexadecimal digits per octet, no separators.
std::string berContentsDescription(const NSData& data);

// The element at offset 0 (its end offset taken as the data's last octet) as a node tree.
std::shared_ptr<BerTaggedObject> berParse(const NSData& data);
// berParse, then beMutable and unwrapped: plain mutable lists, data and texts without tags.
Id berDecode(const NSData& data);
// The element at `start`, which must lie within [start, end]; `iterator` is not read.
std::shared_ptr<BerTaggedObject> berDecodeFromStartToIterator(const NSData& data, std::uint64_t start,
                                                              std::uint64_t end, std::uint64_t* iterator);
// The contents length of the element whose tag is at `position`; `position` moves to its first
// contents octet.
std::uint64_t berDecodeSizeAt(const NSData& data, std::uint64_t* position);
// Adds the elements held by the constructed element at `from` to `list` and returns it.
std::shared_ptr<NSMutableArray> berDecodeAsCollectionFromTo(const NSData& data, std::shared_ptr<NSMutableArray> list,
                                                            std::uint64_t from, std::uint64_t to);
std::shared_ptr<BerTaggedCollection> berDecodeAsCollectionTaggedFromTo(const NSData& data, std::uint8_t tag,
                                                                       std::uint64_t from, std::uint64_t to);
// The contents octets of the element at `from`.
std::shared_ptr<NSData> berDecodeAsDataFromTo(const NSData& data, std::uint64_t from, std::uint64_t to);
std::shared_ptr<BerTaggedData> berDecodeAsDataTaggedFromTo(const NSData& data, std::uint8_t tag, std::uint64_t from,
                                                           std::uint64_t to);
// The contents octets read as UTF-8; null when they are not UTF-8.
std::shared_ptr<NSString> berDecodeAsStringFromTo(const NSData& data, std::uint64_t from, std::uint64_t to);
std::shared_ptr<BerTaggedString> berDecodeAsStringTaggedFromTo(const NSData& data, std::uint8_t tag,
                                                               std::uint64_t from, std::uint64_t to);

}  // namespace NSDataBasicEncodingRules
