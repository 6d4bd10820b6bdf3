/*
 * Encodes, compares, describes and unwraps nodes that pair a tag octet with a value. berData joins
 * a header to berContents, which the collection and data nodes override; string nodes override
 * berData itself. Length questions mostly go on to the wrapped value. To get plain values out of a
 * tree, beMutable comes first and unwrapped second, because unwrapped overwrites list elements in
 * place.
 */
#include "foundation/BerTaggedObject.h"

#include "foundation/BERVisitor.h"
#include "foundation/NSObject+BasicEncodingRules.h"
#include "foundation/NSString+BasicEncodingRules.h"

namespace ber = NSObjectBasicEncodingRules;

namespace {
// The format with its two "%@" filled in order.
std::string filled(std::string format, const std::string& first, const std::string& second) {
  // Each pass fills the first "%@" still left: "<%@ %@>" with A and B becomes "<A %@>", then "<A
  // B>".
  for (const std::string* value : {&first, &second}) {
    const auto at = format.find("%@");
    if (at == std::string::npos) break;
    format.replace(at, 2, *value);
  }
  return format;
}
}  // namespace

// ---- BerTaggedObject

std::shared_ptr<NSData> BerTaggedObject::berData() const { return ber::joined(*ber::berHeader(*this), *berContents()); }

std::shared_ptr<NSData> BerTaggedObject::berContents() const { ber::raiseUnimplemented(*this); }

std::uint64_t BerTaggedObject::berContentsLengthBytes() const {
  if (!obj_) ber::raiseUnimplemented(*this);
  return ber::berContentsLengthBytes(*obj_);
}

std::uint64_t BerTaggedObject::berLengthBytes() const {
  if (!obj_) return ber::encodedLength(berContentsLengthBytes());
  // The node's one-octet tag stands in for the value's, so the value's total length is the node's
  // too.
  return ber::berLengthBytes(*obj_);
}

std::shared_ptr<NSData> BerTaggedObject::lengthStorageData() const {
  if (!obj_) return ber::zeroByteData(*this);
  return ber::lengthStorageData(*obj_);
}

std::string BerTaggedObject::berContentsDescription() const {
  return obj_ ? ber::berContentsDescription(*obj_) : std::string();
}

void BerTaggedObject::acceptBERVisitor(BERVisitor& visitor) const { visitor.visitBERLeafNode(*this); }

Id BerTaggedObject::unwrapped() { return obj_; }

bool BerTaggedObject::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const BerTaggedObject*>(other);
  // Offsets are not compared, so a decoded node can equal one built by hand.
  return o && o->tag_ == tag_ && NSObjectEqual(o->obj_, obj_);
}

// Uses just the fields isEqual compares, so that equal nodes hash alike.
std::size_t BerTaggedObject::hash() const { return tag_ ^ (obj_ ? obj_->hash() : 0); }

std::string BerTaggedObject::description() const {
  const std::string name = ber::tagName(tag_);
  if (!obj_) return name;
  return filled(descriptionFormat(), name, obj_->description());
}

// ---- BerTaggedCollection

void BerTaggedCollection::addObject(Id value) {
  auto list = collection();
  if (!list) {
    list = NSMutableArray::make();
    setCollection(list);
  }
  list->addObject(std::move(value));
}

Id BerTaggedCollection::objectAtIndex(std::size_t index) const {
  auto list = collection();
  return list ? list->objectAtIndex(index) : nullptr;
}

std::shared_ptr<NSData> BerTaggedCollection::berContents() const {
  std::vector<std::uint8_t> out;
  // An absent list gives empty contents, like an empty one.
  if (auto list = collection())
    for (const auto& element : *list) {
      const auto encoded = ber::berData(ber::receiver(element));
      out.insert(out.end(), encoded->bytes().begin(), encoded->bytes().end());
    }
  return NSData::make(std::move(out));
}

void BerTaggedCollection::acceptBERVisitor(BERVisitor& visitor) const { visitor.visitBERInteriorNode(*this); }

Id BerTaggedCollection::unwrapped() {
  auto list = collection();
  if (!list) return nullptr;
  for (auto& element : list->mutableItems()) {
    // Plain values have no tag to shed and stay as they are, so a second call changes nothing.
    auto node = cast<BerTaggedObject>(element);
    if (!node) continue;
    Id plain = node->unwrapped();
    // A list holds values only: an element without one (a text that was not UTF-8) cannot be
    // turned into a plain value.
    if (!plain) ber::raiseBERError();
    // The list now holds the value instead of the node; for a nested collection that value is its
    // own list, already unwrapped by the recursive call.
    element = std::move(plain);
  }
  return list;
}

void BerTaggedCollection::beMutable() {
  auto list = cast<NSArray>(obj());
  // The new list holds the same element objects in slots of its own, so a later unwrapped leaves
  // the slots of the earlier list alone.
  auto copy = NSMutableArray::make(list ? list->items() : std::vector<Id>{});
  setCollection(copy);
  for (const auto& element : *copy)
    if (auto node = cast<BerTaggedObject>(element)) node->beMutable();
}

// ---- BerTaggedData

std::shared_ptr<NSData> BerTaggedData::berContents() const {
  auto bytes = data();
  if (!bytes) ber::raiseUnimplemented(*this);
  return NSData::make(bytes->bytes());
}

// ---- BerTaggedString

NSStringEncoding BerTaggedString::berStringEncoding() const {
  return berTagValue() == 0x16 ? NSStringEncoding::ASCII : NSStringEncoding::UTF8;
}

std::uint64_t BerTaggedString::berContentsLengthBytes() const {
  auto text = string();
  if (!text) ber::raiseUnimplemented(*this);
  // Has to use the same encoding as berData, or the length would not match the octets.
  return NSStringBasicEncodingRules::berContentsLengthBytesUsingEncoding(*text, berStringEncoding());
}

std::shared_ptr<NSData> BerTaggedString::berData() const {
  auto text = string();
  if (!text) ber::raiseUnimplemented(*this);
  auto encoded = NSStringBasicEncodingRules::berDataUsingEncoding(*text, berStringEncoding());
  // The length octets count the contents alone, so swapping the tag leaves them right.
  encoded->mutableBytes()[0] = berTagValue();
  return encoded;
}
