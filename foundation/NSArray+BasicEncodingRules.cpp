/*
 * Encodes a list as one SEQUENCE by asking each element for its own encoding, so nested lists
 * recurse.
 */
#include "foundation/NSArray+BasicEncodingRules.h"

#include "foundation/BERVisitor.h"
#include "foundation/NSObject+BasicEncodingRules.h"

namespace NSArrayBasicEncodingRules {

std::uint8_t berTag(const NSArray&) { return 0x30; }

std::shared_ptr<NSData> berContents(const NSArray& list) {
  std::vector<std::uint8_t> out;
  for (const auto& element : list) {
    const auto encoded = NSObjectBasicEncodingRules::berData(NSObjectBasicEncodingRules::receiver(element));
    out.insert(out.end(), encoded->bytes().begin(), encoded->bytes().end());
  }
  return NSData::make(std::move(out));
}

// Must equal the octet count berContents gives: for the byte data 01 00 01 and 03 the elements
// take 5 and 3 octets, so 8.
std::uint64_t berContentsLengthBytes(const NSArray& list) {
  std::uint64_t total = 0;
  for (const auto& element : list)
    total += NSObjectBasicEncodingRules::berLengthBytes(NSObjectBasicEncodingRules::receiver(element));
  return total;
}

const NSArray& collection(const NSArray& list) { return list; }

void acceptBERVisitor(const NSArray& list, BERVisitor& visitor) { visitor.visitBERInteriorNode(list); }

}  // namespace NSArrayBasicEncodingRules
