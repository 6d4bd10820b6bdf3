#pragma once
// BER encoding of lists: a SEQUENCE (tag 0x30) of its elements' encodings, in order.
#include <cstdint>
#include <memory>

#include "platform/core/Values.h"

class BERVisitor;

namespace NSArrayBasicEncodingRules {

std::uint8_t berTag(const NSArray& list);  // 0x30
std::shared_ptr<NSData> berContents(const NSArray& list);
// The sum of the elements' total encoded lengths.
std::uint64_t berContentsLengthBytes(const NSArray& list);
// The list itself.
const NSArray& collection(const NSArray& list);
// visitBERInteriorNode.
void acceptBERVisitor(const NSArray& list, BERVisitor& visitor);

}  // namespace NSArrayBasicEncodingRules
