// libFuzzer target: the BER decoder over outside octets. Whatever the bytes, berParse returns a
// tree or raises the BER error, never anything else; every node it builds lies within the input
// and within its parent; the tree prints, re-encodes and reduces to plain values, or raises the
// BER error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/BERVisitor.h"
#include "foundation/BerTaggedObject.h"
#include "foundation/NSData+BasicEncodingRules.h"
#include "foundation/NSObject+BasicEncodingRules.h"

namespace {

bool isBERError(const NSException& e) {
  return e.name() == NSObjectBasicEncodingRules::kBERErrorName;
}

void checkWithin(const BerTaggedObject& node, std::uint64_t first, std::uint64_t last) {
  if (node.start() < first || node.end() > last || node.start() > node.end()) std::abort();
  if (auto* collection = dynamic_cast<const BerTaggedCollection*>(&node))
    for (const auto& element : *collection->collection()) {
      auto child = cast<BerTaggedObject>(element);
      if (!child) std::abort();
      checkWithin(*child, node.start(), node.end());
    }
}

template <class Step>
void raisesOnlyTheBERError(Step step) {
  try {
    step();
  } catch (const NSException& e) {
    if (!isBERError(e)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSData bytes(std::vector<std::uint8_t>(data, data + size));
  std::shared_ptr<BerTaggedObject> tree;
  try {
    tree = NSDataBasicEncodingRules::berParse(bytes);
  } catch (const NSException& e) {
    if (!isBERError(e)) std::abort();
    return 0;
  }
  if (!tree || size == 0) std::abort();
  checkWithin(*tree, 0, size - 1);
  raisesOnlyTheBERError([&] {
    BERPrintVisitor printer;
    NSObjectBasicEncodingRules::acceptBERVisitor(*tree, printer);
  });
  raisesOnlyTheBERError([&] {
    auto encoded = NSObjectBasicEncodingRules::berData(*tree);
    // Lengths re-encode in their shortest form: never longer than the input.
    if (encoded->length() > size) std::abort();
  });
  raisesOnlyTheBERError([&] { NSDataBasicEncodingRules::berDecode(bytes); });
  return 0;
}
