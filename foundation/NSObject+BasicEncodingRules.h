#pragma once
// ASN.1 Basic Encoding Rules (ITU-T X.690) over the platform's values: the operations every
// value answers. A list encodes as a SEQUENCE (0x30), byte data as an INTEGER (0x02, its bytes
// exactly as they are), text as a UTF8String (0x0C), the null marker as NULL (05 00); tagged
// nodes (BerTaggedObject and its subclasses) carry any other one-octet tag. Only single-octet
// tags and the definite length form exist here.
//
// These functions give the defaults and dispatch on the value's kind to the categories of text,
// data, lists and the null marker (NSString+BasicEncodingRules.h and its neighbours) and to the
// tagged nodes' own operations. A value of any other kind raises the BER error: an NSException
// named kBERErrorName with the reason kBERErrorReason.
//
//   auto octets = NSObjectBasicEncodingRules::berData(*list);        // 30 .. ..
//   auto tree = NSDataBasicEncodingRules::berParse(*octets);         // BerTaggedCollection ...
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NSException.h"
#include "platform/core/Values.h"

class BERVisitor;

namespace NSObjectBasicEncodingRules {

inline constexpr char kBERErrorName[] = "Invalid BER translation";
inline constexpr char kBERErrorReason[] = "unimplemented for this type";
inline constexpr char kLengthErrorName[] = "Invalid length value";
// Length octets hold at most this many octets of length.
inline constexpr std::uint64_t kMaxLengthOctets = 8;

// The whole encoding: berHeader, then berContents.
std::shared_ptr<NSData> berData(const NSObject& value);
// The identifier octet, then the length octets.
std::shared_ptr<NSData> berHeader(const NSObject& value);
std::uint8_t berTag(const NSObject& value);
std::shared_ptr<NSData> berContents(const NSObject& value);
std::uint64_t berContentsLengthBytes(const NSObject& value);
// The total encoded length: contents + 2, plus lengthBytesLog8 when the contents take 128 or more.
std::uint64_t berLengthBytes(const NSObject& value);
// The fewest octets that hold the contents length (0 for 0).
std::uint64_t lengthBytesLog8(const NSObject& value);
// The length octets: one octet below 128, else 0x80 + n and n big-endian octets.
std::shared_ptr<NSData> lengthStorageData(const NSObject& value);
// One octet 0x00.
std::shared_ptr<NSData> zeroByteData(const NSObject& value);
// The name of berTag ("SEQ_CONSTR", "INTEGER", ..., "UNKNOWN").
std::string berTagDescription(const NSObject& value);
// The text the print visitor shows for a leaf; empty by default.
std::string berContentsDescription(const NSObject& value);
// The visitor's visitBERLeafNode, or visitBERInteriorNode for lists and tagged collections.
void acceptBERVisitor(const NSObject& value, BERVisitor& visitor);
// Decoding is answered by data only.
Id berParse(const NSObject& value);
Id berDecode(const NSObject& value);
[[noreturn]] void raiseUnimplemented(const NSObject& value);

// The same, for a value that may be nil (nil raises the BER error).
const NSObject& receiver(const Id& value);

// The rules beneath the defaults, on a bare tag or contents length.
[[noreturn]] void raiseBERError();
std::string tagName(std::uint8_t tag);
std::uint64_t octetsToHold(std::uint64_t contentsLength);
std::shared_ptr<NSData> lengthOctets(std::uint64_t contentsLength);
std::uint64_t encodedLength(std::uint64_t contentsLength);
// `a` followed by `b`.
std::shared_ptr<NSData> joined(const NSData& a, const NSData& b);

}  // namespace NSObjectBasicEncodingRules
